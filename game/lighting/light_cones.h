// Light cones: the visible shafts of spot lights. A spot light activity
// asks ILightCones for one cone and writes its fields every frame through
// the handle; dropping the last handle lets the set free the cone at its
// next pass. Each frame the set turns the enabled cones into 76-byte
// instance records for four render items: simple (a camera-facing quad)
// and volume (a closed cone mesh), each with a first and a second
// material. Volume cones are drawn only while switched on; until then a
// volumetric cone is drawn as a simple one.
//
// Threads: the kernel thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/light_entries.h"

struct LightCone {
  int32_t listCount = 1;
  int32_t handleCount = 0;
  float position[4] = {};
  float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float value1 = 1.0f;
  float innerAngle = 0.3926991f;  // radians
  float outerAngle = 0.7853982f;
  float falloff = 0.0f;
  float range = 0.0f;
  float value2 = 0.5f;
  float value3 = 1.0f;
  float value4 = 0.0f;  // the spot light's cone length factor
  float value5 = 0.0f;  // and its apex offset
  uint8_t enabled = 1;
  uint8_t volumetric = 0;
  uint8_t secondMaterial = 0;
};

// One hold on a cone (counts its handle count). Moves, never copies.
class LightConeHandle {
 public:
  LightConeHandle() = default;
  explicit LightConeHandle(LightCone* cone) : cone_(cone) {
    if (cone_ != nullptr) ++cone_->handleCount;
  }
  ~LightConeHandle() { Reset(); }
  LightConeHandle(LightConeHandle&& other) noexcept : cone_(std::exchange(other.cone_, nullptr)) {}
  LightConeHandle& operator=(LightConeHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      cone_ = std::exchange(other.cone_, nullptr);
    }
    return *this;
  }
  LightConeHandle(const LightConeHandle&) = delete;
  LightConeHandle& operator=(const LightConeHandle&) = delete;
  void Reset() {
    if (cone_ != nullptr && cone_->handleCount > 0) --cone_->handleCount;
    cone_ = nullptr;
  }
  LightCone* Get() const { return cone_; }
  LightCone* operator->() const { return cone_; }
  explicit operator bool() const { return cone_ != nullptr; }

 private:
  LightCone* cone_ = nullptr;
};

class ILightCones {
 public:
  static constexpr const char* kInterfaceName = "ILightCones";
  // A cone with the defaults; with a source spot light its position,
  // direction, colour, angles, range and falloff, and its cone length
  // factor and apex offset as values 4 and 5.
  virtual LightConeHandle AddLightCone(const SpotLightEntry* source) = 0;
  virtual void SetEnabled(uint8_t on) = 0;
  virtual void SetVolumeEnabled(uint8_t on) = 0;

 protected:
  ~ILightCones() = default;
};

struct LightConeInstance {
  float position[3];
  float value2;
  float direction[3];
  float falloff;
  float radius;  // tan(outer / 2) x range
  float cosOuter;
  float cosInner;
  float range;
  float colour[3];
  float value1;
  float value3;  // 0.01 when 0 or below
  float value4;
  float value5;
};
static_assert(sizeof(LightConeInstance) == 76, "light cone instance layout");

LightConeInstance MakeLightConeInstance(const LightCone& cone);

// The base meshes: {u, v, x, y} per vertex for the simple quad (6
// vertices) and {x, y, z, w} for the volume cone (36 segments of 12).
struct LightConeVertex {
  float v[4];
};
std::vector<LightConeVertex> SimpleLightConeVertices();
std::vector<LightConeVertex> VolumeLightConeVertices();

// The cones of a location (`m_lightCones`) and the instance records of its
// four render items.
class LightConeSet final : public ILightCones {
 public:
  enum Item { kSimple, kVolume, kSimpleSecond, kVolumeSecond, kItems };
  LightConeSet() = default;
  ~LightConeSet();
  LightConeSet(const LightConeSet&) = delete;
  LightConeSet& operator=(const LightConeSet&) = delete;

  LightConeHandle AddLightCone(const SpotLightEntry* source) override;
  void SetEnabled(uint8_t on) override { enabled_ = on; }
  void SetVolumeEnabled(uint8_t on) override { volumeEnabled_ = on; }

  // The per-frame pass: empties the items, frees the unheld cones (the
  // last cone takes the freed slot) and fills the items from the others.
  void Frame();
  // Whether a view submits the item: not while disabled or with view bit 3,
  // only with render flag bit 0 and instances; volume items only while
  // volume cones are on.
  bool Submits(Item item, uint32_t viewFlags) const;
  // The shutdown check: frees the unheld cones (order kept), then waits for
  // "m_lightCones".
  bool ShutdownReady(ReadinessReporter& reporter);

  const std::vector<LightConeInstance>& Instances(Item item) const { return items_[item]; }
  const std::vector<LightCone*>& Cones() const { return m_lightCones; }
  uint8_t Enabled() const { return enabled_; }
  uint8_t VolumeEnabled() const { return volumeEnabled_; }

 private:
  std::vector<LightCone*> m_lightCones;
  std::vector<LightConeInstance> items_[kItems];
  uint8_t enabled_ = 1;
  uint8_t volumeEnabled_ = 0;
};
