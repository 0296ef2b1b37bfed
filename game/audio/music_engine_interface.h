// IMusicEngine: the music engine's interface as the rest of the audio code
// calls it (the engine itself comes with the music subsystem). Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IMusicEngine {
 public:
  static constexpr const char* kInterfaceName = "IMusicEngine";

  // Seven flags (combat, supercruise, exploration, starport, docking,
  // stellar cartography, menu): whether that context's music may play.
  virtual void SetMusicContextFlags(const uint32_t* flags) = 0;

  // Playback as the music conditions ask it, by name. Times are seconds in
  // lane 0. A pool the engine does not hold is answered for its default
  // pool; an engine that plays nothing answers 0 and no section.
  virtual oVector4 TrackPoolTotalTime(const oStringA& pool) const {
    (void)pool;
    return oVector4::Zero();
  }
  virtual oVector4 TrackPoolCurrentTime(const oStringA& pool) const {
    (void)pool;
    return oVector4::Zero();
  }
  virtual uint32_t TrackPoolPlayCount(const oStringA& pool) const {
    (void)pool;
    return 0;
  }
  virtual oVector4 TrackTotalTime(const oStringA& track) const {
    (void)track;
    return oVector4::Zero();
  }
  virtual oVector4 TrackCurrentTime(const oStringA& track) const {
    (void)track;
    return oVector4::Zero();
  }
  virtual uint32_t TrackPlayCount(const oStringA& track) const {
    (void)track;
    return 0;
  }
  virtual oVector4 SectionTotalTime(const oStringA& track, const oStringA& section) const {
    (void)track;
    (void)section;
    return oVector4::Zero();
  }
  virtual oVector4 SectionCurrentTime(const oStringA& track, const oStringA& section) const {
    (void)track;
    (void)section;
    return oVector4::Zero();
  }
  virtual uint32_t SectionPlayCount(const oStringA& track, const oStringA& section) const {
    (void)track;
    (void)section;
    return 0;
  }
  // The section the track played before its current one; empty when none.
  virtual oStringA TrackPreviousSection(const oStringA& track) const {
    (void)track;
    return oStringA();
  }
  // Whether the track raised that callback since it was last cleared.
  virtual bool TrackHasEntryCallback(const oStringA& track) const {
    (void)track;
    return false;
  }
  virtual bool TrackHasExitCallback(const oStringA& track) const {
    (void)track;
    return false;
  }
  virtual bool TrackHasUserCallback(const oStringA& track) const {
    (void)track;
    return false;
  }
  virtual void ClearTrackEntryCallback(const oStringA& track) { (void)track; }
  virtual void ClearTrackExitCallback(const oStringA& track) { (void)track; }
  virtual void ClearTrackUserCallback(const oStringA& track) { (void)track; }

  // The engine's pool requests: ready once every track and pool is loaded;
  // a request is taken when no transition is pending or the newly requested
  // pool plays nothing yet; a level asks for the first pool listing it.
  virtual bool IsMusicReady() const { return false; }
  virtual bool IsTransitionPending() const { return false; }
  virtual bool CanAcceptRequest() const { return true; }
  virtual void RequestPoolGroup(const oStringA& pool) { (void)pool; }
  virtual bool HasCurrentPoolGroup() const { return false; }
  virtual bool IsTrackPoolPlaying(const oStringA& pool) const {
    (void)pool;
    return false;
  }
  virtual bool IsTrackPlaying(const oStringA& track) const {
    (void)track;
    return false;
  }
  virtual bool HasSection(const oStringA& track, const oStringA& section) const {
    (void)track;
    (void)section;
    return false;
  }
  virtual void RequestPoolGroupByLevel(uint32_t level) { (void)level; }

 protected:
  ~IMusicEngine() = default;
};
