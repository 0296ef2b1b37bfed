/*
 * Builds packed files in memory with PackWriter, reads them back with PackedResourceFile and
 * checks the resulting tables, lookups, refusal messages and file names. Tests that share
 * SampleWriter's file vary its flags, its byte order or a few bytes of the built output before the
 * read. Order matters: Build fills the output, ReadMainFile takes its bytes, and the lookups by
 * type come after MatchTypes. KeyResolver turns type keys into type pointers, so a test can write
 * the pointer it expects as a plain number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/packed_file.h"
#include "tools/packwriter/pack_writer.h"

namespace packed_file_test {

// Matches every type by key; the tag is the text after the last ':'.
class KeyResolver : public PackedTypeResolver {
 public:
  bool Match(uint32_t key, const oStringA&, const oStringA&, const oStringA& tag, uint16_t,
             PackedTypeMatch& out) override {
    // Key 0 counts as no match. SampleWriter uses the keys 0x100 and 0x200, so both of its types
    // resolve.
    if (key == 0) return false;
    // The pointer is the key itself, so key 0x200 gives address 0x200. It serves as an identity to
    // compare and must not be dereferenced.
    out.type = reinterpret_cast<const void*>(static_cast<uintptr_t>(key));
    // FindItemByHashes is called with HashStringNoCase of a tag, so the hash stored here has to
    // come from the same function or those lookups would miss.
    out.tagHash = HashStringNoCase(tag.Text());
    out.tag = tag;
    return true;
  }
};

// Every byte is 0x11, so the fill reads the same in either byte order and a difference between two
// builds can't come from it.
PackWriterBlock Block(size_t size, std::vector<uint32_t> slots = {}) {
  PackWriterBlock b;
  b.bytes.assign(size, 0x11);
  b.pointerSlots = std::move(slots);
  return b;
}

// Two types, five items, three streams, an auxiliary record, an import, a
// dependency and two cross-stream relocations.
PackWriter SampleWriter(uint32_t flags, bool otherByteOrder) {
  PackWriter w;
  w.flags = flags;
  w.otherByteOrder = otherByteOrder;
  // AddType returns the index that AddItem takes to tie an item to its type. The key 0x100 comes
  // back later as the type pointer, through KeyResolver.
  const uint32_t models = w.AddType("Game:Model:mdl", 0x100, 3);
  const uint32_t textures = w.AddType("Game:Texture:tex", 0x200, 1);
  // The names are neither sorted nor all in lower case. The reader insists on hash order, so tests
  // look an item up instead of assuming that its index is its place in this list.
  w.AddItem("ship", models);
  w.AddItem("station", models);
  w.AddItem("hull", textures);
  w.AddItem("Rock", models);
  w.AddItem("sky", textures);
  PackWriterStream main;
  main.name = "STATIC";
  main.blocks = {Block(64, {0, 8}), Block(32)};
  main.itemLoads.push_back({0, 0, 100, 10, {{1, {1, 2, 3}}}});
  main.blockDefs.push_back({0, 0, 16});
  main.locals.push_back({0, 0, 1, 4});
  PackWriterStream extra;
  extra.name = "Extra";
  // The second block is empty on purpose of the lookups: it still counts as a block, so this
  // stream has a local block 1 to find.
  extra.blocks = {Block(100), Block(0)};
  PackWriterStream more;
  more.name = "more";
  more.blocks = {Block(8)};
  // The streams are added as STATIC, Extra, more, but by name they sort as Extra, more, STATIC.
  // Tests therefore take the main stream's index from the header and find the others by name.
  w.AddStream(main);
  w.AddStream(extra);
  w.AddStream(more);
  // The 1 is the item's place in the order of adding, which is "station". The auxiliary name test
  // reads the value 77 back through that item.
  w.AddAux(1, "Mesh", 77);
  w.AddImport("other:mdl", 0, 0, 8);
  w.dependencies = {"Shared\\Common"};
  w.AddCrossStream({0, 0, 0, 1, 0, 4, 0});
  w.AddCrossStream({0, 0, 8, 2, 0, 0, 2});
  return w;
}

}  // namespace packed_file_test
using namespace packed_file_test;

TEST(PackedFile, BothByteOrdersGiveTheSameTablesAndLookups) {
  for (uint32_t flags : {0u, kPackedStreamHashIndex | kPackedStreamMemory}) {
    // Declared inside the flags loop, so that only the two byte orders of the same flags are
    // compared with each other.
    std::vector<std::vector<uint8_t>> tables;
    for (bool other : {false, true}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " other order " << other);
      PackWriter w = SampleWriter(flags, other);
      PackWriterOutput out;
      std::string error;
      ASSERT_TRUE(w.Build(out, &error)) << error;
      PackedResourceFile file(oStringA("Base\\Items\\Data"));
      oStringA message;
      ASSERT_TRUE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message))
          << message.Text();
      KeyResolver resolver;
      file.MatchTypes(resolver);
      EXPECT_EQ(file.Header().otherByteOrder, other ? 1 : 0);

      // Streams: sorted by name without the hash index.
      ASSERT_EQ(file.Streams().Count(), 3u);
      EXPECT_STREQ(file.StreamName(file.Header().mainStream), "STATIC");
      // The stored names are "STATIC", "Extra" and "more", so two of these requests differ from
      // them in case and must still be found.
      for (const char* name : {"STATIC", "extra", "MORE"}) {
        const uint32_t s = file.FindStream(oStringA(name));
        ASSERT_LT(s, 3u) << name;
        EXPECT_EQ(oStringA::CompareNoCase(oStringA(file.StreamName(s)), oStringA(name)), 0);
      }
      // A missing stream gives 0xFFFF, whereas a missing item gives the item count, 5 in this
      // file. Callers need a different test for each.
      EXPECT_EQ(file.FindStream(oStringA("absent")), 0xFFFFu);

      // Items by hashes and by name and type.
      const uint32_t ship = file.FindItemByHashes(HashStringNoCase("mdl"), PackedNameHash("SHIP"));
      ASSERT_LT(ship, 5u);
      EXPECT_STREQ(file.ItemName(ship), "ship");
      EXPECT_STREQ(file.ItemFullName(ship).Text(), "ship:mdl");
      // The type pointer 0x200 exists only because MatchTypes ran with KeyResolver. The name
      // differs in case from the stored "sky", and both ways of searching must reach the same
      // index.
      EXPECT_EQ(file.FindItemByName("Sky", reinterpret_cast<const void*>(uintptr_t{0x200})),
                file.FindItemByHashes(HashStringNoCase("tex"), PackedNameHash("sky")));
      // "sky" exists, but as a texture (0x200). Asking with the model type 0x100 must miss, so a
      // name alone isn't enough for a match.
      EXPECT_EQ(file.FindItemByName("sky", reinterpret_cast<const void*>(uintptr_t{0x100})), 5u);
      EXPECT_EQ(file.FindItemByHashes(HashStringNoCase("zzz"), PackedNameHash("ship")), 5u);

      // Blocks and addresses: the highest address of a stream belongs to it.
      const uint32_t extra = file.FindStream(oStringA("Extra"));
      const ResourceStreamRecord& r = file.Streams()[extra];
      EXPECT_EQ(file.StreamOfFileAddress(r.highAddress), static_cast<int32_t>(extra));
      EXPECT_EQ(file.StreamOfFileAddress(r.lowAddress), static_cast<int32_t>(extra));
      // The range is closed: highAddress itself still belongs to the stream, and one above it
      // belongs to no stream. That lets an address at the very end of a stream resolve.
      EXPECT_EQ(file.StreamOfFileAddress(r.highAddress + 1), -1);
      uint32_t stream = 0;
      uint32_t local = 0;
      // Global block numbers run through the streams one after another, so firstBlock + 1 is the
      // stream's local block 1, here the empty one. The file has 2 + 2 + 1 = 5 blocks, which makes
      // blockCount the first number out of range.
      ASSERT_TRUE(file.StreamOfGlobalBlock(r.firstBlock + 1, &stream, &local));
      EXPECT_EQ(stream, extra);
      EXPECT_EQ(local, 1u);
      EXPECT_FALSE(file.StreamOfGlobalBlock(file.Header().blockCount, &stream, &local));

      uint32_t mainMemory = 0;
      uint32_t second = 0;
      // The call succeeds exactly when the file carries the memory table. Two of the outputs are
      // passed as null, so they have to be optional.
      EXPECT_EQ(file.StreamMemory(0, true, nullptr, nullptr, &mainMemory, &second), (flags & kPackedStreamMemory) != 0);

      // Every table the reader took, for comparing the byte orders.
      std::vector<uint8_t> all;
      auto add = [&](const auto& array) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(array.Data());
        // The operand of sizeof isn't evaluated, so array[0] is harmless for an empty table such
        // as the stream hashes when the flags are 0.
        all.insert(all.end(), p, p + array.Count() * sizeof(array[0]));
      };
      add(file.Types());
      add(file.Items());
      add(file.Streams());
      add(file.StreamHashes());
      add(file.Dependencies());
      add(file.AuxRecords());
      add(file.Imports());
      add(file.CrossStream());
      add(file.StreamMemoryTable());
      tables.push_back(all);
    }
    // Entry 0 is the native order and entry 1 the other one. Equal bytes mean that the reader
    // swapped each field at its right width; a missed or doubled swap shows up here.
    EXPECT_EQ(tables[0], tables[1]);
  }
}

TEST(PackedFile, HeaderChecksGiveTheirMessages) {
  PackWriter w = SampleWriter(0, false);
  PackWriterOutput out;
  ASSERT_TRUE(w.Build(out, nullptr));
  struct Case {
    uint32_t offset;
    uint8_t value;
    const char* message;  // null: accepted
  };
  // The length is given because the text holds a NUL: 23 characters up to "ORE", the NUL, then 13
  // for " in Base\Data" make 37. Without it the string would end after "ORE".
  const std::string nul("Wrong header prefix ORE\0 in Base\\Data", 37);
  // Byte 5 is the version and 18 the minimum passed to ReadMainFile: 17 is refused, while 18 and
  // 255 pass, so there is no upper limit below 255. Changing byte 0 turns the prefix ORES into
  // XRES.
  const Case cases[] = {
      {5, 17, "File version mismatch file=17 min supported=18 in Base\\Data"},
      {5, 255, nullptr},
      {5, 18, nullptr},
      {0, 'X', "Wrong header prefix XRES in Base\\Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // Each case patches its own copy, so the bytes of one case can't leak into the next.
    std::vector<uint8_t> bytes = out.main;
    bytes[c.offset] = c.value;
    PackedResourceFile file(oStringA("Base\\Data"));
    oStringA message;
    const bool ok = file.ReadMainFile(bytes.data(), bytes.size(), PackedFileSettings(), 18, message);
    EXPECT_EQ(ok, c.message == nullptr);
    if (c.message != nullptr) {
      EXPECT_STREQ(message.Text(), c.message);
    }
  }
  std::vector<uint8_t> bytes = out.main;
  bytes[3] = 0;
  PackedResourceFile file(oStringA("Base\\Data"));
  oStringA message;
  EXPECT_FALSE(file.ReadMainFile(bytes.data(), bytes.size(), PackedFileSettings(), 18, message));
  // The comparison uses Length, since reading Text as a C string would stop at the NUL inside the
  // message and hide whatever follows it.
  EXPECT_EQ(std::string(message.Text(), static_cast<size_t>(message.Length())), nul);

  // Size 10 is too short for the first 80 bytes. Size 100 covers those but not the next 64, which
  // would need 144, so the read fails at the second step with its own message.
  for (uint64_t size : {uint64_t{10}, uint64_t{100}}) {
    PackedResourceFile shortFile(oStringA("P"));
    EXPECT_FALSE(shortFile.ReadMainFile(out.main.data(), size, PackedFileSettings(), 18, message));
    EXPECT_STREQ(message.Text(), size < 80 ? "Header: failed to seek to 0 and read header type of P pos=0 len=80"
                                           : "Header: failed to read (new ver) extended header of P pos=80 len=64");
  }
}

TEST(PackedFile, LayoutCountsOnlyThePresentTablesAndPadsToFour) {
  PackWriter w;
  const uint32_t t = w.AddType("G:T:tag", 1, 1);
  w.AddItem("a", t);
  w.AddItem("b", t);
  PackWriterStream s;
  s.name = "STATIC";  // 7 bytes of stream names
  w.AddStream(s);
  w.dependencies = {"dep"};
  PackWriterOutput out;
  ASSERT_TRUE(w.Build(out, nullptr));
  PackedResourceFile file(oStringA("x"));
  oStringA message;
  ASSERT_TRUE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message)) << message.Text();
  const PackedHeaderLayout layout = file.Layout(false);
  // 20 + 2 x 12 + 2 x 4 (second word table) + 7 + 68 + 4 = 131, 1 padding byte.
  EXPECT_EQ(layout.headerDataBytes, 132u);
  EXPECT_EQ(layout.tableBytes[kPackedPadding], 1u);
  EXPECT_EQ(layout.tableBytes[kPackedItemWords1], 0u);
  EXPECT_EQ(layout.tableBytes[kPackedItemWords2], 8u);
}

TEST(PackedFile, EachBadTableIsRefusedByName) {
  struct Case {
    const char* name;
    PackedTable table;
    uint32_t record;
    uint32_t recordBytes;
    uint32_t field;
    uint32_t value;
    uint32_t width;
    const char* table_name;
  };
  // Header fields are patched at their own offsets (table kPackedTableCount).
  const Case cases[] = {
      {"type run beyond the items", kPackedTypes, 0, 20, 16, 50, 4, "ResourceTypeRecord"},
      {"item of a missing type", kPackedItems, 0, 12, 10, 9, 2, "ResourceItemRecord"},
      {"items out of hash order", kPackedItems, 0, 12, 4, 0xFFFFFFFF, 4, "ResourceItemRecord"},
      {"stream name outside the area", kPackedStreams, 0, 68, 0, 1000, 4, "ResourceStreamRecord"},
      {"block run beyond the block count", kPackedStreams, 2, 68, 12, 40, 4, "ResourceStreamRecord"},
      {"cross-stream start beyond its table", kPackedStreams, 2, 68, 8, 9, 4, "ResourceStreamRecord"},
      {"cross-stream starts decreasing", kPackedStreams, 0, 68, 8, 2, 4, "ResourceStreamRecord"},
      {"streams out of block order", kPackedStreams, 1, 68, 4, 0, 4, "ResourceStreamRecord"},
      {"streams out of name order", kPackedStreams, 2, 68, 0, 0, 4, "ResourceStreamRecord"},
      {"cross-stream targets unsorted", kPackedCrossStream, 1, 12, 4, 0, 4, "CrossStreamRelocation"},
      {"stream name area without NUL", kPackedStreamNames, 0, 1, 17, 'x', 1, "stream names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is built in the other byte order, so these checks also have to work on values that
    // need swapping. It is rebuilt for each case because Patch changes the output in place.
    PackWriter w = SampleWriter(0, true);
    w.AddCrossStream({0, 1, 0, 1, 0, 8, 0});
    PackWriterOutput out;
    ASSERT_TRUE(w.Build(out, nullptr));
    ASSERT_TRUE(out.Patch(out.FieldOffset(c.table, c.record, c.recordBytes, c.field), c.value, c.width));
    PackedResourceFile file(oStringA("p"));
    oStringA message;
    EXPECT_FALSE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message));
    EXPECT_EQ(std::string(message.Text()), std::string("Bad header table ") + c.table_name + " in p");
  }

  struct HeaderCase {
    const char* name;
    uint32_t offset;
    uint32_t value;
    uint32_t width;
    const char* table_name;
  };
  // Main stream index 3 is one past the last of three streams. 0x40000000 items of 12 bytes come
  // to 3 x 2^32 bytes, which is 0 in 32 bits, so a check with a 32-bit product would let the count
  // through.
  const HeaderCase headerCases[] = {
      {"main stream index", 12, 3, 4, "ResourceFileHeader"},
      {"item count beyond the file", 36, 0x40000000, 4, "ResourceItemRecord"},
      {"stream count beyond the file", 44, 0xFFFFFFFF, 4, "ResourceStreamRecord"},
      {"strings beyond the file", 16, 0x7FFFFFFF, 4, "header strings"},
      {"hash index stream", 0, 0, 0, "StreamNameHashRecord"},
      {"header strings without NUL", 1, 'x', 1, "header strings"},
  };
  for (const HeaderCase& c : headerCases) {
    SCOPED_TRACE(c.name);
    PackWriter w = SampleWriter(kPackedStreamHashIndex, false);
    PackWriterOutput out;
    ASSERT_TRUE(w.Build(out, nullptr));
    // Width 0 and offset 1 are markers that choose a special patch, not places to write. Width 0
    // puts 7 at offset 8 of the first hash record, beyond the three streams. The hash table is
    // there because the writer got kPackedStreamHashIndex.
    if (c.width == 0) {
      ASSERT_TRUE(out.Patch(out.FieldOffset(kPackedStreamHashes, 0, 8, 4), 7, 4));
    } else if (c.offset == 1) {
      ASSERT_TRUE(out.Patch(out.headerDataStart - 1, c.value, c.width));  // the last strings byte
    } else {
      ASSERT_TRUE(out.Patch(c.offset, c.value, c.width));
    }
    PackedResourceFile file(oStringA("p"));
    oStringA message;
    EXPECT_FALSE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message));
    EXPECT_EQ(std::string(message.Text()), std::string("Bad header table ") + c.table_name + " in p");
  }
}

TEST(PackedFile, NamesFromTheFileStayInTheirFolders) {
  PackWriter w = SampleWriter(kPackedHashedAuxNames, false);
  const std::string longAux(300, 'Q');
  // Item 0 is "ship", the first one added. Its 300-character name is too long for the plain form,
  // while "station" keeps its short "Mesh".
  w.AddAux(0, longAux, 5);
  w.dependencies = {"Sub\\Dep", "..\\Up", "C:\\Abs", "\\Rooted", "a\\..\\..\\b"};
  PackWriterOutput out;
  ASSERT_TRUE(w.Build(out, nullptr));
  PackedResourceFile file(oStringA("Base\\Items\\Data"));
  oStringA message;
  ASSERT_TRUE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message));
  KeyResolver resolver;
  file.MatchTypes(resolver);

  struct DepCase {
    uint32_t index;
    const char* root;
    const char* expected;  // null: refused
  };
  // Names are resolved against the folder of the load path, Base\Items. Without a root folder, a
  // name that climbs out of it is refused, including a\..\..\b, which first goes down. With a
  // root, ..\Up is accepted and left unnormalised. Names starting with a drive or a separator are
  // refused.
  const DepCase deps[] = {
      {0, "", "Base\\Items\\Sub\\Dep"},
      {1, "", nullptr},
      {1, "Root", "Base\\Items\\..\\Up"},
      {2, "", nullptr},
      {3, "Root", nullptr},
      {4, "", nullptr},
  };
  for (const DepCase& d : deps) {
    SCOPED_TRACE(testing::Message() << d.index << " root " << d.root);
    PackedFileSettings settings;
    settings.rootFolder = d.root;
    oStringA path;
    EXPECT_EQ(file.DependencyPath(d.index, settings, &path), d.expected != nullptr);
    if (d.expected != nullptr) {
      EXPECT_STREQ(path.Text(), d.expected);
    }
  }

  // The item "ship" of type tag "mdl": hashed name for the long aux name.
  const uint32_t ship = file.FindItemByHashes(HashStringNoCase("mdl"), PackedNameHash("ship"));
  oStringA path;
  uint32_t value = 0;
  ASSERT_TRUE(file.AuxiliaryFile(ship, longAux.c_str(), PackedFileSettings(), &path, &value));
  EXPECT_EQ(value, 5u);
  // The long name is cut from 300 characters to 238. With a hash name of 13 characters, as in the
  // example test below, the file name comes to 13 + 1 + 238 + 4 = 256.
  const std::string expected =
      "base\\items\\" + std::string(PackedAuxHashName("data_ship_mdl").Text()) + "_" + std::string(238, 'q') + ".aux";
  EXPECT_EQ(std::string(path.Text()), [&] {
    std::string lower = expected;
    // The path comes back in lower case, while PackedAuxHashName gives capitals, so the expected
    // text is folded too. The cast matters because tolower is undefined for negative char values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
  }());
  // Short names keep the plain form, whatever the case of the request.
  const uint32_t station = file.FindItemByHashes(HashStringNoCase("mdl"), PackedNameHash("station"));
  ASSERT_TRUE(file.AuxiliaryFile(station, "MESH", PackedFileSettings(), &path, &value));
  EXPECT_STREQ(path.Text(), "base\\items\\data_station_mdl_mesh.aux");
  EXPECT_EQ(value, 77u);
  EXPECT_FALSE(file.AuxiliaryFile(station, "other", PackedFileSettings(), &path, &value));
}

// Pins the exact text of the hashed name. Files on disk are found under it, so a change to the
// hash would lose them even if the code still agreed with itself.
TEST(PackedFile, TheHashedAuxNameOfTheItemTypeExample) {
  // Load path "Base\Items\Data", item "ship" of a type tagged "item".
  EXPECT_STREQ(PackedAuxHashName("data_ship_item").Text(), "AXY4JAN2IIVAA");
}

TEST(PackedFile, FileNamesFollowTheStreamFlags) {
  struct Case {
    uint32_t flags;
    const char* extra;
  };
  // The flags decide where a stream other than the main one lives: in the .ovl, in a shared .ovs,
  // or in an .ovs with the stream name appended as stored. The main stream stays in the .ovl in
  // each case.
  const Case cases[] = {
      {0, "root\\Base\\Data.ovl"},
      {kPackedStreamFiles, "root\\Base\\Data.ovs"},
      {kPackedStreamFiles | kPackedStreamFilePerStream, "root\\Base\\Data.ovs.Extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    PackWriter w = SampleWriter(c.flags, false);
    PackWriterOutput out;
    ASSERT_TRUE(w.Build(out, nullptr));
    PackedResourceFile file(oStringA("Base\\Data"));
    oStringA message;
    ASSERT_TRUE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message));
    PackedFileSettings settings;
    settings.rootFolder = "root";
    // The leading separator isn't doubled when the folder is joined to the root: the result is
    // root\dbg\Base, not root\\dbg\Base.
    settings.debugFolder = "\\dbg";
    EXPECT_STREQ(file.StreamFileName(file.FindStream(oStringA("Extra")), settings).Text(), c.extra);
    EXPECT_STREQ(file.StreamFileName(file.Header().mainStream, settings).Text(), "root\\Base\\Data.ovl");
    EXPECT_STREQ(file.DebugFileName(settings).Text(), "root\\dbg\\Base\\Data.ovd");
  }
  // MainFileName needs no file to be read; it works from the load path alone.
  PackedResourceFile drive(oStringA("D:\\x"));
  EXPECT_STREQ(drive.MainFileName(PackedFileSettings()).Text(), "D:\\x.ovl");
}

TEST(PackedFile, BlockOfFileAddressFindsAZeroSizedLastBlockByItsAddress) {
  // The second number is the size and the third the address: 100 + 16 = 116 and 116 + 8 = 124. The
  // last block covers no bytes, so a plain range test would never find it. Address 124 must still
  // give block 2, and 125 nothing.
  const BlockRecord blocks[] = {{0, 16, 100, 0, 0}, {0, 8, 116, 0, 0}, {0, 0, 124, 0, 0}};
  struct Case {
    uint32_t address;
    int32_t block;
  };
  const Case cases[] = {{100, 0}, {115, 0}, {116, 1}, {123, 1}, {124, 2}, {125, -1}, {99, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PackedResourceFile::BlockOfFileAddress(blocks, 3, c.address), c.block) << c.address;
  }
}

TEST(PackedFile, StreamTablesAndDebugDataSwapBackToTheNativeOrder) {
  std::vector<std::vector<uint8_t>> streams;
  std::vector<std::vector<uint8_t>> debug;
  for (bool other : {false, true}) {
    PackWriter w = SampleWriter(0, other);
    PackWriterStream extra;
    extra.name = "Tables";
    PackWriterBlock b;
    b.bytes.assign(24, 7);
    extra.blocks = {b, b};
    // The nested lists have different lengths, one entry and two, so the swap has to follow the
    // counts in the data rather than a fixed stride.
    extra.itemLoads.push_back({2, 1, 40, 50, {{3, {1}}, {4, {2, 3}}}});
    extra.blockDefs.push_back({2, 1, 8});
    extra.locals.push_back({0, 4, 1, 12});
    extra.symbolRelocations.push_back({1, 0, 2});
    extra.symbolSet = {1, 1, 0, 0, 0, 0, 2, 0};
    w.AddStream(extra);
    // The explicit length keeps both NULs: 3 + 1 + 6 + 1 = 11.
    w.debugStrings = std::string("src\0detail\0", 11);
    w.debugAddresses = {{{0, 0, 4, 0}}};
    w.debugStringOffsets = {0};
    w.debugSources = {{{0, 0, 0, 2, 0, 0}}};
    PackWriterOutput out;
    ASSERT_TRUE(w.Build(out, nullptr));
    PackedResourceFile file(oStringA("p"));
    oStringA message;
    ASSERT_TRUE(file.ReadMainFile(out.main.data(), out.main.size(), PackedFileSettings(), 18, message));
    const uint32_t s = file.FindStream(oStringA("Tables"));
    const ResourceStreamRecord& r = file.Streams()[s];
    // With flags 0 the stream's data lies in the main file, behind the header tables, and
    // dataOffset counts from the end of those tables.
    const uint64_t start = out.headerDataStart + out.layout.headerDataBytes + r.dataOffset;
    std::vector<uint8_t> data(out.main.begin() + static_cast<long>(start),
                              out.main.begin() + static_cast<long>(start + r.dataSize));
    if (other) {
      // The record and headers passed to the swaps come from the reader and are already in native
      // order. They say how large the tables are, so raw records from the file would give wrong
      // sizes.
      ASSERT_TRUE(PackedSwapStreamTables(data.data(), data.size(), r));
      ASSERT_TRUE(PackedSwapDebugData(out.debug.data(), out.debug.size(), file.Header(), file.ExtendedHeader()));
    }
    // A buffer one byte shorter than the stream's tables is refused, in either byte order.
    EXPECT_FALSE(PackedSwapStreamTables(data.data(), PackedStreamTableBytes(r) - 1, r));
    streams.push_back(data);
    debug.push_back(out.debug);
  }
  EXPECT_EQ(streams[0], streams[1]);
  EXPECT_EQ(debug[0], debug[1]);
}
