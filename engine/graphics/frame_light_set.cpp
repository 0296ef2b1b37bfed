/*
 * Build takes a snapshot of the caller's lights: it copies them and their entry arrays, derives
 * one four-float entry per light, then works out position and scale from the copy at `index`. Each
 * call replaces the previous set. The counter is a file-wide atomic sampled once per Build, so a
 * SetGlobalCounter call shows up in sets built after it.
 */
#include "engine/graphics/frame_light_set.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_counter{0};
constexpr float kPi = 3.14159265358979f;
}  // namespace

void FrameLightSet::SetGlobalCounter(uint32_t counter) { g_counter.store(counter, std::memory_order_relaxed); }

void FrameLightSet::Build(const FrameLight* lights, uint32_t count, uint32_t index, const oVector4& value) {
  count_ = lights != nullptr ? (count < kCapacity ? count : kCapacity) : 0;
  kindFlags_ = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const FrameLight& light = lights[i];
    lights_[i] = light;
    lights_[i].flagBits = light.flagBits & 7u;
    for (int k = 0; k < 2; ++k) {
      std::vector<oVector4>& store = entryStore_[i][k];
      if (light.entries[k] != nullptr) {
        store.assign(light.entries[k], light.entries[k] + light.entryCounts[k]);
      } else {
        store.clear();
      }
      // The struct copy above still holds the caller's pointers; redirecting them to the owned
      // store is what lets the set outlive its input.
      lights_[i].entries[k] = store.data();
      lights_[i].entryCounts[k] = static_cast<uint32_t>(store.size());
    }
    const float factor = (light.kindFlags & kWideKind) != 0 ? 4.0f : 2.0f;
    if ((light.kindFlags & kSpotKindMask) != 0 && (light.options & kEntryOption) != 0) {
      const float w = light.firstVector.Lane(3);
      entries_[i] = oVector4(w * factor, w, w, w);
    } else {
      entries_[i] = oVector4(0.002f, 0.0f, 0.0f, 0.0f);
    }
    kindFlags_ |= light.kindFlags;
  }
  index_ = index;
  value_ = value;
  counter_ = g_counter.load(std::memory_order_relaxed);
  // The key light is one of the kept lights; an index past them would read
  // beyond the list, so the set then has no key light.
  hasKeyLight_ = index < count_;
  scale_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  if (!hasKeyLight_) {
    position_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  const oVector4& p = lights_[index].transform.translation;
  position_ = oVector4(p.Lane(0), p.Lane(1), p.Lane(2), 0.0f);
  float angle = lights_[index].halfAngle;
  if (angle > kPi / 2.0f) angle = kPi / 2.0f;
  if (angle < kPi / 6.0f) angle = kPi / 6.0f;
  // The clamped angle maps 30 to 90 degrees linearly onto 0.75 to 1.25: 60 degrees with x = 1
  // gives (0.75 + 0.25) * 1 = 1.
  const float s = (0.75f + (angle - kPi / 6.0f) / (kPi / 3.0f) * 0.5f) * (2.0f - value.Lane(0));
  scale_ = oVector4(s, 1.0f, 1.0f, 1.0f);
}
