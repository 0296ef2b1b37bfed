/*
 * Weapons leave their newest lock state in reports_, and once a frame Update picks a lead among
 * the usable ones and drives the listener from it. bestWeapon_ outlives the frame while
 * bestProgress_ and anyValid_ start over, so a lead that has just locked can still be found and
 * announced. announcedSet_ and lastAnyLocked_ remember what earlier frames told the listener,
 * which decides between beginning a sequence and switching within it.
 */
#include "game/audio/lock_on_audio.h"

#include <algorithm>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_audio_state.h"

const UpdatePassInvoker& LockOnAudioComponent::PassKey() {
  // One shared key, so subscribing and unsubscribing name the same pass.
  static const UpdatePass<LockOnAudioComponent, &LockOnAudioComponent::slot_, float, &LockOnAudioComponent::Update> key;
  return key;
}

LockOnAudioComponent::LockOnAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers a component that is destroyed while still subscribed.
LockOnAudioComponent::~LockOnAudioComponent() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

void LockOnAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILockOnAudio>(registry, this, clearing);
}

bool LockOnAudioComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // A failed lookup is tried again on the next call; a found manager is kept.
  if (emitters_ == nullptr) emitters_ = LookupInterface<IAudioEmitterManager>();
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

void LockOnAudioComponent::OnActivated() {
  // While this is null, Valid rejects every weapon.
  fireGroups_ = LookupInterface<IFireGroups>();
  slot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(slot_, PassKey());
}

void LockOnAudioComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

LockOnAudioComponent::Entry* LockOnAudioComponent::Find(const GameObjectHandle& weapon) {
  auto it = std::find_if(reports_.begin(), reports_.end(), [&weapon](const Entry& e) { return e.weapon == weapon; });
  return it != reports_.end() ? &*it : nullptr;
}

// The reference points into reports_, so it holds only until the next insert or erase there.
LockOnAudioComponent::Entry& LockOnAudioComponent::FindOrInsert(const GameObjectHandle& weapon) {
  if (Entry* entry = Find(weapon)) return *entry;
  reports_.push_back(Entry{weapon, LockOnReport()});
  return reports_.back();
}

bool LockOnAudioComponent::Announced(const GameObjectHandle& weapon) const {
  return std::find(announcedSet_.begin(), announcedSet_.end(), weapon) != announcedSet_.end();
}

void LockOnAudioComponent::Announce(const GameObjectHandle& weapon) {
  if (!Announced(weapon)) announcedSet_.push_back(weapon);
}

void LockOnAudioComponent::Unannounce(const GameObjectHandle& weapon) {
  announcedSet_.erase(std::remove(announcedSet_.begin(), announcedSet_.end(), weapon), announcedSet_.end());
}

void LockOnAudioComponent::ReportLock(const GameObjectHandle& weapon, const LockOnReport& report) {
  // Without a listener the report is dropped, not kept for a later one.
  if (listener_ == nullptr) return;
  FindOrInsert(weapon).report = report;
}

void LockOnAudioComponent::ClearLock(const GameObjectHandle& weapon) {
  // Resets the report but keeps the entry, and adds one for a live weapon that had none;
  // RemoveLock is what takes an entry out.
  if (weapon.IsLive()) FindOrInsert(weapon).report = LockOnReport();
}

void LockOnAudioComponent::RemoveLock(const GameObjectHandle& weapon) {
  // bestWeapon_ may still name the removed weapon; Find then answers null and Update has no lead
  // to play.
  reports_.erase(
      std::remove_if(reports_.begin(), reports_.end(), [&weapon](const Entry& e) { return e.weapon == weapon; }),
      reports_.end());
}

// Ready to lock on and in the ship's selected fire group.
bool LockOnAudioComponent::Valid(const GameObjectHandle& weapon) const {
  if (!weapon.IsLive() || fireGroups_ == nullptr) return false;
  const auto* state = weapon.GetInterfacePlain<IWeaponState>();
  const auto* module = weapon.GetInterfacePlain<IModule>();
  return state != nullptr && module != nullptr && state->GetState() == kLockingState &&
         fireGroups_->ContainsModule(fireGroups_->GetCurrentGroup(), module->GetSlotIndex());
}

bool LockOnAudioComponent::Update(float) {
  if (listener_ != nullptr && !reports_.empty()) {
    bool anyLocked = false;
    for (const Entry& entry : reports_) {
      if (!Valid(entry.weapon)) {
        // A weapon that left the fire group or the locking state loses its mark, so its next lock
        // can begin a sequence again.
        Unannounce(entry.weapon);
        continue;
      }
      anyValid_ = true;
      if (entry.report.locked) {
        // Locked weapons do not compete on progress; one leads only by still being bestWeapon_
        // from an earlier frame.
        anyLocked = true;
        continue;
      }
      // An unlocked weapon loses its mark unless announced_ says the sequence began on another
      // weapon's lock.
      if (Announced(entry.weapon) && !announced_) Unannounce(entry.weapon);
      // Strictly greater: on a tie the earlier entry leads, and with all progress at 0 the old
      // lead stays.
      if (entry.report.progress > bestProgress_) {
        bestProgress_ = entry.report.progress;
        bestWeapon_ = entry.weapon;
      }
    }
    const Entry* best = Find(bestWeapon_);
    if (!anyValid_) {
      listener_->StopAll();
    } else if (best != nullptr) {
      // Copies, because best points into reports_ and would dangle if a listener call led to an
      // insert or erase.
      const GameObjectHandle weapon = best->weapon;
      const LockOnReport report = best->report;
      if (report.locked) {
        // The first locked frame begins the sequence and marks the weapon; the next finds the mark
        // and switches instead.
        if (announcedSet_.empty()) {
          listener_->BeginSequence(weapon, false);
          lastAnyLocked_ = anyLocked;
        } else {
          listener_->SwitchObject(weapon);
          announced_ = false;
        }
        Announce(weapon);
        listener_->SetProgress(report.progress, true, false);
      } else {
        // Another weapon has locked since the last frame while the lead is still on its way.
        if (anyLocked && !lastAnyLocked_) {
          listener_->BeginSequence(weapon, true);
          Announce(weapon);
          announced_ = true;
        }
        if (announcedSet_.empty()) listener_->EndSequence();
        listener_->ForgetObject(weapon);
        if (report.target.IsLive()) {
          // Both ends are excluded: progress 0.4 pulses, 0 and 1 do not.
          if (report.progress > 0.0f && report.progress < 1.0f) {
            listener_->Pulse();
            listener_->SetProgress(report.progress, false, false);
          }
        } else {
          listener_->StopAll();
          listener_->SetProgress(report.progress, false, true);
          announcedSet_.clear();
        }
      }
      if (bestProgress_ == 0.0f && !anyLocked) listener_->StopAll();
    }
    lastAnyLocked_ = anyLocked;
  }
  // Reset even when nothing was played, so that each frame's contest starts from zero.
  bestProgress_ = 0.0f;
  anyValid_ = false;
  return false;
}
