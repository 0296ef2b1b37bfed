/*
 * Builds clip-space triangles and quads on the stack and sends them to the current device context,
 * either bare or as textured blits. The static builders only compute positions and texture
 * coordinates; Draw copies them into transient vertex space and issues the draw call. A blit
 * writes its effect parameters first, then applies a pass, and draws only when the pass reports
 * success. The bare draws apply no pass, so their caller must have set up the shaders beforehand.
 */
#include "engine/renderer/quad_renderer.h"

#include "engine/renderer/effect_values.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

// Indexed by Parameter: the constructor stores the lookup of name i in params_[i], so names and
// enum values have to change together.
const char* const QuadRenderer::kParameterNames[kParameterCount] = {
    "c_clearColour", "c_srcTexture", "c_srcSampler",  "c_dotR",      "c_dotG",  "c_dotB",
    "c_dotA",        "c_baseColour", "c_srcTexture2", "c_diffScale", "c_bounds"};

QuadRenderer::QuadRenderer(o3dDevice* device, o3dxEffectSystem* effectSystem, o3dxEffect* effect)
    : device_(device), effectSystem_(effectSystem), effect_(effect) {
  if (device_ != nullptr) {
    // Three floats plus two floats make 20 bytes, the size of Vertex, which is what lets Draw copy
    // whole vertices into space locked with this declaration.
    const o3dVertexElement uv[2] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                    {o3dFormat_R32G32f_In32, "texcoord", 0}};
    const o3dVertexElement uvw[2] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                     {o3dFormat_R32G32B32f_In32, "texcoord", 0}};
    positionUv_ = device_->GetVertexDeclaration(uv, 2, 1, -1);
    positionUvw_ = device_->GetVertexDeclaration(uvw, 2, 1, -1);
  }
  if (effect_ != nullptr) {
    for (uint32_t i = 0; i < kParameterCount; ++i) params_[i] = effect_->FindParameter(kParameterNames[i]);
  }
}

// device_ and effectSystem_ are not released here; they are borrowed, and the effect system has to
// stay alive for as long as passes are applied.
QuadRenderer::~QuadRenderer() {
  if (positionUv_ != nullptr) positionUv_->Release();
  if (positionUvw_ != nullptr) positionUvw_->Release();
  if (effect_ != nullptr) effect_->Release();
}

// One triangle that covers the whole -1..1 square: at y = 1 its sides pass exactly through x = -1
// and x = 1. Coordinates follow u = (x + 1) / 2 and v = (1 - y) / 2, so x = 2 gets u = 1.5 and the
// visible part spans 0..1. A flip negates positions but not coordinates, which mirrors the image
// and, for a single flip, reverses the winding.
void QuadRenderer::FullScreenTriangle(bool flipX, bool flipY, Vertex out[3]) {
  const float sx = flipX ? -1.0f : 1.0f;
  const float sy = flipY ? -1.0f : 1.0f;
  out[0] = Vertex{0.0f * sx, 3.0f * sy, 0.5f, 0.5f, -1.0f};
  out[1] = Vertex{2.0f * sx, -1.0f * sy, 0.5f, 1.5f, 1.0f};
  out[2] = Vertex{-2.0f * sx, -1.0f * sy, 0.5f, -0.5f, 1.0f};
}

void QuadRenderer::RectTriangle(oVector4 a, oVector4 b, bool flipX, bool flipY, Vertex out[3]) {
  FullScreenTriangle(false, false, out);
  for (int i = 0; i < 3; ++i) {
    const float x = out[i].x, y = out[i].y;
    // Extends the rectangle linearly past the screen edge. With a.x = 0.25 and b.x = 0.75 the
    // vertex at x = 2 gets u = 1.0, so the screen edge at x = 1 lands on 0.75. The flips come
    // afterwards because u and v must use the unmirrored position.
    out[i].u = a.x() + (b.x() - a.x()) * (x + 1.0f) / 2.0f;
    out[i].v = a.y() + (b.y() - a.y()) * (1.0f - y) / 2.0f;
    if (flipX) out[i].x = -x;
    if (flipY) out[i].y = -y;
  }
}

void QuadRenderer::FullScreenQuad(bool flipX, bool flipY, Vertex out[4]) {
  const float sx = flipX ? -1.0f : 1.0f;
  const float sy = flipY ? -1.0f : 1.0f;
  out[0] = Vertex{-1.0f * sx, 1.0f * sy, 0.5f, 0.0f, 0.0f};
  out[1] = Vertex{1.0f * sx, 1.0f * sy, 0.5f, 1.0f, 0.0f};
  out[2] = Vertex{-1.0f * sx, -1.0f * sy, 0.5f, 0.0f, 1.0f};
  out[3] = Vertex{1.0f * sx, -1.0f * sy, 0.5f, 1.0f, 1.0f};
}

// The larger y is the upper edge in clip space, so it takes a.y, the top of the source rectangle.
// The vertex order winds the same way as FullScreenQuad without flips, provided mn is below and
// left of mx.
void QuadRenderer::Quad(oVector4 mn, oVector4 mx, oVector4 a, oVector4 b, Vertex out[4]) {
  out[0] = Vertex{mn.x(), mn.y(), 0.5f, a.x(), b.y()};
  out[1] = Vertex{mn.x(), mx.y(), 0.5f, a.x(), a.y()};
  out[2] = Vertex{mx.x(), mn.y(), 0.5f, b.x(), b.y()};
  out[3] = Vertex{mx.x(), mx.y(), 0.5f, b.x(), a.y()};
}

// Needs at least 3 vertices: the primitive count is count - 2, giving one for a triangle and two
// for a quad.
void QuadRenderer::Draw(const Vertex* vertices, uint32_t count) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || positionUv_ == nullptr) return;
  void* space = context->LockTransientVertices(0, positionUv_, count);
  if (space == nullptr) return;
  Vertex* out = static_cast<Vertex*>(space);
  for (uint32_t i = 0; i < count; ++i) out[i] = vertices[i];
  context->UnlockTransientVertices(0);
  context->DrawPrimitive(5, count - 2, 0);
}

void QuadRenderer::DrawFullScreenTriangle(bool flipX, bool flipY) {
  Vertex v[3];
  FullScreenTriangle(flipX, flipY, v);
  Draw(v, 3);
}

void QuadRenderer::DrawRectTriangle(oVector4 uvTopLeft, oVector4 uvBottomRight, bool flipX, bool flipY) {
  Vertex v[3];
  RectTriangle(uvTopLeft, uvBottomRight, flipX, flipY, v);
  Draw(v, 3);
}

void QuadRenderer::DrawFullScreenQuad(bool flipX, bool flipY) {
  Vertex v[4];
  FullScreenQuad(flipX, flipY, v);
  Draw(v, 4);
}

void QuadRenderer::DrawQuad(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB) {
  Vertex v[4];
  Quad(cornerMin, cornerMax, uvA, uvB, v);
  Draw(v, 4);
}

// The technique is chosen on the effect system, not on the effect, so it is set again right before
// each Apply.
bool QuadRenderer::ApplyPass(uint32_t pass) {
  if (effect_ == nullptr) return false;
  if (effectSystem_ != nullptr) effectSystem_->SetCurrentTechnique(static_cast<int32_t>(pass));
  return effect_->Apply();
}

void QuadRenderer::SetVector(Parameter p, oVector4 value) {
  effect_values::WriteVector(effect_, params_[p], value.x(), value.y(), value.z(), value.w());
}

void QuadRenderer::Blit(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture,
                        oVector4 r, oVector4 g, oVector4 b, oVector4 a, oVector4 baseColour, bool alternate,
                        bool secondPass) {
  if (effect_ == nullptr) return;
  effect_values::WriteTexture(effect_, params_[kSrcTexture], texture);
  SetVector(kDotR, r);
  SetVector(kDotG, g);
  SetVector(kDotB, b);
  SetVector(kDotA, a);
  SetVector(kBaseColour, baseColour);
  // With secondPass the later ApplyPass decides whether anything is drawn, and the quad is still
  // drawn once.
  bool applied = ApplyPass(alternate ? kPassBlitAlternate : kPassBlit);
  if (secondPass) applied = ApplyPass(kPassBlitSecond);
  if (applied) DrawQuad(cornerMin, cornerMax, uvA, uvB);
}

void QuadRenderer::BlitDefaultUV(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB,
                                 o3dTexture* texture) {
  // Unit weights take each channel from itself and the base colour adds nothing; the texture
  // coordinates still come from the caller.
  Blit(cornerMin, cornerMax, uvA, uvB, texture, oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0),
       oVector4(0, 0, 0, 1), oVector4(0, 0, 0, 0), false, false);
}

void QuadRenderer::BlitPass8(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture,
                             oVector4 r, oVector4 g, oVector4 b, oVector4 a, oVector4 baseColour) {
  if (effect_ == nullptr) return;
  effect_values::WriteTexture(effect_, params_[kSrcTexture], texture);
  SetVector(kDotR, r);
  SetVector(kDotG, g);
  SetVector(kDotB, b);
  SetVector(kDotA, a);
  SetVector(kBaseColour, baseColour);
  if (ApplyPass(kPassBlit8)) DrawQuad(cornerMin, cornerMax, uvA, uvB);
}

void QuadRenderer::BlitBounded(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture,
                               oVector4 bounds) {
  if (effect_ == nullptr) return;
  effect_values::WriteTexture(effect_, params_[kSrcTexture], texture);
  // Only x and y of the bounds are used, and the channel weights are not written on this path.
  SetVector(kBounds, oVector4(bounds.x(), bounds.y(), 0.0f, 0.0f));
  if (ApplyPass(kPassBounded)) DrawQuad(cornerMin, cornerMax, uvA, uvB);
}

// x0 and x1 must differ. For x0 = 2, x1 = 6, y0 = 1 and point.x = 9 the scale is 2 and the offset
// -3, so 2 maps to 1 and 6 to 9.
oVector4 LinearRemap(float x0, float x1, float y0, oVector4 point) {
  const float scale = (point.x() - y0) / (x1 - x0);
  return oVector4(scale, y0 - x0 * scale, point.y(), 0.0f);
}
