/*
 * Fills a fixed render state once and hands it to DrawUiLayer for each eye, together with the
 * pipeline's current targets and a colour scale. SetBrightness and SetXOffset only change members
 * that the next Draw reads.
 */
#include "engine/graphics/gui_draw_record.h"

#include <cstring>

#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"

namespace {

// Copying the bytes avoids a write through a cast pointer, which alignment and aliasing rules
// could forbid. The offset plus 4 must stay inside the state's bytes.
void Put32(UiRenderState* state, uint32_t offset, uint32_t value) { std::memcpy(state->bytes + offset, &value, 4); }

}  // namespace

GuiDrawRecord::GuiDrawRecord(RenderPipeline* owner) : pipeline(owner) {
  // The render state the kit's renderer copies: blend and depth settings of
  // the in-scene layer, 0.5 at 56 (also read on its own), 1 at 60.
  Put32(&renderState, 0, 0);
  Put32(&renderState, 4, 3);
  renderState.bytes[8] = 1;
  renderState.bytes[9] = 1;
  renderState.bytes[10] = 1;
  renderState.bytes[11] = 0;
  Put32(&renderState, 12, 0);
  Put32(&renderState, 16, 0);
  Put32(&renderState, 20, 0);
  Put32(&renderState, 24, 2);
  Put32(&renderState, 28, 0);
  Put32(&renderState, 32, 0);
  Put32(&renderState, 36, 0);
  Put32(&renderState, 40, 2);
  Put32(&renderState, 44, 0);
  Put32(&renderState, 48, 1);
  Put32(&renderState, 52, 0x3FFF8);
  const float half = 0.5f;
  std::memcpy(renderState.bytes + 56, &half, 4);
  renderState.bytes[60] = 1;
}

void GuiDrawRecord::Draw(int32_t eye) {
  // With an xOffset of 3, eye 1 gets -3 and every other eye value gets 3.
  const float x = eye == 1 ? -xOffset : xOffset;
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  o3dSurface* colour = runner != nullptr ? runner->GetColourTarget(0) : nullptr;
  o3dSurface* depth = runner != nullptr ? runner->GetDepthTarget() : nullptr;
  DrawUiLayer(colour, depth, nullptr, layer, &renderState, x, 0.0f, currentColourScale);
}

void GuiDrawRecord::SetBrightness(float factor) {
  // Scaled from the stored values rather than the current ones, so calls do not compound: a factor
  // of 0.5 gives 5, and a later 1 gives 10 again.
  for (int i = 0; i < 3; ++i) currentColourScale[i] = storedColourScale[i] * factor;
}
