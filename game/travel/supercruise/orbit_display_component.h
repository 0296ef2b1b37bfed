// SupercruiseOrbitDisplay (key 0x4BD3ABF5): the orbits and body markers the
// local player's ship shows in supercruise. Three frame updates:
//
//   - the material update (every ship): makes the orbit-line renderer with
//     "SuperCruiseOrbitMaterial" through IOrbitLineService once there is
//     one (none headless), then hands it each frame to draw;
//   - the fade update (the local player's ship): the per-body fades of
//     orbit_display_rules.h, selected while the body's location record is
//     the selected or the current one;
//   - the display update (the local player's ship): unless the galaxy map
//     is shown, every listed body of the ship's system gets its marker
//     rings and its orbit ellipse, faded by the ship's speed, its distance
//     from the orbit and the selection, and the body that limits the
//     ship's speed gets a ring while a warning is up or the ship is near
//     it.
//
// A body is listed by its kind (stars and stations marked, planets marked
// and orbited, clusters orbited; a station in a belt cluster is left to
// its cluster) and only while the pilot's records know it. Without a
// renderer nothing is drawn but the fades still run.
//
// The data block is not read. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/orbit_lines.h"
#include "game/travel/supercruise/orbit_body_table.h"
#include "game/travel/supercruise/orbit_display_rules.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix_double.h"

class SystemBody;

namespace supercruise {

inline constexpr double kAstronomicalUnit = 149598000000.0;
// The limiting body's ring: near within 2.5 radii at an output above 0.25.
inline constexpr double kNearBodyRadii = 2.5;
inline constexpr float kNearOutputLevel = 0.25f;

// By kind (1 star: marker; 2 planet: marker and orbit; 6 station: marker
// unless it sits in a belt cluster; 7 cluster: orbit; others: not
// listed); known is whether the pilot's records know the body.
OrbitBodyVisibility BodyVisibility(const SystemBody& body, bool known);
// The ellipse matrix of a ring of the size around a point, facing the
// viewer (its Z axis towards it).
oMatrix44d FacingRing(const oVector3d& centre, const oVector3d& viewer, double size);
// The colour channels of 0xAARRGGBB, each byte / 255.
oVector4 UnpackColour(uint32_t argb);

}  // namespace supercruise

class SupercruiseOrbitDisplay final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SupercruiseOrbitDisplay";
  static constexpr uint32_t kClassKey = 0x4BD3ABF5u;
  static constexpr uint32_t kPoolElements = 4;
  static constexpr const char* kMaterialName = "SuperCruiseOrbitMaterial";
  static constexpr double kMarkerOuterShare = 0.2;

  SupercruiseOrbitDisplay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~SupercruiseOrbitDisplay() override;

  void OnActivated() override;
  void OnDeactivated() override;

  bool UpdateFade(float dt);
  bool Update(float dt);
  bool UpdateMaterial(float dt);

  const std::map<const SystemBody*, OrbitFade>& Fades() const { return fades_; }
  const IOrbitLineRenderer* Renderer() const { return renderer_.get(); }
  bool RestartFlag() const { return restart_; }

  SubscriberSlot fadeSlot_;
  SubscriberSlot displaySlot_;
  SubscriberSlot materialSlot_;

 private:
  // The body's location record is the selected or the current one.
  bool IsChosen(const SystemBody* body, bool* selected, bool* current, bool* visible) const;
  bool KnowsBody(const SystemBody& body) const;
  // The rings around a body at centre with start size S0.
  // The rings of a marker at `distance` from the ship (the length of
  // centre - ship).
  void DrawRings(const oVector3d& centre, const oVector3d& ship, double distance, double startSize, double outerShare,
                 uint32_t colour);
  void AddEllipse(const oMatrix44d& matrix, const oVector4& colour);
  // 1 - exit progress while exiting, else 2 max(0, 0.5 - transition progress).
  float TransitionFade() const;
  void DrawLimitingBody(const StarSystem& system, const oVector3d& ship);

  std::unique_ptr<IOrbitLineRenderer> renderer_;
  bool restart_ = false;
  bool localPlayer_ = false;
  bool subscribed_ = false;
  GameObjectHandle pilot_;
  StarSystemRef system_;
  std::map<const SystemBody*, OrbitFade> fades_;
  // The bodies' display rules and orbit ellipses, kept while the system's
  // bodies do not change.
  supercruise::OrbitBodyTable bodies_;
  // The marker rings of the body being drawn (room kept between frames).
  std::vector<MarkerRing> rings_;
};
