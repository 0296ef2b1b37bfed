/*
 * Draws every line as one instance of a shared ring mesh, a wireframe triangle strip bent by the
 * line's matrix. AddLine collects instances and Submit queues the item; while a view is recorded,
 * BeginDraw readies geometry and state, Draw writes the instances in that view's clip space to
 * transient memory, and EndDraw unbinds. The orbit classes wrap this: a set points to its member
 * renderers without owning them and passes each submission on, and a member answers only if Render
 * was called since its last one.
 */
#include "game/galaxymap/line_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace line_renderer_detail {

constexpr uint32_t kLockDiscard = 3;

void Store(const oVector4& v, float out[4]) { v.Store(out); }

// The camera of the view being recorded, its view-projection brought up to
// date when marked dirty; null without one.
RenderCamera* ViewCamera(const RenderContext* context) {
  const oFragmentRenderManager* manager = context != nullptr ? context->manager : nullptr;
  FragmentScene* scene = manager != nullptr ? manager->activeViewScene : nullptr;
  return scene != nullptr ? scene->mainCamera : nullptr;
}

}  // namespace line_renderer_detail

// The result is ignored here because BeginDraw tries again, so a failed build only delays drawing.
LineRenderer::LineRenderer(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material, o3dDevice* device)
    : RenderItem(owner, material, nullptr, nullptr), device_(device) {
  EnsureGeometry();
}

LineRenderer::~LineRenderer() {
  vertexCharge_.Clear();
  if (vertices_ != nullptr) vertices_->Release();
  if (declaration_ != nullptr) declaration_->Release();
  if (instanceDeclaration_ != nullptr) instanceDeclaration_->Release();
  if (rasterizer_ != nullptr) rasterizer_->Release();
  rasterizer_ = nullptr;
  vertices_ = nullptr;
  declaration_ = nullptr;
  instanceDeclaration_ = nullptr;
}

// The three lists grow together: Draw tests instances_ and then reads the front of matrices_.
void LineRenderer::AddLine(const oMatrix44& matrix, const oVector4& colour) {
  matrices_.push_back(matrix);
  colours_.push_back(colour);
  Instance record{};
  for (int i = 0; i < 4; ++i) line_renderer_detail::Store(matrix.Row(i), record.position[i]);
  // The fourth row is the position. Its w must be 1 for the view-projection's translation to
  // apply, whatever the matrix held there.
  record.position[3][3] = 1.0f;
  line_renderer_detail::Store(colour, record.colour);
  instances_.push_back(record);
}

void LineRenderer::Clear() {
  matrices_.clear();
  colours_.clear();
  instances_.clear();
}

// Drops only the ring's vertices; the declarations and the rasterizer state are kept, as
// EnsureGeometry makes just what is null.
void LineRenderer::Rebuild() {
  if (vertices_ != nullptr) vertices_->Release();
  vertices_ = nullptr;
  vertexCharge_.Clear();
  contentsBuilt_ = false;
  EnsureGeometry();
}

void LineRenderer::Submit(FragmentScene* scene, const MapViewDisplay* display) {
  if (scene == nullptr || renderer == nullptr || instances_.empty()) return;
  // A null display counts as lines being shown.
  if (display != nullptr && !display->lines) return;
  sortKey = 0xFFFFFFFFu;
  renderer->Submit(scene, this, 0xFFFFFFFFu);
}

void LineRenderer::RingPair(uint32_t k, Vertex* first, Vertex* second) {
  const double t = -1.0 + static_cast<double>(k) / static_cast<double>(kRingPairs);
  const auto c = static_cast<float>(std::cos(4.0 * std::numbers::pi * t));
  const auto s = static_cast<float>(std::sin(4.0 * std::numbers::pi * t));
  const auto tf = static_cast<float>(t);
  for (Vertex* v : {first, second}) {
    const float p0[4] = {c, s, 0.0f, 1.0f};
    const float p1[4] = {c, s, tf, 0.0f};
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(v->position0, p0, 16);
    std::memcpy(v->position1, p1, 16);
    std::memcpy(v->color0, one, 16);
    std::memcpy(v->texcoord0, one, 16);
  }
  // The pair's two sides of the band.
  second->position1[3] = 1.0f;
}

// Safe to call repeatedly: each step is skipped when its object exists, so a call that failed
// midway is resumed by the next one. True only when everything Draw needs is in place.
bool LineRenderer::EnsureGeometry() {
  using namespace line_renderer_detail;
  if (device_ == nullptr) return false;
  if (declaration_ == nullptr) {
    const o3dVertexElement ring[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                     {o3dFormat_R32G32B32A32f_In32, "position", 1},
                                     {o3dFormat_R32G32B32A32f_In32, "color", 0},
                                     {o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
    declaration_ = device_->GetVertexDeclaration(ring, 4, 1, sizeof(Vertex));
  }
  if (instanceDeclaration_ == nullptr) {
    // These semantic indices stay clear of the ring's position 0 and 1 and color 0, because both
    // streams feed the same draw.
    const o3dVertexElement line[] = {{o3dFormat_R32G32B32A32f_In32, "position", 3},
                                     {o3dFormat_R32G32B32A32f_In32, "position", 4},
                                     {o3dFormat_R32G32B32A32f_In32, "position", 5},
                                     {o3dFormat_R32G32B32A32f_In32, "position", 6},
                                     {o3dFormat_R32G32B32A32f_In32, "color", 1}};
    instanceDeclaration_ = device_->GetVertexDeclaration(line, 5, 2, sizeof(Instance));
  }
  if (rasterizer_ == nullptr) {
    o3dRasterizerDesc desc{};
    desc.fillMode = 1;  // wireframe
    desc.cullMode = 0;  // none
    desc.depthClip = 1;
    rasterizer_ = device_->GetRasterizerState(desc, kRasterizerName);
  }
  if (declaration_ == nullptr || instanceDeclaration_ == nullptr || rasterizer_ == nullptr) return false;
  if (vertices_ == nullptr) {
    vertices_ = device_->CreateVertexBuffer(declaration_, kRingVertices, 0, "LineRenderer");
    // A new buffer has no contents yet, so the fill below must run.
    contentsBuilt_ = false;
    if (vertices_ == nullptr) return false;
  }
  // Tracked apart from the buffer itself: if the lock fails, the buffer is kept and the next call
  // retries only the fill.
  if (!contentsBuilt_) {
    auto* out = static_cast<Vertex*>(vertices_->Lock(0, kRingVertices, kLockDiscard));
    if (out == nullptr) return false;
    // Pair k takes vertices 2k and 2k + 1, so pair 3 fills 6 and 7 and the strip zigzags between
    // the band's two sides.
    for (uint32_t k = 0; k < kRingPairs; ++k) RingPair(k, &out[2 * k], &out[2 * k + 1]);
    o3dStreamBuffer::Unlock(vertices_, kRingVertices);
    vertexCharge_.Set(vertices_->GetGpuSize());
    contentsBuilt_ = true;
  }
  return true;
}

// Takes the four matrix rows to clip space and stores them transposed: position[c] gathers
// component c of all four rows, so the clip x of the translation row ends up in position[0][3]. A
// local point's clip component c is then a single dot product with position[c].
LineRenderer::Instance LineRenderer::ClipInstance(const Instance& line, const oMatrix44& viewProjection) {
  Instance out{};
  for (int i = 0; i < 4; ++i) {
    const oVector4 v(line.position[i][0], line.position[i][1], line.position[i][2], line.position[i][3]);
    float clip[4];
    viewProjection.TransformVector4(v).Store(clip);
    for (int c = 0; c < 4; ++c) out.position[c][i] = clip[c];
  }
  std::memcpy(out.colour, line.colour, sizeof(out.colour));
  return out;
}

void LineRenderer::BeginDraw(RenderContext* context) {
  // Cleared first, so that a failed preparation makes Draw skip instead of using an earlier view's
  // state.
  prepared_ = false;
  if (context == nullptr || !EnsureGeometry()) return;
  context->ResetWorldMatrix();
  if (o3dDeviceContext* device = context->DeviceContext()) device->SetRasterizerState(rasterizer_);
  prepared_ = true;
}

void LineRenderer::Draw(RenderContext* context) {
  using namespace line_renderer_detail;
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (!prepared_ || device == nullptr || instances_.empty()) return;
  // Only the first line's matrix becomes the world matrix; each instance brings its own full
  // transform.
  oMatrix44 world = matrices_.front();
  world.translation = SetW(world.translation, 1.0f);
  context->SetWorldMatrix(world);
  device->SetStreamSource(0, vertices_, 0, declaration_);
  RenderCamera* camera = ViewCamera(context);
  // Without a camera the identity leaves the rows untransformed.
  const oMatrix44 viewProjection = camera != nullptr ? camera->GetViewProjection() : oMatrix44::Identity();
  const auto count = static_cast<uint32_t>(instances_.size());
  auto* out = static_cast<Instance*>(device->LockTransientVertices(1, instanceDeclaration_, count));
  // With no transient memory nothing is drawn and lastDrawCount_ keeps its earlier value.
  if (out == nullptr) return;
  // Done at draw time because the camera belongs to the view being recorded; instances_ itself is
  // not changed, so another view can start from the same lines.
  for (uint32_t i = 0; i < count; ++i) out[i] = ClipInstance(instances_[i], viewProjection);
  device->UnlockTransientVertices(1);
  device->DrawInstanced(kTriangleStrip, kPrimitiveCount, count, 0);
  lastDrawCount_ = count;
}

void LineRenderer::EndDraw(RenderContext* context) {
  // Reset even without a context, so a later Draw needs a new BeginDraw.
  prepared_ = false;
  if (context == nullptr) return;
  if (o3dDeviceContext* device = context->DeviceContext()) {
    device->SetStreamSource(0, nullptr, 0, nullptr);
    device->SetIndexBuffer(nullptr, 0, 0);
  }
  context->ResetWorldMatrix();
}

// Members use their pointer to the set in their own destructor, so they are told to detach before
// it goes away.
OrbitLineSet::~OrbitLineSet() {
  for (OrbitLineRenderer* r : members_) r->Detach();
}

// Null and repeated joins are ignored, which lets Prepare run any number of times with one entry
// per renderer.
void OrbitLineSet::Join(OrbitLineRenderer* renderer) {
  if (renderer != nullptr && std::find(members_.begin(), members_.end(), renderer) == members_.end()) {
    members_.push_back(renderer);
  }
}

// Does nothing for a renderer that never joined, so the destructor can call it without checking.
void OrbitLineSet::Leave(OrbitLineRenderer* renderer) {
  members_.erase(std::remove(members_.begin(), members_.end(), renderer), members_.end());
}

void OrbitLineSet::SubmitTo(FragmentScene* scene, const MapViewDisplay* display) {
  for (OrbitLineRenderer* r : members_) r->SubmitTo(scene, display);
}

OrbitLineRenderer::OrbitLineRenderer(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                                     o3dDevice* device, OrbitLineSet* set)
    : lines_(renderer, material, device), set_(set) {}

OrbitLineRenderer::~OrbitLineRenderer() {
  if (set_ != nullptr) set_->Leave(this);
}

// Lines last until the next BeginFrame; frameReady_ is not touched here.
void OrbitLineRenderer::BeginFrame() { lines_.Clear(); }

void OrbitLineRenderer::AddEllipse(const oMatrix44& matrix, const oVector4& colour) { lines_.AddLine(matrix, colour); }

void OrbitLineRenderer::Prepare() {
  if (set_ == nullptr) return;
  set_->Join(this);
  joined_ = true;
}

// Only marks the frame as ready; the actual submission waits for the set to call SubmitTo.
void OrbitLineRenderer::Render() { frameReady_ = true; }

void OrbitLineRenderer::SubmitTo(FragmentScene* scene, const MapViewDisplay* display) {
  if (!frameReady_) return;
  // Used up before Submit decides anything, so one Render allows one attempt: if the display hides
  // lines or the list is empty, the next attempt still needs another Render.
  frameReady_ = false;
  lines_.Submit(scene, display);
}
