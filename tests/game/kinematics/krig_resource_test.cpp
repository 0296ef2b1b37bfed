// "KRig" blocks: the checks every slot goes through before a rig is built
// from it, on blocks written by the rig writer and then made bad one field
// at a time, and the items of a written pack through the resource system.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/kinematics/krig_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/rigwriter/rig_writer.h"

namespace {

// The spoiling cases reach into this tree by position, so its order matters: Hull is the root, Leg
// is child 0 and Door child 1, and Leg's drivers are InputRotate, LookAt and Oscillate at 0, 1 and
// 2. Reordering or inserting an element here moves the target of those cases.
const char kRig[] =
    "<Rigs><KRig name=\"TestRig\" lod=\"Default\"><Lod values=\"100 400\"/>"
    "<Node name=\"Hull\" model=\"Hull\" collision=\"Hull\" bodyName=\"HullBody\">"
    "<Output name=\"Mount\" alias=\"Gear\"/><Tag name=\"hull\"/>"
    "<Node name=\"Leg\" model=\"Hull\" attachOutput=\"Mount\" attachPart=\"Hull\" lodIndex=\"0\">"
    "<Driver type=\"InputRotate\" input=\"GearDeploy\" axis=\"Right\" a=\"0\" b=\"90\"/>"
    "<Driver type=\"LookAt\" targetOutput=\"Mount\" targetPart=\"Hull\" axis=\"Up\"/>"
    "<Driver type=\"Oscillate\" axis=\"Up\" a=\"-1\" b=\"1\" speed=\"30\"/></Node>"
    "<Node name=\"Door\" flags=\"1\" axis=\"1\" angle=\"90\" distances=\"50\"/>"
    "</Node></KRig></Rigs>";

class KRigBlockTest : public ::testing::Test {
 public:
  // Every test starts with its own symbol table reference, arena and model record. The arena has
  // to be running before the record can be allocated from it.
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    model_ = ResourceArena::Get()->Allocate(sizeof(omModel2Model));
    // The record has no real content. It only has to be an arena address outside the rig's block
    // that a model slot can refer to.
    std::memset(model_, 0, sizeof(omModel2Model));
  }
  // Undoes SetUp in reverse: the model goes back while the arena still runs, and the symbol table
  // is let go last.
  void TearDown() override {
    ResourceArena::Get()->Free(model_);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // The block of the source's first rig in the arena.
  uint32_t Place(const std::string& source) {
    // Compile errors are reported with EXPECT because the ASSERT macros need a function returning
    // void. A source that gives no block therefore yields 0, which callers compare against before
    // using the offset.
    std::vector<RigBlock> blocks;
    std::string error;
    EXPECT_TRUE(CompileRigBlocks(source, &blocks, &error)) << error;
    if (blocks.empty()) return 0;
    // Kept as a side effect for the caller, who passes it to CheckKRig as the block's size. It
    // describes the latest Place call only.
    bytes_ = static_cast<uint32_t>(blocks[0].bytes.size());
    // The map gives the arena offset for each external name the block refers to. Here every
    // model="Hull" resolves to the fixture's record.
    return PlaceRigBlock(blocks[0], {{"Hull:mdl2", ResourceArena::Get()->OffsetOf(model_)}});
  }
  template <class T>
  T* At(uint32_t offset) {
    return static_cast<T*>(ResourceArena::Get()->PointerAt(offset));
  }
  // Drops the const that the rig's own pointers carry, so that a test can spoil a node in place in
  // the arena.
  static KRigNode* Mutable(const Ptr32<const KRigNode>& slot) { return const_cast<KRigNode*>(slot.Get()); }

  void* model_ = nullptr;
  uint32_t bytes_ = 0;
};

TEST_F(KRigBlockTest, AWrittenRigPassesAndItsFieldsLieWhereTheRigReadsThem) {
  const uint32_t block = Place(kRig);
  ASSERT_NE(block, 0u);
  std::string error;
  uint32_t nodes = 0;
  // The rig record lies at the very start of the block, so the same offset is passed twice.
  ASSERT_TRUE(CheckKRig(block, block, bytes_, &error, &nodes)) << error;
  EXPECT_EQ(nodes, 3u);
  const KRigRoot* rig = At<KRigRoot>(block);
  EXPECT_STREQ(rig->name.Get(), "TestRig");
  EXPECT_STREQ(rig->defaultLodName.Get(), "Default");
  ASSERT_EQ(rig->lodTableCount, 1u);
  EXPECT_EQ(rig->lodTable->count, 2u);
  EXPECT_EQ(rig->lodTable->values.Get()[1], 400u);
  const KRigNode* hull = rig->root.Get();
  // A model slot holds an arena offset, so it is compared with the record's offset and not with
  // its address.
  EXPECT_EQ(hull->model.Offset(), ResourceArena::Get()->OffsetOf(model_));
  // Hull has no axis attribute, and absence is written as a code of its own. Door, with axis="1",
  // reads back 1 below.
  EXPECT_EQ(hull->fixedAxis, krig_driver::kNoAxis);
  EXPECT_EQ(hull->deepestLevel, 0xFFFF);
  EXPECT_STREQ(hull->bodyName.Get(), "HullBody");
  ASSERT_EQ(hull->outputCount, 1u);
  EXPECT_STREQ(hull->outputs->alias.Get(), "Gear");
  ASSERT_EQ(hull->childCount, 2u);
  const KRigNode* leg = &hull->children.Get()[0];
  EXPECT_STREQ(leg->attach->partName.Get(), "Hull");
  ASSERT_EQ(leg->driverCount, 3u);
  const KRigDriverDef* rotate = leg->drivers.Get()[0].Get();
  EXPECT_EQ(rotate->key, krig_driver::kInputRotate);
  EXPECT_STREQ(rotate->InputName().Get(), "GearDeploy");
  // Axis names become codes: "Right" gives 2 here and "Up" gives 1 for the oscillating driver.
  EXPECT_EQ(rotate->Axis(), 2u);
  EXPECT_EQ(rotate->B(), 90.0f);
  const KRigDriverDef* swing = leg->drivers.Get()[2].Get();
  EXPECT_EQ(swing->Axis(), 1u);
  EXPECT_EQ(swing->A(), -1.0f);
  EXPECT_EQ(swing->Speed(), 30.0f);
  EXPECT_STREQ(leg->drivers.Get()[1]->Target()->outputName.Get(), "Mount");
  const KRigNode* door = &hull->children.Get()[1];
  EXPECT_EQ(door->flags, 1u);
  EXPECT_EQ(door->fixedAxis, 1u);
  EXPECT_EQ(door->fixedAngleDegrees, 90.0f);
  EXPECT_EQ(door->lodDistanceCount, 1u);
  FreeRigBlock(block);
}

TEST_F(KRigBlockTest, EachBadFieldIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    // Receives the fixture as well as the rig, since some cases need the block's size or a raw
    // pointer to its last bytes.
    std::function<void(KRigBlockTest&, uint32_t block, KRigRoot* rig)> spoil;
    // Only a part of the expected message, searched for in the error text.
    const char* reason;
  };
  const Case cases[] = {
      {"no root node", [](KRigBlockTest&, uint32_t, KRigRoot* r) { r->root = nullptr; }, "root node"},
      {"root node past the block",
       [](KRigBlockTest& t, uint32_t b, KRigRoot* r) { r->root = Ptr32<const KRigNode>::FromOffset(b + t.bytes_ - 8); },
       "root node"},
      {"lod table too long", [](KRigBlockTest&, uint32_t, KRigRoot* r) { r->lodTableCount = 0x40000000; },
       "level-of-detail entries"},
      {"unterminated name",
       [](KRigBlockTest& t, uint32_t b, KRigRoot* r) {
         // Overwrites the block's last four bytes with a letter and points the name at them, so
         // that no zero byte comes before the block's end.
         std::memset(t.At<char>(b + t.bytes_ - 4), 'x', 4);
         r->name = Ptr32<const char>::FromOffset(b + t.bytes_ - 4);
       },
       "name is not terminated"},
      {"child array past the block", [](KRigBlockTest&, uint32_t, KRigRoot* r) { Mutable(r->root)->childCount = 9; },
       "children do not fit"},
      {"a child that is the root",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         KRigNode* leg = const_cast<KRigNode*>(&r->root->children.Get()[0]);
         // Leg's child array now begins at Hull's own record, so a walk from the root comes back
         // to Hull through Leg.
         leg->children = r->root;
         leg->childCount = 1;
       },
       "reached twice"},
      {"unknown driver key",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         const_cast<KRigDriverDef*>(r->root->children.Get()[0].drivers.Get()[0].Get())->key = 0x12345678;
       },
       "unknown driver key 0x12345678"},
      {"driver axis 3",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         // Where a driver keeps its axis depends on its kind: InputRotate has the input name in
         // word 0 and the axis in word 1, while Oscillate has its axis in word 0.
         const_cast<KRigDriverDef*>(r->root->children.Get()[0].drivers.Get()[0].Get())->words[1] = 3;
       },
       "axis code 3"},
      {"oscillating axis 7",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         const_cast<KRigDriverDef*>(r->root->children.Get()[0].drivers.Get()[2].Get())->words[0] = 7;
       },
       "axis code 7"},
      {"input driver without input",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         // Word 0 is the input name's offset, and 0 reads as a null pointer.
         const_cast<KRigDriverDef*>(r->root->children.Get()[0].drivers.Get()[0].Get())->words[0] = 0;
       },
       "needs a terminated input name"},
      {"fixed axis 5",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) { const_cast<KRigNode*>(&r->root->children.Get()[1])->fixedAxis = 5; },
       "fixed axis code 5"},
      {"lod index past the table",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) { const_cast<KRigNode*>(&r->root->children.Get()[0])->lodIndex = 1; },
       "index 1 is not below the table's 1"},
      {"model slot inside the block",
       [](KRigBlockTest&, uint32_t b, KRigRoot* r) {
         // The offset is the rig's own start, a valid arena address but one inside the block.
         Mutable(r->root)->model = Ptr32<const omModel2Model>::FromOffset(b);
       },
       "not a model record"},
      {"output without name",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         const_cast<KRigOutputEntry*>(r->root->outputs.Get())->name = nullptr;
       },
       "output 0 has an unterminated name"},
      {"tags past the block", [](KRigBlockTest&, uint32_t, KRigRoot* r) { Mutable(r->root)->tagCount = 0x7FFFFFFF; },
       "tags do not fit"},
      {"attach reference without output name",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         const_cast<KRigAttachRef*>(r->root->children.Get()[0].attach.Get())->outputName = nullptr;
       },
       "no terminated output name"},
      {"drivers past the block",
       [](KRigBlockTest&, uint32_t, KRigRoot* r) {
         // With four-byte driver slots this count needs 0x100000004 bytes, which cut to 32 bits is
         // just 4. A size check done in 32 bits would let it through.
         const_cast<KRigNode*>(&r->root->children.Get()[0])->driverCount = 0x40000001;
       },
       "drivers do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh block for each case, so exactly one field is bad at a time.
    const uint32_t block = Place(kRig);
    ASSERT_NE(block, 0u);
    c.spoil(*this, block, At<KRigRoot>(block));
    std::string error;
    EXPECT_FALSE(CheckKRig(block, block, bytes_, &error));
    // Matching the reason shows that the intended check refused the block and not some other one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    FreeRigBlock(block);
  }
}

TEST_F(KRigBlockTest, AWideTreePassesWhileTooDeepATreeIsRefused) {
  std::string wide = "<Rigs><KRig name=\"Wide\"><Node name=\"Root\">";
  // 300 children plus the root make the 301 nodes expected below, at a depth of only two.
  for (int i = 0; i < 300; ++i) wide += "<Node name=\"N" + std::to_string(i) + "\"/>";
  wide += "</Node></KRig></Rigs>";
  uint32_t block = Place(wide);
  std::string error;
  uint32_t nodes = 0;
  EXPECT_TRUE(CheckKRig(block, block, bytes_, &error, &nodes)) << error;
  EXPECT_EQ(nodes, 301u);
  FreeRigBlock(block);

  std::string deep = "<Rigs><KRig name=\"Deep\">";
  // The loop includes the limit itself, so with a limit of 64 it nests 65 nodes, one too many. The
  // writer still compiles this; the refusal comes from CheckKRig.
  for (uint32_t i = 0; i <= kKRigMaxDepth; ++i) deep += "<Node name=\"D\">";
  for (uint32_t i = 0; i <= kKRigMaxDepth; ++i) deep += "</Node>";
  deep += "</KRig></Rigs>";
  block = Place(deep);
  EXPECT_FALSE(CheckKRig(block, block, bytes_, &error));
  EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
  FreeRigBlock(block);
}

TEST(KRigPackageTest, AWrittenPackLoadsItsRigsAndABadRigStaysUnbound) {
  test_support::TempFolder temp("krig_");
  ASSERT_TRUE(temp.Made());
  oSymbolTable::Acquire();
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  oStringA root;
  NormalisePath(root, oStringA((temp.Path() + "/").c_str()));
  // The pack is written into the temporary folder and later mounted by the bare name "Rigs", which
  // is looked up under this root.
  ResourceManager::Get()->rootFolder = root;
  {
    // This scope ends before the shutdown calls, so the type and the writer's output are destroyed
    // while the systems still run.
    KRigType type;
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(
        CompileRigPack("<Rigs><KRig name=\"Good\"><Node name=\"Base\" model=\"Missing\">"
                       "<Driver type=\"Spin\" a=\"60\"/></Node></KRig>"
                       "<KRig name=\"Bad\"><Node name=\"Base\"><Driver key=\"77\"/></Node></KRig></Rigs>",
                       out, &error))
        << error;
    ASSERT_TRUE(out.WriteFiles(temp.Path() + "/Rigs"));
    ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node, nullptr);
    ResourceOverlay* overlay = MountOverlay(node, 0, "Rigs");
    ASSERT_NE(overlay, nullptr);
    // Loading advances only as the queue is processed. The turn limit makes a load that never
    // finishes fail at the next check instead of hanging the test.
    for (int turn = 0; turn < 1000 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    EXPECT_EQ(overlay->GetLoadState(), 2);
    {
      // The references live in a scope of their own and are gone before the overlay is unmounted.
      const ResourceRef good(type.QualifyName("Good"), node);
      const KRigRoot* rig = type.Find(good);
      ASSERT_NE(rig, nullptr);
      EXPECT_STREQ(rig->name.Get(), "Good");
      EXPECT_STREQ(rig->root->name.Get(), "Base");
      // Nothing supplies the model "Missing", so its slot stays null, yet the rig is still found.
      EXPECT_EQ(rig->root->model.Get(), nullptr);
      EXPECT_EQ(rig->root->drivers.Get()[0]->key, krig_driver::kSpin);
      const ResourceRef bad(type.QualifyName("Bad"), node);
      EXPECT_EQ(type.Find(bad), nullptr);
      // The key 77 in the source is 0x4D, printed with eight digits. The good rig in the same pack
      // was found all the same.
      EXPECT_NE(type.LastError().find("unknown driver key 0x0000004D"), std::string::npos) << type.LastError();
    }
    UnmountOverlay(node, 0, &overlay);
    node->Release();
    // One more turn of the queue after the unmount and release, while the resource system is still
    // up.
    ResourceManager::Get()->ProcessQueue();
  }
  // The systems stop in the reverse of their starting order.
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
