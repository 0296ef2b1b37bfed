/*
 * Hands out numbered indicators to the gunsight's movie and draws a model for each at a place in
 * the location's frame. Adding an indicator takes a number from one of two pools and registers a
 * record under it, and the movie is told the same number. PlaceIndicator stores the record's
 * position, Draw turns and scales its model on each update, and SubmitView submits it to the view.
 * Removing an indicator frees the number but keeps the record for its next use. The movie side
 * runs between OnActivated and OnDeactivated, the model side between OnSecondaryOn and
 * OnSecondaryOff, so the two can be on or off separately.
 */
#include "game/ship_modules/cockpit_gunsight.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_definition.h"

namespace {

using GunsightShowProxy = ScreenProxy<UIMethodLists::kModuleShowHide>;
using GunsightIndicatorProxy = ScreenProxy<UIMethodLists::kModuleIndicators>;

const UpdatePass<CockpitGunsightComponent, &CockpitGunsightComponent::slot_, float, &CockpitGunsightComponent::Update>
    kGunsightPass;
const UpdatePass<CockpitGunsightComponent, &CockpitGunsightComponent::renderSlot_, const void*,
                 &CockpitGunsightComponent::SubmitView>
    kGunsightRenderPass;

// Kinds 0 to 8 take their numbers from pool A and 9 to 16 from pool B; Take answers -1 for a kind
// outside both ranges.
constexpr int32_t kLastKindA = 8;
constexpr int32_t kLastKindB = 16;

UIValueRef IntValue(int32_t value) { return UIValue::MakeInt(value); }

// A direction or place of the location's frame in the frame's parent:
// its rows weighted by the components (and the frame's position added for
// a place).
oVector4 OutOf(const oMatrix44& frame, const oVector4& v, bool place) {
  // With identity rows and a translation of (10, 0, 0), the vector (1, 2, 3) comes out as (11, 2,
  // 3, 1) as a place and as (1, 2, 3, 0) as a direction.
  oVector4 out = place ? frame.translation : oVector4::Zero();
  for (int i = 0; i < 3; ++i) {
    const float c = i == 0 ? v.x() : i == 1 ? v.y() : v.z();
    out = oVector4(out.x() + frame.rows[i].x() * c, out.y() + frame.rows[i].y() * c, out.z() + frame.rows[i].z() * c,
                   place ? 1.0f : 0.0f);
  }
  return out;
}

}  // namespace

// --- GunsightIndicators --------------------------------------------------------

void GunsightIndicators::Read(const ModuleDefinition& definition, const char* panel, const char* view) {
  view_ = oStringA(view != nullptr ? view : "");
  // Each pool is six consecutive words from its first word: four floats for the origin and cell
  // size, then the columns and the count.
  for (auto [pool, word, name] : {std::tuple<GunsightPool*, uint32_t, const char*>{&poolA_, kPoolAWord, "A"},
                                  std::tuple<GunsightPool*, uint32_t, const char*>{&poolB_, kPoolBWord, "B"}}) {
    pool->originX = definition.Float(word);
    pool->originY = definition.Float(word + 1);
    pool->cellWidth = definition.Float(word + 2);
    pool->cellHeight = definition.Float(word + 3);
    pool->columns = definition.Word(word + 4);
    pool->count = definition.Word(word + 5);
    if (pool->columns == 0) {
      // A cell's column is its number modulo the columns: none is read as
      // one.
      ObjectLogFormat(1, "CockpitGunsight: %s: pool %s has no columns, read as one", panel != nullptr ? panel : "",
                      name);
      pool->columns = 1;
    }
  }
  // Sized from the counts read above, so this has to follow the loop.
  idsA_ = CyclicIdPool(poolA_.count);
  idsB_ = CyclicIdPool(poolB_.count);
}

// Both pools share one range of numbers: those of B are shifted up by A's count. With 32 in A,
// number 3 of pool B is handed out as 35, and Register and GiveBack use the same boundary to find
// the pool again.
int32_t GunsightIndicators::Take(int32_t kind) {
  int32_t number = -1;
  if (kind >= 0 && kind <= kLastKindA) {
    idsA_.Acquire(&number);
    return number;
  }
  if (kind > kLastKindA && kind <= kLastKindB && idsB_.Acquire(&number)) {
    // Added in 64 bits, so that a sum beyond the largest int32_t is noticed and answered with -1
    // instead of wrapping to a wrong number.
    const int64_t shifted = static_cast<int64_t>(poolA_.count) + number;
    return shifted <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(shifted) : -1;
  }
  return -1;
}

void GunsightIndicators::Register(int32_t number) {
  if (number < 0) return;
  auto found = records_.find(number);
  if (found != records_.end()) {
    // A number used before finds its old record. Its cell and scale depend on the number alone, so
    // the atlas binding, and the model instance if there is one, serve again unchanged.
    found->second.active = true;
    return;
  }
  const auto n = static_cast<uint32_t>(number);
  const GunsightPool* pool = nullptr;
  uint32_t index = 0;
  float scale = 0.0f;
  if (n < poolA_.count) {
    pool = &poolA_;
    index = n;
    scale = kScaleA;
  } else if (n - poolA_.count < poolB_.count) {
    // The number is at least poolA_.count here, so the unsigned subtraction cannot wrap.
    pool = &poolB_;
    index = n - poolA_.count;
    scale = kScaleB;
  }
  // A number beyond both pools gets no record, and PlaceIndicator then ignores it.
  if (pool == nullptr) return;
  GunsightIndicator record;
  record.scale = scale;
  record.cell[0] = pool->cellWidth;
  record.cell[1] = pool->cellHeight;
  // Cells are counted along a row first. With 4 columns, index 7 is column 3 of row 1; cells 0.25
  // wide and high from origin (0, 0) put it at (0.75, 0.25). Read keeps the columns from being
  // zero, which the modulo and the division rely on.
  record.cell[2] = static_cast<float>(index % pool->columns) * pool->cellWidth + pool->originX;
  record.cell[3] = static_cast<float>(index / pool->columns) * pool->cellHeight + pool->originY;
  record.atlas = std::make_unique<UVScaleOffsetBinding>(view_.Text(), record.cell);
  records_.emplace(number, std::move(record));
}

void GunsightIndicators::GiveBack(int32_t number) {
  // A number given back already (its record no longer active) is not
  // given back again.
  auto found = records_.find(number);
  if (number < 0 || found == records_.end() || !found->second.active) return;
  // Only the flag is cleared. The record and its instance stay, and Draw and SubmitView pass over
  // them until Register switches the record on again.
  found->second.active = false;
  const auto n = static_cast<uint32_t>(number);
  if (n < poolA_.count) {
    idsA_.Release(n);
  } else {
    idsB_.Release(n - poolA_.count);
  }
}

// --- CockpitGunsightComponent ---------------------------------------------------

CockpitGunsightComponent::CockpitGunsightComponent(GameObject* owner, const void* data)
    : CockpitPanelComponent(owner, data) {
  // Construction only chooses the list; the pass is subscribed in OnActivated.
  SubscriberSlot::MoveToList(slot_, kGunsightPass, kListId);
}

CockpitGunsightComponent::~CockpitGunsightComponent() {
  // Does nothing if drawing has stopped already; otherwise it ends the render pass and destroys
  // the instances while the members they need still exist.
  OnSecondaryOff();
  SubscriberSlot::UnsubscribeLocal(slot_, kGunsightPass);
  StopListening();
  if (binding_ != nullptr) {
    // Closed only if this component opened it. OnDeactivated clears the flag, so a movie closed
    // there is not closed a second time.
    if (openedHere_) binding_->Close();
    binding_->Release();
  }
}

void CockpitGunsightComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IIndicatorPanel>(registry, this, clearing);
}

void CockpitGunsightComponent::OnAttached() {
  CockpitPanelComponent::OnAttached();
  const ModuleDefinition definition(Data(), DataBytes());
  numbers_.Read(definition, DefinitionText(kNameWord), DefinitionText(kViewWord));
  models_.LookUp(*this);
  cameras_ = LookupInterface<ICameraStackService>();
  location_ = LookupInterface<ILocation>();
  // The render slot needs its hub before OnSecondaryOn subscribes it.
  renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  if (const auto* items = LookupInterface<IItemDatabase>()) {
    if (const char* item = definition.Text(kItemWord)) itemData_ = items->FindItem(item).GetDataRef();
  }
  // The binding is made once; attaching again keeps the existing one. Without a user interface it
  // stays null, which the methods below allow for.
  if (binding_ != nullptr) return;
  auto* ui = LookupInterface<IUserInterface>();
  if (ui == nullptr) return;
  const char* movie = DefinitionText(kMovieWord);
  binding_ = new UIMovieBinding(ui, movie, DefinitionText(kViewWord), movie);
}

UIInterfaceRef* CockpitGunsightComponent::GetInterfaceRef() const { return binding_; }

UIMovieMaterial* CockpitGunsightComponent::GetSharedParameters() const {
  return binding_ != nullptr ? binding_->Material() : nullptr;
}

bool CockpitGunsightComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (binding_ != nullptr && binding_->IsReady()) return true;
  return AppendMovieWait(reporter, binding_, DefinitionText(kMovieWord));
}

void CockpitGunsightComponent::OnActivated() {
  if (binding_ != nullptr && !binding_->IsOpen()) {
    binding_->Open();
    // Remembers that the open was done here, so that a movie found already open is left open on
    // deactivation.
    openedHere_ = true;
  }
  TakeProxies(binding_);
  focusProxy_ = nullptr;  // the gunsight takes no focus
  // Null without a binding and again after OnDeactivated. The Invoke calls below test for it, so
  // numbers and records are still kept when no movie can be told.
  indicatorProxy_ = binding_ != nullptr ? binding_->GetProxy<GunsightIndicatorProxy>() : nullptr;
  AttachTo(showProxy_ != nullptr ? showProxy_->Target() : nullptr);
  SubscriberSlot::SubscribeLocal(slot_, kGunsightPass);
}

void CockpitGunsightComponent::OnDeactivated() {
  StopListening();
  SubscriberSlot::UnsubscribeLocal(slot_, kGunsightPass);
  if (openedHere_ && binding_ != nullptr) binding_->Close();
  openedHere_ = false;
  indicatorProxy_ = nullptr;
  Unfile();
}

void CockpitGunsightComponent::OnSecondaryOn() {
  if (drawing_) return;
  // Made on the first switch-on and then kept; Draw hands it to each instance it makes as a
  // source.
  if (movieParams_ == nullptr) movieParams_ = std::make_unique<PanelMovieParams>(GetSharedParameters(), GetViewName());
  SubscriberSlot::SubscribeLocal(renderSlot_, kGunsightRenderPass);
  drawing_ = true;
}

void CockpitGunsightComponent::OnSecondaryOff() {
  if (!drawing_) return;
  // The pass is unsubscribed before the instances are destroyed, so SubmitView cannot reach them
  // afterwards. The records keep their places and flags for the next time drawing is on.
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kGunsightRenderPass);
  drawing_ = false;
  for (auto& [number, record] : numbers_.Records()) models_.Destroy(&record.instance);
}

bool CockpitGunsightComponent::Update(float) {
  // Suspension stops only Drive; the models still follow the frame through Draw.
  if (!suspended) Drive(false);
  Draw();
  return false;
}

oVector4 CockpitGunsightComponent::ReferenceDirection(const oMatrix44& frame) const {
  oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
  if (const oMatrix44* view = cameras_ != nullptr ? cameras_->CameraTransform(kViewpointCamera) : nullptr) {
    // The camera's position row, turned by the frame's rotation rows.
    up = oVector4(Dot3f(frame.rows[0], view->translation), Dot3f(frame.rows[1], view->translation),
                  Dot3f(frame.rows[2], view->translation), 0.0f);
  }
  // The x part is left out, so the reference lies in the frame's y-z plane and points against the
  // vector. A vector of (2, 3, 4) has length 5 here and gives (0, -0.6, -0.8).
  const float length = std::sqrt(up.y() * up.y() + up.z() * up.z());
  const oVector4 reference(0.0f, -up.y() / length, -up.z() / length, 0.0f);
  // A zero length makes the division above yield values that are not finite. The negated
  // comparison also catches a length that is not a number, and (0, -1, 0) is used instead.
  if (!(length > 0.0f) || !std::isfinite(reference.y()) || !std::isfinite(reference.z())) {
    return oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  }
  return reference;
}

void CockpitGunsightComponent::Draw() {
  if (!drawing_) return;
  oMatrix44 frame = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&frame);
  const oVector4 reference = ReferenceDirection(frame);
  for (auto& [number, record] : numbers_.Records()) {
    if (!record.active) continue;
    // Instances are made on the first Draw that meets an active record, even one not yet visible,
    // since the visibility test comes after this.
    if (record.instance == nullptr) {
      ModelInstance::SourceList sources;
      if (movieParams_ != nullptr) sources.Append(movieParams_.get());
      if (record.atlas != nullptr) sources.Append(record.atlas.get());
      record.instance = models_.Make(itemData_, DefinitionText(kModelWord), sources);
    }
    if (!record.visible || record.instance == nullptr) continue;
    const oVector4& at = record.position;
    const float distance = std::sqrt(Dot3f(at, at));
    // Positions are relative to the frame's origin, so the negated, normalised position points
    // from the indicator back to that origin.
    oVector4 forward(-at.x() / distance, -at.y() / distance, -at.z() / distance, 0.0f);
    // PlaceIndicator hides a position of exactly zero, but the squares of a very small one can
    // still underflow to a distance of 0. The fixed direction keeps such values out of the basis.
    if (!(distance > 0.0f) || !std::isfinite(forward.x()) || !std::isfinite(forward.y()) ||
        !std::isfinite(forward.z())) {
      forward = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    }
    const oMatrix44 basis = PanelBasis(forward, reference, false);
    // Into the location's frame, scaled so that it keeps its apparent
    // size, at its place.
    const float size = record.scale * distance;
    oMatrix44 world = oMatrix44::Identity();
    for (int i = 0; i < 3; ++i) {
      const oVector4 row = OutOf(frame, basis.rows[i], false);
      world.rows[i] = oVector4(row.x() * size, row.y() * size, row.z() * size, 0.0f);
    }
    world.translation = OutOf(frame, oVector4(at.x(), at.y(), at.z(), 1.0f), true);
    PanelModels::Place(record.instance, world);
  }
}

bool CockpitGunsightComponent::SubmitView(const void* view) {
  // Nothing is moved here: an instance is submitted where the last Draw placed it.
  for (const auto& [number, record] : numbers_.Records()) {
    if (record.active && record.visible) PanelModels::Submit(record.instance, view);
  }
  return false;
}

void CockpitGunsightComponent::AddIndicatorList(const IndicatorRequest* requests, uint32_t count) {
  std::vector<UIData::IndicatorRecord> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t number = numbers_.Take(requests[i].kind);
    // A null id is allowed: the number is taken and registered all the same, but the caller is not
    // told it.
    if (requests[i].id != nullptr) *requests[i].id = number;
    numbers_.Register(number);
    records.push_back({number, requests[i].kind});
  }
  UIData::SendIndicatorsList(indicatorProxy_, records);
}

void CockpitGunsightComponent::AddIndicators(int32_t kind, int32_t* ids, uint32_t count) {
  std::vector<IndicatorRequest> requests(count);
  for (uint32_t i = 0; i < count; ++i) requests[i] = {kind, ids != nullptr ? &ids[i] : nullptr};
  AddIndicatorList(requests.data(), count);
}

void CockpitGunsightComponent::AddIndicator(int32_t kind, int32_t* id) {
  const int32_t number = numbers_.Take(kind);
  if (id != nullptr) *id = number;
  // The caller has its -1 by now; the movie is not told of an indicator without a number.
  if (number < 0) return;
  if (indicatorProxy_ != nullptr) indicatorProxy_->Invoke2("AddIndicator", IntValue(kind), IntValue(number));
  numbers_.Register(number);
}

void CockpitGunsightComponent::ReleaseIndicators(const int32_t* ids, uint32_t count) {
  UIRef<UIValueArray> list = UIValueArray::Create(count);
  for (uint32_t i = 0; list && i < count; ++i) list->Append(IntValue(ids[i]));
  if (indicatorProxy_ != nullptr) indicatorProxy_->Invoke("RemoveIndicatorsList", list);
  // Numbers go back after the movie has been told to remove them, and they go back even when there
  // is no proxy or no list.
  for (uint32_t i = 0; i < count; ++i) numbers_.GiveBack(ids[i]);
}

void CockpitGunsightComponent::RemoveIndicator(int32_t id) {
  if (indicatorProxy_ != nullptr) indicatorProxy_->Invoke("RemoveIndicator", IntValue(id));
  numbers_.GiveBack(id);
}

void CockpitGunsightComponent::HideIndicators(const int32_t* ids, uint32_t count) {
  UIRef<UIValueArray> list = UIValueArray::Create(count);
  uint32_t listed = 0;
  for (uint32_t i = 0; list && i < count; ++i) {
    // Entries of -1 stand for indicators that got no number. The ids {-1, 4, -1} send a list of
    // just 4, and a list with nothing left in it is not sent. Only the movie is told; whether the
    // model is drawn depends on the flag set by PlaceIndicator.
    if (ids[i] == -1) continue;
    list->Append(IntValue(ids[i]));
    ++listed;
  }
  if (listed != 0 && indicatorProxy_ != nullptr) indicatorProxy_->Invoke("HideIndicatorsList", list);
}

void CockpitGunsightComponent::HideIndicator(int32_t id) {
  if (id != -1 && indicatorProxy_ != nullptr) indicatorProxy_->Invoke("HideIndicator", IntValue(id));
}

void CockpitGunsightComponent::UpdateIndicator(const UIValueRef& marker) {
  if (indicatorProxy_ != nullptr) indicatorProxy_->Invoke("UpdateIndicator", marker);
}

void CockpitGunsightComponent::UpdateIndicatorsList(const UIValueRef& markers) {
  if (indicatorProxy_ != nullptr) indicatorProxy_->Invoke("UpdateIndicatorsList", markers);
}

void CockpitGunsightComponent::PlaceIndicator(int32_t id, const oVector3d& position, bool visible) {
  auto found = numbers_.Records().find(id);
  if (found == numbers_.Records().end()) return;
  GunsightIndicator& record = found->second;
  if (!visible) {
    record.visible = false;
    return;
  }
  oMatrix44 frame = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&frame);
  // Subtracted in double before narrowing to float. Near 100,000,000 neighbouring floats are 8
  // apart, so an offset of 3 would be lost if the position were narrowed first.
  const double d[3] = {position.x - frame.translation.x(), position.y - frame.translation.y(),
                       position.z - frame.translation.z()};
  float local[3];
  for (int i = 0; i < 3; ++i) {
    const oVector4& row = frame.rows[i];
    // The dot products with the rows undo what OutOf does in Draw, provided the rows are unit
    // length and at right angles. With a first row of (0, 1, 0), an offset of (0, 5, 0) gives a
    // local x of 5.
    local[i] = static_cast<float>(d[0] * row.x() + d[1] * row.y() + d[2] * row.z());
  }
  // An indicator exactly at the origin has no direction to face, so it is hidden.
  if (local[0] == 0.0f && local[1] == 0.0f && local[2] == 0.0f) {
    record.visible = false;
    return;
  }
  // Kept in the location's frame and turned back out by each Draw, so the model moves along with
  // the location until it is placed again.
  record.position = oVector4(local[0], local[1], local[2], 0.0f);
  record.visible = true;
}
