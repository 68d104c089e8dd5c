// Memory pools: blocks cut from puddles and reused after they are freed, large blocks taken
// whole, everything given back by DeletePool.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/exec.h"
#include "tests/support/sanitizers.h"

#ifdef TESTS_UNDER_ADDRESS_SANITIZER
// The sanitizers' allocator interface (g++ ships the runtime but not this header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the process holds from the system allocator, small and mapped blocks alike. Under
// AddressSanitizer, whose allocator mallinfo2 does not see, the bytes it has handed out.
size_t HeapInUse() {
#ifdef TESTS_UNDER_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

TEST(PoolTest, PoolsNeedAPuddleAndAThresholdThatFitsIt) {
  struct Case {
    uint32_t puddle;
    uint32_t threshold;
    bool made;
  };
  for (const Case& c : {Case{0, 0, false}, Case{100, 200, false}, Case{100, 100, true},
                        Case{10000, 10000, true}, Case{2000, 0, true}}) {
    MemPool* pool = CreatePool(0, c.puddle, c.threshold);
    EXPECT_EQ(pool != nullptr, c.made) << c.puddle << " / " << c.threshold;
    DeletePool(pool);
  }
}

TEST(PoolTest, NothingAndNoPoolGiveNull) {
  MemPool* pool = CreatePool(0, 2000, 2000);
  EXPECT_EQ(AllocPooled(pool, 0), nullptr);
  EXPECT_EQ(AllocPooled(nullptr, 40), nullptr);
  FreePooled(pool, nullptr, 40);
  FreePooled(nullptr, nullptr, 40);
  DeletePool(pool);
  DeletePool(nullptr);
}

TEST(PoolTest, FreedBlockIsReusedForTheSameSize) {
  MemPool* pool = CreatePool(0, 2000, 2000);
  void* first = AllocPooled(pool, 40);
  ASSERT_NE(first, nullptr);
  FreePooled(pool, first, 40);
  void* larger = AllocPooled(pool, 100);
  EXPECT_NE(larger, first);
  EXPECT_EQ(AllocPooled(pool, 40), first);
  DeletePool(pool);
}

// Blocks of many sizes, small and large, are aligned and never overlap: each keeps the pattern
// written into it while the others are written.
TEST(PoolTest, BlocksAreAlignedAndApart) {
  MemPool* pool = CreatePool(0, 1000, 500);
  struct Block {
    uint8_t* memory;
    uint32_t size;
  };
  std::vector<Block> blocks;
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t size = 1 + (i * 37) % 900;  // some above the threshold
    auto* memory = static_cast<uint8_t*>(AllocPooled(pool, size));
    ASSERT_NE(memory, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u) << size;
    std::memset(memory, static_cast<int>(i & 0xFF), size);
    blocks.push_back({memory, size});
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (uint32_t b = 0; b < blocks[i].size; ++b) {
      ASSERT_EQ(blocks[i].memory[b], i & 0xFF) << "block " << i << " byte " << b;
    }
  }
  for (size_t i = 0; i < blocks.size(); i += 2) FreePooled(pool, blocks[i].memory, blocks[i].size);
  DeletePool(pool);
}

TEST(PoolTest, LargeBlocksAreTakenWholeAndFreedSingly) {
  MemPool* pool = CreatePool(0, 100, 100);
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 5; ++i) {
    auto* block = static_cast<uint8_t*>(AllocPooled(pool, 5000));
    ASSERT_NE(block, nullptr);
    std::memset(block, i, 5000);
    blocks.push_back(block);
  }
  // Free from the middle, the front and the back of the list.
  for (int i : {2, 0, 4}) FreePooled(pool, blocks[i], 5000);
  EXPECT_EQ(blocks[1][4999], 1);
  EXPECT_EQ(blocks[3][0], 3);
  DeletePool(pool);
}

TEST(PoolTest, DeletePoolGivesEveryBlockBack) {
  const size_t before = HeapInUse();
  MemPool* pool = CreatePool(0, 10000, 10000);
  for (int i = 0; i < 2000; ++i) ASSERT_NE(AllocPooled(pool, 40), nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_NE(AllocPooled(pool, 200000), nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_NE(AllocPooled(pool, 20000), nullptr);
  EXPECT_GT(HeapInUse(), before + 2000 * 40);
  DeletePool(pool);
  EXPECT_EQ(HeapInUse(), before);
}

TEST(PoolTest, WarmPoolTakesNothingFromTheSystem) {
  MemPool* pool = CreatePool(0, 2000, 2000);
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(AllocPooled(pool, 40));
  for (void* block : blocks) FreePooled(pool, block, 40);
  const size_t warm = HeapInUse();
  for (int round = 0; round < 1000; ++round) {
    void* block = AllocPooled(pool, 40);
    ASSERT_NE(block, nullptr);
    FreePooled(pool, block, 40);
  }
  for (int i = 0; i < 100; ++i) blocks[i] = AllocPooled(pool, 40);
  EXPECT_EQ(HeapInUse(), warm);
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  DeletePool(pool);
}

TEST(PoolTest, ClearingPoolClearsReusedBlocks) {
  MemPool* pool = CreatePool(MEMF_CLEAR, 2000, 2000);
  auto* block = static_cast<uint8_t*>(AllocPooled(pool, 64));
  std::memset(block, 0xFF, 64);
  FreePooled(pool, block, 64);
  auto* again = static_cast<uint8_t*>(AllocPooled(pool, 64));
  ASSERT_EQ(again, block);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(again[i], 0) << i;
  DeletePool(pool);
}

}  // namespace
