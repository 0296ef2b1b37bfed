/*
 * Runs a hand-made animation set through each stage of loading: interning its names, fixing up its
 * bulk arrays, loading whole packed files, and publishing its records as item data. SetData builds
 * the records and the bulk shared by most tests, and SetParts adds the names and the header a file
 * would hold. Names start as indices into the set's list and end as symbols, so the names have to
 * be interned before the bulk is fixed up. Refusal tests damage one spot of good data and check
 * both the reason given and that nothing is left half done.
 */
#include "engine/animation/anim_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_sampler.h"
#include "engine/animation/anim_set_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/symbol_record.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/modelblocks/anim_block_encoder.h"
#include "tools/packwriter/pack_writer.h"

namespace {

constexpr uint32_t kNames = 6;
// Index i becomes 100 + i, so a name that was converted cannot be mistaken for one that is still
// an index.
const uint16_t kSymbols[kNames] = {100, 101, 102, 103, 104, 105};

// A growing byte buffer for laying out a bulk part. Put adds no padding, so the caller aligns
// before values that need it.
class Bytes {
 public:
  template <class T>
  void Put(const std::vector<T>& values) {
    // The end is noted before the resize, as it is where the new values go. An empty list is
    // skipped because its data pointer may be null.
    const size_t at = data.size();
    data.resize(at + values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(data.data() + at, values.data(), values.size() * sizeof(T));
  }
  void Align(size_t alignment) {
    while (data.size() % alignment != 0) data.push_back(0);
  }
  size_t Size() const { return data.size(); }
  std::vector<uint8_t> data;
};

// A set of two animations: a raw one of 3 frames (two vector tracks, one
// rotation track, one flag channel, one event curve, a translation table)
// and a quantised one of 33 frames (one vector and one scalar channel in
// two blocks, a contact table of one entry).
struct SetData {
  std::vector<omAnimation> records{2};
  Bytes bulk;
  // These offsets are noted while the bulk is written, so that a refusal case can patch a single
  // field without repeating the layout.
  size_t blockSizeAt = 0;  // the compressed size of block 1, in the bulk
  size_t contactsAt = 0;   // the contact count
  size_t quantHeaderAt = 0;
  size_t rawVectorKeysAt = 0;

  // The records hold counts but no offsets, so the fix-up has to find each array from the counts
  // and the alignment. The order of the Put and Align calls is therefore part of the format:
  // moving one shifts everything after it.
  SetData() {
    omAnimation& a = records[0];
    a = omAnimation{};
    a.duration = 0.1f;
    a.frameCount = 3;
    a.vectorTrackCount = 2;
    a.rotationTrackCount = 1;
    a.flagChannelCount = 1;
    a.eventCurveCount = 1;
    a.curveCount = 1;
    // The table covers bones 1 to 3, hence its three bytes 1, 255, 0: bone 1 uses slot 1, bone 2
    // has no track, bone 3 uses slot 0. A first bone of 255 below means there is no table.
    a.translationBones[0] = 1;
    a.translationBones[1] = 3;
    a.rotationBones[0] = a.scaleBones[0] = 255;
    // Name indices: 0 and 1 for the vectors, 2 for the rotation, 3 for the flag, 4 and 5 as event
    // parameters, then 5 for the event curve and 0 for the plain one.
    bulk.Put<uint16_t>({0, 1, 2, 3, 4, 5, 5, 0});  // vector, rotation, flag names, event params, curve channels
    bulk.Put<uint8_t>({7, 8, 9, 10});              // vector, rotation, flag maps
    bulk.Put<uint8_t>({1, 255, 0});                // translation table, bones 1 to 3
    // 16 bytes of indices, 4 of maps and 3 of table make 23, so one byte of padding puts the
    // vector keys at 24.
    bulk.Align(4);
    rawVectorKeysAt = bulk.Size();
    bulk.Put<float>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    bulk.Align(4);
    bulk.Put<int16_t>({0, 0, 0, 16384, 0, 0, 16384, 0, 0, 0, 0, 16384});
    bulk.Put<uint8_t>({1, 0, 1});
    // Three flag bytes end at 123; the curve floats start at 124.
    bulk.Align(4);
    bulk.Put<float>({0.2f, 9, 1.7f, 9, 1.8f, 9});
    bulk.Align(16);

    omAnimation& q = records[1];
    q = omAnimation{};
    q.duration = 1.1f;
    q.frameCount = 33;
    q.vectorTrackCount = 1;
    q.floatChannelCount = 1;
    q.animFlags = omAnimation::kQuantised | omAnimation::kHasContacts;
    q.translationBones[0] = q.rotationBones[0] = q.scaleBones[0] = 255;
    bulk.Put<uint16_t>({1, 2, 3});  // vector track, float channel (two)
    bulk.Put<uint8_t>({0, 4, 5});   // vector map, float map
    bulk.Align(16);
    quantHeaderAt = bulk.Size();
    omAnimQuantInfo info{};
    info.frameCount = 33;
    info.vectorCount = 1;
    info.scalarCount = 1;
    info.scalarScale = 2.0f;
    info.blockCount = 2;
    info.rotationStepScale = 8191;
    // The header takes 80 bytes in the bulk; what the struct does not fill stays zero.
    std::vector<uint8_t> header(80);
    std::memcpy(header.data(), &info, sizeof info);
    bulk.Put(header);
    bulk.Put<uint8_t>({0});  // the vector's range
    bulk.Align(4);
    bulk.Put<float>({10, 20, 30});  // range offsets
    bulk.Put<float>({2, 2, 2});     // range scales
    bulk.Align(16);
    std::vector<std::vector<uint8_t>> data;
    for (uint32_t b = 0; b < 2; ++b) {
      modelblocks::AnimBlockValues v;
      // 33 frames split into 32 and 1, so the second block holds just frame 32.
      v.frames = b == 0 ? 32 : 1;
      v.vectorCount = 1;
      v.scalarCount = 1;
      for (uint32_t f = 0; f < v.frames; ++f) {
        // t rises by 1/32 per frame across both blocks: 31/32 at the end of block 0 and 1 in block
        // 1. A blend over the boundary is thus easy to predict.
        const float t = static_cast<float>(32 * b + f) / 32.0f;
        v.vectors.push_back({t, -0.5f, 0.25f});
        v.scalars.push_back(0.5f * t);
      }
      data.push_back(modelblocks::EncodeAnimBlock(v, nullptr));
    }
    std::vector<omAnimKeyBlock> blocks(2);
    // The size is the one field a stored block brings; its owner and data pointers are for the
    // fix-up to set.
    for (int b = 0; b < 2; ++b) blocks[b].compressedSize = static_cast<uint32_t>(data[b].size());
    // Worked out before the Put, while the bulk's size is still where the block array will start;
    // one block further on is block 1.
    blockSizeAt = bulk.Size() + sizeof(omAnimKeyBlock) + offsetof(omAnimKeyBlock, compressedSize);
    bulk.Put(blocks);
    for (const auto& d : data) {
      // Each block's data starts on a 16-byte boundary, and the fix-up has to step over the same
      // padding.
      bulk.Align(16);
      bulk.Put(d);
    }
    bulk.Align(4);
    contactsAt = bulk.Size();
    bulk.Put<uint32_t>({1, 0});
    bulk.Put<uint16_t>({4, 5, 1, 2, 1, 0, 0, 0, 0, 0});  // names 4 and 5, two plant keys, one placement
    bulk.Put<float>({0.1f, 1, 0.5f, 0});
    bulk.Put<float>({0.3f, 1, 2, 3, 0, 0});
  }
};

class AnimSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    cache_ = new omAnimBlockCache();
    omAnimBlockCache::SetLayer(cache_);
  }
  void TearDown() override {
    omAnimBlockCache::SetLayer(nullptr);
    delete cache_;
    // Both pointers are null here after the refusal test, which frees its own parts case by case.
    ResourceArena::Get()->Free(main_);
    ResourceArena::Get()->Free(bulk_);
    ResourceArena::Stop();
  }
  // Places the data in the arena as the set's loader does.
  bool Load(const SetData& set, std::string* reason, uint32_t bulkBytes = 0) {
    const uint32_t mainBytes = AnimSetSymbolBytes(kNames) + 2 * kAnimRecordStride;
    main_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(mainBytes));
    std::memcpy(main_, kSymbols, sizeof kSymbols);
    // Records are copied one at a time because they stand a fixed stride apart behind the symbol
    // table, not packed like the vector's elements.
    for (uint32_t i = 0; i < 2; ++i) std::memcpy(AnimSetRecord(main_, kNames, i), &set.records[i], sizeof(omAnimation));
    // A non-zero bulkBytes changes the size the fix-up is told, not what is allocated or copied. A
    // short size can so be tested while the memory behind it remains valid.
    bulkBytes_ = bulkBytes != 0 ? bulkBytes : static_cast<uint32_t>(set.bulk.Size());
    bulk_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(set.bulk.Size()));
    std::memcpy(bulk_, set.bulk.data.data(), set.bulk.Size());
    return AnimSetFixUpBulk(main_, 2, kNames, kSymbols, bulk_, bulkBytes_, reason);
  }

  omAnimBlockCache* cache_ = nullptr;
  uint8_t* main_ = nullptr;
  uint8_t* bulk_ = nullptr;
  uint32_t bulkBytes_ = 0;
};

TEST_F(AnimSetTest, FixesUpRawAndQuantisedAnimations) {
  SetData set;
  std::string reason;
  ASSERT_TRUE(Load(set, &reason)) << reason;
  omAnimation& a = *AnimSetRecord(main_, kNames, 0);
  omAnimation& q = *AnimSetRecord(main_, kNames, 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&q) - reinterpret_cast<uint8_t*>(&a), 192);
  EXPECT_NE(a.animFlags & omAnimation::kReady, 0u);
  EXPECT_NE(q.animFlags & omAnimation::kReady, 0u);
  // Names are the set's symbols; index 0 is the first.
  EXPECT_EQ(a.vectorTrackNames.Get()[0], 100);
  EXPECT_EQ(a.curveNames.Get()[0], 105);  // the event curve's id
  EXPECT_EQ(a.curveNames.Get()[1], 100);
  EXPECT_EQ(a.eventCurveParams.Get()[0], 104);
  EXPECT_EQ(q.floatChannelNames.Get()[1], 103);
  EXPECT_EQ(a.translationTable.Get()[1], 255);
  // The keys are used where they lie in the bulk, not copied, so the bulk must outlive the
  // records' use of them.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(a.vectorKeys.Get()), bulk_ + set.rawVectorKeysAt);
  // The animation has no float channels, and an array with a count of 0 stays null.
  EXPECT_TRUE(a.floatKeys.IsNull());
  // A quantised animation has no raw keys but its flag and curve arrays.
  EXPECT_TRUE(q.vectorKeys.IsNull());
  EXPECT_TRUE(q.floatKeys.IsNull());
  ASSERT_FALSE(q.quantInfo.IsNull());
  // The fix-up links both ways: quantisation info to its animation, and each block to the info.
  EXPECT_EQ(q.quantInfo.Get()->animation.Get(), &q);
  EXPECT_EQ(q.quantInfo.Get()->blocks.Get()[1].owner.Get(), q.quantInfo.Get());

  omAnimSampler raw;
  raw.Attach(&a);
  raw.SetPosition({1, 2, 0.5f});
  // Track 1 has x = 10 in frame 1 and 16 in frame 2, so halfway is 13.
  EXPECT_FLOAT_EQ(raw.ops->VectorLerp(raw.Channel(1)).x, 13.0f);
  EXPECT_FLOAT_EQ(omAnimCurveReader::At(a, {2, 2, 0.0f}, 0).Value(), 1.8f);  // the curve keys aligned to 4
  EXPECT_FLOAT_EQ(omAnimCurveReader::At(a, {2, 2, 0.0f}, 1).Value(), 9.0f);
  std::vector<AnimEventRecord> events;
  ScanEventCurves(events, a, {0, 0, 0.0f}, {1, 1, 0.0f}, 0, 0, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 105);

  omAnimSampler sampler;
  sampler.Attach(&q);
  sampler.SetPosition({31, 32, 0.5f});
  cache_->Drain();
  const omAnimVector v = sampler.ops->VectorLerp(sampler.Channel(0));
  // The stored value at frame 31.5 is 31.5 / 32; scaled by 2 and offset by 10 that is 11.96875.
  // The tolerance is two steps of 1/16383 at scale 2.
  EXPECT_NEAR(v.x, 10.0f + 2.0f * 31.5f / 32.0f, 2.0f * 2.0f / 16383.0f);
  EXPECT_NEAR(v.y, 20.0f - 1.0f, 2.0f * 2.0f / 16383.0f);
  float scalar;
  sampler.ops->FloatsLerp(sampler.Channel(0), &scalar, 1);
  EXPECT_NEAR(scalar, 2.0f * 0.5f * 31.5f / 32.0f, 2.0f * 2.0f / 16383.0f);
  // The samplers let go of their blocks before the unload, which takes the decoded blocks out of
  // the cache and clears the records' pointers.
  sampler.Detach();
  raw.Detach();

  AnimSetUnloadBulk(main_, 2, kNames);
  EXPECT_EQ(q.animFlags & omAnimation::kReady, 0u);
  EXPECT_TRUE(q.quantInfo.IsNull());
  EXPECT_EQ(cache_->ResidentCount(), 0u);
}

TEST_F(AnimSetTest, RefusesArraysThatDoNotFit) {
  // Each case spoils one thing. Byte 2 is the second name index, set to 6 where 5 is the last;
  // byte 20 is the first table entry, set to slot 2 where two tracks allow 0 and 1; a block count
  // of 1 is too few for 33 frames; and 0x40 in the second byte of a block size makes it at least
  // 16384 bytes.
  struct Case {
    const char* name;
    std::function<void(SetData&)> change;
    const char* reason;
    // The size told to the fix-up, or 0 for the real one.
    uint32_t bulkBytes;
  } cases[] = {
      {"no frames", [](SetData& s) { s.records[0].frameCount = 0; }, "frameCount 0", 0},
      {"NaN duration", [](SetData& s) { s.records[1].duration = std::numeric_limits<float>::quiet_NaN(); }, "duration",
       0},
      {"name index", [](SetData& s) { s.bulk.data[2] = kNames; }, "name index 6", 0},
      {"table backwards", [](SetData& s) { s.records[0].translationBones[1] = 0; }, "runs backwards", 0},
      {"table slot", [](SetData& s) { s.bulk.data[20] = 2; }, "names slot 2", 0},
      {"short bulk", [](SetData&) {}, "past the bulk part", 200},
      {"block count", [](SetData& s) { s.bulk.data[s.quantHeaderAt + 64] = 1; }, "need 2 blocks", 0},
      {"block data", [](SetData& s) { s.bulk.data[s.blockSizeAt + 1] = 0x40; }, "past the bulk part", 0},
      {"contact count", [](SetData& s) { s.bulk.data[s.contactsAt] = 9; }, "contact counts", 0},
      {"counts differ", [](SetData& s) { s.bulk.data[s.quantHeaderAt + 8] = 2; }, "does not match", 0},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that one case's damage does not carry into the next.
    SetData set;
    c.change(set);
    std::string reason;
    EXPECT_FALSE(Load(set, &reason, c.bulkBytes)) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    // Nothing was changed: the names are still indices, no record is ready.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(bulk_)[0], 0) << c.name;
    EXPECT_EQ(AnimSetRecord(main_, kNames, 0)->animFlags & omAnimation::kReady, 0u) << c.name;
    EXPECT_TRUE(AnimSetRecord(main_, kNames, 0)->vectorKeys.IsNull()) << c.name;
    ResourceArena::Get()->Free(main_);
    ResourceArena::Get()->Free(bulk_);
    main_ = bulk_ = nullptr;
  }
}

// The names part: hashes first, then the strings in order.
std::vector<uint8_t> NamesPart(const std::vector<std::string>& names) {
  // Each hash takes 4 bytes and each string its length plus a terminator: "Alpha" and "Beta" give
  // 8 + 6 + 5 = 19 bytes. The global symbol table must exist, as it computes the hashes.
  std::vector<uint8_t> part;
  oSymbolTable* table = oSymbolTable::Global();
  for (const std::string& n : names) {
    const uint32_t hash = table->Hash(n.c_str());
    part.insert(part.end(), reinterpret_cast<const uint8_t*>(&hash), reinterpret_cast<const uint8_t*>(&hash) + 4);
  }
  for (const std::string& n : names) part.insert(part.end(), n.c_str(), n.c_str() + n.size() + 1);
  return part;
}

class AnimSetNames : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
  // For a text the table does not hold, Find answers symbol 0, whose count the tests expect to be
  // 0.
  int32_t Count(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    return table->RefCount(table->Find(text, table->Hash(text)));
  }
};

TEST_F(AnimSetNames, EachNameBecomesItsSymbolInOrderAndTheUnloadGivesThemBack) {
  const std::vector<std::string> names = {"Hip", "GearVisible", "", "Hip"};
  const std::vector<uint8_t> part = NamesPart(names);
  uint16_t symbols[4] = {1, 2, 3, 4};  // what the main part's table held: overwritten
  std::string reason;
  ASSERT_TRUE(AnimSetInternNames(symbols, 4, part.data(), static_cast<uint32_t>(part.size()), &reason)) << reason;
  EXPECT_STREQ(oSymbolTable::Global()->GetText(symbols[0]), "Hip");
  EXPECT_STREQ(oSymbolTable::Global()->GetText(symbols[1]), "GearVisible");
  EXPECT_EQ(symbols[2], 0);  // the empty name
  // A repeated name gets the same symbol but a reference of its own, so the count is 2 and the
  // release has to give one back per entry, not per distinct name.
  EXPECT_EQ(symbols[3], symbols[0]);
  EXPECT_EQ(Count("Hip"), 2);
  AnimSetReleaseNames(symbols, 4);
  for (uint16_t s : symbols) EXPECT_EQ(s, 0);
  EXPECT_EQ(Count("Hip"), 0);
  EXPECT_EQ(Count("GearVisible"), 0);
}

TEST_F(AnimSetNames, APartThatDoesNotHoldItsNamesInternsNothing) {
  const std::vector<uint8_t> part = NamesPart({"Alpha", "Beta"});
  // The part is 19 bytes long. Claiming three names makes the hashes take 12 bytes, so the strings
  // are read from the middle of "Alpha": "a" and "Beta" end properly and name 2 has nothing left.
  struct Case {
    const char* name;
    uint32_t nameCount;
    uint32_t bytes;
    const char* reason;
  } cases[] = {
      {"hashes past the end", 2, 7, "2 name hashes do not fit the names part of 7 bytes"},
      {"no strings at all", 2, 8, "name 0 does not end"},
      {"last string unterminated", 2, static_cast<uint32_t>(part.size()) - 1, "name 1 does not end"},
      {"more names than strings", 3, static_cast<uint32_t>(part.size()), "name 2 does not end"},
  };
  for (const Case& c : cases) {
    uint16_t symbols[3] = {};
    std::string reason;
    EXPECT_FALSE(AnimSetInternNames(symbols, c.nameCount, part.data(), c.bytes, &reason)) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    // Even where "Alpha" itself is sound, nothing may be interned: the whole part is checked
    // first, so a refusal leaves no references to undo.
    for (uint16_t s : symbols) EXPECT_EQ(s, 0) << c.name;
    EXPECT_EQ(Count("Alpha"), 0) << c.name;
  }
}

// The parts of SetData's set as a file holds them: the records at their
// stride, names "n0" to "n5", the bulk.
struct SetParts {
  std::vector<uint8_t> main, names, bulk;
  omAnimSetData header{};
  explicit SetParts(const SetData& set) {
    // In a file the main part is the records alone. The symbol table that precedes them in memory
    // is added by the loader.
    main.resize(AnimSetRecordBytes(2));
    for (uint32_t i = 0; i < 2; ++i) {
      std::memcpy(main.data() + i * kAnimRecordStride, &set.records[i], sizeof(omAnimation));
    }
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < kNames; ++i) texts.push_back("n" + std::to_string(i));
    names = NamesPart(texts);
    bulk = set.bulk.data;
    // The animation count starts at bit 4 and the name count at bit 18: 0x20 + 0x180000 + 0x5 =
    // 0x180025.
    header.setWord = 2u << 4 | kNames << 18 | 0x5;  // bits 0-3 are the tools'
  }
};

// Whole loads of "manis" items from writer-made packed files.
class AnimSetLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    cache_ = new omAnimBlockCache();
    omAnimBlockCache::SetLayer(cache_);
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, so the node may not have been
    // made.
    if (node_ != nullptr) node_->Release();
    omAnimBlockCache::SetLayer(nullptr);
    delete cache_;
    oSymbolTable::ReleaseGlobal();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  // Each step pairs a part's index (0 main, 1 names, 2 bulk) with its bytes; the stream's block
  // holds just the set's header.
  void Write(const std::string& file, const omAnimSetData& header,
             const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& steps) {
    PackWriter w;
    const uint32_t t = w.AddType("OMNIX:AnimationSet:manis", type_.Key(), 257);
    w.AddItem("hull", t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock block;
    block.bytes.resize(sizeof(omAnimSetData));
    std::memcpy(block.bytes.data(), &header, sizeof(omAnimSetData));
    main.blocks = {block};
    main.blockDefs = {{0, 0, 0}};
    main.itemLoads.push_back({0, 0, 0, 0, steps});
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
  }
  // Mounts the file and answers the loaded set (null when it has no data).
  omAnimSetData* Mount(const std::string& file) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + file).c_str()));
    // The reference is made before the file is mounted. Processing the queue lets the load finish,
    // and the Resolve after it picks up the outcome.
    ref_ = ResourceRef(oStringA("hull:manis"), node_);
    overlay_ = MountOverlay(node_, 1, normalised.Text());
    ResourceManager::Get()->ProcessQueue();
    ref_.Resolve();
    return ref_.HasData() ? reinterpret_cast<omAnimSetData*>(ref_.DataAddress()) : nullptr;
  }
  void Unmount() {
    UnmountOverlay(node_, 1, &overlay_);
    // The queue is processed here as well, so the unload is complete when a test looks at which
    // names remain.
    ResourceManager::Get()->ProcessQueue();
  }
  bool Known(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    return table->Find(text, table->Hash(text)) != 0;
  }
  bool Logged(const std::string& text) {
    bool found = false;
    for (const std::string& line : TakeAnimLogLines()) found |= line.find(text) != std::string::npos;
    return found;
  }

  test_support::TempFolder temp_{"engine_anim_set_test_"};
  omAnimSetResourceType type_;
  omAnimBlockCache* cache_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  ResourceRef ref_;
};

TEST_F(AnimSetLoading, ASetLoadsItsThreePartsAndTheUnloadGivesEveryNameBack) {
  const SetData data;
  const SetParts p(data);
  Write("hull", p.header, {{0, p.main}, {1, p.names}, {2, p.bulk}});
  omAnimSetData* set = Mount("hull");
  ASSERT_NE(set, nullptr) << overlay_->LoadInfo()->Note().Text();
  // State 2 is a finished load; a failed one reports -1.
  ASSERT_EQ(overlay_->GetLoadState(), 2);
  ASSERT_FALSE(set->main.IsNull());
  ASSERT_FALSE(set->bulk.IsNull());
  const auto* table = reinterpret_cast<const uint16_t*>(set->main.Get());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(set->main.Get()) % 16, 0u);
  const omAnimation& a = *AnimSetRecord(set->main.Get(), kNames, 0);
  const omAnimation& q = *AnimSetRecord(set->main.Get(), kNames, 1);
  EXPECT_NE(a.animFlags & omAnimation::kReady, 0u);
  EXPECT_NE(q.animFlags & omAnimation::kReady, 0u);
  EXPECT_FLOAT_EQ(q.duration, 1.1f);
  // Name index 0 became the set's first symbol, "n0".
  EXPECT_STREQ(oSymbolTable::Global()->GetText(a.vectorTrackNames.Get()[0]), "n0");
  EXPECT_STREQ(oSymbolTable::Global()->GetText(a.curveNames.Get()[0]), "n5");
  // The record's name and the table's first entry are the same symbol, so the bulk fix-up used the
  // symbols interned during this load.
  EXPECT_EQ(a.vectorTrackNames.Get()[0], table[0]);
  // The names part is freed once interned: the report is the record alone.
  uint32_t size[2];
  ASSERT_TRUE(type_.GetItemSize(size, set));
  EXPECT_EQ(size[1], 12u);
  // The low four bits belong to the tools and must come through the load unchanged.
  EXPECT_EQ(set->setWord & 0xF, 0x5u);

  Unmount();
  for (const char* gone : {"n0", "n3", "n5"}) EXPECT_FALSE(Known(gone)) << gone;
}

TEST_F(AnimSetLoading, PartsThatDoNotHoldTheirContentLeaveTheSetUnreadyAndHoldNothing) {
  const SetData data;
  struct Case {
    const char* name;
    std::function<void(SetParts&)> change;
    const char* logged;
    bool interned;  // the names were interned (and are given back at unload)
  } cases[] = {
      {"records past the main part", [](SetParts& p) { p.main.resize(200); },
       "AnimationSet 'hull': 2 Animation records do not fit the main part of 200 bytes", false},
      {"names past the names part", [](SetParts& p) { p.names.resize(p.names.size() - 1); },
       "AnimationSet 'hull': name 5 does not end inside the names part", false},
      {"arrays past the bulk part", [](SetParts& p) { p.bulk.resize(64); }, "AnimationSet 'hull': animation 0:", true},
  };
  for (const Case& c : cases) {
    SetParts p(data);
    c.change(p);
    Write("bad", p.header, {{0, p.main}, {1, p.names}, {2, p.bulk}});
    omAnimSetData* set = Mount("bad");
    ASSERT_NE(set, nullptr) << c.name;
    // Refused content is logged and does not fail the load: the set exists, but its animations are
    // not ready.
    EXPECT_EQ(overlay_->GetLoadState(), 2) << c.name;
    EXPECT_TRUE(Logged(c.logged)) << c.name;
    EXPECT_TRUE(set->bulk.IsNull()) << c.name;
    if (!set->main.IsNull()) {
      for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(AnimSetRecord(set->main.Get(), kNames, i)->animFlags & omAnimation::kReady, 0u) << c.name;
      }
    }
    EXPECT_EQ(Known("n0"), c.interned) << c.name;
    Unmount();
    // Whether or not the names were interned, the unload leaves none behind.
    EXPECT_FALSE(Known("n0")) << c.name;
  }
}

TEST_F(AnimSetLoading, APartBeyondTheThreeFailsTheLoadAndASetWithoutAnimationsTouchesNoPart) {
  const SetData data;
  SetParts p(data);
  // Step 3 has no part to go to, so this load fails outright, unlike the refused content above.
  Write("four", p.header, {{3, {1, 2, 3, 4}}});
  Mount("four");
  EXPECT_EQ(overlay_->GetLoadState(), -1);
  Unmount();

  // The count of animations is 0 while six names and all three parts are still in the file; none
  // is stored or interned.
  p.header.setWord = kNames << 18;  // no animations
  Write("empty", p.header, {{0, p.main}, {1, p.names}, {2, p.bulk}});
  omAnimSetData* set = Mount("empty");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(overlay_->GetLoadState(), 2);
  EXPECT_TRUE(set->main.IsNull());
  EXPECT_TRUE(set->bulk.IsNull());
  EXPECT_FALSE(Known("n0"));
  Unmount();
}

// Publication: record i becomes the data of the set's item i, whatever the
// file stored in the words the loaders own.
TEST(AnimSetPublish, EachRecordBecomesItsItemsDataWithTheLoadersWordsCleared) {
  ASSERT_EQ(ResourceArena::Start(1), ResourceArena::StartResult::kStarted);
  {
    omAnimSetData header{};
    header.setWord = 2u << 4 | 3u << 18;
    header.main = nullptr;
    omAnimSetHolder holder(&header, "hull");
    const uint32_t bytes = static_cast<uint32_t>(AnimSetRecordBytes(2));
    ASSERT_TRUE(holder.AllocateStep(bytes, 0));
    ASSERT_FALSE(header.main.IsNull());
    for (uint32_t i = 0; i < 2; ++i) {
      // The name count passed here must match the header's 3, since it decides how far the symbol
      // table pushes the records back.
      omAnimation* a = AnimSetRecord(header.main.Get(), 3, i);
      // Filling every byte gives the pointers and flags non-zero values, so the nulls expected
      // below show that the publication cleared them. The frame counts 10 and 11 tell the two
      // records apart.
      std::memset(static_cast<void*>(a), 0xA5, sizeof(omAnimation));  // a file's stale words
      a->frameCount = 10 + static_cast<int32_t>(i);
    }
    ResourceEntry entries[2];
    ItemPlacement placements[2];
    SymbolRecord symbols[2];
    for (uint32_t i = 0; i < 2; ++i) {
      placements[i].item = &entries[i];
      // A distinct word per item, which must end up in the entryWord of the matching record.
      placements[i].word = 7 + i;
      symbols[i].placement = &placements[i];
    }
    holder.FinaliseStepWithSymbols(0, symbols, 2);
    for (uint32_t i = 0; i < 2; ++i) {
      const omAnimation* a = AnimSetRecord(header.main.Get(), 3, i);
      EXPECT_EQ(placements[i].address, reinterpret_cast<uintptr_t>(a)) << i;
      EXPECT_TRUE(placements[i].HasAddress()) << i;
      EXPECT_EQ(a->entryWord, 7 + i);
      EXPECT_EQ(a->frameCount, 10 + static_cast<int32_t>(i));
      EXPECT_EQ(a->animFlags & omAnimation::kReady, 0u);
      EXPECT_TRUE(a->trackMapNames.IsNull());
      EXPECT_TRUE(a->quantInfo.IsNull());
      EXPECT_TRUE(a->vectorTrackNames.IsNull());
      EXPECT_TRUE(a->scaleTable.IsNull());
      // The bone ranges are file data rather than loader words, so clearing must leave them alone.
      EXPECT_EQ(a->translationBones[0], 0xA5);  // the file's, kept
    }
    // Unloading the main step also resets the header's pointer, so it does not point at released
    // memory.
    holder.UnloadStep(0);
    EXPECT_TRUE(header.main.IsNull());
  }
  ResourceArena::Stop();
}

}  // namespace
