// The livery's stored records: paint jobs and decals written by the object
// writer come back field for field through the item data; sources the
// reader could not use are refused when written; records that run past
// their block, sit off their boundary or name a texture that does not end
// inside the block are refused with a reason; and every paint job the
// customisation rules pick for the stand-in ships is an item of the
// stand-in set whose record the paint node applies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/graphics/item_paint_resources.h"
#include "game/interfaces/paint_job_record.h"
#include "game/ship/cockpit/ship_customisation.h"
#include "game/ship/flight/ship_game_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tools/objects/object_pack_compiler.h"

namespace livery_records_test {
namespace {

// A paint node that asks nothing of its ship.
class Node final : public ShipPaintParams {
 public:
  Node(const IItemDatabase* items, ShipPaintResources* resources) : ShipPaintParams(items, resources) {}

 protected:
  void AttachSource(MaterialParameterSource*) override {}
  void DetachSource(MaterialParameterSource*) override {}
  float SweepExtent() const override { return 1.0f; }
  float SweepSpeed() const override { return 1.0f; }
  MaterialParamVector LocalSweepDirection() const override { return MaterialParamVector{{1, 0, 0, 0}}; }
  ShipPaintTransform Transform() const override { return ShipPaintTransform(); }
  float DecalBlendDuration() const override { return 0.0f; }
};

// Each key's five numbers run on in steps of 0.1, so the test can work them out: key k starts at
// 0.1 + 0.5k, decal key k at 3.1 + k. The second decal key leaves its flag out to show the
// default, and the flags 255 and 7 show that a whole byte is kept, not just a yes or no.
const char* const kPaintJob =
    "<PaintJob name=\"Stripes\" texture=\"StripeMask\">"
    "<Key colour=\"0.1 0.2 0.3\" specular=\"0.4 0.5\" flags=\"1 0 2\"/>"
    "<Key colour=\"0.6 0.7 0.8\" specular=\"0.9 1.0\" flags=\"0 1 0\"/>"
    "<Key colour=\"1.1 1.2 1.3\" specular=\"1.4 1.5\" flags=\"255 0 1\"/>"
    "<Background colour=\"2.1 2.2 2.3\" specular=\"2.4 2.5\" flag=\"1\"/>"
    "<DecalKey colour=\"3.1 3.2 3.3 3.4\" specular=\"3.5 3.6\" flag=\"1\"/>"
    "<DecalKey colour=\"4.1 4.2 4.3 4.4\" specular=\"4.5 4.6\"/>"
    "<DecalKey colour=\"5.1 5.2 5.3 5.4\" specular=\"5.5 5.6\" flag=\"7\"/>"
    "<DecalKey colour=\"6.1 6.2 6.3 6.4\" specular=\"6.5 6.6\" flag=\"0\"/>"
    "</PaintJob>";

// The user pointer is the fixture's log_. Lines without "ItemPaintResources" are dropped, so a
// test may require an empty log whatever else the engine writes.
void CollectPaintLog(uint32_t, const oStringA& line, void* user) {
  if (std::strstr(line.Text(), "ItemPaintResources") != nullptr) {
    static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
  }
}

// Builds on the item world with the two livery resource kinds registered and the paint log
// captured. A test writes packs, calls Build, and then loads items by name.
class LiveryRecords : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    SetObjectLogObserver(&CollectPaintLog, &log_);
    // The two livery kinds, as the ship module registers them.
    for (const char* kind : {LiveryKinds::kPaintJobType, LiveryKinds::kDecalType}) {
      // This compares pointers, not text. It holds because the loop's list is made from the same
      // two constants.
      const char* tag = kind == LiveryKinds::kPaintJobType ? LiveryKinds::kPaintJobTag : LiveryKinds::kDecalTag;
      kinds_.emplace_back(RegisterResourceType(ShipGameModule::kCustomisationGroup, kind, 1, tag));
      ASSERT_NE(kinds_.back(), nullptr);
    }
  }
  // The observer goes first because it writes into log_, a member of this fixture. The kinds are
  // destroyed only after the item world has been torn down, and the symbol table reference taken
  // in SetUp is given back last.
  void TearDown() override {
    SetObjectLogObserver(nullptr, nullptr);
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    ItemWorld::TearDown();
    kinds_.clear();
    oSymbolTable::ReleaseGlobal();
  }
  // Loads the item's data; false when it did not load.
  bool Load(const char* name, ItemDataRef* data) {
    const ItemHandle item = database_->FindItem(name);
    if (item.IsEmpty()) return false;
    *data = item.GetDataRef();
    // Loading goes on over frames, so this runs them one at a time and stops as soon as the data
    // is there. The limit of 200 turns a load that never ends into a false result instead of a
    // hang.
    for (int i = 0; i < 200 && !data->IsLoaded(); ++i) Frames(1);
    return data->IsLoaded();
  }
  // The block is zeroed, so a record placed in it starts with a zero texture slot and zero
  // numbers. It stays allocated until TearDown, so a test must not free it.
  uint8_t* Block(uint32_t bytes) {
    void* block = ResourceArena::Get()->Allocate(bytes, 16);
    std::memset(block, 0, bytes);
    blocks_.push_back(block);
    return static_cast<uint8_t*>(block);
  }

  std::vector<std::string> log_;
  std::vector<void*> blocks_;
  // These own the registered kinds and must outlive the items loaded through them, hence the late
  // clear in TearDown.
  std::vector<std::unique_ptr<GenericResourceType>> kinds_;
};

// Covers the whole path from XML source through the pack writer and the item loader to the
// definitions, then the three ways in which a loaded or empty reference yields no definition.
TEST_F(LiveryRecords, AWrittenPaintJobAndDecalReadBackFieldForField) {
  WritePack("Win32/Items/Liveries_Instance",
            items_test::Pack(items_test::Item("Stripes", "Stripes") + items_test::Item("Badge", "Badge") +
                             items_test::Item("Plain", "Plain")));
  WritePack("Win32/Items/Stripes/Data", items_test::Pack(kPaintJob));
  WritePack("Win32/Items/Badge/Data",
            items_test::Pack("<CustomisationDecal name=\"Badge\" texture=\"BadgeTexture\" distanceField=\"1 0 0.5\" "
                             "further=\"0x12345678\" sharpen=\"0 2 0\" alpha=\"0.75\"/>"));
  WriteItemData("Plain");
  ASSERT_NO_FATAL_FAILURE(Build());
  ItemPaintResources resources(nullptr, nullptr);

  ItemDataRef stripes;
  ASSERT_TRUE(Load("Stripes", &stripes));
  PaintJobDefinition job;
  ASSERT_TRUE(resources.ReadPaintJob(stripes, &job)) << resources.LastRefusal().Text();
  EXPECT_STREQ(job.textureName.Text(), "StripeMask");
  // Columns follow the order of the flags attribute: specularFlag, distanceField, sharpen.
  const uint8_t keyFlags[3][3] = {{1, 0, 2}, {0, 1, 0}, {255, 0, 1}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // For k = 2 the base is 1.1, so the third colour number must be 1.3 and the second specular
    // scale 1.5, as the source has them.
    const float base = 0.1f + 0.5f * static_cast<float>(k);
    EXPECT_NEAR(job.keys[k].baseColour[0], base, 1e-6f);
    EXPECT_NEAR(job.keys[k].baseColour[2], base + 0.2f, 1e-6f);
    EXPECT_NEAR(job.keys[k].specularScales[1], base + 0.4f, 1e-6f);
    EXPECT_EQ(job.keys[k].specularFlag, keyFlags[k][0]);
    EXPECT_EQ(job.keys[k].distanceField, keyFlags[k][1]);
    EXPECT_EQ(job.keys[k].sharpen, keyFlags[k][2]);
  }
  EXPECT_FLOAT_EQ(job.background.baseColour[1], 2.2f);
  EXPECT_FLOAT_EQ(job.background.specularScales[1], 2.5f);
  EXPECT_EQ(job.background.flag, 1);
  // The second entry is 0 because that decal key has no flag in the source; the fourth is 0
  // because it is written so.
  const uint8_t decalFlags[4] = {1, 0, 7, 0};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const float base = 3.1f + static_cast<float>(k);
    // The tolerance is wider than for the keys above: floats between 4 and 8 lie about 4.8e-7
    // apart, so 1e-6 would leave barely two steps for the rounding in base.
    EXPECT_NEAR(job.decalKeys[k].baseColour[0], base, 1e-5f);
    EXPECT_NEAR(job.decalKeys[k].baseColour[3], base + 0.3f, 1e-5f);
    EXPECT_NEAR(job.decalKeys[k].specularScales[1], base + 0.5f, 1e-5f);
    EXPECT_EQ(job.decalKeys[k].flag, decalFlags[k]);
  }

  ItemDataRef badge;
  ASSERT_TRUE(Load("Badge", &badge));
  DecalDefinition decal;
  ASSERT_TRUE(resources.ReadDecal(badge, &decal)) << resources.LastRefusal().Text();
  EXPECT_STREQ(decal.textureName.Text(), "BadgeTexture");
  EXPECT_FLOAT_EQ(decal.distanceField[2], 0.5f);
  EXPECT_EQ(decal.further, 0x12345678u);
  EXPECT_FLOAT_EQ(decal.sharpen[1], 2.0f);
  EXPECT_FLOAT_EQ(decal.alpha, 0.75f);
  // Must hold before the refusals below, so that the three lines counted at the end are theirs
  // alone.
  EXPECT_TRUE(log_.empty());

  // A unit without the kind, the other kind, and data not loaded: no
  // definition, each with its reason.
  ItemDataRef plain;
  // This item has to load, otherwise the refusal would be for data that is not loaded instead of
  // for the missing kind.
  ASSERT_TRUE(Load("Plain", &plain));
  EXPECT_FALSE(resources.ReadPaintJob(plain, &job));
  EXPECT_NE(resources.LastRefusal().FindCString("holds no PaintJob"), -1) << resources.LastRefusal().Text();
  EXPECT_FALSE(resources.ReadDecal(stripes, &decal));
  EXPECT_NE(resources.LastRefusal().FindCString("holds no CustomisationDecal"), -1);
  EXPECT_FALSE(resources.ReadPaintJob(ItemDataRef(), &job));
  EXPECT_NE(resources.LastRefusal().FindCString("is not loaded"), -1);
  EXPECT_EQ(log_.size(), 3u) << "each refusal is logged";
}

// Nothing is built or loaded here; the sources go straight to the pack compiler, which must fail
// and name the cause.
TEST_F(LiveryRecords, SourcesTheReaderCouldNotUseAreRefusedWhenWritten) {
  // Three keys, a background and three decal keys: one decal key short of a full paint job. A case
  // that appends one <DecalKey> makes the count right, so only its own fault is left to refuse.
  // That appended key has index 3, which is why the message expected for its short colour says
  // "decal key 3".
  const std::string keys3 =
      "<Key colour=\"1 1 1\"/><Key colour=\"1 1 1\"/><Key colour=\"1 1 1\"/><Background/>"
      "<DecalKey/><DecalKey/><DecalKey/>";
  // The reason is a fragment to be found in the error, not the full text.
  const struct {
    const char* what;
    std::string source;
    const char* reason;
  } cases[] = {
      {"two keys",
       "<PaintJob name=\"P\"><Key/><Key/><Background/><DecalKey/><DecalKey/><DecalKey/><DecalKey/>"
       "</PaintJob>",
       "needs 3 <Key>"},
      {"three decal keys", "<PaintJob name=\"P\">" + keys3 + "</PaintJob>", "needs 3 <Key>"},
      {"an unknown child", "<PaintJob name=\"P\">" + keys3 + "<DecalKey/><Stripe/></PaintJob>", "only <Key>"},
      {"a flag beyond a byte",
       "<PaintJob name=\"P\"><Key flags=\"256 0 0\"/><Key/><Key/><Background/><DecalKey/><DecalKey/><DecalKey/>"
       "<DecalKey/></PaintJob>",
       "key 0 has a bad number"},
      {"a colour of two numbers", "<PaintJob name=\"P\">" + keys3 + "<DecalKey colour=\"1 2\"/></PaintJob>",
       "decal key 3 has a bad number"},
      {"a decal alpha that is no number", "<CustomisationDecal name=\"D\" alpha=\"half\"/>", "a bad number"},
      {"a decal with children", "<CustomisationDecal name=\"D\"><Key/></CustomisationDecal>", "no child elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(CompileObjectPack(items_test::Pack(c.source), out, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Blocks the checker knows: one at a time, [start, start + size).
struct KnownBlock {
  uint32_t start = 0;
  uint32_t size = 0;
};
// Offsets below the start are turned away first, since the unsigned subtraction would wrap for
// them. With start 1000 and size 64, offset 1063 is found and 1064 gets the empty span.
ArenaBlockSpan FindKnownBlock(const void* context, uint32_t offset) {
  const auto* block = static_cast<const KnownBlock*>(context);
  if (offset < block->start || offset - block->start >= block->size) return {};
  return {block->start, block->size};
}

// Calls the record reader directly with a checker that knows a single block, so the block's size
// and the record's place in it can be set to the byte without any pack.
TEST_F(LiveryRecords, RecordsOutsideTheirBlockOrWithAnUnendedTextureNameAreRefused) {
  ResourceArena* arena = ResourceArena::Get();
  // This is real arena memory with a properly ended text (nine letters and the zero), but
  // FindKnownBlock does not know it. Only its place can be the reason to refuse it.
  uint8_t* outside = Block(16);
  std::memcpy(outside, "Elsewhere", 10);
  enum Texture { kNone, kInside, kOutside, kUnended };
  // Each refused case has one thing wrong. The paint job at shift 2 has 16 spare bytes, so it is
  // its boundary and not its length that fails; the decal at shift 4 is still read.
  const struct {
    const char* what;
    bool decal;
    uint32_t shift;     // the record's offset in its block
    int32_t blockTrim;  // bytes the block is shorter (negative: longer) than shift + record
    Texture texture;
    const char* reason;  // null: read
  } cases[] = {
      {"a whole paint job", false, 0, -16, kInside, nullptr},
      {"a paint job without a texture", false, 0, 0, kNone, nullptr},
      {"a paint job one byte short", false, 0, 1, kNone, "does not lie wholly inside"},
      {"a paint job off its boundary", false, 2, -16, kNone, "does not lie wholly inside"},
      {"a paint job naming a text in another block", false, 0, -16, kOutside, "texture name"},
      {"a paint job whose texture name runs to the block's end", false, 0, -4, kUnended, "texture name"},
      {"a whole decal", true, 4, -16, kInside, nullptr},
      {"a decal one byte short", true, 0, 1, kNone, "does not lie wholly inside"},
      {"a decal whose texture name runs to the block's end", true, 0, -4, kUnended, "texture name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t recordBytes = c.decal ? sizeof(interfaces::DecalRecord) : sizeof(PaintJobRecord);
    // Larger than the size the checker is told, so that text written past the known end still
    // lands in memory this test owns.
    uint8_t* block = Block(512);
    // The sum is signed because blockTrim may be negative. Shift 2 with trim -16 gives the
    // record's size plus 18; shift 0 with trim 1 gives one byte less than the record.
    KnownBlock known{arena->OffsetOf(block), static_cast<uint32_t>(int32_t(c.shift + recordBytes) - c.blockTrim)};
    uint8_t* record = block + c.shift;
    auto* slot = reinterpret_cast<Ptr32<const char>*>(record);  // both records start with it
    // The text sits directly behind the record; its five bytes fit in the 16 that a trim of -16
    // adds.
    if (c.texture == kInside) {
      std::memcpy(record + recordBytes, "Mask", 5);
      *slot = Ptr32<const char>(reinterpret_cast<const char*>(record + recordBytes));
    } else if (c.texture == kOutside) {
      *slot = Ptr32<const char>(reinterpret_cast<const char*>(outside));
    } else if (c.texture == kUnended) {
      // With trim -4 and shift 0 this is the first byte after the record. Four of the eight
      // letters lie inside the known block and four beyond it. The zeros that Block left behind
      // them do end the text in memory, so the refusal has to come from the block's limit.
      char* text = reinterpret_cast<char*>(block + known.size - 4);
      std::memset(text, 'x', 8);  // its end lies past the block
      *slot = Ptr32<const char>(text);
    }
    // A value in the second key shows that the reader steps through the keys correctly; 0.625 and
    // 0.5 are exact as floats.
    if (!c.decal) reinterpret_cast<PaintJobRecord*>(record)->keys[1].baseColour[0] = 0.625f;
    if (c.decal) reinterpret_cast<interfaces::DecalRecord*>(record)->alpha = 0.5f;
    // The checker is given the address of known, so both live for the same pass of the loop.
    const ArenaItemChecker checker(&FindKnownBlock, &known);
    const uint32_t offset = arena->OffsetOf(record);
    oStringA reason;
    PaintJobDefinition job;
    DecalDefinition decal;
    const bool read = c.decal ? PaintRecordReader::ReadDecal(checker, offset, "R", &decal, &reason)
                              : PaintRecordReader::ReadPaintJob(checker, offset, "R", &job, &reason);
    if (c.reason == nullptr) {
      ASSERT_TRUE(read) << reason.Text();
      // A zero texture slot is not an error: the record is read and the name comes back empty.
      EXPECT_STREQ(c.decal ? decal.textureName.Text() : job.textureName.Text(), c.texture == kInside ? "Mask" : "");
      EXPECT_FLOAT_EQ(c.decal ? decal.alpha : job.keys[1].baseColour[0], c.decal ? 0.5f : 0.625f);
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(reason.FindCString(c.reason), -1) << reason.Text();
      EXPECT_NE(reason.FindCString("'R'"), -1) << "the reason names the record";
    }
  }
}

// The stand-in set: the pirate rules' paint jobs for their model and the
// police job of the stand-in ship for "Concord" are items whose records
// the paint node applies from their loaded data.
TEST_F(LiveryRecords, TheStandInShipsPaintJobsAreAppliedFromTheirItemData) {
  NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
  ASSERT_NO_FATAL_FAILURE(Build());
  ShipRoleProfile profile;
  std::vector<ModelPaintCount> counts;
  ShipCustomisationRules::LoadRoleProfile("*Pirate*", &profile, &counts);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_NE(database_->FindItem(counts[0].model.Text()).Entry(), nullptr) << "the model is an item of the set";
  std::vector<std::string> jobs;
  // Job names count from 1 up to and including the count, with the number directly after the role
  // name.
  for (int32_t n = 1; n <= counts[0].count; ++n) {
    jobs.push_back(std::string("PaintJob_") + counts[0].model.Text() + "_" +
                   ShipCustomisationRules::RoleNameOf("*Pirate*") + std::to_string(n));
  }
  jobs.push_back("PaintJob_StandInShip_Police_Concord");
  // Eight pirate jobs and the police job, so the rules must have given a count of 8.
  ASSERT_EQ(jobs.size(), 9u);

  ItemPaintResources resources(nullptr, nullptr);
  // Declared after resources because it keeps using them; it is therefore destroyed before them.
  Node node(database_.get(), &resources);
  // Below zero, so that the first job's red has something to differ from.
  float lastRed = -1.0f;
  for (const std::string& job : jobs) {
    SCOPED_TRACE(job);
    ASSERT_FALSE(database_->FindItem(job.c_str()).IsEmpty());
    node.QueuePaintJob(oStringA(job.c_str()), oStringA("01"), 0);
    // Both steps are needed: the frames move the loading on, and Update lets the node pick up the
    // finished data. The queue emptying ends the loop, and 200 rounds without that is a failure.
    for (int i = 0; i < 200 && node.PaintJobQueued(); ++i) {
      Frames(1);
      node.Update(1.0f / 60.0f);
    }
    ASSERT_FALSE(node.PaintJobQueued()) << "the job's data never loaded";
    // An empty queue alone does not prove that the job was applied, so the current name is checked
    // too, and the reader's last refusal is printed if it differs.
    EXPECT_STREQ(node.CurrentJobName().Text(), job.c_str()) << resources.LastRefusal().Text();
    // Every stand-in job's red key: specular scales 0.5 and 0.25 with its
    // specular flag set; each job's red differs from the one before.
    const MaterialParamVector& specular = node.Paint().PaintValue(0, true).value;
    EXPECT_FLOAT_EQ(specular.v[0], 0.5f);
    EXPECT_FLOAT_EQ(specular.v[1], 0.25f);
    EXPECT_FLOAT_EQ(specular.v[2], 1.0f);
    const float red = node.Paint().PaintValue(0, false).value.v[0];
    // Compares neighbours only. It catches a job that was queued but left the previous paint in
    // place.
    EXPECT_NE(red, lastRed);
    lastRed = red;
  }
  // The police job's red key as the set writes it.
  EXPECT_FLOAT_EQ(lastRed, 0.9f);
  // The front line is read only when the check fails, and then the log has at least one.
  EXPECT_TRUE(log_.empty()) << log_.front();
}

}  // namespace
}  // namespace livery_records_test
