/*
 * Turns batches of second-format models into runs of the base renderer, which sorts, uploads and
 * draws them. Begin settles the level, the base's End calls Emit for each stream that grew, and
 * Emit adds one run per valid stream link and enters its stream in items_. Collect and the draws
 * later come back through ItemIndex, GeometryOf and DrawDepthGroup. The order of items_ shifts
 * while batches are added, so indices are looked up at collect time, after the view's batches have
 * ended.
 */
#include "engine/models/instanced_model2_renderer.h"

#include <algorithm>

#include "engine/models/model2_vertex_format.h"

omInstancedModel2Renderer::omInstancedModel2Renderer(o3dDevice* device, oFragmentRenderManager* owner)
    : omInstancedModelRenderer(device, "omInstancedModel2_Dynamic", owner) {
  // Keeps Upload from making the base's dynamic buffer, which DrawDepthGroup here does not use.
  depthThroughDynamic_ = false;
}

uint32_t omInstancedModel2Renderer::PresentLevel(const omModel2Model* model, uint32_t levelIndex) {
  // Emit turns such a model away, as level 0 is not below a count of 0.
  if (model->levelCount == 0) return 0;
  const omModel2SetHeader* set = model->set.Get();
  uint32_t level = std::min<uint32_t>(levelIndex, model->levelCount - 1u);
  // The last level is taken without testing its part. With four levels and the parts of 1 and 2
  // absent, index 1 gives 3; index 9 is first cut to 3. A model without a set also ends at the
  // last level.
  while (level + 1 < model->levelCount && (set == nullptr || !set->PartPresent(model->levels.Get()[level].part))) {
    ++level;
  }
  return level;
}

void omInstancedModel2Renderer::Begin(const omModel2Model* model, uint32_t levelIndex,
                                      const InstancedParameters* parameters,
                                      const InstancedRenderObject* renderObject) {
  model2_ = model;
  level_ = model != nullptr ? PresentLevel(model, levelIndex) : 0;
  // The base gets no model, since Emit is overridden, but it must still note the stream counts
  // that End compares.
  omInstancedModelRenderer::Begin(nullptr, 0, parameters, renderObject);
}

void omInstancedModel2Renderer::BeginFrame() {
  omInstancedModelRenderer::BeginFrame();
  // Goes with the base's reset of distinctItems_, which has to equal the size of this array.
  items_.clear();
}

void omInstancedModel2Renderer::Emit(uint32_t stream, uint32_t first, uint32_t end) {
  if (model2_ == nullptr || level_ >= model2_->levelCount) return;
  const omModel2Level& level = model2_->levels.Get()[level_];
  for (uint32_t l = level.firstStreamLink; l < level.endStreamLink && l < model2_->linkCount; ++l) {
    const omModel2Link& link = model2_->links.Get()[l];
    if (link.index >= model2_->streamCount) continue;
    const omModel2Stream* item = model2_->streams.Get() + link.index;
    auto at = std::lower_bound(items_.begin(), items_.end(), item);
    // Inserting moves the streams behind it up by one, so an index taken now could be stale later.
    // The run is therefore given 0 and ItemIndex searches again.
    if (at == items_.end() || *at != item) items_.insert(at, item);
    AppendFragment(item, link.materialSlot, stream, first, end, model2_->sphere, 0);
  }
  distinctItems_ = static_cast<uint32_t>(items_.size());
}

// The search finds the exact stream, because Emit entered it before adding the run.
uint32_t omInstancedModel2Renderer::ItemIndex(const InstanceFragment& f) const {
  const auto* item = static_cast<const omModel2Stream*>(f.drawItem);
  const auto at = std::lower_bound(items_.begin(), items_.end(), item);
  return static_cast<uint32_t>(at - items_.begin());
}

bool omInstancedModel2Renderer::GeometryOf(const InstanceFragment& f, Geometry* out) const {
  const auto* s = static_cast<const omModel2Stream*>(f.drawItem);
  const omModel2Part* part = s->Part();
  const omModel2_VertexFormat* format = s->Format();
  if (part == nullptr || format == nullptr || format->mainDeclaration == nullptr) return false;
  *out = {part->IndexBuffer(),     s->firstIndexOffset / 2, part->VertexBuffer(), s->vertexOffset,
          format->mainDeclaration, s->indexCount,           s->vertexCount,       (s->flags & kModel2Strip) != 0};
  return true;
}

void omInstancedModel2Renderer::DrawDepthGroup(const InstanceDepthFragment* const* group, uint32_t count,
                                               const float camera[3], Model2DrawTarget* target,
                                               const Model2MaterialPass** appliedMaterial, uint32_t* appliedMode,
                                               uint32_t* appliedPower) {
  if (count == 0) return;
  const uint32_t stream = group[0]->fragment.stream;
  const uint32_t stride = InstanceSet::kStrides[stream];
  auto* out = static_cast<uint8_t*>(target->LockTransientVertices(1, InstanceDeclaration(stream), count));
  // The group is skipped, and slot 1 is unbound so that it holds no earlier group's instances.
  if (out == nullptr) {
    target->SetStream(1, nullptr, 0, nullptr);
    return;
  }
  for (uint32_t k = 0; k < count; ++k)
    instanced_detail::WriteRelative(out + uint64_t{k} * stride, group[k]->record, stride, camera);
  target->UnlockTransientVertices(1);
  // One draw for the whole group: its members share key and stream, so the first stands for all in
  // geometry and material.
  DrawGroup(group[0]->fragment, count, 0, nullptr, target, appliedMaterial, appliedMode, appliedPower);
}
