// IWeaponVisualsRender: the weapon visuals render service the weapon system
// component looks up: the beam renderer it advances once a frame and the
// projectile renderer its projectiles' visuals are handed to.
#pragma once

class IBeamRenderer;
class IProjectileRenderer;

class IWeaponVisualsRender {
 public:
  static constexpr const char* kInterfaceName = "IWeaponVisualsRender";
  virtual IBeamRenderer* GetBeamRenderer() = 0;
  virtual IProjectileRenderer* GetProjectileRenderer() = 0;

 protected:
  ~IWeaponVisualsRender() = default;
};
