// CockpitScreens: the cockpit's screens and the values computed for them
// each frame: the 4.5 s boot with its mosaic fade-in and red-channel shake,
// the glitch envelope that blends a screen's tint and cloud values towards
// a glitch profile, the scrolling cloud layers (offsets kept in [0, 1)),
// reboots and glitches of one or all screens, the dimming of the GUI and
// the amber lights, and the screen sounds' values.
//
// A screen shows a panel movie on a surface model (a model screen, with
// main, boot and glitch surfaces) or is a panel without a surface (a
// movie-only screen). The surfaces' shader values live in the screen's
// five parameter blocks; writing a different value bumps the parameter's
// change counter so the renderer pushes only what changed.
//
// Game thread for effects and the frame pass; the audio pass only reads.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ship/cockpit/cockpit_ui_settings.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class CockpitPanel;
class IAudioCockpitControl;
class IRadarDisplay;

// One shader parameter: up to four lanes, a change counter (1 at
// creation) and its name.
struct ScreenParam {
  oSymbol name;
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t lanes = 1;
  uint32_t changes = 1;
  // Stores the lanes that differ (exactly) and counts one change when any
  // did.
  void Set(const float* lanesIn);
  void Set(float x) { Set(&x); }
};

// A named block of parameters.
struct ScreenParamBlock {
  std::vector<ScreenParam> params;
  ScreenParam* Find(const char* name);
  ScreenParam& Add(const char* name, uint32_t lanes, const float* initial);
};

struct CockpitScreen {
  static constexpr uint8_t kBooting = 1;
  static constexpr uint8_t kRebootRequested = 2;

  CockpitPanel* panel = nullptr;
  oStringA node;
  // Model screens have the three surfaces.
  bool hasSurfaces = false;
  struct Overlay {
    bool resolved;
    int32_t visibilityBit;
    bool exclusive;
  };
  std::vector<Overlay> overlays;
  // boot variant 0, boot variant 1, tint, screen cloud, overlay cloud.
  ScreenParamBlock blocks[5];
  const ScreenEffectValues* baseValues = nullptr;
  const ScreenGlitchProfile* glitch = nullptr;
  float cloudOffsets[4][2] = {};
  float scale = 1.0f;
  float bootTime = 4.5f;
  float glitchRemaining = 0.0f;
  float glitchIntensity = 0.0f;
  uint8_t flags = 0;
  oSymbol name;
  oStringA audioName;

  bool Booting() const { return (flags & kBooting) != 0; }
  bool Glitching() const;
  // Neither of the panel's shown flags is set (a screen without a panel
  // counts as shown).
  bool PanelHidden() const;
};

// The values the frame pass hands every screen.
struct ScreenFrame {
  float velocityA[2];
  float velocityB[2];
  float dt;
  bool minimalGuiEffects;
};

class CockpitScreens {
 public:
  static constexpr float kBootLength = 4.5f;
  static constexpr float kMosaicDelay = 0.27777f;
  static constexpr float kMosaicRate = 2.0000002f;
  static constexpr float kMosaicStart = 0.9f;
  static constexpr float kMosaicCap = 0.999999f;
  static constexpr float kGlitchThreshold = 1e-5f;

  // The glitch envelope at `remaining` seconds (0 without a profile).
  static float GlitchIntensity(const ScreenGlitchProfile* profile, float remaining);
  // The mosaic share at a boot time.
  static float BootMosaic(float bootTime);
  // x - floor(x), kept below 1.
  static float Wrap(float x);
  // floor + (1 - floor) x d.
  static float Dimmed(float floor, float d) { return floor + (1.0f - floor) * d; }

  // A new screen (boot time 4.5, no glitch, flags 0) with its parameter
  // blocks; `variant` names the blocks' variant switch.
  static CockpitScreen MakeScreen(const char* name, const char* audioName, const oSymbol& variant);

  // Stored under its name (replacing a screen of the same name).
  void Add(CockpitScreen screen);
  void Clear() { screens_.clear(); }
  uint32_t Count() const { return static_cast<uint32_t>(screens_.size()); }
  CockpitScreen* Find(const oSymbol& name);
  std::vector<CockpitScreen>& All() { return screens_; }
  const std::vector<CockpitScreen>& All() const { return screens_; }

  // Every screen one frame on.
  void Update(const ScreenFrame& frame);
  static void UpdateScreen(CockpitScreen& screen, const ScreenFrame& frame);
  // A reboot (kind 0) or glitch (kind 1) of all screens or one random one;
  // the radar display reboots with all, and instead of a screen with the
  // chance 1/(n + 1).
  void TriggerEffect(bool all, int32_t kind, const CockpitUISettings* settings, const ScreenGlitchProfile* profiles,
                     uint32_t profileCount, IRadarDisplay* radar);
  // The screen sounds' values (screens announced once).
  void UpdateAudio(IAudioCockpitControl& audio);
  bool AudioAnnounced() const { return audioAnnounced_; }

 private:
  static void Reboot(CockpitScreen& screen);
  static void StartGlitch(CockpitScreen& screen, const ScreenEffectValues* base, const ScreenGlitchProfile* profiles,
                          uint32_t profileCount);

  std::vector<CockpitScreen> screens_;
  bool audioAnnounced_ = false;
};
