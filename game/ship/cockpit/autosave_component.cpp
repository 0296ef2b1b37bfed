/*
 * Runs a small state machine from the frame update, held in a countdown and a flag for a save in
 * progress. Attaching reads the two delays, and activation looks up the local character and joins
 * the update only if the ship qualifies. From then on Update either polls the running save or
 * counts down to the next try. The readiness phase relies on Update to clear the flag, so it
 * leaves the frame update only after that.
 */
#include "game/ship/cockpit/autosave_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/ship_docking.h"
#include "src/core/app/framework_application.h"
#include "src/core/serialisation/type_id.h"

std::atomic<bool> AutosaveComponent::gShortSettingsReported{false};

const UpdatePass<AutosaveComponent, &AutosaveComponent::slot_, float, &AutosaveComponent::Update>
    AutosaveComponent::kPass;

namespace {

// The liveness test comes before the interface is asked for, so a character that is not yet live
// counts as having no commander.
bool HasCommander(const GameObjectHandle& character) {
  if (!character.IsGoingLiveOrLater()) return false;
  const IPlayerCharacter* pilot = character.GetInterface<IPlayerCharacter>();
  return pilot != nullptr && pilot->HasCommanderId();
}

}  // namespace

AutosaveComponent::AutosaveComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AutosaveComponent::~AutosaveComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_.slot, kPass);
}

void AutosaveComponent::OnAttached() {
  interval_ = retry_ = 0.0f;
  const auto* bytes = static_cast<const uint8_t*>(Data());
  // Both values must fit, which takes 16 bytes; a shorter block leaves both at 0.
  if (bytes != nullptr && DataBytes() >= kRetryOffset + 4) {
    std::memcpy(&interval_, bytes + kIntervalOffset, 4);
    std::memcpy(&retry_, bytes + kRetryOffset, 4);
  }
  const bool usable =
      bytes != nullptr && DataBytes() >= kRetryOffset + 4 && std::isfinite(interval_) && std::isfinite(retry_);
  if (usable) return;
  // Each value is checked by itself, so a finite interval survives a bad retry delay.
  if (!std::isfinite(interval_)) interval_ = 0.0f;
  if (!std::isfinite(retry_)) retry_ = 0.0f;
  // The exchange lets just the first component that finds bad settings log them, across all
  // instances.
  if (!gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes gives no usable interval and retry delay; 0 is used", kClassName,
                    DataBytes());
  }
}

void AutosaveComponent::OnActivated() {
  const IPlayerService* players = LookupInterface<IPlayerService>();
  saveCharacter_ = pilotCharacter_ = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  const IShipControl* control = LookupInterface<IShipControl>();
  // A component already in the update list keeps its running count.
  if (subscribed_ || control == nullptr || !control->IsFlownByLocalPlayer() || !HasCommander(pilotCharacter_)) return;
  timer_ = interval_;
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_.slot, kPass) != nullptr;
}

bool AutosaveComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  // The update must stay subscribed here: Update is what clears the flag, and without it the wait
  // would not end.
  if (saving_) return reporter.AddReason(oStringA(kWaitText));
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_.slot, kPass);
  subscribed_ = false;
  return true;
}

bool AutosaveComponent::Update(float dt) {
  ICommanderSave* save = saveCharacter_.IsGoingLiveOrLater() ? saveCharacter_.GetInterface<ICommanderSave>() : nullptr;
  const IPlayerCharacter* pilot =
      pilotCharacter_.IsGoingLiveOrLater() ? pilotCharacter_.GetInterface<IPlayerCharacter>() : nullptr;
  oWeb::ITelemetry* telemetry = LookupInterface<oWeb::ITelemetry>();
  // With the character or telemetry gone the result can no longer be handled, so the flag is
  // dropped and shutdown is not held up.
  if (save == nullptr || pilot == nullptr || telemetry == nullptr) {
    saving_ = false;
    return false;
  }
  if (saving_) {
    bool succeeded = false;
    // No result yet: the save is polled again next frame.
    if (!save->GetSaveResult(&succeeded)) return false;
    if (succeeded) {
      timer_ = interval_;
    } else {
      telemetry->PostEventCode(kFailureCode, oStringA(kFailureText));
      timer_ = retry_;
    }
    saving_ = false;
    return false;
  }
  // Tested after the poll above, so a running save is still followed to its end when the owner is
  // not fully live.
  if (!GetOwnerHandle().IsFullyLive()) return false;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (docking != nullptr && docking->IsLanded()) {
    timer_ = interval_;
    return false;
  }
  timer_ -= dt;
  // A count of exactly 0 waits one more frame.
  if (!(timer_ < 0.0f)) return false;
  const IFrameShiftDrive* drive = LookupInterface<IFrameShiftDrive>();
  const bool docked = docking != nullptr && docking->GetDockingState() != 0;
  const bool busy = drive != nullptr && drive->IsBusy();
  if (!docked && !busy && !save->IsSaving() && !save->IsSuspended()) {
    save->StartSave();
    if (auto* application = static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()))) {
      application->SaveOptions();
    }
    // Set even when there is no application to save the options, since the commander save has
    // already begun.
    saving_ = true;
    timer_ = interval_;
    return false;
  }
  // With a 60 s interval and a 5 s retry delay, a drive busy when the count runs out means another
  // try about 5 s later, not 60.
  timer_ = retry_;
  return false;
}
