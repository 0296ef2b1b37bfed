// GuiDrawRecord: draws layer 1 of the user interface into the scene's colour
// and depth targets just before the cockpit's late pass of each eye's main
// restore view, with a fixed render-state record and a colour scale that
// follows the GUI brightness. One per pipeline, made by the pipeline build
// and kept by the graphics manager.
//
// Threads: the RunLoop thread (the pipeline's playback). Bad input: a
// pipeline without a pass runner draws into no targets (null surfaces).
#pragma once

#include <cstdint>

#include "engine/ui/ui_layer_drawer.h"

class RenderPipeline;

class GuiDrawRecord {
 public:
  static constexpr float kStoredColourScale = 10.0f;
  static constexpr int32_t kLayer = 1;

  explicit GuiDrawRecord(RenderPipeline* pipeline);
  virtual ~GuiDrawRecord() = default;
  GuiDrawRecord(const GuiDrawRecord&) = delete;
  GuiDrawRecord& operator=(const GuiDrawRecord&) = delete;

  // The layer into the pipeline's current colour target 0 and depth target,
  // shifted by the x offset (negated for eye 1).
  void Draw(int32_t eye);
  // Current colour scale = stored scale x the GUI brightness factor.
  void SetBrightness(float factor);
  void SetXOffset(float x) { xOffset = x; }

  RenderPipeline* pipeline;
  UiRenderState renderState;
  float storedColourScale[3] = {kStoredColourScale, kStoredColourScale, kStoredColourScale};
  float currentColourScale[3] = {kStoredColourScale, kStoredColourScale, kStoredColourScale};
  int32_t layer = kLayer;
  float xOffset = 0.0f;
};
