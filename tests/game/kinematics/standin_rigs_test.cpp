// The stand-in rig set as the build writes it: "StandInShipRig" loads from
// "StandInRigs", passes its checks and moves its gear, door, turret and
// hardpoint on their inputs, compared at fixed frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "game/kinematics/kinematic_rig_model.h"
#include "game/kinematics/krig_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace {

// Mounts the built rig overlay, finds rigs in it by name and drives models of them through their
// inputs. The fixture starts the symbol table, file system and resource system in that order,
// mounts the overlay and pumps the resource queue until it has loaded. Each test builds a
// KinematicRigModel from a found rig, writes floats through the pointers GetInput returns, calls
// Advance and compares rows of the parts' world matrices. A written input shows in the parts only
// after the next Advance. TearDown undoes the setup from the overlay back to the symbol table.
constexpr float kRigPi = 3.14159265358979f;

// Compares the first three lanes of a matrix row and leaves the fourth unchecked.
void ExpectPartRow(const oVector4& row, float x, float y, float z) {
  EXPECT_NEAR(row.x(), x, 1e-5f);
  EXPECT_NEAR(row.y(), y, 1e-5f);
  EXPECT_NEAR(row.z(), z, 1e-5f);
}

// The "StandInRigs" overlay mounted through the resource system.
class StandInRigsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build gives the overlay's full path. Its folder becomes the resource root and its file
    // name alone is mounted.
    const std::filesystem::path overlay(STANDIN_RIGS_OVERLAY);
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((overlay.parent_path().string() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    type_ = std::make_unique<KRigType>();
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
    mounted_ = MountOverlay(node_, 0, overlay.filename().string().c_str());
    ASSERT_NE(mounted_, nullptr);
    // The load finishes only while the queue is processed: state 1 means still loading and 2
    // loaded. The limit of 1000 turns makes a load that never ends fail the test instead of
    // hanging it.
    for (int turn = 0; turn < 1000 && mounted_->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(mounted_->GetLoadState(), 2);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so the overlay and the node may
    // still be null.
    if (mounted_ != nullptr) UnmountOverlay(node_, 0, &mounted_);
    if (node_ != nullptr) node_->Release();
    // Work queued by the unmount is processed while the rig type still exists.
    ResourceManager::Get()->ProcessQueue();
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Looks the rig up through the overlay's node under its type-qualified name. A missing rig is
  // reported with the type's last error but still returned as null, so callers assert on the
  // result before using it.
  const KRigRoot* Find(const char* name) {
    const ResourceRef ref(type_->QualifyName(name), node_);
    const KRigRoot* rig = type_->Find(ref);
    EXPECT_NE(rig, nullptr) << name << ": " << type_->LastError();
    return rig;
  }
  // Returns the first part with this name, or null when the model has none.
  static const KinematicRigPart* PartNamed(const KinematicRigModel& model, const char* name) {
    for (uint32_t i = 0; i < model.PartCount(); ++i) {
      if (std::string(model.Part(i).Name()) == name) return &model.Part(i);
    }
    return nullptr;
  }

  std::unique_ptr<KRigType> type_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* mounted_ = nullptr;
};

TEST_F(StandInRigsTest, TheShipRigMovesItsPartsOnItsInputs) {
  const KRigRoot* rig = Find("StandInShipRig");
  ASSERT_NE(rig, nullptr);
  KinematicRigModel model(rig, KinematicRigModel::kRendersModels);
  ASSERT_TRUE(model.Build());
  EXPECT_EQ(model.PartCount(), 10u);
  EXPECT_EQ(model.FindTaggedParts("gear").size(), 2u);
  EXPECT_EQ(model.FindTaggedParts("turret").size(), 2u);
  for (const char* output : {"Root", "StandInNose", "GearL", "GearR", "Hardpoint", "TurretMuzzle", "HardpointMuzzle",
                             "Muzzle", "GearLegLFoot", "BarrelMuzzle"}) {
    EXPECT_NE(model.FindOutput(output), nullptr) << output;
  }
  for (const char* input : {"GearDeploy", "DoorOpen", "TurretYaw", "TurretPitch", "HardpointDeploy"}) {
    EXPECT_NE(model.GetInput(input, false), nullptr) << input;
  }
  // The models are not loaded here, so parts are found by their names.
  auto part = [&](const char* name) -> const KinematicRigPart* {
    for (uint32_t i = 0; i < model.PartCount(); ++i) {
      if (std::string(model.Part(i).Name()) == name) return &model.Part(i);
    }
    return nullptr;
  };
  const KinematicRigPart* leg = part("GearLegL");
  const KinematicRigPart* barrel = part("Barrel");
  const KinematicRigPart* hardpoint = part("Hardpoint");
  const KinematicRigPart* door = model.FindTaggedParts("door")[0];
  ASSERT_TRUE(leg != nullptr && barrel != nullptr && hardpoint != nullptr);
  EXPECT_EQ(model.FindPart("GearLegL"), nullptr);
  // The gear goes down over 120 frames; at frame 60 it is half way.
  float* gear = model.GetInput("GearDeploy", false);
  for (int frame = 1; frame <= 120; ++frame) {
    *gear = (kRigPi / 2.0f) * static_cast<float>(frame) / 120.0f;
    // The step is 1/60 s, but the pose follows the input's value: at frame 60 the input is a
    // quarter of pi, and the leg's y axis is (0, 0.707, 0.707).
    model.Advance(1.0f / 60.0f);
    if (frame == 60) ExpectPartRow(leg->world.rows[1], 0.0f, std::cos(kRigPi / 4.0f), std::sin(kRigPi / 4.0f));
  }
  // At a full quarter turn about x, the leg's y axis has become +z and its z axis has become -y.
  ExpectPartRow(leg->world.rows[1], 0.0f, 0.0f, 1.0f);
  ExpectPartRow(leg->world.rows[2], 0.0f, -1.0f, 0.0f);
  // The barrel turns with the turret and lifts on its own axis.
  *model.GetInput("TurretYaw", false) = kRigPi / 2.0f;
  *model.GetInput("TurretPitch", false) = kRigPi / 2.0f;
  *model.GetInput("HardpointDeploy", false) = 1.5f;
  *model.GetInput("DoorOpen", false) = 1.0f;
  // A single step has to bring all four inputs to their final pose, so these parts may not ease
  // towards their targets.
  model.Advance(1.0f / 60.0f);
  ExpectPartRow(barrel->world.rows[0], 0.0f, 0.0f, -1.0f);
  // The pitch takes the barrel's y axis to +z, and the turret's yaw then takes +z to +x. Applied
  // in the other order, the two turns would give a different row.
  ExpectPartRow(barrel->world.rows[1], 1.0f, 0.0f, 0.0f);
  ExpectPartRow(hardpoint->world.translation, 0.0f, 0.0f, 1.5f);
  // An input of 1 lowers the door by 1.5, while the hardpoint moves by its input's own value.
  ExpectPartRow(door->world.translation, 0.0f, -1.5f, 0.0f);
}

// The rigs the stand-in ships and the tunnel's wreck are made from: the
// ships' hull is a body of kind 0 (its collision model's), the
// control surfaces follow the flight controls 20 degrees each way and the
// three gear legs swing down together; the wreck turns at 2 turns a minute.
TEST_F(StandInRigsTest, TheStandInObjectsRigsFollowTheirControls) {
  for (const char* name : {"StandInShipLight", "StandInShipHeavy"}) {
    SCOPED_TRACE(name);
    const KRigRoot* rig = Find(name);
    ASSERT_NE(rig, nullptr);
    KinematicRigModel model(rig, KinematicRigModel::kRendersModels);
    ASSERT_TRUE(model.Build());
    ASSERT_EQ(model.PartCount(), 7u);
    const KinematicRigPart* hull = PartNamed(model, "Hull");
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->node->bodyKind, 0u);
    for (const char* output : {"Cockpit", "GearFront", "GearLeft", "GearRight", "HullMast"}) {
      EXPECT_NE(model.FindOutput(output), nullptr) << output;
    }
    const float s20 = std::sin(20.0f * kRigPi / 180.0f), c20 = std::cos(20.0f * kRigPi / 180.0f);
    // Each entry gives an input value and the row of the part's world matrix it should produce;
    // row 0 is the part's x axis and row 1 its y axis.
    const struct {
      const char* input;
      float value;
      const char* part;
      int row;
      float x, y, z;
    } controls[] = {
        {"PitchControl", 1.0f, "Elevator", 1, 0.0f, c20, s20},
        {"PitchControl", -1.0f, "Elevator", 1, 0.0f, c20, -s20},
        {"YawControl", 1.0f, "Rudder", 0, c20, 0.0f, -s20},
        {"RollControl", 0.5f, "Aileron", 0, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : controls) {
      SCOPED_TRACE(c.input);
      float* input = model.GetInput(c.input, false);
      ASSERT_NE(input, nullptr);
      *input = c.value;
      model.Advance(1.0f / 60.0f);
      const KinematicRigPart* part = PartNamed(model, c.part);
      ASSERT_NE(part, nullptr);
      // An x of 0 in row 0 marks the roll entry, whose expected row is worked out here: 0.5 of 20
      // degrees is 10, giving about (0.985, 0.174, 0). The rudder also uses row 0, but its x is
      // c20, about 0.94.
      if (c.row == 0 && c.x == 0.0f) {
        // Half roll: 10 degrees about the forward axis.
        ExpectPartRow(part->world.rows[0], std::cos(10.0f * kRigPi / 180.0f), std::sin(10.0f * kRigPi / 180.0f), 0.0f);
      } else {
        ExpectPartRow(part->world.rows[c.row], c.x, c.y, c.z);
      }
      *input = 0.0f;
    }
    *model.GetInput("GearDeploy", false) = kRigPi / 2.0f;
    // The last control was set back to 0 in the loop, so this step moves the gear with the flight
    // controls at rest.
    model.Advance(1.0f / 60.0f);
    const std::vector<KinematicRigPart*> gear = model.FindTaggedParts("gear");
    ASSERT_EQ(gear.size(), 3u);
    for (const KinematicRigPart* leg : gear) ExpectPartRow(leg->world.rows[1], 0.0f, 0.0f, 1.0f);
  }
  const KRigRoot* hulk = Find("StandInTunnelHulk");
  ASSERT_NE(hulk, nullptr);
  KinematicRigModel wreck(hulk, KinematicRigModel::kRendersModels);
  ASSERT_TRUE(wreck.Build());
  // The wreck is given no input; its turn comes from the time passed to Advance, 60 steps of 1/60
  // s.
  for (int frame = 0; frame < 60; ++frame) wreck.Advance(1.0f / 60.0f);
  // This is about 0.209 radians, or 12 degrees, so the wreck's x axis should be near (0.978,
  // 0.208, 0), a turn about z.
  const float turned = 2.0f * 2.0f * kRigPi / 60.0f;  // one second at 2 turns a minute
  ExpectPartRow(wreck.Part(0).world.rows[0], std::cos(turned), std::sin(turned), 0.0f);
}

}  // namespace
