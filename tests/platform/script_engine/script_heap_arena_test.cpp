// The arena behind each script engine's heap: blocks keep their contents, freed blocks are used
// again, and the cap counts what the arena holds from the system.
#include "platform/script_engine/script_heap_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// The smallest size above ScriptHeapArena::SMALL_LIMIT; the resize table crosses it in both
// directions, with 512 -> LARGE going up and LARGE -> 5000 -> 600 coming back down.
constexpr std::size_t LARGE = ScriptHeapArena::SMALL_LIMIT + 1;

// Writes seed + i % 251 into each byte, so the pattern repeats every 251 bytes and does not line
// up with the 16-byte alignment; contents copied to a shifted offset then fail holds.
void fill(void* block, std::size_t size, unsigned char seed) {
  for (std::size_t i = 0; i < size; ++i) static_cast<unsigned char*>(block)[i] = seed + i % 251;
}
// The expected byte is cast to unsigned char so that seed + i % 251 wraps past 255 the same way
// fill stored it.
bool holds(const void* block, std::size_t size, unsigned char seed) {
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<const unsigned char*>(block)[i] != static_cast<unsigned char>(seed + i % 251)) {
      return false;
    }
  }
  return true;
}

TEST(ScriptHeapArena, BlocksKeepTheirContentsThroughEveryKindOfResize) {
  // A 64 << 20 byte cap, far above anything this test holds at once, so no step fails for lack of
  // room.
  ScriptHeapArena arena(64 << 20);
  // The pairs grow and shrink within one class, move across classes, cross into and out of the
  // large range, start from a zero-byte block, and drop a 70000-byte block to 100.
  const struct {
    std::size_t from, to;
  } resizes[] = {{0, 1},       {1, 16},       {16, 17},    {40, 8},    {100, 512},
                 {512, LARGE}, {LARGE, 5000}, {5000, 600}, {600, 300}, {70000, 100}};
  std::vector<void*> neighbours;  // large blocks around the ones that move, on the same list
  for (const auto& r : resizes) {
    SCOPED_TRACE(std::to_string(r.from) + " -> " + std::to_string(r.to));
    neighbours.push_back(arena.allocate(LARGE + 8));
    void* block = arena.allocate(r.from);
    ASSERT_NE(block, nullptr);
    // Every block must be 16-byte aligned, including the zero-byte one.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    fill(block, r.from, 7);
    block = arena.reallocate(block, r.to);
    ASSERT_NE(block, nullptr);
    // Only the shorter length must survive: growing keeps all the old bytes, and shrinking keeps
    // the prefix. For 5000 -> 600, that is 600 bytes.
    EXPECT_TRUE(holds(block, std::min(r.from, r.to), 7));
    // Filling all r.to bytes checks that the resized block really has that many usable bytes, next
    // to the neighbours.
    fill(block, r.to, 9);
    neighbours.push_back(arena.allocate(LARGE + 16));
    arena.release(block);
  }
  for (void* block : neighbours) arena.release(block);
  // Once every block is released, the reserved total is a whole number of chunks, so no large
  // block's memory is still counted.
  EXPECT_EQ(arena.reserved() % ScriptHeapArena::CHUNK_SIZE, 0u) << "only chunks are left";
}

TEST(ScriptHeapArena, AFreedBlockServesTheNextOfItsSizeClass) {
  ScriptHeapArena arena(64 << 20);
  void* first = arena.allocate(40);
  void* other = arena.allocate(40);
  arena.release(first);
  EXPECT_EQ(arena.allocate(33), first) << "33 and 40 share the class of 48";
  EXPECT_NE(arena.allocate(40), first);
  EXPECT_EQ(arena.reallocate(other, 48), other) << "it fits its class";
  EXPECT_EQ(arena.reserved(), ScriptHeapArena::CHUNK_SIZE);
  arena.release(nullptr);
}

TEST(ScriptHeapArena, TheCapCountsWhatIsHeldFromTheSystemAndAFailureChangesNothing) {
  const std::size_t cap = 4 * ScriptHeapArena::CHUNK_SIZE;
  ScriptHeapArena arena(cap);
  std::vector<void*> small;
  while (void* block = arena.allocate(64)) small.push_back(block);
  EXPECT_EQ(arena.reserved(), cap);
  EXPECT_EQ(small.size(), 4 * (ScriptHeapArena::CHUNK_SIZE / (64 + 16)));
  for (void* block : small) arena.release(block);
  EXPECT_EQ(arena.allocate(128), nullptr) << "freed blocks of one class stay with their class";
  EXPECT_EQ(arena.allocate(LARGE), nullptr);

  ScriptHeapArena large(cap);
  void* block = large.allocate(cap / 2);
  ASSERT_NE(block, nullptr);
  fill(block, cap / 2, 3);
  EXPECT_EQ(large.reallocate(block, cap), nullptr);
  EXPECT_TRUE(holds(block, cap / 2, 3)) << "the old block stays valid";
  EXPECT_EQ(large.allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(large.reallocate(block, SIZE_MAX), nullptr);
  EXPECT_NE(large.reallocate(block, cap / 4), nullptr);
  EXPECT_LT(large.reserved(), cap / 2);
}

}  // namespace
}  // namespace platform
