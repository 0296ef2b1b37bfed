/*
 * Turns the trails submitted to each scene into packed vertex ranges and then into draw records. A
 * frame runs SubmitToScene, PrepareFrame, DrawPass for each pass, then EndFrame; PrepareFrame
 * consumes the submissions, so later ones miss the frame. Submissions and batch entries point at a
 * SceneState owned by the scene handler, whose part ranges are filled by the reserve step,
 * adjusted by RunGeometryJobs and read by DrawPass. Batches outlive the frame so that their
 * buffers can be reused, which is why UnregisterTrail purges them too.
 */
#include "game/effects/trail_fragment_renderer.h"

#include <algorithm>

#include "engine/replication/object_log.h"

namespace trail_fragments {

uint32_t PartLimit(uint32_t indexType) {
  return indexType == 0 ? TrailFragmentRenderer::kQuadVertexLimit : TrailFragmentRenderer::kStripVertexLimit;
}

std::shared_ptr<TrailFragmentRenderer::Buffer> MakeBuffer(uint32_t capacity, uint32_t stride) {
  auto buffer = std::make_shared<TrailFragmentRenderer::Buffer>();
  buffer->capacity = capacity;
  buffer->bytes.assign(static_cast<size_t>(capacity) * stride, 0);
  return buffer;
}

// The pool's next free buffer, made when it has none.
std::shared_ptr<TrailFragmentRenderer::Buffer> Take(TrailFragmentRenderer::Pool& pool) {
  if (pool.nextFree == pool.buffers.size()) {
    pool.buffers.push_back(MakeBuffer(TrailFragmentRenderer::kPoolCapacity, pool.stride));
  }
  // nextFree counts the buffers handed out since ReserveBounded last set it to 0; those beyond it
  // are free for reuse.
  return pool.buffers[pool.nextFree++];
}

}  // namespace trail_fragments

// Splits the quad into two triangles sharing the diagonal from b to b + 2: quad 2 gives 8, 10, 11
// and 8, 9, 10. Indices are 16-bit; the last quad under kQuadVertexLimit is 16381, whose highest
// index, 65527, still fits.
void TrailFragmentRenderer::QuadIndices(uint32_t quad, uint16_t out[6]) {
  const uint32_t b = 4 * quad;
  const uint32_t pattern[6] = {b, b + 2, b + 3, b, b + 1, b + 2};
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint16_t>(pattern[i]);
}

// Keeps a buffer that is big enough without being much too big, so small changes in vertex count
// cause no reallocation. From nothing, 300 vertices get 500. At 450 the 500 is kept, at 501 it
// becomes 601, and a buffer of 900 holding 600 shrinks to 700 because 900 exceeds 800. The cap
// never cuts below used as long as used is within limit, which ReserveExact ensures.
uint32_t TrailFragmentRenderer::RecordCapacity(uint32_t used, uint32_t current, uint32_t limit) {
  const uint32_t m = std::max(used, 400u);
  if (m == 400 && current == 500) return current;
  if (m > 400 && current >= m && current <= m + 200) return current;
  return std::min(limit, m + 100);
}

RegisteredTrail* TrailFragmentRenderer::RegisterTrail(ITrailEffect* effect, TrailPath* path, ITrailObject* trail,
                                                      ITrailGeometry* geometry) {
  // The record is the renderer's until UnregisterTrail deletes it; the four objects it points to
  // are never deleted here and must outlive the registration.
  RegisteredTrail* record = new RegisteredTrail{effect, path, trail, geometry};
  trails_.push_back(record);
  return record;
}

// Removes every stored pointer to the record before deleting it. Submissions and batch entries go
// before the scene states, because they point at those states as well.
void TrailFragmentRenderer::UnregisterTrail(RegisteredTrail* trail) {
  for (auto& handler : handlers_) {
    auto uses = [trail](const Submission& s) { return s.trail == trail; };
    handler->submissions.erase(std::remove_if(handler->submissions.begin(), handler->submissions.end(), uses),
                               handler->submissions.end());
    for (auto& batch : handler->batches) {
      batch->entries.erase(std::remove_if(batch->entries.begin(), batch->entries.end(), uses), batch->entries.end());
    }
    auto& states = handler->states;
    states.erase(std::remove_if(states.begin(), states.end(),
                                [trail](const std::unique_ptr<SceneState>& s) { return s->trail == trail; }),
                 states.end());
  }
  trails_.erase(std::remove(trails_.begin(), trails_.end(), trail), trails_.end());
  delete trail;
}

TrailFragmentRenderer::SceneHandler* TrailFragmentRenderer::FindHandler(const TrailScene* scene) const {
  for (const auto& handler : handlers_) {
    if (handler->scene == scene) return handler.get();
  }
  return nullptr;
}

const TrailFragmentRenderer::SceneHandler* TrailFragmentRenderer::Handler(const TrailScene* scene) const {
  return FindHandler(scene);
}

void TrailFragmentRenderer::SubmitToScene(TrailScene* scene, RegisteredTrail* trail) {
  if (scene == nullptr || !scene->active || (scene->layerMask & LayerBit()) == 0) return;
  if (!trail->enabled || !trail->visible) return;
  SceneHandler* handler = FindHandler(scene);
  // A scene needs CreateSceneHandler first; until then its submissions are ignored.
  if (handler == nullptr) return;
  SceneState* state = nullptr;
  for (auto& s : handler->states) {
    if (s->trail == trail) state = s.get();
  }
  if (state == nullptr) {
    // States are held by unique_ptr, so the raw pointers in submissions stay valid when the vector
    // grows.
    handler->states.push_back(std::make_unique<SceneState>(SceneState{trail, {}}));
    state = handler->states.back().get();
    state->parts.resize(trail->geometry->PartCount());
  }
  handler->submissions.push_back(Submission{trail, state});
}

void TrailFragmentRenderer::CreateSceneHandler(TrailScene* scene) {
  auto handler = std::make_unique<SceneHandler>();
  handler->scene = scene;
  handlers_.push_back(std::move(handler));
  // Makes the next PrepareFrame that has an enabled trail call BeginFrame with force set.
  sceneSetChanged_ = true;
}

void TrailFragmentRenderer::DestroySceneHandler(TrailScene* scene) {
  for (size_t i = 0; i < handlers_.size(); ++i) {
    if (handlers_[i]->scene != scene) continue;
    handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
    sceneSetChanged_ = true;
    return;
  }
}

void TrailFragmentRenderer::RebuildBatches(SceneHandler& handler) {
  // Only the entries are cleared: each batch keeps its records and pools, so last frame's buffers
  // can be reused.
  for (auto& batch : handler.batches) batch->entries.clear();
  for (const Submission& s : handler.submissions) {
    Batch* batch = nullptr;
    for (auto& b : handler.batches) {
      if (b->effect == s.trail->effect) batch = b.get();
    }
    if (batch == nullptr) {
      auto made = std::make_unique<Batch>();
      made->effect = s.trail->effect;
      // The layout comes from the first trail submitted with this effect. Trails sharing an effect
      // must agree on part count, index types, stride and exactness, since the reserve steps index
      // each trail's ranges by the batch's parts.
      made->exact = s.trail->geometry->ExactCounts();
      made->parts.resize(s.trail->geometry->PartCount());
      for (uint32_t p = 0; p < made->parts.size(); ++p) {
        made->parts[p].indexType = s.trail->geometry->IndexType(p);
        made->parts[p].geometryPool.stride = s.trail->geometry->GeometryStride();
        made->parts[p].effectPool.stride = s.trail->effect->EffectStride();
      }
      handler.batches.push_back(std::move(made));
      batch = handler.batches.back().get();
    }
    batch->entries.push_back(s);
  }
  auto& batches = handler.batches;
  batches.erase(std::remove_if(batches.begin(), batches.end(),
                               [](const std::unique_ptr<Batch>& b) { return b->entries.empty(); }),
                batches.end());
}

// Places each entry at the end of the open record of every part. A new record opens for all parts
// at once when any one part would exceed its limit: in a quad part, trails of 40000 and 30000
// vertices total 70000, over 65528, so the second starts a new record at vertex 0.
void TrailFragmentRenderer::ReserveExact(Batch& batch) {
  const uint32_t parts = static_cast<uint32_t>(batch.parts.size());
  uint32_t open = 0;
  // Opens the next record of every part, reusing last frame's records (and
  // their buffers) in order.
  auto openRecords = [&](uint32_t entry) {
    for (BatchPart& part : batch.parts) {
      if (open == part.records.size()) part.records.emplace_back();
      BufferRecord& r = part.records[open];
      r.used = 0;
      r.first = r.end = entry;
    }
    ++open;
  };
  openRecords(0);
  std::vector<uint32_t> vertices(parts), indices(parts);
  for (uint32_t k = 0; k < batch.entries.size(); ++k) {
    Submission& e = batch.entries[k];
    bool fits = true;
    bool anyFits = true;
    for (uint32_t p = 0; p < parts; ++p) {
      e.trail->geometry->VertexCounts(p, &vertices[p], &indices[p]);
      const uint32_t limit = trail_fragments::PartLimit(batch.parts[p].indexType);
      if (batch.parts[p].records[open - 1].used + vertices[p] > limit) fits = false;
      if (vertices[p] > limit) anyFits = false;
    }
    if (!anyFits) {
      // Larger than any buffer may be: left out.
      e.skipped = true;
      continue;
    }
    if (!fits) openRecords(k);
    for (uint32_t p = 0; p < parts; ++p) {
      BufferRecord& r = batch.parts[p].records[open - 1];
      PartRange& range = e.state->parts[p];
      range.firstVertex = r.used;
      range.reserved = vertices[p];
      range.indexCount = indices[p];
      range.written = 0;
      r.used += vertices[p];
      r.end = k + 1;
    }
  }
  for (BatchPart& part : batch.parts) {
    part.records.resize(open);
    // Records left empty give up their buffers.
    part.records.erase(
        std::remove_if(part.records.begin(), part.records.end(), [](const BufferRecord& r) { return r.used == 0; }),
        part.records.end());
    const uint32_t limit = trail_fragments::PartLimit(part.indexType);
    for (BufferRecord& r : part.records) {
      const uint32_t current = r.geometry ? r.geometry->capacity : 0;
      const uint32_t capacity = RecordCapacity(r.used, current, limit);
      // Both buffers are replaced as a pair to keep their capacities equal. Nothing is copied
      // over, because RunGeometryJobs writes the vertices anew each frame.
      if (capacity != current || !r.effect) {
        r.geometry = trail_fragments::MakeBuffer(capacity, part.geometryPool.stride);
        r.effect = trail_fragments::MakeBuffer(capacity, part.effectPool.stride);
      }
    }
  }
}

// Every part reserves the same d, the largest bound among the trail's parts. With 3000-vertex
// buffers, trails of 1200 and 1000 share a record; another of 900 would make 3100, so it opens a
// fresh record in each part. These are only reservations: RunGeometryJobs closes the gaps once the
// real counts are known.
void TrailFragmentRenderer::ReserveBounded(Batch& batch) {
  const uint32_t parts = static_cast<uint32_t>(batch.parts.size());
  uint32_t limit = kPoolCapacity;
  auto takePair = [&](uint32_t entry) {
    for (BatchPart& part : batch.parts) {
      BufferRecord r;
      r.geometry = trail_fragments::Take(part.geometryPool);
      r.effect = trail_fragments::Take(part.effectPool);
      r.first = r.end = entry;
      limit = std::min(r.geometry->capacity, r.effect->capacity);
      part.records.push_back(r);
    }
  };
  for (BatchPart& part : batch.parts) {
    // The old records go before the pools are rewound, so no two records end up sharing a buffer.
    part.records.clear();
    part.geometryPool.nextFree = 0;
    part.effectPool.nextFree = 0;
  }
  takePair(0);
  std::vector<uint32_t> vertices(parts), indices(parts);
  for (uint32_t k = 0; k < batch.entries.size(); ++k) {
    Submission& e = batch.entries[k];
    uint32_t d = 0;
    for (uint32_t p = 0; p < parts; ++p) {
      e.trail->geometry->VertexCounts(p, &vertices[p], &indices[p]);
      d = std::max(d, vertices[p]);
    }
    if (d > kPoolCapacity) {
      // No pool buffer can hold it: left out this frame.
      e.skipped = true;
      if (!e.trail->reportedTooLarge) {
        e.trail->reportedTooLarge = 1;
        ObjectLogFormat(1, "TrailFragmentRenderer: a trail needing %u vertices fits no %u-vertex buffer; not drawn", d,
                        kPoolCapacity);
      }
      continue;
    }
    bool fits = true;
    for (BatchPart& part : batch.parts) {
      if (part.records.back().used + d > limit) fits = false;
    }
    if (!fits) takePair(k);
    for (uint32_t p = 0; p < parts; ++p) {
      BufferRecord& r = batch.parts[p].records.back();
      PartRange& range = e.state->parts[p];
      range.firstVertex = r.used;
      range.reserved = d;
      range.indexCount = indices[p];
      range.written = 0;
      r.used += d;
      r.end = k + 1;
    }
  }
  for (BatchPart& part : batch.parts) {
    // A pool keeps at least one buffer and no more than it handed out.
    for (Pool* pool : {&part.geometryPool, &part.effectPool}) {
      // With 5 buffers in the pool and 2 handed out this frame, 3 are released.
      pool->buffers.resize(std::max<size_t>(1, std::min<size_t>(pool->buffers.size(), pool->nextFree)));
    }
  }
}

// Counts one job per record for bounded batches and one per kept entry for exact ones. Geometry is
// built before the effect stream, which needs the counts written.
uint32_t TrailFragmentRenderer::RunGeometryJobs(SceneHandler& handler) {
  uint32_t jobs = 0;
  for (auto& batch : handler.batches) {
    const uint32_t parts = static_cast<uint32_t>(batch->parts.size());
    std::vector<uint8_t*> geometry(parts), effect(parts);
    std::vector<uint32_t> room(parts), written(parts);
    // Per record set (the records of one index across the parts): its
    // entries packed one after the other (exact entries keep their ranges,
    // which are packed already).
    const size_t records = parts > 0 ? batch->parts[0].records.size() : 0;
    for (size_t r = 0; r < records; ++r) {
      if (!batch->exact) ++jobs;
      std::vector<uint32_t> at(parts, 0);
      const BufferRecord& lead = batch->parts[0].records[r];
      for (uint32_t k = lead.first; k < lead.end; ++k) {
        Submission& e = batch->entries[k];
        if (e.skipped) continue;
        if (batch->exact) ++jobs;
        for (uint32_t p = 0; p < parts; ++p) {
          BufferRecord& rec = batch->parts[p].records[r];
          PartRange& range = e.state->parts[p];
          // Moves the entry back to where the previous one really ended: if 1200 were reserved and
          // 700 written, the next starts at 700. DrawPass draws a record as one range, so a gap
          // would be drawn as well. Entries only move towards the start, so the reserved room
          // still fits the buffer.
          if (!batch->exact) range.firstVertex = at[p];
          range.geometry =
              rec.geometry->bytes.data() + static_cast<size_t>(range.firstVertex) * batch->parts[p].geometryPool.stride;
          range.effect =
              rec.effect->bytes.data() + static_cast<size_t>(range.firstVertex) * batch->parts[p].effectPool.stride;
          geometry[p] = range.geometry;
          effect[p] = range.effect;
          room[p] = range.reserved;
          written[p] = 0;
        }
        e.trail->geometry->Build(*handler.scene, geometry.data(), room.data(), written.data());
        for (uint32_t p = 0; p < parts; ++p) {
          // A reported count above the room is cut, so neither the next entry's position nor the
          // effect stream goes by vertices outside the reservation.
          e.state->parts[p].written = std::min(written[p], room[p]);
          written[p] = e.state->parts[p].written;
          at[p] = e.state->parts[p].firstVertex + written[p];
        }
        e.trail->effect->BuildEffectStream(*e.trail, *handler.scene, effect.data(), written.data());
      }
    }
  }
  return jobs;
}

uint32_t TrailFragmentRenderer::PrepareFrame() {
  frameInProgress_ = true;
  const bool anyEnabled =
      std::any_of(trails_.begin(), trails_.end(), [](const RegisteredTrail* t) { return t->enabled; });
  if (!anyEnabled) {
    // Nothing is drawn this frame: last frame's batches go too (their
    // effects and entries may have gone with their trails).
    for (auto& handler : handlers_) handler->batches.clear();
    // With no trails at all both flags keep their values, so a pending scene change still forces
    // the trails registered later.
    if (trails_.empty()) return 0;
    sceneSetChanged_ = false;
    noBatches_ = true;
    return 0;
  }
  const bool force = sceneSetChanged_ || noBatches_;
  for (RegisteredTrail* t : trails_) {
    if (t->enabled) t->trail->BeginFrame(force);
  }
  sceneSetChanged_ = false;
  noBatches_ = true;
  uint32_t jobs = 0;
  uint32_t number = 0;
  for (RegisteredTrail* t : trails_) {
    if (!t->enabled) continue;
    // number counts enabled trails only, so job indexes have no gaps. All paths are finished
    // before the first geometry job runs.
    t->trail->Update(frameTime_, number++, lod_);
    t->effect->BuildPath(*t, frameTime_);
    ++jobs;
  }
  for (auto& handler : handlers_) {
    RebuildBatches(*handler);
    handler->state = 1;
    if (handler->batches.empty()) continue;
    for (auto& batch : handler->batches) {
      if (batch->exact) {
        ReserveExact(*batch);
      } else {
        ReserveBounded(*batch);
      }
    }
    noBatches_ = false;
  }
  for (auto& handler : handlers_) {
    if (!handler->batches.empty()) jobs += RunGeometryJobs(*handler);
  }
  return jobs;
}

std::vector<TrailDraw> TrailFragmentRenderer::DrawPass(TrailScene* scene, uint32_t passLayer, uint32_t pass,
                                                       uint32_t passFlags) {
  std::vector<TrailDraw> draws;
  if (scene == nullptr || !scene->active || (scene->layerMask & LayerBit()) == 0 || passLayer != layer_) return draws;
  SceneHandler* handler = FindHandler(scene);
  if (handler == nullptr) return draws;
  if (handler->state == 1) handler->state = 2;
  for (auto& batch : handler->batches) {
    if ((batch->effect->PassFlags(pass) & passFlags) == 0) continue;
    for (uint32_t p = 0; p < batch->parts.size(); ++p) {
      const BatchPart& part = batch->parts[p];
      for (const BufferRecord& r : part.records) {
        if (r.used == 0 || !r.geometry || !r.effect) continue;
        // From the first vertex of the record's first entry to the end of
        // its last.
        bool any = false;
        uint32_t first = 0, end = 0;
        for (uint32_t k = r.first; k < r.end; ++k) {
          const Submission& e = batch->entries[k];
          if (e.skipped) continue;
          const PartRange& range = e.state->parts[p];
          // The first kept entry of a record sits at vertex 0, so the draw can pass the start of
          // the buffers.
          if (!any) first = range.firstVertex;
          end = range.firstVertex + range.written;
          any = true;
        }
        // Past this check g is at least 1, so the strip's decrement below cannot wrap.
        if (!any || end <= first) continue;
        uint32_t g = end - first;
        uint32_t primitives = 0;
        if (part.indexType == 0) {
          // Four vertices make two triangles, so 8 give 4. A strip of 5 has g = 4 after the
          // decrement and gives 2.
          primitives = g / 2;
        } else {
          g -= 1;
          // A strip needs three vertices for its first triangle.
          if (g < 3) continue;
          primitives = g - 2;
        }
        if (g == 0 || primitives == 0) continue;
        // The pointers lead straight into the record's buffers, so they hold only until a later
        // PrepareFrame rewrites or replaces those.
        draws.push_back(TrailDraw{batch->effect, p, part.indexType, g, primitives, r.geometry->bytes.data(),
                                  r.effect->bytes.data()});
      }
    }
  }
  return draws;
}

// Batches and scene states stay, so the next PrepareFrame finds their buffers again.
void TrailFragmentRenderer::EndFrame() {
  for (auto& handler : handlers_) {
    handler->submissions.clear();
    handler->state = 0;
  }
  frameInProgress_ = false;
}

void TrailFragmentRenderer::ClearSubmissions() {
  // Batches already built hold their own copies of the submissions, so this does not change what
  // DrawPass answers.
  for (auto& handler : handlers_) handler->submissions.clear();
}
