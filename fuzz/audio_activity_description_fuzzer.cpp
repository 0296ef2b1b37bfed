// libFuzzer target for the ship and cockpit sound activities over any
// description (activity_block_fuzz.h says how the input becomes the
// parameter block and the activity's life): the ship reporter, the two
// drive charge activities, the supercruise ship sound, the cockpit reporter
// and the weapon, heat sink, scanner and countermeasure mounts' sounds. The
// owner offers emitters "A" and "B" in the groups "All" and "FrameShift", a
// drive that charges, a flight state, a placement with a start vector, an
// audio service and conditions; the first input byte's low bit says whether
// the ship is the local player's, the second picks the flight state. Whatever the block names, its records,
// tables, counts and texts are read only inside it and nothing crashes.

#include <iterator>

#include "fuzz/activity_block_fuzz.h"
#include "fuzz/two_emitter_manager.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/cockpit_reporter.h"
#include "game/audio/drive_charge_audio.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/audio/scanner_audio.h"
#include "game/audio/ship_reporter.h"
#include "game/audio/supercruise_ship_audio.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/placement.h"
#include "game/interfaces/ship_control.h"
#include "tests/game/audio/recording_audio.h"

namespace {

const uint32_t kKeys[] = {
    AudioShipReporter::kClassKey,           AudioHyperdriveControl::kClassKey, AudioSupercruiseControl::kClassKey,
    AudioSupercruiseShipControl::kClassKey, AudioCockpitReporter::kClassKey,   AudioHardpointWeapon::kClassKey,
    AudioHardpointHeatsink::kClassKey,      AudioHardpointScanner::kClassKey,  AudioHardpointCountermeasure::kClassKey,
};

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = false;
};

// A charge that runs down over the frames of one input.
class Drive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  float GetChargeFraction() const override {
    fraction = fraction < 1.0f ? fraction + 0.3f : 1.0f;
    return fraction;
  }
  float GetChargeDuration() const override { return 7.0f; }
  int32_t GetState() const override { return 5; }
  float GetStageValue() const override { return 0.5f; }
  bool IsFinished() const override { return false; }
  mutable float fraction = 0.0f;
};

class FlightState final : public IFlightTransitionState {
 public:
  int32_t GetState() const override { return state; }
  int32_t state = 1;
};

class Placement final : public IPlacement {
 public:
  oVector4 GetStartVector() const override { return oVector4(900.0f, 0.0f, 0.0f, 0.0f); }
};

class Services final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&emitters);
    if (id == InterfaceIdFor<IShipControl>()) return static_cast<IShipControl*>(&control);
    if (id == InterfaceIdFor<IFrameShiftDrive>()) return static_cast<IFrameShiftDrive*>(&drive);
    if (id == InterfaceIdFor<IFlightTransitionState>()) return static_cast<IFlightTransitionState*>(&flight);
    if (id == InterfaceIdFor<IAudioService>()) return static_cast<IAudioService*>(&audio);
    if (id == InterfaceIdFor<IAudioConditionManager>()) return static_cast<IAudioConditionManager*>(&conditions);
    if (id == InterfaceIdFor<IPlacement>()) return static_cast<IPlacement*>(&placement);
    // The frame hub runs the supercruise sound's audio frames too.
    if (id == InterfaceIdFor<AudioUpdateHubB>()) return static_cast<SubscriberHub*>(&gFrameUpdateHub);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  mutable TwoEmitterManager emitters{false, true};
  mutable Control control;
  mutable Drive drive;
  mutable FlightState flight;
  mutable audio_test::RecordingAudio audio;
  mutable audio_test::SwitchConditions conditions;
  mutable Placement placement;
};

struct World {
  World() { RegisterAudioModule(); }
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
  world.services.control.self = size > 0 && (data[0] & 1) != 0;
  world.services.flight.state = size > 1 ? data[1] % 3 : 1;
  world.services.drive.fraction = 0.0f;
  world.services.audio.rtpcs.clear();
  world.services.audio.states.clear();
  return activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.services);
}
