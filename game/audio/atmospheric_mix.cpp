/*
 * Turns the player's surroundings into four mix layers and a cockpit pressure value for the sound
 * engine. Each frame Update reads the held conditions, has AtmosphericMixTargetsFor choose the
 * layer targets, and moves the stored values towards them with AtmosphericGlide. Pressure goes out
 * in two forms, as a state on change and as a gliding parameter. OnActivated takes the conditions
 * and OnDeactivated releases them, while the layer values carry over to the next activation.
 */
#include "game/audio/atmospheric_mix.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_readiness.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/supercruise_services.h"

AtmosphericMixTargets AtmosphericMixTargetsFor(bool lifeSupport, bool breached, bool atmosphere, bool soundInSpace) {
  constexpr AtmosphericMixTargets kShared = {{2, 2, 2, 0}};
  constexpr AtmosphericMixTargets kOpen = {{3, 3, 3, 1}};
  constexpr AtmosphericMixTargets kBreachedInSpace = {{0, 1, 1, 0}};
  // Tested first, so it overrides life support and sound in space. Past this line a breach implies
  // an atmosphere.
  if (breached && !atmosphere) return kBreachedInSpace;
  if (lifeSupport) return breached || atmosphere || soundInSpace ? kShared : kOpen;
  if (breached || soundInSpace) return kOpen;
  // Reached with life support off, the cockpit sealed and sound in space off. An atmosphere then
  // changes the first layer alone, from 0 to 2.
  return atmosphere ? AtmosphericMixTargets{{2, 2, 3, 1}} : AtmosphericMixTargets{{0, 2, 3, 1}};
}

float AtmosphericGlide(float value, float target, float dt) {
  const float d = target - value;
  const float size = std::fabs(d);
  // Written as a negation so that a NaN difference is caught along with zero; neither may reach
  // the division by size.
  if (!(size > 0.0f)) return value;
  // The square root slows the glide near the target, and min keeps it from overshooting. With dt
  // 0.1 a gap of 4 moves by 0.2, while a gap of 0.0025 would move by 0.005 and is cut to 0.0025.
  const float step = std::min(size, std::sqrt(size) * AtmosphericMixComponent::kGlideRate * dt);
  return value + d * step / size;
}

namespace {}  // namespace

const UpdatePassInvoker& AtmosphericMixComponent::PassKey() {
  static const UpdatePass<AtmosphericMixComponent, &AtmosphericMixComponent::slot_, float,
                          &AtmosphericMixComponent::Update>
      key;
  return key;
}

AtmosphericMixComponent::AtmosphericMixComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      audio_(LookupInterface<IAudioService>()),
      conditions_(LookupInterface<IAudioConditionManager>()),
      data_(LookupInterface<IAudioConditionData>()),
      transition_(LookupInterface<IFlightTransitionAudio>()) {}

AtmosphericMixComponent::~AtmosphericMixComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseConditions();
}

void AtmosphericMixComponent::BindServices(const ServiceFinder& finder) {
  auto find = [&finder](auto*& service) {
    using I = std::remove_pointer_t<std::remove_reference_t<decltype(service)>>;
    if (service == nullptr) service = static_cast<I*>(finder.FindNewest(InterfaceIdFor<I>()));
  };
  find(audio_);
  find(conditions_);
  find(data_);
  find(transition_);
}

void AtmosphericMixComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAtmosphericMix>(registry, this, clearing);
}

bool AtmosphericMixComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Looked up again on each call, as a service may register after this component was built. data_
  // and transition_ are not waited for; the code runs without them.
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (conditions_ == nullptr) conditions_ = LookupInterface<IAudioConditionManager>();
  return AudioServiceAndConditionsReady(reporter, audio_, conditions_);
}

void AtmosphericMixComponent::OnActivated() {
  if (data_ == nullptr) data_ = LookupInterface<IAudioConditionData>();
  if (transition_ == nullptr) transition_ = LookupInterface<IFlightTransitionAudio>();
  if (conditions_ != nullptr) {
    ReplaceHeldCondition(atmosphere_, conditions_->GetCondition("PlayerIsInAtmosphere"));
    ReplaceHeldCondition(breach_, conditions_->GetCondition("PlayerHasBreachedCockpit"));
    ReplaceHeldCondition(lifeSupport_, conditions_->GetCondition("PlayerHasLifeSupportActive"));
    ReplaceHeldCondition(galaxyMap_, conditions_->GetCondition("AtGalaxyMap"));
  }
  if (data_ != nullptr) data_->SetSoundInSpace(soundInSpace_);
  // Update sends the state only when it changes, so the starting one is sent here, after the
  // conditions it depends on have been taken.
  pressurised_ = PressureState();
  SendPressureState();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AtmosphericMixComponent::OnDeactivated() {
  // The last state the sound engine was told.
  ObjectLogFormat(2, "Audio state %s: %s", kPressure, pressurised_ ? "pressurised" : "depressurised");
  // Unsubscribing comes before the release so that Update does not run on conditions already given
  // up.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  ReleaseConditions();
  soundInSpace_ = true;
}

void AtmosphericMixComponent::ReleaseConditions() {
  ReplaceHeldCondition(galaxyMap_, nullptr);
  ReplaceHeldCondition(lifeSupport_, nullptr);
  ReplaceHeldCondition(breach_, nullptr);
  ReplaceHeldCondition(atmosphere_, nullptr);
}

bool AtmosphericMixComponent::IsPlayerInAtmosphere() { return HeldConditionHolds(atmosphere_); }
bool AtmosphericMixComponent::HasPlayerBreachedCockpit() { return HeldConditionHolds(breach_); }
bool AtmosphericMixComponent::IsLifeSupportActive() { return HeldConditionHolds(lifeSupport_); }

bool AtmosphericMixComponent::PressureState() { return IsPlayerInAtmosphere() || !HasPlayerBreachedCockpit(); }

void AtmosphericMixComponent::SendPressureState() {
  if (audio_ != nullptr) audio_->SetState(kPressure, pressurised_ ? "pressurised" : "depressurised");
}

bool AtmosphericMixComponent::Update(float dt) {
  // Starting from the present values makes the glides no-ops while the transition flag is set; the
  // layers are then sent again unchanged.
  float targets[4] = {layers_[0], layers_[1], layers_[2], layers_[3]};
  if (transition_ == nullptr || !transition_->IsTransitionFlagSet()) {
    const AtmosphericMixTargets chosen = AtmosphericMixTargetsFor(IsLifeSupportActive(), HasPlayerBreachedCockpit(),
                                                                  IsPlayerInAtmosphere(), soundInSpace_);
    std::copy(std::begin(chosen.values), std::end(chosen.values), targets);
    if (HeldConditionHolds(galaxyMap_)) targets[3] = 0.0f;
    const bool pressurised = PressureState();
    if (pressurised != pressurised_) {
      pressurised_ = pressurised;
      SendPressureState();
    }
    // The state flips at once but this parameter follows gradually, so the two differ for a while
    // after a change.
    cockpitAtmosphere_ = AtmosphericGlide(cockpitAtmosphere_, pressurised_ ? 1.0f : 0.0f, dt);
    if (audio_ != nullptr) audio_->SetGlobalRtpc(kPressure, cockpitAtmosphere_);
  }
  // Stands outside the transition test and after the galaxy map, so at this menu the headset
  // target is 1 whatever was chosen above.
  if (conditions_ != nullptr && conditions_->IsAtAnyMenu() && conditions_->IsAtMenu(1)) targets[3] = 1.0f;
  for (int i = 0; i < 4; ++i) {
    layers_[i] = AtmosphericGlide(layers_[i], targets[i], dt);
    if (audio_ != nullptr) audio_->SetGlobalRtpc(kLayerNames[i], layers_[i]);
  }
  return false;
}
