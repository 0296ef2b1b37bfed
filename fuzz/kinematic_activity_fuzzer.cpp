// libFuzzer target for the nine kinematic activities over any definition
// record (activity_block_fuzz.h says how the input becomes the block and
// the activity's life). The owner also offers a rig that answers every
// input name with a value of its own (and no model) and a generic
// parameter table: whatever the record holds, nothing reads
// outside the activity's data and nothing crashes or hangs.
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine/objects/generic_param_table.h"
#include "fuzz/activity_block_fuzz.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/kinematics/bezier_playback.h"
#include "game/kinematics/curve_drives.h"
#include "game/kinematics/kinematic_setters.h"
#include "game/kinematics/kinematics_module.h"
#include "game/kinematics/motion_quirk.h"

namespace {

const uint32_t kKeys[] = {
    DriveKinematicCurve::kClassKey,          DriveKinematicCurveMultiple::kClassKey,
    KinematicMotionQuirk::kClassKey,         SetKinematicValue::kClassKey,
    SetKinematicValueMultiple::kClassKey,    KModelState::kClassKey,
    SetTargetStateFromKInput::kClassKey,     GenericParamDriveKinematicActivity::kClassKey,
    KinematicBezierCurveMultiple::kClassKey,
};

class AnyInputRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  float* GetInput(const char* name, bool) override { return name != nullptr ? &inputs[name] : nullptr; }
  std::map<std::string, float> inputs;
};

class RigOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(rig.get());
    if (id == InterfaceIdFor<GenericParamTable>()) return table.get();
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return {}; }
  std::unique_ptr<AnyInputRig> rig = std::make_unique<AnyInputRig>();
  std::unique_ptr<GenericParamTable> table = std::make_unique<GenericParamTable>();
};

struct World {
  activity_block_fuzz::Setup setup;  // before the activity types
  World() { KinematicsModule::Register(); }
  RigOwner more;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  // Each input starts from an empty rig and parameter table.
  world.more.rig = std::make_unique<AnyInputRig>();
  world.more.table = std::make_unique<GenericParamTable>();
  return activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.more);
}
