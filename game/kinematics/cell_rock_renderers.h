// CellRockRenderers: the rock renderers of ring and asteroid-cluster cells
// (IRockRendererFactory, offered through the scene's owner chain). Every
// model entry of a populated cell gets a CellRockRenderer: a batch over
// the one first-format instanced model renderer that draws its model's
// instances, at the level the cell chose, with the materials of the
// cell's band (slot i of the model's links draws with band material i).
// The band is read each time a view binds the batch, so a band built (or
// cleared and built again) after the cell was populated draws from then
// on; until then the instances are recorded but draw nothing.
//
// A view's batches fill the instance set registered for it (SetViewSet);
// with DrawIntoScenes the views are the renderer's scenes (FragmentScene)
// and a view without a registered set fills the renderer's set of that
// scene; otherwise a view without one records nothing. Without a renderer
// (SetRenderer(nullptr): the pipeline let it go) nothing is recorded. 20-byte records go to stream 1
// (position, quaternion), 24-byte records to stream 2 (position, alpha,
// quaternion).
//
// Threads: the submission of the views (one at a time). The factory must
// outlive its renderers; a renderer's model and band outlive it (the cell
// that owns it holds both).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/models/instanced_model_batch.h"
#include "engine/models/instanced_model_renderer.h"
#include "galaxy/bodyrender/rock_entry_renderer.h"

class CellRockRenderers;

class CellRockRenderer final : public IRockEntryRenderer, private omInstancedModelBatch {
 public:
  CellRockRenderer(CellRockRenderers* owner, const RingRockModel& model, const BandMaterialSet* band);

  // The model's levels (its meshes).
  uint32_t LodCount() const override;
  omInstancedModelBatch* Batch() override { return this; }
  // The band materials the last Bind took, by slot.
  const InstancedParameters& Parameters() const { return parameters_; }

 private:
  // Binds the view's set and takes the band's materials.
  void Bind(const void* view, int32_t index) override;
  void Begin(const void* lodTable, uint32_t lod) override;
  void AddInstance(const void* record, uint32_t bytes) override;
  void AddInstances(const void* records, uint32_t bytes, uint32_t count) override;
  void End() override;

  CellRockRenderers* owner_;
  const RingRockModel* model_;
  const BandMaterialSet* band_;
  InstancedParameters parameters_;
  InstancedRenderObject renderObject_;
};

class CellRockRenderers final : public IRockRendererFactory {
 public:
  // renderer null: no renderers are made. passMask: the passes the rocks'
  // batches record for.
  explicit CellRockRenderers(omInstancedModelRenderer* renderer, uint32_t passMask = 0xFFFFFFFFu)
      : renderer_(renderer), passMask_(passMask) {}

  // The set a view's batches fill (null: forget the view).
  void SetViewSet(const void* view, InstanceSet* set);
  InstanceSet* ViewSet(const void* view) const;

  std::unique_ptr<IRockEntryRenderer> CreateRockRenderer(const RingRockModel& model,
                                                         const BandMaterialSet* band) override;

  // The renderer the batches record into from now on (null: none).
  void SetRenderer(omInstancedModelRenderer* renderer) { renderer_ = renderer; }
  omInstancedModelRenderer* Renderer() const { return renderer_; }
  uint32_t PassMask() const { return passMask_; }
  void DrawIntoScenes(bool scenes) { scenes_ = scenes; }

 private:
  omInstancedModelRenderer* renderer_;
  uint32_t passMask_;
  bool scenes_ = false;
  std::map<const void*, InstanceSet*> sets_;
};
