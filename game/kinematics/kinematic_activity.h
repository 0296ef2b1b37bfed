// KinematicActivity: what the activities that move a kinematic rig share.
// Each binds the owner's IKinematicRig and generic parameter table when it
// is made, is ready to start once the rig is (the IKinematicRig wait for
// the owner otherwise), resolves its driven input (GetInput without
// creating) and parameter (made with 0 when missing) by name at Start, and
// writes a driven value to whichever of the two it resolved. The per-frame
// steps run in two hubs found through the owner: the drive steps in its
// "GameTimeHub", the sound steps in its "PreFrameEndHub" (the frame-update
// hub where the owner offers none). Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/service_registry.h"

class ComponentBase;
class DrivenAudio;
class GenericParamTable;
class IKinematicRig;

class KinematicActivity : public Activity {
 public:
  bool IsReadyToDestroy(ReadinessReporter&) override { return true; }
  int32_t GetInt() const override { return 0; }

 protected:
  KinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  IKinematicRig* Rig() const { return rig_; }
  GenericParamTable* Params() const { return params_; }
  SubscriberHub& DriveHub() const { return *driveHub_; }
  SubscriberHub& SoundHub() const { return *soundHub_; }
  // The component the owner runs for: a drive's sound is made on it (none
  // for an owner outside any component).
  static ComponentBase* SoundOwner(IActivityOwner* owner) { return owner != nullptr ? owner->GetComponent() : nullptr; }
  // Configures the sound from the kinematic curve audio description at
  // the slot; a slot naming none (or one outside the data) configures an
  // empty description, so the sound's value still follows the drive. An
  // owner outside any component (tools, tests) lends the sound its lookup
  // first.
  void ConfigureSound(DrivenAudio* sound, uint32_t slot) const;
  // The owner's lookup as a finder (null when the sound's component binds
  // its services).
  const ServiceFinder* OwnerServices() const;
  // Ready when the owner's rig is; otherwise the IKinematicRig wait.
  bool RigReady(ReadinessReporter& reporter) const;
  // The text parameter n (null when absent or outside the data).
  const char* ParamName(uint32_t n) const { return DataText(Param(n)); }
  // Resolves the driven input and parameter (null names are not used).
  void ResolveDriven(const char* input, const char* param);
  // The driven value: the input's, else the parameter's, else `fallback`.
  float ReadDriven(float fallback) const;
  void WriteDriven(float value) const;

  float* input_ = nullptr;
  float* param_ = nullptr;

 private:
  class OwnerFinder final : public ServiceFinder {
   public:
    explicit OwnerFinder(IActivityOwner* owner) : owner_(owner) {}
    void* FindNewest(InterfaceId id) const override {
      return owner_ != nullptr ? owner_->LookupInterface(id) : nullptr;
    }

   private:
    IActivityOwner* owner_;
  };
  OwnerFinder ownerFinder_;
  IKinematicRig* rig_;
  GenericParamTable* params_;
  SubscriberHub* driveHub_;
  SubscriberHub* soundHub_;
};
