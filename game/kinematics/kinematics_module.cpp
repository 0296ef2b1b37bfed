#include "game/kinematics/kinematics_module.h"

#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/kinematics/curve_drives.h"
#include "game/kinematics/kinematic_attach.h"
#include "game/kinematics/kinematic_output_spawner.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/kinematics/kinematic_rig_overrides.h"
#include "game/kinematics/kinematic_service.h"
#include "game/kinematics/krig_resource.h"

static_assert(KinematicAttachComponent::kClassKey == 0x69D7ACC2u);
static_assert(KinematicRig::kClassKey == 0x0C17707Cu);
static_assert(DriveKinematicCurve::kClassKey == 0xF80F5F59u);
static_assert(GenericParamDriveKinematicActivity::kClassKey == 0xDA3AC58Fu);
static_assert(DriveKinematicCurveMultiple::kClassKey == 0x0F02CD45u);

namespace {

std::unique_ptr<KRigType>& RigType() {
  static std::unique_ptr<KRigType> type;
  return type;
}

std::unique_ptr<ComponentType<KinematicAttachComponent>>& AttachType() {
  static std::unique_ptr<ComponentType<KinematicAttachComponent>> type;
  return type;
}

std::unique_ptr<ComponentType<KinematicOutputSpawner>>& SpawnerType() {
  static std::unique_ptr<ComponentType<KinematicOutputSpawner>> type;
  return type;
}

std::unique_ptr<ComponentType<KinematicRigOverridesComponent>>& OverridesType() {
  static std::unique_ptr<ComponentType<KinematicRigOverridesComponent>> type;
  return type;
}

std::unique_ptr<ActivityType<DriveKinematicCurve>>& CurveDriveType() {
  static std::unique_ptr<ActivityType<DriveKinematicCurve>> type;
  return type;
}

std::unique_ptr<ActivityType<DriveKinematicCurveMultiple>>& ChainDriveType() {
  static std::unique_ptr<ActivityType<DriveKinematicCurveMultiple>> type;
  return type;
}

std::unique_ptr<ActivityType<GenericParamDriveKinematicActivity>>& FollowDriveType() {
  static std::unique_ptr<ActivityType<GenericParamDriveKinematicActivity>> type;
  return type;
}

std::unique_ptr<ComponentType<KinematicService>>& ServiceType() {
  static std::unique_ptr<ComponentType<KinematicService>> type;
  return type;
}

std::unique_ptr<ComponentType<KinematicRig>>& RigComponentType() {
  static std::unique_ptr<ComponentType<KinematicRig>> type;
  return type;
}

}  // namespace

namespace KinematicsModule {

KRigType* Rigs() { return RigType().get(); }

void Register() {
  if (AttachType() == nullptr) {
    AttachType() = std::make_unique<ComponentType<KinematicAttachComponent>>(
        KinematicAttachComponent::kClassName, KinematicAttachComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
        KinematicAttachComponent::kClassKey);
  }
  if (SpawnerType() == nullptr) {
    SpawnerType() = std::make_unique<ComponentType<KinematicOutputSpawner>>(
        KinematicOutputSpawner::kClassName, KinematicOutputSpawner::kPoolElements, FixedPool::kUnlimitedBlocks,
        KinematicOutputSpawner::kClassKey);
  }
  if (ServiceType() == nullptr) {
    ServiceType() =
        std::make_unique<ComponentType<KinematicService>>(KinematicService::kClassName, KinematicService::kPoolElements,
                                                          FixedPool::kUnlimitedBlocks, KinematicService::kClassKey);
  }
  if (RigComponentType() == nullptr) {
    RigComponentType() = std::make_unique<ComponentType<KinematicRig>>(
        KinematicRig::kClassName, KinematicRig::kPoolElements, FixedPool::kUnlimitedBlocks, KinematicRig::kClassKey);
  }
  if (OverridesType() == nullptr) {
    OverridesType() = std::make_unique<ComponentType<KinematicRigOverridesComponent>>(
        KinematicRigOverridesComponent::kClassName, KinematicRigOverridesComponent::kPoolElements,
        FixedPool::kUnlimitedBlocks, KinematicRigOverridesComponent::kClassKey);
  }
  // The activities after the components.
  if (CurveDriveType() == nullptr) {
    CurveDriveType() = std::make_unique<ActivityType<DriveKinematicCurve>>(
        DriveKinematicCurve::kClassName, DriveKinematicCurve::kPoolElements, FixedPool::kUnlimitedBlocks,
        DriveKinematicCurve::kClassKey);
  }
  if (ChainDriveType() == nullptr) {
    ChainDriveType() = std::make_unique<ActivityType<DriveKinematicCurveMultiple>>(
        DriveKinematicCurveMultiple::kClassName, DriveKinematicCurveMultiple::kPoolElements,
        FixedPool::kUnlimitedBlocks, DriveKinematicCurveMultiple::kClassKey);
  }
  if (FollowDriveType() == nullptr) {
    FollowDriveType() = std::make_unique<ActivityType<GenericParamDriveKinematicActivity>>(
        GenericParamDriveKinematicActivity::kClassName, GenericParamDriveKinematicActivity::kPoolElements,
        FixedPool::kUnlimitedBlocks, GenericParamDriveKinematicActivity::kClassKey);
  }
  if (RigType() == nullptr) RigType() = std::make_unique<KRigType>();
}

void Unregister() {
  RigType().reset();
  FollowDriveType().reset();
  ChainDriveType().reset();
  CurveDriveType().reset();
  OverridesType().reset();
  RigComponentType().reset();
  ServiceType().reset();
  SpawnerType().reset();
  AttachType().reset();
}

bool IsRegistered() { return RigComponentType() != nullptr; }

}  // namespace KinematicsModule
