/*
 * Records per view what the ring layer submits during a frame and prints it as text. Submissions
 * are filed in a Pass found by its view pointer, and that lookup also makes the pass current,
 * because the batch calls that follow carry no view. Recorder only notes batches, while
 * EntryRenderer notes them and forwards to the real renderer it wraps. DescribeFrame reports the
 * gathered passes and then empties them, so it belongs after a frame's submissions and before the
 * next frame's.
 */
#include "tools/systemrender/ring_flight_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/dust_mote_field.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_cell_provider.h"
#include "tools/galaxydump/dump_text.h"

namespace systemrender {

// The ring is a plain record of its two radii, and the third argument is not used. The instance
// comes from new and is not kept here.
RingInstance* RingFlightRenderer::CreateRingInstance(float innerRadius, float outerRadius, float) {
  auto* instance = new RingInstance();
  instance->innerRadius = innerRadius;
  instance->outerRadius = outerRadius;
  return instance;
}

// Views A, B, A give passes 0 and 1 and leave 0 current. The current pass is held as an index
// because adding a pass can move the vector's storage; for the same reason the returned reference
// holds only until another pass is added.
RingFlightRenderer::Pass& RingFlightRenderer::PassOf(const void* view) {
  for (Pass& pass : passes_) {
    if (pass.view == view) {
      current_ = &pass - passes_.data();
      return pass;
    }
  }
  passes_.push_back(Pass());
  passes_.back().view = view;
  current_ = passes_.size() - 1;
  return passes_.back();
}

// Only the pointer is stored, and DescribeFrame reads through it, so the ring must live until
// then. A second ring for the same view replaces the first.
void RingFlightRenderer::SubmitRing(const void* view, RingInstance* ring) { PassOf(view).ring = ring; }

void RingFlightRenderer::SubmitPocket(const void* view, const RingPocketSubmission&) { ++PassOf(view).pockets; }

void RingFlightRenderer::SubmitDust(const void* view, const DustMoteField& field, uint32_t) {
  Pass& pass = PassOf(view);
  pass.dust = true;
  pass.dustMotes = field.LiveCount();
}

// The shared batch is not bound to a view: its batches belong to the view
// the ring is being drawn in.
void RingFlightRenderer::BeginBatch(uint32_t lod) {
  // Before a view has been named in a frame there is no pass to be current, so one is opened under
  // the null view.
  Pass& pass = current_ < passes_.size() ? passes_[current_] : PassOf(nullptr);
  Batch batch;
  batch.lod = lod;
  pass.batches.push_back(batch);
}

void RingFlightRenderer::CountInstances(uint32_t bytes, uint32_t count) {
  // Instances that arrive before a batch has begun are not counted.
  if (current_ >= passes_.size() || passes_[current_].batches.empty()) return;
  Batch& batch = passes_[current_].batches.back();
  // Nothing announces a batch's kind, so it is read from the record size: that of
  // RockInstanceFading means fading, another size opaque. The latest record added decides.
  batch.fading = bytes == sizeof(RockInstanceFading);
  batch.instances += count;
}

void RingFlightRenderer::Recorder::Begin(const void*, uint32_t lod) { owner_->BeginBatch(lod); }

void RingFlightRenderer::Recorder::AddInstance(const void*, uint32_t bytes) { owner_->CountInstances(bytes, 1); }

std::unique_ptr<IRockEntryRenderer> RingFlightRenderer::RockFactory::CreateRockRenderer(const RingRockModel& model,
                                                                                        const BandMaterialSet* band) {
  // No wrapper is made without a real renderer to forward to, so EntryRenderer can use its inner
  // one unchecked. The wrapper takes ownership of it.
  std::unique_ptr<IRockEntryRenderer> made = inner != nullptr ? inner->CreateRockRenderer(model, band) : nullptr;
  if (made == nullptr) return nullptr;
  return std::make_unique<EntryRenderer>(owner, std::move(made));
}

void RingFlightRenderer::EntryRenderer::Bind(const void* view, int32_t index) {
  // Called for its side effect: it makes this view's pass current, so the Begin and AddInstance
  // calls that follow are filed under it.
  owner_->PassOf(view);
  inner_->Batch()->Bind(view, index);
}

void RingFlightRenderer::EntryRenderer::Begin(const void* lodTable, uint32_t lod) {
  owner_->BeginBatch(lod);
  inner_->Batch()->Begin(lodTable, lod);
}

void RingFlightRenderer::EntryRenderer::AddInstance(const void* record, uint32_t bytes) {
  owner_->CountInstances(bytes, 1);
  inner_->Batch()->AddInstance(record, bytes);
}

void RingFlightRenderer::EntryRenderer::AddInstances(const void* records, uint32_t bytes, uint32_t count) {
  // A run counts in full, so one call with 40 records adds 40 instances to the batch.
  owner_->CountInstances(bytes, count);
  inner_->Batch()->AddInstances(records, bytes, count);
}

void RingFlightRenderer::EntryRenderer::End() { inner_->Batch()->End(); }

void RingFlightRenderer::DescribeFrame(const RingCellProvider& cells, const oVector4& camera, std::string* out) {
  // The cells' levels, each with the distances of its cells.
  struct Level {
    uint32_t cells = 0;
    float nearest = 0.0f, farthest = 0.0f;
  };
  // An ordered map, so the levels print in rising lod number whatever order the cells come in.
  std::map<uint32_t, Level> levels;
  for (auto* node = cells.Cells().First(); node != nullptr; node = cells.Cells().Next(node)) {
    const RingCellRenderObject& cell = *node->value;
    if (!cell.Populated()) continue;
    const oVector4 d = cell.Position() - camera;
    const float distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
    Level& level = levels[cell.Lod()];
    // The first cell sets both ends, as the initial 0 would otherwise stay the minimum. Cells at
    // 300, 120 and 500 m give 120 to 500.
    level.nearest = level.cells == 0 ? distance : std::min(level.nearest, distance);
    level.farthest = level.cells == 0 ? distance : std::max(level.farthest, distance);
    ++level.cells;
  }
  std::string lods;
  for (const auto& [lod, level] : levels) {
    dump_text::Append(&lods, "%s%u cells at lod %u (%.0f to %.0f m)", lods.empty() ? "" : ", ", level.cells, lod,
                      static_cast<double>(level.nearest), static_cast<double>(level.farthest));
  }
  dump_text::Append(out, "  cell levels: %s\n", lods.empty() ? "no populated cell" : lods.c_str());
  uint32_t number = 0;
  for (const Pass& pass : passes_) {
    ++number;
    uint32_t opaque = 0, fading = 0, opaqueInstances = 0, fadingInstances = 0;
    std::string batches;
    // Opaque batches of 10 and 5 and a fading one of 3 add up to 2 opaque (15 instances) and 1
    // fading (3 instances).
    for (const Batch& batch : pass.batches) {
      (batch.fading ? fading : opaque) += 1;
      (batch.fading ? fadingInstances : opaqueInstances) += batch.instances;
      dump_text::Append(&batches, "%s%s %u at lod %u", batches.empty() ? "" : ", ", batch.fading ? "fading" : "opaque",
                        batch.instances, batch.lod);
    }
    dump_text::Append(out, "  pass %u: batches %u opaque (%u instances), %u fading (%u instances)%s%s\n", number,
                      opaque, opaqueInstances, fading, fadingInstances, batches.empty() ? "" : ": ", batches.c_str());
    dump_text::Append(out, "  pass %u: dust motes %u%s, pockets %u\n", number, pass.dustMotes,
                      pass.dust ? "" : " (not drawn)", pass.pockets);
    // The layer's order: the halves farthest first (the far half always
    // sorts farther: its distance adds the inner radius, the near half's
    // takes the outer off), each its fog from below, its plane and its fog
    // from above; the rocks in the near half's draw; the dust after the
    // ring.
    std::string order;
    if (pass.ring != nullptr) {
      // The draw order text follows this array, not the two distances printed below.
      RingInstanceHalf* halves[2] = {&pass.ring->Far(), &pass.ring->Near()};
      const float far = halves[0]->SortDistance(camera).x(), near = halves[1]->SortDistance(camera).x();
      dump_text::Append(out, "  pass %u: halves' sort distances far %.0f m, near %.0f m\n", number,
                        static_cast<double>(far), static_cast<double>(near));
      for (RingInstanceHalf* half : halves) {
        const char* name = half->IsNear() ? "near" : "far";
        dump_text::Append(&order, "%s%s fog below, %s plane, %s fog above", order.empty() ? "" : ", ", name, name,
                          name);
        if (half->IsNear() && !pass.batches.empty()) dump_text::Append(&order, ", rocks");
      }
    } else if (!pass.batches.empty()) {
      order = "rocks";
    }
    if (pass.dust) dump_text::Append(&order, "%sdust", order.empty() ? "" : ", ");
    dump_text::Append(out, "  pass %u: draw order %s\n", number, order.empty() ? "nothing" : order.c_str());
  }
  // Drops the ring pointers along with the counts, so the next frame starts with no passes and
  // numbers them from 1 again.
  passes_.clear();
  current_ = 0;
}

}  // namespace systemrender
