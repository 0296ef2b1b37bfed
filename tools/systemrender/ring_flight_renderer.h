// The ring renderer of the flight into a ring: what the ring object hands
// the client's ring renderer, kept for the frame's description. Ring
// instances are made for the ring, the particle boxes and the dust are
// built on the flight's recording device, and the rock batches the cells
// emit through the shared batch are counted (opaque or fading by their
// record, instances, level of detail). The ring's two halves are drawn
// as the ring layer draws them: farthest sort distance first, each half
// its fog seen from below, its plane and its fog seen from above, the
// near half then the rocks; the dust motes last.
//
// Rocks(inner) is the cells' rock renderer factory over `inner` (the
// client's cell rock renderers): each entry's batch is counted as the
// shared one is and handed on to the renderer `inner` made.
//
// Single-threaded (the tool's frame loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/instanced_model_batch.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/bodyrender/rock_entry_renderer.h"

class RingCellProvider;

namespace systemrender {

class RingFlightRenderer final : public IRingRenderer {
 public:
  explicit RingFlightRenderer(o3dDevice* device) : device_(device), batch_(this), rocks_(this) {}

  RingInstance* CreateRingInstance(float innerRadius, float outerRadius, float parentRadius) override;
  o3dDevice* Device() const override { return device_; }
  omInstancedModelBatch* RockBatch() override { return &batch_; }
  void SubmitRing(const void* view, RingInstance* ring) override;
  void SubmitPocket(const void* view, const RingPocketSubmission&) override;
  void SubmitDust(const void* view, const DustMoteField& field, uint32_t ringClass) override;

  // The frame's passes (one per view that drew the ring), its batches, the
  // cells' levels by distance from `camera`, live dust motes, the halves'
  // sort distances and the draw order; then the frame is forgotten.
  void DescribeFrame(const RingCellProvider& cells, const oVector4& camera, std::string* out);

  // One rock batch as the cells emitted it.
  struct Batch {
    bool fading = false;
    uint32_t lod = 0;
    uint32_t instances = 0;
  };
  // What one view drew of the ring.
  struct Pass {
    const void* view = nullptr;
    RingInstance* ring = nullptr;
    uint32_t pockets = 0;
    std::vector<Batch> batches;
    uint32_t dustMotes = 0;
    bool dust = false;
  };
  const std::vector<Pass>& Passes() const { return passes_; }

  // The factory the cells take their rock renderers from (null inner: no
  // renderers); it must outlive them.
  IRockRendererFactory* Rocks(IRockRendererFactory* inner) {
    rocks_.inner = inner;
    return &rocks_;
  }

 private:
  class Recorder final : public omInstancedModelBatch {
   public:
    explicit Recorder(RingFlightRenderer* owner) : owner_(owner) {}
    void Bind(const void* view, int32_t) override { owner_->PassOf(view); }
    void Begin(const void*, uint32_t lod) override;
    void AddInstance(const void*, uint32_t bytes) override;
    void End() override {}

   private:
    RingFlightRenderer* owner_;
  };

  // An entry's renderer: counts what it is told, then tells `inner`.
  class EntryRenderer final : public IRockEntryRenderer, private omInstancedModelBatch {
   public:
    EntryRenderer(RingFlightRenderer* owner, std::unique_ptr<IRockEntryRenderer> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    uint32_t LodCount() const override { return inner_->LodCount(); }
    omInstancedModelBatch* Batch() override { return this; }

   private:
    void Bind(const void* view, int32_t index) override;
    void Begin(const void* lodTable, uint32_t lod) override;
    void AddInstance(const void* record, uint32_t bytes) override;
    void AddInstances(const void* records, uint32_t bytes, uint32_t count) override;
    void End() override;

    RingFlightRenderer* owner_;
    std::unique_ptr<IRockEntryRenderer> inner_;
  };
  class RockFactory final : public IRockRendererFactory {
   public:
    explicit RockFactory(RingFlightRenderer* flight) : owner(flight) {}
    std::unique_ptr<IRockEntryRenderer> CreateRockRenderer(const RingRockModel& model,
                                                           const BandMaterialSet* band) override;
    RingFlightRenderer* owner;
    IRockRendererFactory* inner = nullptr;
  };

  Pass& PassOf(const void* view);
  void BeginBatch(uint32_t lod);
  void CountInstances(uint32_t bytes, uint32_t count);

  o3dDevice* device_;
  Recorder batch_;
  RockFactory rocks_;
  std::vector<Pass> passes_;
  size_t current_ = 0;  // the pass of the view drawn last
};

}  // namespace systemrender
