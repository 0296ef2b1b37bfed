/*
 * Puts the kinematic component types, activity types and the rig resource type into one
 * ModuleTypes set and takes them down together. Register and Unregister share a single state
 * object, and the Start and Stop results of its type set decide whether a call does anything. Rigs
 * and IsRegistered only read that state.
 */
#include "game/kinematics/kinematics_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/kinematics/bezier_playback.h"
#include "game/kinematics/curve_drives.h"
#include "game/kinematics/kinematic_attach.h"
#include "game/kinematics/kinematic_output_spawner.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/kinematics/kinematic_rig_overrides.h"
#include "game/kinematics/kinematic_service.h"
#include "game/kinematics/kinematic_setters.h"
#include "game/kinematics/krig_resource.h"
#include "game/kinematics/motion_quirk.h"

// Register passes these keys on with the types, so an edit that changes one stops the build here
// instead of quietly registering the type under another key.
static_assert(KinematicAttachComponent::kClassKey == 0x69D7ACC2u);
static_assert(KinematicRig::kClassKey == 0x0C17707Cu);
static_assert(DriveKinematicCurve::kClassKey == 0xF80F5F59u);
static_assert(GenericParamDriveKinematicActivity::kClassKey == 0xDA3AC58Fu);
static_assert(DriveKinematicCurveMultiple::kClassKey == 0x0F02CD45u);
static_assert(KinematicMotionQuirk::kClassKey == 0xC8E6AA3Cu);
static_assert(SetKinematicValue::kClassKey == 0xA0053CC3u);
static_assert(SetKinematicValueMultiple::kClassKey == 0x850C74AFu);
static_assert(SetTargetStateFromKInput::kClassKey == 0x1F57AA48u);
static_assert(KModelState::kClassKey == 0x905EE262u);
static_assert(KinematicBezierCurveMultiple::kClassKey == 0xCF3DF2CCu);

namespace {

struct KinematicsState {
  ModuleTypes types;
  // Not deleted through this pointer: the object is handed to types.Own, and this copy only serves
  // Rigs().
  KRigType* rigs = nullptr;
};

// Built on the first call, so a caller that runs during static initialisation still gets a
// constructed object.
KinematicsState& KinematicsModuleState() {
  static KinematicsState state;
  return state;
}

}  // namespace

namespace KinematicsModule {

// Null before Register has run and again after an Unregister that took effect.
KRigType* Rigs() { return KinematicsModuleState().rigs; }

void Register() {
  KinematicsState& state = KinematicsModuleState();
  // When Start refuses, the types are not registered a second time and the rigs pointer keeps its
  // value.
  if (!state.types.Start()) return;
  ModuleTypes& types = state.types;
  types.MakeComponentType<KinematicAttachComponent>(KinematicAttachComponent::kPoolElements,
                                                    KinematicAttachComponent::kClassKey);
  types.MakeComponentType<KinematicOutputSpawner>(KinematicOutputSpawner::kPoolElements,
                                                  KinematicOutputSpawner::kClassKey);
  types.MakeComponentType<KinematicService>(KinematicService::kPoolElements, KinematicService::kClassKey);
  types.MakeComponentType<KinematicRig>(KinematicRig::kPoolElements, KinematicRig::kClassKey);
  types.MakeComponentType<KinematicRigOverridesComponent>(KinematicRigOverridesComponent::kPoolElements,
                                                          KinematicRigOverridesComponent::kClassKey);
  // The activities after the components.
  MakeActivityType<DriveKinematicCurve>(types, DriveKinematicCurve::kClassKey);
  MakeActivityType<DriveKinematicCurveMultiple>(types, DriveKinematicCurveMultiple::kClassKey);
  MakeActivityType<KinematicMotionQuirk>(types, KinematicMotionQuirk::kClassKey);
  MakeActivityType<SetKinematicValue>(types, SetKinematicValue::kClassKey);
  MakeActivityType<SetKinematicValueMultiple>(types, SetKinematicValueMultiple::kClassKey);
  MakeActivityType<KModelState>(types, KModelState::kClassKey);
  MakeActivityType<SetTargetStateFromKInput>(types, SetTargetStateFromKInput::kClassKey);
  MakeActivityType<GenericParamDriveKinematicActivity>(types, GenericParamDriveKinematicActivity::kClassKey);
  MakeActivityType<KinematicBezierCurveMultiple>(types, KinematicBezierCurveMultiple::kClassKey);
  // With nothrow a failed allocation gives null instead of an exception. The KRigType constructor
  // also makes the object the Active() one if there is none yet.
  state.rigs = types.Own(new (std::nothrow) KRigType());
}

void Unregister() {
  KinematicsState& state = KinematicsModuleState();
  // The pointer is cleared only once Stop has agreed; after a refusal Rigs() still returns what it
  // did before.
  if (!state.types.Stop()) return;
  state.rigs = nullptr;
}

bool IsRegistered() { return KinematicsModuleState().types.IsStarted(); }

}  // namespace KinematicsModule
