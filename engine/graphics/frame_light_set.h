// FrameLightSet: the frame's lights as the application's render phase hands
// them over: at most 32 lights kept, each copied with a derived four-float
// entry, the position of the key light (light `index`), the OR of the
// lights' kind flags, the caller's index and value, a global counter and a
// scale from the key light's half-angle. The kept lights' two entry arrays
// are copies the set owns, so the caller's lights need not outlive it.
//
// Threads: the RunLoop thread. Bad input: lights beyond 32 are dropped; an
// index outside the kept lights gives no key light (position zero, scale
// (1, 1, 1, 1)) instead of reading past them; a null list keeps nothing;
// an entry array without entries (a null pointer) is kept empty.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "src/core/maths/matrix.h"

struct FrameLight {
  oMatrix44 transform;  // rows; the translation is the position
  const oVector4* entries[2] = {nullptr, nullptr};
  uint32_t entryCounts[2] = {0, 0};
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t flagBits = 0;  // three flag bits
  uint32_t kindFlags = 0;
  uint32_t options = 0;
  oVector4 firstVector;  // its w scales the derived entry
  float halfAngle = 0.0f;
  // What the meshes' light masks read: the light's kind, its mask bit, two
  // flags (bit 0 of each: A lights mesh lists, B single meshes) and the
  // planes that bound what it reaches.
  int32_t kind = 0;
  uint32_t maskBit = 0;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  FrustumPlanes planes;
};

class FrameLightSet {
 public:
  static constexpr uint32_t kCapacity = 32;
  static constexpr uint32_t kSpotKindMask = 0x7ff0;
  static constexpr uint32_t kWideKind = 0x10;
  static constexpr uint32_t kEntryOption = 8;

  // Builds the set; `value`'s x scales the key light's scale by (2 - x).
  void Build(const FrameLight* lights, uint32_t count, uint32_t index, const oVector4& value);

  // The global counter stored with each set.
  static void SetGlobalCounter(uint32_t counter);

  uint32_t Count() const { return count_; }
  const FrameLight& Light(uint32_t i) const { return lights_[i]; }
  const oVector4& Entry(uint32_t i) const { return entries_[i]; }
  bool HasKeyLight() const { return hasKeyLight_; }
  const oVector4& Position() const { return position_; }
  const oVector4& Scale() const { return scale_; }
  uint32_t KindFlags() const { return kindFlags_; }
  uint32_t Index() const { return index_; }
  const oVector4& Value() const { return value_; }
  uint32_t Counter() const { return counter_; }

 private:
  FrameLight lights_[kCapacity];
  std::vector<oVector4> entryStore_[kCapacity][2];
  oVector4 entries_[kCapacity];
  uint32_t count_ = 0;
  bool hasKeyLight_ = false;
  oVector4 position_;
  oVector4 scale_;
  uint32_t kindFlags_ = 0;
  uint32_t index_ = 0;
  oVector4 value_;
  uint32_t counter_ = 0;
};
