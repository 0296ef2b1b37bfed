/*
 * Draws one captured frame of a UI movie into an offscreen surface and saves it as a PNG, with a
 * count of the pixels that are not black and, on request, a text line for each recorded draw call.
 * Open builds the renderer stack and its surfaces, Write can then run once per picture on those
 * same surfaces, and Close tears them down. Failures come back as false with a message in *error,
 * which must not be null.
 */
#include "tools/flighttest/hud_picture.h"

#include <cstdio>
#include <vector>

#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_mesh_cache.h"
#include "engine/ui/ui_texture_manager.h"
#include "engine/ui/ui_thread_command_queue.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_renderer2d.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "tools/viewkit/png_picture.h"

namespace flighttest {

struct HudPicture::Parts {
  o3dDevice* device = nullptr;
  // Commands run at once on the drawing thread (render thread mask 0).
  UIThreadCommandQueue queue{0};
  std::unique_ptr<UITextureManager> textures;
  std::unique_ptr<UIMeshCache> meshes;
  std::unique_ptr<Corvane::Resource::GFx4::HAL> hal;
  std::unique_ptr<sui::Renderer2D> renderer;
  // Both surfaces stay null until created, so the destructor can also clean up a set that Open
  // abandoned halfway.
  o3dSurface* target = nullptr;
  o3dSurface* depth = nullptr;

  ~Parts() {
    // The renderer lets its meshes go through the backend and its caches.
    renderer.reset();
    // The backend was built with pointers to both caches and the queue, so it goes before the
    // caches. The queue is a plain member and outlives this whole body.
    hal.reset();
    meshes.reset();
    textures.reset();
    if (depth != nullptr) depth->Release();
    if (target != nullptr) target->Release();
  }
};

HudPicture::HudPicture() = default;

HudPicture::~HudPicture() { Close(); }

bool HudPicture::Open(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width, uint32_t height,
                      std::string* error) {
  // Reopening drops the earlier set first, so a failed Open leaves the object closed.
  Close();
  if (device == nullptr || effects == nullptr) {
    *error = "the HUD's pictures need the recording device";
    return false;
  }
  auto parts = std::make_unique<Parts>();
  parts->device = device;
  parts->textures = std::make_unique<UITextureManager>(device, &parts->queue);
  parts->meshes = std::make_unique<UIMeshCache>(device, sui::MeshCacheParams{});
  // Masks use the stencil buffer.
  parts->hal = std::make_unique<Corvane::Resource::GFx4::HAL>(device, effects, &parts->queue, parts->meshes.get(),
                                                              parts->textures.get(), 1);
  parts->renderer = std::make_unique<sui::Renderer2D>(parts->hal.get());
  parts->target = device->CreateSurface(o3dFormat_B8G8R8A8un_In32, 1, width, height, kO3dUsageRenderTarget);
  parts->depth = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, width, height, kO3dUsageDepthStencil);
  if (parts->target == nullptr || parts->depth == nullptr) {
    *error = "the HUD's picture target cannot be made";
    return false;
  }
  // Stored only once everything exists; the early return above destroys the partial set instead.
  parts_ = std::move(parts);
  return true;
}

void HudPicture::Close() { parts_.reset(); }

bool HudPicture::Write(sui::Movie* movie, const std::string& path, uint32_t* drawn, std::string* error,
                       std::vector<std::string>* draws) {
  if (parts_ == nullptr) {
    *error = "the HUD's pictures are not open";
    return false;
  }
  Parts& p = *parts_;
  std::shared_ptr<const sui::CapturedFrame> frame;
  if (movie != nullptr) {
    movie->Capture(false);
    // The frame stays null when the movie has nothing to draw, which is reported below as an
    // error.
    if (movie->GetDisplayHandle()->NeedsDrawing()) frame = movie->GetDisplayHandle()->Frame();
  }
  if (frame == nullptr) {
    *error = "no movie shows for " + path;
    return false;
  }
  o3dDeviceContext* context = p.device->GetImmediateContext();
  sd3d::DeviceContext* recorded = context->GetD3DContext();
  // Drops draws recorded earlier, so the list covers this picture alone.
  if (recorded != nullptr) recorded->ClearDraws();
  context->SetRenderTarget(0, p.target);
  context->Clear(1, 0xFF000000u, 1.0f, 0);
  p.hal->SetDefaultSurfaces(p.target, p.depth);
  // If the frame cannot begin, the target stays black and is still saved.
  if (p.renderer->BeginFrame()) {
    // Drawn over the black the target holds.
    p.renderer->Display(*frame, 0);
    p.renderer->EndFrame();
  }
  context->SetRenderTarget(0, nullptr);
  if (draws != nullptr && recorded != nullptr) {
    // Replaces what the caller's list held; without a recorder the list is left untouched.
    draws->clear();
    for (const sd3d::DrawRecord& d : recorded->Draws()) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "%s count %u instances %u start %u base %d topology %u vs %u ps %u target %u depth %u cpu %d",
                    sd3d::CallName(d.call), d.count, d.instances, d.start, d.baseVertex, d.topology, d.vertexShader,
                    d.pixelShader, d.targets[0], d.depthStencil, d.executed ? 1 : 0);
      draws->push_back(line);
    }
    recorded->ClearDraws();
  }
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = SurfaceRgba(p.target, &width, &height);
  if (rgba.empty()) {
    *error = "the HUD's picture target holds no pixels";
    return false;
  }
  uint32_t lit = 0;
  // Alpha is ignored because the clear already made it 255: bytes 0,0,0,255 add 0, while
  // 0,16,0,255 add 1.
  for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1u : 0u;
  // *drawn is set only after the file is written, so a failure leaves it unchanged.
  if (!WriteRgbaPngFile(path, width, height, rgba.data(), error)) return false;
  *drawn = lit;
  return true;
}

}  // namespace flighttest
