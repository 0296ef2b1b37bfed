// The records that carry a posted event's callbacks from the sound engine
// kit's threads to the game's frame, and the registry component that owns
// them.
//
// An AudioEventCallbackRecord is made for every post (AudioObject::
// PostEvent). The kit calls OnEngineCallback on its own threads with the
// record as cookie: the end of the event clears the record's playing word,
// any other callback type is OR-ed into its pending bits; both are atomics,
// nothing else is touched there. The registry's frame update (frame-end
// list, game thread) hands the bits to the user callback, never the kit's
// threads. A record whose last reference went waits in the released list
// until its event has ended, so a late end-of-event callback never meets
// freed memory. The set and the released list are guarded by the
// registry's recursive lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "platform/sound/ssnd_types.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/platform/locks.h"

class AudioEventCallbackRegistry;

// Called from the registry's frame update with the callback-type bits (1:
// the event ended) and a pointer to a copy of the cookie.
using AudioEventCallback = void (*)(uint32_t types, void** cookie);

class AudioEventCallbackRecord {
 public:
  AudioEventCallbackRecord(AudioEventCallbackRegistry* registry, AudioEventCallback callback, void* cookie)
      : registry_(registry), callback_(callback), cookie_(cookie) {}
  virtual ~AudioEventCallbackRecord() = default;
  AudioEventCallbackRecord(const AudioEventCallbackRecord&) = delete;
  AudioEventCallbackRecord& operator=(const AudioEventCallbackRecord&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release hands the record to its registry's released list.
  void Release();
  int32_t References() const { return references_.load(std::memory_order_acquire); }

  bool IsPlaying() const { return playing_.load(std::memory_order_acquire) != 0; }
  void SetEnded() { playing_.store(0, std::memory_order_release); }
  void AddPending(uint32_t bits) { pending_.fetch_or(bits, std::memory_order_acq_rel); }
  // Takes the pending bits, repeating until no bit arrived in between.
  uint32_t TakePending();
  bool HasCallback() const { return callback_ != nullptr; }

 private:
  friend class AudioEventCallbackRegistry;

  std::atomic<int32_t> references_{0};
  AudioEventCallbackRegistry* registry_;
  std::atomic<int32_t> playing_{1};
  std::atomic<uint32_t> pending_{0};
  AudioEventCallback callback_;
  void* cookie_;
};

class AudioEventCallbackRegistry final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioEventCallbackRegistry";
  static constexpr const char* kInterfaceName = "AudioEventCallbackRegistry";

  AudioEventCallbackRegistry(GameObject* owner, const void* data);
  // Leaves the frame-end list and deletes every record it still holds.
  ~AudioEventCallbackRegistry() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Phase 2 joins the frame-end list; phase 4 waits while records live,
  // then deletes the released ones and leaves the list.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // A record with one reference (the caller's), in the live set.
  AudioEventCallbackRecord* CreateRecord(AudioEventCallback callback, void* cookie);
  // Moves a record whose last reference went to the released list.
  void ReleaseRecord(AudioEventCallbackRecord* record);

  // The kit's event callback; the cookie is the record.
  static void OnEngineCallback(ssnd::CallbackType type, ssnd::CallbackInfo* info);

  // The frame-end pass: delivers the callbacks, deletes released records
  // whose event ended.
  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();

  size_t LiveCount();
  size_t ReleasedCount();

 private:
  SubscriberSlot slot_;
  oCriticalSection lock_;
  std::unordered_set<AudioEventCallbackRecord*> m_callbackObjects;
  std::vector<AudioEventCallbackRecord*> released_;
};
