// Surface and target copies of the device context: direct copies where the
// device can make them, a quad through the copy pair where sizes or formats
// differ, and the block compressor for block-compressed destinations.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_compress.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

// Passed with __LINE__ to o3dCheckResult to tell where a device call failed.
constexpr const char* kCopySource = "src/core/o3d/o3d_device_context";
// Shared by all contexts and atomic, because one thread may install a replacement while others
// copy. Null selects the device's own compressor.
std::atomic<o3dDeviceContext::BlockCompressor> gBlockCompressor{nullptr};
// Process-wide, so the missing compressor is logged once in total and not once per context.
std::atomic<bool> gReportedNoCompressor{false};

// A rectangle clipped to a surface (null = the whole surface).
o3dDeviceContext::Rect Clip(const o3dDeviceContext::Rect* r, const o3dSurface* s) {
  if (r == nullptr) return {0, 0, s->Width(), s->Height()};
  // Right and bottom are raised to at least left and top, so later subtractions cannot wrap. On a
  // 256x256 surface {200, 10, 300, 20} becomes {200, 10, 256, 20}, and left 50 with right 20 gives
  // 50 to 50, which is empty.
  const uint32_t left = std::min(r->left, s->Width()), top = std::min(r->top, s->Height());
  return {left, top, std::max(left, std::min(r->right, s->Width())), std::max(top, std::min(r->bottom, s->Height()))};
}

// Device numbering runs through all levels of one slice before the next: with 6 levels, slice 2
// and level 3 give 2 * 6 + 3 = 15. A surface without a texture counts as having one level.
uint32_t SubresourceOf(const o3dSurface* s) {
  const o3dTexture* t = s->Texture();
  const uint32_t levels = t != nullptr ? t->Levels() : 1;
  return s->Slice() * levels + s->Level();
}

// Installs a view made outside any lock; a loser of the race releases its own.
template <typename View>
View* Install(View*& slot, View* made) {
  // The exchange succeeds only while the slot is null, so a stored view is never replaced here. On
  // failure, expected holds the winner's view, which the caller then uses. A null made is accepted
  // and leaves an empty slot empty.
  View* expected = nullptr;
  if (std::atomic_ref<View*>(slot).compare_exchange_strong(expected, made)) return made;
  if (made != nullptr) made->Release();
  return expected;
}

// Reads a slot another context may be installing into.
template <typename View>
View* Installed(View*& slot) {
  // Acquire order makes the view's contents visible to this thread once its pointer is seen.
  return std::atomic_ref<View*>(slot).load(std::memory_order_acquire);
}

}  // namespace

// Passing null removes the replacement.
void o3dDeviceContext::SetBlockCompressor(BlockCompressor compressor) { gBlockCompressor.store(compressor); }

// Picks the route in a fixed order: block compression, then the quad, then the direct copy. The
// destination's resource is made on demand, but a source without one has nothing to copy and ends
// the call.
void o3dDeviceContext::CopySurface(o3dSurface* source, const Rect* sourceRect, o3dSurface* destination,
                                   const Rect* destinationRect) {
  if (source == nullptr || destination == nullptr) return;
  destination->EnsureResource();
  if (!source->HasResource() || !destination->HasResource()) return;
  const Rect from = Clip(sourceRect, source), to = Clip(destinationRect, destination);
  const uint32_t fromW = from.right - from.left, fromH = from.bottom - from.top;
  const uint32_t toW = to.right - to.left, toH = to.bottom - to.top;
  if (fromW == 0 || fromH == 0 || toW == 0 || toH == 0) return;  // an empty rectangle copies nothing
  // Differing surface sizes count as scaled even when the rectangles agree: 64x64 from a 256x256
  // surface into 64x64 of a 128x128 one goes by quad.
  const bool scaled = fromW != toW || fromH != toH || source->Width() != destination->Width() ||
                      source->Height() != destination->Height();
  const o3dFormatInfo& info = o3dGetFormatInfo(destination->Format());
  if (info.blockWidthLog2 > 0 || info.blockHeightLog2 > 0) {
    // An installed replacement wins over the device's compressor. Neither gets the rectangles,
    // which matter on this route only in that an empty one has already returned. The exchange
    // answers the old value, so just the first caller logs.
    if (BlockCompressor compress = gBlockCompressor.load()) {
      compress(this, source, destination);
    } else if (o3dCompress* compressor = device_->GetBlockCompressor()) {
      compressor->CompressSurface(source, destination);
    } else if (!gReportedNoCompressor.exchange(true)) {
      o3dLog("CopySurface: no block compressor; copies into block-compressed surfaces are skipped");
    }
    return;
  }
  // A direct device copy can neither scale nor convert between formats, so both cases are drawn.
  if (scaled || source->Format() != destination->Format()) return CopyByQuad(source, from, destination, to);
  sd3d::Resource* dst = destination->Gpu()->resource;
  uint32_t dstSub = SubresourceOf(destination);
  uint32_t z = 0;
  // A volume has no array slices: its slice is a depth inside the level. Slice 3 of level 1 is
  // subresource 1 at z = 3.
  if (destination->Texture() != nullptr && destination->Texture()->Kind() == o3dTextureVolume) {
    z = destination->Slice();
    dstSub = destination->Level();
  }
  // Front 0 and back 1 make the box one slice deep. Without a source rectangle a null box is
  // passed, which copies the whole subresource.
  const sd3d::Box box{from.left, from.top, 0, from.right, from.bottom, 1};
  d3dContext_->CopySubresourceRegion(dst, dstSub, destinationRect != nullptr ? to.left : 0,
                                     destinationRect != nullptr ? to.top : 0, z, source->Gpu()->resource,
                                     SubresourceOf(source), sourceRect != nullptr ? &box : nullptr);
  // Flush submits queued work, which only an immediate context has; a deferred one records for
  // later.
  if (immediate_ && destination->Usage() == 0x40) d3dContext_->Flush();
}

// Draws the source rectangle as a textured strip into the destination's render target view. Both
// views are made at first use and kept with their surfaces for later copies. The caller has
// already clipped the rectangles and ruled out empty ones, so the divisions below have nonzero
// sizes.
void o3dDeviceContext::CopyByQuad(o3dSurface* source, const Rect& from, o3dSurface* destination, const Rect& to) {
  o3dSurfaceGpu* dstGpu = destination->Gpu();
  sd3d::RenderTargetView* target = Installed(dstGpu->renderTargetView);
  if (target == nullptr) {
    const sd3d::ViewDesc vd{
        o3dFormatViewFormat(destination->Format()), sd3d::kViewTexture2D, 0, destination->Level(), 0, 0, 0};
    sd3d::RenderTargetView* made = nullptr;
    o3dCheckResult(d3dDevice_->CreateRenderTargetView(dstGpu->resource, &vd, &made), d3dDevice_, kCopySource, __LINE__);
    // Another context may have stored a view meanwhile, so the result of Install is used and not
    // made, which may already be released.
    target = Install(dstGpu->renderTargetView, made);
  }
  o3dSurfaceGpu* srcGpu = source->Gpu();
  sd3d::ShaderResourceView* view = Installed(srcGpu->extraView);
  if (view == nullptr) view = Install(srcGpu->extraView, source->CreateShaderView());
  // Leaving here is harmless to the caller's state, as nothing has been bound yet.
  if (target == nullptr || view == nullptr) return;

  void* nulls[kTextureSlots] = {};
  auto* noSamplers = reinterpret_cast<sd3d::SamplerState* const*>(nulls);
  auto* noViews = reinterpret_cast<sd3d::ShaderResourceView* const*>(nulls);
  d3dContext_->VSSetSamplers(0, kTextureSlots, noSamplers);
  d3dContext_->VSSetShaderResources(0, kTextureSlots, noViews);
  // Slot 0 gets the copy sampler and the other fifteen are cleared.
  sd3d::SamplerState* samplers[kTextureSlots] = {device_->GetCopySampler()};
  d3dContext_->PSSetSamplers(0, kTextureSlots, samplers);
  d3dContext_->PSSetShaderResources(0, kTextureSlots, noViews);
  d3dContext_->VSSetShader(device_->GetCopyShader(0), nullptr, 0);
  d3dContext_->PSSetShader(device_->GetCopyShader(1), nullptr, 0);
  d3dContext_->RSSetScissorRects(0, nullptr);
  o3dRasterizerState* raster = device_->GetDefaultRasterizerState();
  d3dContext_->RSSetState(raster != nullptr ? raster->GetD3D(false) : nullptr);
  o3dBlendState* blend = device_->GetDefaultBlendState();
  const float zero[4] = {};
  d3dContext_->OMSetBlendState(blend != nullptr ? blend->GetD3D() : nullptr, zero, 0xFFFFFFFFu);
  // State 2 touches neither depth nor stencil, which fits a pass drawn without a depth view.
  o3dDepthStencilState* neither = device_->GetClearDepthState(2);
  sd3d::DepthStencilState* state = neither != nullptr ? neither->GetD3D() : nullptr;
  if (state != cachedDepthStencil_ || cachedStencilRef_ != 0) {
    d3dContext_->OMSetDepthStencilState(state, 0);
    cachedDepthStencil_ = state;
    cachedStencilRef_ = 0;
  }
  d3dContext_->IASetInputLayout(device_->GetCopyInputLayout());

  sd3d::Buffer* quad = nullptr;
  // Room for four vertices of 16 bytes, each two position floats and two texture coordinates.
  const sd3d::BufferDesc desc{64, sd3d::kUsageDynamic, sd3d::kBindVertexBuffer, sd3d::kCpuAccessWrite, 0, 16};
  const int32_t made = device_->CreateWithRetry(64, [&] { return d3dDevice_->CreateBuffer(&desc, nullptr, &quad); });
  if (o3dCheckResult(made, d3dDevice_, kCopySource, __LINE__) && quad != nullptr) {
    sd3d::MappedSubresource m{};
    if (o3dCheckResult(d3dContext_->Map(quad, 0, sd3d::kMapWriteDiscard, 0, &m), d3dDevice_, kCopySource, __LINE__)) {
      const float dw = static_cast<float>(destination->Width()), dh = static_cast<float>(destination->Height());
      const float sw = static_cast<float>(source->Width()), sh = static_cast<float>(source->Height());
      // Pixels map to clip space from -1 to 1. For {0, 0, 100, 50} on a 200x100 destination, x
      // runs from -1 to 0 and y from 0 to 1, the upper left quarter.
      const float x0 = 2.0f * to.left / dw - 1.0f, x1 = 2.0f * to.right / dw - 1.0f;
      // Destination rows count from the top, as in a direct copy: the
      // rectangle's bottom row is the lower clip-space edge (v of the
      // source's bottom), its top row the upper one.
      const float yA = 1.0f - 2.0f * to.bottom / dh, yB = 1.0f - 2.0f * to.top / dh;
      // Texture coordinates are fractions of the source: columns 16 to 48 of 64 give 0.25 to 0.75.
      const float u0 = from.left / sw, u1 = from.right / sw, vB = from.bottom / sh, vT = from.top / sh;
      // Strip order is lower left, lower right, upper left, upper right.
      const float vertices[16] = {x0, yA, u0, vB, x1, yA, u1, vB, x0, yB, u0, vT, x1, yB, u1, vT};
      std::memcpy(m.data, vertices, sizeof(vertices));
      d3dContext_->Unmap(quad, 0);
    }
  }
  const uint32_t stride = 16, offset = 0;
  d3dContext_->IASetVertexBuffers(0, 1, &quad, &stride, &offset);
  sd3d::RenderTargetView* targets[1] = {target};
  // The target is bound before the source view. Were the source still a render target, the device
  // would refuse it as a shader input.
  d3dContext_->OMSetRenderTargets(1, targets, nullptr);
  d3dContext_->PSSetShaderResources(0, 1, &view);
  // The viewport spans the whole destination because the vertices already place the rectangle.
  const sd3d::Viewport v{0,    0,   static_cast<float>(destination->Width()), static_cast<float>(destination->Height()),
                         0.0f, 1.0f};
  d3dContext_->RSSetViewports(1, &v);
  if (cachedPrimitiveType_ != 5) {
    d3dContext_->IASetPrimitiveTopology(sd3d::kTopologyTriangleStrip);
    cachedPrimitiveType_ = 5;
  }
  d3dContext_->Draw(4, 0);
  // The context holds its own reference to the bound buffer, so this one can go.
  if (quad != nullptr) quad->Release();
  // Unbinds the target and source view as well. The cache must be invalidated after it, or later
  // draws would skip state that the device no longer has.
  d3dContext_->ClearState();
  InvalidateCache();
}

// Only the low four bits choose: 0x14 is slot 4, the depth target, and 0x19 is slot 9, which is
// refused. Pending targets are flushed first. Null also means that the target has no resource, so
// callers need no further check.
o3dSurface* o3dDeviceContext::CopySourceTarget(uint32_t slot) {
  const uint32_t s = slot & 0xF;
  if (s >= kTargets) return nullptr;
  if (targetFlags_ != 0) {
    if (depthStencil_ != nullptr) depthStencil_->EnsureResource();
    for (uint32_t i = 0; i < kTargets && colourTargets_[i] != nullptr; ++i) colourTargets_[i]->EnsureResource();
    FlushTargets();
  }
  o3dSurface* source = s == 4 ? depthStencil_ : colourTargets_[s];
  return source != nullptr && source->HasResource() ? source : nullptr;
}

void o3dDeviceContext::CopyTargetToSurface(uint32_t slot, o3dSurface* destination, const Point* point) {
  // The slot is tested before EnsureResource, so a refused slot does not create the destination's
  // resource.
  if (destination == nullptr || (slot & 0xF) >= kTargets) return;
  destination->EnsureResource();
  o3dSurface* source = CopySourceTarget(slot);
  if (source == nullptr || !destination->HasResource()) return;
  sd3d::Resource* src = source->Gpu()->resource;
  sd3d::Resource* dst = destination->Gpu()->resource;
  // Differing sample counts need a resolve, which takes the whole subresource; the point is not
  // used on this path.
  if (src->SampleCount() != dst->SampleCount()) {
    return d3dContext_->ResolveSubresource(dst, 0, src, 0, o3dFormatViewFormat(source->Format()));
  }
  // Copies all of subresource 0, with a null point meaning the upper left corner.
  d3dContext_->CopySubresourceRegion(dst, 0, point != nullptr ? point->x : 0, point != nullptr ? point->y : 0, 0, src,
                                     0, nullptr);
}

void o3dDeviceContext::CopyTargetToTexture(uint32_t slot, const Rect* sourceRect, o3dTexture* texture,
                                           const Point* point, uint32_t face, uint32_t level) {
  if (texture == nullptr || (slot & 0xF) >= kTargets) return;
  if (!texture->EnsureResource() || texture->Gpu() == nullptr || texture->Gpu()->resource == nullptr) return;
  o3dSurface* source = CopySourceTarget(slot);
  if (source == nullptr) return;
  if (level >= texture->Levels() || face >= texture->Faces()) return;
  // Unlike CopyTargetToSurface, this does not resolve. It logs every time it turns such a copy
  // down.
  if (source->Gpu()->resource->SampleCount() != texture->Gpu()->resource->SampleCount()) {
    o3dLog("CopyTargetToTexture: a multisampled target cannot be copied into a texture; nothing copied");
    return;
  }
  // Only the source rectangle is clipped; the point is passed on unchanged.
  const Rect from = Clip(sourceRect, source);
  if (from.right <= from.left || from.bottom <= from.top) return;
  const sd3d::Box box{from.left, from.top, 0, from.right, from.bottom, 1};
  // Cube faces are stored as array slices: with 8 levels, face 2 and level 1 give 1 + 2 * 8 = 17.
  // Other kinds use the level alone.
  const uint32_t sub = texture->Kind() == o3dTextureCube ? level + face * texture->Levels() : level;
  d3dContext_->CopySubresourceRegion(texture->Gpu()->resource, sub, point != nullptr ? point->x : 0,
                                     point != nullptr ? point->y : 0, 0, source->Gpu()->resource, 0, &box);
}
