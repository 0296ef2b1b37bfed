// StarLightEntry: one star that lights a location, kept in the location's
// m_starLights list and kept current by the body code that made it. It
// turns the star's two colours, its blend and the viewer's distance into
// two directional lights: one for objects (casts shadows; a shadow slot
// candidate) and one for celestial bodies. The location ranks its star
// lights by sort key each frame and registers the brightest ones.
//
// Brightness scale, with x = distance, n = near, f = far:
//   t = clamp((f - x) / (f - n), 0, 1), s = t x ln(1 + n) / ln(1 + x),
// then the soft limits (above 1: 1 + ln s; above 1.5: 1.5 + ln(s - 0.5);
// above 1.85: 1.85 + ln(s - 0.85)) and the clamp to [minimum, maximum].
//
// Ownership: the list's purge frees the entry and both its lights (see
// PurgeStarLights); the entry itself never deletes them. A StarLightHandle
// holds the entry: one handle on each light and one on the hold count.
//
// Threads: the kernel thread (plain counts).
#pragma once

#include <cstdint>
#include <utility>

#include "galaxy/bodyrender/directional_light_entry.h"

class LightRegistrar;

struct StarLightEntry {
  // Both lights registered with the registrar (for objects and for bodies
  // as the location enables them); none at creation.
  explicit StarLightEntry(LightRegistrar* registrar);
  virtual ~StarLightEntry() = default;
  StarLightEntry(const StarLightEntry&) = delete;
  StarLightEntry& operator=(const StarLightEntry&) = delete;

  DirectionalLightEntry* ObjectLight() const { return subLights[0]; }
  DirectionalLightEntry* BodyLight() const { return subLights[1]; }

  // The per-frame update: the scaled colours, the current colour, both
  // lights' colours (the object light's times the intensity), the
  // luminance and the sort key.
  void Update(float dt);

  float currentColour[4] = {};
  float colourA[4] = {};
  float colourB[4] = {};
  float further[4] = {};
  float distance = 1.0f;
  float spareScale = 1.0f;
  float intensity = 1.0f;
  // Weight of colour A (1 gives A, 0 gives B).
  float blend = 0.5f;
  float blendSpare[3] = {0.5f, 0.5f, 0.5f};
  float nearDistance = 1.0f;
  float farDistance = 50.0f;
  float minimumScale = 0.2f;
  float maximumScale = 2.0f;
  // The background brightness curve's A, B and C.
  float backgroundCurve[3] = {1.5f, 0.1f, 0.5f};
  float brightnessScale = 1.0f;
  // Of the current colour times the intensity.
  float luminance = 1.0f;
  // Of the current colour alone.
  float sortKey = 1.0f;
  float spare = 1.0f;
  uint8_t finished = 0;
  // Object light (casts shadows), body light.
  DirectionalLightEntry* subLights[2];
  uint32_t zeroWords[4] = {};
  int32_t holdCount = 1;
};

// Stores the entry's brightness scale for its distance and writes colour x
// scale (all four lanes) to out.
void StarBrightnessScale(StarLightEntry& entry, const float colour[4], float out[4]);

// 0.3086 r + 0.6094 g + 0.082 b.
float StarLuminanceOf(const float colour[4]);

// One hold on a star light entry. Moves, never copies.
class StarLightHandle {
 public:
  StarLightHandle() = default;
  explicit StarLightHandle(StarLightEntry* entry) : entry_(entry) {
    if (entry_ == nullptr) return;
    ++entry_->subLights[0]->handleCount;
    ++entry_->subLights[1]->handleCount;
    ++entry_->holdCount;
  }
  ~StarLightHandle() { Reset(); }
  StarLightHandle(StarLightHandle&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
  StarLightHandle& operator=(StarLightHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      entry_ = std::exchange(other.entry_, nullptr);
    }
    return *this;
  }
  StarLightHandle(const StarLightHandle&) = delete;
  StarLightHandle& operator=(const StarLightHandle&) = delete;

  void Reset() {
    if (entry_ == nullptr) return;
    --entry_->subLights[0]->handleCount;
    --entry_->subLights[1]->handleCount;
    --entry_->holdCount;
    entry_ = nullptr;
  }
  StarLightEntry* Get() const { return entry_; }
  StarLightEntry* operator->() const { return entry_; }
  explicit operator bool() const { return entry_ != nullptr; }

 private:
  StarLightEntry* entry_ = nullptr;
};
