/*
 * Animates the cockpit screens' boot and glitch effects and reports them to the audio. Each screen
 * carries a boot clock that counts up to kBootLength, a glitch clock that counts down, and five
 * parameter blocks that UpdateScreen rewrites from these clocks. TriggerEffect starts effects
 * through Reboot and StartGlitch, which only set state; the next Update turns it into parameter
 * values. UpdateAudio then reads the clocks and the intensity stored by UpdateScreen, so it should
 * follow Update in a frame.
 */
#include "game/ship/cockpit/cockpit_screens.h"

#include <algorithm>
#include <cmath>

#include "game/hud/cockpit_panel.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/radar_display.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace cockpit_screens {
// Indices into a screen's blocks array; MakeScreen fills all five and UpdateScreen uses the same
// numbers.
enum Block : uint32_t { kBoot0 = 0, kBoot1 = 1, kTint = 2, kCloud = 3, kOverlayCloud = 4 };

// The variant, 0 or 1, becomes the start value of both the named variant parameter and
// pEnableGlitch. The time starts at kBootLength, the value of a finished boot. UpdateScreen uses
// the found entries directly, so the names here and there must stay the same.
void MakeBootBlock(ScreenParamBlock& block, int32_t variant, const oSymbol& variantName) {
  const float time = CockpitScreens::kBootLength;
  const float shake1[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  const float shake2[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float mosaic = 0.999f;
  const float enable = static_cast<float>(variant);
  block.Add(variantName.Text() != nullptr ? variantName.Text() : "", 1, &enable);
  block.Add("pAnimationTime", 1, &time);
  block.Add("pRedComponentShakeDirection1", 4, shake1);
  block.Add("pRedComponentShakeDirection2", 4, shake2);
  block.Add("pMosaicPercentage", 1, &mosaic);
  block.Add("pEnableGlitch", 1, &enable);
}

// The lane counts must match those passed to SetLerped in UpdateScreen. The values stay zero until
// a glitch first writes them.
void MakeTintBlock(ScreenParamBlock& block) {
  const float zero[4] = {};
  block.Add("pGuiTint", 3, zero);
  block.Add("pCloudynessScale", 1, zero);
  block.Add("pCloudynessTile", 2, zero);
  block.Add("pCloudynessTintA", 4, zero);
  block.Add("pCloudynessTintB", 4, zero);
  block.Add("pParallaxDesaturate", 1, zero);
  block.Add("pParallaxLerp", 1, zero);
  block.Add("pParallaxScale", 1, zero);
}

void MakeCloudBlock(ScreenParamBlock& block) {
  const float zero[4] = {};
  const float one = 1.0f;
  block.Add("pCloudynessScrollA", 4, zero);
  block.Add("pCloudynessScrollB", 4, zero);
  block.Add("pNoiseOffset", 4, zero);
  block.Add("pNoiseScale", 1, zero);
  block.Add("pBackgroundAlpha", 1, zero);
  block.Add("pMinimalGuiFX", 1, &one);
}

// With a = 2, b = 6 and t = 0.25 the result is 3.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// At most four lanes fit the local array. The parameter copies as many lanes as it was added with,
// so the count passed here should equal that one; a name not in the block is ignored.
void SetLerped(ScreenParamBlock& block, const char* name, const float* a, const float* b, uint32_t lanes, float t) {
  float v[4] = {};
  for (uint32_t i = 0; i < lanes; ++i) v[i] = Lerp(a[i], b[i], t);
  if (ScreenParam* p = block.Find(name)) p->Set(v);
}

// Only the first two lanes carry the offset; the other two are zero because the parameters were
// added with four.
void WriteScroll(ScreenParamBlock& block, const float (&a)[2], const float (&b)[2], bool minimal) {
  const float scrollA[4] = {a[0], a[1], 0.0f, 0.0f};
  const float scrollB[4] = {b[0], b[1], 0.0f, 0.0f};
  if (ScreenParam* p = block.Find("pCloudynessScrollA")) p->Set(scrollA);
  if (ScreenParam* p = block.Find("pCloudynessScrollB")) p->Set(scrollB);
  if (ScreenParam* p = block.Find("pMinimalGuiFX")) p->Set(minimal ? 1.0f : 0.0f);
}

}  // namespace cockpit_screens

// The change count rises once per call, and only if some lane differs, so writing the same values
// again leaves it alone. The input must hold as many values as the parameter has lanes.
void ScreenParam::Set(const float* lanesIn) {
  bool changed = false;
  for (uint32_t i = 0; i < lanes; ++i) {
    if (value[i] != lanesIn[i]) {
      value[i] = lanesIn[i];
      changed = true;
    }
  }
  if (changed) ++changes;
}

ScreenParam* ScreenParamBlock::Find(const char* name) {
  const oSymbol symbol{oStringA(name)};
  for (ScreenParam& p : params) {
    if (p.name == symbol) return &p;
  }
  return nullptr;
}

// Duplicates are not checked: Find returns the first match, so a second entry of the same name
// would never be reached. The start values are stored without raising the change count.
ScreenParam& ScreenParamBlock::Add(const char* name, uint32_t lanes, const float* initial) {
  ScreenParam& p = params.emplace_back();
  p.name = oSymbol(oStringA(name));
  p.lanes = lanes;
  for (uint32_t i = 0; i < lanes; ++i) p.value[i] = initial[i];
  return p;
}

// A remainder at or below the threshold counts as no glitch, and StartGlitch may then begin a new
// one.
bool CockpitScreen::Glitching() const { return glitchRemaining > CockpitScreens::kGlitchThreshold; }

// A screen without a panel counts as visible, and one with a panel is hidden only if both shown
// flags are off.
bool CockpitScreen::PanelHidden() const { return panel != nullptr && !panel->shown[0] && !panel->shown[1]; }

// The remaining time runs down through fade-in, hold and fade-out. With a fade-in of 1, a hold of
// 2 and a fade-out of 2 it starts at 5: 4.5 gives 0.5 rising, 3 gives 1, and 1 gives 0.5 falling.
float CockpitScreens::GlitchIntensity(const ScreenGlitchProfile* profile, float remaining) {
  if (profile == nullptr) return 0.0f;
  const float in = profile->fadeIn, hold = profile->hold, out = profile->fadeOut;
  float intensity;
  if (remaining < out) {
    intensity = remaining / out;
  } else if (remaining > hold + out) {
    intensity = (in + hold + out - remaining) / in;
  } else {
    intensity = 1.0f;
  }
  // A zero fade divides to a non-number: no glitch shows then.
  if (std::isnan(intensity)) return 0.0f;
  return std::clamp(intensity, 0.0f, 1.0f);
}

float CockpitScreens::BootMosaic(float bootTime) {
  // A straight line that is kMosaicStart at kMosaicDelay and reaches kMosaicCap 1 / kMosaicRate
  // later; the clamp holds it there.
  const float mosaic = (bootTime - kMosaicDelay) * kMosaicRate * (kMosaicCap - kMosaicStart) + kMosaicStart;
  return std::clamp(mosaic, 0.0f, kMosaicCap);
}

// Keeps offsets in [0, 1): 1.25 gives 0.25 and -0.25 gives 0.75. A value that is not finite
// restarts at 0 instead of spoiling every later frame.
float CockpitScreens::Wrap(float x) {
  if (!std::isfinite(x)) return 0.0f;
  const float f = x - std::floor(x);
  // A tiny negative input such as -1e-9 rounds to exactly 1 after the subtraction, which would
  // leave the range.
  return f < 1.0f ? f : 0.0f;
}

CockpitScreen CockpitScreens::MakeScreen(const char* name, const char* audioName, const oSymbol& variant) {
  CockpitScreen screen;
  screen.name = oSymbol(oStringA(name != nullptr ? name : ""));
  screen.audioName = oStringA(audioName != nullptr ? audioName : "");
  cockpit_screens::MakeBootBlock(screen.blocks[cockpit_screens::kBoot0], 0, variant);
  cockpit_screens::MakeBootBlock(screen.blocks[cockpit_screens::kBoot1], 1, variant);
  cockpit_screens::MakeTintBlock(screen.blocks[cockpit_screens::kTint]);
  cockpit_screens::MakeCloudBlock(screen.blocks[cockpit_screens::kCloud]);
  cockpit_screens::MakeCloudBlock(screen.blocks[cockpit_screens::kOverlayCloud]);
  return screen;
}

// A screen of the same name is replaced in its place, state included. UpdateAudio announces the
// list once, so all screens should be added before its first call.
void CockpitScreens::Add(CockpitScreen screen) {
  if (CockpitScreen* existing = Find(screen.name)) {
    *existing = std::move(screen);
    return;
  }
  screens_.push_back(std::move(screen));
}

CockpitScreen* CockpitScreens::Find(const oSymbol& name) {
  for (CockpitScreen& screen : screens_) {
    if (screen.name == name) return &screen;
  }
  return nullptr;
}

void CockpitScreens::Update(const ScreenFrame& frame) {
  for (CockpitScreen& screen : screens_) UpdateScreen(screen, frame);
}

void CockpitScreens::UpdateScreen(CockpitScreen& screen, const ScreenFrame& frame) {
  using namespace cockpit_screens;
  screen.bootTime = std::min(screen.bootTime + frame.dt, kBootLength);
  screen.glitchRemaining = std::max(screen.glitchRemaining - frame.dt, 0.0f);
  const float intensity = GlitchIntensity(screen.glitch, screen.glitchRemaining);
  const uint8_t oldFlags = screen.flags;
  // The flags are rebuilt each frame, which drops the reboot request after one update; oldFlags
  // keeps it for the shake step below. Booting ends when the clock reaches kBootLength.
  screen.flags = screen.bootTime < kBootLength ? CockpitScreen::kBooting : 0;

  // Cloud layers: during a glitch the screen's layers move at the
  // profile's velocities as far as the intensity goes.
  float velocityA[2] = {frame.velocityA[0], frame.velocityA[1]};
  float velocityB[2] = {frame.velocityB[0], frame.velocityB[1]};
  if (screen.Glitching() && screen.glitch != nullptr) {
    for (int i = 0; i < 2; ++i) {
      velocityA[i] = Lerp(frame.velocityA[i], screen.glitch->velocityA[i], intensity);
      velocityB[i] = Lerp(frame.velocityB[i], screen.glitch->velocityB[i], intensity);
    }
  }
  for (int i = 0; i < 2; ++i) {
    // Offsets 0 and 1 follow the glitch velocities, while 2 and 3, for the overlay, keep the
    // frame's own, so a glitch does not disturb the overlay.
    screen.cloudOffsets[0][i] = Wrap(screen.cloudOffsets[0][i] + frame.dt * velocityA[i]);
    screen.cloudOffsets[1][i] = Wrap(screen.cloudOffsets[1][i] + frame.dt * velocityB[i]);
    screen.cloudOffsets[2][i] = Wrap(screen.cloudOffsets[2][i] + frame.dt * frame.velocityA[i]);
    screen.cloudOffsets[3][i] = Wrap(screen.cloudOffsets[3][i] + frame.dt * frame.velocityB[i]);
  }
  const float(&a)[2] = screen.cloudOffsets[0];
  const float(&b)[2] = screen.cloudOffsets[1];
  const float(&oa)[2] = screen.cloudOffsets[2];
  const float(&ob)[2] = screen.cloudOffsets[3];
  WriteScroll(screen.blocks[kCloud], a, b, frame.minimalGuiEffects);
  WriteScroll(screen.blocks[kOverlayCloud], oa, ob, frame.minimalGuiEffects);

  ScreenParamBlock& boot0 = screen.blocks[kBoot0];
  ScreenParamBlock& boot1 = screen.blocks[kBoot1];
  if (screen.Booting()) {
    const float mosaic = BootMosaic(screen.bootTime);
    const bool reboot = (oldFlags & CockpitScreen::kRebootRequested) != 0;
    float shake1[4] = {}, shake2[4] = {};
    // Shake directions are drawn only in the first update after a reboot request and stay in the
    // blocks for the rest of that boot. Later boot frames must not write the zeroed arrays.
    if (reboot) {
      const oVector4 low(-1.0f, -1.0f, -1.0f, -1.0f), high(1.0f, 1.0f, 1.0f, 1.0f);
      const oVector4 first = RandomVector2Range(low, high);
      const oVector4 second = RandomVector2Range(low, high);
      shake1[0] = first.x(), shake1[1] = first.y();
      shake2[0] = second.x(), shake2[1] = second.y();
    }
    boot0.Find("pAnimationTime")->Set(screen.bootTime);
    boot0.Find("pMosaicPercentage")->Set(mosaic);
    // Block 0 starts with this off, so it is switched on for the boot and off again below; block 1
    // keeps the 1 it was made with.
    boot0.Find("pEnableGlitch")->Set(1.0f);
    boot1.Find("pAnimationTime")->Set(screen.bootTime);
    boot1.Find("pMosaicPercentage")->Set(mosaic);
    if (reboot) {
      boot0.Find("pRedComponentShakeDirection1")->Set(shake1);
      boot1.Find("pRedComponentShakeDirection1")->Set(shake1);
      boot1.Find("pRedComponentShakeDirection2")->Set(shake2);
    }
  } else {
    boot0.Find("pEnableGlitch")->Set(0.0f);
  }

  // Blends from the base values at intensity 0 to the profile's at 1. Without base values the tint
  // stays as it was, though the cloud layers above still use the glitch velocities.
  if (screen.Glitching() && screen.hasSurfaces && screen.baseValues != nullptr && screen.glitch != nullptr) {
    const ScreenEffectValues& from = *screen.baseValues;
    const ScreenEffectValues& to = screen.glitch->values;
    ScreenParamBlock& tint = screen.blocks[kTint];
    SetLerped(tint, "pGuiTint", from.tint, to.tint, 3, intensity);
    SetLerped(tint, "pCloudynessScale", &from.cloudScale, &to.cloudScale, 1, intensity);
    SetLerped(tint, "pCloudynessTile", from.cloudTile, to.cloudTile, 2, intensity);
    SetLerped(tint, "pCloudynessTintA", from.cloudTintA, to.cloudTintA, 4, intensity);
    SetLerped(tint, "pCloudynessTintB", from.cloudTintB, to.cloudTintB, 4, intensity);
    SetLerped(tint, "pParallaxDesaturate", &from.parallaxDesaturate, &to.parallaxDesaturate, 1, intensity);
    SetLerped(tint, "pParallaxLerp", &from.parallaxLerp, &to.parallaxLerp, 1, intensity);
    SetLerped(tint, "pParallaxScale", &from.parallaxScale, &to.parallaxScale, 1, intensity);
  }
  // Kept for UpdateAudio, which reports it per screen.
  screen.glitchIntensity = intensity;
}

// Leaves the parameter blocks alone; the request flag makes the next UpdateScreen draw new shake
// directions.
void CockpitScreens::Reboot(CockpitScreen& screen) {
  screen.flags |= CockpitScreen::kBooting | CockpitScreen::kRebootRequested;
  screen.bootTime = 0.0f;
}

// A running glitch is left to finish rather than restarted. The screen keeps pointers to the
// chosen profile and the base values, and UpdateScreen reads the profile even after the glitch
// ends, so both must outlive the screen's use of them.
void CockpitScreens::StartGlitch(CockpitScreen& screen, const ScreenEffectValues* base,
                                 const ScreenGlitchProfile* profiles, uint32_t profileCount) {
  if (!screen.hasSurfaces || screen.Glitching() || profiles == nullptr || profileCount == 0) return;
  const ScreenGlitchProfile& profile = profiles[RandomIntRange(0, static_cast<int32_t>(profileCount) - 1)];
  screen.glitch = &profile;
  screen.baseValues = base;
  // Fades of 0.2 and 0.3 with a hold of 0.5 make a glitch of 1.0.
  screen.glitchRemaining = profile.fadeIn + profile.hold + profile.fadeOut;
}

void CockpitScreens::TriggerEffect(bool all, int32_t kind, const CockpitUISettings* settings,
                                   const ScreenGlitchProfile* profiles, uint32_t profileCount, IRadarDisplay* radar) {
  const auto n = static_cast<int32_t>(screens_.size());
  const ScreenEffectValues* base = settings != nullptr ? &settings->baseValues : nullptr;
  if (kind == 0) {
    if (all) {
      for (CockpitScreen& screen : screens_) Reboot(screen);
      if (radar != nullptr) radar->Reboot();
      return;
    }
    // The range includes n, which stands for the radar: with four screens the draw is 0 to 4, and
    // 4 reboots the radar. Without a radar that draw does nothing.
    const int32_t i = RandomIntRange(0, n);
    if (i < n) {
      Reboot(screens_[static_cast<size_t>(i)]);
    } else if (radar != nullptr) {
      radar->Reboot();
    }
  } else if (kind == 1) {
    if (all) {
      for (CockpitScreen& screen : screens_) StartGlitch(screen, base, profiles, profileCount);
    } else if (n > 0) {
      // The last index is n - 1 here, as the radar takes no part in glitches. A draw that lands on
      // a screen already glitching or without surfaces has no effect.
      StartGlitch(screens_[static_cast<size_t>(RandomIntRange(0, n - 1))], base, profiles, profileCount);
    }
  }
}

void CockpitScreens::UpdateAudio(IAudioCockpitControl& audio) {
  // Waits for the first screen, so an empty list does not use up the single announcement.
  if (!audioAnnounced_ && !screens_.empty()) {
    for (const CockpitScreen& screen : screens_) audio.AddScreen(screen.name, screen.audioName);
    audioAnnounced_ = true;
  }
  bool anyBoot = false, anyGlitch = false;
  float smallestBoot = 0.0f, longestGlitch = 0.0f, strongestGlitch = 0.0f;
  for (const CockpitScreen& screen : screens_) {
    const bool shown = !screen.PanelHidden();
    const bool booting = shown && screen.Booting();
    const bool glitching = shown && screen.Glitching();
    // Every screen is written on each call, so one that has finished or whose panel is hidden goes
    // back to 0.
    audio.SetScreenBoot(booting ? screen.bootTime : 0.0f, kBootLength, screen.name);
    audio.SetScreenGlitch(glitching ? screen.glitchIntensity : 0.0f, screen.name);
    if (booting) {
      // Finds the smallest boot time that is not zero, with zero reported only if all are zero.
      // Times of 0, 3 and 2 give 0, then 3, then 2.
      if (!anyBoot || (screen.bootTime != 0.0f && (smallestBoot == 0.0f || screen.bootTime < smallestBoot))) {
        smallestBoot = screen.bootTime;
      }
      anyBoot = true;
    }
    if (glitching) {
      anyGlitch = true;
      // The longest time and the strongest intensity are taken separately and may come from
      // different screens.
      longestGlitch = std::max(longestGlitch, screen.glitchRemaining);
      strongestGlitch = std::max(strongestGlitch, screen.glitchIntensity);
    }
  }
  // The cue is requested on every call while a visible screen boots; otherwise the time is set
  // back to zero.
  if (anyBoot) {
    audio.StartScreenBootCue();
    audio.SetScreenBootTimes(smallestBoot, kBootLength);
  } else {
    audio.SetScreenBootTimes(0.0f, kBootLength);
  }
  if (anyGlitch) {
    audio.StartScreenGlitchCue();
    audio.SetScreenGlitchTimes(longestGlitch, strongestGlitch);
  } else {
    audio.SetScreenGlitchTimes(0.0f, 0.0f);
  }
}
