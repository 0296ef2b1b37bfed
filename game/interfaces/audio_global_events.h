// IAudioGlobalEventControl: the game flow's and the ship voice's way to the
// audio's global events: two modes, each a begin/end pair of which at most
// one plays, and three plain events, all posted on the audio service's
// global object. A listener (one at a time, not owned) hears of the first
// mode's begin and of the second and third events. Game thread.
#pragma once

#include <vector>

#include "src/core/text/string.h"

class IAudioGlobalEventListener {
 public:
  virtual void OnModeXBegun() = 0;
  virtual void OnEvent3Posted() = 0;
  virtual void OnEvent2Posted() = 0;

 protected:
  ~IAudioGlobalEventListener() = default;
};

class IAudioGlobalEventControl {
 public:
  static constexpr const char* kInterfaceName = "IAudioGlobalEventControl";

  // Each begin ends both modes first.
  virtual void BeginModeX() = 0;
  virtual void BeginModeY() = 0;
  virtual void EndModes() = 0;
  virtual void PostEvent1() = 0;
  virtual void PostEvent2() = 0;
  virtual void PostEvent3() = 0;
  virtual void SetListener(IAudioGlobalEventListener* listener) = 0;
  virtual void ClearListener() = 0;

 protected:
  ~IAudioGlobalEventControl() = default;
};

// IAudioCueService: named cues for the user interface and the game flow,
// played on an emitter of the player's ship when it has one of the cue's
// key, else on the service's own audio object. Game thread.
class IAudioCueService {
 public:
  static constexpr const char* kInterfaceName = "IAudioCueService";

  struct Cue {
    oStringA event;
    oStringA key;
  };

  virtual void PlayCue(const oStringA& event, const oStringA& key) = 0;
  // Each cue with its key, or the default key when its own is empty.
  virtual void PlayCueList(const std::vector<Cue>& cues, const oStringA& defaultKey) = 0;

 protected:
  ~IAudioCueService() = default;
};
