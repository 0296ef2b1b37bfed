/*
 * Carries sound engine callbacks over to the frame-end update, where the users' functions are
 * called. The engine hands a record back as its cookie; OnEngineCallback only marks it, and Update
 * turns the marks into calls. When the last reference goes, the record moves from
 * m_callbackObjects to released_, where Update keeps it until its event has ended, as the engine
 * may still pass the pointer. lock_ guards both containers.
 */
#include "game/audio/audio_event_callbacks.h"

#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/platform/scoped_lock.h"

void AudioEventCallbackRecord::Release() {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (registry_ != nullptr) {
    registry_->ReleaseRecord(this);
  } else {
    delete this;
  }
}

// Swaps until it reads 0, so bits added between two swaps join the same result: 1, then 4, then 0
// gives 5.
uint32_t AudioEventCallbackRecord::TakePending() {
  uint32_t taken = 0;
  for (;;) {
    const uint32_t bits = pending_.exchange(0, std::memory_order_acq_rel);
    if (bits == 0) return taken;
    taken |= bits;
  }
}

AudioEventCallbackRegistry::AudioEventCallbackRegistry(GameObject* owner, const void* data)
    : ComponentBase(owner, data), m_callbackObjects(17) {}

AudioEventCallbackRegistry::~AudioEventCallbackRegistry() {
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  oScopedLock guard(lock_);
  for (AudioEventCallbackRecord* record : released_) delete record;
  released_.clear();
  // Records still referenced outlive the registry: they free themselves.
  for (AudioEventCallbackRecord* record : m_callbackObjects) record->registry_ = nullptr;
  m_callbackObjects.clear();
}

void AudioEventCallbackRegistry::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<AudioEventCallbackRegistry>(registry, this, clearing);
}

bool AudioEventCallbackRegistry::ReadinessPhase2(ReadinessReporter& reporter) {
  (void)reporter;
  SubscriberSlot::SubscribeFrameEnd(slot_, PassKey());
  return true;
}

bool AudioEventCallbackRegistry::ReadinessPhase4(ReadinessReporter& reporter) {
  oScopedLock guard(lock_);
  // Waits before unsubscribing: while records are still referenced, Update keeps running and can
  // deliver the end events.
  if (!m_callbackObjects.empty()) return reporter.AppendMapWait(m_callbackObjects, "m_callbackObjects");
  for (AudioEventCallbackRecord* record : released_) delete record;
  released_.clear();
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  return true;
}

AudioEventCallbackRecord* AudioEventCallbackRegistry::CreateRecord(AudioEventCallback callback, void* cookie) {
  auto* record = new AudioEventCallbackRecord(this, callback, cookie);
  record->AddRef();
  oScopedLock guard(lock_);
  m_callbackObjects.insert(record);
  return record;
}

void AudioEventCallbackRegistry::ReleaseRecord(AudioEventCallbackRecord* record) {
  oScopedLock guard(lock_);
  released_.push_back(record);
  m_callbackObjects.erase(record);
}

void AudioEventCallbackRegistry::OnEngineCallback(ssnd::CallbackType type, ssnd::CallbackInfo* info) {
  if (info == nullptr || info->cookie == nullptr) return;
  auto* record = static_cast<AudioEventCallbackRecord*>(info->cookie);
  // The end is a state of its own, not a pending bit; Update asks for it through IsPlaying().
  if (type == ssnd::kEndOfEvent) {
    record->SetEnded();
  } else {
    record->AddPending(type);
  }
}

const UpdatePassInvoker& AudioEventCallbackRegistry::PassKey() {
  static const UpdatePass<AudioEventCallbackRegistry, &AudioEventCallbackRegistry::slot_, float,
                          &AudioEventCallbackRegistry::Update>
      key;
  return key;
}

bool AudioEventCallbackRegistry::Update(float dt) {
  (void)dt;
  oScopedLock guard(lock_);
  // A user callback may release objects and with them records of the set:
  // the records to call are held apart (one reference each) while the
  // callbacks run.
  std::vector<AudioEventCallbackRecord*> calling;
  for (AudioEventCallbackRecord* record : m_callbackObjects) {
    if (record->callback_ == nullptr) continue;
    record->AddRef();
    calling.push_back(record);
  }
  for (AudioEventCallbackRecord* record : calling) {
    if (record->callback_ != nullptr) {
      void* cookie = record->cookie_;
      if (!record->IsPlaying()) {
        const AudioEventCallback callback = record->callback_;
        // Cleared before the call, so the end is reported once and later frames skip the record.
        // The callback gets the address of a local cookie copy, which the clearing does not touch.
        record->callback_ = nullptr;
        record->cookie_ = nullptr;
        callback(ssnd::kEndOfEvent, &cookie);
      } else if (const uint32_t bits = record->TakePending(); bits != 0) {
        record->callback_(bits, &cookie);
      }
    }
    // This may be the last reference if the callback dropped the user's. ReleaseRecord then takes
    // lock_ again on this thread, so lock_ must allow re-entry.
    record->Release();
  }
  for (size_t i = 0; i < released_.size();) {
    if (released_[i]->IsPlaying()) {
      ++i;
      continue;
    }
    delete released_[i];
    // The last element fills the gap and i stays: with B ended in A, B, C, C moves to index 1 and
    // is tested next.
    released_[i] = released_.back();
    released_.pop_back();
  }
  return false;
}

size_t AudioEventCallbackRegistry::LiveCount() {
  oScopedLock guard(lock_);
  return m_callbackObjects.size();
}

size_t AudioEventCallbackRegistry::ReleasedCount() {
  oScopedLock guard(lock_);
  return released_.size();
}
