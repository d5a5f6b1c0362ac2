// The memory of one script engine's heap: a capped arena that is released as a whole.
//
// Small blocks (up to SMALL_LIMIT bytes) are cut from chunks of CHUNK_SIZE and, once freed, kept
// on a free list of their size class for the next block of that class; larger blocks come from
// the system one by one. The cap counts what the arena has taken from the system (chunks and
// large blocks), so it bounds the real footprint, fragmentation included: a request that would
// pass it fails with nullptr and changes nothing. Destroying the arena gives everything back
// without visiting the blocks, which is what makes dropping a heap of a million objects cheap.
// Blocks are aligned for any type. Not thread-safe: one heap, one arena.
//
//   ScriptHeapArena arena(256 << 20);
//   void* a = arena.allocate(40);       // from a chunk
//   a = arena.reallocate(a, 48);        // the same block: 48 fits its class
//   arena.release(a);                   // onto the free list of its class
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

class ScriptHeapArena {
 public:
  static constexpr std::size_t SMALL_LIMIT = 512;
  static constexpr std::size_t CHUNK_SIZE = std::size_t{64} << 10;

  explicit ScriptHeapArena(std::size_t cap) : cap_(cap) {}
  ~ScriptHeapArena();
  ScriptHeapArena(const ScriptHeapArena&) = delete;
  ScriptHeapArena& operator=(const ScriptHeapArena&) = delete;

  // nullptr when the cap (or the system) refuses; a size of 0 gives a block all the same.
  void* allocate(std::size_t size);
  // Like realloc: nullptr allocates; on failure the old block stays valid and nullptr is returned.
  void* reallocate(void* block, std::size_t size);
  // nullptr is ignored.
  void release(void* block);

  // What the arena holds from the system.
  std::size_t reserved() const { return reserved_; }

 private:
  struct LargeBlock;
  static constexpr std::size_t CLASS_SIZE = 16;
  static constexpr std::size_t CLASS_COUNT = SMALL_LIMIT / CLASS_SIZE + 1;

  void* allocate_small(std::size_t size);
  void* allocate_large(std::size_t size);
  void release_large(LargeBlock* block);
  bool take(std::size_t bytes);

  std::size_t cap_;
  std::size_t reserved_ = 0;
  std::vector<void*> chunks_;
  char* chunk_free_ = nullptr;  // the unused rest of the newest chunk
  char* chunk_end_ = nullptr;
  void* free_lists_[CLASS_COUNT] = {};
  LargeBlock* large_blocks_ = nullptr;  // a doubly linked list, for release at the end
};

}  // namespace platform
