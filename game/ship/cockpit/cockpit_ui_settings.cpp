/*
 * Turns the 32-bit slots of a settings block into pointers known to lie inside that block, or into
 * null. Text() and the header's Array() both leave the range and alignment decision to Span(), and
 * the record's accessors build on those two. Nothing is copied out of the block except the
 * pointers, so the block must outlive every text and profile handed out.
 */
#include "game/ship/cockpit/cockpit_ui_settings.h"

#include <strings.h>

#include <cstring>

#include "engine/replication/object_log.h"

CockpitSettingsReader::CockpitSettingsReader(const void* data, uint32_t bytes)
    : base_(static_cast<const uint8_t*>(data)), bytes_(data != nullptr ? bytes : 0) {
  if (base_ != nullptr && bytes_ >= sizeof(CockpitUISettings)) {
    settings_ = reinterpret_cast<const CockpitUISettings*>(base_);
  }
}

const void* CockpitSettingsReader::Span(uint32_t offset, const void* target, uint64_t bytes, size_t alignment) const {
  if (offset == 0 || target == nullptr || base_ == nullptr) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(target);
  const auto begin = reinterpret_cast<uintptr_t>(base_);
  if (at < begin || at % alignment != 0) return nullptr;
  const uint64_t start = at - begin;
  // Subtracting only after start is known to fit keeps the test from wrapping. In a 136-byte
  // block, 36 bytes at offset 100 pass, since exactly 36 are left; at offset 104 only 32 are left
  // and the span is refused.
  if (start > bytes_ || bytes > bytes_ - start) return nullptr;
  return target;
}

const char* CockpitSettingsReader::Text(Ptr32<const char> slot, bool* ok) const {
  *ok = true;
  if (slot.IsNull()) return nullptr;
  const char* text = static_cast<const char*>(Span(slot.Offset(), slot.Get(), 1, 1));
  if (text != nullptr) {
    // The terminator must come before both the block's end and kMaxText bytes. A text starting at
    // byte 130 of a 136-byte block has 6 bytes to search, so it can hold 5 characters at most.
    const size_t left = bytes_ - static_cast<size_t>(reinterpret_cast<const uint8_t*>(text) - base_);
    if (std::memchr(text, '\0', left < kMaxText ? left : kMaxText) != nullptr) return text;
  }
  *ok = false;
  return nullptr;
}

bool CockpitSettingsReader::Check(const CockpitScreenDef& def, uint32_t index, CheckedScreenDef* out) const {
  bool ok = true;
  // Text() overwrites its flag on each call, so each result is folded into ok before the next
  // call. A null slot leaves the flag true and counts as an absent text.
  bool each = true;
  out->model = Text(def.model, &each);
  ok &= each;
  out->movie = Text(def.movie, &each);
  ok &= each;
  out->node = Text(def.node, &each);
  ok &= each;
  out->alternateNode = Text(def.alternateNode, &each);
  ok &= each;
  out->fallbackNode = Text(def.fallbackNode, &each);
  ok &= each;
  out->alternateFallbackNode = Text(def.alternateFallbackNode, &each);
  ok &= each;
  out->audioName = Text(def.audioName, &each);
  ok &= each;
  const CockpitOverlayEntry* overlays = Array(def.overlays, def.overlayCount);
  // Array() also answers null for a count of zero, so null is a failure only when entries were
  // announced.
  if (def.overlayCount != 0 && overlays == nullptr) ok = false;
  for (uint32_t i = 0; ok && i < def.overlayCount; ++i) {
    const char* model = Text(overlays[i].model, &each);
    ok &= each;
    out->overlays.push_back({model, overlays[i].visibilityBit, overlays[i].exclusive != 0});
  }
  if (!ok)
    ObjectLogFormat(1, "CockpitUIComponent: screen definition %u has a slot outside its settings; skipped", index);
  return ok;
}

std::vector<CheckedScreenDef> CockpitSettingsReader::Screens() const {
  std::vector<CheckedScreenDef> screens;
  if (settings_ == nullptr || settings_->screenCount == 0) return screens;
  const CockpitScreenDef* defs = Array(settings_->screens, settings_->screenCount);
  if (defs == nullptr) {
    ObjectLogFormat(1, "CockpitUIComponent: %u screen definitions lie outside the settings; none is built",
                    settings_->screenCount);
    return screens;
  }
  for (uint32_t i = 0; i < settings_->screenCount; ++i) {
    // A failed Check() can leave a partly filled definition, so each one starts fresh. Skipped
    // definitions close the gap: a position in the result need not equal the index in the
    // settings.
    CheckedScreenDef checked{};
    if (Check(defs[i], i, &checked)) screens.push_back(std::move(checked));
  }
  return screens;
}

const ScreenGlitchProfile* CockpitSettingsReader::GlitchProfiles(uint32_t* count) const {
  *count = 0;
  if (settings_ == nullptr) return nullptr;
  const ScreenGlitchProfile* profiles = Array(settings_->glitchProfiles, settings_->glitchProfileCount);
  if (profiles != nullptr) *count = settings_->glitchProfileCount;
  return profiles;
}

float CockpitSettingsReader::ScaleOf(const char* screenName) const {
  if (settings_ == nullptr || screenName == nullptr) return 1.0f;
  const CockpitScaleEntry* entries = Array(settings_->scales, settings_->scaleCount);
  if (entries == nullptr) return 1.0f;
  // A table with any slot outside the block counts as empty.
  std::vector<const char*> names(settings_->scaleCount);
  // All names are checked before any is compared, so a bad slot behind a match still gives 1.
  for (uint32_t i = 0; i < settings_->scaleCount; ++i) {
    bool ok = true;
    names[i] = Text(entries[i].name, &ok);
    if (!ok) return 1.0f;
  }
  float scale = 1.0f;
  for (uint32_t i = 0; i < settings_->scaleCount; ++i) {
    if (names[i] != nullptr && strcasecmp(names[i], screenName) == 0) scale = entries[i].scale;
  }
  return scale;
}

const char* CockpitSettingsReader::CockpitItem() const {
  bool ok = true;
  return settings_ != nullptr ? Text(settings_->cockpitItem, &ok) : nullptr;
}

const char* CockpitSettingsReader::RadarNode() const {
  bool ok = true;
  return settings_ != nullptr ? Text(settings_->radarNode, &ok) : nullptr;
}
