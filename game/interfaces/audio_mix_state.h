// IAudioMixState: the ship's sound mix as its devices nudge it: weapon use,
// the end of the last beam, a pulse emitter's emission and the scanner's
// sounds (start, progress, completion, cancellation and stop). Declared
// minimal here for the audio mix to implement; every operation defaults to
// nothing. Game thread.
#pragma once

class IAudioMixState {
 public:
  static constexpr const char* kInterfaceName = "IAudioMixState";

  virtual void NotifyWeaponUse() {}
  virtual void StopBeamSound() {}
  virtual void SignalPulse() {}
  virtual void ScanStarted(float progress) { (void)progress; }
  virtual void ScanProgress(float progress) { (void)progress; }
  virtual void ScanCompleted() {}
  virtual void ScanCancelled() {}
  virtual void ScanStopped() {}

 protected:
  ~IAudioMixState() = default;
};
