/*
 * Tracks scans as one record per target, holding a state, value and timer for each kind plus a
 * mask of the running kinds. Change moves the states and tells the target when its mask leaves or
 * returns to zero. Update ages finished entries and drops records with nothing left to show. Query
 * reads the records, but only for kinds in which someone has registered interest.
 */
#include "game/ship/cockpit/scan_tracker_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/incoming_scans.h"

std::atomic<bool> ScanTrackerComponent::gShortSettingsReported{false};

const UpdatePass<ScanTrackerComponent, &ScanTrackerComponent::slot_, float, &ScanTrackerComponent::Update>
    ScanTrackerComponent::kPass;

namespace {
// Guards the array indexing and the bit shift below, which both use kind directly.
bool KnownKind(int32_t kind) { return kind >= 0 && kind < IScanTracker::kKinds; }
}  // namespace

ScanTrackerComponent::ScanTrackerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void ScanTrackerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IScanTracker>(registry, this, clearing);
}

void ScanTrackerComponent::OnAttached() {
  holdTime_ = 0.0f;
  if (Data() != nullptr && DataBytes() >= kHoldTimeOffset + 4) {
    std::memcpy(&holdTime_, static_cast<const uint8_t*>(Data()) + kHoldTimeOffset, 4);
    // A NaN or positive infinite hold time would never be exceeded by a timer, and finished
    // entries would stay for good.
    if (!std::isfinite(holdTime_)) holdTime_ = 0.0f;
  } else if (!gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes holds no hold time; 0 s is used", kClassName, DataBytes());
  }
}

void ScanTrackerComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass) != nullptr;
}

void ScanTrackerComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
}

// Use the pointer at once and do not store it: Update moves records over one another.
ScanTrackerComponent::Record* ScanTrackerComponent::Find(const GameObjectHandle& target) {
  for (Record& record : records_) {
    if (record.target == target) return &record;
  }
  return nullptr;
}

const ScanTrackerComponent::Record* ScanTrackerComponent::Find(const GameObjectHandle& target) const {
  return const_cast<ScanTrackerComponent*>(this)->Find(target);
}

void ScanTrackerComponent::Tell(const GameObjectHandle& target, uint8_t event, int32_t kind) const {
  // A target that is not fully live misses the event; it is not sent later.
  if (!target.IsFullyLive()) return;
  if (auto* scans = target.GetInterface<IIncomingScans>()) {
    scans->ReportScanEvent(GetOwnerHandle(), event, static_cast<uint8_t>(kind));
  }
}

int32_t ScanTrackerComponent::Query(int32_t kind, const GameObjectHandle& target, float* value) const {
  // Interest is tested before the record, so a running scan of a kind nobody asked for still reads
  // as not reported.
  if (!KnownKind(kind) || interest_[kind] == 0) return kNotReported;
  const Record* record = Find(target);
  // The caller's value is left unwritten here, as it is for an unreported kind.
  if (record == nullptr) return kInactive;
  if (value != nullptr) *value = record->kinds[kind].value;
  return record->kinds[kind].state;
}

void ScanTrackerComponent::Change(int32_t command, const GameObjectHandle& target, int32_t kind) {
  if (!KnownKind(kind)) return;
  const uint32_t bit = 1u << kind;
  Record* record = Find(target);
  if (command == kStart) {
    if (record == nullptr) {
      records_.push_back(Record{target, {}, 0});
      record = &records_.back();
    }
    // Starting a kind that is already running or finished resets its value and timer.
    record->kinds[kind] = KindEntry{kRunning, 0.0f, 0.0f};
    // Only the first running kind is announced. Starting kinds 0 and 1 takes the mask from 0 to 1
    // to 3 with one started event; stopping them takes it to 2, then 0, with one closing event.
    if (record->activeMask == 0) Tell(target, IIncomingScans::kStarted, kind);
    record->activeMask |= bit;
    return;
  }
  if ((command != kStop && command != kFinish) || record == nullptr) return;
  // Taken before the bit is cleared, so stopping a target with no running kinds sends no second
  // event.
  const bool wasActive = record->activeMask != 0;
  record->activeMask &= ~bit;
  // The target keeps a finished scan as completed; a stopped one only ends.
  if (wasActive && record->activeMask == 0) {
    Tell(target, command == kFinish ? IIncomingScans::kCompleted : IIncomingScans::kStopped, kind);
  }
  // A finished entry reads as 1 and starts its hold timer at 0; a stopped one is inactive at once.
  record->kinds[kind] = command == kFinish ? KindEntry{kFinished, 1.0f, 0.0f} : KindEntry{kInactive, 0.0f, 0.0f};
}

// Interest is a count, so several users can share a kind, and it stays reported until the last one
// withdraws. Each add needs exactly one matching remove.
void ScanTrackerComponent::AddInterest(int32_t kind) {
  if (KnownKind(kind)) ++interest_[kind];
}

void ScanTrackerComponent::RemoveInterest(int32_t kind) {
  if (KnownKind(kind)) --interest_[kind];
}

void ScanTrackerComponent::SetValue(const GameObjectHandle& target, int32_t kind, float value) {
  if (!KnownKind(kind)) return;
  // A target without a record is ignored; only a start creates one.
  if (Record* record = Find(target)) record->kinds[kind].value = value;
}

bool ScanTrackerComponent::Update(float dt) {
  for (size_t i = 0; i < records_.size();) {
    Record& record = records_[i];
    bool idle = record.activeMask == 0;
    for (KindEntry& entry : record.kinds) {
      if (entry.state == kFinished) {
        entry.timer += dt;
        // Strictly greater: with a hold time of 0.5 and dt 0.25 the entry survives at 0.25 and 0.5
        // and expires at 0.75.
        if (entry.timer > holdTime_) entry.state = kInactive;
      }
      // Tested after the expiry, so an entry that has just run out no longer keeps its record in
      // this same pass.
      if (entry.state > kInactive) idle = false;
    }
    if (idle) {
      // The last record fills the gap, and the index stays put so that the moved record is
      // examined next. Record order is therefore not preserved.
      records_[i] = std::move(records_.back());
      records_.pop_back();
      continue;
    }
    ++i;
  }
  return false;
}
