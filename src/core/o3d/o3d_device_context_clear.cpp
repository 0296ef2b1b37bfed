// Clears of the device context: whole views by the device's clear calls, or
// a quad through the device's clear pipeline when the viewport or scissor
// rectangle leaves part of the target out.
#include <cstring>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"

namespace {
// Passed with __LINE__ to o3dCheckResult, so that a failed device call here can be traced to its
// place.
constexpr const char* kClearSource = "src/core/o3d/o3d_device_context";
// Kept in cachedPrimitiveType_ whenever the strip topology is sent, so the number and
// kTopologyTriangleStrip have to stay a pair.
constexpr uint32_t kTriangleStripType = 5;
}  // namespace

// Unpacks 8 bits per channel and reorders them to red, green, blue, alpha. For example 0x80FF0000
// becomes {1, 0, 0, 0.502}, since alpha is 128 / 255.
void o3dDeviceContext::Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
  const float colour[4] = {static_cast<float>((argb >> 16) & 255) / 255.0f,
                           static_cast<float>((argb >> 8) & 255) / 255.0f, static_cast<float>(argb & 255) / 255.0f,
                           static_cast<float>((argb >> 24) & 255) / 255.0f};
  ClearTargets(flags, colour, depth, stencil);
}

void o3dDeviceContext::ClearTargets(uint32_t flags, const float* colour, float depth, uint32_t stencil) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (colour == nullptr) colour = kWhite;
  // The clears below work on the cached views, which are those last sent. Pending targets must
  // therefore get their resources and be flushed first, or the clear would hit the previously
  // bound views.
  if (targetFlags_ != 0) {
    if (depthStencil_ != nullptr) depthStencil_->EnsureResource();
    for (uint32_t i = 0; i < kTargets && colourTargets_[i] != nullptr; ++i) colourTargets_[i]->EnsureResource();
    FlushTargets();
  }
  // A switched-off scissor covers everything. With a 1280x720 target, a viewport of 1280x720 at
  // 0,0 counts as whole, while one 640 wide, or one starting at x = 1, goes to the quad. Device
  // view clears ignore both rectangles, hence the test.
  const bool scissorCovers = scissorEnabled_ == 0 || (scissor_[0] == 0 && scissor_[1] == 0 &&
                                                      scissor_[2] >= targetWidth_ && scissor_[3] >= targetHeight_);
  const bool whole = scissorCovers && viewport_.x == 0 && viewport_.y == 0 && viewport_.width >= targetWidth_ &&
                     viewport_.height >= targetHeight_;
  const uint8_t stencilByte = static_cast<uint8_t>(stencil & 0xFF);
  if (!whole) return ClearByQuad(flags, colour, depth, stencilByte);
  for (uint32_t i = 0; i < kTargets && colourTargets_[i] != nullptr; ++i) {
    if (cachedTargets_[i] != nullptr && ((flags >> i) & 1u) != 0) {
      d3dContext_->ClearRenderTargetView(cachedTargets_[i], colour);
    }
  }
  if (cachedDepth_ != nullptr) {
    // Depth is stored reversed: a caller's 1.0 clears to 0.0. Flags 0x300 make two calls, one for
    // each part.
    if (flags & 0x100) d3dContext_->ClearDepthStencilView(cachedDepth_, sd3d::kClearDepth, 1.0f - depth, stencilByte);
    if (flags & 0x200) {
      d3dContext_->ClearDepthStencilView(cachedDepth_, sd3d::kClearStencil, 1.0f - depth, stencilByte);
    }
  }
}

// Draws a four-vertex strip once per selected colour target, writing depth and stencil along with
// the first. It overwrites pipeline state directly, so it has to end by invalidating the cache.
void o3dDeviceContext::ClearByQuad(uint32_t flags, const float* colour, float depth, uint8_t stencil) {
  sd3d::RenderTargetView* passes[kTargets] = {};
  uint32_t passCount = 0;
  for (uint32_t i = 0; i < kTargets; ++i) {
    if (((flags >> i) & 1u) != 0 && cachedTargets_[i] != nullptr) passes[passCount++] = cachedTargets_[i];
  }
  // With no colour target to clear, a single pass still runs for depth or stencil. Its passes[0]
  // stays null, so flags 0x100 draw with no colour view bound.
  if (passCount == 0) {
    if (depthStencil_ == nullptr || (flags & 0x300) == 0) return;
    passCount = 1;  // depth and stencil only
  }
  // One array of null pointers serves samplers and views alike. Unbinding all texture slots also
  // keeps a surface from being a shader input while it is drawn to.
  void* nulls[kTextureSlots] = {};
  d3dContext_->VSSetSamplers(0, kTextureSlots, reinterpret_cast<sd3d::SamplerState* const*>(nulls));
  d3dContext_->VSSetShaderResources(0, kTextureSlots, reinterpret_cast<sd3d::ShaderResourceView* const*>(nulls));
  d3dContext_->PSSetSamplers(0, kTextureSlots, reinterpret_cast<sd3d::SamplerState* const*>(nulls));
  d3dContext_->PSSetShaderResources(0, kTextureSlots, reinterpret_cast<sd3d::ShaderResourceView* const*>(nulls));
  d3dContext_->VSSetShader(device_->GetClearShader(0), nullptr, 0);
  d3dContext_->PSSetShader(device_->GetClearShader(1), nullptr, 0);
  d3dContext_->RSSetScissorRects(0, nullptr);
  o3dRasterizerState* raster = device_->GetDefaultRasterizerState();
  d3dContext_->RSSetState(raster != nullptr ? raster->GetD3D(false) : nullptr);
  o3dBlendState* blend = device_->GetDefaultBlendState();
  const float zero[4] = {};
  d3dContext_->OMSetBlendState(blend != nullptr ? blend->GetD3D() : nullptr, zero, 0xFFFFFFFFu);

  // The device's clear states: 0 depth, 1 stencil, 2 neither, 3 both.
  int which = 2;
  // Without a bound depth view the state stays at 2, whatever the flags ask for.
  if (cachedDepth_ != nullptr) {
    switch (flags & 0x300) {
      case 0x100:
        which = 0;
        break;
      case 0x200:
        which = 1;
        break;
      case 0x300:
        which = 3;
        break;
      default:
        break;
    }
  }
  o3dDepthStencilState* state = device_->GetClearDepthState(which);
  sd3d::DepthStencilState* d3dState = state != nullptr ? state->GetD3D() : nullptr;
  if (d3dState != cachedDepthStencil_ || stencil != cachedStencilRef_) {
    d3dContext_->OMSetDepthStencilState(d3dState, stencil);
    cachedDepthStencil_ = d3dState;
    cachedStencilRef_ = stencil;
  }

  d3dContext_->IASetInputLayout(device_->GetClearInputLayout());
  sd3d::Buffer* quad = device_->GetClearQuadBuffer();
  // The four vertices start at bytes 4, 12, 20 and 28 of the device's quad buffer.
  const uint32_t stride = 8, offset = 4;
  d3dContext_->IASetVertexBuffers(0, 1, &quad, &stride, &offset);

  const float clearDepth = 1.0f - depth;
  // Mapping with discard gives fresh memory, so draws already queued keep their old constants. The
  // whole content is undefined until written. A missing buffer or failed map skips the write.
  auto writeConstants = [&](sd3d::Buffer* buffer, const void* data, uint32_t bytes) {
    if (buffer == nullptr) return;
    sd3d::MappedSubresource m{};
    if (o3dCheckResult(d3dContext_->Map(buffer, 0, sd3d::kMapWriteDiscard, 0, &m), d3dDevice_, kClearSource,
                       __LINE__)) {
      std::memcpy(m.data, data, bytes);
      d3dContext_->Unmap(buffer, 0);
    }
  };
  writeConstants(constantBuffers_[0][0], &clearDepth, sizeof(clearDepth));
  d3dContext_->VSSetConstantBuffers(0, 1, &constantBuffers_[0][0]);
  writeConstants(constantBuffers_[1][0], colour, 4 * sizeof(float));
  d3dContext_->PSSetConstantBuffers(0, 1, &constantBuffers_[1][0]);

  // Reversed depth swaps the range ends: minZ 0.2 and maxZ 0.6 become 0.4 and 0.8, still in rising
  // order.
  const sd3d::Viewport v{
      static_cast<float>(viewport_.x),      static_cast<float>(viewport_.y), static_cast<float>(viewport_.width),
      static_cast<float>(viewport_.height), 1.0f - viewport_.maxZ,           1.0f - viewport_.minZ};
  for (uint32_t k = 0; k < passCount; ++k) {
    sd3d::RenderTargetView* views[kTargets] = {passes[k]};
    // Each pass binds one colour view at slot 0 and nulls in the other seven. Flags 0x103 with two
    // targets give two passes, and only the first has the depth view, so depth is written once.
    d3dContext_->OMSetRenderTargets(kTargets, views, k == 0 ? cachedDepth_ : nullptr);
    d3dContext_->RSSetViewports(1, &v);
    if (cachedPrimitiveType_ != kTriangleStripType) {
      d3dContext_->IASetPrimitiveTopology(sd3d::kTopologyTriangleStrip);
      cachedPrimitiveType_ = kTriangleStripType;
    }
    d3dContext_->Draw(4, 0);
  }
  // The clear pipeline replaced the caller's: everything is sent again.
  InvalidateCache();
}
