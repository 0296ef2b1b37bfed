// GalaxyMapLauncher: makes the galaxy map exist. It lives on an object above
// the map, spawns the map's object from the prototype "GalaxyMap" held back
// from going live, lets it go live when the map is shown (directly on a
// system's system view when asked), kills it again, forwards a few of the
// map view's answers to code without a link to the map, and computes the
// view distance the map zooms to at a cell. Others find it as
// IRootGalaxyMap; the map's view tells it whether the map is open.
//
// IRootGalaxyMap's lifecycle operations: Prepare creates the map object,
// Open shows it, IsReady is the map object being live, Close destroys it;
// BeginClose leaves the object until Close.
//
// Game thread. Every forwarding operation answers false, 0 or the identity
// camera while there is no map object or it cannot answer.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/root_maps.h"

class GalaxyMapView;

class GalaxyMapLauncher final : public ComponentBase, public IRootGalaxyMap {
 public:
  static constexpr const char* kClassName = "GalaxyMapLauncher";
  static constexpr uint32_t kClassKey = 0x6E6841CDu;
  static constexpr const char* kPrototypeName = "GalaxyMap";
  static constexpr float kZoomDistance = 120.0f;
  static constexpr float kSmallestZoomShare = 0.1f;

  GalaxyMapLauncher(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~GalaxyMapLauncher() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRootGalaxyMap>(registry, this, clearing);
  }

  // The zoom distance at a density value: d = 1 - sqrt(density), 12 below
  // d 0.1, 120 above d 1, else d x 120. A density below 0 or not a number
  // counts as 0.
  static float ZoomDistanceAt(float density);

  // The map object spawned held back from going live (the old one
  // released), then brought up.
  void CreateMap();
  bool IsMapLive() const;
  void ShowMap();
  void DestroyMap();

  // IRootGalaxyMap.
  bool IsReady() const override { return IsMapLive(); }
  void Prepare() override { CreateMap(); }
  void Open() override { ShowMap(); }
  void BeginClose() override {}
  void Close() override { DestroyMap(); }
  bool IsMapOpen() const override { return mapOpen_; }
  void SetMapOpen(bool open) override { mapOpen_ = open; }
  float GetZoomDistance(SystemAddress cell) const override;
  void OpenMap(const SystemRequestRef& system, bool onSystem) override;
  bool WasSystemViewClosed() const override;
  void ClearSystemViewClosed() override;
  uint32_t GetRendererValue() const override;
  int32_t GetViewSettingsMode() const override;
  bool GetMapUiFlag() const override;
  void GetMapCamera(oMatrix44* out) const override;

  const GameObjectHandle& MapObject() const { return map_; }

 private:
  // The map's view once its object is going live.
  GalaxyMapView* View() const;

  GameObjectHandle map_;
  bool mapOpen_ = false;
};
