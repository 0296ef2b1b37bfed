// The light entries a location keeps in its lists: counted records with a
// common head (reference count: 1 is the list's own; handle count: one per
// handle given out; enabled byte), the point head shared by point, spot and
// beam lights, and the handle holders keep. An entry is destroyed only by
// the purge of its list, once nobody holds a handle and nobody else
// references it.
//
// Threads: the kernel thread only (plain counts).
#pragma once

#include <cstdint>
#include <utility>

struct LightEntry {
  LightEntry() = default;
  virtual ~LightEntry() = default;
  LightEntry(const LightEntry&) = delete;
  LightEntry& operator=(const LightEntry&) = delete;

  // Nobody holds a handle and only the list references it.
  bool IsUnheld() const { return handleCount == 0 && refCount == 1; }

  int32_t refCount = 1;
  int32_t handleCount = 0;
  uint8_t enabled = 1;
};

// Position, colour, range, falloff and the range-limited byte (set: the
// per-view culling drops the light beyond the view's light distance).
struct PointLightHead : LightEntry {
  float position[4] = {};
  float colour[4] = {};
  float range = 1.0f;
  float falloff = 0.5f;
  uint8_t rangeLimited = 1;
  // Handed in by the owning activity, carried unread.
  uint8_t lightFlag = 0;
};

// A light description as definitions carry it (the light's fields of a
// point light definition): colour, intensity with its random variation
// downwards and upwards, range and falloff; the reserved words are unread.
struct PointLightDescription {
  float red;
  float green;
  float blue;
  float reserved0;
  float intensity;
  float range;
  float falloff;
  float reserved1;
  float reserved2;
  float intensityDecrease;
  float intensityIncrease;
};
static_assert(sizeof(PointLightDescription) == 44, "light description layout");

struct PointLightEntry final : PointLightHead {
  // Colour = rgb times one intensity drawn from [intensity - decrease,
  // intensity + increase] (uniform01 in [0, 1] picks it), alpha 1.0; range
  // and falloff from the description.
  void Fill(const PointLightDescription& description, float uniform01);
};

// The spot light's range block: s = 1 / tan(outer angle / 2), the cone
// length factor f, k = f x s and (k + 1)^2. UpdateRange recomputes the last
// two; the owning activity calls it whenever it changes s or f.
struct LightParams {
  float s = 1.0f;
  float f = 0.0f;
  float k = 0.0f;
  float colourScale = 1.0f;
  void UpdateRange() {
    k = f * s;
    colourScale = (k + 1.0f) * (k + 1.0f);
  }
};

struct SpotLightEntry final : PointLightHead {
  static constexpr float kDefaultOuterAngle = 1.5707964f;
  static constexpr float kDefaultInnerAngle = 0.7853982f;

  float direction[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float outerAngle = kDefaultOuterAngle;
  float innerAngle = kDefaultInnerAngle;
  // 0 never shadowed, 1 to 3 increasingly preferred for a shadow slot.
  int32_t shadowPriority = 0;
  float handedThrough = -1.0f;
  // Set while the light holds a shadow slot: the per-view spot arrays leave
  // it out (the shadowed spot pass draws it).
  uint8_t hasShadowSlot = 0;
  int32_t offCounter = 0;
  LightParams params;
};

struct BeamLightEntry final : PointLightHead {
  float end[4] = {};
  float extra[2] = {};
};

// One hold on an entry: counts on its handle count while it lives. Moves,
// never copies.
template <typename T>
class LightHandle {
 public:
  LightHandle() = default;
  explicit LightHandle(T* entry) : entry_(entry) {
    if (entry_ != nullptr) ++entry_->handleCount;
  }
  ~LightHandle() { Reset(); }
  LightHandle(LightHandle&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
  LightHandle& operator=(LightHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      entry_ = std::exchange(other.entry_, nullptr);
    }
    return *this;
  }
  LightHandle(const LightHandle&) = delete;
  LightHandle& operator=(const LightHandle&) = delete;

  void Reset() {
    if (entry_ != nullptr) --entry_->handleCount;
    entry_ = nullptr;
  }
  T* Get() const { return entry_; }
  T* operator->() const { return entry_; }
  explicit operator bool() const { return entry_ != nullptr; }

 private:
  T* entry_ = nullptr;
};
