// What a floating object (a canister, a mining chunk) sees around it, as
// recording fakes: an audio part factory whose parts log their calls, and
// one component that is the object's location, world transform, model,
// kinematic rig (with one body) and state machine host. Every call lands
// in one log, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/component_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"

namespace cargo_test {

// An item whose definition word 19 names its sound.
inline std::string SoundingItem(const std::string& name, const std::string& sound) {
  std::string s = "<Item name=\"" + name + "\"><Null/><Null/><U32>0</U32><Block><U32>0</U32><F32>1.0</F32></Block>";
  // The opening string supplies words 0 to 3, so fifteen nulls for words 4 to 18 put the text at
  // word 19.
  for (int w = 4; w < 19; ++w) s += "<Null/>";
  return s + "<Text>" + sound + "</Text></Item>";
}

// The static sits in an inline function, so all includers share one log. It outlives a single
// test, and whoever checks it has to clear it first.
inline std::vector<std::string>& FloatLog() {
  static std::vector<std::string> log;
  return log;
}

// Matches whole entries, not prefixes, and says nothing about how often or in what order they
// came.
inline bool LogHas(const std::string& entry) {
  for (const std::string& e : FloatLog()) {
    if (e == entry) return true;
  }
  return false;
}

class LoggedSound final : public IComponentSoundEvent {
 public:
  explicit LoggedSound(std::string name) : name_(std::move(name)) {}
  // Logging the destructor shows when the holder of the event lets go of it, which is a different
  // entry from a posted stop.
  ~LoggedSound() override { FloatLog().push_back("drop " + name_); }
  void Play() override { FloatLog().push_back("play " + name_); }
  void PostStop() override { FloatLog().push_back("stop " + name_); }

 private:
  std::string name_;
};

class LoggedAudio final : public IComponentAudio {
 public:
  void CreateAudioObject(const oStringA& name, uint32_t variant, uint32_t flags) override {
    FloatLog().push_back("audio object " + std::string(name.Text()) + " " + std::to_string(variant) + " " +
                         std::to_string(flags));
    hasObject_ = true;
  }
  bool HasAudioObject() const override { return hasObject_; }
  // Readiness needs both the audio object and the banks, so a test can hold a component back after
  // its audio object has been made.
  bool IsReady() const override { return hasObject_ && banksLoaded; }
  void SubscribeUpdate() override { FloatLog().push_back("audio update"); }
  ComponentSoundEvent CreateEvent(const oStringA& name, uint32_t flags) override {
    // Without an audio object there is no event and no log entry, so an event asked for too early
    // shows up as a missing line.
    if (!hasObject_) return nullptr;
    FloatLog().push_back("event " + std::string(name.Text()) + " " + std::to_string(flags));
    return std::make_unique<LoggedSound>(name.Text());
  }
  void ReleaseAudioObject() override {
    FloatLog().push_back("audio released");
    hasObject_ = false;
  }
  // Static, because the parts are made inside the factory and a test must be able to set this
  // before a part exists.
  static inline bool banksLoaded = true;

 private:
  bool hasObject_ = false;
};

class LoggedAudioFactory final : public IComponentAudioFactory {
 public:
  std::unique_ptr<IComponentAudio> CreateAudioPart(ComponentBase*) override { return std::make_unique<LoggedAudio>(); }
};

// The object's surroundings. The location sits at `place` with velocity
// (1, 2, 3); the rig is ready once `rigReady` is set and carries one body.
class Surroundings final : public ComponentBase,
                           public ILocation,
                           public IWorldTransform,
                           public IModelComponent,
                           public IKinematicRig,
                           public IStateMachineHost {
 public:
  Surroundings(GameObject* owner, const void* data)
      : ComponentBase(owner, data), body_(oMatrix44::Identity(), oPhysics::MassProperties()) {}
  // One list serves both directions: the flag is passed through, so the interfaces registered and
  // the ones cleared cannot drift apart.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IWorldTransform>(registry, this, clearing);
    RegisterInterface<IModelComponent>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  // ILocation.
  bool IsValid() const override { return locationValid; }
  void GetTransform(oMatrix44* out) const override { *out = place; }
  // Three different components, so a swapped or dropped axis shows in a check.
  void GetVelocity(oVector4* out) const override { *out = oVector4(1.0f, 2.0f, 3.0f, 0.0f); }
  // IWorldTransform.
  void PlaceInFrame(const oMatrix44d&, const oMatrix44&) override {}
  void SetVelocity(const oVector4&) override {}
  void PlaceInFrameDouble(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetFromBody(const oVector4& velocity, const oVector4&, const oMatrix44& transform, float frameTime,
                   int32_t smoothing) override {
    worldFromBody = transform;
    // The casts cut towards zero, so a frame time of 0.016 is logged as 0. Exact values have to be
    // read from worldFromBody.
    FloatLog().push_back("world x=" + std::to_string(static_cast<int>(transform.translation.x())) +
                         " vx=" + std::to_string(static_cast<int>(velocity.x())) + " " +
                         std::to_string(static_cast<int>(frameTime)) + " " + std::to_string(smoothing));
  }
  // IModelComponent.
  void ShowModel(const ItemHandle& item, const oStringA& name) override {
    FloatLog().push_back("model " + std::string(item.GetName().Text()) + "/" + name.Text());
  }
  // IKinematicRig.
  bool ReportState() const override { return rigReady; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Hands out the one body held by value here, so the pointer is good only while this component
  // lives.
  oPhysics::RigidBody* GetRigBody() const override { return &body_; }
  void SetRootTransform(const oMatrix44& transform) override {
    root = transform;
    FloatLog().push_back("rig x=" + std::to_string(static_cast<int>(transform.translation.x())));
  }
  // IStateMachineHost.
  bool HasEntry(const char*) const override { return false; }
  bool GetMachine(BoundInterface&, const char*) override { return false; }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // The one state machine call that succeeds and is logged; the others refuse, so a component
  // under test gets no further with them.
  bool StartMachine(BoundInterface&, const char* name, const char* definition, const char* state,
                    const char*) override {
    FloatLog().push_back("machine " + std::string(name) + "/" + definition + " in " + state);
    return true;
  }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }

  oPhysics::RigidBody& Body() const { return body_; }

  // Both switches are static and so act on all instances at once. They can be lowered before an
  // object is built, but must be raised again for the next test.
  static inline bool rigReady = true;
  static inline bool locationValid = true;
  // The tests write this one as the input location; the two below are outputs that keep the last
  // transform received.
  oMatrix44 place = oMatrix44::Identity();
  oMatrix44 worldFromBody = oMatrix44::Identity();
  oMatrix44 root = oMatrix44::Identity();

 private:
  // Mutable because GetRigBody is const yet returns a pointer through which the body may be
  // changed.
  mutable oPhysics::RigidBody body_;
};

}  // namespace cargo_test
