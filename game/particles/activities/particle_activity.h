// ParticleActivity: what the six particle activities share. Each is an
// Activity whose record lies in its resource's data; the activity reads and
// checks the record at construction (every slot inside the data, strings
// terminated, counts within it) and a record that fails is refused: its
// factory (ParticleActivityType) logs "<type> '<name>': <reason>" and
// creates nothing.
//
// The shared services (found through the owner: the location particle
// service, the kinematic rig, the generic parameters, the ship control and
// the audio service), the attach-point transform (a rig node's world
// transform, else the rig's own), the sound companion (an audio object
// whose "owner" switch says whether the local player flies the ship), the
// parameter bindings and the rig-ready test live here.
//
// Threads: made, started, updated, stopped and destroyed on the thread that
// runs the activity container and the activity update hub.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/replication/object_log.h"
#include "game/effects/effect_ref.h"
#include "game/particles/location_particle.h"
#include "game/particles/particle_parameter_binding.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class AudioObject;
class GenericParamTable;
class IAudioService;
class IKinematicRig;
class ILocationParticles;
class IShipControl;
struct KinematicOutput;

// One counted audio object, released when the holder lets go.
class HeldAudioObject {
 public:
  HeldAudioObject() = default;
  ~HeldAudioObject() { Reset(); }
  HeldAudioObject(HeldAudioObject&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  HeldAudioObject& operator=(HeldAudioObject&& other) noexcept;
  HeldAudioObject(const HeldAudioObject&) = delete;
  HeldAudioObject& operator=(const HeldAudioObject&) = delete;
  // Takes over the caller's reference (the old one is released first).
  void Take(AudioObject* object);
  void Reset();
  AudioObject* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  AudioObject* object_ = nullptr;
};

class ParticleActivity : public Activity {
 public:
  // The audio object's flags: it stops its sounds when released.
  static constexpr uint32_t kSoundFlags = 2;

  ParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ParticleActivity() override;

  // The record passed its checks.
  bool IsRecordValid() const { return refused_ == nullptr; }
  const char* RefusedReason() const { return refused_ != nullptr ? refused_ : ""; }
  // The name the refusal is logged under (the record's effect name).
  const oStringA& RecordName() const { return recordName_; }

  // World transform of a rig node: its local rows carried by its part.
  static oMatrix44 NodeWorld(const KinematicOutput& node);
  // The node's world transform, else the rig's own (identity without rig).
  oMatrix44 AttachTransform(const KinematicOutput* node) const;
  // The rig's node of the name; null for a null or empty name, an unknown
  // name or no rig.
  const KinematicOutput* FindNode(const char* name) const;

 protected:
  // Record reading: the text at parameter n's slot (null for slot 0;
  // refused when it is not terminated inside the data, or missing where
  // required).
  const char* ReadText(uint32_t n, const char* what, bool required = false);
  const char* ReadTextSlot(uint32_t slot, const char* what, bool required = false);
  // count records of T at parameter n's slot (empty for count 0; refused
  // when the table leaves the data).
  template <class T>
  const T* ReadTable(uint32_t n, uint32_t count, const char* what) {
    if (count == 0) return nullptr;
    const T* table = DataTable<T>(Param(n), count);
    if (table == nullptr) Refuse(what);
    return table;
  }
  // The binding records at parameters n (slot) and n + 1 (count), each
  // name checked.
  void ReadBindings(uint32_t n);
  // The effect description at a slot (12 bytes: launch-with-target flag,
  // slot of the container definition table, its count), the table checked
  // against the data (no table, or an empty one: no definitions); false for
  // slot 0 (none) and for a refused record.
  bool ReadEffectDescription(uint32_t slot, EffectDescription* out);
  void Refuse(const char* why) {
    if (refused_ == nullptr) refused_ = why;
  }
  void SetRecordName(const char* name) { recordName_ = oStringA(name != nullptr ? name : ""); }

  // The node of a rig named by the data, or with fromParam by the value of
  // the text parameter paramName; null without a rig, a name or such a
  // node.
  const KinematicOutput* BindNode(const IKinematicRig* rig, bool fromParam, const char* paramName,
                                  const char* name) const;
  // The rig is bound and ready; without it the report names the missing
  // interface.
  bool RigReady(ReadinessReporter& reporter) const;
  // Bindings of the record's descriptions for the handle, each evaluated
  // once with dt.
  void MakeBindings(LocationParticle* handle, float dt,
                    std::vector<std::unique_ptr<ParticleParameterBinding>>* out) const;
  // A new audio object named name (flags 2) with its "owner" switch set,
  // or null without an audio service.
  AudioObject* MakeSound(const char* name) const;
  static void PostSound(AudioObject* object, const char* base, const char* suffix);

  ILocationParticles* particles_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  IShipControl* ship_ = nullptr;
  IAudioService* audio_ = nullptr;
  std::vector<ParticleParameterDesc> bindings_;
  UpdateSlot slot_;

 private:
  const char* refused_ = nullptr;
  oStringA recordName_;
};

// The factory of one particle activity type: T's pool and registration
// under its class key, with records that fail their checks refused (logged
// once per creation, nothing created).
template <class T>
class ParticleActivityType final : public ActivityFactory {
 public:
  // maxBlocks 1 holds the pool to its capacity: nothing more is made while
  // it is full.
  ParticleActivityType(uint32_t poolElements, uint32_t classKey, uint32_t maxBlocks = FixedPool::kUnlimitedBlocks)
      : inner_(T::kClassName, poolElements, maxBlocks, classKey, innerRegistry_),
        registration_(gActivityFactoryRegistry, classKey, static_cast<ActivityFactory*>(this)) {}

  Activity* Create(IActivityOwner* owner, const uint32_t* block, uint32_t words) override {
    Activity* made = inner_.Create(owner, block, words);
    if (made == nullptr) return nullptr;
    auto* activity = static_cast<T*>(made);
    if (activity->IsRecordValid()) return made;
    ObjectLogFormat(1, "%s '%s': %s", T::kClassName, activity->RecordName().Text(), activity->RefusedReason());
    inner_.Destroy(made);
    return nullptr;
  }
  void Destroy(Activity* activity) override { inner_.Destroy(activity); }
  const char* ClassName() const override { return T::kClassName; }
  bool IsRegistered() const { return registration_.IsRegistered(); }
  FixedPool* Pool() const { return inner_.Pool(); }

 private:
  FactoryRegistryCell innerRegistry_{"particle activity", nullptr, {}};
  ActivityType<T> inner_;
  FactoryRegistration registration_;
};
