// The kinematic activities that set rig inputs once, turn an input into a
// state-machine decision, and switch model parts on and off.
//
// SetKinematicValue: at Start writes its value into the named input of the
// owner's rig (looked up without creating it). Definition words after the
// first: input name, value.
//
// SetKinematicValueMultiple: the same for every {input name, value} pair of
// its list in order (8 bytes a pair). Words: pair list, pair count.
//
// SetTargetStateFromKInput: at Start reads the named input; when
// |reference - input| < tolerance the owner's code state machine is asked
// for the first state, otherwise for the second (by name, ignoring case; a
// name the machine lacks changes nothing). Without the input, or without a
// machine, nothing is asked. Always ready. Words: input name, reference,
// tolerance, state within tolerance, state otherwise.
//
// KModelState: at Start saves, for each named part of the rig (a part found
// by its node name) its two flags, then sets each part's visible flag (the
// driving boolean parameter's value when one is named, else `visible`) and
// the render-visible flag of its render model (`render visible`). With a
// driving parameter (made false when missing) it sets them again every
// frame. Stop puts the saved flags back when `restore on stop` is set.
// Parts of a rig that was rebuilt since Start are not touched.
// Words: part name list (text slots), name count, visible, driving
// parameter name, render visible, restore on stop.
//
// Inputs, parameters and parts that do not exist are skipped. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/kinematics/kinematic_activity.h"
#include "src/core/app/factory_registry.h"

class KinematicRigModel;
struct KinematicRigPart;

class SetKinematicValue final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "SetKinematicValue";
  static constexpr uint32_t kClassKey = ClassKeyOf("SetKinematicValue");
  static constexpr uint32_t kPoolElements = 64;

  SetKinematicValue(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : KinematicActivity(owner, block, words) {}

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
};

class SetKinematicValueMultiple final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "SetKinematicValueMultiple";
  static constexpr uint32_t kClassKey = ClassKeyOf("SetKinematicValueMultiple");
  static constexpr uint32_t kPoolElements = 20;

  struct Pair {
    uint32_t input;  // a text slot
    float value;
  };

  SetKinematicValueMultiple(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : KinematicActivity(owner, block, words) {}

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
};

class SetTargetStateFromKInput final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "SetTargetStateFromKInput";
  static constexpr uint32_t kClassKey = ClassKeyOf("SetTargetStateFromKInput");
  static constexpr uint32_t kPoolElements = 20;

  SetTargetStateFromKInput(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : KinematicActivity(owner, block, words) {}

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  void Start() override;
};

class KModelState final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "KModelState";
  static constexpr uint32_t kClassKey = ClassKeyOf("KModelState");
  static constexpr uint32_t kPoolElements = 20;

  KModelState(IActivityOwner* owner, const uint32_t* block, uint32_t words) : KinematicActivity(owner, block, words) {}
  ~KModelState() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
  void Stop() override;

  uint32_t SavedPartCount() const { return static_cast<uint32_t>(saved_.size()); }

 private:
  friend struct KModelStatePasses;
  bool Step(const float& dt);
  void Apply();

  struct Saved {
    KinematicRigPart* part;
    bool visible;
    bool renderVisible;
  };
  // The saved parts are the model's of that generation; once the rig is
  // rebuilt or gone they are left alone.
  bool PartsCurrent() const;

  SubscriberSlot slot_;
  bool* driver_ = nullptr;
  KinematicRigModel* model_ = nullptr;
  uint32_t generation_ = 0;
  std::vector<Saved> saved_;
};
