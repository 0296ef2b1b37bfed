// libFuzzer target for the audio and emitter activities over any parameter
// block (activity_block_fuzz.h says how the input becomes the block and the
// activity's life), on an owner with two emitters in an "All" group, a rig
// with one node, a generic parameter table and the ambience arbiter, which
// runs in the same frame list. Whatever the block names, its event sets,
// tables and texts are read only inside it and nothing crashes.

#include <iterator>

#include "engine/objects/generic_param_table.h"
#include "fuzz/activity_block_fuzz.h"
#include "fuzz/two_emitter_manager.h"
#include "game/audio/ambience.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/emitter_activities.h"
#include "game/audio/flight_transition_audio.h"
#include "game/interfaces/kinematic_rig.h"

namespace {

const uint32_t kKeys[] = {
    AudioEmitterActivatedEvents::kClassKey,
    AudioEmitterKinematicEvents::kClassKey,
    AudioEmitterGenericParam::kClassKey,
    AudioEmitterSetRtpc::kClassKey,
    AudioSwitchThreshold::kClassKey,
    AudioSubmunitionExplode::kClassKey,
    AudioAmbience::kClassKey,
    AudioAmbienceStation::kClassKey,
    AudioTransitionResetState::kClassKey,
};

class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    return name != nullptr && name[0] == 'A' ? &node : nullptr;
  }
  KinematicOutput node;
};

class Services final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&emitters);
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(&rig);
    if (id == InterfaceIdFor<GenericParamTable>()) return &params;
    if (id == InterfaceIdFor<IAudioAmbience>()) return static_cast<IAudioAmbience*>(&ambience);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  mutable TwoEmitterManager emitters{true};
  mutable Rig rig;
  mutable GenericParamTable params;
  mutable AudioAmbienceComponent ambience{nullptr, nullptr};
};

struct World {
  World() {
    RegisterAudioModule();
    services.ambience.OnActivated();
  }
  activity_block_fuzz::Setup setup;  // before the activity types
  Services services;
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
  return activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.services);
}
