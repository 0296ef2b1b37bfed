/*
 * Draws one star system as an orrery and runs the screen that goes with it. StarSystemMap spawns
 * an object, takes the orrery and UI interfaces from it and hands the orrery the default system.
 * The orrery's readiness checks wait for the graphics and the item data, then build the render
 * items. Once active, a frame pass steps the motion, and a view pass clears, refills and submits
 * the items for each view. The passes share the reference body's position: drawing writes it, the
 * motion step reads it. OrreryUI opens the movie on activation and lets go of it on deactivation.
 */
#include "game/galaxymap/star_system_orrery.h"

#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "game/frontend/panel_movie_calls.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_utility.h"
#include "game/galaxymap/record_words.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/ptr32.h"

namespace orrery {

// position5 carries the two motion phases here, while PlanetInstance puts the sphere's first axis
// there, so the two layouts cannot be swapped.
SphereInstance StarInstance(const OrrerySphere& sphere, const OrreryMotion& motion) {
  SphereInstance out{};
  for (int i = 0; i < 3; ++i) out.position3[i] = sphere.position[i];
  out.position3[3] = sphere.size;
  out.texcoord4[2] = 2.0f;
  out.texcoord4[3] = 1.0f;
  out.position5[0] = motion.phase1;
  out.position5[1] = motion.phase2;
  out.position5[2] = -0.6f;
  return out;
}

// FillItems uses this layout for highlights as well as planets, so a change here affects both
// lists.
SphereInstance PlanetInstance(const OrrerySphere& sphere) {
  SphereInstance out{};
  for (int i = 0; i < 3; ++i) out.position3[i] = sphere.position[i];
  out.position3[3] = sphere.size;
  out.texcoord4[2] = 2.0f;
  out.texcoord4[3] = 1.0f;
  for (int i = 0; i < 3; ++i) {
    out.position5[i] = sphere.axes[0][i];
    out.position6[i] = sphere.axes[1][i];
    out.position7[i] = sphere.axes[2][i];
  }
  out.texcoord9[0] = sphere.size;
  out.texcoord9[1] = kEarthHighlightFactor * sphere.size;
  return out;
}

// The first width is a constant; the second comes from the frame, so the orbits of one frame share
// it.
BillboardInstance OrbitInstance(const OrreryLine& line, float secondWidth) {
  BillboardInstance out{};
  for (int i = 0; i < 3; ++i) {
    out.position0[i] = line.a[i];
    out.position1[i] = line.b[i];
    out.position4[i] = kOrbitColour[i];
  }
  out.position2[0] = kOrbitWidth;
  out.position2[1] = secondWidth;
  out.position4[3] = 1.0f;
  out.texcoord6[0] = 1.0f;
  out.texcoord6[1] = 1.0f;
  return out;
}

// Row 3 of the frame is its translation. The scaling is done in double and narrowed last: at
// 1.5e11 metres neighbouring floats are 16384 metres apart, so narrowing first would lose the
// finer position.
void ReferencePosition(const oMatrix44d& referenceFrame, float blend, float out[3]) {
  const double units = UnitsPerMetre(blend);
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(referenceFrame.rows[3][i] * units);
}

// Appends without clearing, so the lists must be emptied beforehand, as Render does. A null list
// is skipped, which is the case for a resource without a name. Of the four line lists only the
// last, the orbits, is filled here.
void FillItems(const OrreryFrame& frame, const OrreryMotion& motion, const OrreryItems& items) {
  if (items.stars != nullptr) {
    for (const OrrerySphere& star : frame.stars) items.stars->Add(StarInstance(star, motion));
  }
  if (items.planets != nullptr) {
    for (const OrrerySphere& planet : frame.planets) items.planets->Add(PlanetInstance(planet));
  }
  if (items.highlights != nullptr) {
    for (const OrrerySphere& highlight : frame.highlights) items.highlights->Add(PlanetInstance(highlight));
  }
  if (items.lines[3] != nullptr) {
    for (const OrreryLine& line : frame.orbits) items.lines[3]->Add(OrbitInstance(line, frame.orbitSecondWidth), false);
  }
}

}  // namespace orrery

// --- StarSystemOrrery ------------------------------------------------------------------

const UpdatePass<StarSystemOrrery, &StarSystemOrrery::slot_, float, &StarSystemOrrery::Step> StarSystemOrrery::kPass;
// This pass hands over an untyped pointer, which RenderViews casts to FrameViewList; it must be
// subscribed only to a hub that sends that type.
const UpdatePass<StarSystemOrrery, &StarSystemOrrery::renderSlot_, const void*, &StarSystemOrrery::RenderViews>
    StarSystemOrrery::kRenderPass;

StarSystemOrrery::StarSystemOrrery(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Unsubscribes before the items go, so neither pass can reach an orrery that is being torn down.
StarSystemOrrery::~StarSystemOrrery() {
  OnDeactivated();
  ReleaseItems();
}

// With holderAdded_ already false, ReleaseItems does not call back into the pipeline to remove
// this holder. deviceReleased_ keeps ReadinessPhase1 from building the items again.
void StarSystemOrrery::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  deviceReleased_ = true;
  ReleaseItems();
}

// Fills only the pointers that are still null, so it can be called repeatedly while services come
// up one by one. A pointer once found is kept and not looked up again.
void StarSystemOrrery::LookUp() {
  Services& s = services_;
  if (s.graphics == nullptr) s.graphics = LookupInterface<IGraphicsManager>();
  if (s.items == nullptr) s.items = LookupInterface<IItemDatabase>();
  if (s.systems == nullptr) s.systems = LookupInterface<IKilnstar>();
  if (s.viewHub == nullptr) s.viewHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  if (s.pipeline == nullptr) s.pipeline = LookupInterface<IRenderPipelineService>();
}

void StarSystemOrrery::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarSystemOrrery>(registry, this, clearing);
}

// The block's size is checked before any slot is read. The names are gathered in a local array and
// stored only when all have been read, so one bad name leaves resources_ untouched and MakeItems
// then has nothing to build from.
void StarSystemOrrery::OnAttached() {
  const auto* data = static_cast<const uint8_t*>(Data());
  const uint32_t bytes = data != nullptr ? DataBytes() : 0;
  if (bytes < kFirstResourceSlot + 4 * kResourceCount) {
    ObjectLogFormat(1, "StarSystemOrrery: the parameter block holds %u bytes, not the %u of its resource names", bytes,
                    kFirstResourceSlot + 4 * kResourceCount);
    return;
  }
  oStringA names[kResourceCount];
  for (uint32_t i = 0; i < kResourceCount; ++i) {
    // Each slot is a 4-byte offset to a string, not the string itself; the name with index 2 has
    // its slot 8 bytes after the first.
    const uint32_t slot = map_words::WordAt(data, kFirstResourceSlot + 4 * i);
    const char* text = SlotText(Ptr32<const char>::FromOffset(slot), kMaxResourceName);
    if (text == nullptr || *text == 0) {
      ObjectLogFormat(1, "StarSystemOrrery: resource name %u (byte %u) is missing or unreadable", i,
                      kFirstResourceSlot + 4 * i);
      return;
    }
    names[i] = oStringA(text);
  }
  for (uint32_t i = 0; i < kResourceCount; ++i) resources_[i] = names[i];
}

// An index out of range gets a static empty string, so the returned reference stays valid.
const oStringA& StarSystemOrrery::ResourceName(uint32_t index) const {
  static const oStringA kNone;
  return index < kResourceCount ? resources_[index] : kNone;
}

namespace {

// The same message covers a manager that is bound but whose pipeline is not ready yet.
bool GraphicsWait(ReadinessReporter& reporter, const IGraphicsManager* graphics) {
  if (graphics != nullptr && graphics->IsPipelineReady()) return true;
  return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
}

}  // namespace

// Polled until it passes. The item data has to be loaded before MakeItems, which takes the
// material scope from its unit. After a device release the item part is skipped and only the movie
// is waited for.
bool StarSystemOrrery::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!itemsMade_ && !deviceReleased_) {
    LookUp();
    if (!GraphicsWait(reporter, services_.graphics)) return false;
    // The item is asked for here when the second check has not run yet,
    // or the wait would never end.
    if (!itemData_.IsSet() && !ReadinessPhase2(reporter)) return false;
    if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
    itemsMade_ = MakeItems(*services_.graphics);
  }
  // Retried on each poll until the user interface service exists; the wait below is handed a null
  // binding until then.
  if (binding_ == nullptr) {
    if (auto* ui = LookupInterface<IUserInterface>())
      binding_ = std::make_unique<ScreenMovieBinding>(ui, kMovie, kMovie, kMovie);
  }
  return AppendScreenMovieWait(reporter, binding_.get(), kMovie);
}

// Starts the item request once; a reference already set ends the check at once. It does not wait
// for the load itself, which ReadinessPhase1 does.
bool StarSystemOrrery::ReadinessPhase2(ReadinessReporter& reporter) {
  if (itemData_.IsSet()) return true;
  LookUp();
  if (!GraphicsWait(reporter, services_.graphics)) return false;
  if (services_.items == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
  }
  item_ = services_.items->FindItem(kItem);
  itemData_ = item_.GetDataRef();
  return true;
}

// Clears itemsMade_ through ReleaseItems, so a later ReadinessPhase1 builds the items again unless
// the device was released.
bool StarSystemOrrery::ReadinessPhase3(ReadinessReporter&) {
  ReleaseItems();
  return true;
}

// Slots that already hold an item are left alone, so a repeated call fills only the gaps and leaks
// nothing.
bool StarSystemOrrery::MakeItems(IGraphicsManager& graphics) {
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  auto* renderer = dynamic_cast<ItemFragmentRenderer*>(graphics.GetGenericRenderer());
  o3dDevice* device = graphics.GetRenderDevice();
  for (uint32_t i = 0; i < kResourceCount; ++i) {
    // A block that names no resources (logged at attach) makes no items.
    if (items_[i] != nullptr || resources_[i].Length() == 0) continue;
    const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(resources_[i].Text(), scope, true);
    // Items() casts by index without a check, so the class built for an index here must match the
    // cast there; change both together.
    if (i == kHighlights || i == kPlanets || i == kStars) {
      items_[i] = new InstancedSphereItem(renderer, material, nullptr, device, kSphereLongitudes, kSphereRings);
    } else {
      items_[i] = new BillboardListItem(renderer, material, nullptr, device);
    }
  }
  // Registered once, so that the pipeline can have the items dropped through ReleaseDeviceObjects.
  // ReleaseItems undoes it.
  if (services_.pipeline != nullptr && !holderAdded_) {
    services_.pipeline->AddDeviceObjectHolder(this);
    holderAdded_ = true;
  }
  return true;
}

// Can run more than once, as the destructor and the readiness checks may both call it: released
// slots are null and holderAdded_ is false, so a second call finds nothing to do.
void StarSystemOrrery::ReleaseItems() {
  for (MapRenderItem*& item : items_) {
    if (item != nullptr) item->Release();
    item = nullptr;
  }
  itemsMade_ = false;
  if (holderAdded_ && services_.pipeline != nullptr) services_.pipeline->RemoveDeviceObjectHolder(this);
  holderAdded_ = false;
}

// The pointers are borrowed from items_ and dangle after ReleaseItems; entries are null where no
// item was made.
orrery::OrreryItems StarSystemOrrery::Items() const {
  orrery::OrreryItems items;
  items.highlights = static_cast<InstancedSphereItem*>(items_[kHighlights]);
  items.planets = static_cast<InstancedSphereItem*>(items_[kPlanets]);
  items.stars = static_cast<InstancedSphereItem*>(items_[kStars]);
  for (uint32_t i = 0; i < 4; ++i) items.lines[i] = static_cast<BillboardListItem*>(items_[kLines1 + i]);
  return items;
}

void StarSystemOrrery::ClearItems() {
  const orrery::OrreryItems items = Items();
  for (InstancedSphereItem* spheres : {items.highlights, items.planets, items.stars}) {
    if (spheres != nullptr) spheres->Clear();
  }
  for (BillboardListItem* lines : items.lines) {
    if (lines != nullptr) lines->Clear();
  }
}

// Works in either order with SetSystem: without a request the scan starts at the default address,
// and SetSystem moves its centre later.
void StarSystemOrrery::OnActivated() {
  LookUp();
  const SystemAddress centre = request_ != nullptr ? request_->GetAddress() : SystemAddress();
  if (scan_ == nullptr) scan_ = std::make_unique<NeighbourhoodScan>(centre, kScanRadius, 0);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // viewHub_ is set only while subscribed, so a second activation does not subscribe twice and
  // OnDeactivated leaves the very hub that was joined.
  if (viewHub_ == nullptr && services_.viewHub != nullptr) {
    viewHub_ = services_.viewHub;
    SubscriberSlot::SubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  }
  started_ = true;
}

void StarSystemOrrery::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  viewHub_ = nullptr;
  scan_.reset();
  started_ = false;
}

// Dropping the reference body matters because it belongs to the previous system; the next
// DrawSystem falls back to the new system's primary body.
void StarSystemOrrery::SetSystem(const SystemRequestRef& request) {
  request_ = std::make_unique<SystemRequestRef>(request);
  if (scan_ != nullptr) scan_->SetCentre(request_->GetAddress());
  reference_.reset();
}

std::vector<StarSystemOrrery::View> StarSystemOrrery::ViewsOf(const FrameViewList& list) {
  std::vector<View> views;
  // The count is capped at the list's capacity so that no entry beyond it is read.
  const int32_t count = list.Count() < FrameViewList::kCapacity ? list.Count() : FrameViewList::kCapacity;
  for (int32_t i = 0; i < count; ++i) {
    const FrameViewList::Entry& entry = list.At(i);
    // Only scenes with flag bit 0 set are drawn; flags of 2 are skipped, flags of 3 are kept.
    if (entry.scene == nullptr || (entry.scene->flags & 1u) == 0) continue;
    View view;
    view.scene = entry.scene;
    view.eye[0] = entry.positionAndRange.x();
    view.eye[1] = entry.positionAndRange.y();
    view.eye[2] = entry.positionAndRange.z();
    views.push_back(view);
  }
  return views;
}

bool StarSystemOrrery::RenderViews(const void* viewList) {
  const auto* list = static_cast<const FrameViewList*>(viewList);
  if (list != nullptr) Render(ViewsOf(*list));
  return false;
}

// The items are refilled for each view because the frame is built from that view's eye. When
// DrawSystem fails, the cleared items are submitted empty. The scene test is repeated here since
// the views may not come from ViewsOf.
void StarSystemOrrery::Render(const std::vector<View>& views) {
  for (const View& view : views) {
    if (view.scene == nullptr || (view.scene->flags & 1u) == 0) continue;
    for (int i = 0; i < 3; ++i) lastEye_[i] = view.eye[i];
    if (scan_ != nullptr) scan_->Requests().Swap();
    // What an earlier view or an undrawn frame left is not drawn again.
    ClearItems();
    DrawSystem(view.eye, Items());
    for (const uint32_t i : {kStars, kLines2, kLines3, kPlanets, kOrbits, kLines1, kHighlights}) {
      // A slot is null when its resource has no name or its items have been released.
      if (items_[i] != nullptr) items_[i]->Submit(view.scene);
    }
  }
}

const SystemBody* StarSystemOrrery::Reference() const { return reference_ != nullptr ? reference_->Get() : nullptr; }

// Returns null at every stage that is not finished: no request, an unresolved address, no service,
// or a system that is not ready. Nothing is remembered about the failure, so the next draw simply
// asks again.
StarSystem* StarSystemOrrery::HeldStarSystem() {
  if (request_ == nullptr || !*request_) return nullptr;
  SystemRequest* request = request_->Get();
  // The state is read again after Resolve, so a request that resolves at once is used in this same
  // call.
  if (request->State() == SystemRequest::kUnresolved) request->Resolve();
  if (request->State() != SystemRequest::kResolved) return nullptr;
  LookUp();
  IKilnstar* kilnstar = services_.systems;
  if (kilnstar == nullptr) return nullptr;
  StarSystem* system = kilnstar->FindStarSystem(request->Address()).Get();
  // Its bodies are read only once the galaxy's jobs have finished them.
  return system != nullptr && system->GetState() == StarSystem::kReady ? system : nullptr;
}

namespace {

// The pointers are borrowed from the system's table and are meant for immediate use, not for
// keeping.
std::vector<SystemBody*> BodyList(const StarSystem& system) {
  std::vector<SystemBody*> bodies;
  const auto& table = system.BodyTable();
  bodies.reserve(table.Count());
  for (uint32_t i = 0; i < table.Count(); ++i) bodies.push_back(table[i].body);
  return bodies;
}

}  // namespace

// The reference changes only if the system is ready and Earth is among its bodies; otherwise the
// current one stays and the call is not repeated later.
void StarSystemOrrery::FocusEarth() {
  StarSystem* system = HeldStarSystem();
  if (system == nullptr) return;
  if (SystemBody* earth = orrery::FindEarth(BodyList(*system)))
    reference_ = std::make_unique<SystemBodyRef>(earth, true);
}

// Uses the position stored by the last successful DrawSystem, so the motion follows what was last
// drawn.
bool StarSystemOrrery::Step(float seconds) {
  motion_.Step(referencePosition_, seconds);
  return false;
}

bool StarSystemOrrery::DrawSystem(const float eye[3], const orrery::OrreryItems& items) {
  StarSystem* system = HeldStarSystem();
  if (system == nullptr) return false;
  // Fills in the primary body after SetSystem or before any focus; a reference set by FocusEarth
  // is kept from draw to draw.
  if (reference_ == nullptr || !*reference_) reference_ = std::make_unique<SystemBodyRef>(system->GetPrimaryBody());
  const SystemBody* reference = reference_->Get();
  if (reference == nullptr) return false;
  orrery::OrreryFrame frame;
  orrery::BuildOrreryFrame(
      BodyList(*system), *reference, eye, motion_, [](const SystemBody& body) { return body.GetFrame(); }, frame);
  // Has to follow BuildOrreryFrame, which supplies the blend that sets the scale.
  orrery::ReferencePosition(reference->GetFrame(), frame.blend, referencePosition_);
  orrery::FillItems(frame, motion_, items);
  return true;
}

// --- StarSystemMap ----------------------------------------------------------------------

StarSystemMap::StarSystemMap(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StarSystemMap::~StarSystemMap() = default;

void StarSystemMap::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarSystemMap>(registry, this, clearing);
}

// Without a spawner nothing changes, and an orrery already up stays. If only the region or access
// service is missing, the object is spawned but gets no system, so its orrery draws no bodies.
void StarSystemMap::Activate() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  // An orrery still up from an earlier activation goes first, or it would
  // live on unheld with the movie open.
  if (object_.IsSet()) Deactivate();
  object_ = spawner->CreateObject(kPrototypeName, true, GetOwnerHandle());
  if (GameObject* object = GameObject::FromHandle(object_)) object->GoLive();
  orrery_ = object_.GetInterface<IStarSystemOrrery>();
  orreryUi_ = object_.GetInterface<IOrreryUI>();
  auto* regions = LookupInterface<IGalacticRegion>();
  auto* access = LookupInterface<SystemAccess>();
  if (regions == nullptr || access == nullptr) return;
  const SystemAddress sol = regions->FindSystemByName(kDefaultSystem, false);
  request_ = std::make_unique<SystemRequestRef>(access->GetSystem(sol));
  if (orrery_ != nullptr) orrery_->SetSystem(*request_);
}

// The object is killed while the handle still names it, then the interface pointers taken from it
// are cleared, as they would otherwise dangle.
void StarSystemMap::Deactivate() {
  if (object_.IsSet()) object_.KillObject(0);
  object_.Reset();
  orrery_ = nullptr;
  orreryUi_ = nullptr;
  request_.reset();
}

void StarSystemMap::FocusEarth() {
  if (orrery_ != nullptr) orrery_->FocusEarth();
}

OrreryUI::OrreryUI(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  UIHandlerSets::AddButtonStateHandler(&handlers_);
}

OrreryUI::~OrreryUI() { LetGoOfMovie(); }

void OrreryUI::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IOrreryUI>(registry, this, clearing);
}

// Creates the binding on first use; while the user interface service is missing it returns null
// and tries again on the next call.
ScreenMovieBinding* OrreryUI::Binding() {
  if (binding_ == nullptr) {
    if (auto* ui = LookupInterface<IUserInterface>())
      binding_ = std::make_unique<ScreenMovieBinding>(ui, kMovie, kMovie, kMovie);
  }
  return binding_.get();
}

bool OrreryUI::IsMovieReady() {
  ScreenMovieBinding* binding = Binding();
  return binding != nullptr && binding->IsReady();
}

void OrreryUI::OnActivated() {
  ScreenMovieBinding* binding = Binding();
  if (binding == nullptr) return;
  binding->Open();
  // listening_ keeps a repeated activation from attaching the same listener twice.
  if (UIMovieInterface* movie = binding->Interface(); movie != nullptr && !listening_) {
    movie->AttachListener(this);
    listening_ = true;
  }
  UIMovieProxy* proxy = binding->GetProxy<ScreenProxy<UIMethodLists::kSystemMap>>();
  // The stored states are passed in the order 2, 1, 3, 0, not by index; any non-zero value counts
  // as set.
  PanelCalls::SetButtonStates(proxy, 0, 0, buttons_[2] != 0, buttons_[1] != 0, buttons_[3] != 0, buttons_[0] != 0);
  if (proxy != nullptr) proxy->Show();
}

void OrreryUI::OnDeactivated() { LetGoOfMovie(); }

// Reads binding_ directly, since Binding() would create one just to close it. The listener is
// detached before Close, so the movie does not keep a pointer to this component when it is
// destroyed.
void OrreryUI::LetGoOfMovie() {
  if (binding_ == nullptr) return;
  if (listening_ && binding_->Interface() != nullptr) binding_->Interface()->DetachListener(this);
  listening_ = false;
  binding_->Close();
}
