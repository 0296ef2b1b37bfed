/*
 * Drives the o3d device for a sui-based user interface: frames, scenes, displays, render targets,
 * mesh drawing, stencil masks and blend modes. Drawing must happen inside a scene. beginDisplay
 * opens one if none is open, and endDisplay closes just the scene it opened. Depth-stencil, blend
 * and rasterizer changes go through UIDeviceStateCache, which remembers the last descriptions so
 * that a caller can copy one, change a few fields and bind it again. Render targets, masks and
 * blend modes are stacks that save what their pops restore. The view computed from the viewport
 * and the mask clipping decides whether DrawMesh and DrawQuads draw at all.
 */
#include "engine/ui/ui_hal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ui/ui_mesh_cache.h"
#include "engine/ui/ui_shader_manager.h"
#include "engine/ui/ui_texture_manager.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/string.h"

// ---------------------------------------------------------------------------
// Render-target records.

void UIRenderTargetData::Attach(sui::RenderTarget* target, o3dSurface* colour, o3dSurface* depth) {
  // A null target gets no record, and the surfaces' reference counts stay untouched.
  if (target == nullptr) return;
  auto* data = new UIRenderTargetData{colour, depth};
  // The record holds its own references, so the caller may release its surfaces right after this
  // call, as AttachSurfaces does with the colour surface.
  if (colour != nullptr) colour->AddRef();
  if (depth != nullptr) depth->AddRef();
  // The callback undoes exactly what was taken above: one reference for each surface that is not
  // null, then the record itself.
  target->SetRenderTargetData(data, [](void* record) {
    auto* d = static_cast<UIRenderTargetData*>(record);
    if (d->colour != nullptr) d->colour->Release();
    if (d->depth != nullptr) d->depth->Release();
    delete d;
  });
}

// Returns null for a null target and for a target without a record, so callers need one check for
// both cases.
const UIRenderTargetData* UIRenderTargetData::Of(const sui::RenderTarget* target) {
  return target != nullptr ? static_cast<const UIRenderTargetData*>(target->GetRenderTargetData()) : nullptr;
}

// ---------------------------------------------------------------------------
// The device state cache.

UIDeviceStateCache::UIDeviceStateCache(o3dDevice* device, o3dDeviceContext* context)
    : device_(device), context_(context) {
  // The device's defaults: depth test on, writes on, less-or-equal; blending
  // off with every colour written; solid fill without culling.
  depthStencil_.depthEnable = 1;
  depthStencil_.depthWrite = 1;
  depthStencil_.depthFunc = o3dCompare_LessEqual;
  depthStencil_.stencilReadMask = depthStencil_.stencilWriteMask = 0xFF;
  depthStencil_.front = depthStencil_.back = o3dStencilFace{0, 0, 0, o3dCompare_Always};
  blend_.srcBlend = blend_.srcBlendAlpha = o3dBlend_One;
  blend_.destBlend = blend_.destBlendAlpha = o3dBlend_Zero;
  // 15 sets the four low bits, one for each colour channel.
  for (uint8_t& mask : blend_.writeMask) mask = 15;
  rasterizer_.fillMode = 2;
  rasterizer_.depthClip = 1;
}

// Both waiting lists and the three current states each hold one reference, and all of them are
// given back here.
UIDeviceStateCache::~UIDeviceStateCache() {
  for (o3dDeviceObject* o : releaseNow_) o->Release();
  for (o3dDeviceObject* o : releaseNext_) o->Release();
  if (depthStencilState_ != nullptr) depthStencilState_->Release();
  if (blendState_ != nullptr) blendState_->Release();
  if (rasterizerState_ != nullptr) rasterizerState_->Release();
}

// Takes over the reference that comes with fresh. It ends up either released at once, when the
// state is already the current one, or stored in *current. A null fresh leaves the bound state
// alone.
template <typename State>
void UIDeviceStateCache::Bind(State* fresh, State** current, void (o3dDeviceContext::*set)(State*),
                              State* (o3dDeviceContext::*bound)() const) {
  if (fresh == nullptr) return;
  if (fresh == *current) {
    fresh->Release();  // the cache's reference is held already
    // Someone else may have bound another state since the cache last did.
    if ((context_->*bound)() != fresh) (context_->*set)(fresh);
    return;
  }
  (context_->*set)(fresh);
  // The replaced state is not released yet. It waits in releaseNext_ until EndFrame has run twice,
  // so a state replaced during frame 5 is released at the end of frame 6.
  if (*current != nullptr) releaseNext_.push_back(*current);
  *current = fresh;
}

// The description is kept so that StencilState and BeginScene can start from it and change just
// the fields they care about.
void UIDeviceStateCache::SetDepthStencil(const o3dDepthStencilDesc& desc) {
  depthStencil_ = desc;
  Bind(device_->GetDepthStencilState(desc), &depthStencilState_, &o3dDeviceContext::SetDepthStencilState,
       &o3dDeviceContext::GetDepthStencilState);
}

void UIDeviceStateCache::SetBlend(const o3dBlendDesc& desc) {
  blend_ = desc;
  Bind(device_->GetBlendState(desc), &blendState_, &o3dDeviceContext::SetBlendState, &o3dDeviceContext::GetBlendState);
}

void UIDeviceStateCache::SetRasterizer(const o3dRasterizerDesc& desc) {
  rasterizer_ = desc;
  Bind(device_->GetRasterizerState(desc), &rasterizerState_, &o3dDeviceContext::SetRasterizerState,
       &o3dDeviceContext::GetRasterizerState);
}

// Releases what was replaced in the previous frame, then moves this frame's replaced states into
// the list for the next call. After the swap releaseNext_ holds pointers already released, so it
// must be cleared before anything is added to it.
void UIDeviceStateCache::EndFrame() {
  for (o3dDeviceObject* o : releaseNow_) o->Release();
  releaseNow_.swap(releaseNext_);
  releaseNext_.clear();
}

namespace Corvane {
namespace Resource {
namespace GFx4 {

namespace {

// Operations: 0 add, 1 max, 2 min, 3 reverse subtract. Factors: 0 zero, 1
// one, 2 source alpha, 3 inverse source alpha, 4 destination colour, 5
// inverse destination colour.
constexpr BlendModeRow kBlendModes[HAL::kMaxBlendMode + 1] = {
    {0, 2, 3, 1, 3}, {0, 2, 3, 1, 3}, {0, 2, 3, 1, 3}, {0, 4, 3, 2, 3}, {0, 5, 1, 1, 3}, {1, 2, 1, 2, 1},
    {2, 2, 1, 2, 1}, {0, 2, 3, 1, 3}, {0, 2, 1, 0, 1}, {3, 2, 1, 0, 1}, {0, 5, 3, 2, 3}, {0, 0, 0, 1, 1},
    {0, 0, 0, 1, 1}, {0, 2, 3, 1, 3}, {0, 2, 3, 1, 3}, {0, 1, 0, 0, 1}, {0, 1, 0, 1, 0}, {0, 1, 1, 1, 1},
};
// To the device layer's codes.
constexpr uint32_t kOperations[4] = {0 /*add*/, 4 /*max*/, 3 /*min*/, 2 /*reverse subtract*/};
// Indexed by the factor codes of the blend table, so the order of the entries must follow the
// numbering given above it.
constexpr uint32_t kFactors[6] = {o3dBlend_Zero,        o3dBlend_One,        o3dBlend_SrcAlpha,
                                  o3dBlend_InvSrcAlpha, o3dBlend_DestColour, o3dBlend_InvDestColour};

// Each value is also a bit position in reported_, so there can be no more than 32 kinds.
enum RefusalKind : uint32_t { kEmptyMaskPop, kEmptyBlendPop, kEmptyTargetPop, kMaskTooDeep, kBadBlendMode };

// The casts cut toward zero and do not round: 10.9 becomes 10 and -0.5 becomes 0.
sui::Rect ToRect(const sui::RectF& r) {
  return sui::Rect{static_cast<int32_t>(r.x1), static_cast<int32_t>(r.y1), static_cast<int32_t>(r.x2),
                   static_cast<int32_t>(r.y2)};
}

}  // namespace

// Returns null above kMaxBlendMode, which callers must check before reading the row.
const BlendModeRow* BlendModeOf(uint32_t mode) { return mode <= HAL::kMaxBlendMode ? &kBlendModes[mode] : nullptr; }

// The device must not be null, as its immediate context is fetched in the initializers. Without an
// effect system shaders_ is not created. DrawMesh and DrawQuads then draw nothing, while opaque
// clears still work.
HAL::HAL(o3dDevice* device, o3dxEffectSystem* effects, UIThreadCommandQueue* queue, sui::MeshCache* meshCache,
         sui::TextureManager* textures, uint32_t maskMode)
    : device_(device),
      context_(device->GetImmediateContext()),
      effects_(effects),
      queue_(queue),
      meshCache_(meshCache),
      textures_(textures),
      maskMode_(maskMode),
      states_(new UIDeviceStateCache(device, device->GetImmediateContext())) {
  if (effects_ != nullptr) shaders_ = new UIShaderManager(effects_, device_);
  halState_ |= kInitialized;
}

// Every stack entry that has a target owns one reference to it. These are dropped first, while the
// state cache and the shader manager still exist.
HAL::~HAL() {
  while (!targets_.empty()) {
    if (targets_.back().target != nullptr) targets_.back().target->Release();
    targets_.pop_back();
  }
  ReleaseRenderBuffers();
  delete shaders_;
  delete states_;
}

// Counts every refusal but logs just the first of each kind, so a mistake repeated in every frame
// does not fill the log. Kind 3, for example, tests and sets bit value 8 in reported_.
void HAL::Refuse(uint32_t kind, const char* what) {
  ++refusals_;
  if ((reported_ & (1u << kind)) != 0) return;
  reported_ |= 1u << kind;
  if (LogFile* log = LogFile::Instance()) log->Write(0, oStringA("UI renderer: refused ") + oStringA(what));
}

// ---- frames, scenes, displays ----

bool HAL::BeginFrame() {
  // Creations queued from other threads are made before the frame uses them.
  if (auto* manager = dynamic_cast<UITextureManager*>(textures_)) {
    // Runs just when textures_ is a UITextureManager. For null or another manager type the cast
    // gives null and both steps are skipped.
    manager->ProcessPendingCreations();
    manager->ProcessPendingCommands();
  }
  return sui::HAL::BeginFrame();
}

// The state cache is advanced last, after the mesh cache and the base class have finished the
// frame, and this call is what makes replaced states age by one frame.
void HAL::EndFrame() {
  if (meshCache_ != nullptr) meshCache_->EndFrame();
  sui::HAL::EndFrame();
  states_->EndFrame();
}

// Fails outside a frame. Otherwise it binds a known starting state, since the previous scene may
// have left masks, blend factors or disabled colour writes behind.
bool HAL::BeginScene() {
  if ((halState_ & kInFrame) == 0) return false;
  halState_ |= kInScene;
  o3dRasterizerDesc rasterizer{};
  rasterizer.fillMode = 2;
  rasterizer.cullMode = 0;
  rasterizer.depthClip = 1;
  states_->SetRasterizer(rasterizer);
  o3dBlendDesc blend = states_->Blend();
  for (uint8_t& enable : blend.enable) enable = 1;
  // StencilState sets this mask to 0 while a mask shape is drawn, so the scene has to turn colour
  // writes on again.
  blend.writeMask[0] = 15;
  states_->SetBlend(blend);
  // Starts from the remembered description, so the stencil fields carry over and just the depth
  // test and depth writes are switched off.
  o3dDepthStencilDesc depth = states_->DepthStencil();
  depth.depthEnable = 0;
  depth.depthWrite = 0;
  states_->SetDepthStencil(depth);
  if (shaders_ != nullptr) shaders_->BeginScene();
  applyBlendMode(0, false, false);
  return true;
}

// Flushes first, while the scene flag is still set and the textures are still bound for whatever
// is drawn by the flush.
bool HAL::EndScene() {
  FlushFrameObject();
  if (shaders_ != nullptr) shaders_->UnbindTextures(context_);
  halState_ &= ~kInScene;
  return true;
}

void HAL::beginDisplay(const sui::BeginDisplayData& data) {
  if ((halState_ & kInScene) == 0) {
    BeginScene();
    // Marks the scene as opened by this display. endDisplay ends the scene just when this flag is
    // set, so a scene begun by the caller stays open across several displays.
    halState_ |= kSceneInDisplay;
  }
  halState_ |= kInDisplay;
  halState_ &= ~kDrawingMask;
  sui::HAL::beginDisplay(data);
  const bool composite = (data.viewport.flags & sui::Viewport::kAlphaComposite) != 0;
  if (composite != alphaComposite_) {
    // The blend in force was applied with the previous display's alpha
    // factors (a scene's mode 0 is applied before the display is known).
    alphaComposite_ = composite;
    applyBlendMode(blendModes_.empty() ? 0 : blendModes_.back(), false, false);
  }
  viewport_ = data.viewport;
  viewRect_ = ToRect(data.viewRect);
  updateViewport();
  // The top byte is the alpha. 255 needs no blending and becomes a device clear, 0 draws nothing,
  // and values between are blended over the existing picture.
  const uint32_t alpha = data.backgroundColour >> 24;
  if (alpha == 255) {
    context_->Clear(1, data.backgroundColour | 0xFF000000u, 1.0f, 0);
  } else if (alpha != 0) {
    // Moves the view rectangle from buffer coordinates to coordinates relative to the viewport,
    // which the view matrix expects. With viewRect_.x1 at 120 and viewport_.left at 100, the quad
    // starts at 20.
    const sui::Rect r{viewRect_.x1 - viewport_.left, viewRect_.y1 - viewport_.top, viewRect_.x2 - viewport_.left,
                      viewRect_.y2 - viewport_.top};
    ClearSolidRectangle(r, data.backgroundColour);
  }
}

void HAL::endDisplay() {
  sui::HAL::endDisplay();
  // Only the depth is reset; masks_ keeps its entries. The next PushMask_BeginSubmit finds them
  // above the depth, clears their rectangles in the stencil and removes them.
  maskDepth_ = 0;
  if (shaders_ != nullptr) shaders_->UnbindInstanceStream(context_);
  halState_ &= ~kInDisplay;
  if ((halState_ & kSceneInDisplay) != 0) {
    EndScene();
    halState_ &= ~kSceneInDisplay;
  }
}

// ---- viewports ----

void HAL::CalcViewMatrix(sui::Matrix2x4* out, const sui::Rect& rect, float dx, float dy) {
  // Both sizes must be non-zero, because the scale terms below divide by them. updateViewport and
  // PushMask_BeginSubmit test for an empty rectangle before they get here.
  const float w = static_cast<float>(rect.Width());
  const float h = static_cast<float>(rect.Height());
  *out = sui::Matrix2x4();
  out->m[0][0] = 2.0f / w;
  out->m[0][1] = 0;
  // Maps dx to the left edge at -1 and shifts by a further half pixel, which is 1/w. For w = 100
  // and dx = 20 the scale is 0.02 and this term is -1.41, so x = 20 lands on -1.01 and x = 120 on
  // 0.99.
  out->m[0][3] = -1.0f - dx * 2.0f / w - (w > 0 ? 1.0f / w : 0.0f);
  out->m[1][0] = 0;
  out->m[1][1] = -2.0f / h;
  // The y axis is flipped, as UI coordinates grow downward and clip space grows upward. The
  // half-pixel term therefore has the opposite sign to the one for x.
  out->m[1][3] = 1.0f + dy * 2.0f / h + (h > 0 ? 1.0f / h : 0.0f);
}

// Negative origins become 0 and the size is at least 1 by 1, so an empty rectangle still gives the
// device a one-pixel viewport. What stops drawing in that case is the kViewValid flag, not this
// viewport.
void HAL::SetDeviceViewport(const sui::Rect& rect) {
  o3dViewport v{};
  v.x = static_cast<uint32_t>(std::max(0, rect.x1));
  v.y = static_cast<uint32_t>(std::max(0, rect.y1));
  v.width = static_cast<uint32_t>(std::max(1, rect.Width()));
  v.height = static_cast<uint32_t>(std::max(1, rect.Height()));
  v.minZ = 0.0f;
  v.maxZ = 1.0f;
  context_->SetViewport(&v);
}

// The rectangle is in buffer coordinates, and its offset from the viewport's corner goes into the
// matrix. A rectangle narrowed by a mask therefore does not move the content: coordinates still
// count from the viewport's corner.
void HAL::RecomputeView(const sui::Rect& rect) {
  CalcViewMatrix(&matrices_.view, rect, static_cast<float>(rect.x1 - viewport_.left),
                 static_cast<float>(rect.y1 - viewport_.top));
  matrices_.Update();
  matrices_.viewportRect = rect;
  // Set after Update on purpose: WriteEntry sees it and rebuilds the combined matrix before the
  // next entry is written.
  matrices_.dirty = true;
}

// An empty clipped rectangle clears kViewValid and skips the matrix, which would otherwise divide
// by zero.
void HAL::updateViewport() {
  const sui::Rect clipped = viewport_.ClippedRect();
  if (!clipped.IsEmpty()) {
    halState_ |= kViewValid;
    RecomputeView(clipped);
  } else {
    halState_ &= ~kViewValid;
  }
  SetDeviceViewport(clipped);
}

void HAL::ClearSolidRectangle(const sui::Rect& rect, uint32_t colour) {
  const uint32_t alpha = colour >> 24;
  if (alpha == 255) {
    // The device viewport limits the clear to the rectangle, and it is put back to the view
    // rectangle afterwards.
    SetDeviceViewport(rect);
    context_->Clear(1, colour, 1.0f, 0);
    SetDeviceViewport(viewRect_);
  } else if (alpha != 0) {
    // A unit quad scaled into the rectangle, drawn blended with the solid
    // fill of the colour.
    if (shaders_ != nullptr) shaders_->UnbindInstanceStream(context_);
    sui::PrimitiveFill fill;
    fill.kind = sui::kFillSolid;
    fill.solidColour = colour;
    sui::HMatrix quad;
    // Scale and offset take the unit corner (0, 0) to (x1, y1) and (1, 1) to (x2, y2). For x from
    // 10 to 60 the scale is 50 and the offset 10, so 1 becomes 60.
    quad.matrix.m[0][0] = static_cast<float>(rect.Width());
    quad.matrix.m[0][3] = static_cast<float>(rect.x1);
    quad.matrix.m[1][1] = static_cast<float>(rect.Height());
    quad.matrix.m[1][3] = static_cast<float>(rect.y1);
    DrawQuads({quad}, fill, false);
  }
}

// ---- render targets ----

namespace {

// Ties a target to level 0 of its texture's device texture and, when asked,
// to a depth-stencil buffer of its size; false when the texture has no
// device texture.
bool AttachSurfaces(sui::RenderTarget* target, sui::TextureManager* manager, bool needsStencil) {
  auto* texture = dynamic_cast<UITexture*>(target->GetTexture());
  o3dTexture* device = texture != nullptr ? texture->DeviceTexture(0) : nullptr;
  if (device == nullptr) return false;
  o3dSurface* colour = device->GetSurface(0, 0);
  if (colour == nullptr) return false;
  o3dSurface* depth = nullptr;
  // A depth-stencil buffer is created just when the target has none yet, so repeated calls keep
  // the first one.
  if (needsStencil && manager != nullptr && target->GetDepthStencil() == nullptr) {
    sui::DepthStencilBuffer* buffer = manager->CreateDepthStencilBuffer(target->GetSize());
    target->SetDepthStencil(buffer);
    // The target keeps the buffer alive from here on, and the next lines read it back from there;
    // this drops the creator's reference.
    if (buffer != nullptr) buffer->Release();
  }
  // Any buffer the target already has is used, even when the caller did not ask for a stencil. If
  // creation failed, depth stays null and the target is still usable for colour.
  if (auto* buffer = dynamic_cast<UIDepthStencilBuffer*>(target->GetDepthStencil())) depth = buffer->Surface();
  UIRenderTargetData::Attach(target, colour, depth);
  // GetSurface handed out a reference, and the target's record has taken its own.
  colour->Release();
  return true;
}

}  // namespace

// Accepts a texture made for render-target use with exactly one mipmap level, as just level 0 is
// attached. The caller owns the returned reference; null means the texture was refused or has no
// device texture.
sui::RenderTarget* HAL::CreateRenderTarget(sui::Texture* texture, bool needsStencil) {
  if (texture == nullptr || (texture->GetUse() & sui::kTextureRenderTarget) == 0 || texture->GetMipmapCount() != 1) {
    return nullptr;
  }
  auto* target = new sui::RenderTarget(texture, texture->GetSize(), sui::kRTUser);
  if (!AttachSurfaces(target, textures_, needsStencil)) {
    target->Release();
    return nullptr;
  }
  return target;
}

sui::RenderTarget* HAL::CreateTempRenderTarget(const sui::Size& size, bool needsStencil) {
  sui::RenderTarget* target = AllocTempRenderTarget(size);
  if (target == nullptr) return nullptr;
  // A reused target lost its surfaces when it was last popped.
  if ((UIRenderTargetData::Of(target) == nullptr || needsStencil) && !AttachSurfaces(target, textures_, needsStencil)) {
    // Gives the target back to the pool, which otherwise would count it as taken although nobody
    // received it.
    target->SetInUse(false);
    return nullptr;
  }
  // This reference belongs to the caller. The in-use mark is separate and is cleared by
  // PopRenderTarget.
  target->AddRef();
  return target;
}

// A null target, or one without a record, unbinds both colour and depth. Each call counts as a
// change in the statistics, even if the same surfaces are bound again.
void HAL::BindTargetSurfaces(sui::RenderTarget* target) {
  const UIRenderTargetData* data = UIRenderTargetData::Of(target);
  context_->SetRenderTarget(0, data != nullptr ? data->colour : nullptr);
  context_->SetDepthStencil(data != nullptr ? data->depth : nullptr);
  ++renderTargetChanges_;
}

// Replaces the target at the top of the stack, or creates the bottom entry when the stack is
// empty. It is refused inside a display. With bind false the target is recorded without touching
// the device, for surfaces that are bound already.
bool HAL::SetRenderTarget(sui::RenderTarget* target, bool bind) {
  if ((halState_ & kInDisplay) != 0) return false;
  if ((halState_ & kInScene) != 0) FlushFrameObject();
  if (bind) BindTargetSurfaces(target);
  // Taken before the old target is released, so setting the same target again cannot destroy it in
  // between.
  if (target != nullptr) target->AddRef();
  if (targets_.empty()) {
    targets_.push_back(TargetEntry{target, matrices_, viewRect_, viewport_, 0, 0});
  } else {
    if (targets_.back().target != nullptr) targets_.back().target->Release();
    targets_.back().target = target;
  }
  return true;
}

// Saves the view state, then redirects drawing to the target with a cleared surface and a viewport
// covering the target's rectangle. A null target saves the state and resets the user matrix, but
// leaves the bound surfaces and the viewport as they are.
void HAL::PushRenderTarget(const sui::RectF& frameRect, sui::RenderTarget* target) {
  halState_ |= kDrawingRT;
  // This copy has to be made before the user matrix and the viewport are changed below, since
  // PopRenderTarget restores from it.
  TargetEntry entry{target, matrices_, viewRect_, viewport_, 0, 0};
  if (target != nullptr) target->AddRef();
  matrices_.user = sui::Matrix2x4::Identity();
  if (target != nullptr) {
    BindTargetSurfaces(target);
    context_->Clear(1, 0, 1.0f, 0);
    const sui::Rect r = target->GetRect();
    entry.originX = r.x1;
    entry.originY = r.y1;
    viewport_ = sui::Viewport();
    viewport_.bufferWidth = static_cast<int32_t>(target->GetSize().width);
    viewport_.bufferHeight = static_cast<int32_t>(target->GetSize().height);
    // The target's rectangle may be a part of a larger surface, so its corner becomes the
    // viewport's origin.
    viewport_.left = r.x1;
    viewport_.top = r.y1;
    viewport_.width = r.Width();
    viewport_.height = r.Height();
    viewRect_ = ToRect(frameRect);
    matrices_.viewportRect = sui::Rect{matrices_.viewportRect.x1 + r.x1, matrices_.viewportRect.y1 + r.y1,
                                       matrices_.viewportRect.x2 + r.x1, matrices_.viewportRect.y2 + r.y1};
    matrices_.dirty = true;
    halState_ |= kViewValid;
    updateViewport();
  }
  targets_.push_back(entry);
}

void HAL::PopRenderTarget() {
  if (targets_.empty()) {
    Refuse(kEmptyTargetPop, "a pop of the empty render-target stack");
    return;
  }
  // Copied out because pop_back destroys the entry, while its target and saved state are still
  // needed below.
  TargetEntry entry = targets_.back();
  targets_.pop_back();
  if (entry.target != nullptr) {
    entry.target->SetInUse(false);
    // Temporary targets go back to the pool without their surfaces, while user targets keep theirs
    // for the next push.
    if (entry.target->GetKind() == sui::kRTTemporary) {
      entry.target->SetDepthStencil(nullptr);
      entry.target->SetRenderTargetData(nullptr, nullptr);
    }
  }
  matrices_ = entry.matrices;
  viewRect_ = entry.viewRect;
  viewport_ = entry.viewport;
  matrices_.viewportRect =
      sui::Rect{matrices_.viewportRect.x1 - entry.originX, matrices_.viewportRect.y1 - entry.originY,
                matrices_.viewportRect.x2 - entry.originX, matrices_.viewportRect.y2 - entry.originY};
  matrices_.dirty = true;
  // The stack's reference is dropped just after the last use of the target, as this may destroy
  // it.
  if (entry.target != nullptr) entry.target->Release();
  if (targets_.empty()) halState_ &= ~kDrawingRT;
  BindTargetSurfaces(targets_.empty() ? nullptr : targets_.back().target);
  halState_ |= kViewValid;
  updateViewport();
}

// Wraps whatever colour surface is bound in slot 0 as the bottom target. If the bottom entry
// already has a target it is kept, and if nothing is bound the call fails.
bool HAL::createDefaultRenderBuffer() {
  if (!targets_.empty() && targets_.front().target != nullptr) return true;
  o3dSurface* colour = context_->GetRenderTarget(0);
  if (colour == nullptr) return false;
  auto* target = new sui::RenderTarget(
      nullptr, sui::Size{static_cast<uint32_t>(viewport_.bufferWidth), static_cast<uint32_t>(viewport_.bufferHeight)},
      sui::kRTDefault);
  UIRenderTargetData::Attach(target, colour, nullptr);
  // Nothing needs binding, as the surface came from the device itself. The stack takes its own
  // reference, so the local one is released whether or not this succeeds.
  const bool set = SetRenderTarget(target, false);
  target->Release();
  return set;
}

// Must be called between displays. The check comes first, so a refused call leaves the stack as it
// was.
bool HAL::SetDefaultSurfaces(o3dSurface* colour, o3dSurface* depth) {
  if ((halState_ & kInDisplay) != 0) return false;
  auto* target = new sui::RenderTarget(nullptr, sui::Size{}, sui::kRTDefault);
  UIRenderTargetData::Attach(target, colour, depth);
  // Targets pushed and never popped are dropped with the old bottom.
  while (targets_.size() > 1) {
    if (targets_.back().target != nullptr) targets_.back().target->Release();
    targets_.pop_back();
  }
  const bool set = SetRenderTarget(target, true);
  target->Release();
  return set;
}

// ---- drawing ----

void HAL::UseMesh(sui::MeshCacheItem* mesh) {
  if (mesh != nullptr && meshCache_ != nullptr) meshCache_->MoveToList(mesh, sui::MeshCache::kListThisFrame);
}

namespace {

// Textures a fill's constant blocks carry: kinds 5 to 8 one, 9 and 10 two.
uint32_t TexturesOf(uint32_t kind) {
  if (kind >= sui::kFillTexture && kind <= sui::kFillTextureVColorEAlpha) return 1;
  if (kind == sui::kFillTexture2 || kind == sui::kFillTexture2EAlpha) return 2;
  return 0;
}

// Gives 0 when the fill has no first texture, the same value that DrawQuads passes for its
// untextured fills.
uint32_t KitFormatOf(const sui::PrimitiveFill& fill) {
  return fill.textureCount > 0 && fill.textures[0] != nullptr ? fill.textures[0]->GetFormat() : 0;
}

constexpr uint32_t kTriangleList = 4;
// Sizes the constant blocks on the stack in DrawMesh and DrawQuads, so no more entries than this
// may be written in one draw.
constexpr uint32_t kMaxEntries = 10;

}  // namespace

// Writes floats 0 to 7 for the transform, 8 to 11 for the colour multiplier, 12 to 15 for the
// colour addition, then 8 for each texture matrix. One texture thus gives 24 floats, or six
// registers of four. The return value tells the caller where the next entry starts.
uint32_t HAL::WriteEntry(float* out, const sui::HMatrix& entry, const sui::PrimitiveFill& fill, uint32_t textures) {
  if (matrices_.dirty) matrices_.Update();
  const sui::Matrix2x4 transform = matrices_.full.Append(entry.matrix);
  std::memcpy(out, transform.m, sizeof(transform.m));
  for (int c = 0; c < 4; ++c) {
    // The tint scales red, green and blue and leaves alpha alone, so tinting does not change
    // transparency.
    out[8 + c] = entry.cxform.mul[c] * (c < 3 ? tint_[c] : 1.0f);
    out[12 + c] = entry.cxform.add[c];
  }
  for (uint32_t t = 0; t < textures; ++t) {
    const sui::Matrix2x4& m = t < 2 ? fill.textureMatrices[t] : sui::Matrix2x4();
    std::memcpy(out + 16 + t * 8, m.m, sizeof(m.m));
  }
  return UIEntryRegisters(textures);
}

// Returns false without drawing when the mesh, format, buffers, view or shader cannot be used.
// Statistics are counted after the draw, so skipped meshes do not appear in them.
bool HAL::DrawMesh(sui::MeshCacheItem* mesh, const sui::VertexFormat* format, const sui::PrimitiveFill& fill,
                   UIBatchType batch, const sui::HMatrix* entries, uint32_t entryCount, uint32_t vertexByteOffset,
                   uint32_t indexOffset, uint32_t indexCount) {
  auto* item = dynamic_cast<UIMeshItem*>(mesh);
  if (shaders_ == nullptr || item == nullptr || format == nullptr || item->vertexBuffer == nullptr ||
      item->indexBuffer == nullptr || (halState_ & kViewValid) == 0 || indexCount < 3) {
    return false;
  }
  const bool instanced = batch == kUIBatchInstanced;
  // The stream is bound or unbound before Select, which is told whether an instance stream is
  // bound.
  if (instanced) {
    if (!shaders_->BindInstanceStream(context_)) return false;
  } else {
    shaders_->UnbindInstanceStream(context_);
  }
  if (!shaders_->Select(fill.kind, KitFormatOf(fill), batch, 0, shaders_->InstanceStreamBound())) return false;
  const uint32_t textures = TexturesOf(fill.kind);
  float blocks[kMaxEntries * UIEntryRegisters(2) * 4] = {};
  uint32_t registers = 0;
  // Entries beyond ten are dropped, so a caller with more must split them, as
  // DrawProcessedComplexMeshes does.
  const uint32_t count = std::min(entryCount, kMaxEntries);
  const sui::HMatrix identity;
  // Runs at least once, so a mesh without entries is drawn with the identity transform.
  for (uint32_t i = 0; i < std::max<uint32_t>(count, 1); ++i) {
    registers += WriteEntry(blocks + registers * 4, count > 0 ? entries[i] : identity, fill, textures);
  }
  if (!shaders_->Apply(format->positionType)) return false;
  shaders_->UploadConstants(context_, blocks, registers);
  o3dVertexDeclaration* declaration = shaders_->Declaration(format, batch);
  if (declaration == nullptr) return false;
  // The mesh may start anywhere inside a larger buffer. Its own offset and the offset of the part
  // to draw add up, both here and for the vertices.
  context_->SetIndexBuffer(static_cast<o3dIndexBuffer*>(item->indexBuffer->buffer), item->indexOffset + indexOffset, 0);
  context_->SetStreamSource(0, static_cast<o3dVertexBuffer*>(item->vertexBuffer->buffer),
                            item->vertexOffset + vertexByteOffset, declaration);
  // Leftover indices are ignored: 7 indices give 2 triangles.
  const uint32_t triangles = indexCount / 3;
  if (instanced) {
    context_->DrawIndexedInstanced(kTriangleList, triangles, std::max<uint32_t>(count, 1), 0, 0, 0, 0);
  } else {
    context_->DrawIndexedPrimitive(kTriangleList, triangles, 0, 0, 0, 0);
  }
  ++stats_.primitives;
  stats_.meshes += std::max<uint32_t>(count, 1);
  // An instanced draw repeats the triangles for each entry, so 12 triangles with 3 entries count
  // as 36. Otherwise the index count already stands for the whole draw.
  stats_.triangles += triangles * (instanced ? std::max<uint32_t>(count, 1) : 1);
  return true;
}

// first and last are both included and must point into the primitive's own batches. Null for
// either means the beginning or the end of the list.
void HAL::DrawProcessedPrimitive(sui::Primitive* primitive, sui::PrimitiveBatch* first, sui::PrimitiveBatch* last) {
  if (primitive == nullptr || !primitive->HasMeshes() || primitive->batches.empty()) return;
  sui::PrimitiveBatch* begin = first != nullptr ? first : &primitive->batches.front();
  sui::PrimitiveBatch* end = last != nullptr ? last + 1 : primitive->batches.data() + primitive->batches.size();
  const sui::PrimitiveFill& fill = primitive->fill;
  // All batches share the primitive's fill, so the colour and textures are set once before the
  // loop.
  if (shaders_ != nullptr) {
    shaders_->SetSolidColour(fill.solidColour);
    shaders_->BindFill(context_, fill);
  }
  for (sui::PrimitiveBatch* batch = begin; batch < end; ++batch) {
    if (batch->mesh == nullptr) continue;
    // An unusable fill, an invalid view or a technique the effects lack
    // skips the draw; the mesh still counts as used this frame.
    const auto type = static_cast<UIBatchType>(std::min<uint32_t>(batch->type, 2));
    // A single batch uses at most its first matrix, however many are stored. An instanced one is
    // also limited by its own count in the call below.
    const uint32_t entries = type == kUIBatchSingle ? std::min<uint32_t>(1, batch->matrices.size())
                                                    : static_cast<uint32_t>(batch->matrices.size());
    DrawMesh(batch->mesh, batch->mesh->format, fill, type, batch->matrices.data(),
             type == kUIBatchInstanced ? std::min<uint32_t>(batch->count, entries) : entries, 0, 0,
             batch->mesh->indexCount);
    UseMesh(batch->mesh);
  }
}

// Draws every fill of the mesh for all matrices. More than one matrix selects instancing; none at
// all draws the mesh once with the identity.
void HAL::DrawProcessedComplexMeshes(sui::ComplexMesh* mesh, const std::vector<sui::HMatrix>& matrices) {
  if (mesh == nullptr) return;
  const bool instanced = matrices.size() > 1;
  if (shaders_ != nullptr && !instanced) shaders_->UnbindInstanceStream(context_);
  const sui::HMatrix identity;
  for (const sui::ComplexFillRecord& record : mesh->fills) {
    if (shaders_ != nullptr) {
      shaders_->SetSolidColour(record.fill.solidColour);
      shaders_->BindFill(context_, record.fill);
    }
    // Chunks of at most ten instances.
    const size_t total = std::max<size_t>(matrices.size(), 1);
    // 23 matrices are drawn as 10, 10 and 3. When the list is empty, total is 1 and the loop runs
    // once.
    for (size_t at = 0; at < total; at += kMaxEntries) {
      const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(kMaxEntries, total - at));
      DrawMesh(mesh->mesh, record.format, record.fill, instanced ? kUIBatchInstanced : kUIBatchSingle,
               matrices.empty() ? &identity : matrices.data() + at, chunk, record.vertexByteOffset, record.indexOffset,
               record.indexCount);
    }
  }
  UseMesh(mesh->mesh);
}

// Draws each matrix as a transformed unit square made of six vertices. Mask clears go through the
// batched vertex format, whose factor bytes tell the shader which entry a vertex belongs to.
void HAL::DrawQuads(const std::vector<sui::HMatrix>& quads, const sui::PrimitiveFill& fill, bool maskClear) {
  if (shaders_ == nullptr || quads.empty() || (halState_ & kViewValid) == 0) return;
  const sui::VertexFormat* format =
      maskClear ? sui::VertexFormat::MaskClear() : sui::VertexFormat::For(fill.kind, 1, false);
  const UIBatchType batch = maskClear ? kUIBatchBatched : kUIBatchSingle;
  o3dVertexDeclaration* declaration = shaders_->Declaration(format, batch);
  if (declaration == nullptr) return;
  shaders_->SetSolidColour(fill.solidColour);
  // Two triangles sharing the diagonal from (0, 1) to (1, 0).
  static constexpr float kUnitQuad[6][2] = {{0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (size_t at = 0; at < quads.size(); at += kMaxEntries) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kMaxEntries, quads.size() - at));
    if (!shaders_->Select(fill.kind, 0, batch, 0, false)) return;
    float blocks[kMaxEntries * UIEntryRegisters(0) * 4] = {};
    uint32_t registers = 0;
    for (uint32_t i = 0; i < count; ++i) registers += WriteEntry(blocks + registers * 4, quads[at + i], fill, 0);
    if (!shaders_->Apply(format->positionType)) return;
    shaders_->UploadConstants(context_, blocks, registers);
    auto* bytes = static_cast<uint8_t*>(context_->LockTransientVertices(0, declaration, count * 6));
    if (bytes == nullptr) return;
    for (uint32_t q = 0; q < count; ++q) {
      for (uint32_t v = 0; v < 6; ++v) {
        // Vertices are packed six to a quad: corner 2 of quad 1 is vertex 8. The two position
        // floats are written at the start of the vertex.
        uint8_t* vertex = bytes + (q * 6 + v) * format->stride;
        std::memcpy(vertex, kUnitQuad[v], sizeof(kUnitQuad[v]));
        // The factor bytes carry the rectangle's number in the batch in
        // their top byte.
        if (format->Has(sui::kElementFactors)) {
          // Quad 3 gives 0x03000000. With at most ten quads in a batch the number fits the byte.
          const uint32_t factors = q << 24;
          std::memcpy(vertex + format->Offset(sui::kElementFactors), &factors, 4);
        }
      }
    }
    // The vertices must be unlocked before the draw reads them.
    context_->UnlockTransientVertices(0);
    context_->DrawPrimitive(kTriangleList, count * 2, 0);
    ++stats_.primitives;
    stats_.triangles += count * 2;
  }
}

// ---- masks ----

void HAL::StencilState(bool enable, uint32_t function, uint32_t pass, bool colourWrites) {
  o3dDepthStencilDesc depth = states_->DepthStencil();
  depth.depthEnable = 0;
  depth.depthWrite = 0;
  depth.stencilEnable = enable ? 1 : 0;
  depth.stencilReadMask = 0xFF;
  depth.stencilWriteMask = 0xFF;
  depth.front = depth.back = o3dStencilFace{kStencilKeep, kStencilKeep, pass, function};
  states_->SetDepthStencil(depth);
  o3dBlendDesc blend = states_->Blend();
  blend.writeMask[0] = colourWrites ? 15 : 0;
  states_->SetBlend(blend);
}

// Starts a mask level. The stencil holds how many nested masks cover each pixel: the shape drawn
// next raises pixels from the outer depth to the new one. EndMaskSubmit then switches to drawing
// content inside it.
void HAL::PushMask_BeginSubmit(sui::MaskPrimitive* mask) {
  if ((maskMode_ & 5) == 0 || mask == nullptr) return;
  if (maskDepth_ >= kMaxMaskDepth) {
    Refuse(kMaskTooDeep, "a mask deeper than 255 levels");
    return;
  }
  bool viewValid = (halState_ & kViewValid) != 0;
  // Entries above the depth belong to an earlier submission: their stencil
  // values fall back to the depth under their clear rectangles before the
  // new level is drawn.
  if (masks_.size() > maskDepth_) {
    if (viewValid) {
      // With the current depth as reference, less-or-equal selects pixels at that depth or higher,
      // and replace sets them to it. At depth 1, stale values 2 and 3 both become 1.
      StencilState(true, kCompareLessEqual, kStencilReplace, false);
      context_->SetDepthStencilVariant(maskDepth_);
      std::vector<sui::HMatrix> quads;
      for (size_t i = maskDepth_; i < masks_.size(); ++i) {
        const sui::RectF& b = masks_[i].bounds;
        if (b.IsEmpty()) continue;
        sui::HMatrix quad;
        quad.matrix.m[0][0] = b.Width();
        quad.matrix.m[0][3] = b.x1;
        quad.matrix.m[1][1] = b.Height();
        quad.matrix.m[1][3] = b.y1;
        quads.push_back(quad);
      }
      sui::PrimitiveFill fill;
      fill.kind = sui::kFillMask;
      DrawQuads(quads, fill, true);
    }
    // Done even when the view is invalid and nothing could be drawn, so that the new entry lands
    // at the index matching its depth.
    masks_.resize(maskDepth_);
  }
  // Saves the view rectangle and its validity before the clipping below narrows them; PopMask
  // restores both from here.
  masks_.push_back(MaskEntry{mask, viewRect_, viewValid, mask->clipped, mask->bounds});
  ++maskDepth_;
  halState_ |= kDrawingMask;
  if (mask->clipped && viewValid) {
    const sui::Rect bounds = ToRect(mask->bounds);
    // Mask bounds are relative to the viewport, while viewRect_ is in buffer coordinates. Bounds
    // from 10 to 60 with viewport_.left at 100 become 110 to 160.
    const sui::Rect moved{bounds.x1 + viewport_.left, bounds.y1 + viewport_.top, bounds.x2 + viewport_.left,
                          bounds.y2 + viewport_.top};
    viewRect_ = viewRect_.Intersect(moved);
    if (!viewRect_.IsEmpty()) {
      RecomputeView(viewRect_);
      SetDeviceViewport(viewRect_);
    } else {
      viewRect_ = sui::Rect();
      // The mask lies wholly outside the view, so everything drawn under it is skipped until
      // PopMask restores the flag.
      halState_ &= ~kViewValid;
      viewValid = false;
    }
  }
  // Just the outermost mask clears. A nested one must keep the stencil, since its shape is tested
  // against the values its parents wrote.
  if (maskDepth_ == 1 && viewValid) context_->Clear(0x200, 0, 1.0f, 0);
  StencilState(true, kCompareEqual, kStencilIncrement, false);
  // The depth was raised above, so this is the outer level's value. For a second mask the
  // reference is 1, and just pixels equal to 1 are raised to 2, which keeps the inner mask inside
  // the outer one.
  context_->SetDepthStencilVariant(maskDepth_ - 1);
  ++stats_.masks;
}

// Content is drawn where the reference is less than or equal to the stencil value, so at depth 2
// pixels holding 2 or more pass. The stencil is no longer changed and colour writes are on again.
// Without an open mask just the flag is cleared.
void HAL::EndMaskSubmit() {
  halState_ &= ~kDrawingMask;
  if (maskDepth_ == 0) return;
  StencilState(true, kCompareLessEqual, kStencilKeep, true);
  context_->SetDepthStencilVariant(maskDepth_);
}

void HAL::PopMask() {
  if (maskDepth_ == 0 || masks_.empty()) {
    Refuse(kEmptyMaskPop, "a pop of the empty mask stack");
    return;
  }
  --maskDepth_;
  const MaskEntry entry = masks_.back();
  masks_.pop_back();
  // Just a clipped mask changed the view, so for any other mask the current view is still right.
  if (entry.clipped) {
    viewRect_ = entry.viewRect;
    if (entry.viewValid) {
      RecomputeView(viewRect_);
      halState_ |= kViewValid;
    } else {
      halState_ &= ~kViewValid;
    }
  }
  SetDeviceViewport(viewRect_);
  if (maskDepth_ > 0) {
    // Pixels of the popped level keep their higher value and still pass at the outer depth: 2
    // passes against a reference of 1.
    StencilState(true, kCompareLessEqual, kStencilKeep, true);
    context_->SetDepthStencilVariant(maskDepth_);
  } else {
    // With no mask left the test is switched off, so content is drawn wherever the viewport
    // allows.
    StencilState(false, kCompareAlways, kStencilKeep, true);
  }
}

// ---- blend modes ----

void HAL::PushBlendMode(sui::BlendPrimitive* blend) {
  if (blend == nullptr) return;
  if (blend->mode > kMaxBlendMode) {
    Refuse(kBadBlendMode, "a blend mode code above 17");
    return;
  }
  // The mode is stored after the range check, so each code on the stack has a row in the table.
  blendModes_.push_back(blend->mode);
  applyBlendMode(blend->mode, false, false);
}

void HAL::PopBlendMode() {
  if (blendModes_.empty()) {
    Refuse(kEmptyBlendPop, "a pop of the empty blend-mode stack");
    return;
  }
  blendModes_.pop_back();
  // An empty stack falls back to mode 1, whose row holds the same values as mode 0, the one
  // BeginScene applies.
  applyBlendMode(blendModes_.empty() ? 1 : blendModes_.back(), false, false);
}

// Changes the factors and operations in a copy of the current blend description, so the colour
// write mask set by StencilState stays in force.
void HAL::applyBlendMode(uint32_t mode, bool premultiplied, bool separateAlpha) {
  const BlendModeRow* row = BlendModeOf(mode);
  if (row == nullptr) {
    Refuse(kBadBlendMode, "a blend mode code above 17");
    return;
  }
  o3dBlendDesc blend = states_->Blend();
  for (uint8_t& enable : blend.enable) enable = 1;
  // Premultiplied colours already contain their alpha, so a source-alpha factor (code 2) becomes
  // one (code 1); otherwise alpha would be applied twice.
  const uint32_t source = premultiplied && row->source == 2 ? 1 : row->source;
  blend.blendOp = blend.blendOpAlpha = kOperations[row->operation];
  blend.srcBlend = kFactors[source];
  blend.destBlend = kFactors[row->destination];
  // Separate alpha factors matter when the result's alpha is used later. Source alpha 0.5 over
  // destination alpha 0.5 gives 0.5 with source-alpha factors, but 0.75 with one and inverse
  // source alpha.
  if (alphaComposite_ || separateAlpha) {
    blend.srcBlendAlpha = kFactors[row->sourceAlpha];
    blend.destBlendAlpha = kFactors[row->destinationAlpha];
  } else {
    blend.srcBlendAlpha = blend.srcBlend;
    blend.destBlendAlpha = blend.destBlend;
  }
  states_->SetBlend(blend);
}

// ---- statistics and stereo ----

void HAL::GetStats(sui::HALStats* out, bool reset) {
  *out = stats_;
  // Target changes are counted outside stats_, so they are added to the copy here and need their
  // own reset below.
  out->renderTargets = renderTargetChanges_;
  if (reset) {
    stats_ = sui::HALStats();
    renderTargetChanges_ = 0;
  }
}

void HAL::SetStereoParams(float widthCm, float distortion, float diagonalInches, float aspect, float eyeSeparation) {
  // Derives the screen width from the diagonal when none is given. A diagonal of 50 inches with
  // aspect 4/3 gives 50 / 1.25 = 40 inches, or 101.6 cm. Without a positive aspect the width stays
  // 0.
  if (widthCm == 0 && aspect > 0) widthCm = diagonalInches / std::sqrt(1.0f / (aspect * aspect) + 1.0f) * 2.54f;
  stereo_.widthCm = widthCm;
  stereo_.distortion = distortion;
  stereo_.diagonalInches = diagonalInches;
  stereo_.aspect = aspect;
  stereo_.eyeSeparation = eyeSeparation;
  // Makes WriteEntry update the matrices before the next entry is written.
  matrices_.dirty = true;
}

void HAL::SetStereoDisplay(uint32_t mode) {
  stereo_.mode = mode;
  matrices_.dirty = true;
}

// Takes effect with the next entry written and stays until changed. No matrix depends on it, so
// nothing is marked dirty.
void HAL::SetTint(float r, float g, float b) {
  tint_[0] = r;
  tint_[1] = g;
  tint_[2] = b;
}

}  // namespace GFx4
}  // namespace Resource
}  // namespace Corvane
