/*
 * Makes the model instances a cockpit panel shows, moves them, submits them for drawing and takes
 * them down, and feeds a UI movie's texture and metrics into their materials. LookUp has to find
 * the rendering service before Make can answer an instance. The caller holds that instance and
 * gives it back through Destroy. Place and Submit are static and work on the instance alone, and
 * PanelBasis builds a rotation in the matrix form that Place takes.
 */
#include "game/ship_modules/cockpit_panel_models.h"

#include <cmath>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/objects/component_base.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_movie_binding.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/item_database.h"
#include "src/core/resource/resource_ref.h"

PanelMovieParams::PanelMovieParams(UIMovieMaterial* movie, const char* viewName)
    : movie_(movie),
      effect_(viewName != nullptr && viewName[0] != '\0' ? oSymbol(oStringA(viewName)) : oSymbol()),
      texture_(oStringA(UIMovieMaterial::kTextureName)),
      metrics_(oStringA(UIMovieMaterial::kMetricsName)) {}

void PanelMovieParams::Contribute(MaterialParamBindings& parameters) {
  if (movie_ == nullptr) return;
  // An empty symbol means the constructor got no view name, so the values go to the default set
  // instead of one material's set.
  MaterialParamSet& block = effect_.IsEmpty() ? parameters.Default() : parameters.ForMaterial(effect_);
  block.StaticValues().Set<MaterialParamKind::kReference>(texture_, movie_->Texture());
  // Zeroed first, so a component that GetMetrics leaves unwritten is 0 and not stale memory.
  MaterialParamVector metrics{};
  movie_->GetMetrics(metrics.v);
  block.StaticValues().Set<MaterialParamKind::kVectorA>(metrics_, metrics);
}

const omModel2Model* PanelModels::FindInScope(const char* name, ResourceObject* scope) {
  if (name == nullptr || name[0] == '\0' || scope == nullptr) return nullptr;
  // The reference only finds it: the data stays as long as the item's data
  // unit holds it.
  const ResourceRef model(oStringA(name) + ":mdl2", scope);
  return reinterpret_cast<const omModel2Model*>(model.DataAddress());
}

namespace {

// Starts non-null and SetDefaultLookup keeps it so, which lets Make call its copy without a check.
PanelModels::ModelLookup gDefaultLookup = &PanelModels::FindInScope;

}  // namespace

void PanelModels::SetDefaultLookup(ModelLookup lookup) { gDefaultLookup = lookup != nullptr ? lookup : &FindInScope; }

PanelModels::PanelModels() : lookup_(gDefaultLookup) {}

// Looks up a service only while its pointer is null, so repeated calls fill gaps and keep what was
// found earlier.
void PanelModels::LookUp(const ComponentBase& component) {
  if (rendering_ == nullptr) rendering_ = component.LookupInterface<IRenderingService>();
  if (provider_ == nullptr) provider_ = component.LookupInterface<MaterialBindingProvider>();
  if (lighting_ == nullptr) lighting_ = component.LookupInterface<ILocationLighting>();
}

ModelInstance* PanelModels::Make(const ItemDataRef& data, const char* modelName,
                                 const ModelInstance::SourceList& sources) const {
  omModel2Renderer* manager = rendering_ != nullptr ? rendering_->GetModelManager() : nullptr;
  if (manager == nullptr || !data.IsLoaded()) return nullptr;
  ResourceObject* scope = data.Unit() != nullptr ? data.Unit()->DataScope() : nullptr;
  const omModel2Model* model = lookup_(modelName, scope);
  if (model == nullptr) return nullptr;
  ModelInstance* instance =
      ModelInstance::Create(provider_, manager, rendering_->GetRenderValue(), scope, model, nullptr, 0, &sources, 0);
  if (instance != nullptr && lighting_ != nullptr) lighting_->RegisterModelInstance(instance);
  return instance;
}

// Takes the address of the caller's pointer to clear it, so a second call does nothing. The
// address itself must not be null.
void PanelModels::Destroy(ModelInstance** instance) const {
  if (*instance == nullptr) return;
  // Off the lighting first: it never holds a destroyed instance.
  if (lighting_ != nullptr) lighting_->UnregisterModelInstance(*instance);
  ModelInstance::Destroy(*instance);
  *instance = nullptr;
}

void PanelModels::Place(ModelInstance* instance, const oMatrix44& world) {
  // Row r starts at element r * 4: row 2 fills m[8] to m[11] and the position follows at m[12].
  // SyncAll comes after the last write so that it sees the whole matrix.
  float* m = instance->liveWorld;
  for (int row = 0; row < 3; ++row) {
    const oVector4& r = world.rows[row];
    m[row * 4 + 0] = r.x();
    m[row * 4 + 1] = r.y();
    m[row * 4 + 2] = r.z();
    m[row * 4 + 3] = 0.0f;
  }
  m[12] = world.translation.x();
  m[13] = world.translation.y();
  m[14] = world.translation.z();
  m[15] = 1.0f;
  instance->SyncAll();
}

void PanelModels::Submit(const ModelInstance* instance, const void* view) {
  if (instance == nullptr || view == nullptr) return;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context == nullptr || v.planes == nullptr || !instance->IsVisibleIn(*v.planes)) return;
  const_cast<ModelInstance*>(instance)->Submit(v.context, 0);
}

namespace {

// Normalised; a zero or not-a-number length gives not-a-number rows.
oVector4 Unit3(const oVector4& v) {
  const float length = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
  return oVector4(v.x() / length, v.y() / length, v.z() / length, 0.0f);
}

oVector4 NumberOr001(const oVector4& row) {
  // One component that is infinite or not a number replaces the whole row.
  const bool number = std::isfinite(row.x()) && std::isfinite(row.y()) && std::isfinite(row.z());
  return number ? row : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

}  // namespace

oMatrix44 PanelBasis(const oVector4& y, const oVector4& reference, bool referenceFirst) {
  const oVector4 yRow = Unit3(y);
  // With y (0, 1, 0) and reference (0, 0, 1) the second form gives Z (0, 0, 1) and X (1, 0, 0);
  // `referenceFirst` gives Z (-1, 0, 0) and X (0, 0, 1). A reference parallel to y makes the cross
  // product zero, so Z and X both end as (0, 0, 1).
  const oVector4 zRow = Unit3(referenceFirst ? Cross3(reference, yRow) : Cross3(Cross3(yRow, reference), yRow));
  oMatrix44 basis = oMatrix44::Identity();
  basis.rows[0] = NumberOr001(Cross3(yRow, zRow));
  basis.rows[1] = NumberOr001(yRow);
  basis.rows[2] = NumberOr001(zRow);
  basis.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return basis;
}
