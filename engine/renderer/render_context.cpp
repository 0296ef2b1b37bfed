#include "engine/renderer/render_context.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"

namespace {

const oVector4 kDefaultRegisters[5] = {oVector4(1, 1, 1, 1), oVector4(0, 0, 0, 0), oVector4(16, 16, 0, 0),
                                       oVector4(16, 16, 0, 0), oVector4(0, 0, 0, 0)};

void Transpose(const oMatrix44& m, oVector4 out[4]) {
  __m128 a = m.rows[0].v, b = m.rows[1].v, c = m.rows[2].v, d = m.translation.v;
  _MM_TRANSPOSE4_PS(a, b, c, d);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

oMatrix44 Multiply(const oMatrix44& a, const oMatrix44& b) {
  oMatrix44 r;
  for (int i = 0; i < 4; ++i) r.Row(i) = b.TransformVector4(a.Row(i));
  return r;
}

// Three transposed rows of a world matrix whose translation is made
// relative to the camera position.
void RelativeRows(const oMatrix44& world, oVector4 cameraPosition, oVector4 out[3]) {
  oMatrix44 m = world;
  m.translation = SetW(m.translation - cameraPosition, 1.0f);
  oVector4 t[4];
  Transpose(m, t);
  out[0] = t[0];
  out[1] = t[1];
  out[2] = t[2];
}

}  // namespace

RenderContext::RenderContext(oFragmentRenderManager* owningManager, o3dDevice* owningDevice, bool renderThread,
                             uint32_t index)
    : owner(this), device(owningDevice), threadIndex(index), manager(owningManager) {
  const oMatrix44 identity = oMatrix44::Identity();
  Transpose(identity, viewProjectionT);
  for (oVector4& r : cameraOffsetRows) r = oVector4::Zero();
  for (int i = 0; i < 5; ++i) drawRegisters[i] = kDefaultRegisters[i];
  if (device != nullptr) {
    deviceContext = renderThread ? device->GetImmediateContext() : device->GetDeferredContext(index, true);
  }
}

RenderContext::~RenderContext() = default;

void RenderContext::ResetFrom(const RenderContext& source) {
  if (&source != this) {
    for (int i = 0; i < 4; ++i) viewProjectionT[i] = source.viewProjectionT[i];
    for (int i = 0; i < 4; ++i) cameraOffsetRows[i] = source.cameraOffsetRows[i];
    for (int i = 0; i < 5; ++i) drawRegisters[i] = source.drawRegisters[i];
    minDirectionalLights = source.minDirectionalLights;
    unshadowedDirectionalFallback = source.unshadowedDirectionalFallback;
  }
  drawRegistersDirty = 1;
  objectSpaceIsLightingSpace = 0;
  instancingMode = 0;
  hardSkinning = 0;
  writesPreviousBones = 0;
}

void RenderContext::BindView(RenderView* view, FragmentScene* scene) {
  if (view == nullptr || scene == nullptr || scene->mainCamera == nullptr) return;
  writesPreviousBones = (scene->flags & FragmentScene::kPreviousBones) != 0 ? 1 : 0;
  RenderCamera* camera = scene->mainCamera;
  Transpose(camera->GetViewProjection(), viewProjectionT);
  const oVector4 p = ClearW(camera->transform.translation);
  for (int i = 0; i < 3; ++i) cameraOffsetRows[i] = SetW(oVector4::Zero(), -p.Lane(i));
  cameraOffsetRows[3] = oVector4::Zero();
  objectSpaceIsLightingSpace = 0;
  instancingMode = 0;
}

RenderCamera* RenderContext::ActiveCamera() const {
  FragmentScene* scene = manager != nullptr ? manager->activeViewScene : nullptr;
  RenderCamera* camera = scene != nullptr ? scene->mainCamera : nullptr;
  if (camera != nullptr) camera->GetViewProjection();
  return camera;
}

void RenderContext::WriteRegisters(uint32_t start, const oVector4* values, uint32_t count) {
  if (deviceContext == nullptr || count == 0) return;
  deviceContext->WriteConstants(0, start * 16, values, count * 16);
}

void RenderContext::SetWorldMatrix(const oMatrix44& world) {
  RenderCamera* camera = ActiveCamera();
  const oMatrix44 viewProjection = camera != nullptr ? camera->viewProjection : oMatrix44::Identity();
  const oVector4 cameraPosition = camera != nullptr ? ClearW(camera->transform.translation) : oVector4::Zero();
  oVector4 registers[8];
  Transpose(Multiply(world, viewProjection), registers);
  registers[4] = oVector4::Zero();
  RelativeRows(world, cameraPosition, registers + 5);
  WriteRegisters(kWorldRegister, registers, 8);
}

void RenderContext::UploadDrawRegisters() {
  WriteRegisters(0, drawRegisters, 4);
  drawRegistersDirty = 0;
}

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
  const uint32_t k = writesPreviousBones != 0 ? 6 : 3;
  const oVector4 header(255.0f * static_cast<float>(k), 0.5f - static_cast<float>(first * k), 0.0f, 0.0f);
  WriteRegisters(kBoneHeaderRegister, &header, 1);
  uint32_t next = kBoneRegister;
  for (uint32_t i = first; i < first + count; ++i) {
    const uint32_t h = remap != nullptr ? remap[i] : i;
    oVector4 rows[3];
    RelativeRows(Multiply(bones[h], world), c, rows);
    WriteRegisters(next, rows, 3);
    next += 3;
    if (writesPreviousBones != 0) {
      RelativeRows(Multiply(previousBones[h], previousWorld), c, rows);
      WriteRegisters(next, rows, 3);
      next += 3;
    }
  }
}
