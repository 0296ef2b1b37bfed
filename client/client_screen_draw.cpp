/*
 * Draws the client's screen layer over the rendered frame and keeps the debug text's font valid.
 * RunClientScreenDraws sets the device state, lets the drawers run on one ScreenDrawTarget, then
 * draws what they queued in the debug draw, all between the effect system's BeginUse and EndUse.
 */
#include "client/client_screen_draw.h"

#include "engine/graphics/screen_draw.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/ui/font/font_debug_draw.h"
#include "engine/ui/font/font_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"

uint32_t RunClientScreenDraws(o3dDevice* device, oFragmentRenderManager* manager, DebugDraw* debug) {
  if (device == nullptr || manager == nullptr || manager->quads == nullptr) return 0;
  o3dSurface* back = device->GetBackBufferSurface();
  o3dDeviceContext* context = device->GetImmediateContext();
  if (back == nullptr || context == nullptr) return 0;
  context->SetRenderTarget(0, back);
  // Slots 1 to kTargets - 1 are emptied because a target left there by an earlier pass would stay
  // bound beside the back buffer.
  for (uint32_t slot = 1; slot < o3dDeviceContext::kTargets; ++slot) context->SetRenderTarget(slot, nullptr);
  context->SetDepthStencil(nullptr);
  context->SetViewport(nullptr);
  context->SetBlendState(device->GetDefaultBlendState());
  context->SetDepthStencilState(device->GetDefaultDepthStencilState());
  context->SetRasterizerState(device->GetDefaultRasterizerState());
  if (manager->effectSystem != nullptr) manager->effectSystem->BeginUse();
  ScreenDrawTarget target;
  target.quads = manager->quads;
  target.debug = debug;
  target.width = back->Width();
  target.height = back->Height();
  const uint32_t run = screen_draw::Run(target);
  // This comes after the drawers, since they queue into the same debug draw through target.debug.
  if (debug != nullptr) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    debug->Flush();
    debug->Render(kIdentity);
  }
  if (manager->effectSystem != nullptr) manager->effectSystem->EndUse();
  return run;
}

void KeepDebugDrawFont(FontDebugDraw* draw) {
  if (draw == nullptr) return;
  omFont::FontRecord* font = draw->Font();
  // A font that is still loaded is kept, even when it is not the system's first.
  if (font != nullptr && omFont::IsFontLoaded(font)) return;
  // A record that left the system is never measured again.
  draw->SetFont(omFont::FontCount() != 0 ? omFont::FontAt(0) : nullptr);
}
