// ShipSkySystem: the current star system as the in-flight sky sees it,
// answered by the star system service (IKilnstar): the system the player's
// ship is in, its bodies in the order of the system's body table, where
// each lies from the camera and from the ship, the unit vectors between
// bodies and what the brightness of a lit body is worked out from.
//
// Follow is told once a frame where the ship and the camera are; a new
// system address takes the service's system of that address.
// The body list is read again whenever the system's bodies change.
// Positions are metres in the system's reference space, relative to the
// camera (Query, Describe) or to the ship (Locate).
//
// Threads: the sky renderer's passes (game thread).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "galaxy/systems/star_system.h"
#include "game/galaxymap/skybox_galaxy_rules.h"
#include "game/galaxymap/skybox_star_layers.h"

class IKilnstar;

class ShipSkySystem final : public skybox_layers::ISkySystem, public skybox_galaxy::IShipRelativeBodies {
 public:
  // The brightness of a planet seen from the camera.
  using PlanetBrightness = std::function<float(uint64_t body)>;

  explicit ShipSkySystem(IKilnstar* bodies) : bodies_(bodies) {}
  ShipSkySystem(const ShipSkySystem&) = delete;
  ShipSkySystem& operator=(const ShipSkySystem&) = delete;

  // Where the ship and the camera are this frame (an unset place, address
  // 0, leaves the system and every body unplaced). True when the system
  // changed.
  bool Follow(const BodyReference& ship, const BodyReference& camera);
  void SetPlanetBrightness(PlanetBrightness brightness) { brightness_ = std::move(brightness); }
  // The addresses of the system's stars, in body order.
  const std::vector<uint64_t>& Stars() const { return stars_; }
  const StarSystem* System() const { return system_.Get(); }

  // ISkySystem.
  bool IsGenerated() const override;
  uint32_t BodyCount() const override { return IsGenerated() ? static_cast<uint32_t>(list_.size()) : 0u; }
  const skybox_layers::SkyBody& Body(uint32_t index) const override { return list_[index]; }
  bool BeginCameraFrame() override;
  void EndCameraFrame() override {}
  bool Query(uint64_t address, oVector4* position, double* distance, float* brightness) override;
  bool Separation(uint64_t from, uint64_t to, oVector4* unit) override;
  bool Describe(uint64_t address, skybox_layers::LitBodyFacts* facts) override;

  // IShipRelativeBodies.
  bool Locate(uint64_t bodyAddress, oVector4* relative, double* distanceMetres) override;

 private:
  void ReadBodies();
  // The distance in metres and the unit vector from a place to a body's
  // centre; false when the service cannot place both.
  bool Measure(const BodyReference& from, uint64_t body, double* distance, oVector4* unit) const;
  const SystemBody* Find(uint64_t address) const;

  IKilnstar* bodies_;
  PlanetBrightness brightness_;
  StarSystemRef system_;
  uint64_t systemAddress_ = 0;
  uint64_t bodyStamp_ = 0;
  bool bodiesRead_ = false;
  BodyReference ship_;
  BodyReference camera_;
  std::vector<skybox_layers::SkyBody> list_;
  std::vector<uint64_t> stars_;
  uint64_t leadingStar_ = 0;
};
