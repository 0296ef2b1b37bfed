/*
 * Turns each decal batch into one run on the renderer passed to the constructor. Begin looks up
 * the model materials, makes or reuses the boxes of a trail mesh, opens the run and hands back a
 * writer allocated on the heap. Each Add copies one instance into that run, and End closes the run
 * and deletes the writer, so a writer from Begin needs exactly one End. Material entries last
 * until ReleaseMaterials, while trail boxes come and go with the renderer's frame number.
 */
#include "game/effects/decal_batch_renderer.h"

#include <algorithm>
#include <cstring>

#include "engine/modelparts/material_binding.h"
#include "engine/models/damage_decal_renderer.h"
#include "engine/replication/object_log.h"

namespace decal_batches {

// The trail's face (+Y, -Z, -Y, +Z, +X, -X) as the box's face kind (+x, -x,
// +y, -y, +z, -z).
constexpr uint8_t kFaceKinds[6] = {2, 5, 3, 4, 0, 1};

}  // namespace decal_batches

class DecalBatchRenderer::BatchWriter final : public IDecalBatchRenderer::Writer {
 public:
  BatchWriter(DamageDecalRenderer* renderer, DecalWriter* writer) : renderer_(renderer), writer_(writer) {}
  void Add(const float rows[16], const float rect[4], const float extra[4]) override {
    // The lengths come from the record's arrays because the array parameters are really pointers,
    // and sizeof on them would give a pointer's size.
    DecalRecord record;
    std::memcpy(record.world, rows, sizeof record.world);
    std::memcpy(record.parameters[0], rect, sizeof record.parameters[0]);
    std::memcpy(record.parameters[1], extra, sizeof record.parameters[1]);
    renderer_->AddDecal(writer_, record);
  }
  DecalWriter* Run() const { return writer_; }

 private:
  DamageDecalRenderer* renderer_;
  DecalWriter* writer_;
};

DecalBatchRenderer::DecalBatchRenderer(DamageDecalRenderer* renderer) : renderer_(renderer) {}

DecalBatchRenderer::~DecalBatchRenderer() { ReleaseMaterials(); }

void DecalBatchRenderer::ReleaseMaterials() {
  if (state_ != nullptr) state_->Release();
  state_ = nullptr;
  // Cleared with the table, so a table that fills up again is logged again.
  fullSaid_ = false;
}

const Model2Material* DecalBatchRenderer::MaterialOf(MaterialInstance* instance) {
  // Made on first use, which also brings the table back after ReleaseMaterials.
  if (state_ == nullptr) state_ = MaterialRenderState::Alloc(kMaterials);
  int32_t free = -1;
  // One pass looks for the instance and remembers the first empty entry, so an instance already in
  // the table does not take a second one.
  for (uint32_t i = 0; i < kMaterials; ++i) {
    if (state_->Entry(i) == instance) return state_->DrawBlock().table[i];
    if (free < 0 && state_->Entry(i) == nullptr) free = static_cast<int32_t>(i);
  }
  if (free < 0) {
    // Entries stay while the frame's runs point at them: a seventeenth
    // material waits for the materials to be given back.
    if (!fullSaid_) ObjectLogFormat(1, "Decals: more than %u materials; '%s' is not drawn", kMaterials, instance->name);
    fullSaid_ = true;
    return nullptr;
  }
  state_->SetEntry(static_cast<uint32_t>(free), instance);
  return state_->DrawBlock().table[static_cast<uint32_t>(free)];
}

int32_t DecalBatchRenderer::TrailSetOf(const DecalTrailMesh& mesh) {
  const uint32_t frame = renderer_->Frame();
  if (frame != frame_) {
    // A new frame: the box sets of meshes without a batch in the last one go.
    previousFrame_ = frame_;
    frame_ = frame;
    // previousFrame_ is the last frame that reached this function, not simply the frame before.
    // With trail batches in frames 5 and 8, the sets last used in 5 survive the step to 8, and
    // those last used in 4 go.
    trails_.erase(
        std::remove_if(trails_.begin(), trails_.end(), [&](const TrailBoxes& t) { return t.frame != previousFrame_; }),
        trails_.end());
  }
  auto it = std::find_if(trails_.begin(), trails_.end(), [&](const TrailBoxes& t) { return t.mesh == &mesh; });
  if (it == trails_.end()) {
    const float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto set = std::make_unique<DecalBoxSet>(renderer_->Device(), renderer_->TrailDeclaration(), kTrailBoxes, 0,
                                             kTrailRing, sphere);
    // A set that could not be built is not kept, so the next batch of this mesh tries again.
    if (!set->Built()) return -1;
    trails_.push_back(TrailBoxes{&mesh, std::move(set), 0});
    it = trails_.end() - 1;
  }
  // A second batch of the same mesh in this frame draws the boxes already written.
  if (it->frame != frame) {
    it->frame = frame;
    DecalBoxSet& set = *it->set;
    // Bounded by the recorded count, the vector's real length and the set's room: a count of 9
    // with 9 segments still writes 8 boxes.
    const uint32_t boxes =
        std::min<uint32_t>({mesh.segmentCount, static_cast<uint32_t>(mesh.segments.size()), kTrailBoxes});
    uint32_t written = 0;
    if (set.LockForWrite() != nullptr) {
      for (; written < boxes; ++written) {
        const DecalTrailSegment& s = mesh.segments[written];
        uint8_t kinds[8];
        // All eight corners share one kind. Face 1 (-Z) becomes 5 (-z); an index of 6 or more
        // falls back to the entry for +Y.
        std::fill(kinds, kinds + 8, s.face < 6 ? decal_batches::kFaceKinds[s.face] : decal_batches::kFaceKinds[0]);
        uint32_t age;
        // The age travels as its float bits, not as a rounded integer: 1.0 is sent as 0x3F800000.
        std::memcpy(&age, &s.age, 4);
        set.WriteTrailBox(written, s.corners, kinds, s.uv, age);
      }
    }
    // After a failed lock this commits zero boxes.
    set.Commit(written);
  }
  // Rebuilt on every call because erasing and adding sets shifts positions; the returned index
  // must match this list, which Begin passes along with it.
  trailSets_.clear();
  for (const TrailBoxes& t : trails_) trailSets_.push_back(t.set.get());
  return static_cast<int32_t>(it - trails_.begin());
}

IDecalBatchRenderer::Writer* DecalBatchRenderer::Begin(DecalSet* view, uint32_t zero, MaterialInstance* first,
                                                       MaterialInstance* second, uint32_t layer, int32_t minusOne,
                                                       const DecalTrailMesh* mesh) {
  (void)zero, (void)layer, (void)minusOne;  // the layers are the materials' own
  if (renderer_ == nullptr || view == nullptr || first == nullptr) return nullptr;
  const Model2Material* a = MaterialOf(first);
  const Model2Material* b = second != nullptr ? MaterialOf(second) : nullptr;
  // Only the first material is essential: when the second is null or finds no entry, the batch
  // goes on with the first alone.
  if (a == nullptr) return nullptr;
  DecalWriter* run = nullptr;
  if (mesh == nullptr) {
    run = renderer_->BeginDecals(view, 0, a, b, nullptr, ~0u, nullptr);
  } else {
    const int32_t index = TrailSetOf(*mesh);
    if (index < 0) return nullptr;
    run = renderer_->BeginDecals(view, static_cast<uint32_t>(index), a, b, nullptr, ~0u, &trailSets_);
  }
  return new BatchWriter(renderer_, run);
}

void DecalBatchRenderer::End(Writer* writer) {
  auto* batch = static_cast<BatchWriter*>(writer);
  if (batch == nullptr) return;
  renderer_->EndDecals(batch->Run());
  delete batch;
}

const DecalBoxSet* DecalBatchRenderer::BoxSetOf(const DecalTrailMesh* mesh) const {
  for (const TrailBoxes& t : trails_) {
    if (t.mesh == mesh) return t.set.get();
  }
  return nullptr;
}
