/*
 * Loads the built-in full-screen effect, makes the grain texture and binds one to the other. Both
 * constructors go through Init, which runs these steps in that order because binding needs both
 * objects. Either may be null afterwards, and the later steps and the destructor allow for that.
 */
#include "engine/postfx/fullscreen_effect_params.h"

#include "engine/postfx/film_grain.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

constexpr uint32_t kLockWrite = 2;

}  // namespace

FullscreenEffectParams::FullscreenEffectParams(oFragmentRenderManager* manager) : manager_(manager) {
  // A null manager is passed on as a null device and a null effect system, and without a device no
  // grain texture is made.
  Init(manager != nullptr ? manager->Device() : nullptr, manager != nullptr ? manager->effectSystem : nullptr);
}

FullscreenEffectParams::FullscreenEffectParams(o3dDevice* device, o3dxEffectSystem* effects) { Init(device, effects); }

FullscreenEffectParams::~FullscreenEffectParams() {
  // The lists own their entries, which are deleted before the effect is released.
  for (oArray<Owned*>& list : objects_) {
    for (uint32_t i = 0; i < list.Count(); ++i) delete list[i];
  }
  if (grain_ != nullptr) grain_->Release();
  if (effect_ != nullptr) effect_->Release();
}

void FullscreenEffectParams::Init(o3dDevice* device, o3dxEffectSystem* effects) {
  effect_ = LoadBuiltinEffect(effects, kEffectName, kParameterNames, kParameters, params_, kTechniqueNames, kTechniques,
                              techniques_);
  if (device != nullptr) MakeGrainTexture(device);
  BindGrainTexture();
}

void FullscreenEffectParams::MakeGrainTexture(o3dDevice* device) {
  using HighDynamicRange::kGrainSize;
  grain_ = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, kGrainSize, kGrainSize, 1, 0);
  if (grain_ == nullptr) return;
  o3dSurface* surface = grain_->GetSurface(0, 0);
  // From here on a failure keeps the texture in grain_, so it is still bound, only without its
  // noise.
  if (surface == nullptr) return;
  const o3dLockedRect lock = surface->Lock(nullptr, kLockWrite);
  if (lock.bits != nullptr) {
    HighDynamicRange::FillGrainTexels(static_cast<uint8_t*>(lock.bits), lock.pitch);
    surface->Unlock();
  }
  // The surface is released whether or not the lock succeeded; the texture itself stays held by
  // grain_.
  surface->Release();
}

void FullscreenEffectParams::BindGrainTexture() {
  if (effect_ == nullptr || grain_ == nullptr) return;
  // The effect may lack this parameter, in which case nothing is bound. The comparison casts
  // grain_ to the base class so that both pointers have the type ReadObject deals in.
  const o3dxEffectParam* slot = effect_->FindParameter(kGrainTextureName, false);
  // Only a slot that does not hold the texture yet takes it (and its
  // reference).
  if (slot == nullptr || effect_->ReadObject(slot->handle) == static_cast<o3dDeviceObject*>(grain_)) return;
  effect_->SetTexture(slot, grain_);
}
