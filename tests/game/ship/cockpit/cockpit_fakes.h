// Recording stand-ins for the cockpit's neighbours: the radar display and
// the cockpit's audio control (its screen calls as texts).
#pragma once

#include <string>
#include <vector>

#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/radar_display.h"
#include "tests/game/cockpit_audio_stub.h"

namespace cockpit_test {

// Power calls are kept in order, repeats included, while reboots are only counted, so their order
// relative to the power calls can't be read from here.
class RecordingRadar : public IRadarDisplay {
 public:
  virtual ~RecordingRadar() = default;
  void SetPowered(bool on) override { powered.push_back(on); }
  void Reboot() override { ++reboots; }
  std::vector<bool> powered;
  int reboots = 0;
};

// All overridden calls write to one list, so a test can check their order across methods. Calls
// not overridden here behave as in the stub.
class RecordingCockpitAudio : public CockpitAudioStub {
 public:
  virtual ~RecordingCockpitAudio() = default;
  bool IsInitialised() const override { return initialised; }
  void AddScreen(const oSymbol& screen, const oStringA& audioName) override {
    calls.push_back(std::string("add ") + screen.Text() + " " + audioName.Text());
  }
  void SetScreenBoot(float time, float length, const oSymbol& screen) override {
    // std::to_string prints a float with six decimals, so a time of 0.5 and a length of 2 end in
    // "0.500000/2.000000"; expected texts need the same digits.
    calls.push_back("boot " + std::string(screen.Text()) + " " + std::to_string(time) + "/" + std::to_string(length));
  }
  void SetScreenGlitch(float intensity, const oSymbol& screen) override {
    calls.push_back("glitch " + std::string(screen.Text()) + " " + std::to_string(intensity));
  }
  void StartScreenBootCue() override { calls.push_back("boot cue"); }
  void SetScreenBootTimes(float time, float length) override {
    calls.push_back("boot times " + std::to_string(time) + "/" + std::to_string(length));
  }
  void StartScreenGlitchCue() override { calls.push_back("glitch cue"); }
  void SetScreenGlitchTimes(float remaining, float intensity) override {
    calls.push_back("glitch times " + std::to_string(remaining) + "/" + std::to_string(intensity));
  }
  // Starts true; a test clears it to make IsInitialised report audio that isn't ready. The
  // recording goes on either way.
  bool initialised = true;
  std::vector<std::string> calls;
};

}  // namespace cockpit_test
