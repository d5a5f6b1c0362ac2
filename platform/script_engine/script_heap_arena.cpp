/*
 * Cuts small blocks from malloc'd chunks and recycles them through one free list per size class;
 * each large block gets its own malloc'd allocation, linked into a doubly linked list. take() is
 * the one gate for the cap: every chunk and large block is counted into reserved_ before malloc
 * and taken out again if malloc fails. reserved_ falls only when a large block is released or
 * shrunk, because chunks stay until destruction. release and reallocate tell the two kinds apart
 * by the size stored just before each block, so a block must come from this arena.
 */
#include "platform/script_engine/script_heap_arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Every block is preceded by its size: the capacity of its class for a small block, the size
// asked for a large one. Sixteen bytes keep the block aligned for any type.
constexpr std::size_t HEADER = 16;

// For a small block this reads the first word of its 16-byte header; for a large one it reads
// LargeBlock::size, which sits in the second half of the 32-byte LargeBlock, right before the
// payload.
std::size_t& stored_size(void* block) {
  return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - HEADER);
}

}  // namespace

struct ScriptHeapArena::LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t size;  // the header every block has
  std::size_t padding;

  void* payload() { return this + 1; }
  static LargeBlock* of(void* payload) { return static_cast<LargeBlock*>(payload) - 1; }
  // After the block has moved, its neighbours (or the list's head) point at it again.
  void relink(LargeBlock*& head) {
    (previous ? previous->next : head) = this;
    if (next) next->previous = this;
  }
};
// Chunks and large blocks are freed without looking at the blocks inside them; std::exchange reads
// next before the old head is freed.
ScriptHeapArena::~ScriptHeapArena() {
  for (void* chunk : chunks_) std::free(chunk);
  while (large_blocks_) std::free(std::exchange(large_blocks_, large_blocks_->next));
}

bool ScriptHeapArena::take(std::size_t bytes) {
  // Written as a subtraction so that it cannot overflow while reserved_ stays at or below cap_,
  // which this check itself keeps.
  if (bytes > cap_ - reserved_) return false;
  reserved_ += bytes;
  return true;
}

void* ScriptHeapArena::allocate(std::size_t size) {
  return size <= SMALL_LIMIT ? allocate_small(size) : allocate_large(size);
}

void* ScriptHeapArena::allocate_small(std::size_t size) {
  // Rounds up to a multiple of 16 and gives size 0 the smallest class: 40 becomes (40 + 15) / 16 =
  // class 3, capacity 48; 0 becomes class 1, capacity 16.
  const std::size_t size_class = std::max<std::size_t>(1, (size + CLASS_SIZE - 1) / CLASS_SIZE);
  if (void* block = free_lists_[size_class]) {
    // A free block's first word holds the next free block of its class, so a pop is a single load.
    free_lists_[size_class] = *static_cast<void**>(block);
    return block;
  }
  const std::size_t footprint = HEADER + size_class * CLASS_SIZE;
  // A remainder too small for this footprint is abandoned and stays counted in reserved_; a fresh
  // 65536-byte chunk always fits the largest footprint, 16 + 512.
  if (static_cast<std::size_t>(chunk_end_ - chunk_free_) < footprint) {
    if (!take(CHUNK_SIZE)) return nullptr;
    void* chunk = std::malloc(CHUNK_SIZE);
    if (!chunk) {
      reserved_ -= CHUNK_SIZE;
      return nullptr;
    }
    chunks_.push_back(chunk);
    chunk_free_ = static_cast<char*>(chunk);
    chunk_end_ = chunk_free_ + CHUNK_SIZE;
  }
  void* block = chunk_free_ + HEADER;
  chunk_free_ += footprint;
  stored_size(block) = size_class * CLASS_SIZE;
  return block;
}

void* ScriptHeapArena::allocate_large(std::size_t size) {
  static_assert(sizeof(LargeBlock) == 2 * HEADER, "the size sits right before the payload");
  // A size beyond the cap could never be granted, so it is refused before the header is added to
  // it.
  if (size > cap_ || !take(sizeof(LargeBlock) + size)) return nullptr;
  auto* block = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + size));
  if (!block) {
    reserved_ -= sizeof(LargeBlock) + size;
    return nullptr;
  }
  *block = {nullptr, large_blocks_, size, 0};
  if (large_blocks_) large_blocks_->previous = block;
  large_blocks_ = block;
  return block->payload();
}

void ScriptHeapArena::release_large(LargeBlock* block) {
  (block->previous ? block->previous->next : large_blocks_) = block->next;
  if (block->next) block->next->previous = block->previous;
  reserved_ -= sizeof(LargeBlock) + block->size;
  std::free(block);
}

void ScriptHeapArena::release(void* block) {
  if (!block) return;
  // Large blocks store the size asked for, always above SMALL_LIMIT, and small ones store a class
  // capacity of at most 512, so this value alone tells the kinds apart.
  const std::size_t size = stored_size(block);
  if (size > SMALL_LIMIT) {
    release_large(LargeBlock::of(block));
    return;
  }
  // The stored capacity divided by 16 gives the class index back, e.g. 48 gives 3.
  void*& head = free_lists_[size / CLASS_SIZE];
  *static_cast<void**>(block) = head;
  head = block;
}

void* ScriptHeapArena::reallocate(void* block, std::size_t size) {
  if (!block) return allocate(size);
  const std::size_t old_size = stored_size(block);
  // A small block is kept whenever the new size fits its class capacity, even when a smaller class
  // would do.
  if (old_size <= SMALL_LIMIT && size <= old_size) return block;  // it fits its class
  if (old_size > SMALL_LIMIT && size > SMALL_LIMIT) {
    // Only growth is charged to the cap, and only by the difference.
    if (size > cap_ || (size > old_size && !take(size - old_size))) return nullptr;
    auto* moved =
        static_cast<LargeBlock*>(std::realloc(LargeBlock::of(block), sizeof(LargeBlock) + size));
    if (!moved) {
      if (size > old_size) reserved_ -= size - old_size;
      return nullptr;
    }
    // A shrink is credited only after realloc has succeeded, so a failure leaves reserved_ as it
    // was.
    if (size < old_size) reserved_ -= old_size - size;
    moved->size = size;
    // realloc may move the node, so its neighbours or the head are pointed at the new address.
    moved->relink(large_blocks_);
    return moved->payload();
  }
  // Crossing between small and large goes through a fresh block, copying min(old capacity, new
  // size) bytes, e.g. 48 into a 600-byte block. The old block is released only after the new one
  // exists, so it stays valid on failure.
  void* moved = allocate(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(old_size, size));
  release(block);
  return moved;
}

}  // namespace platform
