// HullWear: how worn a ship's hull looks and is: a wear total and three
// wear kinds (dirt, fade, layer wear), each in fixed point from 0 to FULL
// (0xFFFFFE00, the largest multiple of 512 below 2^32, exact as a float),
// read back through the wear scale A and the wear capacity B of the
// defence system's settings. Adding wear saturates at FULL; the kinds'
// fraction sums the three kinds without overflow.
//
// The three shader values the hull's material reads follow the kinds:
// "pDirtLevelScale" = dirt x 1.2 + 0.3, "pFadeLevelScale" = fade,
// "pLayerMaskCutoff" = 0.95 - layer x 0.9 (each kind clamped to 0..1); a
// value is written only when it changes, and each write counts.
//
// Owned by one defence system; game thread. Kinds read from a peer above
// FULL read FULL.
#pragma once

#include <cstdint>

class HullWear {
 public:
  static constexpr uint32_t kFull = 0xFFFFFE00u;
  static constexpr uint32_t kKinds = 3;

  struct ShaderValue {
    const char* name;
    float value = 0.0f;
    uint32_t changes = 1;
  };

  HullWear();

  // Scale and capacity (settings words 24 and 28).
  void SetScale(float scale, float capacity) {
    scale_ = scale;
    capacity_ = capacity;
  }

  void AddWear(float amount, int32_t kind);
  void SetWearKindsTotal(float fraction);
  void SetWear(float total, float dirt, float fade, float layer);
  void SetWearTotal(float value);
  void RandomiseWearKinds(float fraction);
  void ClearWearKinds();
  // The kinds' fraction clamped to 0..1, and unclamped.
  float GetWearKindsFraction() const;
  float WearKindsFraction() const;
  // Kind 0, 1 or 2 (not clamped); 0 for any other.
  float GetWearKind(int32_t kind) const;
  float GetWearTotalFraction() const;

  // Recomputes the three shader values from the kinds.
  void UpdateShaderValues();
  const ShaderValue& Shader(uint32_t index) const { return shader_[index]; }

  uint32_t Total() const { return total_; }
  uint32_t Kind(uint32_t kind) const { return kinds_[kind] > kFull ? kFull : kinds_[kind]; }
  // The kinds as replicated members (read back through Kind).
  uint32_t* KindMember(uint32_t kind) { return &kinds_[kind]; }

 private:
  // value / capacity x FULL for a value clamped to 0..capacity, truncated.
  uint32_t FromCapacity(float value) const;

  float scale_ = 0.0f;
  float capacity_ = 0.0f;
  uint32_t total_ = 0;
  uint32_t kinds_[kKinds] = {0, 0, 0};
  ShaderValue shader_[3];
};
