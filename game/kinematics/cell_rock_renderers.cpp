#include "game/kinematics/cell_rock_renderers.h"

#include "engine/models/model_record.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/bodyrender/ring_rock_model.h"

CellRockRenderer::CellRockRenderer(CellRockRenderers* owner, const RingRockModel& model, const BandMaterialSet* band)
    : owner_(owner), model_(&model), band_(band) {}

uint32_t CellRockRenderer::LodCount() const { return model_->LodCount(); }

void CellRockRenderer::Bind(const void* view, int32_t) {
  if (band_ != nullptr) {
    parameters_.bindings = band_->Materials();
  } else {
    parameters_.bindings.clear();
  }
  if (omInstancedModelRenderer* renderer = owner_->Renderer())
    renderer->Bind(owner_->ViewSet(view), owner_->PassMask());
}

void CellRockRenderer::Begin(const void* lodTable, uint32_t lod) {
  if (omInstancedModelRenderer* renderer = owner_->Renderer())
    renderer->Begin(static_cast<const ModelRecord*>(lodTable), lod, &parameters_, &renderObject_);
}

void CellRockRenderer::AddInstance(const void* record, uint32_t bytes) { AddInstances(record, bytes, 1); }

void CellRockRenderer::AddInstances(const void* records, uint32_t bytes, uint32_t count) {
  omInstancedModelRenderer* renderer = owner_->Renderer();
  if (records == nullptr || renderer == nullptr) return;
  if (bytes == 20) {
    renderer->AddInstances20(static_cast<const uint8_t*>(records), count);
  } else if (bytes == 24) {
    renderer->AddInstances24(static_cast<const uint8_t*>(records), count);
  }
}

void CellRockRenderer::End() {
  if (omInstancedModelRenderer* renderer = owner_->Renderer()) renderer->End();
}

void CellRockRenderers::SetViewSet(const void* view, InstanceSet* set) {
  if (set == nullptr) {
    sets_.erase(view);
  } else {
    sets_[view] = set;
  }
}

InstanceSet* CellRockRenderers::ViewSet(const void* view) const {
  const auto at = sets_.find(view);
  if (at != sets_.end()) return at->second;
  if (!scenes_ || renderer_ == nullptr || view == nullptr) return nullptr;
  return renderer_->SetOf(static_cast<FragmentScene*>(const_cast<void*>(view)));
}

std::unique_ptr<IRockEntryRenderer> CellRockRenderers::CreateRockRenderer(const RingRockModel& model,
                                                                          const BandMaterialSet* band) {
  if (renderer_ == nullptr) return nullptr;
  return std::make_unique<CellRockRenderer>(this, model, band);
}
