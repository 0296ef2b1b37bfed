// ShaderGlobals: the renderer's shared effect state, embedded in the
// fragment render manager: the effect library loaded from the effects
// archive, its "GlobalInclude" effect (whose parameters every material
// effect shares through the effect system's global storage) with the
// binder of its parameters, the point-clamp sampler and the 1 x 1 black and
// white textures with their bindings.
//
// Threads: made and destroyed on the device thread. Bad input: an archive
// without "GlobalInclude" leaves every binder parameter absent (logged
// once); a failed texture leaves it and its binding null.
#pragma once

#include <cstdint>

class EffectLibrary;
class PassKind;
class ShaderGlobalBinder;
class o3dDevice;
class o3dSamplerState;
class o3dTexture;
class o3dTextureBindingObject;
class o3dxEffect;
class o3dxEffectSystem;
class oFragmentRenderManager;

class ShaderGlobals {
 public:
  ShaderGlobals(oFragmentRenderManager* manager, o3dDevice* device, o3dxEffectSystem* effectSystem,
                const char* archivePath);
  virtual ~ShaderGlobals();
  ShaderGlobals(const ShaderGlobals&) = delete;
  ShaderGlobals& operator=(const ShaderGlobals&) = delete;

  void Init(o3dDevice* device);
  o3dxEffect* GetBuiltInEffect(const void* image, uint64_t bytes);
  o3dxEffect* FindPassEffect(bool* variantFlag, uint32_t passKindSlot, const char* materialEffectName) const;

  oFragmentRenderManager* manager;
  ShaderGlobalBinder* binder = nullptr;
  uint8_t hardwareGammaWrites = 0;
  o3dSamplerState* pointClampSampler = nullptr;
  o3dTexture* blackTexture = nullptr;
  o3dTexture* whiteTexture = nullptr;
  o3dTextureBindingObject* blackView = nullptr;
  o3dTextureBindingObject* whiteView = nullptr;
  o3dxEffectSystem* effectSystem;
  o3dxEffect* globalEffect = nullptr;
  EffectLibrary* library = nullptr;
};
