// Memory pools. Blocks of at most `threshold` bytes are cut from puddles of `puddleSize` bytes
// and, once freed, wait on a free list of their size (in 16-byte steps) for the next block of
// that size, so a pool that has warmed up allocates nothing from the system. Larger blocks, and
// blocks above 64 KiB whatever the threshold, are taken from the system whole and kept on a list.
// DeletePool frees every puddle and every large block at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/exec.h"

namespace {

constexpr size_t kAlignment = 16;
// The largest block cut from a puddle; it bounds the table of free lists.
constexpr size_t kMaxPuddleBlock = 64 * 1024;

constexpr size_t RoundUp(size_t size) {
  return (size + kAlignment - 1) / kAlignment * kAlignment;
}

struct FreeBlock {
  FreeBlock* next;
};

// Puddles and large blocks start with this header, which keeps what follows aligned.
struct alignas(kAlignment) Chunk {
  Chunk* next;
  Chunk* previous;
};

}  // namespace

struct MemPool {
  uint32_t flags = 0;
  size_t puddleBytes = 0;  // usable bytes of each puddle
  size_t threshold = 0;    // the largest block cut from a puddle
  Chunk* puddles = nullptr;
  Chunk* largeBlocks = nullptr;  // doubly linked, so a freed one leaves at once
  uint8_t* cursor = nullptr;     // the unused rest of the newest puddle
  size_t remaining = 0;
  std::vector<FreeBlock*> freeLists;  // index: block size / 16
};

namespace {

void* Payload(Chunk* chunk) {
  return chunk + 1;
}

Chunk* NewChunk(size_t payloadBytes) {
  if (payloadBytes > SIZE_MAX - sizeof(Chunk)) return nullptr;
  void* memory = std::aligned_alloc(kAlignment, RoundUp(sizeof(Chunk) + payloadBytes));
  return static_cast<Chunk*>(memory);
}

// Files a piece of a puddle under its size, for a later block of exactly that size.
void Recycle(MemPool* pool, void* memory, size_t bytes) {
  const size_t index = bytes / kAlignment;
  if (index == 0 || index >= pool->freeLists.size()) return;
  auto* block = static_cast<FreeBlock*>(memory);
  block->next = pool->freeLists[index];
  pool->freeLists[index] = block;
}

void* CutFromPuddle(MemPool* pool, size_t bytes) {
  FreeBlock*& head = pool->freeLists[bytes / kAlignment];
  if (head != nullptr) {
    FreeBlock* block = head;
    head = block->next;
    return block;
  }
  if (pool->remaining < bytes) {
    Chunk* puddle = NewChunk(pool->puddleBytes);
    if (puddle == nullptr) return nullptr;
    if (pool->remaining > 0) Recycle(pool, pool->cursor, pool->remaining);
    puddle->next = pool->puddles;
    puddle->previous = nullptr;
    pool->puddles = puddle;
    pool->cursor = static_cast<uint8_t*>(Payload(puddle));
    pool->remaining = pool->puddleBytes;
  }
  void* block = pool->cursor;
  pool->cursor += bytes;
  pool->remaining -= bytes;
  return block;
}

void* TakeLarge(MemPool* pool, size_t bytes) {
  Chunk* chunk = NewChunk(bytes);
  if (chunk == nullptr) return nullptr;
  chunk->previous = nullptr;
  chunk->next = pool->largeBlocks;
  if (chunk->next != nullptr) chunk->next->previous = chunk;
  pool->largeBlocks = chunk;
  return Payload(chunk);
}

void FreeChain(Chunk* chunk) {
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
}

}  // namespace

MemPool* CreatePool(uint32_t flags, uint32_t puddleSize, uint32_t threshold) {
  if (puddleSize == 0 || threshold > puddleSize) return nullptr;
  auto* pool = new (std::nothrow) MemPool;
  if (pool == nullptr) return nullptr;
  pool->flags = flags;
  pool->puddleBytes = RoundUp(puddleSize);
  pool->threshold = std::min<size_t>(threshold, kMaxPuddleBlock);
  try {
    pool->freeLists.assign(RoundUp(pool->threshold) / kAlignment + 1, nullptr);
  } catch (const std::bad_alloc&) {
    delete pool;
    return nullptr;
  }
  return pool;
}

void DeletePool(MemPool* pool) {
  if (pool == nullptr) return;
  FreeChain(pool->puddles);
  FreeChain(pool->largeBlocks);
  delete pool;
}

void* AllocPooled(MemPool* pool, uint32_t byteSize) {
  if (pool == nullptr || byteSize == 0) return nullptr;
  const size_t bytes = RoundUp(byteSize);
  void* block = byteSize <= pool->threshold ? CutFromPuddle(pool, bytes) : TakeLarge(pool, bytes);
  if (block != nullptr && (pool->flags & MEMF_CLEAR) != 0) std::memset(block, 0, bytes);
  return block;
}

void FreePooled(MemPool* pool, void* memory, uint32_t byteSize) {
  if (pool == nullptr || memory == nullptr || byteSize == 0) return;
  if (byteSize <= pool->threshold) {
    Recycle(pool, memory, RoundUp(byteSize));
    return;
  }
  Chunk* chunk = static_cast<Chunk*>(memory) - 1;
  if (chunk->previous != nullptr) {
    chunk->previous->next = chunk->next;
  } else {
    pool->largeBlocks = chunk->next;
  }
  if (chunk->next != nullptr) chunk->next->previous = chunk->previous;
  std::free(chunk);
}
