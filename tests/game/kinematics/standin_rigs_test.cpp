// The stand-in rig set as the build writes it: "StandInShipRig" loads from
// "StandInRigs", passes its checks and moves its gear, door, turret and
// hardpoint on their inputs, compared at fixed frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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

constexpr float kRigPi = 3.14159265358979f;

void ExpectPartRow(const oVector4& row, float x, float y, float z) {
  EXPECT_NEAR(row.x(), x, 1e-5f);
  EXPECT_NEAR(row.y(), y, 1e-5f);
  EXPECT_NEAR(row.z(), z, 1e-5f);
}

TEST(StandInRigsTest, TheShipRigMovesItsPartsOnItsInputs) {
  const std::filesystem::path overlay(STANDIN_RIGS_OVERLAY);
  oSymbolTable::Acquire();
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  oStringA root;
  NormalisePath(root, oStringA((overlay.parent_path().string() + "/").c_str()));
  ResourceManager::Get()->rootFolder = root;
  {
    KRigType type;
    ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node, nullptr);
    ResourceOverlay* mounted = MountOverlay(node, 0, overlay.filename().string().c_str());
    ASSERT_NE(mounted, nullptr);
    for (int turn = 0; turn < 1000 && mounted->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(mounted->GetLoadState(), 2);
    {
      const ResourceRef ref(type.QualifyName("StandInShipRig"), node);
      const KRigRoot* rig = type.Find(ref);
      ASSERT_NE(rig, nullptr) << type.LastError();
      KinematicRigModel model(rig, KinematicRigModel::kRendersModels);
      ASSERT_TRUE(model.Build());
      EXPECT_EQ(model.PartCount(), 10u);
      EXPECT_EQ(model.FindTaggedParts("gear").size(), 2u);
      EXPECT_EQ(model.FindTaggedParts("turret").size(), 2u);
      for (const char* output : {"Root", "StandInNose", "GearL", "GearR", "Hardpoint", "TurretMuzzle",
                                 "HardpointMuzzle", "GearLegLFoot", "BarrelMuzzle"}) {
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
        model.Advance(1.0f / 60.0f);
        if (frame == 60) ExpectPartRow(leg->world.rows[1], 0.0f, std::cos(kRigPi / 4.0f), std::sin(kRigPi / 4.0f));
      }
      ExpectPartRow(leg->world.rows[1], 0.0f, 0.0f, 1.0f);
      ExpectPartRow(leg->world.rows[2], 0.0f, -1.0f, 0.0f);
      // The barrel turns with the turret and lifts on its own axis.
      *model.GetInput("TurretYaw", false) = kRigPi / 2.0f;
      *model.GetInput("TurretPitch", false) = kRigPi / 2.0f;
      *model.GetInput("HardpointDeploy", false) = 1.5f;
      *model.GetInput("DoorOpen", false) = 1.0f;
      model.Advance(1.0f / 60.0f);
      ExpectPartRow(barrel->world.rows[0], 0.0f, 0.0f, -1.0f);
      ExpectPartRow(barrel->world.rows[1], 1.0f, 0.0f, 0.0f);
      ExpectPartRow(hardpoint->world.translation, 0.0f, 0.0f, 1.5f);
      ExpectPartRow(door->world.translation, 0.0f, -1.5f, 0.0f);
    }
    UnmountOverlay(node, 0, &mounted);
    node->Release();
    ResourceManager::Get()->ProcessQueue();
  }
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
