/*
 * Builds small packed files in memory, reads them back and checks the bytes against the values
 * that went in. One fixture supplies a writer with two streams; the round-trip test builds it,
 * parses the main output, then uses the parsed stream records to find and unpack each stream's
 * bytes. The refusal test covers descriptions for which the build must return false. The section
 * test needs no writer object and follows a section table back to the logical bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/packed_file.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// The first slot lies inside the 40-byte block and the second, at 36, fills its last four bytes,
// so the end boundary is covered. The single item load carries two steps of two bytes and one
// byte.
PackWriter TwoStreamWriter(uint32_t flags, bool zlib, bool other) {
  PackWriter w;
  w.flags = flags;
  w.zlib = zlib;
  w.otherByteOrder = other;
  const uint32_t t = w.AddType("G:T:tag", 9, 1);
  w.AddItem("one", t);
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock block;
  block.bytes.assign(40, 0x22);
  block.pointerSlots = {4, 36};
  main.blocks = {block};
  main.itemLoads.push_back({0, 0, 0, 0, {{7, {9, 9}}, {8, {5}}}});
  PackWriterStream second;
  second.name = "Second";
  PackWriterBlock small;
  small.bytes.assign(12, 0x33);
  second.blocks = {small};
  w.AddStream(main);
  w.AddStream(second);
  return w;
}

// The expected size serves as both buffer capacity and check: longer output makes uncompress fail,
// and shorter output shows up in the length it writes back.
std::vector<uint8_t> Inflate(const uint8_t* bytes, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected);
  uLongf length = static_cast<uLongf>(expected);
  EXPECT_EQ(uncompress(out.data(), &length, bytes, static_cast<uLong>(size)), Z_OK);
  EXPECT_EQ(length, expected);
  return out;
}

}  // namespace

TEST(PackWriter, StreamsGoWhereTheFlagsSayStoredOrAsOneZlibRegion) {
  struct Case {
    uint32_t flags;
    bool zlib;
  };
  const Case cases[] = {
      {0, false}, {0, true}, {kPackedStreamFiles, false}, {kPackedStreamFiles | kPackedStreamFilePerStream, true}};
  for (const Case& c : cases) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(testing::Message() << "flags " << c.flags << " zlib " << c.zlib << " other " << other);
      PackWriter w = TwoStreamWriter(c.flags, c.zlib, other);
      PackWriterOutput out;
      std::string error;
      ASSERT_TRUE(w.Build(out, &error)) << error;
      PackedResourceFile file(oStringA("f"));
      oStringA message;
      ASSERT_TRUE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message))
          << message.Text();
      EXPECT_EQ(file.ProcessorType(), c.zlib ? 1u : 0u);
      const uint64_t dataEnd = out.headerDataStart + out.layout.headerDataBytes;
      for (uint32_t s = 0; s < 2; ++s) {
        const ResourceStreamRecord& r = file.Streams()[s];
        const std::vector<uint8_t>* source = &out.main;
        // Data in the main file is addressed from the end of the header data, whereas offsets into
        // separate stream files count from byte zero.
        uint64_t at = dataEnd + r.dataOffset;
        if (s != file.Header().mainStream && (c.flags & kPackedStreamFiles) != 0) {
          at = r.dataOffset;
          source = (c.flags & kPackedStreamFilePerStream) != 0 ? &out.ownFiles.at(file.StreamName(s)) : &out.shared;
        }
        // Must hold before the copy below, since iterators past the end of the source would be
        // undefined behaviour.
        ASSERT_LE(at + r.storedSize, source->size());
        std::vector<uint8_t> data(source->begin() + static_cast<long>(at),
                                  source->begin() + static_cast<long>(at + r.storedSize));
        if (c.zlib) data = Inflate(data.data(), data.size(), r.dataSize);
        ASSERT_EQ(data.size(), r.dataSize);
        // The stream index, then the block contents and the contents data.
        const uint64_t index =
            4ull * r.blockGroupCount + 20ull * r.blockCount + 16ull * r.itemLoadCount + 8ull * r.loadStepCount;
        BlockRecord block;
        std::memcpy(&block, data.data() + 4ull * r.blockGroupCount, sizeof block);
        // The block record is copied raw from the stream, so it is still in file byte order and
        // needs swapping here; the parsed stream record is compared as it is.
        const uint32_t size = other ? __builtin_bswap32(block.size) : block.size;
        const uint32_t address = other ? __builtin_bswap32(block.fileAddress) : block.fileAddress;
        // Each stream has a single block, so that block alone must span the stream's whole address
        // range.
        EXPECT_EQ(address, r.lowAddress);
        EXPECT_EQ(r.highAddress, r.lowAddress + size);
        const uint8_t* contents = data.data() + index;
        if (std::string(file.StreamName(s)) == "STATIC") {
          ASSERT_EQ(size, 40u);
          uint32_t slot;
          std::memcpy(&slot, contents + 4, 4);
          // Compared without a swap in both byte orders. The slots' original 0x22 bytes must be
          // gone, while byte 8, just past the first slot, keeps its value.
          EXPECT_EQ(slot, kPackWriterSlotFill);
          std::memcpy(&slot, contents + 36, 4);
          EXPECT_EQ(slot, kPackWriterSlotFill);
          EXPECT_EQ(contents[8], 0x22);
          // Pass 0 then pass 1 of the one item load.
          EXPECT_EQ(std::vector<uint8_t>(contents + 40, contents + 43), (std::vector<uint8_t>{9, 9, 5}));
          EXPECT_EQ(r.loadStepCount, 2u);
        } else {
          EXPECT_EQ(size, 12u);
        }
      }
    }
  }
}

TEST(PackWriter, RefusesDescriptionsItCannotWrite) {
  {
    PackWriter w;
    PackWriterStream s;
    s.name = "Other";
    w.AddStream(s);
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(w.Build(out, &error));
    EXPECT_EQ(error, "no stream named STATIC");
  }
  {
    PackWriter w = TwoStreamWriter(0, false, false);
    // Only one type was added, so index 5 refers to nothing; the error shows up in Build, which is
    // also called here without an error string.
    w.AddItem("bad", 5);
    PackWriterOutput out;
    EXPECT_FALSE(w.Build(out, nullptr));
  }
}

TEST(PackWriter, SectionFilesMapEveryLogicalByte) {
  std::vector<uint8_t> logical(200000);
  // The largest value is 12 + 199 = 211, so nothing wraps. The slowly rising term keeps the
  // 13-byte pattern from repeating unchanged throughout.
  for (size_t i = 0; i < logical.size(); ++i) logical[i] = static_cast<uint8_t>((i * 7) % 13 + (i / 1000));
  const ZlibSectionFile file = WriteZlibSections(logical, 65536, 100);
  ASSERT_FALSE(file.sections.empty());
  uint64_t logicalAt = 0;
  for (const FileSection& s : file.sections) {
    // Each section must start 100 bytes after the previous one ends, the first at 100; the skipped
    // bytes are not compared.
    EXPECT_EQ(s.logicalOffset, logicalAt + 100);
    const std::vector<uint8_t> stored(file.physical.begin() + static_cast<long>(s.physicalOffset),
                                      file.physical.begin() + static_cast<long>(s.physicalOffset + s.storedSize));
    // A zero tag means the section's bytes are stored as they are.
    const std::vector<uint8_t> plain =
        s.processorTag != 0 ? Inflate(stored.data(), stored.size(), s.logicalSize) : stored;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), logical.begin() + static_cast<long>(s.logicalOffset)));
    logicalAt = s.logicalOffset + s.logicalSize;
  }
  EXPECT_EQ(logicalAt, logical.size());
}
