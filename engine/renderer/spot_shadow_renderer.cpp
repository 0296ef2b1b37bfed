/*
 * Draws the shadows of several spot lights into tiles of one shared depth map. Each light gets an
 * entry and a view, and the views are linked in a chain whose output is the first entry's view.
 * When the last entry's view begins its frame, Pack ranks the casting lights, assigns tiles and
 * writes each light's viewport and matrix. A light receives a reference to the map when its own
 * pass ends and gives it up at frame end. Entries are addressed by index, so a view's index has to
 * follow its entry when that moves.
 */
#include "engine/renderer/spot_shadow_renderer.h"

#include <cmath>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shadow_debug_draw.h"
#include "engine/renderer/spot_light_param_object.h"
#include "src/core/maths/closest_points.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

constexpr uint32_t kSpotDepthFormat = 89;  // D24unX8_In32

float SpotDot3(oVector4 a, oVector4 b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

oVector4 SpotNormalise3(oVector4 v) {
  const float l = std::sqrt(SpotDot3(v, v));
  // A zero or non-finite length falls back to +Z, so SpotCamera still gets a usable axis.
  return l > 0.0f && std::isfinite(l) ? oVector4(v.x() / l, v.y() / l, v.z() / l, 0.0f) : oVector4(0, 0, 1, 0);
}

// A vector across the direction, built around its largest component.
oVector4 SpotPerpendicular(oVector4 d) {
  // Swapping the largest component with another and negating one gives a dot product of zero and a
  // nonzero result for a nonzero input: (0, 1, 0) gives (1, 0, 0), and (0, 0, 1) gives (0, 1, 0).
  const float ax = std::fabs(d.x()), ay = std::fabs(d.y()), az = std::fabs(d.z());
  if (ay > ax && ay >= az) return oVector4(d.y(), -d.x(), 0.0f, 0.0f);
  if (az > ax && az > ay) return oVector4(0.0f, d.z(), -d.y(), 0.0f);
  return oVector4(-d.z(), 0.0f, d.x(), 0.0f);
}

oVector4 SpotCross(oVector4 a, oVector4 b) {
  return oVector4(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x(), 0.0f);
}

}  // namespace

SpotShadowView::SpotShadowView(RenderPipeline* graph, PassKind* shadowKind, SpotShadowRenderer* owner,
                               uint32_t viewIndex)
    : RenderView(graph, shadowKind), index(viewIndex), owner_(owner) {}

void SpotShadowView::OnFrameBegin() {
  // The scene follows the light too (before the base arms it for the
  // frame): a light that starts casting shadows after it was added gets
  // its casters drawn.
  const bool casts = owner_->GetEntry(index).light->castsShadows != 0;
  if (scene != nullptr) scene->enabled = casts ? 1 : 0;
  RenderView::OnFrameBegin();
  // Must come before PackLights, which may switch this view off again when its tile is too small.
  SetActive(casts);
  owner_->PackLights(index);
}

void SpotShadowView::OnFrameEnd() {
  RenderView::OnFrameEnd();
  owner_->ClearLightTexture(index);
}

void SpotShadowView::RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  RenderView::RunPassBegin(node, recorder);
  // The base class sees every node passed in, but the light's state applies to this view's own
  // pass.
  if (node != this) return;
  SpotLightParamObject* light = owner_->GetEntry(index).light;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context != nullptr) context->SetRasterizerState(light->GetRasterizerState(pipeline->Device()));
  oFragmentRenderManager* manager = pipeline->Manager();
  if (RenderContext* renderContext = manager != nullptr ? manager->GetRenderContext(true) : nullptr) {
    renderContext->SetShadowNearClamp(false);
  }
}

void SpotShadowView::RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  RenderView::RunPassEnd(node, recorder);
  // The light gets the map once its own pass has ended, not while it is still being drawn into.
  if (node == this) owner_->BindLightTexture(index);
}

SpotShadowRenderer::SpotShadowRenderer(RenderPipeline* pipeline, PassKind* passKind, uint32_t mapSize,
                                       ShadowRendererOwner* owner)
    : pipeline_(pipeline), passKind_(passKind), mapSize_(mapSize), owner_(owner) {
  if (owner_ != nullptr) owner_->AddAttachment(this);
}

// Lights are not owned, but their map references are released here, so a light has to outlive its
// entry. The views are unlinked before they are deleted.
SpotShadowRenderer::~SpotShadowRenderer() {
  // Nobody may keep the chain's output as an input, nor call back into the
  // renderer, once it is gone.
  if (RenderNode* output = OutputNode()) ReportOutput(output, false);
  if (owner_ != nullptr) owner_->RemoveAttachment(this);
  for (uint32_t i = 0; i < consumers_.Count(); ++i) consumers_[i]->RemoveAttachment(this);
  for (uint32_t i = 1; i < entries_.Count(); ++i) pipeline_->Unlink(entries_[i].view, 0, entries_[i - 1].view, 0);
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    ClearLightTexture(i);
    delete entries_[i].view;
  }
}

void SpotShadowRenderer::ReportOutput(RenderNode* node, bool added) {
  // Runs one step past the consumers; that last step stands for the owner, which may be null.
  for (uint32_t i = 0; i <= consumers_.Count(); ++i) {
    ShadowRendererOwner* to = i < consumers_.Count() ? consumers_[i] : owner_;
    if (to == nullptr) continue;
    if (added) {
      to->AddInput(node);
    } else {
      to->RemoveInput(node);
    }
  }
}

RenderNode* SpotShadowRenderer::OutputNode() const { return entries_.Count() > 0 ? entries_[0].view : nullptr; }

void SpotShadowRenderer::AttachConsumer(ShadowRendererOwner* consumer) {
  // The owner is already told of output changes by ReportOutput, so attaching it as a consumer
  // would report them twice.
  if (consumer == nullptr || consumer == owner_) return;
  for (uint32_t i = 0; i < consumers_.Count(); ++i) {
    if (consumers_[i] == consumer) return;
  }
  consumer->AddAttachment(this);
  consumers_.Append(consumer);
  // A consumer that joins late is given the existing output at once, since later reports cover
  // changes alone.
  if (RenderNode* output = OutputNode()) consumer->AddInput(output);
}

void SpotShadowRenderer::DetachConsumer(ShadowRendererOwner* consumer) {
  for (uint32_t i = 0; i < consumers_.Count(); ++i) {
    if (consumers_[i] != consumer) continue;
    consumer->RemoveAttachment(this);
    // The last consumer fills the gap, so the order of consumers is not kept.
    consumers_[i] = consumers_[consumers_.Count() - 1];
    consumers_.Resize(consumers_.Count() - 1, nullptr);
    if (RenderNode* output = OutputNode()) consumer->RemoveInput(output);
    return;
  }
}

void SpotShadowRenderer::CollectOutputs(oArray<RenderNode*>* out) const {
  if (RenderNode* output = OutputNode()) out->Append(output);
}

o3dTexture* SpotShadowRenderer::MapTexture() const {
  // The views share one depth target, so the first entry's texture stands for the whole map. No
  // reference is added for the caller.
  return entries_.Count() > 0 ? entries_[0].view->depthTexture : nullptr;
}

void SpotShadowRenderer::CollectDebugQuads(uint32_t flags, ShadowDebugQuads* quads) const {
  if ((flags & kShadowDebugSpotMap) != 0) quads->Add(MapTexture());
}

void SpotShadowRenderer::DrawDebug(oVector4 offset, float scale, const ShadowDebugScreen& screen, uint32_t flags,
                                   DebugDraw*) const {
  ShadowDebugQuads quads(offset, scale);
  CollectDebugQuads(flags, &quads);
  quads.Draw(screen);
}

void SpotShadowRenderer::ClearLightTexture(uint32_t index) {
  if (index >= entries_.Count()) return;
  SpotLightParamObject* light = entries_[index].light;
  if (light->shadowTexture != nullptr) light->shadowTexture->Release();
  light->shadowTexture = nullptr;
}

void SpotShadowRenderer::BindLightTexture(uint32_t index) {
  if (index >= entries_.Count()) return;
  SpotLightParamObject* light = entries_[index].light;
  o3dTexture* map = light->castsShadows != 0 ? entries_[index].view->depthTexture : nullptr;
  // Taken before the old reference is released: when both are the same texture, its count cannot
  // drop to zero in between.
  if (map != nullptr) map->AddRef();
  if (light->shadowTexture != nullptr) light->shadowTexture->Release();
  light->shadowTexture = map;
}

void SpotShadowRenderer::ClearLightTextures() {
  for (uint32_t i = 0; i < entries_.Count(); ++i) ClearLightTexture(i);
}

void SpotShadowRenderer::BindLightTextures() {
  for (uint32_t i = 0; i < entries_.Count(); ++i) BindLightTexture(i);
}

// Measures how far the camera is from the light's axis segment, in units of the cone's radius, and
// turns that into a level that grows with the logarithm. Within one radius the level is 0; it
// becomes 1 at 1.5 radii, 2 at 2.5 and 3 at 4.5. At 4 radii, x is 3 and floor(log2(7)) is 2.
uint16_t SpotShadowRenderer::PriorityLevel(const SpotLightParamObject& light, oVector4 cameraPosition) {
  const float range = light.farRange;
  const oVector4 position = ClearW(light.position);
  const oVector4 farPoint = position + ClearW(light.direction) * range;
  oVector4 closest;
  ClosestPointOnSegment(position, farPoint, ClearW(cameraPosition), &closest);
  const oVector4 d = ClearW(closest) - ClearW(cameraPosition);
  const float radius = range * std::sin(light.coneAngle * 0.5f);
  float x = radius > 0.0f ? std::sqrt(SpotDot3(d, d)) / radius - 1.0f : 0.0f;
  // The negated test also turns NaN into 0, which means the highest priority.
  if (!(x > 0.0f)) x = 0.0f;
  const float level = std::floor(std::log2(2.0f * x + 1.0f));
  if (!(level > 0.0f)) return 0;
  return level > 65535.0f ? uint16_t{65535} : static_cast<uint16_t>(level);
}

// Gives the origin and size of a slot as fractions of the map. Three quarters of the square hold
// slots 0 to 2 and the fourth is divided again the same way, so slots never overlap. Slot 0 is at
// (0, 0) and slot 1 at (0, 0.5), both of size 0.5; slot 3 is at (0.5, 0.5) with size 0.25. A
// single light takes the whole map.
void SpotShadowRenderer::SlotTile(uint32_t slot, uint32_t count, float origin[2], float* size) {
  if (count < 2) {
    origin[0] = origin[1] = 0.0f;
    *size = 1.0f;
    return;
  }
  const uint32_t n = slot / 3, position = slot % 3;
  const float half = std::ldexp(1.0f, -static_cast<int>(n));  // 0.5^n
  const float t = half * 0.5f;
  origin[0] = 1.0f - half + (position == 2 ? t : 0.0f);
  origin[1] = 1.0f - half + (position == 1 ? t : 0.0f);
  *size = t;
}

void SpotShadowRenderer::SpotCamera(const SpotLightParamObject& light, float tileTexels, RenderCamera* out) {
  // Any roll around the light's direction will do, so x comes from an arbitrary perpendicular and
  // y completes the basis.
  const oVector4 z = SpotNormalise3(light.direction);
  const oVector4 x = SpotNormalise3(SpotCross(SpotNormalise3(SpotPerpendicular(z)), z));
  const oVector4 y = SpotCross(z, x);
  out->transform.rows[0] = x;
  out->transform.rows[1] = y;
  out->transform.rows[2] = z;
  out->transform.translation = oVector4(light.position.x(), light.position.y(), light.position.z(), 1.0f);
  out->aspectRatio = 1.0f;
  out->farDistance = light.farRange > 0.25f ? light.farRange : 0.25f;
  const float automatic = light.farRange * 0.001f > 0.2f ? light.farRange * 0.001f : 0.2f;
  out->nearDistance = light.shadowNearDistance > 0.0f ? light.shadowNearDistance : automatic;
  // One texel of border around the cone, the border fraction capped.
  float k = tileTexels > 0.0f ? 1.0f / tileTexels : kMaximumBorder;
  if (!(k < kMaximumBorder)) k = kMaximumBorder;
  // With 512 texels, k is 1/512 and a cone of 1.5708 widens to about 1.577, leaving room at the
  // tile's edge for filtering.
  out->fieldOfView = light.coneAngle / (1.0f - 2.0f * k);
  out->projectionKind = RenderCamera::kPerspective;
  out->infiniteFar = 0;
  // Marks the derived data stale; callers update the view projection before reading it.
  out->dirty = RenderCamera::kDirtyAll;
}

// Expects the views to be unlinked, as RemoveLight leaves them.
void SpotShadowRenderer::Relink() {
  for (uint32_t i = 1; i < entries_.Count(); ++i) pipeline_->Link(entries_[i].view, 0, entries_[i - 1].view, 0);
}

void SpotShadowRenderer::ApplyClearValues() {
  // With last-view-clears the last entry's view, which renders first,
  // clears the whole map for all of them; otherwise each view its tile.
  // The first entry's view ends the chain.
  const uint32_t n = entries_.Count();
  for (uint32_t i = 0; i < n; ++i) {
    const bool clears = lastViewClears == 0 || i + 1 == n;
    entries_[i].view->SetClearValues(clears ? RenderNode::kClearDepth | RenderNode::kClearStencil : 0, 0, 1.0f, 0,
                                     false, lastViewClears != 0 && clears);
    entries_[i].view->SetLastNode(i == 0);
  }
}

// Null and already known lights are ignored. A new light goes to the end of the entries, so the
// output changes only when it is the first. Its view covers the whole map until Pack gives it a
// tile.
void SpotShadowRenderer::AddLight(SpotLightParamObject* light) {
  if (light == nullptr) return;
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (entries_[i].light == light) return;
  }
  SpotShadowView* view = new SpotShadowView(pipeline_, passKind_, this, entries_.Count());
  view->SetTargetSize(mapSize_, mapSize_, 0, 0);
  view->depthFormat = kSpotDepthFormat;
  view->SetViewportRect(0, 0, mapSize_, mapSize_);
  view->SetTargetRect(0, 0, mapSize_, mapSize_);
  // The chain shares one depth target, sampled by the lighting.
  view->SetSecondaryFlag(true);
  view->SetReadableDepth(true);
  if (view->GetScene() != nullptr) view->GetScene()->enabled = light->castsShadows != 0 ? 1 : 0;
  const bool first = entries_.Count() == 0;
  if (!first) pipeline_->Link(view, 0, entries_[entries_.Count() - 1].view, 0);
  entries_.Append(Entry{light, view, 0, {0.0f, 0.0f}, 1.0f});
  if (first) ReportOutput(view, true);
  ApplyClearValues();
}

void SpotShadowRenderer::RemoveLight(SpotLightParamObject* light) {
  uint32_t at = entries_.Count();
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (entries_[i].light == light) at = i;
  }
  if (at == entries_.Count()) return;
  // Take the chain apart, drop the entry (the last moves into its place),
  // then link the remaining views again in entry order. The output is the
  // first entry's view: when that changes, the old one is reported gone and
  // the new one added.
  RenderNode* output = OutputNode();
  for (uint32_t i = 1; i < entries_.Count(); ++i) pipeline_->Unlink(entries_[i].view, 0, entries_[i - 1].view, 0);
  SpotShadowView* view = entries_[at].view;
  // Done while the index still names the removed light; the move below would put another light
  // there.
  ClearLightTexture(at);
  const uint32_t last = entries_.Count() - 1;
  if (at != last) {
    entries_[at] = entries_[last];
    // The view's frame and pass hooks look up their light through this index.
    entries_[at].view->index = at;
  }
  entries_.Resize(last, Entry{});
  // Reported before the view is deleted, while the pointer is still valid. Removing A from A, B, C
  // leaves C, B and changes the output from A to C; removing B leaves A, C and the output stays.
  if (OutputNode() != output) ReportOutput(output, false);
  delete view;
  Relink();
  if (OutputNode() != output && OutputNode() != nullptr) ReportOutput(OutputNode(), true);
  ApplyClearValues();
}

void SpotShadowRenderer::PackLights(uint32_t viewIndex) {
  // Views call this one by one, but the last entry's call alone does the packing, so the lights
  // are packed once for the whole chain.
  if (viewIndex + 1 != entries_.Count()) return;
  Pack(sceneCamera_ != nullptr ? sceneCamera_->transform.translation : oVector4(0.0f, 0.0f, 0.0f, 1.0f));
}

// Fills order_ with entry indices by insertion and returns how many lights cast shadows. It also
// zeroes the tile sizes, so a light without a tile reads 0 until Pack assigns one.
uint32_t SpotShadowRenderer::Rank(oVector4 cameraPosition) {
  // Shadow casters in ascending level, equal levels in entry order.
  order_.Clear();
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    Entry& e = entries_[i];
    e.tileSize = 0.0f;
    if (e.light->castsShadows == 0) continue;
    e.level = PriorityLevel(*e.light, cameraPosition);
    uint32_t at = order_.Count();
    while (at > 0 && entries_[order_[at - 1]].level > e.level) --at;
    order_.Insert(at, i);
  }
  return order_.Count();
}

void SpotShadowRenderer::CollectCullingFrusta(oVector4 cameraPosition, oArray<ShadowCullingFrustum>* out) {
  const uint32_t count = Rank(cameraPosition);
  uint32_t next = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const Entry& e = entries_[order_[k]];
    // The same slot rule as in Pack; the two must stay alike, or casters would be culled against a
    // different frustum than the one drawn.
    const uint32_t slot = next > 3u * e.level ? next : 3u * e.level;
    next = slot + 1;
    float origin[2], t = 0.0f;
    SlotTile(slot, count, origin, &t);
    // The cameras live on the heap, so growing the vector does not move them and the pointers
    // handed out stay valid. A later call reuses and overwrites them.
    if (k >= cullCameras_.size()) cullCameras_.push_back(std::make_unique<RenderCamera>());
    RenderCamera* camera = cullCameras_[k].get();
    SpotCamera(*e.light, t * static_cast<float>(mapSize_), camera);
    camera->UpdateViewProjection();
    camera->UpdateFrustum();
    const float nan = std::nanf("");
    out->Append(
        ShadowCullingFrustum{camera, nullptr, oVector4(nan, nan, nan, nan), e.view->GetScene(), camera->fieldOfView});
  }
}

void SpotShadowRenderer::Pack(oVector4 cameraPosition) {
  const uint32_t count = Rank(cameraPosition);
  uint32_t next = 0;
  for (uint32_t k = 0; k < count; ++k) {
    Entry& e = entries_[order_[k]];
    // Level L starts at slot 3L, where tiles measure 0.5^(L + 1) of the map, unless earlier lights
    // have already gone past it. Levels 0, 0, 2 take slots 0, 1 and 6; on a 2048 map the last one
    // is 256 texels wide.
    const uint32_t slot = next > 3u * e.level ? next : 3u * e.level;
    next = slot + 1;
    float origin[2], t = 0.0f;
    SlotTile(slot, count, origin, &t);
    const float texels = t * static_cast<float>(mapSize_);
    SpotLightParamObject* light = e.light;
    if (texels < static_cast<float>(kMinimumTileTexels)) {
      // Too small to be useful this frame: no map rather than a sub-texel tile.
      ++skippedLights;
      // Drops the reference along with the view's activity, so the light does not keep a map in
      // which it has no tile.
      if (light->shadowTexture != nullptr) light->shadowTexture->Release();
      light->shadowTexture = nullptr;
      e.view->SetActive(false);
      continue;
    }
    e.tileOrigin[0] = origin[0];
    e.tileOrigin[1] = origin[1];
    e.tileSize = t;
    RenderCamera camera;
    SpotCamera(*light, texels, &camera);
    camera.UpdateViewProjection();
    // Taken as a scale in xy and an offset in zw, this maps clip space onto the tile with y
    // flipped. For t = 0.5 at (0, 0.5) it is (0.25, -0.25, 0.25, 0.75): x from -1 to 1 lands on 0
    // to 0.5, and y = 1 lands on 0.5.
    light->shadowViewport = oVector4(0.5f * t, -0.5f * t, origin[0] + 0.5f * t, origin[1] + 0.5f * t);
    light->shadowMatrix.Assign(camera.viewProjection);
    const float m = static_cast<float>(mapSize_);
    // Tile fractions are sums of powers of two, so on a power-of-two map these casts lose nothing
    // for tiles of at least one texel.
    const uint32_t x = static_cast<uint32_t>(origin[0] * m), y = static_cast<uint32_t>(origin[1] * m);
    const uint32_t size = static_cast<uint32_t>(texels);
    e.view->SetViewportRect(x, y, size, size);
    e.view->SetTargetRect(x, y, size, size);
    e.view->SetCamera(&camera);
  }
}
