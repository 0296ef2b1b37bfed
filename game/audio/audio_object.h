// AudioObject: one game object of the sound engine kit, made and owned by
// the AudioService. Game code holds counted references, moves the object,
// posts events, sets switches and RTPCs on it and releases it; the object
// remembers the playing ids of its posts until their events end, so that
// the service keeps a released object alive until its sounds finish. Every
// frame the service prunes the ended ids and, while the object plays, moves
// it with its attach point and feeds "distance_to_listener",
// "doppler_effect" and "focus" as its flags ask.
//
// The object's engine id is its address; when the kit refused to register
// it the id is -1 and the object makes no further kit calls (the kit reads
// -1 as "every object"). Game thread; the kit's threads touch only the
// callback records (audio_event_callbacks.h).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/item_database.h"
#include "platform/sound/ssnd_types.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IAudioStateHook;

class AudioObject final : public IAudioObject {
 public:
  enum Flags : uint32_t {
    kStopOnRelease = 0x02,
    kAlwaysActive = 0x04,
    kFeedDistance = 0x08,
    kFeedDoppler = 0x10,
    kFeedFocus = 0x20,
    kStateHook = 0x40,
  };
  static constexpr uint64_t kNoEngineId = ~0ull;
  // Limits of the doppler value and of its rise (per second).
  static constexpr float kDopplerLimit = 5000.0f;
  static constexpr float kDopplerRisePerSecond = 5000.0f / 0.5f;
  static constexpr float kFocusRange = 5000.0f;

  // Registers with the kit (the name when one is given).
  AudioObject(IAudioService* owner, AudioEventCallbackRegistry* registry, const char* name, uint32_t flags);
  // An object that follows an attach point of the object's kinematic rig.
  AudioObject(IAudioService* owner, AudioEventCallbackRegistry* registry, const char* name, uint32_t flags,
              const GameObjectHandle& attached, const oStringA& attachPoint);
  // Unregisters from the kit; releases the records, the hook and the handle.
  virtual ~AudioObject();
  AudioObject(const AudioObject&) = delete;
  AudioObject& operator=(const AudioObject&) = delete;

  void AddRef() { ++references_; }
  // The last release calls Destroy.
  void Release() override;
  int32_t References() const { return references_; }

  // 0 for a null name or a post the kit refused.
  uint32_t PostEvent(const char* event) override { return PostEvent(event, 0); }
  uint32_t PostEvent(const char* event, uint32_t flags, AudioEventCallback callback = nullptr, void* cookie = nullptr,
                     uint32_t externalCount = 0, const ssnd::ExternalSource* externals = nullptr);
  // Position = row 3, orientation = row 2.
  void SetPosition(const oMatrix44& transform);
  void SetPositionVectors(const oVector4& position) override;
  // World units per second; the doppler value follows it.
  void SetVelocity(const oVector4& velocity) { velocity_ = velocity; }
  void SetRtpc(const char* name, float value) override;
  void SetSwitch(const char* group, const char* state);
  void StopAll() override;
  // False when the kit refused the factor (0 or below).
  bool SetAttenuationScale(float factor);
  void ForgetPlayingId(uint32_t playingId);
  bool IsPlaying() const;
  // Keeps an item's data loaded while the object lives (an empty reference
  // is ignored).
  void AddDataRef(const ItemDataRef& ref);
  // True when every kept item's data is loaded (also when there is none).
  bool IsReady() const;
  bool HasAttachment() const { return hasAttachment_; }
  // Drops the hook, cancels the kit's callbacks of every playing id and
  // releases their records.
  void ReleasePlayingIds();
  // Marks the object stopped and stops everything on it.
  void MarkStopped();
  // The owning service went: the last release deletes the object.
  void Orphan() { owner_ = nullptr; }
  // Holds the audio-state hook (one reference taken) and tells it the id.
  void SetStateHook(IAudioStateHook* hook);

  // The service's frame update of the object.
  void Update(float dt, const AudioListenerState& listener);

  uint64_t EngineId() const { return engineId_; }
  const oStringA& Name() const { return name_; }
  uint32_t Flags() const { return flags_; }
  oVector4 Position() const { return position_; }
  size_t PlayingIdCount() const { return playing_.size(); }
  float LastDistance() const { return distance_; }
  float LastDoppler() const { return doppler_; }

  // The rules of the fed RTPCs.
  static float Focus(const oVector4& position, const AudioListenerState& listener);
  // The relative speed along the line to the listener, clamped.
  static float DopplerSpeed(const oVector4& position, const oVector4& velocity, const AudioListenerState& listener);
  // The next doppler value from the last: rises limited, falls at once.
  static float DopplerStep(float last, float target, float dt);

 private:
  void RegisterWithEngine(const char* name);
  void PrunePlayingIds();
  void FollowAttachment();
  void UpdateDistance(const AudioListenerState& listener);
  void UpdateDoppler(float dt, const AudioListenerState& listener);
  void UpdateFocus(const AudioListenerState& listener);
  void SendPosition();
  void Destroy();
  bool Registered() const { return engineId_ != kNoEngineId; }

  int32_t references_ = 0;
  IAudioService* owner_;
  AudioEventCallbackRegistry* registry_;
  uint64_t engineId_ = kNoEngineId;
  uint32_t flags_;
  oStringA name_;
  bool hasAttachment_ = false;
  GameObjectHandle attached_;
  oStringA attachPoint_;
  oVector4 position_{0.0f, 0.0f, 0.0f, 0.0f};
  oVector4 orientation_{0.0f, 0.0f, 0.0f, 0.0f};
  oVector4 velocity_{0.0f, 0.0f, 0.0f, 0.0f};
  float doppler_ = 0.0f;
  float distance_ = 0.0f;
  std::unordered_map<uint32_t, AudioEventCallbackRecord*> playing_;
  bool stopped_ = false;
  IAudioStateHook* hook_ = nullptr;
  std::vector<ItemDataRef> dataRefs_;
};
