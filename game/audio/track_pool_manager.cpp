/*
 * Checks pool records inside their resource block, builds the pools and moves the music from one
 * pool to the next. AddTrack and AddPool come first, then BuildPools links each pool to the tracks
 * loaded by then, and after that requests and Update do the work. A request switches current_ and,
 * when a playing track has to be led out, pending_; Update advances both pools until the outgoing
 * track is gone. MusicOptionParameters stands apart from this and ramps its own RTPCs.
 */
#include "game/audio/track_pool_manager.h"

#include <algorithm>
#include <cstring>

#include "game/interfaces/audio_service.h"

namespace track_pool_detail {

const uint8_t* PoolBytesAt(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

// Offsets are summed in 64 bits, so a huge count cannot wrap round and pass. For a block at 0x100
// of 0x40 bytes, offset 0x120 with 0x20 bytes ends at 0x140 and fits, while 0x21 bytes do not.
// Offset 0 counts as null and is refused.
bool InsideBlock(uint64_t offset, uint64_t bytes, uint32_t blockOffset, uint32_t blockBytes) {
  return offset != 0 && offset >= blockOffset && offset + bytes <= uint64_t{blockOffset} + blockBytes &&
         PoolBytesAt(static_cast<uint32_t>(offset)) != nullptr;
}

// The one-byte test makes sure that left is at least 1; the terminator may be the block's last
// byte.
bool TextInBlock(uint32_t offset, uint32_t blockOffset, uint32_t blockBytes) {
  if (!InsideBlock(offset, 1, blockOffset, blockBytes)) return false;
  const size_t left = static_cast<size_t>(uint64_t{blockOffset} + blockBytes - offset);
  return std::memchr(PoolBytesAt(offset), 0, left) != nullptr;
}

// The record's name when it is a text of the block, else "".
const char* NameInBlock(uint32_t record, uint32_t blockOffset, uint32_t blockBytes) {
  // Only the first word, the name's slot, has to be inside, so a record cut short after it can
  // still be named in the error.
  if (!InsideBlock(record, 4, blockOffset, blockBytes)) return "";
  uint32_t name;
  std::memcpy(&name, PoolBytesAt(record), 4);
  return TextInBlock(name, blockOffset, blockBytes) ? reinterpret_cast<const char*>(PoolBytesAt(name)) : "";
}

}  // namespace track_pool_detail

bool TrackPoolCheck::Check(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason) {
  using track_pool_detail::InsideBlock;
  using track_pool_detail::TextInBlock;
  auto fail = [&](const std::string& why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  if (!InsideBlock(record, sizeof(TrackPoolRecord), blockOffset, blockBytes)) {
    return fail("the pool record lies outside the block");
  }
  TrackPoolRecord p;
  std::memcpy(&p, track_pool_detail::PoolBytesAt(record), sizeof p);
  if (!TextInBlock(p.name.Offset(), blockOffset, blockBytes)) return fail("the name is unterminated");
  // A count of 0 skips the pointer check, which is harmless because BuildPools then never reads
  // through that pointer.
  if (p.trackCount != 0 && !InsideBlock(p.tracks.Offset(), uint64_t{p.trackCount} * 4, blockOffset, blockBytes)) {
    return fail(std::to_string(p.trackCount) + " track names run past the block");
  }
  for (uint32_t i = 0; i < p.trackCount; ++i) {
    uint32_t slot;
    // The whole slot array was checked above, so this offset stays in the block and cannot
    // overflow.
    std::memcpy(&slot, track_pool_detail::PoolBytesAt(p.tracks.Offset() + 4 * i), 4);
    if (!TextInBlock(slot, blockOffset, blockBytes))
      return fail("track name " + std::to_string(i) + " is unterminated");
  }
  if (p.hostileLevelCount != 0 &&
      !InsideBlock(p.hostileLevels.Offset(), uint64_t{p.hostileLevelCount} * 4, blockOffset, blockBytes)) {
    return fail(std::to_string(p.hostileLevelCount) + " hostile levels run past the block");
  }
  return true;
}

TrackPoolManager::~TrackPoolManager() { Reset(); }

bool TrackPoolManager::AddTrack(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason) {
  std::shared_ptr<MusicTrack> track = MusicTrack::Create(record, blockOffset, blockBytes, audio_, conditions_, reason);
  if (!track) return false;
  // Taken before the move below empties track.
  const oSymbol name = track->Name();
  // Pools that are already built share ownership of the track they were linked to, so they keep an
  // old track of this name until they are built again.
  tracks_.Put(name, std::move(track));
  return true;
}

bool TrackPoolManager::AddPool(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason) {
  std::string why;
  if (!TrackPoolCheck::Check(record, blockOffset, blockBytes, &why)) {
    if (reason != nullptr) {
      *reason = std::string(TrackPoolCheck::kTypeName) + " '" +
                track_pool_detail::NameInBlock(record, blockOffset, blockBytes) + "': " + why;
    }
    return false;
  }
  // Only the offset is kept. BuildPools reads the record again without checks, so the block must
  // stay in place and unchanged until then.
  poolData_.push_back({record});
  return true;
}

void TrackPoolManager::BuildPools() {
  for (const PoolData& data : poolData_) {
    const TrackPoolRecord* record = Ptr32<const TrackPoolRecord>::FromOffset(data.record).Get();
    MusicTrackPool pool;
    pool.name = oSymbol(oStringA(record->name.Get()));
    const Ptr32<const char>* names = record->tracks.Get();
    for (uint32_t i = 0; i < record->trackCount; ++i) {
      const oSymbol trackName{oStringA(names[i].Get())};
      // Tracks are looked up at this moment, so one added after the build does not join the pool.
      if (const std::shared_ptr<MusicTrack>* track = tracks_.Find(trackName)) pool.tracks.Put(trackName, *track);
    }
    const uint32_t* levels = record->hostileLevels.Get();
    for (uint32_t i = 0; i < record->hostileLevelCount; ++i) pool.hostileLevels.push_back(levels[i]);
    const oSymbol key = pool.name;
    pools_.Put(key, std::move(pool));
  }
  built_ = true;
}

// An unknown name gets an empty pool rather than an error: requesting it is valid, but no track
// can start there. Adding the entry may move the others, so pointers into pools_ have to be
// fetched after this call.
MusicTrackPool& TrackPoolManager::PoolFor(const oSymbol& name) {
  if (MusicTrackPool* pool = pools_.Find(name)) return *pool;
  MusicTrackPool empty;
  empty.name = name;
  return pools_.Put(name, std::move(empty));
}

void TrackPoolManager::Request(MusicTrackPool& pool) {
  pool.currentTime = 0.0f;
  pool.playCount += 1;
  current_ = pool.name;
}

void TrackPoolManager::RequestPoolGroup(const oSymbol& name) {
  // While an old track is still being led out, a new request replaces only the current pool:
  // whatever that pool had started is stopped, and pending_ stays as it is. A request for the
  // current pool also restarts it here, unlike below.
  if (transitionPending_) {
    if (MusicTrackPool* current = pools_.Find(current_)) {
      if (MusicTrack* track = current->CurrentTrack()) track->Stop();
      current->currentTime = 0.0f;
    }
    Request(PoolFor(name));
    return;
  }
  if (name == current_) return;
  if (current_.IsEmpty()) {
    Request(PoolFor(name));
    return;
  }
  // The requested entry first: making it may move the other entries.
  MusicTrackPool& requested = PoolFor(name);
  MusicTrackPool* current = pools_.Find(current_);
  MusicTrack* playing = current != nullptr ? current->CurrentTrack() : nullptr;
  if (playing != nullptr) {
    if (requested.tracks.Find(playing->Name()) != nullptr) {
      // The track moves to the requested pool: left named in the old one,
      // a later return there would update the track after it has stopped
      // instead of running the old pool's start rules.
      current->currentTime = 0.0f;
      requested.currentTrack = playing->Name();
      current->currentTrack = oSymbol();
      Request(requested);
    } else {
      // Saved before Request overwrites current_. With pool A playing and B requested, A becomes
      // pending and B current. From here on pending_ is set exactly while transitionPending_ is
      // true.
      pending_ = current_;
      transitionPending_ = true;
      Request(requested);
    }
    return;
  }
  if (current != nullptr) current->currentTime = 0.0f;
  Request(requested);
}

void TrackPoolManager::RequestPoolGroupByLevel(uint32_t level) {
  for (const auto& [name, pool] : pools_) {
    if (std::find(pool.hostileLevels.begin(), pool.hostileLevels.end(), level) == pool.hostileLevels.end()) continue;
    // The walk ends at the first pool that lists the level, even if that pool is already current
    // and nothing changes.
    if (name != current_) {
      const oSymbol chosen = name;
      RequestPoolGroup(chosen);
    }
    return;
  }
}

// During a transition a request is welcome only until the new pool has started a track.
// RequestPoolGroup does not test this itself, so it is up to the caller to ask.
bool TrackPoolManager::CanAcceptRequest() const {
  if (!transitionPending_) return true;
  const MusicTrackPool* current = pools_.Find(current_);
  return current == nullptr || current->CurrentTrack() == nullptr;
}

const MusicTrackPool* TrackPoolManager::PoolOrCurrent(const oSymbol& name) const {
  if (const MusicTrackPool* pool = pools_.Find(name)) return pool;
  if (current_.IsEmpty()) return nullptr;
  return pools_.Find(current_);
}

MusicTrack* TrackPoolManager::FindTrack(const oSymbol& name) const {
  const std::shared_ptr<MusicTrack>* track = tracks_.Find(name);
  return track != nullptr ? track->get() : nullptr;
}

void TrackPoolManager::UpdatePool(MusicTrackPool& pool, float step, bool mayStart) {
  pool.totalTime += step;
  pool.currentTime += step;
  // While a track plays, only that track is updated; the start rules wait until the pool is
  // silent.
  if (MusicTrack* track = pool.CurrentTrack()) {
    MusicRuleContext context{step, &pool, track, false};
    track->Update(context);
    return;
  }
  if (!mayStart) return;
  // A copy of the walk: a rule may not change the pool's map, but the
  // counted tracks stay alive whatever the actions do.
  std::vector<std::shared_ptr<MusicTrack>> tracks;
  tracks.reserve(pool.tracks.Size());
  for (const auto& [name, track] : pool.tracks) tracks.push_back(track);
  for (const std::shared_ptr<MusicTrack>& track : tracks) {
    if (track->HasStartRules()) track->EvaluateStartRules(step, &pool);
  }
}

// The current pool goes first, so a track it starts in this step can already steer the outgoing
// one below.
void TrackPoolManager::Update(float step) {
  time_ += step;
  if (!current_.IsEmpty()) {
    if (MusicTrackPool* current = pools_.Find(current_)) UpdatePool(*current, step, true);
  }
  if (!pending_.IsEmpty()) {
    MusicTrackPool* pending = pools_.Find(pending_);
    // The outgoing track has ended, or its pool is gone, so the transition is over and the current
    // pool stands alone.
    if (pending == nullptr || pending->CurrentTrack() == nullptr) {
      if (transitionPending_) {
        transitionPending_ = false;
        pending_ = oSymbol();
      }
      return;
    }
    UpdatePool(*pending, step, false);
  }
  if (!transitionPending_) return;
  MusicTrackPool* current = pools_.Find(current_);
  MusicTrack* next = current != nullptr ? current->CurrentTrack() : nullptr;
  // Until the new pool has a track, the old one plays on under its own rules.
  if (next == nullptr) return;
  MusicTrackPool* pending = pools_.Find(pending_);
  if (pending == nullptr) return;
  // This runs in each update in which both tracks exist, not just once per transition.
  if (MusicTrack* old = pending->CurrentTrack()) old->JumpToSection(next->TransitionMode());
  pending->currentTime = 0.0f;
}

void TrackPoolManager::Reset() {
  built_ = false;
  if (!current_.IsEmpty()) {
    if (MusicTrackPool* current = pools_.Find(current_)) {
      // Stopped before pools_ is cleared, because the track is found through its pool.
      if (MusicTrack* track = current->CurrentTrack()) track->Stop();
      current->currentTime = 0.0f;
    }
    current_ = oSymbol();
  }
  pending_ = oSymbol();
  transitionPending_ = false;
  pools_.Clear();
  poolData_.clear();
  tracks_.Clear();
}

// options must hold kCount words, and so must names unless it is null; a null name becomes empty.
// Value and target start equal, so nothing ramps until SetOptions.
void MusicOptionParameters::Activate(const char* const* names, const uint32_t* options) {
  for (uint32_t i = 0; i < kCount; ++i) {
    entries_[i].name = oStringA(names != nullptr && names[i] != nullptr ? names[i] : "");
    entries_[i].current = entries_[i].target = options[i] != 0 ? 1.0f : 0.0f;
  }
  initialised_ = true;
}

void MusicOptionParameters::SetOptions(const uint32_t* options) {
  if (!initialised_) return;
  for (uint32_t i = 0; i < kCount; ++i) {
    entries_[i].target = options[i] != 0 ? 1.0f : 0.0f;
    entries_[i].rate = options[i] != 0 ? 1.0f : -1.0f;
  }
}

void MusicOptionParameters::Update(float step) {
  if (step < 0.0f) return;
  for (Entry& e : entries_) {
    // The clamp below lands exactly on the target: 0.95 with a step of 0.1 gives 1.05, which
    // becomes 1 and stops the ramp. A step of 0 moves nothing but still sends the values.
    if (step > 0.0f && e.current != e.target) e.current += e.rate * step;
    e.current = std::clamp(e.current, 0.0f, 1.0f);
    if (audio_ != nullptr) audio_->SetGlobalRtpc(e.name, e.current);
  }
}
