// The scripted neighbours the scenes' objects stand on: a place the scene
// moves, a rig with no parts (emitters sit at the model origin), a mix the
// scene builds, and the components that offer them on an object, given by
// address as the component's data.
#pragma once

#include <functional>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_mixer_interface.h"
#include "game/audio/mix_scheme.h"
#include "game/interfaces/kinematic_rig.h"

// The object's first component of type T; null when there is none or the
// object is gone.
template <class T>
T* FindSceneComponent(GameObject* object) {
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (auto* found = dynamic_cast<T*>(component)) return found;
  }
  return nullptr;
}

template <class T>
T* FindSceneComponent(const GameObjectHandle& handle) {
  return FindSceneComponent<T>(GameObject::FromHandle(handle));
}

// For the kit's creation: the made object's emitter manager takes the set
// before the object goes live.
inline std::function<void(GameObject*)> UseEmitterSet(const AudioEmitterSetData& set) {
  return [set](GameObject* object) {
    if (auto* manager = FindSceneComponent<AudioEmitterManager>(object)) manager->UseEmitterSet(set);
  };
}

// A place that the scene moves.
class ScenePlace final : public ILocation {
 public:
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  uint64_t GetBodyAddress() const override { return bodyAddress; }
  oVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  oVector4 velocity = oVector4::Zero();
  // The body the place is at (0: none).
  uint64_t bodyAddress = 0;
};

// A rig with no parts: the emitters sit at the model origin.
class BareRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
};

// The probe's mix: the scheme the scene builds once the emitters exist.
class SceneMixer final : public IAudioMixerHelper {
 public:
  bool HasSource(const oStringA& name) const override { return scheme.HasSource(name); }
  bool HasTarget(const oStringA& name) const override { return scheme.HasTarget(name); }
  void SetNamedSourceValue(const oStringA& name, float value) override {
    scheme.SetNamedSourceValue(name, value);
    if (name == oStringA("MixFocus")) focus = value;
  }
  MixScheme scheme;
  float focus = 0.0f;
};

struct ProbeFakes {
  ScenePlace place;
  BareRig rig;
  SceneMixer mixer;
};

// The probe's neighbours, given by address as the component's data.
class ProbeServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneProbe";
  ProbeServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fakes_(*static_cast<ProbeFakes* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, &fakes_->place, clearing);
    RegisterInterface<IKinematicRig>(registry, &fakes_->rig, clearing);
    RegisterInterface<IAudioMixerHelper>(registry, &fakes_->mixer, clearing);
  }

 private:
  ProbeFakes* fakes_;
};

class PlaceServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioScenePlace";
  PlaceServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), place_(*static_cast<ScenePlace* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, place_, clearing);
  }

 private:
  ScenePlace* place_;
};
