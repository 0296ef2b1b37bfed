// CockpitUISettings: the cockpit object's settings record as resource data
// lays it out (136 bytes after which nothing is read), with its screen
// definitions (36 bytes each), scale entries (8), effect values (68),
// glitch profiles (96) and overlay entries (12). Pointer slots are 32-bit
// arena slots.
//
// CockpitSettingsReader checks a block before anything of it is used:
// every slot must point inside the block, every array (count x size, in
// 64 bits) must lie inside it and every text must end inside it. A screen
// definition failing a check is skipped with a log line; a glitch profile
// list or scale table failing its check reads as empty; a record shorter
// than its fields reads as no record. Any thread (it only reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/memory/ptr32.h"

struct ScreenEffectValues {
  float tint[3];
  float cloudScale;
  float cloudTile[2];
  float cloudTintA[4];
  float cloudTintB[4];
  float parallaxDesaturate;
  float parallaxLerp;
  float parallaxScale;
};
static_assert(sizeof(ScreenEffectValues) == 68);
static_assert(offsetof(ScreenEffectValues, cloudTintA) == 24);
static_assert(offsetof(ScreenEffectValues, parallaxScale) == 64);

struct ScreenGlitchProfile {
  ScreenEffectValues values;
  float velocityA[2];
  float velocityB[2];
  float fadeIn;
  float hold;
  float fadeOut;
};
static_assert(sizeof(ScreenGlitchProfile) == 96);
static_assert(offsetof(ScreenGlitchProfile, fadeIn) == 84);

struct CockpitScaleEntry {
  Ptr32<const char> name;
  float scale;
};
static_assert(sizeof(CockpitScaleEntry) == 8);

struct CockpitOverlayEntry {
  Ptr32<const char> model;
  int32_t visibilityBit;  // -1: always
  int32_t exclusive;
};
static_assert(sizeof(CockpitOverlayEntry) == 12);

struct CockpitScreenDef {
  Ptr32<const char> model;
  Ptr32<const char> movie;
  Ptr32<const CockpitOverlayEntry> overlays;
  uint32_t overlayCount;
  Ptr32<const char> node;
  Ptr32<const char> alternateNode;
  Ptr32<const char> fallbackNode;
  Ptr32<const char> alternateFallbackNode;
  Ptr32<const char> audioName;
};
static_assert(sizeof(CockpitScreenDef) == 36);

struct CockpitUISettings {
  uint8_t header[8];
  Ptr32<const char> radarNode;
  float radarScale;
  Ptr32<const char> cockpitItem;
  Ptr32<const CockpitScreenDef> screens;
  uint32_t screenCount;
  Ptr32<const CockpitScaleEntry> scales;
  uint32_t scaleCount;
  ScreenEffectValues baseValues;
  Ptr32<const ScreenGlitchProfile> glitchProfiles;
  uint32_t glitchProfileCount;
  float guiBrightnessFloor;
  float amberFloor;
  float velocityA[2];
  float velocityB[2];
};
static_assert(sizeof(CockpitUISettings) == 136);
static_assert(offsetof(CockpitUISettings, screens) == 20);
static_assert(offsetof(CockpitUISettings, baseValues) == 36);
static_assert(offsetof(CockpitUISettings, glitchProfiles) == 104);
static_assert(offsetof(CockpitUISettings, guiBrightnessFloor) == 112);
static_assert(offsetof(CockpitUISettings, velocityB) == 128);

// One overlay of a checked definition (an empty model name: none).
struct CheckedOverlay {
  const char* model;
  int32_t visibilityBit;
  bool exclusive;
};

// A definition whose slots all passed; optional texts are null.
struct CheckedScreenDef {
  const char* model;
  const char* movie;
  std::vector<CheckedOverlay> overlays;
  const char* node;
  const char* alternateNode;
  const char* fallbackNode;
  const char* alternateFallbackNode;
  const char* audioName;
};

class CockpitSettingsReader {
 public:
  // Texts longer than this are taken as unterminated.
  static constexpr size_t kMaxText = 256;

  CockpitSettingsReader(const void* data, uint32_t bytes);

  // The record, or null when the block is shorter than it.
  const CockpitUISettings* Settings() const { return settings_; }
  // A text slot: null for a null slot; `ok` false when the slot points
  // outside the block or its text does not end inside it.
  const char* Text(Ptr32<const char> slot, bool* ok) const;
  // `count` records of T at the slot inside the block; null for none or a
  // failed check.
  template <class T>
  const T* Array(Ptr32<const T> slot, uint32_t count) const {
    if (count == 0) return nullptr;
    return static_cast<const T*>(Span(slot.Offset(), slot.Get(), uint64_t{count} * sizeof(T), alignof(T)));
  }

  // The definitions that pass, in order; each one that fails is logged and
  // left out.
  std::vector<CheckedScreenDef> Screens() const;
  // The glitch profiles (empty when the list fails its check).
  const ScreenGlitchProfile* GlitchProfiles(uint32_t* count) const;
  // The scale of a screen name (letter case ignored, the last match wins;
  // 1 by default or when the table fails its check).
  float ScaleOf(const char* screenName) const;
  // The item name of the cockpit models (null: none).
  const char* CockpitItem() const;
  const char* RadarNode() const;

 private:
  const void* Span(uint32_t offset, const void* target, uint64_t bytes, size_t alignment) const;
  bool Check(const CockpitScreenDef& def, uint32_t index, CheckedScreenDef* out) const;

  const uint8_t* base_;
  uint32_t bytes_;
  const CockpitUISettings* settings_ = nullptr;
};
