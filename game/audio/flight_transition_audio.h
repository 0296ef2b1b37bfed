// FlightTransitionAudio: follows the player's flight state (0 normal
// flight, 1 supercruise, 2 hyperspace; 3 undefined) for the sound engine.
// Entering a state sets the global state "FrameShiftState" ("normal",
// "supercruise", "hyperspace"), posts "<state>_enter" and the
// "<state>_enter_from_<old>" event on the audio service's global object and
// reports the state to the condition context; leaving posts "<state>_exit";
// an announced change plays the latched "<from>_<to>_transition" event.
// Entering 3 resets: normal flight with the previous state 3, between
// states, and no events.
//
// It owns one update hub per flight state (AudioUpdateHubA normal flight,
// B supercruise, C hyperspace), run with the frame time while their state
// is current and the object is not between states, and keeps the global
// state "GalaxyMap" "On" while the galaxy or the system map shows.
//
// It answers IFlightTransitionAudio (EmergencyStop requests the stop sound
// of the next normal-flight entry, SetTransition plays the transition to a
// state) and IFlightTransitionState (the current state).
//
// FlightStateAudioComponent enters its state (word 2 of its data) when it
// becomes active and leaves it when deactivated; the AudioTransitionResetState
// activity resets the state machine at its start.
//
// Game thread; the update runs in the frame list.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class AudioCondition;
class AudioEvent;
class IAudioConditionData;
class IAudioConditionManager;
class IAudioService;
class NamedValueTable;

// Flight states: 0 "NormalFlight", 1 "SuperCruise", 2 "HyperSpace",
// 3 "Undefined".
const NamedValueTable& FlightStateTable();

// The ship audio's transition effect, which a frame-shift transition
// restarts from its data.
class IShipTransitionEffect {
 public:
  static constexpr const char* kInterfaceName = "IShipTransitionEffect";
  virtual void RestartTransitionEffect() = 0;

 protected:
  ~IShipTransitionEffect() = default;
};

class IFlightTransitionControl {
 public:
  static constexpr const char* kInterfaceName = "IFlightTransitionControl";

  virtual void EnterFlightState(int32_t state) = 0;
  // Answers the new between-states flag.
  virtual bool ExitFlightState(int32_t state) = 0;
  virtual void PlayFlightTransition(int32_t to) = 0;
  virtual void RequestEmergencyStop() = 0;
  virtual int32_t GetFlightState() const = 0;
  virtual int32_t GetPreviousFlightState() const = 0;
  // Lane 0: seconds in the current state.
  virtual oVector4 GetFlightStateTime() const = 0;
  virtual bool IsBetweenFlightStates() const = 0;

 protected:
  ~IFlightTransitionControl() = default;
};

class FlightTransitionAudio final : public ComponentBase,
                                    public IFlightTransitionControl,
                                    public IFlightTransitionAudio,
                                    public IFlightTransitionState {
 public:
  static constexpr const char* kClassName = "AudioTransitionManager";
  static constexpr uint32_t kPoolBlock = 1;

  FlightTransitionAudio(GameObject* owner, const void* data);
  ~FlightTransitionAudio() override;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Waits for the condition context.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // IFlightTransitionControl.
  void EnterFlightState(int32_t state) override;
  bool ExitFlightState(int32_t state) override;
  void PlayFlightTransition(int32_t to) override;
  void RequestEmergencyStop() override { emergencyStop_ = true; }
  int32_t GetFlightState() const override { return current_; }
  int32_t GetPreviousFlightState() const override { return previous_; }
  oVector4 GetFlightStateTime() const override { return oVector4(timeInState_, 0.0f, 0.0f, 0.0f); }
  bool IsBetweenFlightStates() const override { return between_; }

  // IFlightTransitionAudio.
  void EmergencyStop() override { RequestEmergencyStop(); }
  void SetTransition(int32_t transition) override { PlayFlightTransition(transition); }

  // IFlightTransitionState.
  int32_t GetState() const override { return current_; }

  SubscriberHub& Hub(int32_t state);
  bool GalaxyMapOn() const { return galaxyMap_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void Post(const char* event);
  void SetState(const char* group, const char* state);
  void Report(int32_t state);
  bool MapShowing();
  void ReleaseTransition();

  AudioUpdateHubA normalHub_;
  AudioUpdateHubB supercruiseHub_;
  AudioUpdateHubC hyperspaceHub_;
  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IAudioConditionManager* conditions_ = nullptr;
  IAudioConditionData* data_ = nullptr;
  IShipTransitionEffect* effect_ = nullptr;
  int32_t current_ = 0;
  int32_t previous_ = 3;
  bool between_ = true;
  AudioCondition* atGalaxyMap_ = nullptr;
  AudioCondition* atSystemMap_ = nullptr;
  bool galaxyMap_ = false;
  float timeInState_ = 0.0f;
  AudioEvent* transition_ = nullptr;
  bool emergencyStop_ = false;
};

// Enters its flight state while active.
class FlightStateAudioComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioLocation";
  static constexpr uint32_t kPoolBlock = 1;

  FlightStateAudioComponent(GameObject* owner, const void* data);

  // Takes the state from word 2 of the data.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  int32_t State() const { return state_; }
  // The state's name; empty beyond the table.
  oStringA StateName() const;

 private:
  IFlightTransitionControl* control_;
  int32_t state_ = 3;
};

class AudioTransitionResetState final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioTransitionResetState";
  static constexpr uint32_t kClassKey = 0x3B3ABE46u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioTransitionResetState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IFlightTransitionControl* control_;
};
