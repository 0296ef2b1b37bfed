// IAudioGlobalEventControl: the game flow's and the ship voice's way to the
// audio's global events: two modes, each a begin/end pair of which at most
// one plays, and three plain events, all posted on the audio service's
// global object. A listener (one at a time, not owned) hears of the first
// mode's begin and of the second and third events. Game thread.
#pragma once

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
