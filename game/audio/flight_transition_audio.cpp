/*
 * Turns flight-state changes into sound-engine states, posted events and per-state frame updates.
 * FlightStateAudioComponent enters its state on activation and leaves it on deactivation. Both
 * calls flip one between-states flag, so entries and exits have to alternate. current_ changes on
 * entry but not on exit, so the transition and the enter events can still tell which state is
 * being left. The frame update then runs the hub of the current state and watches the map
 * conditions. Missing services are skipped while the state bookkeeping goes on.
 */
#include "game/audio/flight_transition_audio.h"

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "src/core/containers/named_value_table.h"

namespace {

constexpr NamedValueTable::Entry kFlightStateEntries[] = {
    {"NormalFlight", 0, "\"NormalFlight\""},
    {"SuperCruise", 1, "\"SuperCruise\""},
    {"HyperSpace", 2, "\"HyperSpace\""},
    {"Undefined", 3, "\"Undefined\""},
};
constexpr NamedValueTable kFlightStates(kFlightStateEntries, 4, 3);

constexpr const char* kFrameShiftState = "FrameShiftState";
constexpr const char* kGalaxyMap = "GalaxyMap";

// The transition event between two states, null for a pair that has none.
const char* TransitionEvent(int32_t from, int32_t to) {
  // Hyperspace to normal flight (2 to 0) has no event, nor has a change to the same state or to 3;
  // the caller then plays nothing.
  if (from == 0 && to == 1) return "normalflight_supercruise_transition";
  if (from == 0 && to == 2) return "normalflight_hyperspace_transition";
  if (from == 1 && to == 2) return "supercruise_hyperspace_transition";
  if (from == 1 && to == 0) return "supercruise_normalflight_transition";
  if (from == 2 && to == 1) return "hyperspace_supercruise_transition";
  return nullptr;
}

}  // namespace

const NamedValueTable& FlightStateTable() { return kFlightStates; }

// --- FlightTransitionAudio ----------------------------------------------------------

const UpdatePassInvoker& FlightTransitionAudio::PassKey() {
  static const UpdatePass<FlightTransitionAudio, &FlightTransitionAudio::slot_, float, &FlightTransitionAudio::Update>
      key;
  // One static key serves the class, so the unsubscribe calls name the same pass that OnActivated
  // subscribed.
  return key;
}

FlightTransitionAudio::FlightTransitionAudio(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      audio_(LookupInterface<IAudioService>()),
      conditions_(LookupInterface<IAudioConditionManager>()),
      data_(LookupInterface<IAudioConditionData>()),
      effect_(LookupInterface<IShipTransitionEffect>()) {}

// Repeats the cleanup of OnDeactivated, so an object destroyed while active leaves the frame list
// and gives up its event and conditions as well.
FlightTransitionAudio::~FlightTransitionAudio() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseTransition();
  ReplaceHeldCondition(atGalaxyMap_, nullptr);
  ReplaceHeldCondition(atSystemMap_, nullptr);
}

void FlightTransitionAudio::BindServices(const ServiceFinder& finder) {
  auto find = [&finder](auto*& service) {
    using I = std::remove_pointer_t<std::remove_reference_t<decltype(service)>>;
    // A service that is already bound is kept; only null pointers are filled.
    if (service == nullptr) service = static_cast<I*>(finder.FindNewest(InterfaceIdFor<I>()));
  };
  find(audio_);
  find(conditions_);
  find(data_);
  find(effect_);
}

void FlightTransitionAudio::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFlightTransitionControl>(registry, this, clearing);
  RegisterInterface<IFlightTransitionAudio>(registry, this, clearing);
  RegisterInterface<IFlightTransitionState>(registry, this, clearing);
  RegisterInterface<AudioUpdateHubA>(registry, &normalHub_, clearing);
  RegisterInterface<AudioUpdateHubB>(registry, &supercruiseHub_, clearing);
  RegisterInterface<AudioUpdateHubC>(registry, &hyperspaceHub_, clearing);
}

bool FlightTransitionAudio::ReadinessPhase2(ReadinessReporter& reporter) {
  // The lookup is repeated here because OnActivated does not look this service up itself. It takes
  // the two map conditions only if the pointer is set by then.
  if (conditions_ == nullptr) conditions_ = LookupInterface<IAudioConditionManager>();
  if (conditions_ != nullptr && conditions_->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioConditionManager::kInterfaceName, nullptr);
}

void FlightTransitionAudio::OnActivated() {
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (data_ == nullptr) data_ = LookupInterface<IAudioConditionData>();
  if (effect_ == nullptr) effect_ = LookupInterface<IShipTransitionEffect>();
  if (conditions_ != nullptr) {
    ReplaceHeldCondition(atGalaxyMap_, conditions_->GetCondition("AtGalaxyMap"));
    ReplaceHeldCondition(atSystemMap_, conditions_->GetCondition("AtSystemMap"));
  }
  // Both values are sent once without comparing, because Update sends the map state only when it
  // changes. The conditions have to be held before this line, since MapShowing reads them.
  galaxyMap_ = MapShowing();
  SetState(kGalaxyMap, galaxyMap_ ? "On" : "Off");
  SetState(kFrameShiftState, "normal");
  Report(0);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void FlightTransitionAudio::OnDeactivated() {
  ReleaseTransition();
  ReplaceHeldCondition(atGalaxyMap_, nullptr);
  ReplaceHeldCondition(atSystemMap_, nullptr);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

SubscriberHub& FlightTransitionAudio::Hub(int32_t state) {
  if (state == 1) return supercruiseHub_;
  if (state == 2) return hyperspaceHub_;
  // Any value other than 1 or 2 falls back to the normal-flight hub, so callers that must not run
  // it for an odd state check the range first.
  return normalHub_;
}

void FlightTransitionAudio::Post(const char* event) {
  AudioObject* global = audio_ != nullptr ? audio_->GetGlobalAudioObject() : nullptr;
  if (global == nullptr) return;
  // The getter hands over a counted reference, which is given back right after the post.
  global->PostEvent(event);
  global->Release();
}

void FlightTransitionAudio::SetState(const char* group, const char* state) {
  if (audio_ != nullptr) audio_->SetState(oStringA(group), oStringA(state));
}

void FlightTransitionAudio::Report(int32_t state) {
  if (data_ != nullptr) data_->SetTransitionState(state);
}

bool FlightTransitionAudio::MapShowing() {
  return HeldConditionHolds(atGalaxyMap_) || HeldConditionHolds(atSystemMap_);
}

void FlightTransitionAudio::ReleaseTransition() {
  if (transition_ != nullptr) transition_->Release();
  transition_ = nullptr;
}

// The events are posted while current_ still holds the old state; moving the bookkeeping above the
// switch would break every "enter_from" test. From a fresh object (current 0, previous 3,
// between), entering 0 clears the between flag, leaving 0 sets it, and entering 1 gives current 1,
// previous 0 and clears it again.
void FlightTransitionAudio::EnterFlightState(int32_t state) {
  switch (state) {
    case 0:
      SetState(kFrameShiftState, "normal");
      Post("normalflight_enter");
      // The request waits through entries to other flight states until normal flight is entered,
      // and is used up there. A reset with state 3 drops it unplayed.
      if (emergencyStop_) {
        Post("supercruise_emergencystop");
        emergencyStop_ = false;
      }
      if (current_ == 1) Post("normalflight_enter_from_supercruise");
      break;
    case 1:
      SetState(kFrameShiftState, "supercruise");
      Post("supercruise_enter");
      if (current_ == 0) Post("supercruise_enter_from_normalflight");
      if (current_ == 2) {
        // Coming out of hyperspace restarts the effect on arrival; from normal flight it is
        // restarted when the transition is announced, in PlayFlightTransition.
        if (effect_ != nullptr) effect_->RestartTransitionEffect();
        Post("supercruise_enter_from_hyperspace");
      }
      break;
    case 2:
      SetState(kFrameShiftState, "hyperspace");
      Post("hyperspace_enter");
      if (current_ == 0) Post("hyperspace_enter_from_normalflight");
      if (current_ == 1) Post("hyperspace_enter_from_supercruise");
      break;
    default:
      break;
  }
  if (state == 3) {
    // The flag is set rather than flipped, so a reset gives the same result from any earlier
    // state, and the next entry clears it.
    previous_ = 3;
    current_ = 0;
    between_ = true;
    emergencyStop_ = false;
  } else {
    previous_ = current_;
    current_ = state;
    between_ = !between_;
  }
  timeInState_ = 0.0f;
  // After a reset this passes on 3, while GetFlightState answers 0.
  Report(state);
  ReleaseTransition();
}

bool FlightTransitionAudio::ExitFlightState(int32_t state) {
  if (state == 0) Post("normalflight_exit");
  if (state == 1) Post("supercruise_exit");
  if (state == 2) Post("hyperspace_exit");
  // current_ is left alone, so the next entry still sees the state that was left.
  between_ = !between_;
  return between_;
}

// Must be called before the new state is entered: the origin is current_, and once that equals the
// target no event matches.
void FlightTransitionAudio::PlayFlightTransition(int32_t to) {
  const char* name = TransitionEvent(current_, to);
  if (name == nullptr) return;
  AudioObject* global = audio_ != nullptr ? audio_->GetGlobalAudioObject() : nullptr;
  auto* event = new AudioEvent(global, oStringA(name), oStringA(), true, AudioEvent::kLatched);
  if (global != nullptr) global->Release();
  // This reference belongs to transition_ and is given back by ReleaseTransition, on the next
  // announcement, entry, deactivation or destruction.
  event->AddRef();
  ReleaseTransition();
  transition_ = event;
  transition_->Play();
  if (current_ == 0 && to == 1 && effect_ != nullptr) effect_->RestartTransitionEffect();
}

bool FlightTransitionAudio::Update(float dt) {
  timeInState_ += dt;
  // The range test keeps Hub's fallback from running the normal-flight subscribers for an unknown
  // state. The time above goes on counting between states.
  if (!between_ && current_ >= 0 && current_ <= 2) Hub(current_).Run(&dt);
  const bool showing = MapShowing();
  if (showing != galaxyMap_) {
    galaxyMap_ = showing;
    SetState(kGalaxyMap, galaxyMap_ ? "On" : "Off");
  }
  return false;
}

// --- FlightStateAudioComponent ------------------------------------------------------

FlightStateAudioComponent::FlightStateAudioComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), control_(LookupInterface<IFlightTransitionControl>()) {}

void FlightStateAudioComponent::OnAttached() {
  // Word 2 ends at byte 12, so shorter data is not read and the state stays 3, which makes
  // activation a reset.
  if (Data() != nullptr && DataBytes() >= 3 * sizeof(uint32_t)) {
    state_ = static_cast<const int32_t*>(Data())[2];
  }
  if (control_ == nullptr) control_ = LookupInterface<IFlightTransitionControl>();
}

void FlightStateAudioComponent::OnActivated() {
  if (control_ != nullptr) control_->EnterFlightState(state_);
}

void FlightStateAudioComponent::OnDeactivated() {
  if (control_ != nullptr) control_->ExitFlightState(state_);
}

oStringA FlightStateAudioComponent::StateName() const {
  // Only 0 to 3 are looked up; any other number from the data gives an empty name.
  return state_ >= 0 && state_ <= 3 ? oStringA(kFlightStates.NameOf(state_)) : oStringA();
}

// --- AudioTransitionResetState ------------------------------------------------------

AudioTransitionResetState::AudioTransitionResetState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      control_(owner != nullptr ? owner->LookupInterface<IFlightTransitionControl>() : nullptr) {}

void AudioTransitionResetState::Start() {
  // State 3 takes the switch's default branch, so the reset posts no events and leaves
  // "FrameShiftState" as it was.
  if (control_ != nullptr) control_->EnterFlightState(3);
}
