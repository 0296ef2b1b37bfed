/*
 * Drives an interactive star map: it keeps a focus point and cell, picks stars under the pointer
 * or at the centre, and passes selection, route and view changes on to the camera, renderer and
 * UI. OnAttached builds the route state and then the selection that refers to it; OnActivated
 * subscribes Update, which does the per-frame work until OnDeactivated or the destructor
 * unsubscribes it. Setters such as SetFocusPosition mostly raise flags, and Update acts on them in
 * a fixed order. Services are looked up at each use and tested for null, so a missing one skips
 * its step. Three surveys (economy, path, ink blot) share the same frame step, each started by its
 * own method and advanced a little per frame.
 */
#include "game/galaxymap/galaxy_map_view_component.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/graphics/graphics_manager.h"
#include "engine/postfx/effect_state_resource.h"
#include "engine/ui/ui_interface_ref.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxymap/map_picking.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_input.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/plotted_route.h"
#include "game/interfaces/resource_service.h"
#include "game/interfaces/root_maps.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"

// Ties slot_ and Update together as one pass object. Subscribing and unsubscribing must both name
// this same object, as OnActivated, OnDeactivated and the destructor do.
const UpdatePass<GalaxyMapViewComponent, &GalaxyMapViewComponent::slot_, float, &GalaxyMapViewComponent::Update>
    GalaxyMapViewComponent::kPass;

namespace {

// The null test comes first, so an empty reference is never asked to resolve.
bool IsReady(const SystemRequestRef& request) { return request && request.Resolve(); }

// A system that is empty or not yet resolved yields the zero vector, so a caller cannot tell it
// from a star at the origin and must test IsReady itself where that matters.
oVector4 StarPosition(const SystemRequestRef& system) {
  return IsReady(system) ? system.GetPosition() : oVector4::Zero();
}

// The local player's current ship: the character's, else the player
// service's.
GameObjectHandle PlayerShip(const IPlayerService* players, const GameObjectHandle& character) {
  if (const auto* player = character.GetInterface<IPlayerCharacter>()) {
    const GameObjectHandle ship = player->GetCurrentShip();
    // An unset ship falls through to the player service, so a character without a current ship
    // still gets an answer if the service has one.
    if (ship.IsSet()) return ship;
  }
  return players != nullptr ? players->GetLocalShip() : GameObjectHandle();
}

// Projects through view 0, where the map's render view draws.
class ViewProjection final : public map_picking::IScreenProjection {
 public:
  // Keeps a reference only, so the graphics manager must outlive the object. PointerPick builds it
  // as a temporary for a single pick.
  explicit ViewProjection(const IGraphicsManager& graphics) : graphics_(graphics) {}
  // On failure x and y are left untouched, so the caller must check the result before reading
  // them.
  bool Project(const oVector4& world, float* x, float* y) const override {
    oVector4 screen;
    if (!graphics_.ProjectToScreenWithView(world, 0, &screen)) return false;
    *x = screen.x();
    *y = screen.y();
    return true;
  }

 private:
  const IGraphicsManager& graphics_;
};

}  // namespace

GalaxyMapViewComponent::GalaxyMapViewComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The focus starts at the middle of the starting cell: its origin plus half a cell edge on x, y
  // and z. The fourth component gets nothing added, as it is not a spatial axis.
  focus_ = focusCell_.CellOriginLY() + oVector4(kLevel0CellLY * 0.5f, kLevel0CellLY * 0.5f, kLevel0CellLY * 0.5f, 0.0f);
}

// The teardown order matters. Unsubscribing comes first so that no frame step meets half-destroyed
// state, the selection goes before the route state it refers to, and the queue holder is released
// last because the route state was given its queue.
GalaxyMapViewComponent::~GalaxyMapViewComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  EndInkBlot();
  // The remembered stack pointer is used only if the graphics manager still reports the same
  // stack; otherwise it may be dangling and is only compared, not followed.
  if (settingsRecord_ != nullptr && pushedOn_ != nullptr && pushedOn_ == SettingsStack()) {
    pushedOn_->Remove(kSettingsLayer, settingsRecord_.get(), SettingsViewId());
  }
  selection_.reset();
  route_.reset();
  if (queueHolder_ != nullptr) queueHolder_->Release();
}

// Returns null when the data block is absent or shorter than the record, so callers can read any
// field of a non-null result.
const GalaxyMapViewData* GalaxyMapViewComponent::Record() const {
  if (Data() == nullptr || DataBytes() < sizeof(GalaxyMapViewData)) return nullptr;
  return static_cast<const GalaxyMapViewData*>(Data());
}

// Never returns null: a missing text becomes an empty string, which lets callers look at the first
// character directly.
const char* GalaxyMapViewComponent::RecordText(Ptr32<const char> slot) const {
  const char* text = SlotText(slot, kMaxNameBytes);
  return text != nullptr ? text : "";
}

// Without a SystemAccess service this returns early and leaves selection_ and route_ as they were,
// null on a first attach. That is why the other methods test both pointers before use.
void GalaxyMapViewComponent::OnAttached() {
  if (const GalaxyMapViewData* record = Record()) step_ = record->step;
  auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr) return;
  // A holder from an earlier attach is kept, so attaching again does not take a second one that
  // the destructor would not release.
  if (queueHolder_ == nullptr) {
    auto* queues = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
    if (queues != nullptr) queueHolder_ = queues->GetQueue(oStringA());
  }
  // The old selection refers to the old route state, so it has to go before route_ is replaced on
  // the next line.
  selection_.reset();
  route_ = std::make_unique<GalaxyMapRouteState>(*access, queueHolder_ != nullptr ? queueHolder_->Queue() : nullptr);
  selection_ = std::make_unique<GalaxyMapSelection>(*route_);

  // The system the map starts from: the ship's, else the default one.
  SystemAddress start;
  const GalaxyMapViewData* record = Record();
  if (auto* region = LookupInterface<IGalacticRegion>(); region != nullptr && record != nullptr) {
    const char* name = RecordText(record->defaultSystem);
    if (name[0] != '\0') start = region->FindSystemByName(name, true);
  }
  const auto* players = LookupInterface<IPlayerService>();
  character_ = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  const GameObjectHandle ship = PlayerShip(players, character_);
  // A ship that offers a location overrides the default system found above. With neither, start
  // keeps its default-constructed address.
  if (const auto* location = ship.GetInterface<ILocation>()) start = SystemAddress(location->GetSystemAddress());
  // The ship's destination interface is not in this client yet: the map
  // starts without a selection.
  selection_->Start(access->GetSystem(start), SystemRequestRef(), SelectionLinks());
}

// Gathers the services for one selection call. The links are built afresh for each call, so no
// stored pointer can outlive its service between calls; members stay null when a service is
// absent.
GalaxyMapSelection::Links GalaxyMapViewComponent::SelectionLinks() const {
  GalaxyMapSelection::Links links;
  links.camera = LookupInterface<IGalaxyMapCamera>();
  links.input = LookupInterface<IGalaxyMapInput>();
  links.renderer = LookupInterface<IGalaxyMapRenderer>();
  links.ui = LookupInterface<IGalaxyMapUI>();
  if (auto* manager = LookupInterface<IKilnstar>()) {
    // The lambda captures the raw manager pointer and is set only when the manager exists, so the
    // selection must test it before calling.
    links.loadStarSystem = [manager](SystemAddress address) { return manager->GetStarSystem(address, 1, 0, 0); };
  }
  if (const auto* launcher = LookupInterface<IRootGalaxyMap>()) {
    links.zoomDistance = [launcher](SystemAddress cell) { return launcher->GetZoomDistance(cell); };
  }
  links.playerRoute = GetPlayerRouteInterface();
  return links;
}

GalaxyMapRouteState::Links GalaxyMapViewComponent::RouteLinks() const {
  return {LookupInterface<IGalaxyMapUI>(), LookupInterface<IGalaxyMapRenderer>()};
}

void GalaxyMapViewComponent::OnActivated() {
  octreeRequest_ = true;
  // Forced, because the address is rebuilt from focusCell_ itself and SetFocusCell would otherwise
  // return at once. The cell shift works out as zero; the point is to send the cell to the
  // renderer and ask for a fresh octree.
  SetFocusCell(SystemAddress::Pack(focusCell_.FullX(), focusCell_.FullY(), focusCell_.FullZ(), 0), true);
  if (auto* renderer = LookupInterface<IGalaxyMapRenderer>()) renderer->SetFocusPosition(focus_);
  if (auto* ui = LookupInterface<IGalaxyMapUI>()) ui->RegisterView(this);
  RebuildSkyLayers(focus_, true);
  if (auto* graphics = LookupInterface<IGraphicsManager>(); graphics != nullptr && !directSystemModeA_) {
    graphics->PushCameraName(kViewName);
  }
  if (auto* launcher = LookupInterface<IRootGalaxyMap>()) launcher->SetMapOpen(true);
  if (auto* audio = LookupInterface<IAudioGalaxyMap>(); audio != nullptr && !directSystemModeB_) audio->OpenMap();
  // Subscribed last, so the first Update finds the view registered, the focus sent and the sky
  // layers requested.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

// Undoes OnActivated but keeps selection_ and route_ allocated, so the map can be activated again
// without another attach. The pass is unsubscribed before the selection and route are emptied.
void GalaxyMapViewComponent::OnDeactivated() {
  if (auto* ui = LookupInterface<IGalaxyMapUI>()) ui->UnregisterView();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (selection_ != nullptr) selection_->ReleaseAll();
  if (route_ != nullptr) {
    route_->Reset(SystemRequestRef(), RouteLinks());
    route_->PathFinder().Reset();
  }
  if (auto* graphics = LookupInterface<IGraphicsManager>(); graphics != nullptr && !directSystemModeA_) {
    graphics->RemoveCameraName(kViewName);
  }
  if (auto* launcher = LookupInterface<IRootGalaxyMap>()) launcher->SetMapOpen(false);
  if (auto* audio = LookupInterface<IAudioGalaxyMap>()) audio->CloseMap();
  // An ink blot survey still in progress is dropped here, and its islands are not written.
  EndInkBlot();
}

void GalaxyMapViewComponent::NotifyAudio() {
  if (auto* audio = LookupInterface<IAudioGalaxyMap>()) audio->CloseMap();
}

// Reports the route search's progress in the first component. It returns false and leaves value
// untouched when no search is running. The progress is an atomic read with relaxed order: it is
// only a figure to show, and no other data may be assumed visible because of it.
bool GalaxyMapViewComponent::GetSoundValue(oVector4* value) const {
  if (route_ == nullptr || !route_->SearchRunning()) return false;
  *value = oVector4(route_->PathFinder().Query().progress.load(std::memory_order_relaxed), 0.0f, 0.0f, 0.0f);
  return true;
}

HighDynamicRange::EffectBlendingStack* GalaxyMapViewComponent::SettingsStack() const {
  const auto* graphics = LookupInterface<IGraphicsManager>();
  return graphics != nullptr ? graphics->GetEffectBlendingStack() : nullptr;
}

// Pushes a private copy of the named effect settings onto the blending stack. The stack receives a
// raw pointer, so settingsRecord_ must stay alive and unmoved until it is removed. Each early
// return leaves an earlier record in place and still pushed.
void GalaxyMapViewComponent::OnSecondaryOn() {
  const auto* resources = LookupInterface<IResourceService>();
  ResourceObject* group = resources != nullptr ? resources->GetResourceGroup() : nullptr;
  // The name is filled in by OpenSystemView; until then it is empty and there is nothing to load.
  if (settingsName_.IsEmpty() || group == nullptr) return;
  const ResourceRef ref(settingsName_ + oStringA(":") + oStringA(HighDynamicRange::kEffectStateTag), group);
  const uint8_t* bytes = HighDynamicRange::LoadedEffectStateRecord(ref);
  if (bytes == nullptr) return;
  auto copy = std::make_unique<HighDynamicRange::EffectState>();
  if (!HighDynamicRange::CopyEffectStateRecord(bytes, copy.get())) return;
  // The previous record has to leave the stack before the assignment below frees it, or the stack
  // would keep a pointer to freed memory.
  if (settingsRecord_ != nullptr && pushedOn_ != nullptr && pushedOn_ == SettingsStack()) {
    pushedOn_->Remove(kSettingsLayer, settingsRecord_.get(), SettingsViewId());
  }
  settingsRecord_ = std::move(copy);
  pushedOn_ = SettingsStack();
  if (pushedOn_ != nullptr) pushedOn_->Push(kSettingsLayer, settingsRecord_.get(), SettingsViewId());
  // Turns the record's operator number into this view's own mode: 7 gives 0, 11 gives 1 and 10
  // gives 2. Any other number keeps the mode set before, so settingsMode_ can come from an earlier
  // record.
  switch (settingsRecord_->toneMapOperator) {
    case 7:
      settingsMode_ = 0;
      break;
    case 11:
      settingsMode_ = 1;
      break;
    case 10:
      settingsMode_ = 2;
      break;
    default:
      break;
  }
}

void GalaxyMapViewComponent::OnSecondaryOff() {
  if (settingsRecord_ == nullptr) return;
  // The graphics manager may have let its stack go first: a stack that is
  // gone, or another one, does not hold the record.
  if (pushedOn_ != nullptr && pushedOn_ == SettingsStack()) {
    pushedOn_->Remove(kSettingsLayer, settingsRecord_.get(), SettingsViewId());
  }
  pushedOn_ = nullptr;
  // Freed only after the removal above, since the stack held a pointer to this record.
  settingsRecord_.reset();
}

bool GalaxyMapViewComponent::ReadinessPhase3(ReadinessReporter&) {
  if (economyFile_.IsOpen()) economyFile_.Close();
  economyTrigger_ = false;
  economy_.Reset();
  return true;
}

// The file is opened before anything else changes, so a failed open returns false with the system
// list and trigger as they were. The work itself is done by Update, one Step per frame.
bool GalaxyMapViewComponent::StartEconomySurvey(std::vector<SystemRequestRef> systems, const oStringA& path) {
  if (!economyFile_.Open(path.Text())) return false;
  economy_.Reset();
  economy_.systems = std::move(systems);
  economyTrigger_ = true;
  return true;
}

bool GalaxyMapViewComponent::InPass() const {
  const uint32_t state = slot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

// Leaves out untouched when the camera or its transform is missing, so the caller's old value
// serves as the fallback. Callers must therefore pass an initialised matrix.
void GalaxyMapViewComponent::TakeCameraMatrix(oMatrix44* out) const {
  const auto* cameras = LookupInterface<ICameraStackService>();
  const oMatrix44* transform = cameras != nullptr ? cameras->CameraTransform(kViewName) : nullptr;
  if (transform != nullptr) *out = *transform;
}

// Runs once per frame, and the order is part of the behaviour: camera first, then picking, then
// deferred requests, UI switches, searches and surveys. Moving a step can make it work on the
// previous frame's state.
bool GalaxyMapViewComponent::Update(float dt) {
  auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  auto* ui = LookupInterface<IGalaxyMapUI>();
  if (renderer != nullptr) {
    for (uint32_t kind = 0; kind < 2; ++kind) {
      if (renderer->HasPendingChange(kind)) renderer->ApplyPendingChange(kind);
    }
  }
  // Taken before the hover step, which may call PointerPick and fall back on camera_.
  TakeCameraMatrix(&camera_);
  if (selection_ != nullptr) {
    selection_->HoverStep(
        dt, [this](SystemRequestRef* out) { return PointerPick(out); },
        [this](SystemRequestRef* out) { return CentrePick(out); }, SelectionLinks());
  }
  // Turned into a request only after the hover step, so this frame's picks still use the old
  // octree. The request is served further down in this same call.
  if (deferredOctree_) {
    octreeRequest_ = true;
    deferredOctree_ = false;
  }
  if (ui != nullptr) {
    const bool display = ui->GetDisplayFlag();
    // The renderer is told only when the flag differs from the last one seen, not on each frame.
    if (display != lastDisplayFlag_) {
      lastDisplayFlag_ = display;
      if (renderer != nullptr) renderer->SetSwitch(IGalaxyMapRenderer::kFrameSwitchA, display);
    }
    const bool state = ui->GetUiState(1);
    if (state != lastUiState_) {
      lastUiState_ = state;
      if (renderer != nullptr) renderer->SetSwitch(IGalaxyMapRenderer::kViewStateSwitch, state);
    }
  }
  // Runs before the route update, so a search started here is already advanced in the same frame.
  // It can also clear surveyTrigger_, and the route update then sees the new value.
  if (surveyTrigger_) RunSearchUtility();
  if (route_ != nullptr) {
    // The route state gets pointers to the results and to the next-pair flag. That is how a
    // finished search hands its record back and lets RunSearchUtility begin the next pair.
    route_->Update(dt, RouteLinks(), {surveyTrigger_, &surveyResults_, &surveyNextPair_, surveyMaxLength_});
  }
  if (octreeRequest_) {
    // With no renderer the octree becomes null, and both pick methods then report that no pick was
    // made.
    octree_ = renderer != nullptr ? renderer->Octree() : nullptr;
    octreeRequest_ = false;
    viewChanged_ = true;
  }
  if (economyTrigger_) {
    auto* access = LookupInterface<SystemAccess>();
    const auto* metadata = LookupInterface<ISystemMetaData>();
    // Step returns true while there is more to do. Once it returns false the trigger is cleared
    // and the file closed, so later frames skip the survey.
    if (access != nullptr && !economy_.Step(*access, metadata, economyFile_)) {
      economyTrigger_ = false;
      if (economyFile_.IsOpen()) economyFile_.Close();
    }
  }
  if (inkTrigger_ != 0) RunInkBlot();
  return false;
}

bool GalaxyMapViewComponent::StartInkBlot(const oStringA& path, float radius, uint32_t islandLimit, bool dataOnly,
                                          const InkBlotRegion* region) {
  // Ends any earlier run first. Its filter lives in inkFilterStorage_, which is about to be built
  // in again, and EndInkBlot also resets inkBlot_, so the new settings must be assigned after it.
  EndInkBlot();
  auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr || !inkFile_.Open(path.Text())) return false;
  if (region != nullptr) {
    // The filter is constructed inside this component's own storage and not on the heap, which is
    // why EndInkBlot calls its destructor by hand.
    inkFilter_ = access->MakeSphereFilter(inkFilterStorage_, region->centre, region->radius, ~0u, ~0u);
  } else {
    // Every cell of the galaxy, every kind.
    inkFilter_ = access->MakeCellRangeFilter(inkFilterStorage_, SystemAddress::Pack(0, 0, 0, 7),
                                             SystemAddress::Pack(0x3FFF, 0x1FFF, 0x3FFF, 7), ~0u, ~0u);
  }
  inkWalk_ = std::make_unique<GalaxySystemIterator>(GalaxySystemIterator::Start(inkFilter_));
  inkBlot_.radius = radius;
  inkBlot_.islandLimit = islandLimit;
  inkBlot_.dataOnly = dataOnly;
  // Set last, once the file, filter and walk all exist; Update looks at this value to decide
  // whether to call RunInkBlot.
  inkTrigger_ = 1;
  return true;
}

void GalaxyMapViewComponent::RunInkBlot() {
  const auto* metadata = LookupInterface<ISystemMetaData>();
  // Collect returning false means the walk is not finished, and the next frame carries on from the
  // same iterator. Writing and clean-up happen together in the frame that finishes it.
  if (inkWalk_ == nullptr || !inkBlot_.Collect(*inkWalk_, metadata)) return;
  inkBlot_.WriteIslands(inkFile_, metadata);
  EndInkBlot();
}

// May be called at any time, also when no survey is running: each step tests its state or has no
// effect on an empty one.
void GalaxyMapViewComponent::EndInkBlot() {
  if (inkFile_.IsOpen()) inkFile_.Close();
  inkTrigger_ = 0;
  // The walk was started on the filter, so it goes before the filter is destroyed.
  inkWalk_.reset();
  if (inkFilter_ != nullptr) {
    // An explicit destructor call, as the memory belongs to inkFilterStorage_ and must not be
    // deleted. Clearing the pointer afterwards keeps a second call from destroying the filter
    // twice.
    inkFilter_->~SystemFilter();
    inkFilter_ = nullptr;
  }
  inkBlot_ = InkBlotSurvey();
}

// Only stores the job; the first search starts in the next Update. Raising surveyNextPair_ is what
// lets that first pair go, since no earlier search exists to ask for it. Results of a previous
// survey are dropped.
void GalaxyMapViewComponent::StartPathSurvey(std::vector<SystemPair> pairs, float maxPathLength, float secondParameter,
                                             const oStringA& folder) {
  surveyPairs_ = std::move(pairs);
  surveyMaxLength_ = maxPathLength;
  surveySecond_ = secondParameter;
  surveyFolder_ = folder;
  surveyResults_.clear();
  surveyTrigger_ = true;
  surveyNextPair_ = true;
}

// Starts at most one pair per call. With two pairs, the first call starts pair one and lowers
// surveyNextPair_; later calls do nothing until the route update raises it. The next call starts
// pair two and empties the list. When the flag rises again with results present, the file is
// written and the survey ends.
void GalaxyMapViewComponent::RunSearchUtility() {
  // The results are written once the last pair's search has reported (its
  // record made, the next pair asked for): before that the last record would
  // be missing from the file.
  if (surveyPairs_.empty() && surveyNextPair_ && !surveyResults_.empty()) {
    WritePathSurveyResults((surveyFolder_ + oStringA(kPathSurveyFile)).Text(), &surveyResults_);
    surveyTrigger_ = false;
    surveyNextPair_ = false;
    return;
  }
  if (!surveyNextPair_ || surveyPairs_.empty() || route_ == nullptr) return;
  surveyNextPair_ = false;
  // Copied out, because the erase on the next line destroys the front element.
  const SystemPair pair = surveyPairs_.front();
  surveyPairs_.erase(surveyPairs_.begin());
  const std::unordered_set<const SystemRequest*> none;
  route_->PathFinder().Start({pair.first, pair.second}, kSurveyKindsLow, kSurveyKindsHigh, none, surveySecond_,
                             surveyMaxLength_, false);
  route_->BeginSearch();
  if (auto* ui = LookupInterface<IGalaxyMapUI>()) {
    ui->SetStatusProgress(route_->PathFinder().Query().progress.load(std::memory_order_relaxed));
  }
}

// False means no pick was made and out is untouched: there is no octree yet, or the pointer is
// over a panel. True with an empty reference means a pick was made but found nothing, or could not
// be projected. The hover step depends on this difference.
bool GalaxyMapViewComponent::PointerPick(SystemRequestRef* out) const {
  if (octree_ == nullptr) return false;
  if (const auto* ui = LookupInterface<IGalaxyMapUI>(); ui != nullptr && ui->IsPointerOverPanels()) return false;
  out->Release();
  const auto* graphics = LookupInterface<IGraphicsManager>();
  if (graphics == nullptr) return true;
  // Begins with the matrix from the last Update and is refreshed from the camera stack if that has
  // one, so a missing camera still leaves a usable position.
  oMatrix44 camera = camera_;
  TakeCameraMatrix(&camera);
  map_picking::PointerPick pick;
  // Row 3 of the matrix holds the translation, which is the camera's position.
  pick.camera = camera.Row(3);
  // The pointer in the screen space the stars are projected into.
  const auto* ui = LookupInterface<IUserInterface>();
  if (ui == nullptr || !ui->TranslatePointer(pointerX_, pointerY_, &pick.x, &pick.y)) return true;
  if (const auto* renderer = LookupInterface<IGalaxyMapRenderer>())
    renderer->GetStarSizes(&pick.faintSize, &pick.otherSize);
  *out = map_picking::PickUnderPointer(*octree_, pick, ViewProjection(*graphics));
  return true;
}

// Returns false without touching out when the octree, camera or renderer is missing. Otherwise it
// searches around the camera's current focus, so it needs no projection.
bool GalaxyMapViewComponent::CentrePick(SystemRequestRef* out) const {
  if (octree_ == nullptr) return false;
  const auto* camera = LookupInterface<IGalaxyMapCamera>();
  const auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  if (camera == nullptr || renderer == nullptr) return false;
  *out = map_picking::PickAtCentre(*octree_, camera->CurrentFocus(), camera->SnapRadius(), renderer->BaseRadius());
  return true;
}

// firstForced applies to layer A alone; the three B levels are always forced. Those levels are
// centred on focus_ and not on the argument, so a caller that moves the focus must assign focus_
// before calling, as SetFocusPosition does.
void GalaxyMapViewComponent::RebuildSkyLayers(const oVector4& position, bool firstForced) const {
  auto* queue = LookupInterface<ISkyboxMapQueue>();
  if (queue == nullptr) return;
  queue->RequestLayerA(position, 0, firstForced);
  for (uint32_t level = 0; level < 3; ++level) queue->RequestLayerB(focus_, level, true);
}

void GalaxyMapViewComponent::SetPointerPosition(int32_t x, int32_t y) {
  // A repeated position is dropped, so the selection hears only of real pointer movement.
  if (x == pointerX_ && y == pointerY_) return;
  pointerX_ = x;
  pointerY_ = y;
  if (selection_ != nullptr) selection_->SetPointerPosition(x, y);
}

void GalaxyMapViewComponent::SelectCentredSystem() {
  if (selection_ != nullptr) selection_->SelectCentredSystem(SelectionLinks());
}

void GalaxyMapViewComponent::PointerPressed() {
  if (selection_ != nullptr) selection_->PointerPressed();
}

void GalaxyMapViewComponent::PointerReleased() {
  if (selection_ != nullptr) selection_->PointerReleased(SelectionLinks());
}

// Points into the selection and stays valid only while selection_ lives; attaching again replaces
// it. Null means there is no selection object, while a non-null result may still refer to an empty
// or unresolved system. The three getters below follow the same rule.
const SystemRequestRef* GalaxyMapViewComponent::GetLocationSystem() const {
  return selection_ != nullptr ? &selection_->Location() : nullptr;
}

const SystemRequestRef* GalaxyMapViewComponent::GetHoveredSystem() const {
  return selection_ != nullptr ? &selection_->Hovered() : nullptr;
}

const SystemRequestRef* GalaxyMapViewComponent::GetSelectedSystem() const {
  return selection_ != nullptr ? &selection_->Selected() : nullptr;
}

const SystemRequestRef* GalaxyMapViewComponent::GetCentredSystem() const {
  return selection_ != nullptr ? &selection_->CentrePicked() : nullptr;
}

// Asks the character captured in OnAttached, so a later change of local character is not seen
// until the next attach.
IPlottedRoute* GalaxyMapViewComponent::GetPlayerRouteInterface() const {
  return character_.GetInterface<IPlottedRoute>();
}

void GalaxyMapViewComponent::MakeHoveredTheLocation() {
  if (selection_ != nullptr) selection_->MakeHoveredTheLocation();
}

void GalaxyMapViewComponent::GoHome() {
  // The position is read below, so the location must have resolved first.
  if (selection_ == nullptr || !IsReady(selection_->Location())) return;
  if (auto* camera = LookupInterface<IGalaxyMapCamera>()) camera->FlyTo(selection_->Location().GetPosition());
}

void GalaxyMapViewComponent::ClearSelection() {
  if (selection_ != nullptr) selection_->ClearSelection(SelectionLinks());
}

// Returns false when there is no selection, or no ship with a drive. The ship is looked up on each
// call, so changing ships changes the range without another attach.
bool GalaxyMapViewComponent::GetJumpOrigin(oVector4* position, float* range) const {
  if (selection_ == nullptr) return false;
  const auto* drive = PlayerShip(LookupInterface<IPlayerService>(), character_).GetInterface<IFrameShiftDrive>();
  if (drive == nullptr) return false;
  const float shipRange = drive->GetMaxRange();
  return GalaxyMapRouteState::GetJumpOrigin(selection_->Location(), &shipRange, position, range);
}

// The state is kept here and sent as a value, so the renderer is told on or off and does not have
// to flip anything itself.
void GalaxyMapViewComponent::ToggleRendererSwitchA() {
  rendererSwitchA_ = !rendererSwitchA_;
  if (auto* renderer = LookupInterface<IGalaxyMapRenderer>())
    renderer->SetSwitch(IGalaxyMapRenderer::kUnreadA, rendererSwitchA_);
}

void GalaxyMapViewComponent::ToggleRendererSwitchB() {
  rendererSwitchB_ = !rendererSwitchB_;
  if (auto* renderer = LookupInterface<IGalaxyMapRenderer>())
    renderer->SetSwitch(IGalaxyMapRenderer::kUnreadB, rendererSwitchB_);
}

void GalaxyMapViewComponent::ToggleRendererSwitchC() {
  rendererSwitchC_ = !rendererSwitchC_;
  if (auto* renderer = LookupInterface<IGalaxyMapRenderer>()) {
    renderer->SetSwitch(IGalaxyMapRenderer::kFrameSwitchB, rendererSwitchC_);
  }
}

void GalaxyMapViewComponent::IncreaseStep() {
  // Held at kMaxStep, so repeated calls cannot run past it; DecreaseStep does the same at
  // kMinStep.
  step_ = std::min(step_ + kStepChange, kMaxStep);
  viewChanged_ = true;
}

void GalaxyMapViewComponent::DecreaseStep() {
  step_ = std::max(step_ - kStepChange, kMinStep);
  viewChanged_ = true;
}

void GalaxyMapViewComponent::OpenSystemView(const SystemRequestRef& system, uint32_t mode) {
  // Selected without commit.
  SelectSystem(system, false);
  const oVector4 position = StarPosition(system);
  SetFocusPosition(position, true);
  systemViewOpen_ = true;
  // Saved before the camera is placed on the star. camera_ is refreshed only in Update, so it
  // still holds the view from before the move, which CloseSystemView flies back to.
  savedCamera_ = camera_;
  if (auto* camera = LookupInterface<IGalaxyMapCamera>()) camera->PlaceAndHold(position);
  if (auto* ui = LookupInterface<IGalaxyMapUI>()) ui->SetSystemViewOpen(true);
  auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  if (renderer != nullptr) {
    renderer->SetGalaxyLayer(false);
    renderer->SetSystemViewMode(mode);
    renderer->SetSystemView(true);
  }
  const GalaxyMapViewData* record = Record();
  // Kept for OnSecondaryOn, which builds its resource name from it. An empty name makes that call
  // do nothing.
  settingsName_ = oStringA(record != nullptr ? RecordText(record->settingsName) : "");
  if (renderer != nullptr) renderer->SetViewFlag(record != nullptr && record->rendererFlag != 0);
}

void GalaxyMapViewComponent::CloseSystemView() {
  auto* camera = LookupInterface<IGalaxyMapCamera>();
  // The hold is released before the flight below is requested, undoing the PlaceAndHold made on
  // opening.
  if (camera != nullptr) camera->ReleaseHold();
  camera_ = savedCamera_;
  savedCamera_ = oMatrix44::Identity();
  systemViewOpen_ = false;
  if (auto* ui = LookupInterface<IGalaxyMapUI>()) ui->SetSystemViewOpen(false);
  if (auto* renderer = LookupInterface<IGalaxyMapRenderer>()) renderer->SetGalaxyLayer(true);
  // Row 3 of the restored matrix is the camera position saved by OpenSystemView.
  if (camera != nullptr) camera->FlyTo(camera_.Row(3));
  closedNotice_ = true;
}

uint32_t GalaxyMapViewComponent::GetRendererValue() const {
  const auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  return renderer != nullptr ? renderer->ViewValue() : 0u;
}

void GalaxyMapViewComponent::SelectSystem(const SystemRequestRef& system, bool commit) {
  if (selection_ != nullptr) selection_->SelectSystem(system, commit, SelectionLinks());
}

void GalaxyMapViewComponent::PlotRouteTo(SystemAddress destination) {
  const auto* plotter = LookupInterface<IGalaxyMapRoute>();
  if (selection_ != nullptr && plotter != nullptr) selection_->PlotRouteTo(destination, *plotter, SelectionLinks());
}

void GalaxyMapViewComponent::GetViewName(oSymbol* out) const { *out = oSymbol(oStringA(kViewName)); }

// Moves the focus to any point, clamped to the allowed range, and derives the cell and the offset
// from it. The second argument is ignored.
void GalaxyMapViewComponent::SetFocusPosition(const oVector4& position, bool) {
  const oVector4 clamped = map_picking::ClampFocusPosition(position);
  auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  const auto* launcher = LookupInterface<IRootGalaxyMap>();
  if (renderer != nullptr && launcher != nullptr) {
    // Read before focus_ is assigned below, so density and zoom distance belong to the cell of the
    // previous focus.
    const SystemAddress cell = SystemAddress::CellFromPosition(focus_, 0);
    const auto* sectors = LookupInterface<IGalaxySectors>();
    const auto* camera = LookupInterface<IGalaxyMapCamera>();
    const auto* input = LookupInterface<IGalaxyMapInput>();
    const float density = sectors != nullptr ? sectors->VolumeDensity(cell) : 0.0f;
    float distance = launcher->GetZoomDistance(cell);
    // The radius is scaled only when all of these hold: a dense region, a moving camera and an
    // input blend above the threshold. A missing sector service gives density zero, and a missing
    // camera or input fails the test, leaving the distance as it is.
    if (density > kDenseRegion && camera != nullptr && camera->IsMoving() && input != nullptr &&
        input->Blend() > kPadBlend) {
      distance *= kDenseZoomShare;
    }
    renderer->SetBaseRadius(distance);
  }
  focus_ = clamped;
  if (rendererSwitchD_) RebuildSkyLayers(position, false);
  focusCell_ = SystemAddress::CellFromPosition(focus_, 0);
  const float half = kLevel0CellLY * 0.5f;
  // Measured from the cell's centre, so each axis lies within half a cell edge of zero. A focus a
  // quarter edge from the origin on x gives minus a quarter edge.
  focusOffset_ = focus_ - (focusCell_.CellOriginLY() + oVector4(half, half, half, 0.0f));
  if (renderer != nullptr) {
    renderer->SetFocusOffset(focusCell_, focusOffset_);
    renderer->SetFocusPosition(focus_);
  }
  if (route_ != nullptr) route_->ClearFullyDrawn();
  focusRenewal_ = true;
  // Only a note for later: Update turns it into an octree request after its hover step.
  deferredOctree_ = true;
  viewChanged_ = true;
}

// Moves the map to a whole cell. An unchanged cell is ignored unless forced, which OnActivated
// needs to send the same cell again. focus_ itself is not changed here.
void GalaxyMapViewComponent::SetFocusCell(SystemAddress cell, bool force) {
  if (!force && cell == focusCell_) return;
  focusMoved_ = true;
  // The shift from the old cell to the new one, so it must be worked out before focusCell_ is
  // replaced. Going from x index 10 to 12 gives two cell edges on x. Converting before subtracting
  // lets a move to a lower index come out negative.
  const oVector4 offset((static_cast<float>(cell.FullX()) - static_cast<float>(focusCell_.FullX())) * kLevel0CellLY,
                        (static_cast<float>(cell.FullY()) - static_cast<float>(focusCell_.FullY())) * kLevel0CellLY,
                        (static_cast<float>(cell.FullZ()) - static_cast<float>(focusCell_.FullZ())) * kLevel0CellLY,
                        0.0f);
  focusOffset_ = offset;
  auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  if (renderer != nullptr) renderer->Rebase(offset);
  focusCell_ = cell;
  if (renderer != nullptr) renderer->SetFocusCellAndPosition(cell, cell.CellCentreLY());
  if (route_ != nullptr) route_->ClearFullyDrawn();
  focusRenewal_ = true;
  deferredOctree_ = true;
}

void GalaxyMapViewComponent::EnterDirectSystemMode() {
  if (auto* renderer = LookupInterface<IGalaxyMapRenderer>()) renderer->EnterDirectSystemMode();
  // OnActivated and OnDeactivated read this flag and then leave the camera name alone.
  directSystemModeA_ = true;
}

// The output is always overwritten: without a selection it becomes an empty reference, so no
// earlier value survives in it.
void GalaxyMapViewComponent::GetHoveredStarSystem(StarSystemRef* out) const {
  *out = selection_ != nullptr ? selection_->HoveredStarSystem() : StarSystemRef();
}

void GalaxyMapViewComponent::GetSelectedStarSystem(StarSystemRef* out) const {
  *out = selection_ != nullptr ? selection_->SelectedStarSystem() : StarSystemRef();
}
