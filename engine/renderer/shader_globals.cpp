/*
 * Builds and owns the effect state that the renderer shares. The constructor loads the library and
 * takes a reference to the global effect before calling Init, which needs that effect for the
 * binder and for the gamma setting. Init creates the sampler before the two solid textures,
 * because each texture binding combines a texture with it. Effect queries afterwards are forwarded
 * to the library and return null without one.
 */
#include "engine/renderer/shader_globals.h"

#include <cstring>

#include "engine/renderer/effect_library.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/shader_global_binder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

// Makes a 1 x 1 texture that the caller must release. Null means no device or a failed creation;
// if only the resource or the lock fails, the texture is still returned, without its colour
// written.
o3dTexture* SolidTexture(o3dDevice* device, uint32_t argb) {
  if (device == nullptr) return nullptr;
  o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 1, 1, 1, 0);
  if (texture == nullptr || !texture->EnsureResource()) return texture;
  o3dSurface* level = texture->GetSurface(0, 0);
  if (level != nullptr) {
    const o3dLockedRect locked = level->Lock(nullptr, 2);
    if (locked.bits != nullptr) {
      std::memcpy(locked.bits, &argb, 4);
      level->Unlock();
    }
    level->Release();
  }
  return texture;
}

}  // namespace

ShaderGlobals::ShaderGlobals(oFragmentRenderManager* owner, o3dDevice* device, o3dxEffectSystem* effects,
                             const char* archivePath)
    : manager(owner), effectSystem(effects) {
  library = new EffectLibrary(effectSystem);
  if (archivePath != nullptr) library->Load(archivePath);
  globalEffect = library->Find("GlobalInclude");
  if (globalEffect != nullptr) {
    // This reference is balanced by the Release in the destructor.
    globalEffect->AddRef();
  } else {
    o3dLog("Shader globals: the effects archive \"%s\" has no \"GlobalInclude\"; shader globals are not set\n",
           archivePath != nullptr ? archivePath : "");
  }
  Init(device);
}

void ShaderGlobals::Init(o3dDevice* device) {
  binder = new ShaderGlobalBinder(device, globalEffect);
  if (device != nullptr) {
    pointClampSampler = device->GetSamplerState(o3dSamplerDesc{0, 2, 2, 2, 1, 15, 0, 0.0f, 0, 0, 0});
  }
  if (globalEffect != nullptr) {
    const o3dxEffectParam* gamma = globalEffect->FindParameter("gUseHardwareGammaWrites", true);
    // Only a plain value of at least 4 bytes is read as an integer; otherwise the flag keeps its
    // default of 0.
    if (gamma != nullptr && !gamma->IsObject() && gamma->TotalBytes() >= 4) {
      hardwareGammaWrites = globalEffect->ReadInt(gamma->handle) != 0 ? 1 : 0;
    }
  }
  blackTexture = SolidTexture(device, 0x00000000u);
  // No device check is needed, since SolidTexture returns null without a device.
  if (blackTexture != nullptr) blackView = device->GetTextureBinding(blackTexture, pointClampSampler);
  whiteTexture = SolidTexture(device, 0xFFFFFFFFu);
  if (whiteTexture != nullptr) whiteView = device->GetTextureBinding(whiteTexture, pointClampSampler);
}

ShaderGlobals::~ShaderGlobals() {
  // The bindings go before the textures and the sampler they were made from. The binder can follow
  // the effect because its destructor only releases its own two textures.
  if (blackView != nullptr) blackView->Release();
  if (whiteView != nullptr) whiteView->Release();
  if (blackTexture != nullptr) blackTexture->Release();
  if (whiteTexture != nullptr) whiteTexture->Release();
  if (pointClampSampler != nullptr) pointClampSampler->Release();
  if (globalEffect != nullptr) globalEffect->Release();
  if (library != nullptr) library->Release();
  delete binder;
}

o3dxEffect* ShaderGlobals::GetBuiltInEffect(const void* image, uint64_t bytes) {
  return library != nullptr ? library->GetBuiltInEffect(image, bytes) : nullptr;
}

o3dxEffect* ShaderGlobals::FindPassEffect(bool* variantFlag, uint32_t passKindSlot,
                                          const char* materialEffectName) const {
  *variantFlag = false;
  if (library == nullptr || manager == nullptr) return nullptr;
  return library->FindPassEffect(variantFlag, manager->PassKindAt(passKindSlot), materialEffectName);
}
