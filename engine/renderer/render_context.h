// RenderContext: a thread's drawing context. It pairs a device context (the
// immediate one for the render thread, the thread's deferred one for a
// worker) with the bound view's camera and the shadows of the per-draw
// vertex registers: registers 0-3 per-draw constants, 4-7 world ×
// view-projection transposed, 8 zero or the bone-palette header, 9-11 the
// camera-relative world matrix, and from 9 on the bone matrices of skinned
// draws.
//
// Threads: one thread uses a context (the manager creates a thread's
// context under its lock and resets it from the render-thread context on
// every request). Bad input: skin draws beyond the register file are
// refused by the device context.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class oFragmentRenderManager;
class ShaderGlobalBinder;
class ShaderGlobals;
class o3dDevice;
class o3dTexture;
class o3dTextureBindingObject;
class o3dxEffect;
class o3dDeviceContext;
class FragmentScene;
class RenderView;
class LightingFrame;
class PassLightingSlot;
struct GroundFogRecord;
struct ShadowBoxRecord;
class ViewOwnerSet;

class alignas(16) RenderContext {
 public:
  static constexpr uint32_t kWorldRegister = 4;
  static constexpr uint32_t kBoneHeaderRegister = 8;
  static constexpr uint32_t kBoneRegister = 9;

  // The immediate context when `renderThread`, else the deferred context of
  // `threadIndex` (made when missing).
  RenderContext(oFragmentRenderManager* manager, o3dDevice* device, bool renderThread, uint32_t threadIndex);
  virtual ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // Copies the camera rows, the register shadows and the light settings of
  // the render-thread context, then resets the per-use state.
  void ResetFrom(const RenderContext& renderThreadContext);
  // Nothing when either is null: binds the scene camera and writes the
  // camera globals.
  void BindView(RenderView* view, FragmentScene* scene);
  // The camera globals of a scene camera (BindView's writes).
  void BindCamera(FragmentScene* scene);
  void SetHardSkinning(bool on);
  void ResetLighting(bool release);
  void SetDeferredShadowTexture(o3dTexture* texture);
  void SetDeferredShadowTextureInverse(o3dTexture* texture);
  void SetShadowNearClamp(bool on);
  // "gShadowBiasParams" = (a, b), when it exists.
  void SetShadowBiasParams(float a, float b);
  void SetFurShellData(float a, float b, float c);
  void SetScreenCapture(bool on, float x, float y);
  void SetInstancingMode(uint32_t mode);
  // The end of an instanced draw: both vertex streams unbound, instancing
  // off.
  void EndInstancedDraw();
  void SetWorldMatrix(const oMatrix44& world);
  // The camera's view-projection as the per-object transform (an identity
  // world).
  void ResetWorldMatrix() { SetWorldMatrix(oMatrix44::Identity()); }
  // The render layer of the item drawn next (its layer ordinal).
  void SetRenderLayer(const class RenderItem& item);
  void UploadDrawRegisters();
  void ResetDrawState();
  // Bones first..first+count-1 (through `remap` when given).
  void SetSkinMatrices(const oMatrix44& world, const oMatrix44& previousWorld, const oMatrix44* bones,
                       const oMatrix44* previousBones, const uint32_t* remap, uint32_t count, uint32_t first);
  uint32_t MaxSkinBones() const { return writesPreviousBones != 0 ? 8 : 17; }

  // An object's lighting from its pass lighting slot's frame (a null slot
  // or frame binds the neutral values: black ambient, the default
  // environment cube, no lights). Positions go to the shaders relative to
  // the camera position. Array globals take at most their element count.
  void BindObjectLighting(const PassLightingSlot* slot);
  void BindLightIndexData(const PassLightingSlot* slot);
  void BindDirectionalLights(const LightingFrame* frame);
  void BindSpotLights(const LightingFrame* frame);
  void BindShadowBox(const ShadowBoxRecord* box);
  void BindGroundFog(const GroundFogRecord* record);
  // The bound camera's position, read back from cameraOffsetRows.
  oVector4 CameraPosition() const;

  o3dDeviceContext* DeviceContext() const { return deviceContext; }

  o3dDeviceContext* deviceContext = nullptr;
  RenderContext* owner;
  oVector4 viewProjectionT[4];
  oVector4 cameraOffsetRows[4];
  oVector4 drawRegisters[5];
  // Set by the text and quad drawers before they draw: (1, 1, 0, 0) and
  // true.
  oVector4 quadDrawValues[2] = {oVector4::Zero(), oVector4::Zero()};
  uint8_t quadDrawFlag = 0;
  uint32_t renderLayer = 0;
  uint8_t hardSkinning = 0;
  uint8_t drawRegistersDirty = 1;
  uint8_t objectSpaceIsLightingSpace = 0;
  uint32_t instancingMode = 0;
  uint32_t minDirectionalLights = 0;
  uint8_t unshadowedDirectionalFallback = 0;
  uint8_t writesPreviousBones = 0;
  o3dTextureBindingObject* defaultLightIndexTexture = nullptr;
  o3dDevice* device;
  uint32_t threadIndex;
  oFragmentRenderManager* manager;
  ShaderGlobals* shaderGlobals = nullptr;
  o3dxEffect* globalEffect = nullptr;
  ShaderGlobalBinder* binder = nullptr;

  // The view being drawn, as the render-phase passes of the game read it:
  // the renderer's flag word of the view and the set of objects the view
  // belongs to (its owner set; the object layers define the set, and a view
  // without one has none or its enabled byte 0). Copied with the camera.
  uint32_t viewFlags = 0;
  const ViewOwnerSet* viewOwners = nullptr;
  uint8_t viewOwnersEnabled = 0;

 private:
  // The camera of the manager's active view scene, brought up to date.
  class RenderCamera* ActiveCamera() const;
  // Object globals: a binding (or its texture for a texture parameter),
  // a texture (none clears either kind).
  void WriteObject(uint32_t global, o3dTextureBindingObject* binding);
  void WriteTextureGlobal(uint32_t global, o3dTexture* texture);
  // Writes whole vertex registers; the device context marks them written.
  void WriteRegisters(uint32_t start, const oVector4* values, uint32_t count);
};
