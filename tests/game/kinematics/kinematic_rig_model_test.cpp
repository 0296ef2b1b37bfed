// The rig model built from written "KRig" blocks: its parts, outputs,
// aliases, tags and bodies, parts placed on their attach outputs, the
// bone drivers' formulas and the input table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/model_skeleton.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/material_name_overrides.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/renderer/frustum_planes.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/rigwriter/rig_writer.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class RigModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    model_ = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model)));
    std::memset(static_cast<void*>(model_), 0, sizeof(omModel2Model));
    model_->sphere[1] = 2.0f;
    model_->sphere[3] = 12.0f;
  }
  void TearDown() override {
    models_.clear();
    for (uint32_t block : blocks_) FreeRigBlock(block);
    ResourceArena::Get()->Free(model_);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // A model built from the source's rig (checked first).
  KinematicRigModel* Build(const std::string& rigXml, uint32_t flags = KinematicRigModel::kKinematicPhysics) {
    std::vector<RigBlock> written;
    std::string error;
    EXPECT_TRUE(CompileRigBlocks("<Rigs>" + rigXml + "</Rigs>", &written, &error)) << error;
    if (written.empty()) return nullptr;
    const uint32_t block = PlaceRigBlock(written[0], {{"Hull:mdl2", ResourceArena::Get()->OffsetOf(model_)}});
    blocks_.push_back(block);
    EXPECT_TRUE(CheckKRig(block, block, static_cast<uint32_t>(written[0].bytes.size()), &error)) << error;
    models_.push_back(std::make_unique<KinematicRigModel>(
        static_cast<const KRigRoot*>(ResourceArena::Get()->PointerAt(block)), flags));
    EXPECT_TRUE(models_.back()->Build());
    return models_.back().get();
  }
  // The part of that node name (found in array order).
  static KinematicRigPart* PartNamed(KinematicRigModel* m, const char* name) {
    for (uint32_t i = 0; i < m->PartCount(); ++i) {
      if (std::strcmp(m->Part(i).Name(), name) == 0) return &m->Part(i);
    }
    return nullptr;
  }

  omModel2Model* model_ = nullptr;
  std::vector<uint32_t> blocks_;
  std::vector<std::unique_ptr<KinematicRigModel>> models_;
};

void ExpectRow(const oVector4& row, float x, float y, float z) {
  EXPECT_NEAR(row.x(), x, 1e-5f);
  EXPECT_NEAR(row.y(), y, 1e-5f);
  EXPECT_NEAR(row.z(), z, 1e-5f);
}

const char kShip[] =
    "<KRig name=\"Ship\" lod=\"Hull\"><Lod values=\"100 400\"/>"
    "<Node name=\"Hull\" model=\"Hull\" collision=\"Hull\">"
    "<Output name=\"Mount\" alias=\"GearMount\"/><Output name=\"Nose\"/><Tag name=\"hull\"/>"
    "<Node name=\"Leg\" model=\"Hull\" body=\"2\" collision=\"Hull\" attachOutput=\"Mount\" attachPart=\"Hull\" "
    "lod=\"Legs\"><Tag name=\"gear\"/>"
    "<Driver type=\"InputRotate\" input=\"GearDeploy\" axis=\"Right\" a=\"0\" b=\"90\"/></Node>"
    "<Node name=\"Door\" flags=\"1\" axis=\"1\" angle=\"90\" model=\"Hull\"><Tag name=\"gear\"/>"
    "<Driver type=\"RangeTranslate\" input=\"DoorOpen\" axis=\"Up\" a=\"-2\" b=\"5\"/></Node>"
    "<Node name=\"Loose\" axis=\"2\" angle=\"0\"/>"
    "</Node></KRig>";

TEST_F(RigModelTest, PartsOutputsAliasesTagsAndBodiesComeFromTheNodes) {
  KinematicRigModel* m = Build(kShip);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->Name(), "Ship");
  EXPECT_EQ(m->StateBits(), KinematicRigModel::kBuilt);
  ASSERT_EQ(m->PartCount(), 4u);
  const char* order[] = {"Hull", "Leg", "Door", "Loose"};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(m->Part(i).Name(), order[i]);
  KinematicRigPart& hull = m->Part(0);
  // The root answers to its node name and to "Root"; aliases name the same output.
  EXPECT_EQ(m->FindOutput("Root"), hull.rootOutput);
  EXPECT_EQ(m->FindOutput("Hull"), hull.rootOutput);
  ASSERT_NE(m->FindOutput("HullMount"), nullptr);
  EXPECT_EQ(m->FindOutput("GearMount"), m->FindOutput("HullMount"));
  EXPECT_NE(m->FindOutput("HullNose"), nullptr);
  EXPECT_EQ(m->FindOutput("Nose"), nullptr);
  EXPECT_EQ(m->FindOutput("HullMount")->partWorld, &hull.world);
  // Parts by node name only with a render model.
  ASSERT_NE(m->FindPart("Leg"), nullptr);
  EXPECT_EQ(*m->FindPart("Leg"), &m->Part(1));
  EXPECT_EQ(m->FindPart("Loose"), nullptr);
  EXPECT_EQ(m->FindPart("Nowhere"), nullptr);
  // Tags; the empty tag lists every part.
  ASSERT_EQ(m->FindTaggedParts("gear").size(), 2u);
  EXPECT_EQ(m->FindTaggedParts("gear")[1], &m->Part(2));
  EXPECT_EQ(m->FindTaggedParts("").size(), 4u);
  EXPECT_TRUE(m->FindTaggedParts("none").empty());
  // A part without model and without flag bit 0 is not linked under its parent.
  ASSERT_EQ(hull.children.size(), 2u);
  EXPECT_EQ(hull.children[0], &m->Part(1));
  EXPECT_EQ(hull.children[1], &m->Part(2));
  // Body kind 2 has no body even with a collision model.
  EXPECT_TRUE(hull.hasBody);
  EXPECT_FALSE(m->Part(1).hasBody);
  EXPECT_EQ(m->BodyCount(), 1u);
  EXPECT_EQ(Build(kShip, 0)->BodyCount(), 0u);
  // Bounds from the model, levels from the node or the rig's default.
  EXPECT_EQ(hull.radius, 12.0f);
  EXPECT_EQ(hull.centre.y(), 2.0f);
  EXPECT_STREQ(hull.lodName.Text(), "Hull");
  EXPECT_STREQ(m->Part(1).lodName.Text(), "Legs");
  ASSERT_EQ(hull.lodCount, 2u);
  EXPECT_EQ(hull.lodValues[1], 400u);
  EXPECT_EQ(m->DriverCount(), 2u);
}

TEST_F(RigModelTest, APartsMaterialSourcesAreKeptOnceEachOnDrawnPartsOnly) {
  KinematicRigModel* m = Build(kShip);
  ASSERT_NE(m, nullptr);
  uint32_t word = 0;
  auto* source = reinterpret_cast<MaterialParameterSource*>(&word);
  EXPECT_TRUE(m->AddPartMaterialSource("Leg", source));
  EXPECT_TRUE(m->AddPartMaterialSource("Leg", source));
  EXPECT_FALSE(m->AddPartMaterialSource("Loose", source)) << "no render model";
  EXPECT_FALSE(m->AddPartMaterialSource("Nowhere", source));
  EXPECT_FALSE(m->AddPartMaterialSource("Leg", nullptr));
  ASSERT_EQ(m->Part(1).materialSources.size(), 1u);
  EXPECT_TRUE(m->Part(0).materialSources.empty());
  m->RemovePartMaterialSource("Leg", source);
  EXPECT_TRUE(m->Part(1).materialSources.empty());
}

TEST_F(RigModelTest, PartsFollowTheirAttachOutputsFixedRotationsAndInputs) {
  KinematicRigModel* m = Build(kShip);
  ASSERT_NE(m, nullptr);
  float* gear = m->GetInput("GearDeploy", false);
  float* door = m->GetInput("DoorOpen", false);
  ASSERT_NE(gear, nullptr);
  ASSERT_NE(door, nullptr);
  const KinematicInput* gearInput = m->Inputs().Find("GearDeploy");
  EXPECT_EQ(gearInput->minimum, 0.0f);
  EXPECT_NEAR(gearInput->maximum, kPi / 2.0f, 1e-6f);
  EXPECT_EQ(m->Inputs().Find("DoorOpen")->minimum, -1.0f);
  EXPECT_EQ(m->GetInput("Unknown", false), nullptr);
  // The door turns 90 degrees about its Y axis once and for all.
  KinematicRigPart* doorPart = PartNamed(m, "Door");
  ExpectRow(doorPart->world.rows[0], 0.0f, 0.0f, -1.0f);
  ExpectRow(doorPart->world.rows[2], 1.0f, 0.0f, 0.0f);
  // An angle of 0 turns nothing, whatever the axis.
  ExpectRow(PartNamed(m, "Loose")->world.rows[0], 1.0f, 0.0f, 0.0f);

  // The hull moves its mount; the leg swings about its X axis on it.
  const_cast<KinematicOutput*>(m->FindOutput("HullMount"))->local.translation = oVector4(0.0f, -3.0f, 4.0f, 1.0f);
  *gear = kPi / 2.0f;
  m->Advance(1.0f / 60.0f);
  KinematicRigPart* leg = PartNamed(m, "Leg");
  ExpectRow(leg->world.translation, 0.0f, -3.0f, 4.0f);
  ExpectRow(leg->world.rows[1], 0.0f, 0.0f, 1.0f);
  ExpectRow(leg->world.rows[2], 0.0f, -1.0f, 0.0f);
  // The range translation along the door's (unturned) Up row: -0.5 -> -1, 0.5 -> 2.5.
  const struct {
    float input;
    float y;
  } doorCases[] = {{-0.5f, -1.0f}, {0.5f, 2.5f}, {0.0f, 0.0f}};
  for (const auto& c : doorCases) {
    *door = c.input;
    m->Advance(0.0f);
    ExpectRow(doorPart->world.translation, 0.0f, c.y, 0.0f);
  }
}

TEST_F(RigModelTest, DriverFormulas) {
  // Input rotation with A = 30 and B = -30: range -30..30 degrees, turned by the negated input.
  KinematicRigModel* rotate = Build(
      "<KRig name=\"R\"><Node name=\"P\"><Driver type=\"InputRotate\" input=\"Yaw\" axis=\"Forward\" a=\"30\" "
      "b=\"-30\"/></Node></KRig>");
  const KinematicInput* yaw = rotate->Inputs().Find("Yaw");
  EXPECT_NEAR(yaw->minimum, -30.0f * kPi / 180.0f, 1e-6f);
  EXPECT_NEAR(yaw->maximum, 30.0f * kPi / 180.0f, 1e-6f);
  *rotate->GetInput("Yaw", false) = kPi / 2.0f;
  rotate->Advance(0.0f);
  ExpectRow(rotate->Part(0).world.rows[0], 0.0f, -1.0f, 0.0f);

  // Spin at 60 rpm without input: one turn a second, the angle wraps once past 2 pi.
  KinematicRigModel* spin =
      Build("<KRig name=\"S\"><Node name=\"P\"><Driver type=\"Spin\" axis=\"Up\" a=\"60\"/></Node></KRig>");
  for (int i = 0; i < 15; ++i) spin->Advance(1.0f / 60.0f);
  ExpectRow(spin->Part(0).world.rows[0], 0.0f, 0.0f, -1.0f);  // a quarter turn after 0.25 s
  for (int i = 0; i < 60; ++i) spin->Advance(1.0f / 60.0f);
  ExpectRow(spin->Part(0).world.rows[0], 0.0f, 0.0f, -1.0f);

  // With an input of -1 the angle keeps falling below 0 (not wrapped); at 0 nothing turns.
  KinematicRigModel* backwards = Build(
      "<KRig name=\"B\"><Node name=\"P\"><Driver type=\"Spin\" input=\"Rate\" axis=\"Up\" a=\"60\"/></Node></KRig>");
  EXPECT_EQ(backwards->Inputs().Find("Rate")->minimum, -1.0f);
  *backwards->GetInput("Rate", false) = -1.0f;
  for (int i = 0; i < 75; ++i) backwards->Advance(1.0f / 60.0f);
  ExpectRow(backwards->Part(0).world.rows[0], 0.0f, 0.0f, 1.0f);  // -1.25 turns
  *backwards->GetInput("Rate", false) = 0.0f;
  backwards->Advance(1.0f);
  ExpectRow(backwards->Part(0).world.rows[0], 1.0f, 0.0f, 0.0f);

  // Oscillation between -1 and 1 at 30 cycles a minute: starts at the middle,
  // reaches a bound after 0.5 s and is back after 2 s.
  KinematicRigModel* swing = Build(
      "<KRig name=\"O\"><Node name=\"P\"><Driver type=\"Oscillate\" axis=\"Right\" a=\"1\" b=\"-1\" "
      "speed=\"30\"/></Node></KRig>");
  EXPECT_EQ(swing->Inputs().Count(), 0u);
  ExpectRow(swing->Part(0).world.translation, 0.0f, 0.0f, 0.0f);
  // The phase turns one step after passing a bound, so a bound is passed by
  // at most two steps (1/30 of the range each) and each turn costs about
  // three frames over the 2 s of a back-and-forth.
  int top = -1, bottom = -1, middle = -1;
  float highest = -10.0f, lowest = 10.0f;
  for (int frame = 1; frame <= 140; ++frame) {
    swing->Advance(1.0f / 60.0f);
    const float x = swing->Part(0).world.translation.x();
    highest = std::max(highest, x);
    lowest = std::min(lowest, x);
    if (top < 0 && x >= 0.99f) top = frame;
    if (bottom < 0 && x <= -0.99f) bottom = frame;
    if (bottom > 0 && middle < 0 && x >= 0.0f) middle = frame;
  }
  EXPECT_NEAR(top, 31, 1);      // 0.5 s
  EXPECT_NEAR(bottom, 95, 1);   // 1.5 s and one turn
  EXPECT_NEAR(middle, 128, 2);  // back through the middle after 2 s and two turns
  EXPECT_LE(highest, 1.0f + 4.0f / 60.0f + 1e-4f);
  EXPECT_GE(lowest, -1.0f - 4.0f / 60.0f - 1e-4f);

  // Look-at: the Up row aims at an earlier part's output.
  KinematicRigModel* look = Build(
      "<KRig name=\"L\"><Node name=\"Base\"><Output name=\"Target\"/>"
      "<Node name=\"Eye\"><Driver type=\"LookAt\" targetOutput=\"Target\" targetPart=\"Base\" axis=\"Up\"/></Node>"
      "<Node name=\"Blind\"><Driver type=\"LookAt\" targetOutput=\"Missing\" targetPart=\"Base\"/></Node>"
      "</Node></KRig>");
  const_cast<KinematicOutput*>(look->FindOutput("BaseTarget"))->local.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
  look->Advance(0.0f);
  ExpectRow(look->Part(1).world.rows[1], 1.0f, 0.0f, 0.0f);
  ExpectRow(look->Part(2).world.rows[1], 0.0f, 1.0f, 0.0f);
}

TEST_F(RigModelTest, TheNodeIndexListsEveryNodeOfANameInModelOrder) {
  // Two legs of one name each carry a "Foot"; the hull's entry is aliased
  // to a leg's output name, and the drone bay's entries share one name.
  KinematicRigModel* m = Build(
      "<KRig name=\"Nodes\"><Node name=\"Hull\"><Output name=\"Bay\" alias=\"LegFoot\"/>"
      "<Output name=\"!Drone\"/><Output name=\"!Drone\"/>"
      "<Node name=\"Leg\"><Output name=\"Foot\"/></Node><Node name=\"Leg\"><Output name=\"Foot\"/></Node>"
      "</Node></KRig>");
  ASSERT_NE(m, nullptr);
  // Outputs in order: Hull (0), HullBay (1), Hull!Drone (2, 3), Leg (4), LegFoot (5), Leg (6), LegFoot (7).
  ASSERT_EQ(m->NodeCount(), 8u);
  const struct {
    const char* name;
    std::vector<uint32_t> nodes;
  } cases[] = {
      {"Hull", {0}}, {"Root", {0}},   {"HullBay", {1}}, {"Hull!Drone", {2, 3}}, {"Leg", {4, 6}}, {"LegFoot", {1, 5, 7}},
      {"Foot", {}},  {"Missing", {}}, {"", {}},
  };
  for (const auto& c : cases) {
    uint32_t nodes[8] = {};
    ASSERT_EQ(m->FindNodesByName(c.name, nodes, 8), c.nodes.size()) << c.name;
    for (size_t i = 0; i < c.nodes.size(); ++i) EXPECT_EQ(nodes[i], c.nodes[i]) << c.name << " " << i;
  }
  EXPECT_EQ(m->FindNodesByName(nullptr, nullptr, 0), 0u);
  // The count is every node of the name; only `capacity` are written.
  uint32_t two[3] = {99, 99, 99};
  EXPECT_EQ(m->FindNodesByName("LegFoot", two, 2), 3u);
  EXPECT_EQ(two[0], 1u);
  EXPECT_EQ(two[1], 5u);
  EXPECT_EQ(two[2], 99u);
  EXPECT_EQ(m->FindNodesByName("LegFoot", nullptr, 0), 3u);
  // A node's binding is its output; FindOutput keeps the first of a name.
  EXPECT_EQ(m->NodeBinding(0), m->FindOutput("Root"));
  EXPECT_EQ(m->NodeBinding(1), m->FindOutput("LegFoot"));
  EXPECT_EQ(m->NodeBinding(7)->partWorld, &m->Part(2).world);
  EXPECT_EQ(m->NodeBinding(8), nullptr);
  // A rebuild clears the index with the outputs.
  m->TeardownMT();
  EXPECT_EQ(m->FindNodesByName("Leg", nullptr, 0), 0u);
  EXPECT_EQ(m->NodeBinding(0), nullptr);
}

TEST_F(RigModelTest, ASkeletonsBonesAreThePartsOutputsAndEntriesOnlyAliasThem) {
  // Bones "Base" at (0, 1, 0) and "Tip" 2 along z from it.
  modelblocks::SkeletonParams params;
  for (const char* bone : {"Base", "Tip"}) params.nodes.push_back(oSymbol(oStringA(bone), true).Handle());
  params.parents = {255, 0};
  params.bindPose = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  params.inverseBind.assign(32, 0.0f);
  void* block = modelblocks::CopyToArena(modelblocks::BuildSkeletonBlock(params));
  ASSERT_NE(block, nullptr);
  auto* skeleton = static_cast<omModelSkeleton*>(block);
  ASSERT_TRUE(
      skeleton->FixUp(static_cast<uint32_t>(modelblocks::BuildSkeletonBlock(params).size()), false, nullptr, nullptr));
  model_->skeleton = skeleton;
  KinematicRigModel* m = Build(
      "<KRig name=\"Boned\"><Node name=\"Arm\" model=\"Hull\"><Output name=\"Tip\" alias=\"Grip\"/>"
      "<Output name=\"Elbow\" alias=\"Bend\"/></Node></KRig>");
  model_->skeleton = nullptr;
  ASSERT_NE(m, nullptr);
  // The part's own output, then one per bone; no output per entry.
  EXPECT_EQ(m->NodeCount(), 3u);
  const KinematicOutput* base = m->FindOutput("ArmBase");
  const KinematicOutput* tip = m->FindOutput("ArmTip");
  ASSERT_NE(base, nullptr);
  ASSERT_NE(tip, nullptr);
  ExpectRow(base->local.translation, 0.0f, 1.0f, 0.0f);
  ExpectRow(tip->local.translation, 0.0f, 1.0f, 2.0f);
  EXPECT_EQ(tip->local.translation.w(), 1.0f);
  ExpectRow(tip->local.rows[0], 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(tip->partWorld, &m->Part(0).world);
  // An entry's alias names its bone; an entry without a bone names nothing.
  EXPECT_EQ(m->FindOutput("Grip"), tip);
  EXPECT_EQ(m->FindOutput("ArmElbow"), nullptr);
  EXPECT_EQ(m->FindOutput("Bend"), nullptr);
  uint32_t node = 0;
  ASSERT_EQ(m->FindNodesByName("Grip", &node, 1), 1u);
  EXPECT_EQ(m->NodeBinding(node), tip);
  ResourceArena::Get()->Free(block);
}

TEST_F(RigModelTest, AWideTreeBuildsEveryPart) {
  std::string wide = "<KRig name=\"Wide\"><Node name=\"Root\">";
  for (int i = 0; i < 300; ++i) wide += "<Node name=\"N" + std::to_string(i) + "\"><Node name=\"C\"/></Node>";
  wide += "</Node></KRig>";
  KinematicRigModel* m = Build(wide);
  ASSERT_EQ(m->PartCount(), 601u);
  EXPECT_STREQ(m->Part(300).Name(), "N299");
  EXPECT_STREQ(m->Part(301).Name(), "C");
  EXPECT_EQ(m->Part(600).parent, &m->Part(300));
}

TEST_F(RigModelTest, TheInputTableGrowsTo29BucketsAtThe17thEntryAndKeepsAddresses) {
  KinematicInputTable table;
  std::vector<float*> values;
  for (int i = 0; i < 16; ++i) {
    values.push_back(table.FindOrCreateInput(("In" + std::to_string(i)).c_str(), true, -1.0f, 1.0f));
    *values.back() = static_cast<float>(i);
  }
  EXPECT_EQ(table.BucketCount(), 17u);
  values.push_back(table.FindOrCreateInput("In16", true, 0.0f, 2.0f));
  EXPECT_EQ(table.BucketCount(), 29u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(table.FindOrCreateInput(("In" + std::to_string(i)).c_str(), false, 0.0f, 0.0f), values[i]);
    EXPECT_EQ(*values[i], static_cast<float>(i));
  }
  EXPECT_EQ(table.Find("In16")->maximum, 2.0f);
  EXPECT_EQ(table.FindOrCreateInput("Absent", false, 0.0f, 0.0f), nullptr);
  const struct { uint32_t from, to; } growth[] = {{0, 17}, {10, 17}, {17, 29}, {29, 47}, {47, 71}};
  for (const auto& g : growth) EXPECT_EQ(KinematicInputTable::GrownBucketCount(g.from), g.to) << g.from;
}

// The lighting the part models are registered with.
class PartLighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void RegisterModelInstance(ModelInstance* instance) override { registered.push_back(instance); }
  void UnregisterModelInstance(ModelInstance* instance) override { std::erase(registered, instance); }
  std::vector<ModelInstance*> registered;
};

// A parameter source that counts the bindings it is attached to.
class CountedSource final : public MaterialParameterSource {
 public:
  void OnAttached(MaterialBinding*) override { ++bound; }
  void OnDetached(MaterialBinding*) override { --bound; }
  int bound = 0;
};

class RigPartModelTest : public RigModelTest {
 protected:
  void SetUp() override {
    RigModelTest::SetUp();
    // One level, so that the part models have something to submit.
    level_ = static_cast<omModel2Level*>(ResourceArena::Get()->Allocate(sizeof(omModel2Level), 16));
    std::memset(static_cast<void*>(level_), 0, sizeof(omModel2Level));
    model_->levels = level_;
    model_->levelCount = 1;
    model_->sphere[1] = 0.0f;
    model_->sphere[3] = 1.0f;
    renderer_ = std::make_unique<omModel2Renderer>(nullptr, nullptr);
    scene_.provider = &provider_;
    scene_.modelManager = renderer_.get();
    scene_.renderValue = 7;
    scene_.lighting = &lighting_;
  }
  void TearDown() override {
    models_.clear();
    MaterialBinding::RunRebuildList(nullptr);
    renderer_.reset();
    ResourceArena::Get()->Free(level_);
    RigModelTest::TearDown();
  }
  // Two parts with render models (the arm reaching forward by "Reach") and
  // one without.
  KinematicRigModel* BuildShown(uint32_t flags) {
    return Build(
        "<KRig name=\"Shown\"><Node name=\"Hull\" model=\"Hull\"><Output name=\"Mount\"/>"
        "<Node name=\"Arm\" model=\"Hull\" attachOutput=\"Mount\" attachPart=\"Hull\">"
        "<Driver type=\"InputTranslate\" input=\"Reach\" axis=\"Forward\" a=\"0\" b=\"10\"/></Node>"
        "<Node name=\"Bare\"/></Node></KRig>",
        flags);
  }

  omModel2Level* level_ = nullptr;
  std::unique_ptr<omModel2Renderer> renderer_;
  MaterialBindingProvider provider_;
  PartLighting lighting_;
  KinematicRenderScene scene_;
};

TEST_F(RigPartModelTest, PartsWithRenderModelsGetModelsOnlyWhenTheRigRendersThemWithAModelManager) {
  const struct {
    const char* what;
    uint32_t flags;
    bool manager;
    uint32_t instances;
  } cases[] = {
      {"rendered with a manager", KinematicRigModel::kRendersModels, true, 2},
      {"headless", KinematicRigModel::kRendersModels, false, 0},
      {"a rig that renders no models", 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t before = ModelInstance::LiveCount();
    KinematicRigModel* m = BuildShown(c.flags);
    ASSERT_NE(m, nullptr);
    KinematicRenderScene scene = scene_;
    if (!c.manager) scene.modelManager = nullptr;
    m->CreateRT(scene);
    EXPECT_NE(m->StateBits() & KinematicRigModel::kCreated, 0u) << "created with or without models";
    EXPECT_EQ(m->InstanceCount(), c.instances);
    EXPECT_EQ(lighting_.registered.size(), c.instances);
    EXPECT_EQ(ModelInstance::LiveCount(), before + c.instances);
    // Created once: a second creation makes nothing more.
    m->CreateRT(scene);
    EXPECT_EQ(ModelInstance::LiveCount(), before + c.instances);
    // The main-thread teardown waits for the render-thread one.
    m->TeardownMT();
    EXPECT_NE(m->StateBits() & KinematicRigModel::kBuilt, 0u);
    m->TeardownRT();
    EXPECT_EQ(m->StateBits() & KinematicRigModel::kCreated, 0u);
    EXPECT_TRUE(lighting_.registered.empty()) << "off the lighting before they go";
    EXPECT_EQ(ModelInstance::LiveCount(), before);
    m->TeardownMT();
    EXPECT_EQ(m->StateBits(), 0u);
  }
}

TEST_F(RigPartModelTest, PartModelsFollowTheirPartsTakeTheRigsSourcesAndAreSubmittedWhereVisible) {
  KinematicRigModel* m = BuildShown(KinematicRigModel::kRendersModels);
  ASSERT_NE(m, nullptr);
  CountedSource early, late, own;
  m->AddMaterialSource(&early);
  ASSERT_TRUE(m->AddPartMaterialSource("Arm", &own));
  MaterialNameOverrides table;
  table.AddPair({"Paint", "Red"});
  scene_.overrides = {&table};
  m->CreateRT(scene_);
  ASSERT_EQ(m->InstanceCount(), 2u);
  EXPECT_EQ(table.AttachedCount(), 2u) << "the rig's name table on every part model";
  KinematicRigPart* hull = PartNamed(m, "Hull");
  KinematicRigPart* arm = PartNamed(m, "Arm");
  EXPECT_EQ(early.bound, 2) << "the rig's sources on every part model";
  EXPECT_EQ(own.bound, 1) << "a part's own only on its model";
  m->AddMaterialSource(&late);
  EXPECT_EQ(late.bound, 2);
  EXPECT_EQ(arm->instanceSources, 2u);
  m->RemoveMaterialSource(&early);
  EXPECT_EQ(early.bound, 0);
  EXPECT_EQ(arm->instanceSources, 1u);

  // Placed at the part's pose times the root: the rig 1000 m along x, the
  // arm 5 m forward of the hull.
  oMatrix44 root = oMatrix44::Identity();
  root.translation = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
  m->SetRootTransform(root);
  *m->GetInput("Reach", false) = 5.0f;
  m->Advance(0.0f);
  m->PlaceInstances();
  EXPECT_EQ(hull->instance->liveWorld[12], 1000.0f);
  EXPECT_EQ(arm->instance->liveWorld[12], 1000.0f);
  EXPECT_EQ(arm->instance->liveWorld[14], 5.0f);
  EXPECT_EQ(arm->instance->liveWorld[15], 1.0f);

  // One plane each: inside where x <= 0 (the rig is outside) and where x >= 0.
  FrustumPlanes behind, ahead;
  behind.SetCounts(1, 0);
  behind.planes[0] = oVector4(1, 0, 0, 0);
  ahead.SetCounts(1, 0);
  ahead.planes[0] = oVector4(-1, 0, 0, 0);
  const struct {
    const char* what;
    const FrustumPlanes* planes;
    uint32_t flags;
    bool armShown;
    uint32_t submitted;
  } views[] = {
      {"a view that sees the rig", &ahead, KinematicRigModel::kRendersModels, true, 2},
      {"a view the rig is outside of", &behind, KinematicRigModel::kRendersModels, true, 0},
      {"a view without planes", nullptr, KinematicRigModel::kRendersModels, true, 0},
      {"no render submission", &ahead, KinematicRigModel::kRendersModels | KinematicRigModel::kNoRenderSubmission, true,
       0},
      {"the arm switched off", &ahead, KinematicRigModel::kRendersModels, false, 1},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.what);
    m->SetModelFlags(v.flags, ~v.flags);
    arm->visible = v.armShown;
    Model2ViewContext context;
    const ModelRenderView view{&context, v.planes, nullptr};
    EXPECT_EQ(m->SubmitView(view), v.submitted);
    EXPECT_EQ(context.submissions.size(), v.submitted);
  }
  arm->visible = true;

  // A model dropped while its part models live lets them go with it.
  const uint32_t live = ModelInstance::LiveCount();
  models_.clear();
  EXPECT_EQ(ModelInstance::LiveCount(), live - 2);
  EXPECT_TRUE(lighting_.registered.empty());
  EXPECT_EQ(late.bound, 0);
  EXPECT_EQ(own.bound, 0);
  EXPECT_EQ(table.AttachedCount(), 0u);
}

// The rig item's data scope: every material name asked for is found in it.
struct ItemScope final : ResourceObject {
  ResourceEntry* Find(const char* name, uint32_t, uint32_t) override {
    asked.emplace_back(name != nullptr ? name : "");
    return &entry;
  }
  ResourceEntry entry;
  std::vector<std::string> asked;
};

// A part model's materials are found where the rig's resource was: in the
// item data scope the scene names, not nowhere.
TEST_F(RigPartModelTest, APartModelsMaterialsAreFoundInTheRigItemsScope) {
  const oSymbol paint(oStringA("Paint")), glass(oStringA("Glass"));
  omModel2MaterialSlot slots[2] = {};
  slots[0].name = paint.Handle();
  slots[1].name = glass.Handle();
  model_->materialSlots = slots;
  model_->materialSlotCount = 2;
  auto* scope = new ItemScope();
  KinematicRigModel* m = BuildShown(KinematicRigModel::kRendersModels);
  ASSERT_NE(m, nullptr);
  KinematicRenderScene scene = scene_;
  scene.modelScope = scope;
  m->CreateRT(scene);
  KinematicRigPart* hull = PartNamed(m, "Hull");
  ASSERT_NE(hull->instance, nullptr);
  MaterialBinding* binding = hull->instance->Binding();
  ASSERT_NE(binding, nullptr);
  binding->Rebuild(nullptr);
  ASSERT_EQ(binding->MaterialCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(binding->UseOf(i), nullptr) << "the material was looked up nowhere";
    EXPECT_EQ(binding->UseOf(i)->handle.Ref().Scope(), scope);
    EXPECT_EQ(binding->UseOf(i)->handle.Ref().Entry(), &scope->entry);
  }
  EXPECT_FALSE(scope->asked.empty());
  // The part models (and their lookups) go before the scope does.
  models_.clear();
  MaterialBinding::RunRebuildList(nullptr);
  model_->materialSlots = nullptr;
  model_->materialSlotCount = 0;
  scope->Release();
}

}  // namespace
