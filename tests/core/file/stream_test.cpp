/*
 * Checks memory streams, the deflate stream and the piecewise inflater on repeatable generated
 * bytes, with zlib itself as the second opinion. zlib inflates what DeflateStream wrote and
 * compresses what oFileZlib has to unpack, so an error shared by a writer and its own reader
 * cannot hide. A DeflateStream sits on an oMemoryStream as its sink: data goes in through Write,
 * Finish completes the stream, and the sink is moved back to 0 before a reader is put on it. An
 * oFileZlib is set up by Begin or Init first and then reports through State how each step ended.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/deflate_stream.h"
#include "src/core/file/file_zlib.h"
#include "src/core/file/memory_stream.h"
#include "src/core/platform/thread.h"

namespace stream_test {

// The result depends only on n and seed. In each run of 97 bytes the first 60 are letters, 'a' + i
// % 7, and the other 37 are bits 16 to 23 of the generator. The seed therefore shows from index 60
// on; two shorter patterns are equal whatever their seeds.
std::vector<uint8_t> StreamPattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    // Steps for letter positions too, so the noise at index i depends on i and the seed alone and
    // a shorter pattern is a prefix of a longer one. Unsigned arithmetic wraps at 32 bits, which
    // is defined.
    x = x * 1103515245u + 12345u;
    // Mostly repetitive so that deflate has something to do, with noise.
    bytes[i] = static_cast<uint8_t>((i % 97) < 60 ? 'a' + (i % 7) : (x >> 16));
  }
  return bytes;
}

// Compresses in a single deflate call. windowBits selects the wrapping: 15 gives a zlib header and
// checksum, -15 gives raw deflate without either.
std::vector<uint8_t> ZCompress(const std::vector<uint8_t>& plain, int windowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound has to come after deflateInit2 because the bound depends on the chosen settings.
  // With that much room one Z_FINISH call can reach Z_STREAM_END; a smaller buffer could make it
  // return Z_OK with output still held back.
  std::vector<uint8_t> out(deflateBound(&s, plain.size()) + 16);
  s.next_in = const_cast<Bytef*>(plain.data());
  s.avail_in = static_cast<uInt>(plain.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  // Cuts the buffer from its upper bound to the bytes really made; total_out is read while the
  // zlib state still exists.
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace stream_test
using namespace stream_test;

// --- oMemoryStream and the stream helpers ------------------------------------

TEST(MemoryStream, GrowsByHalfRoundedTo64AndReadsBackWhatWasWritten) {
  oMemoryStream stream;
  const std::vector<uint8_t> data = StreamPattern(100);
  EXPECT_EQ(stream.Write(data.data(), data.size()), 100u);
  EXPECT_EQ(stream.Capacity(), 128u);  // max(0, 100) rounded up to 64
  EXPECT_EQ(stream.Write(data.data(), 50), 50u);
  EXPECT_EQ(stream.Capacity(), 192u);  // max(128 * 3 / 2, 150) = 192
  EXPECT_EQ(stream.Size(), 150u);
  ASSERT_TRUE(stream.Seek(0, 0));
  // Larger than the 150 bytes stored, so the count returned by Read shows where the stream ends
  // and not where the buffer does.
  std::vector<uint8_t> back(200);
  EXPECT_EQ(stream.Read(back.data(), back.size()), 150u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(stream.Read(back.data(), 1), 0u);
}

TEST(MemoryStream, CallerBufferNeverGrowsAndSetSizeClipsAndZeroFills) {
  uint8_t bytes[16];
  // A non-zero fill makes the zero fill visible later: bytes 2 and 3 still hold 0x77 when SetSize
  // grows the stream over them, and bytes 4 to 15 hold written letters.
  std::memset(bytes, 0x77, sizeof bytes);
  oMemoryStream stream(bytes, 4, sizeof bytes);
  // Origin 2 counts from the end, so the position becomes 4 and 16 - 4 = 12 bytes of the 20 fit.
  ASSERT_TRUE(stream.Seek(0, 2));
  const std::vector<uint8_t> data = StreamPattern(20);
  EXPECT_EQ(stream.Write(data.data(), data.size()), 12u);  // what fits
  EXPECT_EQ(stream.Size(), 16u);
  EXPECT_FALSE(stream.Seek(17, 0));

  EXPECT_TRUE(stream.SetSize(2, false));
  // Shrinking pulls the position along: it stood at 16 after the write and may not stay beyond the
  // new size 2.
  EXPECT_EQ(stream.Tell(), 2u);
  EXPECT_FALSE(stream.SetSize(40, true));  // clipped to the capacity
  EXPECT_EQ(stream.Size(), 16u);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // Written at position 2. LargestElement records the widest value written so far, 8 bytes here,
  // and Close puts it back to 1.
  stream.WriteU64(1);
  EXPECT_EQ(stream.LargestElement(), 8);
  stream.Close();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(stream.LargestElement(), 1);
}

TEST(MemoryStream, ValuesRoundTripInBothByteOrdersInPlaceAndThroughRead) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    oMemoryStream stream(swap);
    stream.WriteU32(0x11223344u);  // through Write: the buffer is still empty
    stream.WriteU64(0x0102030405060708ull);
    EXPECT_EQ(stream.LargestElement(), 8);
    // 4 + 8 bytes: values are packed without padding, so the U64 starts at offset 4.
    ASSERT_EQ(stream.Size(), 12u);
    const uint8_t* raw = stream.Data();
    // The expected bytes assume a little-endian machine: unswapped, 0x11223344 is stored as 44 33
    // 22 11; swapped, as 11 22 33 44.
    EXPECT_EQ(raw[0], swap ? 0x11 : 0x44);
    EXPECT_EQ(raw[4], swap ? 0x01 : 0x08);
    ASSERT_TRUE(stream.Seek(0, 0));
    EXPECT_EQ(stream.ReadU32(), 0x11223344u);
    EXPECT_EQ(stream.ReadU64(), 0x0102030405060708ull);
    // Past the end: missing bytes read as 0.
    EXPECT_EQ(stream.ReadU32(), 0u);
  }
}

TEST(MemoryStream, CopyFromMovesEverythingInPiecesAndStopsAtTheSourceEnd) {
  const std::vector<uint8_t> data = StreamPattern(5000);
  // Wraps the vector's memory with size equal to capacity. The const_cast is acceptable because
  // the source is only read.
  oMemoryStream source(const_cast<uint8_t*>(data.data()), data.size(), data.size());
  oMemoryStream target;
  // Each copy advances the source: 3000 of the 5000 bytes go first, so the request for 9999 finds
  // 2000 left and returns that count.
  EXPECT_EQ(target.CopyFrom(source, 3000), 3000u);
  EXPECT_EQ(target.CopyFrom(source, 9999), 2000u);
  ASSERT_EQ(target.Size(), data.size());
  EXPECT_EQ(std::memcmp(target.Data(), data.data(), data.size()), 0);
}

// --- DeflateStream -------------------------------------------------------------

TEST(DeflateStream, RoundTripsThroughASinkInRawDeflate) {
  // Size 0 checks that Finish without any data still makes a complete stream, one that zlib ends
  // with Z_STREAM_END.
  for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{70000}}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> data = StreamPattern(size, 7);
    oMemoryStream sink;
    {
      DeflateStream writer(false, false, &sink, DeflateStream::kNoLimit);
      EXPECT_EQ(writer.Write(data.data(), data.size()), data.size());
      // The totals and the sink are compared only after Finish, since a compressor may hold back
      // output until then. TotalOut equals the sink's size because the sink began empty.
      writer.Finish();
      EXPECT_EQ(writer.TotalIn(), size);
      EXPECT_EQ(writer.TotalOut(), sink.Size());
    }
    // Raw deflate: zlib inflates it with window bits -15.
    std::vector<uint8_t> plain(size + 1);
    z_stream s{};
    ASSERT_EQ(inflateInit2(&s, -15), Z_OK);
    s.next_in = const_cast<Bytef*>(sink.Data());
    s.avail_in = static_cast<uInt>(sink.Size());
    s.next_out = plain.data();
    // One byte more than expected, so that inflate never runs short of room before the end mark
    // and a stream that is too long shows up in total_out.
    s.avail_out = static_cast<uInt>(plain.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(s.total_out, size);
    inflateEnd(&s);

    ASSERT_TRUE(sink.Seek(0, 0));
    DeflateStream reader(false, false, &sink, DeflateStream::kNoLimit);
    // The 10 spare bytes make the end of the stream, not a full buffer, stop this read.
    std::vector<uint8_t> back(size + 10);
    EXPECT_EQ(reader.Read(back.data(), back.size()), size);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
  }
}

TEST(DeflateStream, ReadsStopAtTheInputLimitAndAZeroLimitIsAtEnd) {
  const std::vector<uint8_t> data = StreamPattern(20000, 3);
  oMemoryStream sink;
  DeflateStream writer(false, false, &sink, DeflateStream::kNoLimit);
  writer.Write(data.data(), data.size());
  writer.Finish();
  // Measured before the trailing bytes are added, so that half of it lies well inside the real
  // stream.
  const uint64_t compressed = sink.Size();
  // Trailing bytes that are not part of the stream.
  sink.Write("garbage", 7);

  sink.Seek(0, 0);
  DeflateStream limited(false, false, &sink, 0);
  EXPECT_TRUE(limited.AtEnd());
  uint8_t one;
  EXPECT_EQ(limited.Read(&one, 1), 0u);

  sink.Seek(0, 0);
  DeflateStream half(false, false, &sink, static_cast<uint32_t>(compressed / 2));
  std::vector<uint8_t> back(data.size());
  const uint64_t got = half.Read(back.data(), back.size());
  EXPECT_LT(got, data.size());
  // The reader takes exactly as much from the sink as its limit allows, which leaves whatever
  // follows for the sink's next user.
  EXPECT_EQ(sink.Tell(), compressed / 2);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + static_cast<long>(got), data.begin()));
}

// Chunked reads, as the network reassembler makes them: a stream whose
// length is a multiple of the chunk ends at its end (no new stream begins
// on an empty sink), every byte the inflater holds comes out, and a cut
// stream is told apart by AtEnd.
TEST(DeflateStream, ChunkedReadsEndCleanlyAndACutStreamIsNotAtEnd) {
  struct Case {
    size_t size;
    bool cut;
  };
  // 4096 is four full chunks, so a fifth read has to return 0; 5000 ends with a short chunk of
  // 5000 - 4 * 1024 = 904 bytes.
  for (const Case c : {Case{4096, false}, Case{5000, false}, Case{1024, false}, Case{70000, true}, Case{3000, true}}) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> data = StreamPattern(c.size, 11);
    oMemoryStream sink;
    DeflateStream writer(false, false, &sink, DeflateStream::kNoLimit, -1);
    writer.Write(data.data(), data.size());
    writer.Finish();
    // The cut is made by the limit alone: the last 3 bytes stay in the sink, but the reader may
    // not take them.
    const uint32_t compressed = static_cast<uint32_t>(c.cut ? sink.Size() - 3 : sink.Size());
    sink.Seek(0, 0);
    DeflateStream reader(false, false, &sink, compressed);
    std::vector<uint8_t> back;
    for (;;) {
      uint8_t chunk[1024];
      const uint64_t got = reader.Read(chunk, sizeof chunk);
      back.insert(back.end(), chunk, chunk + got);
      // A short read is the only end signal the loop has. The reader must therefore fill the chunk
      // whenever it still has bytes to give, or data would be lost here.
      if (got < sizeof chunk) break;
    }
    // Running out of input is not an error, so a cut stream differs from a complete one in AtEnd,
    // not in Failed.
    EXPECT_FALSE(reader.Failed());
    if (c.cut) {
      EXPECT_FALSE(reader.AtEnd());
      EXPECT_LE(back.size(), data.size());
    } else {
      EXPECT_TRUE(reader.AtEnd());
      EXPECT_EQ(back, data);
    }
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
  }
}

TEST(DeflateStream, CorruptInputEndsTheReadAndIsRecorded) {
  const std::vector<uint8_t> data = StreamPattern(5000, 5);
  oMemoryStream sink;
  DeflateStream writer(false, false, &sink, DeflateStream::kNoLimit);
  writer.Write(data.data(), data.size());
  writer.Finish();
  // Copied out so that the damage does not touch the writer's sink.
  std::vector<uint8_t> bad(sink.Data(), sink.Data() + sink.Size());
  bad[0] = 0xFF;  // block type 3: invalid
  oMemoryStream badSink(bad.data(), bad.size(), bad.size());
  DeflateStream reader(false, false, &badSink, DeflateStream::kNoLimit);
  std::vector<uint8_t> back(data.size());
  EXPECT_LT(reader.Read(back.data(), back.size()), data.size());
  EXPECT_TRUE(reader.Failed());
}

// --- oFileZlib -----------------------------------------------------------------

TEST(FileZlib, DecompressesInPiecesWithTheStatesOfEachStep) {
  const std::vector<uint8_t> plain = StreamPattern(100000, 9);
  const std::vector<uint8_t> packed = ZCompress(plain, 15);
  oEvent done(true);
  oFileZlib zlib;
  EXPECT_EQ(zlib.Tag(), 0x5A4C4942u);
  EXPECT_EQ(zlib.Mode(), oFileZlib::kModeReady);
  ASSERT_TRUE(zlib.Begin(&done));
  std::vector<uint8_t> out(plain.size() + 100);

  // Half the input, more than the output asked for: output full, input left.
  const size_t half = packed.size() / 2;
  // The third argument goes with new input. Passing false with a null pointer, as the loop below
  // does, continues on the input given before.
  ASSERT_TRUE(zlib.Decompress(packed.data(), half, true, out.data(), 1000));
  EXPECT_EQ(zlib.State(), oFileZlib::kStateOutputDone);
  // Produced covers the latest call only, which is why the test adds it to its own offset each
  // time; OutputEnd is the running total.
  EXPECT_EQ(zlib.Produced(), 1000u);
  EXPECT_TRUE(done.Wait(kInfinite));
  done.Reset();
  // Continue with what is left of that input until it is used up.
  uint64_t at = 1000;
  while (zlib.State() != oFileZlib::kStateNeedInput) {
    ASSERT_TRUE(zlib.Decompress(nullptr, 0, false, out.data() + at, out.size() - at));
    at += zlib.Produced();
  }
  // Rest of the input: the stream ends with room left (state 2).
  ASSERT_TRUE(zlib.Decompress(packed.data() + half, packed.size() - half, true, out.data() + at, out.size() - at));
  at += zlib.Produced();
  // The buffer is 100 bytes larger than the plain data, so the last step ends at the end of the
  // stream and not with a full output.
  EXPECT_EQ(zlib.State(), oFileZlib::kStateEnd);
  EXPECT_EQ(at, plain.size());
  EXPECT_EQ(zlib.OutputEnd(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
}

TEST(FileZlib, EmptyInputWithNoOutputLeftNeedsInput) {
  oFileZlib zlib;
  ASSERT_TRUE(zlib.Begin(nullptr));
  ASSERT_TRUE(zlib.Decompress(nullptr, 0, false, nullptr, 0));
  EXPECT_EQ(zlib.State(), oFileZlib::kStateNeedInput);
  EXPECT_EQ(zlib.Mode(), oFileZlib::kModeDecompress);
}

TEST(FileZlib, SkipEndsInEachOfItsStates) {
  const std::vector<uint8_t> plain = StreamPattern(50000, 11);
  const std::vector<uint8_t> packed = ZCompress(plain, 15);
  struct Case {
    const char* name;
    size_t inputBytes;
    uint64_t skip;
    int32_t state;
  };
  // The skip counts uncompressed bytes. 90000 exceeds the 50000 in the stream and so ends at its
  // end, while 40 input bytes run out long before 30000 are reached.
  const Case cases[] = {
      {"nothing left to skip", packed.size(), 30000, oFileZlib::kStateSkipDone},
      {"input used up first", 40, 30000, oFileZlib::kStateNeedInput},
      {"end of the stream", packed.size(), 90000, oFileZlib::kStateEnd},
      {"zero bytes to skip", packed.size(), 0, oFileZlib::kStateSkipDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oFileZlib zlib;
    ASSERT_TRUE(zlib.Begin(nullptr));
    ASSERT_TRUE(zlib.Skip(packed.data(), c.inputBytes, c.skip));
    EXPECT_EQ(zlib.State(), c.state);
    EXPECT_EQ(zlib.Mode(), oFileZlib::kModeSkip);
    if (c.state == oFileZlib::kStateSkipDone) {
      // The next bytes delivered are the ones after the skipped part.
      uint8_t next[100];
      ASSERT_TRUE(zlib.Decompress(nullptr, 0, false, next, sizeof next));
      EXPECT_EQ(std::memcmp(next, plain.data() + c.skip, sizeof next), 0);
    }
  }
}

TEST(FileZlib, CorruptInputFailsUntilBeginSucceedsAgain) {
  const std::vector<uint8_t> plain = StreamPattern(3000, 2);
  std::vector<uint8_t> packed = ZCompress(plain, 15);
  std::vector<uint8_t> bad = packed;
  // The low four bits of a zlib header's first byte name the method and must be 8 for deflate, so
  // 0x00 is refused at once.
  bad[0] = 0x00;  // not a zlib header
  oEvent done(true);
  oFileZlib zlib;
  ASSERT_TRUE(zlib.Begin(&done));
  std::vector<uint8_t> out(plain.size());
  EXPECT_FALSE(zlib.Decompress(bad.data(), bad.size(), true, out.data(), out.size()));
  EXPECT_EQ(zlib.State(), oFileZlib::kStateFailed);
  // The event is set on failure as well; otherwise a thread waiting for the result would never
  // wake.
  EXPECT_TRUE(done.Wait(kInfinite));
  // Good input is refused while failed.
  EXPECT_FALSE(zlib.Decompress(packed.data(), packed.size(), true, out.data(), out.size()));
  ASSERT_TRUE(zlib.Begin(&done));
  ASSERT_TRUE(zlib.Decompress(packed.data(), packed.size(), true, out.data(), out.size()));
  EXPECT_EQ(zlib.State(), oFileZlib::kStateEnd);
  EXPECT_EQ(out, plain);
}

TEST(FileZlib, InitWithNegativeWindowBitsInflatesRawDeflate) {
  const std::vector<uint8_t> plain = StreamPattern(4000, 4);
  const std::vector<uint8_t> raw = ZCompress(plain, -15);
  oFileZlib zlib;
  ASSERT_TRUE(zlib.Init(-15));
  std::vector<uint8_t> out(plain.size());
  ASSERT_TRUE(zlib.Decompress(raw.data(), raw.size(), true, out.data(), out.size()));
  EXPECT_EQ(out, plain);
}

TEST(FileZlib, TheJobRunsTheSameWorkAndClearsTheBusyState) {
  const std::vector<uint8_t> plain = StreamPattern(70000, 6);
  const std::vector<uint8_t> packed = ZCompress(plain, 15);
  oEvent done(true);
  oFileZlib zlib;
  ASSERT_TRUE(zlib.Begin(&done));
  zlib.MarkBusy();
  EXPECT_EQ(zlib.State(), oFileZlib::kStateBusy);
  // A direct call while busy is refused.
  uint8_t scratch[4];
  EXPECT_FALSE(zlib.Decompress(packed.data(), packed.size(), true, scratch, sizeof scratch));
  // Cleared after the refused call, so the wait below can be satisfied only by the job's own
  // signal. A job that did not set it would hang the test rather than fail it.
  done.Reset();
  std::vector<uint8_t> out(plain.size());
  FileZlibJobPayload payload{&zlib, packed.data(), packed.size(), out.data(), out.size(), true};
  // Run is called directly on this thread, without a queue. It works on an object marked busy, the
  // state in which Decompress refuses a direct call.
  FileZlibJobType().Run(&payload);
  EXPECT_TRUE(done.Wait(kInfinite));
  EXPECT_EQ(zlib.State(), oFileZlib::kStateEnd);
  EXPECT_EQ(out, plain);
  EXPECT_STREQ(FileZlibJobType().Name(), "oFileZlib");
}
