/*
 * Draws textured rectangles for the HDR debug display. Create gathers the effect, its texture
 * parameter, two techniques and the vertex layout, and hands them to the object, which releases
 * effect and layout when destroyed. SetScreenSize must be called before Draw, which converts pixel
 * positions to clip space, fills four transient vertices and issues a strip.
 */
#include "engine/postfx/hdr_debug_quads.h"

#include <new>

#include "engine/renderer/builtin_effect.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace HighDynamicRange {

namespace {

const char* const kDebugInputName = "m_txInput";
const char* const kDebugTechniqueNames[2] = {"DrawScreenQuad", "DrawScreenQuadR32"};
// Triangle strip.
constexpr uint32_t kDebugStrip = 5;

}  // namespace

// Pixel y grows upward while v grows downward, so the lower corners subtract h and take v = 1. On
// a 1280 x 640 screen, a 128 x 64 quad at (640, 320) spans clip x 0 to 0.2 and clip y 0 to -0.2.
// The screen size must not be zero.
void DebugQuadCorners(float x, float y, float w, float h, float screenWidth, float screenHeight,
                      DebugQuadVertex out[4]) {
  auto clipX = [&](float px) { return 2.0f * px / screenWidth - 1.0f; };
  auto clipY = [&](float py) { return 2.0f * py / screenHeight - 1.0f; };
  out[0] = {clipX(x), clipY(y), 0.0f, 0.0f};
  out[1] = {clipX(x + w), clipY(y), 1.0f, 0.0f};
  out[2] = {clipX(x), clipY(y - h), 0.0f, 1.0f};
  out[3] = {clipX(x + w), clipY(y - h), 1.0f, 1.0f};
}

std::unique_ptr<HdrDebugQuads> HdrDebugQuads::Create(o3dDevice* device, o3dxEffectSystem* effects) {
  if (device == nullptr || effects == nullptr) return nullptr;
  const o3dxEffectParam* input = nullptr;
  int32_t techniques[2];
  o3dxEffect* effect =
      LoadBuiltinEffect(effects, kHdrDebugEffectName, &kDebugInputName, 1, &input, kDebugTechniqueNames, 2, techniques);
  if (effect == nullptr) return nullptr;
  // Must match DebugQuadVertex: two floats of position, then two of texture coordinate.
  const o3dVertexElement elements[2] = {{o3dFormat_R32G32f_In32, "position", 0},
                                        {o3dFormat_R32G32f_In32, "texcoord", 0}};
  o3dVertexDeclaration* layout = device->GetVertexDeclaration(elements, 2, 1, -1);
  if (layout == nullptr) {
    effect->Release();
    return nullptr;
  }
  std::unique_ptr<HdrDebugQuads> quads(new (std::nothrow) HdrDebugQuads(effects, effect, input, techniques, layout));
  // The object would have owned both references, so without it they are given back here.
  if (quads == nullptr) {
    layout->Release();
    effect->Release();
  }
  return quads;
}

// The technique indices are copied because the caller's array is a local of Create. The effect
// system is not released by the destructor, so it must outlive the use of Draw.
HdrDebugQuads::HdrDebugQuads(o3dxEffectSystem* effects, o3dxEffect* effect, const o3dxEffectParam* input,
                             const int32_t* techniques, o3dVertexDeclaration* layout)
    : effects_(effects), effect_(effect), input_(input), techniques_{techniques[0], techniques[1]}, layout_(layout) {}

HdrDebugQuads::~HdrDebugQuads() {
  layout_->Release();
  ReleaseBuiltinEffect(effect_, &input_, 1);
}

bool HdrDebugQuads::Draw(o3dTexture* texture, float x, float y, float w, float h, Technique technique) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  // These exits come before BeginUse, so they need no EndUse; every path after it reaches the
  // EndUse at the end. A negative technique index is refused.
  if (context == nullptr || width_ == 0 || height_ == 0 || techniques_[technique] < 0) return false;
  if (input_ != nullptr) effect_->SetTexture(input_, texture);
  effects_->BeginUse();
  effect_->SetTechnique(techniques_[technique]);
  bool drawn = false;
  if (effect_->Apply()) {
    auto* corners = static_cast<DebugQuadVertex*>(context->LockTransientVertices(0, layout_, 4));
    if (corners != nullptr) {
      DebugQuadCorners(x, y, w, h, static_cast<float>(width_), static_cast<float>(height_), corners);
      // The corners must be written and unlocked before the draw reads them; four strip vertices
      // make the two triangles.
      context->UnlockTransientVertices(0);
      context->DrawPrimitive(kDebugStrip, 2, 0);
      drawn = true;
    }
  }
  effects_->EndUse();
  return drawn;
}

}  // namespace HighDynamicRange
