/*
 * Keeps one list of label quads, split by index into star, region and grid ranges, in step with
 * the texts of a UI movie. Activation opens the movie and makes the texture source; secondary
 * activation builds the labels, which take that source if it exists, and joins the two passes. The
 * setters send texts to the movie and place labels in the same order, so the n-th text goes with
 * the n-th label of its range. Each frame Update turns the placements into instance matrices and
 * scales, and Render submits the visible ones.
 */
#include "game/galaxymap/galaxy_map_labels_component.h"

#include <cmath>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/material_param_set.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/uv_scale_offset_binding.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "game/frontend/ui_panel_data.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/items/item_load_waits.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"

using LabelsProxy = ScreenProxy<UIMethodLists::kGalaxyMapLabels>;

// The label movie's texture as the labels' material samples it: the
// movie's current render texture and its metrics, as the binding's material
// holds them (the UI keeps a texture-only movie's material up to date), set
// on the labels' material whenever a label's parameters are rebuilt.
class MovieLabelTexture final : public MaterialParameterSource {
 public:
  // The binding is borrowed and asked for its material on each call, so the source follows
  // whatever material the movie has at that moment. The symbols are made once here and reused by
  // every rebuild.
  explicit MovieLabelTexture(const ScreenMovieBinding* binding)
      : binding_(binding),
        effect_(oStringA(GalaxyMapLabelsComponent::kLabelMaterial)),
        texture_(oStringA(UIMovieMaterial::kTextureName)),
        metrics_(oStringA(UIMovieMaterial::kMetricsName)) {}
  void Contribute(MaterialParamBindings& parameters) override {
    const UIMovieMaterial* movie = Material();
    // Without a material nothing is set, and the remembered texture and metrics stay as they were.
    if (movie == nullptr) return;
    MaterialParamSet& block = parameters.ForMaterial(effect_);
    // What is handed over is also remembered, because Changed compares the movie's present state
    // with exactly these two values.
    contributed_ = movie->Texture();
    movie->GetMetrics(contributedMetrics_.v);
    block.StaticValues().Set<MaterialParamKind::kReference>(texture_, contributed_);
    block.StaticValues().Set<MaterialParamKind::kVectorA>(metrics_, contributedMetrics_);
  }
  // True when the material's texture or metrics differ from those last
  // contributed.
  bool Changed() const {
    const UIMovieMaterial* movie = Material();
    // A movie without a material counts as unchanged, so the labels keep the parameters they have.
    if (movie == nullptr) return false;
    MaterialParamVector metrics{};
    movie->GetMetrics(metrics.v);
    return movie->Texture() != contributed_ || !MaterialParamEqual(metrics, contributedMetrics_);
  }

 private:
  UIMovieMaterial* Material() const {
    UIMovieBinding* reference = binding_ != nullptr ? binding_->Reference() : nullptr;
    return reference != nullptr ? reference->Material() : nullptr;
  }

  const ScreenMovieBinding* binding_;
  oSymbol effect_, texture_, metrics_;
  o3dTexture* contributed_ = nullptr;
  MaterialParamVector contributedMetrics_{};
};

// Each pass object ties a slot to the method it calls. Joining and leaving must name the same slot
// and pass, as OnSecondaryOn and OnSecondaryOff do.
const UpdatePass<GalaxyMapLabelsComponent, &GalaxyMapLabelsComponent::updateSlot_, float,
                 &GalaxyMapLabelsComponent::Update>
    GalaxyMapLabelsComponent::kUpdatePass;
const UpdatePass<GalaxyMapLabelsComponent, &GalaxyMapLabelsComponent::renderSlot_, const void*,
                 &GalaxyMapLabelsComponent::Render>
    GalaxyMapLabelsComponent::kRenderPass;

namespace {

// Uses x, y and z and ignores w, so points carrying w = 1 can be subtracted and measured without
// clearing it.
float LabelDot(const oVector4& a, const oVector4& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

}  // namespace

GalaxyMapLabelsComponent::MapLabel::MapLabel(int32_t labelKind, const float value[4])
    : cell(std::make_unique<UVScaleOffsetBinding>(kLabelMaterial, value)), kind(labelKind) {}

GalaxyMapLabelsComponent::MapLabel::~MapLabel() {
  // The instance was created with a raw pointer to the cell binding. It is destroyed here in the
  // body, before the cell member is released.
  if (instance != nullptr) ModelInstance::Destroy(instance);
}

GalaxyMapLabelsComponent::GalaxyMapLabelsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

GalaxyMapLabelsComponent::~GalaxyMapLabelsComponent() {
  // The labels go first: their instances refer to the texture source, which reads the movie's
  // binding.
  OnSecondaryOff();
  OnDeactivated();
}

// Fills the null entries and leaves the others alone, so services given through UseServices win.
// The hooks, the setters and Update call it again, which lets a service that appears late be
// picked up.
void GalaxyMapLabelsComponent::LookUp() {
  Services& s = services_;
  if (s.ui == nullptr) s.ui = LookupInterface<IUserInterface>();
  if (s.items == nullptr) s.items = LookupInterface<IItemDatabase>();
  if (s.rendering == nullptr) s.rendering = LookupInterface<IRenderingService>();
  if (s.graphics == nullptr) s.graphics = LookupInterface<IGraphicsManager>();
  if (s.cameras == nullptr) s.cameras = LookupInterface<ICameraStackService>();
  if (s.mapUi == nullptr) s.mapUi = LookupInterface<IGalaxyMapUI>();
  if (s.camera == nullptr) s.camera = LookupInterface<IGalaxyMapCamera>();
  if (s.view == nullptr) s.view = LookupInterface<GalaxyMapView>();
  if (s.viewHub == nullptr) s.viewHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
}

// With no view known yet this answers false, so the component then behaves as in the normal map.
bool GalaxyMapLabelsComponent::DirectMode() const {
  return services_.view != nullptr && services_.view->IsDirectSystemMode();
}

// A slot that was never joined and one that has been removed both count as outside, so the labels
// can join again after leaving.
bool GalaxyMapLabelsComponent::InPasses() const {
  const uint32_t state = updateSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

MaterialParameterSource* GalaxyMapLabelsComponent::TextureSource() const { return texture_.get(); }

UIMovieProxy* GalaxyMapLabelsComponent::Proxy() const {
  // Null while the movie is closed. The setters still place their labels then and skip the call
  // into the movie.
  return open_ && binding_ != nullptr ? binding_->GetProxy<LabelsProxy>() : nullptr;
}

void GalaxyMapLabelsComponent::OnAttached() {
  LookUp();
  // The layouts are read once, even though ReadinessPhase1 calls this method again while the
  // item's data is unset. An error text from that reading therefore stays.
  if (!configRead_) {
    configRead_ = true;
    if (!map_labels::ReadLayouts(Data(), Data() != nullptr ? DataBytes() : 0, layouts_, &configError_)) {
      ObjectLogFormat(1, "GalaxyMapLabels: %s", configError_.c_str());
    }
  }
  if (!itemData_.IsSet() && services_.items != nullptr) {
    item_ = services_.items->FindItem(kResourcesItem);
    itemData_ = item_.GetDataRef();
  }
}

void GalaxyMapLabelsComponent::MakeBinding() {
  // Leaves quietly while there is no UI service; both ReadinessPhase1 and OnActivated call this,
  // so a later call can still make the binding.
  if (binding_ != nullptr || services_.ui == nullptr) return;
  binding_ = std::make_unique<ScreenMovieBinding>(services_.ui, kMovie, kMovie, kLabelMaterial);
  // The movie's stage only feeds the labels' texture: it is never shown
  // over the frame, and its material holds its texture from the frame its
  // handle is built.
  if (UIMovieInterface* movie = binding_->Interface()) movie->SetTextureOnly(true);
}

bool GalaxyMapLabelsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  LookUp();
  if (DirectMode()) return true;
  // The waits are reported one at a time in a fixed order: configuration, movie, item data.
  if (!configError_.empty()) return reporter.AddReasonText(configError_.c_str());
  MakeBinding();
  if (binding_ == nullptr || !binding_->IsReady()) return AppendScreenMovieWait(reporter, binding_.get(), kMovie);
  // The item service may have been missing at attach time, so the item is asked for again before
  // its data is waited on.
  if (!itemData_.IsSet()) OnAttached();
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  return true;
}

bool GalaxyMapLabelsComponent::ReadinessPhase4(ReadinessReporter&) {
  LookUp();
  (void)DirectMode();
  return true;
}

void GalaxyMapLabelsComponent::OnActivated() {
  LookUp();
  // The open_ flag pairs one Open with one Close, however often the hook runs.
  if (DirectMode() || open_) return;
  MakeBinding();
  if (binding_ == nullptr) return;
  binding_->Open();
  open_ = true;
  // The proxy is made here once and kept by the movie's interface.
  (void)Proxy();
  // Made once and kept over later closings. It points into binding_, which is not replaced once
  // made, so the pointer holds when the movie is opened again.
  if (texture_ == nullptr) texture_ = std::make_unique<MovieLabelTexture>(binding_.get());
}

void GalaxyMapLabelsComponent::OnDeactivated() {
  if (!open_ || binding_ == nullptr) return;
  binding_->Close();
  open_ = false;
}

void GalaxyMapLabelsComponent::OnSecondaryOn() {
  LookUp();
  if (DirectMode() || !configError_.empty()) return;
  // The ranges are rebuilt from nothing, so running this twice does not double the labels.
  labels_.clear();
  const map_labels::LabelLayout& stars = layouts_[map_labels::kStarLayout];
  const map_labels::LabelLayout& regions = layouts_[map_labels::kRegionLayout];
  const map_labels::LabelLayout& grid = layouts_[map_labels::kGridLayout];
  // The sum is taken as size_t so that the counts are not added in a narrower type.
  labels_.reserve(size_t{stars.count} + regions.count + grid.count);
  MakeLabels(stars, map_labels::kStar);
  // The two ends divide the list. With 20 stars, 5 regions and 8 grid labels, starEnd_ is 20 and
  // regionEnd_ is 25: stars are 0 to 19, regions 20 to 24, grid labels 25 to 32.
  starEnd_ = labels_.size();
  MakeLabels(regions, map_labels::kRegion);
  regionEnd_ = labels_.size();
  MakeLabels(grid, map_labels::kGrid);
  if (!InPasses()) SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  if (viewHub_ == nullptr && services_.viewHub != nullptr) {
    // The hub joined is remembered apart from services_, so OnSecondaryOff leaves that same hub
    // even if the services are set anew.
    viewHub_ = services_.viewHub;
    SubscriberSlot::SubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  }
}

void GalaxyMapLabelsComponent::OnSecondaryOff() {
  // Both passes walk labels_, so they are left before the list is emptied.
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  viewHub_ = nullptr;
  labels_.clear();
  // With both ends at 0 and no labels, a setter called later finds empty ranges and touches no
  // label.
  starEnd_ = regionEnd_ = 0;
  starRecords_.clear();
}

void GalaxyMapLabelsComponent::MakeLabels(const map_labels::LabelLayout& layout, int32_t kind) {
  // The model is looked up among the resources of the item's data; the scope is null while that
  // data has no unit.
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  const ResourceRef model(oStringA(kModelNames[kind]) + ":mdl2", scope);
  IRenderingService* rendering = services_.rendering;
  for (uint32_t i = 0; i < layout.count; ++i) {
    float cell[4];
    map_labels::CellOf(layout, i, cell);
    auto label = std::make_unique<MapLabel>(kind, cell);
    // Without a rendering service or model data the label is still added, with a null instance.
    // The list then keeps its full length, and indexes still match the layout's cells.
    if (rendering != nullptr && model.HasData()) {
      ModelInstance::SourceList sources;
      // The shared texture source and the label's own cell make up its material: the same texture
      // for all, a different part of it for each.
      if (texture_ != nullptr) sources.Append(texture_.get());
      sources.Append(label->cell.get());
      label->instance = ModelInstance::Create(
          LookupInterface<MaterialBindingProvider>(), rendering->GetModelManager(), rendering->GetRenderValue(), scope,
          reinterpret_cast<const omModel2Model*>(model.DataAddress()), nullptr, 0, &sources, 0);
    }
    labels_.push_back(std::move(label));
  }
}

// Projects every star, sorts the records by depth, then gives the chosen ones to the star labels
// in order. Labels are not bound to particular stars: the same star can sit on another label at
// the next call.
void GalaxyMapLabelsComponent::SetStarNames(const std::vector<StarName>& stars) {
  LookUp();
  if (DirectMode()) return;
  oMatrix44 camera = oMatrix44::Identity();
  if (services_.cameras != nullptr) {
    if (const oMatrix44* transform = services_.cameras->CameraTransform(kViewName)) camera = *transform;
  }
  const bool shown = services_.mapUi != nullptr && services_.mapUi->GetUiState(0);

  starRecords_.clear();
  for (const StarName& entry : stars) {
    // A pending request is resolved first.
    oVector4 position = entry.star != nullptr && entry.star->Resolve() == SystemRequest::kResolved
                            ? entry.star->Position()
                            : oVector4::Zero();
    // A star that is missing or not resolved stands at the origin here. Setting w to 1 makes the
    // position a point, so the camera's translation counts in the projection.
    position = oVector4(position.x(), position.y(), position.z(), 1.0f);
    oVector4 projected = oVector4::Zero();
    // A star that cannot be projected gets no record, so it takes neither a label nor a part in
    // the overlap test.
    if (services_.graphics == nullptr || !services_.graphics->ProjectWithView(position, 0, &projected)) continue;
    map_labels::StarLabelRecord record;
    // The caller's reference lasts for the call: a record keeps its own.
    record.star = SystemRequestRef(entry.star);
    record.position[0] = position.x(), record.position[1] = position.y(), record.position[2] = position.z();
    // The offset from the camera is measured along each camera row. With unrotated rows and the
    // camera at (0, 0, 10), a star at (3, 0, -10) gives (3, 0, -20).
    const oVector4 relative = position - camera.translation;
    for (int k = 0; k < 3; ++k) record.cameraSpace[k] = LabelDot(relative, camera.rows[k]);
    record.screen[0] = projected.x();
    record.screen[1] = projected.y();
    record.alpha = entry.alpha;
    starRecords_.push_back(record);
  }
  map_labels::SortByDepth(starRecords_);
  // The overlap dimming of the nearest records, only as far as the labels
  // reach.
  const std::vector<size_t> chosen = map_labels::DimAndChoose(starRecords_, starEnd_);

  UIRef<UIValueArray> names = UIValueArray::Create(static_cast<uint32_t>(starRecords_.size()));
  size_t next = 0;
  // The chosen values index starRecords_ in its sorted order, so the records must not be reordered
  // between the choice and this loop.
  for (size_t i : chosen) {
    const map_labels::StarLabelRecord& record = starRecords_[i];
    MapLabel& label = *labels_[next++];
    label.visible = true;
    label.transform.translation = oVector4(record.position[0], record.position[1], record.position[2], 1.0f);
    // The character's stored ships and the location's missions are not
    // reachable from the map yet: neither mark is set.
    const float alpha[4] = {record.alpha, 0.0f, 0.0f, 0.0f};
    if (names.Get() != nullptr) names->Append(UIData::MakeMapLabel(record.star.GetName(), alpha, false, false, shown));
  }
  // Star labels beyond the chosen ones are hidden, or they would go on showing names from an
  // earlier call.
  for (; next < starEnd_; ++next) labels_[next]->visible = false;
  if (UIMovieProxy* proxy = Proxy()) proxy->Invoke("SetStarNames", names);
}

void GalaxyMapLabelsComponent::SetRegionNames(const std::vector<RegionName>& regions) {
  LookUp();
  if (DirectMode()) return;
  UIRef<UIValueArray> names = UIValueArray::Create(static_cast<uint32_t>(regions.size()));
  size_t next = starEnd_;
  for (const RegionName& entry : regions) {
    // Regions beyond the range are dropped in the caller's order. With a range of 20 to 24, seven
    // regions fill all five labels and lose the last two; three regions leave 23 and 24 to be
    // hidden below.
    if (next >= regionEnd_) break;
    const float alpha[4] = {entry.alpha, 0.0f, 0.0f, 0.0f};
    if (names.Get() != nullptr) names->Append(UIData::MakeMapLabel(entry.name, alpha, false, false, true));
    MapLabel& label = *labels_[next++];
    label.visible = true;
    label.transform.translation = oVector4(entry.position[0], entry.position[1], entry.position[2], 1.0f);
  }
  if (UIMovieProxy* proxy = Proxy()) proxy->Invoke("SetRegionNames", names);
  for (; next < regionEnd_; ++next) labels_[next]->visible = false;
}

void GalaxyMapLabelsComponent::SetGridLabels(const UIValueRef& texts, const std::vector<oMatrix44>& transforms) {
  PlaceGridLabels(texts, &transforms, nullptr);
}

void GalaxyMapLabelsComponent::SetGridLabelPositions(const UIValueRef& texts, const std::vector<oVector4>& positions) {
  PlaceGridLabels(texts, nullptr, &positions);
}

// Exactly one of the two pointers must be set: positions is read without a test whenever
// transforms is null.
void GalaxyMapLabelsComponent::PlaceGridLabels(const UIValueRef& texts, const std::vector<oMatrix44>* transforms,
                                               const std::vector<oVector4>* positions) {
  LookUp();
  if (DirectMode()) return;
  if (UIMovieProxy* proxy = Proxy()) proxy->Invoke("SetGridLabels", texts);
  const size_t placements = transforms != nullptr ? transforms->size() : positions->size();
  for (size_t i = regionEnd_; i < labels_.size(); ++i) {
    MapLabel& label = *labels_[i];
    const size_t k = i - regionEnd_;
    // With regionEnd_ 25, 33 labels and 6 placements, labels 25 to 30 are shown and 31 and 32
    // hidden. Placements beyond the last label are ignored.
    if (k >= placements) {
      label.visible = false;
      continue;
    }
    label.visible = true;
    if (transforms != nullptr) {
      // The caller's rows are kept as given; clearing billboard stops Update from turning them
      // toward the camera.
      label.transform = (*transforms)[k];
      label.billboard = false;
    } else {
      const oVector4& p = (*positions)[k];
      // Just the translation is set, since Update works out the rows. The flag is raised again
      // because an earlier call with transforms may have cleared it.
      label.transform.translation = oVector4(p.x(), p.y(), p.z(), 1.0f);
      label.billboard = true;
    }
  }
}

bool GalaxyMapLabelsComponent::Update(float) {
  LookUp();
  oMatrix44 camera = oMatrix44::Identity();
  oVector4 focus = oVector4::Zero();
  if (services_.camera != nullptr) {
    services_.camera->GetTransform(&camera);
    focus = services_.camera->CurrentFocus();
  }
  const oVector4 eye = camera.translation;
  // The distance from the eye to the focus is shared by all labels and goes into each one's scale
  // beside its own depth.
  const oVector4 toFocus = focus - eye;
  const float distance = std::sqrt(LabelDot(toFocus, toFocus));
  const oVector4 forward = -camera.rows[2];
  // A new texture of the movie reaches the labels through a rebuild of
  // their parameters.
  if (texture_ != nullptr && texture_->Changed()) {
    for (const std::unique_ptr<MapLabel>& label : labels_) {
      // Labels without an instance have no parameters to rebuild.
      if (label->instance == nullptr) continue;
      label->instance->RemoveParameterSource(texture_.get());
      label->instance->AddParameterSource(texture_.get());
    }
  }
  // Hidden labels are placed and scaled as well, so the matrix does not depend on visibility.
  for (const std::unique_ptr<MapLabel>& held : labels_) {
    MapLabel& label = *held;
    if (label.billboard) map_labels::FaceCamera(camera, &label.transform);
    // Depth is measured along the view direction, not in a straight line. With unrotated rows and
    // the eye at (0, 0, 10), a label at (5, 0, 0) has depth 10, though it is about 11.2 away. A
    // label behind the camera counts like one in front.
    const float depth = std::fabs(LabelDot(label.transform.translation - eye, forward));
    label.scale = map_labels::LabelScale(label.kind, depth, distance);
    ModelInstance* instance = label.instance;
    if (instance == nullptr) continue;
    // The rows at the instance's present scale, which the new scale then
    // replaces.
    float* m = instance->liveWorld;
    const float s = instance->scale;
    // The matrix holds rows already multiplied by the scale: at scale 2 the row (1, 0, 0) is
    // stored as (2, 0, 0). The translation in elements 12 to 14 is not scaled.
    for (int row = 0; row < 3; ++row) {
      const oVector4& r = label.transform.rows[row];
      m[row * 4 + 0] = r.x() * s;
      m[row * 4 + 1] = r.y() * s;
      m[row * 4 + 2] = r.z() * s;
      m[row * 4 + 3] = 0.0f;
    }
    m[12] = label.transform.translation.x();
    m[13] = label.transform.translation.y();
    m[14] = label.transform.translation.z();
    m[15] = 1.0f;
    instance->SetUniformScale(label.scale);
    // Comes last, after both the matrix and the scale have been written.
    instance->SyncAll();
  }
  return false;
}

FragmentScene* GalaxyMapLabelsComponent::LabelScene(const FrameViewList& views) {
  const int32_t main = views.MainEntry();
  // The main entry is counted from 1, and 0 or less means none: entry 3 is read at index 2. It is
  // checked against both the list's count and its capacity.
  if (main <= 0 || main > views.Count() || main > FrameViewList::kCapacity) return nullptr;
  return views.At(main - 1).scene;
}

bool GalaxyMapLabelsComponent::Render(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  omModel2Renderer* models = services_.rendering != nullptr ? services_.rendering->GetModelManager() : nullptr;
  if (views == nullptr || models == nullptr) return false;
  FragmentScene* scene = LabelScene(*views);
  Model2ViewContext* view = scene != nullptr ? models->View(scene) : nullptr;
  // Without a view for the scene nothing is drawn this frame; the labels keep their state for the
  // next one.
  if (view == nullptr) return false;
  for (const std::unique_ptr<MapLabel>& label : labels_) {
    if (label->visible && label->instance != nullptr) label->instance->Submit(view, 0);
  }
  return false;
}
