// ICountermeasureAudio: how a countermeasure mount's code (chaff, ECM and
// the like) hands its sound up to four channels, each switched on or off
// with a value (CountermeasureAudioComponent). Game thread.
#pragma once

class ICountermeasureAudio {
 public:
  static constexpr const char* kInterfaceName = "ICountermeasureAudio";

  virtual void UpdateChannel0(float value, bool on) = 0;
  virtual void UpdateChannel1(float value, bool on) = 0;
  virtual void UpdateChannel2(float value, bool on) = 0;
  virtual void UpdateChannel3(float value, bool on) = 0;

 protected:
  ~ICountermeasureAudio() = default;
};
