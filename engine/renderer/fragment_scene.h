// FragmentScene: what one drawing view submits into: its scene bit, its
// pass kinds, the pipeline whose view draws it, its main camera and the
// camera of the previous frame. Registering takes the lowest free scene bit;
// an unregistered scene's bit stays in use until the end of the next scene
// submission.
//
// Threads: made and destroyed on the RunLoop thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class oFragmentRenderManager;
class RenderCamera;
class RenderPipeline;

class FragmentScene {
 public:
  // Scene flag: the view draws previous-frame skin matrices.
  static constexpr uint32_t kPreviousBones = 4;

  FragmentScene(oFragmentRenderManager* manager, RenderPipeline* pipeline, RenderCamera* camera);
  virtual ~FragmentScene();
  FragmentScene(const FragmentScene&) = delete;
  FragmentScene& operator=(const FragmentScene&) = delete;

  oFragmentRenderManager* manager;
  RenderPipeline* pipeline;
  RenderCamera* mainCamera;
  uint32_t sceneBit = 0;
  uint32_t sceneBitNumber = 32;
  uint32_t passKindMask = 0xFFFFFFFFu;
  uint32_t flags = 0;
  uint8_t pending = 0;
  // The view drawing this scene takes part in frames: its pipeline re-arms
  // the scene's pending flag at every reset.
  uint8_t viewActive = 1;
  // Previous-frame camera, written at end-frame.
  oMatrix44 previousView;
  oVector4 previousPosition;
  // One word per renderer slot, for the renderers' per-scene records.
  oArray<void*> rendererNodes;
};
