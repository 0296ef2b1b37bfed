// FragmentScene: what one camera sees and one or more render views draw: a
// main camera, a culling camera with its culling volume, the camera of the
// previous frame, the pass kinds its views draw, and one node per renderer
// for the items submitted to it this frame. Registering takes the lowest
// free scene bit; an unregistered scene's bit stays in use until the end of
// the next scene submission.
//
// A scene made for a render pipeline owns its two cameras; the other
// constructor borrows a camera that outlives the scene.
//
// Threads: made and destroyed on the RunLoop thread; renderer nodes are
// stored while the manager tells renderers about the scene. Bad input: a
// second node for a renderer slot is ignored (the first is kept); a slot
// outside the table is refused.
#pragma once

#include <cstdint>

#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/render_camera.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class oFragmentRenderManager;
class RenderPipeline;

// The culling results other subsystems share between the views of a scene:
// five arrays, freed with the record when its last holder lets go.
struct SceneVisibilityData {
  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }
  int32_t refCount = 1;
  oArray<uint32_t> arrays[5];
};

class alignas(16) FragmentScene {
 public:
  // Scene flags, from the kind values of the pass kinds of its views: kind
  // bit 0 sets 1, bit 1 sets 2, bit 2 sets 0x4000, bit 3 sets kPreviousBones
  // (the views write previous-frame data).
  static constexpr uint32_t kPreviousBones = 4;
  // A far layer: the scene that draws what lies behind everything else
  // (bodies far off); models of the near scene are not submitted to it.
  static constexpr uint32_t kFarLayer = 0x20000;
  // A scene in the galaxy map's mode: it shows the map; the flight scene's
  // bodies and models are not submitted to it.
  static constexpr uint32_t kGalaxyMap = 0x100000;

  // A scene of a pipeline's views with cameras of its own.
  explicit FragmentScene(RenderPipeline* graph);
  // A scene that draws through a borrowed camera.
  FragmentScene(oFragmentRenderManager* manager, RenderPipeline* pipeline, RenderCamera* camera);
  virtual ~FragmentScene();
  FragmentScene(const FragmentScene&) = delete;
  FragmentScene& operator=(const FragmentScene&) = delete;

  // Stores a renderer's per-scene node unless its entry is taken; false when
  // the entry is taken or the slot outside the table.
  bool SetRendererNode(int32_t rendererSlot, void* node);
  // Empties a renderer's entry (nothing for a slot outside the table).
  void ClearRendererNode(int32_t rendererSlot) {
    if (rendererSlot >= 0 && static_cast<uint32_t>(rendererSlot) < rendererNodes.Count()) {
      rendererNodes[rendererSlot] = nullptr;
    }
  }
  void* RendererNode(int32_t rendererSlot) const {
    return rendererSlot >= 0 && static_cast<uint32_t>(rendererSlot) < rendererNodes.Count()
               ? rendererNodes[rendererSlot]
               : nullptr;
  }
  // Adds the flag bits of a pass kind's kind value.
  void AddKindFlags(uint32_t kindValue);
  // The culling volume, cull position and LOD reference of a camera.
  void CullFrom(RenderCamera* camera);

  RenderPipeline* pipeline;
  SceneVisibilityData* visibilityData = nullptr;
  uint32_t flags = 0;
  uint8_t pending = 0;
  // The scene takes part in frames: every pipeline reset copies it into
  // pending.
  uint8_t enabled = 1;
  RenderCamera* mainCamera;
  RenderCamera* cullCamera;
  FrustumPlanes cullingVolume;
  oVector4 cullPosition;
  oVector4 lodReferencePosition;
  float lodScale = 1.0f;
  // Previous-frame camera, written at end-frame.
  oMatrix44 previousView;
  oVector4 previousPosition;
  oFragmentRenderManager* manager;
  uint32_t passKindMask = 0;
  // One word per renderer slot, for the renderers' per-scene nodes.
  oArray<void*> rendererNodes;
  uint32_t sceneBit = 0;
  uint32_t sceneBitNumber = 32;

 private:
  void Register();

  RenderCamera ownMain_;
  RenderCamera ownCull_;
};
