/*
 * Keeps a star's offered textures alive by reference count and draws its surface texture once,
 * with the step and the slots each holding their own reference so that either may be destroyed
 * first.
 */
#include "galaxy/bodyrender/star_surface_textures.h"

#include "galaxy/bodytextures/astro_texture_generator.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"

StarTextureSlots::~StarTextureSlots() {
  if (surface_ != nullptr) surface_->Release();
  if (glow_ != nullptr) glow_->Release();
}

void StarTextureSlots::Keep(o3dTexture*& slot, o3dTexture* texture) {
  if (slot != nullptr || texture == nullptr) return;
  texture->AddRef();
  slot = texture;
}

StarSurfaceTextureStep::~StarSurfaceTextureStep() {
  if (texture_ != nullptr) texture_->Release();
}

bool StarSurfaceTextureStep::Step(AstroTextureGenerator* generator, o3dDevice* device, StarTextureSlots* slots) {
  // Once made_ is set this answers true even when the arguments are null.
  if (made_ || generator == nullptr || device == nullptr || slots == nullptr) return made_;
  if (texture_ == nullptr) {
    texture_ =
        device->CreateTexture(o3dFormat_B8G8R8A8un_In8, kWidth, kHeight, 1, kO3dTextureRenderTarget, "StarSurface");
    if (texture_ == nullptr) return false;
  }
  // On failure texture_ stays, so the next call draws into the same target.
  if (!generator->RenderTexture(texture_, kRenderMode)) return false;
  made_ = true;
  slots->SetSurfaceTexture(texture_);
  return true;
}
