// The track pool manager: the music engine's score. It holds the loaded
// tracks, the track pools built from the "TrackPool" resources (kind
// "trkpl"), keeps one pool current, lets the start rules of the current
// pool's tracks start the music and carries a playing track over to a newly
// requested pool that shares it, or sends it to its exit section and keeps
// its pool pending until its own rules stop it.
//
// States (current pool C, pending pool P, transition flag F): silent (no
// C), idle (C plays nothing), playing, transition (F set, P's track still
// playing). Requests during a transition change C only.
//
// Bad input: pool resources are checked whole in their block (slots, counts,
// texts); a refused one builds no pool and gives "TrackPool '<name>':
// <reason>". Track names of a pool that are not loaded tracks are skipped.
//
// Game thread; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/music_track.h"

struct TrackPoolRecord {
  Ptr32<const char> name;
  Ptr32<const Ptr32<const char>> tracks;
  uint32_t trackCount;
  Ptr32<const uint32_t> hostileLevels;
  uint32_t hostileLevelCount;
};
static_assert(sizeof(TrackPoolRecord) == 20);

struct TrackPoolCheck {
  static constexpr const char* kTypeName = "TrackPool";
  static bool Check(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason);
};

class TrackPoolManager {
 public:
  TrackPoolManager(IAudioService* audio, IAudioConditionManager* conditions) : audio_(audio), conditions_(conditions) {}
  ~TrackPoolManager();
  TrackPoolManager(const TrackPoolManager&) = delete;
  TrackPoolManager& operator=(const TrackPoolManager&) = delete;
  // The services later tracks are built with.
  void Bind(IAudioService* audio, IAudioConditionManager* conditions) {
    audio_ = audio;
    conditions_ = conditions;
  }

  // A "Track" resource: builds the track and stores it under its name
  // (replacing an earlier one). False with "Track '<name>': <reason>" when
  // the resource is refused.
  bool AddTrack(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason);
  // A "TrackPool" resource, kept in arrival order until the pools are built.
  bool AddPool(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason);
  // Builds a pool from each kept pool resource in arrival order (a later
  // pool of a name replaces an earlier one) and marks the music ready.
  void BuildPools();
  bool IsReady() const { return built_; }

  void RequestPoolGroup(const oSymbol& pool);
  // The first pool (in pool order) that lists the level, when it is not
  // current; nothing when no pool lists it.
  void RequestPoolGroupByLevel(uint32_t level);
  bool IsTransitionPending() const { return transitionPending_; }
  bool CanAcceptRequest() const;
  void Update(float step);
  // Stops the music and empties every map; the music is not ready until the
  // pools are built again.
  void Reset();

  const oSymbol& CurrentPool() const { return current_; }
  const oSymbol& PendingPool() const { return pending_; }
  float Time() const { return time_; }
  MusicTrackPool* FindPool(const oSymbol& name) { return pools_.Find(name); }
  const MusicTrackPool* FindPool(const oSymbol& name) const { return pools_.Find(name); }
  // The pool of the name, else the current pool, else null.
  const MusicTrackPool* PoolOrCurrent(const oSymbol& name) const;
  MusicTrack* FindTrack(const oSymbol& name) const;
  const MusicNameMap<MusicTrackPool>& Pools() const { return pools_; }

 private:
  struct PoolData {
    uint32_t record;
  };
  MusicTrackPool& PoolFor(const oSymbol& name);
  void UpdatePool(MusicTrackPool& pool, float step, bool mayStart);
  void Request(MusicTrackPool& pool);

  IAudioService* audio_;
  IAudioConditionManager* conditions_;
  bool built_ = false;
  MusicNameMap<std::shared_ptr<MusicTrack>> tracks_;
  std::vector<PoolData> poolData_;
  MusicNameMap<MusicTrackPool> pools_;
  oSymbol current_;
  oSymbol pending_;
  float time_ = 0.0f;
  bool transitionPending_ = false;
};

// The seven option parameters of the music: global RTPCs that ramp between
// 0 and 1 at one unit a second when an option changes.
class MusicOptionParameters {
 public:
  static constexpr uint32_t kCount = 7;

  explicit MusicOptionParameters(IAudioService* audio) : audio_(audio) {}
  void Bind(IAudioService* audio) { audio_ = audio; }
  // Names and the current option words: each value starts at 1 when its
  // word is set, else 0.
  void Activate(const char* const* names, const uint32_t* options);
  // Ignored until activated: each target becomes 1 or 0 and its rate +1 or -1.
  void SetOptions(const uint32_t* options);
  // Each value moves towards its target, is clamped to [0, 1] and sent.
  void Update(float step);
  float Current(uint32_t i) const { return entries_[i].current; }
  bool IsActivated() const { return initialised_; }

 private:
  struct Entry {
    oStringA name;
    float current = 0.0f;
    float target = 0.0f;
    float rate = 0.0f;
  };
  IAudioService* audio_;
  Entry entries_[kCount];
  bool initialised_ = false;
};
