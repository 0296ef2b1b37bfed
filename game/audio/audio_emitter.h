// AudioEmitter: one positional sound source of a game object, a point on
// the object (optionally turned with it) that owns its own AudioObject while
// it is activated. Game code never posts through an emitter directly: it
// creates entries (events, RTPCs, switches), keeps their handles and changes
// the entries' states; the emitter's Update sends what changed to its
// AudioObject, and only while it is Active. Deactivation drops the object
// and marks every entry for re-sending, so a reactivated emitter resumes in
// the same audible state.
//
// An AudioEmitterHandle names one entry of one emitter; an
// AudioEmitterGroup applies one entry to a set of emitters at once and is
// addressed by an AudioEmitterGroupHandle. A handle with id -1 is inert.
//
// Entry ids are running counters, one per table, never reused. Entries
// live in hash-table nodes that are never moved, so an event entry's
// address (the cookie of its end-of-event callback) stays valid until the
// entry is destroyed; destroying it, or deactivating the emitter, forgets
// its playing id at the AudioObject first, which cancels the callback.
//
// Game thread only: the owners' update jobs and activity code call the
// emitters, and the end-of-event callbacks come from the callback
// registry's frame update. Counts are plain.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/streaming/counted_ptr.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class AudioEmitter;
class AudioObject;
class ComponentBase;
class IAudioService;
class IItemDatabase;
struct KinematicOutput;

struct ItemHandleTraits {
  static uint32_t Hash(const ItemHandle& item) { return oHashTraits<const ItemEntry*>::Hash(item.Entry()); }
  static bool Equal(const ItemHandle& a, const ItemHandle& b) { return a == b; }
};

// What an emitter is configured from.
struct AudioEmitterDesc {
  AudioEmitterDesc() = default;
  AudioEmitterDesc(const AudioEmitterDesc& other) { *this = other; }
  // Copies names, flags, radius and scale and rebuilds the soundbank map.
  AudioEmitterDesc& operator=(const AudioEmitterDesc& other);

  // Adds an item whose data must be loaded before the emitter plays (an
  // empty handle is ignored).
  void AddSoundbank(const ItemHandle& item);

  oStringA emitterName;
  // The emitter set's name: first part of the audio-object name, last part
  // of event names.
  oStringA baseName;
  // With namedObject, the audio object's whole name (a one-shot's object
  // names its sound directly; it may be empty).
  oStringA objectName;
  bool namedObject = false;
  bool self = false;
  // Audio-object creation flags 0x8, 0x10, 0x20, 0x40.
  bool options[4] = {false, false, false, false};
  float radius = 0.0f;
  bool oriented = false;
  oHashMap<ItemHandle, ItemDataRef, ItemHandleTraits> soundbanks;
  float attenuationScale = 1.0f;
};

// One event entry.
struct AudioEmitterEvent {
  enum State : int32_t { kIdle, kStartRequested, kPlaying, kRestartPending, kStopRequested, kStopped };
  enum Flags : uint32_t { kSelfOtherSuffix = 0x2, kBeginEndPair = 0x4, kRetriggerable = 0x8, kNoBaseName = 0x10 };

  bool IsActive() const { return state >= kStartRequested && state <= kStopRequested; }
  bool IsPair() const { return (flags & kBeginEndPair) != 0; }
  // Flag 0x8 without 0x4.
  bool IsRetriggerable() const { return (flags & (kRetriggerable | kBeginEndPair)) == kRetriggerable; }

  // The end-of-event callback; the cookie is the entry.
  static void OnEndOfEvent(uint32_t types, void** cookie);

  int32_t state = kIdle;
  oStringA eventName, startName, stopName;
  uint32_t flags = 0;
  uint32_t playingId = 0;
};

// The record an RTPC entry is made from; plain values pass flags 0 and
// zeros.
struct AudioRtpcDesc {
  oStringA name;
  uint32_t flags = 0;
  float minimum = 0.0f, maximum = 0.0f, threshold = 0.0f, rate = 0.0f, smoothing = 0.0f;
};

// One RTPC entry.
struct AudioEmitterRtpc {
  enum Flags : uint32_t { kClamp = 0x2, kRateLimited = 0x4, kSmoothed = 0x8 };

  // Smooths, clamps and takes the value when it moved by the threshold or
  // more (every call with threshold 0).
  void SetValue(float v);
  // With the rate limit: moves towards the target by at most
  // sqrt(|target - value|) * rate * dt; then SetValue.
  void MoveTowards(float target, float dt);

  uint32_t flags = 0;
  oStringA name;
  float value = 0.0f, minimum = 0.0f, maximum = 0.0f, rate = 0.0f, smoothing = 0.0f, threshold = 0.0f;
  bool dirty = false;
};

// One switch entry.
struct AudioEmitterSwitch {
  oStringA group;
  oStringA state;  // empty until set
  bool dirty = false;
};

// One entry of one emitter; which kind follows from the operation that made
// it. Copies hold a reference on the emitter.
class AudioEmitterHandle {
 public:
  AudioEmitterHandle() = default;
  AudioEmitterHandle(int32_t id, AudioEmitter* emitter);

  bool IsValid() const { return id_ != -1; }
  int32_t Id() const { return id_; }
  AudioEmitter* Emitter() const { return emitter_.Get(); }

  // Each does nothing for id -1; those with a result answer -1 then.
  int32_t StartEvent() const;
  int32_t StopEvent() const;
  bool IsEventActive() const;
  int32_t SetRtpc(float value) const;
  int32_t SetRtpcOverTime(float value, float dt) const;
  int32_t SetSwitch(const oStringA& state) const;
  // Destroy the entry and empty the handle.
  void DestroyEvent();
  void DestroyRtpc();
  void DestroySwitch();

 private:
  int32_t id_ = -1;
  CountedPtr<AudioEmitter> emitter_;
};

class AudioEmitter {
 public:
  enum State : int32_t { kInactive = 0, kActive = 1, kWaitingForBanks = 2 };
  // Creation flag of every emitter's object: stop its sounds at release.
  static constexpr uint32_t kObjectFlags = 0x2;

  // Looks the item database and the audio service up for the owner.
  explicit AudioEmitter(const ComponentBase* owner);
  AudioEmitter(IItemDatabase* items, IAudioService* audio);
  virtual ~AudioEmitter();
  AudioEmitter(const AudioEmitter&) = delete;
  AudioEmitter& operator=(const AudioEmitter&) = delete;

  void AddRef() { ++references_; }
  // The last release destroys the emitter.
  void Release() {
    if (--references_ == 0) delete this;
  }
  uint32_t References() const { return references_; }

  // Copies the description, builds the creation flags and the audio-object
  // name ("<base>_<emitter>", "_self" for the player's own object; the
  // description's object name when it names the object) and
  // takes a data reference on every soundbank item.
  void ApplyDesc(const AudioEmitterDesc& desc);
  // Stores the new world position (and rows); with track and dt > 0 the
  // velocity becomes the move over dt first.
  void SetWorldPosition(const oVector4& position, float dt, bool track);
  void SetWorldTransform(const oMatrix44& transform, float dt, bool track);
  // Activates inside the radius, deactivates outside it (out of range only
  // when the radius is strictly below the distance); true when the state
  // changed.
  bool UpdateRange(const oVector4& listener);
  void Activate();
  void Deactivate();
  void SetSuspended(bool suspend);
  // The frame step: waits for the soundbanks, then places the object and
  // flushes events, RTPCs and switches.
  void Update(float dt);
  // Stops playing begin/end entries, forgets every playing id and lets the
  // soundbanks go; the entries stay.
  void Shutdown();

  // Entries; a null emitter gives a handle with id -1.
  static AudioEmitterHandle CreateEvent(AudioEmitter* emitter, const oStringA& name, uint32_t flags);
  static AudioEmitterHandle CreateRtpc(AudioEmitter* emitter, const AudioRtpcDesc& desc);
  static AudioEmitterHandle CreateSwitch(AudioEmitter* emitter, const oStringA& group);

  // 1 when the entry became StartRequested, 0 when refused or unknown.
  int32_t StartEvent(uint32_t id);
  // 1 when the id exists (an active entry becomes StopRequested).
  int32_t StopEvent(uint32_t id);
  bool IsEventActive(uint32_t id) const;
  void DestroyEvent(uint32_t id);
  // 1 when the id exists.
  int32_t SetRtpc(float value, uint32_t id);
  int32_t SetRtpcOverTime(float value, uint32_t id, float dt);
  void DestroyRtpc(uint32_t id);
  // 1 when the id exists; an equal state changes nothing.
  int32_t SetSwitch(uint32_t id, const oStringA& state);
  void DestroySwitch(uint32_t id);

  State GetState() const { return state_; }
  bool BanksReady() const { return banksReady_; }
  const AudioEmitterDesc& Desc() const { return desc_; }
  const oStringA& ObjectName() const { return objectName_; }
  uint32_t CreationFlags() const { return creationFlags_; }
  AudioObject* Object() const { return object_; }
  const oMatrix44& WorldTransform() const { return world_; }
  const oVector4& Velocity() const { return velocity_; }
  const oMatrix44& LocalTransform() const { return local_; }
  void SetLocalTransform(const oMatrix44& local) { local_ = local; }
  const KinematicOutput* AttachNode() const { return attachNode_; }
  void SetAttachNode(const KinematicOutput* node) { attachNode_ = node; }
  const AudioEmitterEvent* FindEvent(uint32_t id) const;
  const AudioEmitterRtpc* FindRtpc(uint32_t id) const;
  const AudioEmitterSwitch* FindSwitch(uint32_t id) const;

 private:
  void FlushEvents();
  void ForgetPlayingId(AudioEmitterEvent& entry);
  void ReleaseObject();

  uint32_t references_ = 0;
  const KinematicOutput* attachNode_ = nullptr;
  oMatrix44 local_ = oMatrix44::Identity();
  IItemDatabase* items_;
  IAudioService* audio_;
  AudioEmitterDesc desc_;
  AudioObject* object_ = nullptr;
  oStringA objectName_;
  uint32_t creationFlags_ = kObjectFlags;
  oMatrix44 world_ = oMatrix44::Identity();
  oVector4 velocity_{0.0f, 0.0f, 0.0f, 0.0f};
  oHashMap<uint32_t, AudioEmitterEvent> events_;
  uint32_t nextEvent_ = 0;
  oHashMap<uint32_t, AudioEmitterRtpc> rtpcs_;
  uint32_t nextRtpc_ = 0;
  oHashMap<uint32_t, AudioEmitterSwitch> switches_;
  uint32_t nextSwitch_ = 0;
  State state_ = kInactive;
  bool banksReady_ = false;
};

class AudioEmitterGroup;

// One entry of a group: a handle per member, in member order.
class AudioEmitterGroupHandle {
 public:
  AudioEmitterGroupHandle() = default;
  AudioEmitterGroupHandle(int32_t id, AudioEmitterGroup* group);

  bool IsValid() const { return id_ != -1; }
  int32_t Id() const { return id_; }

  // Applied to every member handle that has an id, in member order.
  void StartEvent() const;
  void StopEvent() const;
  // True when any member's event is active.
  bool IsEventActive() const;
  // Every member emitter has its soundbanks loaded (false for an empty
  // handle).
  bool IsLoaded() const;
  void SetRtpc(float value) const;
  void SetRtpcOverTime(float value, float dt) const;
  void SetSwitch(const oStringA& state) const;
  // Stops every member event, then destroys them; empties the handle.
  void DestroyEvent();
  void DestroyRtpc();
  void DestroySwitch();

 private:
  // A copy of the entry's handles (the entry may change during a call).
  std::vector<AudioEmitterHandle> Members(int kind) const;

  int32_t id_ = -1;
  CountedPtr<AudioEmitterGroup> group_;
};

// A set of emitters addressed as one. It has no name of its own: the
// emitter manager keeps groups by name. Members may be empty references.
class AudioEmitterGroup {
 public:
  using Entry = std::vector<AudioEmitterHandle>;
  enum Kind { kEvents, kRtpcs, kSwitches };

  AudioEmitterGroup() = default;
  AudioEmitterGroup(const AudioEmitterGroup&) = delete;
  AudioEmitterGroup& operator=(const AudioEmitterGroup&) = delete;

  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }

  void AddMember(AudioEmitter* emitter) { members_.emplace_back(emitter); }
  const std::vector<CountedPtr<AudioEmitter>>& Members() const { return members_; }
  // No member emitter is Inactive.
  bool AllActivated() const;
  // Every member emitter has its soundbanks loaded.
  bool AllLoaded() const;

  // One entry on every member, in member order; a null group gives id -1.
  static AudioEmitterGroupHandle CreateEvent(AudioEmitterGroup* group, const oStringA& name, uint32_t flags);
  static AudioEmitterGroupHandle CreateRtpc(AudioEmitterGroup* group, const AudioRtpcDesc& desc);
  static AudioEmitterGroupHandle CreateSwitch(AudioEmitterGroup* group, const oStringA& groupName);

  // The member handles of an entry (null when the id is unknown).
  const Entry* Find(Kind kind, uint32_t id) const;
  // Frees an entry (its handles are released).
  void Erase(Kind kind, uint32_t id);

 private:
  uint32_t references_ = 0;
  std::vector<CountedPtr<AudioEmitter>> members_;
  oHashMap<uint32_t, Entry> tables_[3];
  uint32_t next_[3] = {0, 0, 0};
};
