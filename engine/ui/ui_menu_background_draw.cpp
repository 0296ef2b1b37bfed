/*
 * Draws one shared picture twice over the target, each time shifted by its own wrapping offset
 * pair. The registry delivers the picture to OnTexture, which swaps it under lock_; Draw takes its
 * own reference through AcquirePicture, has LayerQuads cut each layer into unwrapped quads, and
 * sends these to the quad renderer. SetOffsets wraps its input first, because LayerQuads relies on
 * offsets from 0 up to but not including 1.
 */
#include "engine/ui/ui_menu_background_draw.h"

#include <cmath>

#include "engine/renderer/quad_renderer.h"
#include "engine/ui/ui_named_resources.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

float WrappedOffset(float x) {
  if (!std::isfinite(x)) return 0.0f;
  const float f = x - std::floor(x);
  // An x of -0.25 becomes 0.75. For a tiny negative x such as -1e-9 the subtraction rounds to
  // exactly 1, which is outside the range, so the result is 0.
  return f < 1.0f ? f : 0.0f;
}

}  // namespace

UIMenuBackgroundDraw::UIMenuBackgroundDraw(UINamedResourceRegistry* registry)
    : registry_(registry), name_(kPictureName) {
  if (registry_ != nullptr) registry_->Register(name_, this);
}

UIMenuBackgroundDraw::~UIMenuBackgroundDraw() {
  // The registry must outlive this object. Unregistering comes first, since a picture stored after
  // the release below would never be released.
  if (registry_ != nullptr) registry_->Unregister(name_, this);
  std::lock_guard<std::mutex> hold(lock_);
  if (picture_ != nullptr) picture_->Release();
  picture_ = nullptr;
}

void UIMenuBackgroundDraw::SetOffsets(const float offsets[4]) {
  for (int i = 0; i < 4; ++i) offsets_[i] = WrappedOffset(offsets[i]);
}

o3dTexture* UIMenuBackgroundDraw::AcquirePicture() const {
  std::lock_guard<std::mutex> hold(lock_);
  // The reference is added under the lock; otherwise OnTexture could drop the last one between the
  // read and the AddRef.
  if (picture_ != nullptr) picture_->AddRef();
  return picture_;
}

void UIMenuBackgroundDraw::OnTexture(o3dTexture* texture) {
  // Taking the new reference before dropping the old one keeps the texture alive when the same one
  // arrives twice. The old one is released outside the lock, so a destruction it triggers does not
  // run under it.
  if (texture != nullptr) texture->AddRef();
  o3dTexture* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    old = picture_;
    picture_ = texture;
  }
  if (old != nullptr) old->Release();
}

o3dBlendState* UIPremultipliedOverBlend(o3dDevice* device) {
  o3dBlendDesc desc{};
  desc.enable[0] = 1;
  // The colour already carries its alpha: weighting it again would darken
  // every part that is not opaque.
  desc.srcBlend = o3dBlend_One;
  desc.destBlend = o3dBlend_InvSrcAlpha;
  desc.blendOp = 0;  // add
  desc.srcBlendAlpha = o3dBlend_One;
  desc.destBlendAlpha = o3dBlend_InvSrcAlpha;
  desc.blendOpAlpha = 0;
  for (uint8_t& mask : desc.writeMask) mask = 0xF;
  return device != nullptr ? device->GetBlendState(desc, "MenuBackgroundLayer") : nullptr;
}

uint32_t UIMenuBackgroundDraw::LayerQuads(float u, float v, Quad out[kMaxQuadsPerLayer]) {
  // Along each axis the picture from u to 1 fills the target from its
  // start up to 1 - u, and the picture from 0 to u the rest.
  struct Span {
    float from, to;  // target fraction
    float s0, s1;    // picture coordinate
  };
  auto spans = [](float offset, Span out2[2]) -> uint32_t {
    if (offset <= 0.0f) {
      out2[0] = {0.0f, 1.0f, 0.0f, 1.0f};
      return 1;
    }
    // An offset of 0.25 fills target 0 to 0.75 from picture 0.25 to 1, then target 0.75 to 1 from
    // picture 0 to 0.25; in clip space the two columns meet at 0.5.
    out2[0] = {0.0f, 1.0f - offset, offset, 1.0f};
    out2[1] = {1.0f - offset, 1.0f, 0.0f, offset};
    return 2;
  };
  Span across[2], down[2];
  const uint32_t columns = spans(u, across);
  const uint32_t rows = spans(v, down);
  uint32_t n = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      Quad& q = out[n++];
      q.left = -1.0f + 2.0f * across[c].from;
      q.right = -1.0f + 2.0f * across[c].to;
      q.top = 1.0f - 2.0f * down[r].from;
      q.bottom = 1.0f - 2.0f * down[r].to;
      q.u0 = across[c].s0;
      q.u1 = across[c].s1;
      q.v0 = down[r].s0;
      q.v1 = down[r].s1;
    }
  }
  return n;
}

uint32_t UIMenuBackgroundDraw::Draw(o3dDevice* device, QuadRenderer* quads) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || quads == nullptr || quads->Effect() == nullptr) return 0;
  // This reference keeps the picture alive through both layers even if OnTexture replaces it
  // meanwhile, so it must be released before the function ends.
  o3dTexture* picture = AcquirePicture();
  if (picture == nullptr) return 0;
  o3dBlendState* const previous = context->GetBlendState();
  o3dBlendState* const over = UIPremultipliedOverBlend(device);
  uint32_t drawn = 0;
  for (uint32_t layer = 0; layer < kLayers; ++layer) {
    Quad q[kMaxQuadsPerLayer];
    const uint32_t n = LayerQuads(offsets_[2 * layer], offsets_[2 * layer + 1], q);
    for (uint32_t i = 0; i < n; ++i) {
      // The blit's pass sets its own states; the second layer's blending
      // is set after it, before the quad goes out.
      quads->BlitDefaultUV(oVector4(q[i].left, q[i].bottom, 0, 0), oVector4(q[i].right, q[i].top, 0, 0),
                           oVector4(q[i].u0, q[i].v0, 0, 0), oVector4(q[i].u1, q[i].v1, 0, 0), picture);
      ++drawn;
    }
    if (layer == 0 && over != nullptr) context->SetBlendState(over);
  }
  context->SetBlendState(previous);
  picture->Release();
  return drawn;
}
