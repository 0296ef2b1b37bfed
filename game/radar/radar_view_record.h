// One view's share of the radar display renderer: a batch of instance
// records per display source, the draw lists gathered from them this frame
// (planes, spheres and overlays grouped by their textures) with the view's
// display values, and the draw of those lists in the renderer's fourteen
// steps through a draw sink (the device's effects, buffers and draws).
//
// Threads: begin-frame, the sources' add and remove and the gathers run on
// the thread of the fragment render manager's frame; the draw runs in the
// renderer's pass job after them. Nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/radar/radar_display_source.h"
#include "game/radar/radar_draw_steps.h"

class o3dTexture;

struct RadarPlaneGroup {
  o3dTexture* diffuse = nullptr;
  o3dTexture* alpha = nullptr;
  int32_t gridOrRadial = 0;
  std::vector<RadarPlaneInstance> instances;
};
struct RadarSphereGroup {
  o3dTexture* lines = nullptr;
  std::vector<RadarSphereInstance> instances;
};
template <class Instance>
struct RadarOverlayGroup {
  o3dTexture* diffuse = nullptr;
  o3dTexture* alpha = nullptr;
  std::vector<Instance> instances;
};

class RadarViewRecord {
 public:
  // Empties every draw list.
  void BeginFrame();
  // Attach and detach of a source: a new batch for it, or its batch gone.
  RadarSourceBatch& AddSource(const RadarDisplaySource& source);
  void RemoveSource(const RadarDisplaySource& source);
  RadarSourceBatch* BatchOf(const RadarDisplaySource& source);
  // A submit: the source's batch (made now when the view has none) is
  // rebuilt from the source and merged into the draw lists, and the view's
  // values are taken from the source.
  void Gather(const RadarDisplaySource& source);

  std::vector<RadarPlaneGroup> planeGroups;
  std::vector<RadarSymbolInstance> symbols[4];  // cube, hollow cube, pyramid, hollow pyramid
  std::vector<RadarSymbolInstance> stalks;
  std::vector<RadarSymbolInstance> thinStalks;
  std::vector<RadarSymbolInstance> silhouettes;
  std::vector<RadarSphereGroup> sphereGroups;
  std::vector<RadarPlayerInstance> players;
  std::vector<RadarRangeInstance> rangeIndicators;
  std::vector<RadarSymbolInstance> brackets;
  std::vector<RadarOverlayGroup<RadarOverlayInstance>> asteroidGroups;
  std::vector<RadarOverlayGroup<RadarCruiseOverlayInstance>> cruiseGroups;
  // Set by each source gathered: the last one gathered sets them.
  RadarViewValues values;

 private:
  std::vector<std::pair<const RadarDisplaySource*, std::unique_ptr<RadarSourceBatch>>> batches_;
};

// A view's pass mask for the radar: the bit of the view's pass of kind 19
// when the view has a plane group to draw and is in use, else 0. A pass
// index past the mask's 32 bits draws nothing there (reported once).
uint32_t RadarViewPassMask(const RadarViewRecord& record, bool viewInUse, uint32_t passIndex);

// The view camera as the stalk, bracket and overlay effects take it.
struct RadarViewCamera {
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 forward = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  oVector4 up = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  oVector4 right = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
};

// One instanced draw of a step, with everything its effect is given.
struct RadarStepDraw {
  RadarDrawStep step = RadarDrawStep::kPlanes;
  RadarEffectConstants constants;
  RadarViewCamera camera;
  // Planes: diffuse and alpha; overlays: diffuse and alpha; spheres: the
  // sphere lines first.
  o3dTexture* textures[2] = {nullptr, nullptr};
  // Planes only: "c_gridOrRadialLines", the view's ECM values and the
  // first sphere of the view.
  float gridOrRadialLines = 0.0f;
  float ecmAlpha = 0.0f;
  float ecmRange = 0.0f;
  RadarPlaneSphere sphere;
  // Spheres only: the camera in the radar's own axes.
  oVector4 sphereCamera = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  const void* instances = nullptr;
  uint32_t stride = 0;
  uint32_t count = 0;
  // Spheres: an indexed triangle list with the sphere's index buffer bound.
  bool indexed = false;
};

class RadarDrawSink {
 public:
  virtual ~RadarDrawSink() = default;
  // Copies the instances into transient instance data, binds the shape and
  // the effect's constants and textures, applies "SolidPass" and draws.
  virtual void Draw(const RadarStepDraw& draw) = 0;
  virtual void UnbindIndexBuffer() = 0;
  // Streams 0 and 1 and the index buffer.
  virtual void UnbindAll() = 0;
};

// Draws one view's lists in the fixed order of the fourteen steps; an empty
// list is skipped except for the players and range indicators, which are
// drawn even with no instance.
void DrawRadarView(const RadarViewRecord& record, const RadarEffectDefaults& defaults, const oMatrix44& viewProjection,
                   const RadarViewCamera& camera, RadarDrawSink& sink);
