// The system map's two lights: a key light in the colour of the system's
// stars and a fill light of the same brightness in the block's tint, their
// directions and the two light parameters from the lighting block of the
// map's prototype; and the direction and distance from the shown system to
// another one in the shown system's frame.
//
// SystemMapLighting (ISystemMapLighting), on the system map object, holds
// the two lights of the light service while it is started and gives them
// their directions and colours every frame, so a star colour set while the
// map is built shows from the next frame. A lighting block that is not
// whole or holds a value that is not finite is logged once and the map
// gets no lights.
//
// Threads: the frame thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/scene_effects.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix_double.h"

namespace system_map {

// The game's light year: 299,792,458 m/s for 30,758,400 s.
inline constexpr double kGameLightYearMetres = 9221136340147200.0;

// The lighting block: 32-bit floats at their byte offsets; bytes 0-7 are
// not read.
struct SystemMapLightingParameters {
  static constexpr size_t kBlockBytes = 52;
  float lightParameters[2] = {};  // 8, 12: given to both lights
  float keyDirection[3] = {};     // 16, 20, 24
  float fillDirection[3] = {};    // 28, 32, 36
  float fillFactors[3] = {};      // 40, 44, 48
  // False (nothing written) for a block shorter than 52 bytes or holding a
  // value that is not finite.
  static bool Read(const uint8_t* block, size_t bytes, SystemMapLightingParameters* out);
};

struct SystemMapLightColours {
  float key[4] = {0.8f, 0.7f, 0.75f, 1.0f};
  float fill[4] = {0.5f, 0.5f, 1.0f, 1.0f};

  // Key = (r, g, b, a); fill = the key's luminance (0.299 r + 0.587 g +
  // 0.114 b) times each fill factor, alpha 1.
  void SetStarColour(float r, float g, float b, float a, const SystemMapLightingParameters& parameters);
};

class ISystemMapLighting {
 public:
  static constexpr const char* kInterfaceName = "ISystemMapLighting";
  virtual void SetStarColour(float r, float g, float b, float a) = 0;

 protected:
  ~ISystemMapLighting() = default;
};

class SystemMapLighting final : public ComponentBase, public ISystemMapLighting {
 public:
  static constexpr const char* kClassName = "SystemMapLighting";
  static constexpr uint32_t kClassKey = 0x689078B2u;
  // The value both lights are made with.
  static constexpr float kLightValue = 0.25f;

  SystemMapLighting(GameObject* owner, const void* data);
  ~SystemMapLighting() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the lighting block.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  void SetStarColour(float r, float g, float b, float a) override;
  // The frame's light update.
  bool Update(float seconds);

  const SystemMapLightColours& Colours() const { return colours_; }
  bool HasBlock() const { return hasBlock_; }
  const SceneLightRef& KeyLight() const { return key_; }
  const SceneLightRef& FillLight() const { return fill_; }

  SubscriberSlot slot_;
  static const UpdatePass<SystemMapLighting, &SystemMapLighting::slot_, float, &SystemMapLighting::Update> kPass;

 private:
  SystemMapLightingParameters parameters_;
  SystemMapLightColours colours_;
  bool hasBlock_ = false;
  SceneLightRef key_;
  SceneLightRef fill_;
};

// The length (metres) from the shown system's star to another system's
// (galactic positions in light years), and the unit direction in the shown
// system's frame (orthonormal rotation rows) when direction is not null; a
// zero length leaves the direction zero.
double DirectionToSystem(const oVector3d& shownLightYears, const oVector3d& otherLightYears, const oMatrix44d& frame,
                         oVector3d* direction);

}  // namespace system_map
