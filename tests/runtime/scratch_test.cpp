// Scratch blocks in engine memory, over read-only bytes and in host memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host_engine.h"
#include "runtime/qor_scratch.h"

namespace {

// Keeps the acquire calls in the order they were made, as offset and length pairs, and drops the
// other logged calls.
std::vector<std::pair<uint64_t, uint64_t>> Accesses(const TestHost& host) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (const auto& call : host.scratchLog)
    if (call.kind == 'a') out.push_back({call.offset, call.length});
  return out;
}

// The engine is built directly in the caller's variable. That matters because HostEngine can't be
// copied.
HostEngine WithScratch(uint32_t chunk) {
  return HostEngine([chunk](TestHost& host) {
    host.withScratch = true;
    host.scratchChunk = chunk;
  });
}

}  // namespace

TEST(QORScratch, ClientBlocksCopyOneChunkPerAcquire) {
  HostEngine e([](TestHost& host) {
    host.withScratch = true;
    host.scratchChunk = 8;
  });
  QORScratch* block = MakeScratch(e.engine, 32, 1, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->ChunkSize(), 8u);
  EXPECT_EQ(block->Size(), 32u);
  std::vector<uint8_t> data(32);
  for (int i = 0; i < 32; ++i) data[i] = uint8_t(i + 1);
  block->Write(0, 32, data.data());
  // The write above also acquired chunks, so the log is emptied to leave the read's calls alone.
  e.host.scratchLog.clear();
  uint8_t out[10];
  block->Read(6, 10, out);
  // The read covers bytes 6 to 15. It stops at the chunk boundary at 8, giving 2 bytes, then takes
  // the full chunk from 8 to 15. The data holds index + 1, hence 7 and 16 at the ends.
  EXPECT_EQ(Accesses(e.host), (std::vector<std::pair<uint64_t, uint64_t>>{{6, 2}, {8, 8}}));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[9], 16);
  e.host.scratchLog.clear();
  // A zero length is accepted right at the end of the block and with a null buffer, and the host
  // isn't called.
  block->Read(32, 0, nullptr);
  block->Write(5, 0, nullptr);
  EXPECT_TRUE(e.host.scratchLog.empty());
  // Bytes 8 to 15 fill the second chunk exactly, while bytes 7 and 8 lie on both sides of a
  // boundary.
  EXPECT_TRUE(block->InOneChunk(8, 8));
  EXPECT_FALSE(block->InOneChunk(7, 2));
  {
    // The inner scope ends the lock before the block is read again and deleted.
    QORScratchLock lock(block, 16, 8, 1);
    std::memset(lock.Pointer(), 0xEE, 8);
  }
  block->Read(16, 1, out);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(e.host.scratchMisuse, 0u);
  // Blocks must go before the engine does. `e` is destroyed at the end of the test and then
  // expects no live memory.
  delete block;
  EXPECT_EQ(e.host.liveScratchBlocks, 0u);
}

TEST(QORScratch, RangesAreCheckedAgainstTheBlock) {
  HostEngine e = WithScratch(8);
  QORScratch* client = MakeScratch(e.engine, 20, 1, 0);
  QORScratch* memory = QORMemoryScratch::Make(e.engine, 20);
  const uint8_t rom[4] = {1, 2, 3, 4};
  QORScratch* readOnly = MakeROMScratch(e.engine, sizeof rom, rom);
  uint8_t out[32];
  for (QORScratch* block : {client, memory, readOnly}) {
    uint64_t size = block->Size();
    e.host.scratchLog.clear();
    // UINT64_MAX + 2 wraps to 1, which would look like a valid end. Read reports the wrap with its
    // own code, whereas Acquire answers QOR_ERR_PARM for a wrap and for a plain overrun.
    EXPECT_EQ(CodeOf([&] { block->Read(UINT64_MAX, 2, out); }), QOR_ERR_GEN);
    EXPECT_EQ(CodeOf([&] { block->Read(size - 1, 2, out); }), QOR_ERR_PARM);
    EXPECT_EQ(CodeOf([&] { block->Acquire(size, 1, 0); }), QOR_ERR_PARM);
    EXPECT_EQ(CodeOf([&] { block->Acquire(UINT64_MAX, 2, 0); }), QOR_ERR_PARM);
    // The range is refused before the host sees any of it.
    EXPECT_TRUE(Accesses(e.host).empty());
    // The last two bytes are still in range, which pins the limit from the other side.
    block->Read(size - 2, 2, out);
  }
  // The read-only block came last in the loop, so `out` holds its final bytes, 3 and 4.
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(e.host.scratchMisuse, 0u);
  delete client;
  delete memory;
  delete readOnly;
}

TEST(QORScratch, MemoryBlocksAndFallback) {
  HostEngine plain;
  EXPECT_EQ(MakeScratch(plain.engine, 64, 1, 1), nullptr);  // no host callbacks, no fallback
  QORScratch* block = MakeScratch(plain.engine, 64, 1, 0);
  ASSERT_NE(block, nullptr);
  // A memory block is a single chunk of its full size.
  EXPECT_EQ(block->ChunkSize(), 64u);
  std::vector<uint8_t> in(64, 0x5A), out(64);
  block->Write(0, 64, in.data());
  block->Read(0, 64, out.data());
  EXPECT_EQ(in, out);
  delete block;
  // Refused engine memory: 'memF' and nothing left behind.
  plain.host.FailAllocation(2);
  // The second allocation is refused after the first succeeded, so Make has something to free. A
  // leftover would fail the check in the HostEngine destructor.
  EXPECT_EQ(CodeOf([&] { QORMemoryScratch::Make(plain.engine, 64); }), QOR_ERR_MEMF);

  // A host that declines gives a memory block, or null with noFallback.
  HostEngine declining([](TestHost& host) {
    host.withScratch = true;
    host.scratchDecline = true;
  });
  EXPECT_EQ(MakeScratch(declining.engine, 16, 1, 1), nullptr);
  QORScratch* fallback = MakeScratch(declining.engine, 16, 1, 0);
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(dynamic_cast<QORMemoryScratch*>(fallback), nullptr);
  delete fallback;
}

TEST(QORScratch, HostFailuresReachTheCaller) {
  HostEngine e = WithScratch(0);
  e.host.scratchNewResult = int32_t(QOR_ERR_SCRF);
  EXPECT_EQ(CodeOf([&] { MakeScratch(e.engine, 16, 1, 0); }), QOR_ERR_SCRF);
  e.host.scratchNewResult = 0;
  QORScratch* block = MakeScratch(e.engine, 16, 1, 0);
  // A code the engine does not define itself must arrive unchanged.
  e.host.scratchAccessResult = int32_t(FourCC("xyz!"));
  uint8_t out[4];
  EXPECT_EQ(CodeOf([&] { block->Read(0, 4, out); }), FourCC("xyz!"));
  e.host.scratchAccessResult = 0;
  delete block;
  EXPECT_EQ(e.host.liveScratchBlocks, 0u);

  // Making the object fails after the host made its block: the block is disposed.
  e.host.FailAllocation(1);
  EXPECT_EQ(CodeOf([&] { QORClientScratch::Make(e.engine, 16, 1); }), QOR_ERR_MEMF);
  EXPECT_EQ(e.host.liveScratchBlocks, 0u);
}

namespace {

// Reports success but sets a chunk size of zero, by which no range could be divided. The static
// array gives a handle that outlives the call.
int32_t ZeroChunkNew(void** handle, uint32_t, uint32_t, uint32_t* chunk) {
  static uint8_t block[16];
  *handle = block;
  *chunk = 0;
  return 0;
}
// Shared by both engines of the test below, so the expected counts add up.
int gDisposed = 0;
void CountDispose(void*) { ++gDisposed; }
// Reports success without giving any memory.
int32_t NullAccess(void*, uint64_t, uint64_t, uint8_t, void** pointer) {
  *pointer = nullptr;
  return 0;
}
// Leaves the chunk size unwritten. Creation is still expected to succeed, so the host need not
// supply one.
int32_t BlockNew(void** handle, uint32_t, uint32_t, uint32_t*) {
  static uint8_t block[16];
  *handle = block;
  return 0;
}

}  // namespace

TEST(QORScratch, ChunkSizeZeroAndNullPointersAreRefused) {
  // The counter is global and would carry over when the test is repeated in one process.
  gDisposed = 0;
  HostEngine zero(nullptr, [](QORCallbacks& r) {
    r.scratchNew = &ZeroChunkNew;
    r.scratchDispose = &CountDispose;
    r.scratchAccess = &NullAccess;
  });
  EXPECT_EQ(CodeOf([&] { MakeScratch(zero.engine, 16, 1, 0); }), QOR_ERR_SCRF);
  // The host had already made its block when the chunk size was refused, so the engine has to give
  // it back.
  EXPECT_EQ(gDisposed, 1);

  HostEngine nullAccess(nullptr, [](QORCallbacks& r) {
    r.scratchNew = &BlockNew;
    r.scratchDispose = &CountDispose;
    r.scratchAccess = &NullAccess;
  });
  QORScratch* block = MakeScratch(nullAccess.engine, 16, 1, 0);
  ASSERT_NE(block, nullptr);
  uint8_t out[4];
  EXPECT_EQ(CodeOf([&] { block->Read(0, 4, out); }), QOR_ERR_SCRF);
  delete block;
  // One disposal from the refused creation and one from this delete.
  EXPECT_EQ(gDisposed, 2);
}
