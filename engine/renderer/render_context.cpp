/*
 * Holds the drawing state of one thread and turns it into shader input. Named globals go through
 * the binder into the global effect, while world and bone matrices go as raw registers to the
 * device context. The constructor finds these objects and writes defaults, BindCamera fills in the
 * camera values, and SetWorldMatrix and SetSkinMatrices then send object data relative to the
 * camera of the manager's active scene. Without a binder the globals are skipped, and without a
 * device context the registers are.
 */
#include "engine/renderer/render_context.h"

#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/shader_global_binder.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

// The constructor copies all five; ResetDrawState restores and UploadDrawRegisters sends only the
// first four.
const oVector4 kDefaultRegisters[5] = {oVector4(1, 1, 1, 1), oVector4(0, 0, 0, 0), oVector4(16, 16, 0, 0),
                                       oVector4(16, 16, 0, 0), oVector4(0, 0, 0, 0)};

// After transposing, each output vector holds one column, so a shader can transform a row vector
// with one dot product per component. The rows are copied to locals first because the macro
// overwrites its arguments.
void Transpose(const oMatrix44& m, oVector4 out[4]) {
  __m128 a = m.rows[0].v, b = m.rows[1].v, c = m.rows[2].v, d = m.translation.v;
  _MM_TRANSPOSE4_PS(a, b, c, d);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

// Three transposed rows of a world matrix whose translation is made
// relative to the camera position.
void RelativeRows(const oMatrix44& world, oVector4 cameraPosition, oVector4 out[3]) {
  oMatrix44 m = world;
  // Subtracting here keeps the numbers small: an object at x = 1000 seen from x = 998 is sent as
  // 2. The w lane is set back to 1 after the subtraction, and the last transposed row is dropped
  // because it is (0, 0, 0, 1) for an affine matrix.
  m.translation = SetW(m.translation - cameraPosition, 1.0f);
  oVector4 t[4];
  Transpose(m, t);
  out[0] = t[0];
  out[1] = t[1];
  out[2] = t[2];
}

}  // namespace

// Any of the manager, its shader globals, the effect or the binder may be absent; the constructor
// then stops after the plain members and writes no globals.
RenderContext::RenderContext(oFragmentRenderManager* owningManager, o3dDevice* owningDevice, bool renderThread,
                             uint32_t index)
    : owner(this), device(owningDevice), threadIndex(index), manager(owningManager) {
  const oMatrix44 identity = oMatrix44::Identity();
  Transpose(identity, viewProjectionT);
  for (oVector4& r : cameraOffsetRows) r = oVector4::Zero();
  for (int i = 0; i < 5; ++i) drawRegisters[i] = kDefaultRegisters[i];
  if (device != nullptr) {
    // The render thread draws straight to the immediate context, while other threads get the
    // deferred context of their index.
    deviceContext = renderThread ? device->GetImmediateContext() : device->GetDeferredContext(index, true);
  }
  shaderGlobals = manager != nullptr ? manager->shaderGlobals : nullptr;
  globalEffect = shaderGlobals != nullptr ? shaderGlobals->globalEffect : nullptr;
  binder = shaderGlobals != nullptr ? shaderGlobals->binder : nullptr;
  if (globalEffect == nullptr || binder == nullptr) return;
  using B = ShaderGlobalBinder;
  using namespace effect_values;
  SetHardSkinning(false);
  // Written directly, since SetInstancingMode returns early when the mode equals the stored one.
  WriteInt(globalEffect, binder->Get(B::kInstancingMode), 0);
  // Has() guards groups of globals that the loaded effect may not declare.
  if (binder->Has(B::kShadowBiasParams)) {
    WriteVector(globalEffect, binder->Get(B::kShadowBiasParams), 0.01f, 0.01f, 0.0f, 0.0f);
    WriteInt(globalEffect, binder->Get(B::kEnableShadowNearClamp), 1);
  }
  SetScreenCapture(false, 1.0f, 1.0f);
  const bool lidl = binder->Has(B::kLIDLEnabled);
  if (lidl) {
    WriteFloat(globalEffect, binder->Get(B::kLidlSetOffset), 1.0f / 66.0f);
    for (B::Global g : {B::kLidlLightPosTexture, B::kLidlLightPosTextureXY, B::kLidlLightPosTextureZW,
                        B::kLidlLightSpotTexture, B::kLidlLightColourTexture}) {
      WriteObject(g, nullptr);
    }
    const float identityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    WriteMatrix3x4(globalEffect, binder->Get(B::kLidlTransform), identityRows);
    WriteFloat(globalEffect, binder->Get(B::kLidlIntensity), 0.0f);
    WriteInt(globalEffect, binder->Get(B::kLIDLEnabled), 0);
    WriteFloat(globalEffect, binder->Get(B::kLIDLScale), 1.0f);
  }
  ResetLighting(false);
  if (lidl) {
    o3dTextureBindingObject* black = shaderGlobals->blackView;
    for (B::Global g : {B::kLidlLightPosTexture, B::kLidlLightPosTextureXY, B::kLidlLightPosTextureZW,
                        B::kLidlLightSpotTexture, B::kLidlLightColourTexture}) {
      WriteObject(g, black);
    }
    if (black != nullptr) {
      // This reference belongs to the context and is given back in the destructor.
      black->AddRef();
      defaultLightIndexTexture = black;
    }
    WriteObject(B::kLidlLightIndexTexture, defaultLightIndexTexture);
  }
}

// Unbinds the textures from the global effect before dropping the black view's reference, so the
// effect does not keep pointing at objects this context supplied.
RenderContext::~RenderContext() {
  if (globalEffect != nullptr && binder != nullptr) {
    ResetLighting(true);
    if (binder->Has(ShaderGlobalBinder::kLIDLEnabled)) {
      for (ShaderGlobalBinder::Global g :
           {ShaderGlobalBinder::kLidlLightPosTexture, ShaderGlobalBinder::kLidlLightPosTextureXY,
            ShaderGlobalBinder::kLidlLightPosTextureZW, ShaderGlobalBinder::kLidlLightSpotTexture,
            ShaderGlobalBinder::kLidlLightColourTexture, ShaderGlobalBinder::kLidlLightIndexTexture}) {
        WriteObject(g, nullptr);
      }
    }
  }
  if (defaultLightIndexTexture != nullptr) defaultLightIndexTexture->Release();
}

void RenderContext::WriteObject(uint32_t global, o3dTextureBindingObject* binding) {
  if (globalEffect == nullptr || binder == nullptr) return;
  const o3dxEffectParam* param = binder->Get(static_cast<ShaderGlobalBinder::Global>(global));
  if (param == nullptr) return;
  // A sampler parameter takes the whole binding object, other kinds only the texture inside it. A
  // null binding clears either one.
  if (param->Kind() == kO3dxKindSampler) {
    effect_values::WriteBinding(globalEffect, param, binding);
  } else {
    effect_values::WriteTexture(globalEffect, param, binding != nullptr ? binding->Texture() : nullptr);
  }
}

void RenderContext::WriteTextureGlobal(uint32_t global, o3dTexture* texture) {
  if (globalEffect == nullptr || binder == nullptr) return;
  const o3dxEffectParam* param = binder->Get(static_cast<ShaderGlobalBinder::Global>(global));
  if (param == nullptr) return;
  if (param->Kind() == kO3dxKindTexture) {
    effect_values::WriteTexture(globalEffect, param, texture);
  } else if (param->IsObject() && texture == nullptr) {
    // A bare texture cannot fill a parameter of another kind, so a non-null one is ignored there
    // and only clearing has an effect.
    effect_values::WriteBinding(globalEffect, param, nullptr);
  }
}

void RenderContext::SetHardSkinning(bool on) {
  if (binder != nullptr)
    effect_values::WriteInt(globalEffect, binder->Get(ShaderGlobalBinder::kEnableHardSkinning), on ? 1 : 0);
  // Recorded even without a binder, so the member shows what was last asked for.
  hardSkinning = on ? 1 : 0;
}

// Detaches both vertex streams used for instancing before switching the mode back, so the next
// draw does not start with them bound.
void RenderContext::EndInstancedDraw() {
  if (o3dDeviceContext* streams = DeviceContext()) {
    streams->SetStreamSource(0, nullptr, 0, nullptr);
    streams->SetStreamSource(1, nullptr, 0, nullptr);
  }
  SetInstancingMode(0);
}

// The early return saves effect writes, but it trusts the stored mode to match the shader global.
// Code that resets the member alone must see that the global is written too, as BindCamera does.
void RenderContext::SetInstancingMode(uint32_t mode) {
  if (mode == instancingMode) return;
  instancingMode = mode;
  if (binder == nullptr) return;
  effect_values::WriteInt(globalEffect, binder->Get(ShaderGlobalBinder::kInstancingMode), static_cast<int32_t>(mode));
  // The flag is 1 for any non-zero mode, even when objectSpaceIsLightingSpace is 0, and falls back
  // to that member's value when the mode returns to 0.
  effect_values::WriteInt(globalEffect, binder->Get(ShaderGlobalBinder::kOSIsLS),
                          objectSpaceIsLightingSpace != 0 || mode != 0 ? 1 : 0);
}

// Stores reciprocals, so x = 4 is sent as 0.25; neither x nor y may be 0.
void RenderContext::SetScreenCapture(bool on, float x, float y) {
  if (binder == nullptr) return;
  effect_values::WriteInt(globalEffect, binder->Get(ShaderGlobalBinder::kHighResScreenCap), on ? 1 : 0);
  effect_values::WriteVector(globalEffect, binder->Get(ShaderGlobalBinder::kHighResScreenCapScale), 1.0f / x, 1.0f / y,
                             0.0f, 0.0f);
}

// Has two uses: with release false it puts in the default environment cube and an identity
// rotation, and with release true it sets the environment textures to null. The shadow maps are
// cleared in both cases.
void RenderContext::ResetLighting(bool release) {
  if (globalEffect == nullptr || binder == nullptr) return;
  using B = ShaderGlobalBinder;
  if (release) {
    WriteTextureGlobal(B::kEnvmapTexture, nullptr);
    WriteTextureGlobal(B::kDiffuseEnvmapTexture, nullptr);
    WriteTextureGlobal(B::kEnvmapSplitSumLUTTexture, nullptr);
    effect_values::WriteInt(globalEffect, binder->Get(B::kEnvmapUseSplitSumLUT), 0);
  } else {
    WriteTextureGlobal(B::kEnvmapTexture, binder->DefaultEnvironmentCube());
    WriteTextureGlobal(B::kDiffuseEnvmapTexture, binder->DefaultEnvironmentCube());
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    effect_values::WriteMatrix3x4(globalEffect, binder->Get(B::kEnvmapToLightingRotation), identity);
  }
  if (const o3dxEffectParam* p = binder->Get(B::kDirectionalShadowMapTexture); p != nullptr && p->IsObject()) {
    globalEffect->SetResources(p, nullptr, 0);
  }
  WriteTextureGlobal(B::kSpotShadowMapTexture, nullptr);
  WriteTextureGlobal(B::kShadowBoxMapTexture, nullptr);
  // A reset ends with the white texture, the same result as SetDeferredShadowTexture with null.
  WriteTextureGlobal(B::kDeferredShadowTexture,
                     release || shaderGlobals == nullptr ? nullptr : shaderGlobals->whiteTexture);
}

void RenderContext::SetDeferredShadowTexture(o3dTexture* texture) {
  if (binder == nullptr || !binder->Has(ShaderGlobalBinder::kDeferredShadowTexture)) return;
  WriteTextureGlobal(ShaderGlobalBinder::kDeferredShadowTexture,
                     texture != nullptr ? texture : (shaderGlobals != nullptr ? shaderGlobals->whiteTexture : nullptr));
}

void RenderContext::SetDeferredShadowTextureInverse(o3dTexture* texture) {
  if (binder == nullptr || !binder->Has(ShaderGlobalBinder::kDeferredShadowTexture)) return;
  WriteTextureGlobal(ShaderGlobalBinder::kDeferredShadowTextureInv,
                     texture != nullptr ? texture : (shaderGlobals != nullptr ? shaderGlobals->whiteTexture : nullptr));
}

void RenderContext::SetShadowNearClamp(bool on) {
  if (binder == nullptr || !binder->Has(ShaderGlobalBinder::kShadowBiasParams)) return;
  effect_values::WriteInt(globalEffect, binder->Get(ShaderGlobalBinder::kEnableShadowNearClamp), on ? 1 : 0);
}

void RenderContext::SetShadowBiasParams(float a, float b) {
  if (binder == nullptr || !binder->Has(ShaderGlobalBinder::kShadowBiasParams)) return;
  effect_values::WriteVector(globalEffect, binder->Get(ShaderGlobalBinder::kShadowBiasParams), a, b, 0.0f, 0.0f);
}

// The fourth lane is derived from the first: a = 0.25 sends 0.75.
void RenderContext::SetFurShellData(float a, float b, float c) {
  if (binder == nullptr) return;
  effect_values::WriteVector(globalEffect, binder->Get(ShaderGlobalBinder::kFurShellData), a, b, c, 1.0f - a);
}

// Takes over the view state of another context and starts fresh draw state. The second part also
// runs when the source is this context, so ResetFrom(*this) is a plain reset. It changes members
// only and writes no shader global or register.
void RenderContext::ResetFrom(const RenderContext& source) {
  if (&source != this) {
    for (int i = 0; i < 4; ++i) viewProjectionT[i] = source.viewProjectionT[i];
    for (int i = 0; i < 4; ++i) cameraOffsetRows[i] = source.cameraOffsetRows[i];
    for (int i = 0; i < 5; ++i) drawRegisters[i] = source.drawRegisters[i];
    minDirectionalLights = source.minDirectionalLights;
    unshadowedDirectionalFallback = source.unshadowedDirectionalFallback;
    viewFlags = source.viewFlags;
    viewOwners = source.viewOwners;
    viewOwnersEnabled = source.viewOwnersEnabled;
  }
  drawRegistersDirty = 1;
  objectSpaceIsLightingSpace = 0;
  instancingMode = 0;
  hardSkinning = 0;
  writesPreviousBones = 0;
}

// The view is only checked for null; the camera comes from the scene.
void RenderContext::BindView(RenderView* view, FragmentScene* scene) {
  if (view == nullptr) return;
  BindCamera(scene);
}

void RenderContext::BindCamera(FragmentScene* scene) {
  if (scene == nullptr || scene->mainCamera == nullptr) return;
  writesPreviousBones = (scene->flags & FragmentScene::kPreviousBones) != 0 ? 1 : 0;
  RenderCamera* camera = scene->mainCamera;
  // Has to come before camera->view and camera->projection are read below, because this call
  // rebuilds them when the view-projection is marked dirty.
  Transpose(camera->GetViewProjection(), viewProjectionT);
  const oVector4 p = ClearW(camera->transform.translation);
  // Puts the negated camera position in the w lanes: a camera at (10, 2, 5) gives -10, -2 and -5,
  // the offsets from world to camera-relative space.
  for (int i = 0; i < 3; ++i) cameraOffsetRows[i] = SetW(oVector4::Zero(), -p.Lane(i));
  cameraOffsetRows[3] = oVector4::Zero();
  objectSpaceIsLightingSpace = 0;
  instancingMode = 0;
  if (globalEffect == nullptr || binder == nullptr) return;
  using B = ShaderGlobalBinder;
  using namespace effect_values;
  WriteVector(globalEffect, binder->Get(B::kCameraPos), p.x(), p.y(), p.z(), 0.0f);
  if (binder->Has(B::kCameraRight) && binder->Has(B::kCameraUp) && binder->Has(B::kCameraForward) &&
      binder->Has(B::kCameraDistance)) {
    const oMatrix44& t = camera->transform;
    WriteVector(globalEffect, binder->Get(B::kCameraRight), t.rows[0].x(), t.rows[0].y(), t.rows[0].z(), t.rows[0].w());
    WriteVector(globalEffect, binder->Get(B::kCameraUp), t.rows[1].x(), t.rows[1].y(), t.rows[1].z(), t.rows[1].w());
    WriteVector(globalEffect, binder->Get(B::kCameraForward), t.rows[2].x(), t.rows[2].y(), t.rows[2].z(),
                t.rows[2].w());
    WriteVector(globalEffect, binder->Get(B::kCameraDistance), t.rows[2].x(), t.rows[2].y(), t.rows[2].z(),
                t.rows[2].w());
  }
  if (binder->Has(B::kCameraClipData) && binder->Has(B::kCameraUnpackZData)) {
    const float n = camera->nearDistance, f = camera->farDistance;
    // The first two lanes make (z - n) / (f - n). The last two are slope and offset from forward
    // depth to 1 / z: with n = 1 and f = 5 they are -0.8 and 1, so depth 0 gives 1 and depth 1
    // gives 0.2. The distances must differ and must not be 0.
    WriteVector(globalEffect, binder->Get(B::kCameraClipData), 1.0f / (f - n), n, (n - f) / (f * n), f / (f * n));
    WriteVector(globalEffect, binder->Get(B::kCameraUnpackZData), 1.0f, 0.0f, 0.0f, 0.0f);
  }
  // Lighting space is world space moved to the camera: the view without
  // its translation, then the projection.
  oMatrix44 rotation = camera->view;
  rotation.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 lightingToClip[4];
  Transpose(RowProduct(rotation, camera->projection), lightingToClip);
  float rows[16];
  for (int i = 0; i < 4; ++i) lightingToClip[i].Store(rows + 4 * i);
  WriteMatrix4x4(globalEffect, binder->Get(B::kLightingToClipMatrixT), rows);
  if (binder->Has(B::kViewMotionCorrectionLS)) {
    oMatrix44 previous = scene->previousView;
    previous.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    const oMatrix44 previousInverse = previous.Inverse();
    // Turns a position relative to the current camera into one relative to the previous camera.
    // For a point at x = 12 with the camera now at 10 and before at 9, the relative 2 plus the
    // moved 1 gives 3, which is 12 - 9.
    const oVector4 moved = SetW(p - ClearW(scene->previousPosition), 1.0f);
    const oVector4 inputs[4] = {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0), moved};
    oMatrix44 correction;
    for (int i = 0; i < 4; ++i) {
      // Applies the current view rotation and then undoes the previous one, so with an unchanged
      // orientation only the movement remains.
      correction.Row(i) = previousInverse.TransformVector4(rotation.TransformVector4(inputs[i]));
    }
    oVector4 t[4];
    Transpose(correction, t);
    for (int i = 0; i < 4; ++i) t[i].Store(rows + 4 * i);
    WriteMatrix4x4(globalEffect, binder->Get(B::kViewMotionCorrectionLS), rows);
  }
  // Brings the globals in line with the two members zeroed above, whatever the last draw left in
  // them.
  WriteInt(globalEffect, binder->Get(B::kOSIsLS), 0);
  WriteInt(globalEffect, binder->Get(B::kInstancingMode), 0);
}

RenderCamera* RenderContext::ActiveCamera() const {
  FragmentScene* scene = manager != nullptr ? manager->activeViewScene : nullptr;
  RenderCamera* camera = scene != nullptr ? scene->mainCamera : nullptr;
  // Called for its side effect: SetWorldMatrix reads camera->viewProjection directly and needs it
  // up to date.
  if (camera != nullptr) camera->GetViewProjection();
  return camera;
}

// A register is 16 bytes, so start = 5 writes from byte 80.
void RenderContext::WriteRegisters(uint32_t start, const oVector4* values, uint32_t count) {
  if (deviceContext == nullptr || count == 0) return;
  deviceContext->WriteConstants(0, start * 16, values, count * 16);
}

// Fills eight registers in one write: 0 to 3 the transposed world-to-clip matrix, 4 zero, 5 to 7
// the camera-relative world rows. Without an active camera, identity and a zero position are used,
// so the world matrix passes through unchanged.
void RenderContext::SetWorldMatrix(const oMatrix44& world) {
  RenderCamera* camera = ActiveCamera();
  const oMatrix44 viewProjection = camera != nullptr ? camera->viewProjection : oMatrix44::Identity();
  const oVector4 cameraPosition = camera != nullptr ? ClearW(camera->transform.translation) : oVector4::Zero();
  oVector4 registers[8];
  Transpose(RowProduct(world, viewProjection), registers);
  registers[4] = oVector4::Zero();
  RelativeRows(world, cameraPosition, registers + 5);
  WriteRegisters(kWorldRegister, registers, 8);
}

void RenderContext::SetRenderLayer(const RenderItem& item) { renderLayer = item.layerOrdinal; }

void RenderContext::UploadDrawRegisters() {
  WriteRegisters(0, drawRegisters, 4);
  drawRegistersDirty = 0;
}

// Restores defaults and sends them at once, so the dirty flag set here is already cleared again on
// return.
void RenderContext::ResetDrawState() {
  for (int i = 0; i < 4; ++i) drawRegisters[i] = kDefaultRegisters[i];
  drawRegistersDirty = 1;
  SetWorldMatrix(oMatrix44::Identity());
  UploadDrawRegisters();
}

void RenderContext::SetSkinMatrices(const oMatrix44& world, const oMatrix44& previousWorld, const oMatrix44* bones,
                                    const oMatrix44* previousBones, const uint32_t* remap, uint32_t count,
                                    uint32_t first) {
  RenderCamera* camera = ActiveCamera();
  const oVector4 c = camera != nullptr ? ClearW(camera->transform.translation) : oVector4::Zero();
  // Registers per bone: three rows, or six when the previous frame's rows follow the current ones.
  const uint32_t k = writesPreviousBones != 0 ? 6 : 3;
  // Lets a bone index be turned into a row. With first = 10 and k = 3 the header is (765, -29.5);
  // bone 12 held as 12 / 255 gives 36 - 29.5 = 6.5, whose whole part 6 is the row of the third
  // bone sent.
  const oVector4 header(255.0f * static_cast<float>(k), 0.5f - static_cast<float>(first * k), 0.0f, 0.0f);
  WriteRegisters(kBoneHeaderRegister, &header, 1);
  uint32_t next = kBoneRegister;
  // i runs over absolute positions, so remap is indexed from first and not from 0, while the
  // registers are packed from kBoneRegister whatever first is. A call fills count * k of them: 20
  // bones with k = 6 take 120.
  for (uint32_t i = first; i < first + count; ++i) {
    const uint32_t h = remap != nullptr ? remap[i] : i;
    oVector4 rows[3];
    RelativeRows(RowProduct(bones[h], world), c, rows);
    WriteRegisters(next, rows, 3);
    next += 3;
    if (writesPreviousBones != 0) {
      // The previous pose is made relative to the current camera position as well, so both poses
      // are in one space and can be subtracted. previousBones is read only in this mode and may
      // not be null then.
      RelativeRows(RowProduct(previousBones[h], previousWorld), c, rows);
      WriteRegisters(next, rows, 3);
      next += 3;
    }
  }
}
