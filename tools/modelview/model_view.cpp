#include "tools/modelview/model_view.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/animation/anim_pose_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model2_draw.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_resource.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/model_set_records.h"
#include "engine/renderer/effect_library.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tools/viewkit/fixed_window.h"
#include "tools/viewkit/recording_display.h"

// The viewer's own types (named: the scene's session holds them).
namespace modelview_detail {

namespace fs = std::filesystem;

constexpr const char* kHull = "StandInHull";
constexpr const char* kCrate = "StandInCrate";
constexpr const char* kEffect = "Materials/StandInModel.fx";

// The format attribute makes the compiler check the arguments against the format string, as it
// does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf never writes past the buffer, so a longer result is cut at 511 characters rather
  // than overflowing.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Row-vector 4 x 4 products: out = a x b.
void Multiply(const float* a, const float* b, float* out) {
  // The product is built in a temporary so that out may be the same array as a or b; GearPose::Set
  // relies on this when it turns a local matrix in place.
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = s;
    }
  }
  std::memcpy(out, r, sizeof r);
}

// The pose source the viewer animates: the gear struts turn about x from
// lowered (extension 1, the bind pose) to raised (0); the float channel
// bulges the doors, the flag channel shows or hides the legs.
class GearPose final : public omAnimPoseSource {
 public:
  // Sizes the buffers for the skeleton: 16 floats per node, and at least one float and one flag
  // even when the skeleton has no such channels, because Set writes element 0 of both without
  // asking.
  explicit GearPose(const omModelSkeleton* s)
      : omAnimPoseSource(s, kBoneMatrices | kFloatChannels | kFlagChannels),
        bones_(16ull * s->NodeCount()),
        floats_(std::max<uint32_t>(1, s->FloatChannelCount())),
        flags_(std::max<uint32_t>(1, s->FlagChannelCount())) {
    // The base class is given raw pointers into the vectors, so these must not be resized after
    // construction.
    frontBoneMatrices = bones_.data();
    frontFloats = floats_.data();
    frontFlags = flags_.data();
  }
  // Only records what was asked for. Set has already computed every bone, so a request for fewer
  // bones saves no work here; the numbers are for the report.
  void RequestBones(int32_t level, uint32_t boneCount) override {
    requestedLevel = level;
    requestedBones = boneCount;
  }
  // Rebuilds every bone matrix from the bind pose. Each node gets a local matrix relative to its
  // parent, struts are turned, and the result is multiplied by the parent's finished matrix, so
  // whatever hangs below a strut turns with it. This needs parents to come before their children
  // in node order.
  void Set(float extension, float bulge, uint8_t visible) {
    const uint32_t n = skeleton->NodeCount();
    const float* inverse = skeleton->InverseBindMatrices();
    const uint8_t* parents = skeleton->Parents();
    // Extension 1 gives angle 0, 0.5 gives about 0.785 and 0 gives about 1.571, a quarter turn.
    const float angle = (1.0f - extension) * 1.5707963f;
    for (uint32_t i = 0; i < n; ++i) {
      // The bind position is the negated translation of the inverse bind matrix. That holds only
      // for bind matrices without rotation or scale, which is also why the local matrix starts
      // from the identity.
      const float at[3] = {-inverse[16 * i + 12], -inverse[16 * i + 13], -inverse[16 * i + 14]};
      const uint8_t p = parents[i];
      float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
      // A parent index that is not below the node's own has no finished matrix yet, so such a node
      // is treated as a root, here and again when the matrices are combined.
      if (p != SymbolIndexList::kNoNode && p < i) {
        // Adding the parent's inverse translation subtracts its position: a node at y 3 under a
        // parent at y 2 has inverses -3 and -2, and gets the local offset 3 + (-2) = 1.
        for (int c = 0; c < 3; ++c) local[12 + c] = at[c] + inverse[16 * p + 12 + c];
      }
      const char* name = oSymbolTable::Global()->GetText(skeleton->NodeNames()[i]);
      // Struts are found by name, so renaming those nodes in the pack would leave the gear still.
      // A node whose symbol has no text is passed over.
      if (name != nullptr && std::strstr(name, "Strut") != nullptr) {
        const float c = std::cos(angle), s = std::sin(angle);
        const float turn[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        // With row vectors the left factor acts first: the strut turns about its own origin and is
        // then moved to its place, so the hinge point stays where it was.
        Multiply(turn, local, local);
      }
      float* out = bones_.data() + 16ull * i;
      if (p != SymbolIndexList::kNoNode && p < i) {
        Multiply(local, bones_.data() + 16ull * p, out);
      } else {
        std::memcpy(out, local, sizeof local);
      }
    }
    floats_[0] = bulge;
    flags_[0] = visible;
  }
  // Starts at -2 so that the report shows when no request has reached this pose.
  int32_t requestedLevel = -2;
  uint32_t requestedBones = 0;

 private:
  std::vector<float> bones_;
  std::vector<float> floats_;
  std::vector<uint8_t> flags_;
};

// The host of the manager: the scene callback submits the frame's instances.
class ViewHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene* scene) override {
    // The callback may be empty, before SetSubmission and during teardown, and then the scene gets
    // no instances.
    if (onScene) onScene(scene);
  }
  std::function<void(FragmentScene*)> onScene;
};

// What one draw of the renderers was, as the report lists it.
struct DrawLine {
  std::string text;
  uint32_t repeats = 1;
};

// Forwards every call to the render context's target and keeps a line per
// draw: the instance (by its tint), the stream (by index buffer and first
// index), the skin mode, palette window and primitives; layer repeats
// collapse into one line. Skinned vertices of the watched stream are kept.
class ReportTarget final : public Model2DrawTarget {
 public:
  // What the report knows of a stream before it is drawn. vertexCount is used only to copy the
  // watched stream, so the crate can leave it at 0.
  struct Label {
    std::string name;
    uint32_t skinMode;  // 4 for simulation pieces, 5 for instanced batches
    uint32_t vertexCount;
  };
  // The key has to equal what the renderer passes to SetIndexBuffer: the buffer and the first
  // index counted in indices, not bytes.
  std::map<std::pair<const o3dIndexBuffer*, uint32_t>, Label> labels;
  // Looked up by exact float equality, so it works only while the tint set on an instance reaches
  // SetDrawVectors unchanged and no two instances share a first component.
  std::map<float, std::string> tints;  // by the first tint component
  std::vector<DrawLine> lines;
  // The watched stream: its CPU-skinned positions at each of its draws.
  std::pair<const o3dIndexBuffer*, uint32_t> watched{nullptr, 0};
  // No instance uses a negative tint, so nothing is captured until Draw chooses a stream.
  float watchedTint = -1.0f;
  std::vector<std::vector<float>> watchedPositions;

  // Builds a fresh inner target for the context; the fields used for the report stay as they are,
  // since they belong to this object.
  void UseContext(RenderContext* context) override { inner_.emplace(context); }
  void SetPaletteSkinning(uint32_t selector) override { Inner()->SetPaletteSkinning(selector); }
  void ApplyEffect(const Model2MaterialPass* material) override { Inner()->ApplyEffect(material); }
  void SetIndexBuffer(o3dIndexBuffer* buffer, uint32_t firstIndex) override {
    // A new index buffer starts a new stream, so the palette window and the layer count of the
    // previous one are dropped. Otherwise an unskinned stream would be listed with the last
    // skinned stream's window.
    index_ = {buffer, firstIndex};
    window_.clear();
    layer_ = 0;
    Inner()->SetIndexBuffer(buffer, firstIndex);
  }
  void SetDrawVectors(const float a[4], const float b[4]) override {
    tint_ = a[0];
    Inner()->SetDrawVectors(a, b);
  }
  void SetNormalDecode(float scale, float bias) override { Inner()->SetNormalDecode(scale, bias); }
  void SetStream(uint32_t slot, o3dVertexBuffer* buffer, uint32_t offset, o3dVertexDeclaration* d) override {
    // Only slot 0 is remembered, because the capture in Note reads positions from there.
    if (slot == 0) {
      stream0_ = buffer;
      offset0_ = offset;
      stride0_ = d != nullptr ? d->Stride() : 0;
    }
    Inner()->SetStream(slot, buffer, offset, d);
  }
  void SetWorld(const float world[16]) override { Inner()->SetWorld(world); }
  // Being const, this cannot create the inner target as Inner does, so it answers 17 until there
  // is one.
  uint32_t PaletteCapacity() const override { return inner_ ? inner_->PaletteCapacity() : 17; }
  void SetSkinWindow(const float world[16], const float previousWorld[16], const float* palette,
                     const float* previousPalette, const uint32_t* remap, uint32_t count, uint32_t first) override {
    // Printed as start and length: first 3 with count 12 reads "3+12".
    window_ = Format(", palette window %u+%u", first, count);
    Inner()->SetSkinWindow(world, previousWorld, palette, previousPalette, remap, count, first);
  }
  void SetLayerParameters(const float value[4]) override {
    // Counts the layers set since the last SetIndexBuffer. Note uses it to fold repeated draws and
    // to capture positions from the base draw only.
    ++layer_;
    Inner()->SetLayerParameters(value);
  }
  void Draw(bool strip, uint32_t firstIndex, uint32_t primitives) override {
    // An instance count of 0 marks a plain draw; Note takes any other value for a batch.
    Note(strip, firstIndex, primitives, 0);
    Inner()->Draw(strip, firstIndex, primitives);
  }
  void SetInstancing(uint32_t mode, uint32_t vertexPower) override { Inner()->SetInstancing(mode, vertexPower); }
  void DrawInstanced(bool strip, uint32_t firstIndex, uint32_t primitives, uint32_t instances,
                     uint32_t vertices) override {
    Note(strip, firstIndex, primitives, instances);
    Inner()->DrawInstanced(strip, firstIndex, primitives, instances, vertices);
  }
  void* LockTransientVertices(uint32_t slot, o3dVertexDeclaration* d, uint32_t count) override {
    return Inner()->LockTransientVertices(slot, d, count);
  }
  void UnlockTransientVertices(uint32_t slot) override { Inner()->UnlockTransientVertices(slot); }

 private:
  Model2DrawTarget* Inner() {
    // Calls that come before UseContext still need an object to go to, so one without a context is
    // made on first use.
    if (!inner_) inner_.emplace(nullptr);
    return &*inner_;
  }
  // Puts the line together from state left by the earlier setters: the index buffer names the
  // stream, the tint names the instance, and the window text is added last. The renderer must
  // therefore set these before it draws.
  void Note(bool strip, uint32_t firstIndex, uint32_t primitives, uint32_t instances) {
    const auto label = labels.find(index_);
    const auto tint = tints.find(tint_);
    const std::string who = instances != 0        ? std::string("batch")
                            : tint != tints.end() ? tint->second
                                                  : std::string("?");
    std::string text = who + " " + (label != labels.end() ? label->second.name : std::string("(unknown stream)"));
    // Modes 4 and 5 are labels of this report and not skin modes of a stream, so they are not
    // printed.
    if (label != labels.end() && label->second.skinMode < 4) text += Format(": skin mode %u", label->second.skinMode);
    text += Format(", %s from %u, %u primitives", strip ? "strip" : "list", firstIndex, primitives);
    if (instances != 0) text += Format(", %u instances", instances);
    text += window_;
    // Folds a draw only when layer parameters were set and the text equals the previous line. A
    // base draw followed by three identical layers gives one line with repeats 4, while identical
    // draws without layers stay separate lines.
    if (layer_ != 0 && !lines.empty() && lines.back().text == text) {
      ++lines.back().repeats;
    } else {
      lines.push_back({text, 1});
    }
    // Takes the watched instance's base draw only, so layers do not add copies. The stride must be
    // at least 12 because three floats are read from the start of each vertex.
    if (index_ == watched && tint_ == watchedTint && layer_ == 0 && stream0_ != nullptr && stride0_ >= 12 &&
        label != labels.end()) {
      const o3dBufferHolder* holder = stream0_->Holder();
      const uint8_t* bytes = holder != nullptr && holder->buffer != nullptr ? holder->buffer->Bytes() : nullptr;
      // Computed in 64 bits so that the sum cannot wrap before it is compared with the buffer
      // size. With offset 1200, stride 24 and 100 vertices the end is 3600, and a shorter buffer
      // is skipped.
      const uint64_t end = offset0_ + uint64_t{stride0_} * label->second.vertexCount;
      if (bytes != nullptr && end <= stream0_->ByteWidth()) {
        std::vector<float> positions(3ull * label->second.vertexCount);
        for (uint32_t v = 0; v < label->second.vertexCount; ++v) {
          // The positions are copied out at the time of the draw, so the capture does not depend
          // on what the buffer holds later. memcpy also avoids any alignment demand on the vertex
          // data.
          std::memcpy(&positions[3ull * v], bytes + offset0_ + uint64_t{stride0_} * v, 12);
        }
        watchedPositions.push_back(std::move(positions));
      }
    }
  }

  std::optional<Model2ContextDrawTarget> inner_;
  std::pair<const o3dIndexBuffer*, uint32_t> index_{nullptr, 0};
  float tint_ = 0.0f;
  std::string window_;
  uint32_t layer_ = 0;
  o3dVertexBuffer* stream0_ = nullptr;
  uint32_t offset0_ = 0;
  uint32_t stride0_ = 0;
};

// A picture of the skinned positions of each frame: the top view (x, z) on
// the left, the side view (z, y) on the right, one colour per frame.
bool WritePicture(const std::string& path, const std::vector<std::vector<float>>& frames, std::string* error) {
  constexpr uint32_t kHalf = 320, kHeight = 240;
  // One white image of 640 x 240 pixels, three bytes each, holds both panels side by side.
  std::vector<uint8_t> rgb(3ull * 2 * kHalf * kHeight, 255);
  for (uint32_t x = 0; x < kHeight; ++x) {  // the divider
    // Here x counts rows; the pixel is column kHalf, the first column of the right panel.
    uint8_t* p = &rgb[3ull * (x * 2 * kHalf + kHalf)];
    p[0] = p[1] = p[2] = 160;
  }
  const uint8_t colours[4][3] = {{200, 30, 30}, {30, 90, 220}, {30, 160, 60}, {160, 90, 20}};
  // Both views share one scale, fitted to the positions of every frame.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const std::vector<float>& f : frames) {
    for (size_t v = 0; v + 2 < f.size(); v += 3) {
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], f[v + c]);
        hi[c] = std::max(hi[c], f[v + c]);
      }
    }
  }
  // The lower bound keeps a flat or empty set from dividing by zero or a negative span. With no
  // positions at all the picture is blank apart from the divider.
  const float spanX = std::max(hi[0] - lo[0], 1e-3f), spanY = std::max(hi[1] - lo[1], 1e-3f),
              spanZ = std::max(hi[2] - lo[2], 1e-3f);
  // The smallest of the four ratios fits both panels, and 0.85 leaves a margin. Spans of x 4, y 2
  // and z 8 give 80, 30, 40 and 120, so the scale is 0.85 x 30 = 25.5 pixels per unit.
  const float scale = 0.85f * std::min({kHalf / spanX, kHeight / spanZ, kHalf / spanZ, kHeight / spanY});
  const float middle[3] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])};
  auto plot = [&](uint32_t panel, float u, float v, const uint8_t* c) {
    // Image rows grow downwards, so v is subtracted to make larger values appear higher.
    const long px = std::lround(kHalf / 2.0f + u * scale), py = std::lround(kHeight / 2.0f - v * scale);
    for (long dy = -1; dy <= 1; ++dy) {
      for (long dx = -1; dx <= 1; ++dx) {
        const long x = px + dx, y = py + dy;
        // Clips each pixel of the 3 x 3 dot against its own panel, so a dot at the edge neither
        // spills into the other view nor writes outside the image.
        if (x < 0 || y < 0 || x >= static_cast<long>(kHalf) || y >= static_cast<long>(kHeight)) continue;
        uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * 2 * kHalf + panel * kHalf + static_cast<size_t>(x))];
        std::memcpy(p, c, 3);
      }
    }
  };
  for (size_t f = 0; f < frames.size(); ++f) {
    // The colours repeat after four frames: the fifth is drawn in the first one's red.
    const uint8_t* c = colours[f % 4];
    for (size_t v = 0; v + 2 < frames[f].size(); v += 3) {
      const float x = frames[f][v] - middle[0], y = frames[f][v + 1] - middle[1], z = frames[f][v + 2] - middle[2];
      plot(0, x, z, c);
      plot(1, z, y, c);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2 * kHalf;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are tightly packed. It returns 0 on failure and
  // leaves the reason in image.message.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    *error = "cannot write " + path + ": " + image.message;
    return false;
  }
  return true;
}

// Opens an overlay and waits until it is loaded. Only the file name without folder and extension
// is passed on, so the resource manager's root folder must be set first. On success the caller
// owns a reference and must release it; on failure it is released here and error is set.
ResourceOverlay* Load(const fs::path& file, std::string* error) {
  fs::path relative = file.filename();
  relative.replace_extension();
  ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(relative.generic_string().c_str()), nullptr);
  if (overlay == nullptr || !overlay->RequestLoad(-1.0f)) {
    *error = "cannot open " + file.string();
    if (overlay != nullptr) overlay->Release();
    return nullptr;
  }
  // Loading moves on only as the queue is processed, so this thread pumps it while the state is 1.
  // The limit turns a load that never finishes into an error instead of a hang.
  for (int i = 0; i < 10000 && overlay->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
  if (overlay->GetLoadState() != 2) {
    *error = "cannot load " + file.string();
    overlay->Release();
    return nullptr;
  }
  return overlay;
}

const char* SkinModeName(uint32_t mode) {
  static const char* const kNames[4] = {"rigid", "vertex shader", "CPU", "packed"};
  // The mask keeps the index inside the table for any value.
  return kNames[mode & 3];
}

}  // namespace modelview_detail

using namespace modelview_detail;

// Everything the scene starts, stopped in reverse order.
struct ModelViewScene::Session {
  RecordingDisplay display;
  // Each flag is set only once its system has started, so the destructor can unwind an Open that
  // stopped halfway.
  bool files = false, symbols = false, jobs = false, resources = false, modelTypes = false;
  ResourceOverlay* overlay = nullptr;
  std::unique_ptr<ResourceRef> hullRef, crateRef;
  const omModel2Model* hull = nullptr;
  const ModelRecord* crate = nullptr;
  EffectLibrary* library = nullptr;
  ViewHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PassKind> kind;
  std::vector<std::unique_ptr<RenderLayer>> layers;
  std::unique_ptr<RenderView> view;
  std::unique_ptr<omModel2Renderer> models;
  std::unique_ptr<omInstancedModelRenderer> batches;
  // Held by pointer so that the addresses handed out by MakeGearPose stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<GearPose>> poses;
  // Entry 0 is the depth-sorted glass pass and entry 1 the opaque one. The materials point into
  // this array, so a Session must stay at one address.
  Model2MaterialPass passes[2];
  Model2Material opaque, glass;
  Model2MaterialBlock hullMaterials;
  InstancedParameters crateParameters;
  InstancedRenderObject crateObject;

  ~Session() {
    // The callback refers to locals of whoever set it, which may already be gone, so it is dropped
    // before anything else.
    host.onScene = nullptr;
    // Objects go before the things they were built on: renderers before the manager, poses before
    // the overlay that holds their skeleton, the view and layers before their pass kind.
    models.reset();
    batches.reset();
    poses.clear();
    view.reset();
    layers.clear();
    kind.reset();
    manager.reset();
    if (library != nullptr) library->Release();
    hullRef.reset();
    crateRef.reset();
    if (overlay != nullptr) overlay->Release();
    if (resources) {
      // Runs the queue once more after the last references are dropped, while the model types and
      // the resource system still exist.
      if (ResourceManager* m = ResourceManager::Get()) m->ProcessQueue();
    }
    if (modelTypes) UnregisterModelTypes();
    if (resources) ResourceSystem::Shutdown();
    if (jobs) JobSystem::Release();
    display.Close();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
  }
};

// Defaulted here, where Session is a complete type, because deleting it needs its destructor.
ModelViewScene::ModelViewScene() = default;
ModelViewScene::~ModelViewScene() = default;

// These getters give null before Open. Open creates the session first, so after a failed Open some
// may already return an object; its result is what tells whether the scene can be used.
const omModel2Model* ModelViewScene::Hull() const { return s_ ? s_->hull : nullptr; }
ResourceOverlay* ModelViewScene::Overlay() const { return s_ ? s_->overlay : nullptr; }
const ModelRecord* ModelViewScene::Crate() const { return s_ ? s_->crate : nullptr; }
omModel2Renderer* ModelViewScene::Models() const { return s_ ? s_->models.get() : nullptr; }
omInstancedModelRenderer* ModelViewScene::Batches() const { return s_ ? s_->batches.get() : nullptr; }
const Model2MaterialBlock* ModelViewScene::HullMaterials() const { return s_ ? &s_->hullMaterials : nullptr; }
const InstancedParameters* ModelViewScene::CrateParameters() const { return s_ ? &s_->crateParameters : nullptr; }
const InstancedRenderObject* ModelViewScene::CrateObject() const { return s_ ? &s_->crateObject : nullptr; }
// Returns a reference and so cannot answer "none": call it only after Open.
sd3d::Recorder& ModelViewScene::Recorder() { return s_->display.recorder; }
oFragmentRenderManager* ModelViewScene::Manager() const { return s_ ? s_->manager.get() : nullptr; }

void ModelViewScene::SetSubmission(std::function<void(FragmentScene*)> submit) {
  // Replaces any earlier callback; before Open there is no host and the function is dropped.
  // Whatever it captures by reference must live as long as frames are run.
  if (s_) s_->host.onScene = std::move(submit);
}

void ModelViewScene::Frame() {
  if (!s_ || !s_->manager) return;
  // Submission comes first, since the frame can only draw what the scenes have been given.
  s_->manager->SubmitScenes(false);
  s_->manager->RenderFrame(true);
}

omAnimPoseSource* ModelViewScene::MakeGearPose() {
  if (!s_ || s_->hull == nullptr) return nullptr;
  // The session owns the pose. Its matrices are all zero until SetGear is called, so set it before
  // the first frame that uses it.
  s_->poses.push_back(std::make_unique<GearPose>(s_->hull->skeleton.Get()));
  return s_->poses.back().get();
}

void ModelViewScene::SetGear(omAnimPoseSource* pose, float extension, float bulge, uint8_t visible) {
  // The cast is not checked, here and in the two getters below: the pose must come from
  // MakeGearPose.
  static_cast<GearPose*>(pose)->Set(extension, bulge, visible);
}
int32_t ModelViewScene::RequestedLevel(const omAnimPoseSource* pose) {
  return static_cast<const GearPose*>(pose)->requestedLevel;
}
uint32_t ModelViewScene::RequestedBones(const omAnimPoseSource* pose) {
  return static_cast<const GearPose*>(pose)->requestedBones;
}

ResourceOverlay* ModelViewScene::LoadPack(const std::string& file, std::string* error) {
  return Load(fs::absolute(file).lexically_normal(), error);
}

bool ModelViewScene::Open(const ModelViewOptions& options, std::string* error) {
  // Stored before anything starts, so that every early return below leaves its partial state to
  // the Session destructor.
  s_ = std::make_unique<Session>();
  Session& s = *s_;
  if (!s.display.Open(options.width, options.height)) {
    *error = "no recording device";
    return false;
  }
  // All four are tried before the check, and each result is kept, so teardown stops just those
  // that started.
  s.files = oFileSystem::StartUp(true);
  s.symbols = oSymbolTable::Acquire() != nullptr;
  s.jobs = JobSystem::Acquire(2);
  s.resources = ResourceSystem::Init(64);
  if (!s.files || !s.symbols || !s.jobs || !s.resources) {
    *error = "the resource system did not start";
    return false;
  }
  s.modelTypes = RegisterModelTypes(s.display.device);
  if (!s.modelTypes) {
    *error = "the model types could not be registered";
    return false;
  }
  const fs::path pack = fs::absolute(options.overlay).lexically_normal();
  oStringA rootText;
  // The pack's folder becomes the root, with a trailing slash: for "/data/StandInModels.ovl" it is
  // "/data/", and Load then asks for "StandInModels". This has to happen before the Load call.
  NormalisePath(rootText, oStringA((pack.parent_path().generic_string() + "/").c_str()));
  ResourceManager::Get()->rootFolder = rootText;
  s.overlay = Load(pack, error);
  if (s.overlay == nullptr) return false;
  s.hullRef = std::make_unique<ResourceRef>(oStringA((std::string(kHull) + ":mdl2").c_str()), s.overlay);
  s.crateRef = std::make_unique<ResourceRef>(oStringA((std::string(kCrate) + ":mdl").c_str()), s.overlay);
  // Nothing checks the types here; the ":mdl2" and ":mdl" suffixes in the names select the records
  // that these casts expect.
  const auto* hull = reinterpret_cast<const omModel2Model*>(s.hullRef->DataAddress());
  const auto* crate = reinterpret_cast<const ModelRecord*>(s.crateRef->DataAddress());
  s.hull = hull;
  s.crate = crate;
  if (hull == nullptr || crate == nullptr || hull->skeleton.IsNull()) {
    *error = std::string("the pack holds no \"") + (hull == nullptr ? kHull : kCrate) + "\" (or the hull no skeleton)";
    return false;
  }

  // The effect every material draws with.
  oStringA archive;
  NormalisePath(archive, oStringA(fs::absolute(options.effects).lexically_normal().generic_string().c_str()));
  s.library = new EffectLibrary(s.display.effects);
  o3dxEffect* effect = s.library->Load(archive.Text()) ? s.library->Find(kEffect) : nullptr;
  if (effect == nullptr) {
    *error = std::string("no effect \"") + kEffect + "\" in " + options.effects;
    return false;
  }

  // The frame: one view of one pass kind with a depth-sorted layer
  // (ordinal 0: the canopy glass) and a plain one (ordinal 1).
  s.manager = std::make_unique<oFragmentRenderManager>(&s.host, s.display.device, s.display.effects, archive.Text(), 7,
                                                       24, 0x8000);
  static const char* const kTechniques[] = {"Main"};
  s.kind = std::make_unique<PassKind>(s.manager.get(), "Main", s.manager->passKindCount, 2, 1, kTechniques, 1);
  s.layers.push_back(std::make_unique<RenderLayer>(s.kind.get(), "sorted", 0, 1, true));
  s.layers.push_back(std::make_unique<RenderLayer>(s.kind.get(), "opaque", 1, 1, false));
  RenderPipeline* pipeline = s.manager->Pipelines()[0];
  s.view = std::make_unique<RenderView>(pipeline, s.kind.get());
  s.view->SetTargetSize(options.width, options.height, o3dFormat_B8G8R8A8un_In32, 0);
  // Covers both layers, ordinals 0 and 1.
  s.view->SetLayerRange(0, 2);
  pipeline->SetRoot(s.view.get(), nullptr);
  FragmentScene* scene = s.view->scene;
  if (scene->mainCamera != nullptr) scene->mainCamera->transform.translation = oVector4(0.0f, 6.0f, -30.0f, 1.0f);
  JobQueue* queue = s.manager->Queue();
  s.models = std::make_unique<omModel2Renderer>(s.display.device, queue, s.manager.get());
  s.batches = std::make_unique<omInstancedModelRenderer>(s.display.device, "omInstancedModel_Dynamic", s.manager.get());
  if (queue == nullptr || !s.models->Initialise() || !s.batches->Initialise()) {
    *error = "the model renderers did not start";
    return false;
  }
  // Pass m uses group m and technique pass m, the same numbers as the layer ordinals above: 0 is
  // sorted, 1 is plain. Changing one side without the other would send materials to the wrong
  // layer.
  for (uint32_t m = 0; m < 2; ++m) {
    s.passes[m].group = m;
    s.passes[m].techniquePass = m;
    s.passes[m].index = static_cast<uint16_t>(m);
    s.passes[m].depthSorted = m == 0;
    s.passes[m].effect = effect;
  }
  s.opaque.passes[s.kind->slot] = &s.passes[1];
  s.glass.passes[s.kind->slot] = &s.passes[0];
  // The table is filled in slot order, one entry per slot, because it is looked up by slot index.
  // Layered slots get the glass material and the others the opaque one.
  for (uint32_t slot = 0; slot < hull->materialSlotCount; ++slot) {
    const omModel2MaterialSlot& m = hull->materialSlots.Get()[slot];
    s.hullMaterials.table.push_back((m.variant & omModel2MaterialSlot::kLayered) != 0 ? &s.glass : &s.opaque);
  }
  s.crateParameters.bindings = {&s.opaque};
  return true;
}

// Builds the report in memory and assigns out only at the very end, so a failure leaves out
// untouched and sets error instead.
bool ModelView::Draw(const ModelViewOptions& options, std::string* out, std::string* error) {
  ModelViewScene scene;
  if (!scene.Open(options, error)) return false;
  const omModel2Model* hull = scene.Hull();
  const ModelRecord* crate = scene.Crate();
  ReportTarget target;
  scene.Models()->SetDrawTarget(&target);
  scene.Batches()->SetDrawTarget(&target);
  // The instances are destroyed before the scene (and its renderer).
  std::vector<std::unique_ptr<omModel2Instance>> instances;
  // The streams by index buffer and first index, for the report.
  const omModel2SetHeader* set = hull->set.Get();
  std::ostringstream report;
  report << "[models]\n";
  report << Format("%s: model2, %u levels, %u streams, %u simulation pieces, %u bones, %u float and %u flag channels\n",
                   kHull, hull->levelCount, hull->streamCount, hull->simPieceCount, hull->skeleton.Get()->NodeCount(),
                   hull->skeleton.Get()->FloatChannelCount(), hull->skeleton.Get()->FlagChannelCount());
  for (uint32_t i = 0; i < hull->streamCount; ++i) {
    const omModel2Stream& st = hull->streams.Get()[i];
    const std::string name = Format("stream %u", i);
    // firstIndexOffset is in bytes and indices take two bytes each, so an offset of 600 becomes
    // first index 300.
    target.labels[{st.Part() != nullptr ? st.Part()->IndexBuffer() : nullptr, st.firstIndexOffset / 2}] = {
        name, st.SkinMode(), st.vertexCount};
    report << Format(
        "  %s: level mask %u, skin mode %u (%s), %u tangents%s%s%s, %u vertices, %u indices, %u draw "
        "groups, %u vertex ranges\n",
        name.c_str(), st.levelMask, st.SkinMode(), SkinModeName(st.SkinMode()), st.TangentCount(),
        (st.flags & kModel2Colour) != 0 ? ", colour" : "", (st.flags & kModel2Strip) != 0 ? ", strip" : "",
        (st.flags & kModel2Visibility) != 0 ? ", visibility" : "", st.vertexCount, st.indexCount, st.drawGroupCount,
        st.vertexRangeCount);
  }
  for (uint32_t i = 0; i < hull->simPieceCount; ++i) {
    const omModel2SimPiece& piece = hull->simPieces.Get()[i];
    const std::string name = Format("simulation piece %u", i);
    target.labels[{piece.Part() != nullptr ? piece.Part()->IndexBuffer() : nullptr, piece.firstIndexOffset / 2}] = {
        name, 4, piece.vertexCount};
    report << Format("  %s: %u pinned and %u free particles, links %u + %u, %u spheres, %u capsules\n", name.c_str(),
                     piece.pinnedCount, piece.freeCount, piece.totalLinks[0], piece.totalLinks[1], hull->sphereCount,
                     hull->capsuleCount);
  }
  (void)set;
  const ModelSetBuffer* crateBuffer = crate->meshes.Get()[0].buffer.Get();
  // The crate's stream is labelled at first index 0, with mode 5 to mark an instanced batch.
  target.labels[{crateBuffer != nullptr ? crateBuffer->IndexBuffer() : nullptr, 0}] = {"crate", 5, 0};
  report << Format("%s: model, %u meshes, %u draw items, %u collision meshes\n", kCrate, crate->meshCount,
                   crate->drawItemCount, crate->CollisionCount());

  // The instances: A posed, B at level 1 with the gear raised and hidden,
  // C small on A's mast tip.
  const omModelSkeleton* skeleton = hull->skeleton.Get();
  omAnimPoseSource* poseA = scene.MakeGearPose();
  omAnimPoseSource* poseB = scene.MakeGearPose();
  // Pose B is set once and keeps these values in every frame; pose A is set again in the frame
  // loop.
  ModelViewScene::SetGear(poseB, 0.0f, 0.0f, 0);
  const char* const names[3] = {"A", "B", "C"};
  // The first tint component doubles as the instance's identity in the report, so the three values
  // must differ.
  const float tints[3] = {0.9f, 0.7f, 0.5f};
  for (uint32_t i = 0; i < 3; ++i) {
    instances.push_back(std::make_unique<omModel2Instance>(scene.Models(), hull,
                                                           i == 0   ? poseA
                                                           : i == 1 ? poseB
                                                                    : nullptr,
                                                           0));
    omModel2Instance* inst = instances.back().get();
    inst->materials = scene.HullMaterials();
    const float tint[4] = {tints[i], 0.8f, 0.8f, 1.0f};
    // Every material slot gets the tint, so that each draw of the instance can be traced back to
    // it.
    for (uint32_t slot = 0; slot < hull->materialSlotCount; ++slot) inst->SetParameters(0, slot, tint);
    target.tints[tints[i]] = names[i];
  }
  // Element 12 is the x translation of a row-vector matrix, so B stands 10 units to the side of A.
  instances[1]->liveWorld[12] = 10.0f;
  instances[2]->SetScale(0.2f);
  instances[2]->SetParent(instances[0].get(), static_cast<uint16_t>(skeleton->FindByName("MastTip")));
  // A's gear stream at level 0 is watched for the picture.
  for (uint32_t i = 0; i < hull->streamCount; ++i) {
    const omModel2Stream& st = hull->streams.Get()[i];
    // Takes the first CPU-skinned stream whose level mask includes level 0. If there is none,
    // nothing is captured and the gear section of the report stays empty.
    if (st.SkinMode() == 2 && (st.levelMask & 1) != 0) {
      target.watched = {st.Part()->IndexBuffer(), st.firstIndexOffset / 2};
      target.watchedTint = tints[0];
      break;
    }
  }
  scene.SetSubmission([&](FragmentScene* sc) {
    Model2ViewContext* v = scene.Models()->View(sc);
    // A scene without a view context gets nothing, neither hulls nor crates.
    if (v == nullptr) return;
    instances[0]->Submit(v, 0);
    instances[1]->Submit(v, 1);
    instances[2]->Submit(v, 0);
    omInstancedModelRenderer* batches = scene.Batches();
    batches->Bind(sc, 0xFFFFFFFFu);
    // Begin opens the batch, the five AddInstance calls fill it and End closes it, after Bind has
    // tied the renderer to this scene.
    batches->Begin(crate, 0, scene.CrateParameters(), scene.CrateObject());
    for (int k = 0; k < 5; ++k) {
      uint8_t record[24] = {};
      // The crates stand in a row at x -12, -10, -8, -6 and -4.
      const float at[4] = {-12.0f + 2.0f * static_cast<float>(k), 0.0f, -4.0f, 1.0f};
      std::memcpy(record, at, sizeof at);
      const int16_t w = 32767;  // the identity rotation
      // 32767 is the largest 16-bit value and fills the last two of the 24 bytes; bytes 16 to 21
      // stay zero.
      std::memcpy(record + 22, &w, 2);
      batches->AddInstance(record);
    }
    batches->End();
  });

  for (uint32_t frame = 0; frame < options.frames; ++frame) {
    // The gear starts lowered and rises a quarter of its way each frame.
    const float extension = 1.0f - 0.5f * static_cast<float>(frame);
    ModelViewScene::SetGear(poseA, std::max(0.0f, extension), 1.0f - std::max(0.0f, extension), 1);
    // The lines are per frame, while the captured positions are kept across frames for the extents
    // and the picture.
    target.lines.clear();
    // Taken before the frame so that the log read below holds only this frame's calls.
    const uint64_t mark = scene.Recorder().Mark();
    scene.Frame();
    report << Format("\n[frame %u: gear extension %.2f]\n", frame + 1, std::max(0.0f, extension));
    // Read after the frame, because the requests are made while it runs.
    report << Format("  pose A asked for level %d, %u bones; pose B for level %d, %u bones\n",
                     ModelViewScene::RequestedLevel(poseA), ModelViewScene::RequestedBones(poseA),
                     ModelViewScene::RequestedLevel(poseB), ModelViewScene::RequestedBones(poseB));
    for (const DrawLine& line : target.lines) {
      report << "  " << line.text;
      if (line.repeats > 1) report << Format(", %u layer repeats", line.repeats);
      report << "\n";
    }
    std::map<std::string, uint32_t> calls;
    std::vector<std::string> draws;
    for (const sd3d::LogEntry& e : scene.Recorder().Entries(mark)) {
      // The map sorts the totals by call name, which keeps the output order stable; the draws keep
      // the order in which they were recorded.
      ++calls[sd3d::CallName(e.call)];
      if (e.call == sd3d::Call::DrawIndexed || e.call == sd3d::Call::DrawIndexedInstanced) draws.push_back(e.text);
    }
    report << "  device calls:";
    for (const auto& [name, count] : calls) report << " " << name << " " << count << ";";
    report << "\n";
    for (const std::string& d : draws) report << "    " << d << "\n";
  }
  // Where A's skinned gear reached in each frame (its lowest point rises as
  // the struts turn).
  report << "\n[A's CPU-skinned gear]\n";
  // Numbers the captures, one per base draw of the watched stream, which matches the frame number
  // while that stream is drawn once a frame.
  for (size_t f = 0; f < target.watchedPositions.size(); ++f) {
    const std::vector<float>& p = target.watchedPositions[f];
    // The limits start inverted so that the first position replaces both.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t v = 0; v + 2 < p.size(); v += 3) {
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], p[v + c]);
        hi[c] = std::max(hi[c], p[v + c]);
      }
    }
    report << Format("  frame %zu: %zu vertices, x %.2f to %.2f, y %.2f to %.2f, z %.2f to %.2f\n", f + 1, p.size() / 3,
                     lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  }
  // Violations are listed in the report but do not make Draw fail.
  const std::vector<sd3d::Violation> violations = scene.Recorder().UnexpectedViolations();
  report << Format("\n[device rule violations: %zu]\n", violations.size());
  for (const sd3d::Violation& v : violations) report << "  " << v.text << "\n";
  if (!options.png.empty()) {
    // When the picture cannot be written the whole call fails and the finished report is not
    // returned.
    if (!WritePicture(options.png, target.watchedPositions, error)) return false;
    report << Format("\n[picture] %s: %zu frames of A's CPU-skinned gear\n", options.png.c_str(),
                     target.watchedPositions.size());
  }
  *out = report.str();
  return true;
}
