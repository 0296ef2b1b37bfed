/*
 * Keeps the render objects, origin and per-frame updates of the star system around the player.
 * Four readiness phases drive its life: the first two wait on each other while the system, origin
 * and body objects are set up, and the last two drain the hubs and delete the objects. While
 * active, update passes shift the origin, feed the player's position and speed to the system and
 * the particle records, and submit the fields for drawing. Other code can ask for a new origin at
 * any time, but the request is carried out at the start of the next shift update. The map of live
 * objects, keyed by body address, is shared by nearly every step; entries marked reserved hold a
 * place without an object.
 */
#include "galaxy/systemscene/star_system_scene.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/interface_wait.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "galaxy/systemscene/scene_readiness.h"

namespace {

// Metres per second, so a speed divided by this is a fraction of light speed; 149896229 m/s gives
// 0.5.
constexpr double kSpeedOfLight = 299792458.0;
// A point in the same galactic coordinates, in light years, that GalacticPosition returns; the
// core direction is measured towards it.
constexpr double kCoreX = 50000.0, kCoreY = 40960.0, kCoreZ = 50000.0;
// Height of the plane on the galactic y axis, in light years, 5 below the y of the core point.
constexpr double kGalacticPlaneY = 40955.0;
constexpr uint32_t kSettingsSpeedWord = 17;
constexpr float kDefaultLinesColour[3] = {1.0f, 2.316f, 3.312f};
constexpr float kDefaultLinesSize = 0.103f;
constexpr const char* kMotionLinesName = "MotionLinesField";
constexpr const char* kMainView = "MainView";

// The fourth value of the translation row is set to 0, not the 1 of a plain identity, so that it
// has the same layout as the matrices from ShiftMatrixOf. Phase 4 uses it to run shift subscribers
// without moving anything.
ForShiftMatrix IdentityShift() {
  ForShiftMatrix m = oMatrix44::Identity();
  m.translation = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  return m;
}

// Rows 0-2 the rotation, row 3 the position (fourth values 0).
ForShiftMatrix ShiftMatrixOf(const oMatrix44d& frame) {
  ForShiftMatrix m;
  for (int r = 0; r < 3; ++r) {
    m.rows[r] = oVector4(static_cast<float>(frame.rows[r][0]), static_cast<float>(frame.rows[r][1]),
                         static_cast<float>(frame.rows[r][2]), 0.0f);
  }
  // Frames are kept in doubles but subscribers receive floats, so the position is narrowed here,
  // after the double-precision work is done.
  m.translation = oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                           static_cast<float>(frame.rows[3][2]), 0.0f);
  return m;
}

double Length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// The lists of a hub that still hold members (a hub keeps its lists once
// made: one whose lists are all empty has no members left).
uint32_t BusyLists(const SubscriberHub& hub) {
  uint32_t busy = 0;
  for (const ComponentUpdateSystem* list = hub.FirstList(); list != nullptr; list = list->NextInHub()) {
    if (list->HasEntries()) ++busy;
  }
  return busy;
}

// The galactic position of a system's star, light years.
bool GalacticPosition(const StarSystem* system, double out[3]) {
  // Returns false for a null system or one without a request, and then leaves out untouched, so
  // callers must test the result before reading it.
  if (system == nullptr || !system->Request()) return false;
  const oVector4 p = system->Request().GetPosition();
  out[0] = p.x();
  out[1] = p.y();
  out[2] = p.z();
  return true;
}

template <class I>
I* ShipInterface(const GameObjectHandle& ship) {
  return LiveInterfaceOf<I>(ship);
}

}  // namespace

// Each pass ties one slot, one argument type and one member function together. The argument type
// has to match what the hub hands to Run: a frame time for three of them, the render context
// pointer for the render pass.
const UpdatePass<StarSystemScene, &StarSystemScene::speedSlot_, float, &StarSystemScene::SpeedUpdate>
    StarSystemScene::kSpeedPass;
const UpdatePass<StarSystemScene, &StarSystemScene::mainViewSlot_, float, &StarSystemScene::MainViewUpdate>
    StarSystemScene::kMainViewPass;
const UpdatePass<StarSystemScene, &StarSystemScene::renderSlot_, const void*, &StarSystemScene::RenderSubmission>
    StarSystemScene::kRenderPass;
const UpdatePass<StarSystemScene, &StarSystemScene::shiftSlot_, float, &StarSystemScene::ShiftUpdate>
    StarSystemScene::kShiftPass;

// The slots first receive the interface id of their hub and are then resolved through the owner's
// parents. Without an owner the hubs stay unresolved here; the activation code tests Hub() for
// null before subscribing or unsubscribing.
StarSystemScene::StarSystemScene(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  speedSlot_.hub = ServiceRef(InterfaceIdFor<SceneSpeedUpdateHub>());
  mainViewSlot_.hub = ServiceRef(InterfaceIdFor<SceneMainViewUpdateHub>());
  renderSlot_.hub = ServiceRef(InterfaceIdFor<SceneRenderSubmissionHub>());
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<SceneShiftUpdateHub>());
  gameFlow_ = LookupInterface<IMainGameFlow>();
  kilnstar_ = LookupInterface<IKilnstar>();
  players_ = LookupInterface<IPlayerService>();
  if (owner != nullptr) {
    for (UpdateSlot* slot : {&speedSlot_, &mainViewSlot_, &renderSlot_, &shiftSlot_})
      owner->ResolveInParents(slot->hub);
    // Rendering is looked up across the hierarchy, not just the parents. If it is not found yet,
    // Resolved tries again on each later use.
    owner->ResolveInHierarchy(rendering_.ref);
  }
  motionLines_.materialName = oStringA(kMotionLinesName);
}

// The body objects are owned by the map and are deleted before its nodes are dropped. The listener
// has to come off before system_ is released, because it points into this object and the system
// may outlive the scene.
StarSystemScene::~StarSystemScene() {
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) delete node->value.object;
  liveObjects_.ClearNodes();
  starLights_.Free();
  colours_.Free();
  octree_.Clear();
  if (system_ && listening_) system_->RemoveListener(&systemListener_);
  listening_ = false;
  originBody_.Reset();
  system_ = StarSystemRef();
}

// Looks an interface up on first need and retries while it is unresolved, so a service that
// appears after construction is still found. The result can be null, and callers have to check it.
template <class I>
I* StarSystemScene::Resolved(InterfaceRef<I>& ref) {
  if (!ref.ref.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(ref.ref);
  }
  return ref.Get();
}

// Handles both registering and clearing: with clearing set the hubs are registered as null, so
// that nobody can find them through the registry any more.
void StarSystemScene::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarSystemScene>(registry, this, clearing);
  RegisterInterface<ISystemScene>(registry, &systemScene_, clearing);
  RegisterInterface<IBodyFrameObject>(registry, &bodyFrame_, clearing);
  // The order here fixes what each index of hubs_ means: 0 object advance, 1 view advance, 2
  // location shift, 3 shift notification, 4 object shift, 5 process shift. The rest of the code
  // uses bare indices, so reordering this list breaks the shift and the teardown.
  const InterfaceId hubIds[kHubCount] = {
      InterfaceIdFor<KilnstarObjectAdvanceHub>(), InterfaceIdFor<ObjectViewAdvanceHub>(),
      InterfaceIdFor<LocationFORShiftHub>(),      InterfaceIdFor<ObjectFORShiftNotificationHub>(),
      InterfaceIdFor<ObjectFORShiftHub>(),        InterfaceIdFor<ObjectProcessFORShiftHub>()};
  for (uint32_t i = 0; i < kHubCount; ++i) registry.Register(hubIds[i], clearing ? nullptr : &hubs_[i]);
}

// Reads a fixed header followed directly by colourCount colour entries. With missing or short
// data, data_ keeps its defaults and no colours are added.
void StarSystemScene::OnAttached() {
  const uint32_t bytes = DataBytes();
  if (Data() == nullptr || bytes == 0) return;
  if (bytes < sizeof(StarSystemSceneData)) {
    ObjectLogFormat(1, "StarSystemScene '%s': %u bytes of data, %u needed; the defaults are used",
                    GetOwner() != nullptr ? GetOwner()->Name().Text() : "", bytes,
                    static_cast<uint32_t>(sizeof(StarSystemSceneData)));
    return;
  }
  StarSystemSceneData read;
  // Copied instead of cast, because the raw bytes need not be aligned for the structure; the
  // entries below are read the same way.
  std::memcpy(&read, Data(), sizeof read);
  // Computed in 64 bits so that a huge count cannot wrap to a small size and pass the test. The
  // subtraction below cannot go under zero, since bytes was already checked against the header
  // size.
  const uint64_t tableBytes = uint64_t{read.colourCount} * sizeof(SceneColourEntry);
  if (tableBytes > bytes - sizeof(StarSystemSceneData)) {
    ObjectLogFormat(1, "StarSystemScene '%s': a colour table of %u entries does not fit its %u bytes; no colours",
                    GetOwner() != nullptr ? GetOwner()->Name().Text() : "", read.colourCount, bytes);
    // Cleared before the copy into data_, so the header's other values are kept while the stored
    // count agrees with the empty table.
    read.colourCount = 0;
  }
  data_ = read;
  const auto* table = static_cast<const uint8_t*>(Data()) + sizeof(StarSystemSceneData);
  for (uint32_t i = 0; i < read.colourCount; ++i) {
    SceneColourEntry entry;
    std::memcpy(&entry, table + uint64_t{i} * sizeof entry, sizeof entry);
    colours_.Append(entry);
  }
}

// --- Activation -----------------------------------------------------------------------------

void StarSystemScene::OnActivated() {
  // Reserved entries have no object of their own to subscribe, so this loop and its counterparts
  // in the other activation methods pass over them.
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (!node->value.reserved && node->value.object != nullptr) node->value.object->SubscribePrimary();
  }
  if (SubscriberHub* hub = speedSlot_.Hub()) {
    // The slot is put in the list for the order given in the scene data before it is subscribed,
    // so that the update runs at that order from the start.
    SubscriberSlot::MoveToList(speedSlot_.slot, *hub, kSpeedPass, data_.speedUpdateOrder);
    SubscriberSlot::Subscribe(speedSlot_.slot, *hub, kSpeedPass);
  }
  if (SubscriberHub* hub = shiftSlot_.Hub()) {
    SubscriberSlot::MoveToList(shiftSlot_.slot, *hub, kShiftPass, data_.shiftUpdateOrder);
    SubscriberSlot::Subscribe(shiftSlot_.slot, *hub, kShiftPass);
  }
}

void StarSystemScene::OnSecondaryOn() {
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (!node->value.reserved && node->value.object != nullptr) node->value.object->SubscribeSecondary();
  }
  // Light colour and camera position are filled in before the main view and render passes are
  // subscribed, so that the first frame does not work with old values.
  UpdateLightColour();
  oMatrix44 camera;
  if (IViewService* views = Resolved(views_); views != nullptr && views->GetViewTransform(kMainView, &camera)) {
    camera.translation.Store(motionLines_.position);
  }
  if (SubscriberHub* hub = mainViewSlot_.Hub()) SubscriberSlot::Subscribe(mainViewSlot_.slot, *hub, kMainViewPass);
  if (SubscriberHub* hub = renderSlot_.Hub()) SubscriberSlot::Subscribe(renderSlot_.slot, *hub, kRenderPass);
}

void StarSystemScene::OnDeactivated() {
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (!node->value.reserved && node->value.object != nullptr) node->value.object->UnsubscribePrimary();
  }
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
  if (SubscriberHub* hub = speedSlot_.Hub()) SubscriberSlot::Unsubscribe(speedSlot_.slot, *hub, kSpeedPass);
  // The tree is emptied under its own exclusive lock, so that a thread holding that lock does not
  // see it half cleared.
  octree_.Lock().LockExclusive();
  octree_.Clear();
  octree_.Lock().UnlockExclusive();
}

void StarSystemScene::OnSecondaryOff() {
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (!node->value.reserved && node->value.object != nullptr) node->value.object->UnsubscribeSecondary();
  }
  if (SubscriberHub* hub = renderSlot_.Hub()) SubscriberSlot::Unsubscribe(renderSlot_.slot, *hub, kRenderPass);
  if (SubscriberHub* hub = mainViewSlot_.Hub()) SubscriberSlot::Unsubscribe(mainViewSlot_.slot, *hub, kMainViewPass);
}

// --- Readiness ----------------------------------------------------------------------------

bool StarSystemScene::CachedPhase(int phase, ReadinessReporter& reporter) {
  if (phase < 1 || phase > 4) return false;
  const uint32_t bit = kPhaseBits[phase - 1];
  if ((flags_ & bit) != 0) return true;
  bool ready = false;
  switch (phase) {
    case 1:
      ready = ReadinessPhase1(reporter);
      break;
    case 2:
      ready = ReadinessPhase2(reporter);
      break;
    case 3:
      ready = ReadinessPhase3(reporter);
      break;
    default:
      ready = ReadinessPhase4(reporter);
      break;
  }
  if (ready) flags_ |= bit;
  return ready;
}

// Works on the first phase whose bit is still clear and returns its result, so one call advances
// at most one phase. With phases 1 and 2 done, for instance, it calls phase 3. It returns true
// once the four bits are set.
bool StarSystemScene::RunNextPhase(ReadinessReporter& reporter) {
  flags_ |= kCompanionBit;
  for (int phase = 1; phase <= 4; ++phase) {
    if ((flags_ & kPhaseBits[phase - 1]) == 0) return CachedPhase(phase, reporter);
  }
  return true;
}

// Adds a render object for each body whose address is not in the map. A reserved address counts as
// present, so no second object is made for a body that is to be handed over through AddBodyObject.
bool StarSystemScene::CreateBodyObjects() {
  StarSystem* system = system_.Get();
  if (system == nullptr) return false;
  const StarSystem::BodyMap& bodies = system->Bodies();
  for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    const uint64_t address = node->key;
    if (liveObjects_.Find(address) != nullptr) continue;
    BodyRenderObject* object = BodyRenderObject::Create(this, node->value);
    // A body for which nothing could be created gets no entry, so the loops over the map do not
    // meet it.
    if (object == nullptr) continue;
    liveObjects_.Insert(address, Entry{object, false});
  }
  return true;
}

// Waits for rendering, then lighting, then the main part of phase 2, because the body objects are
// made from the system that phase 2 fetches. Phase 2 in turn returns false until bodiesCreated_ is
// set here, so both have to be polled until they are done.
bool StarSystemScene::ReadinessPhase1(ReadinessReporter& reporter) {
  IRenderingService* rendering = Resolved(rendering_);
  if (rendering == nullptr || !rendering->IsReady()) return AppendInterfaceWait(reporter, *this, rendering_);
  ILocationLighting* lighting = Resolved(lighting_);
  if (lighting == nullptr || !lighting->IsReady()) return AppendInterfaceWait(reporter, *this, lighting_);
  if (!mainPartDone_) return scene_readiness::AppendThreadWait(reporter, 0);
  if (!bodiesCreated_) {
    CreateBodyObjects();
    bodiesCreated_ = true;
  }
  bool all = true;
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (node->value.reserved || node->value.object == nullptr) continue;
    // The call stands before && so that each object gets its turn even after an earlier one was
    // not ready. Swapping the operands would stop at the first unfinished object and load them one
    // after another. The other phases use the same form.
    all = node->value.object->RunBuildPhase() && all;
  }
  if (!all) return false;
  // A first parameter of 0 means no motion lines are made in this phase; the other parameters do
  // not matter then.
  if (!motionLinesCreated_ && kilnstar_ != nullptr && kilnstar_->GetParameter(0, 0) != 0.0f) CreateMotionLines();
  return true;
}

// Fetches the system, settles the starting position, sets the origin and then loads the body
// objects. It is called repeatedly while it returns false, so each one-time step has its own
// guard.
bool StarSystemScene::ReadinessPhase2(ReadinessReporter& reporter) {
  ILocationContainer* container = Resolved(locationContainer_);
  if (container == nullptr) return AppendInterfaceWait(reporter, *this, locationContainer_);
  if (kilnstar_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKilnstar::kInterfaceName));
  BodyFrameLocation current = container->GetCurrentLocation();
  if (!system_) {
    const SystemAddress address = current.System();
    system_ = kilnstar_->GetStarSystem(address, 2, static_cast<uint32_t>(address.Value()), 0);
    // A provisional origin, so that GetSystemAddress already gives the right system while it
    // loads. The rebased origin replaces it further down.
    origin_ = current;
  }
  if (!scene_readiness::IsRunning(system_.Get())) return scene_readiness::AppendSystemWait(reporter, system_.Get());
  if (!phase2FirstPassDone_) {
    // Set before the work, so the position is corrected at most once and a character is not moved
    // again on each poll.
    phase2FirstPassDone_ = true;
    if (gameFlow_ == nullptr || !gameFlow_->KeepsStartPosition()) {
      const BodyFrameLocation corrected =
          BodyFrameLocation::FromReference(kilnstar_->PlaceOutsideBody(current.ToReference(), 1.0f, 0.4f));
      // The player is moved only if the correction changed the location. The corrected value then
      // also becomes the base of the origin below, so player and origin agree.
      if (!corrected.Equals(current)) {
        GameObjectHandle character;
        if (players_ != nullptr && players_->GetLocalCharacter(&character)) {
          if (auto* player =
                  static_cast<IPlayerCharacter*>(character.QueryInterface(InterfaceIdFor<IPlayerCharacter>()))) {
            player->PlaceAt(corrected);
          }
        }
        current = corrected;
      }
    }
  }
  if (!originBody_) {
    // The start is re-expressed by RebaseToInfluence before the origin body is looked up, so
    // origin_ and originBody_ refer to the same body.
    origin_ = BodyFrameLocation::FromReference(kilnstar_->RebaseToInfluence(current.ToReference()));
    originBody_ = kilnstar_->FindBody(origin_.Body());
    // The transform from the old reference is dropped here; when the origin changes later,
    // PerformShift passes it on to the subscribers.
    oMatrix44d ignored = oMatrix44d::Identity();
    kilnstar_->SetReference(origin_.ToReference(), &ignored);
    // If no origin body was found, this block runs again on the next poll. The separate flag keeps
    // the listener from being added twice.
    if (!listening_) system_->AddListener(&systemListener_);
    listening_ = true;
  }
  ObserverUpdate();
  UpdateCells();
  // Releases phase 1, which may create the body objects now that system, origin and cells are in
  // place.
  mainPartDone_ = true;
  if (!bodiesCreated_) return false;
  bool all = true;
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (node->value.reserved || node->value.object == nullptr) continue;
    all = node->value.object->RunLoadPhase() && all;
  }
  return all;
}

// Takes the scene down: objects finish their teardown, the view hub drains, phase 4 completes, and
// then the objects are deleted. Each step returns false until it is done, so the order holds
// across polls.
bool StarSystemScene::ReadinessPhase3(ReadinessReporter& reporter) {
  bool all = true;
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (node->value.reserved || node->value.object == nullptr) continue;
    all = node->value.object->RunTeardownPhase() && all;
  }
  if (!all) return false;
  if (BusyLists(hubs_[1]) != 0) {
    const float zero = 0.0f;
    // Running the hub once with zero time gives the remaining subscribers a chance to leave
    // without advancing anything. The lists are counted again on the next call.
    if (!hubs_[1].IsIdle()) hubs_[1].Run(&zero);
    return false;
  }
  // The objects must not be deleted before phase 4 has finished unloading them and emptied the
  // other hubs.
  if (!PhaseDone(4) && (flags_ & kPhaseBits[3]) == 0) return scene_readiness::AppendThreadWait(reporter, 0);
  for (auto* node = liveObjects_.First(); node != nullptr;) {
    // The next node is fetched first, because erasing the current one would invalidate it.
    auto* next = liveObjects_.Next(node);
    BodyRenderObject* object = node->value.object;
    // Reserved entries without an object are dropped here, so an unused reservation does not hold
    // up the teardown.
    bool erase = object == nullptr;
    if (object != nullptr) {
      const uint32_t state = object->SetFlags(body_render_flags::kReleased);
      // The phase bits are masked off before the comparison, so they do not affect whether the
      // object counts as done. An object in another state stays in the map, marked released, and
      // is tested again on the next call.
      if ((state & ~body_render_flags::kPhaseBits) == body_render_flags::kDoneValue) {
        delete object;
        erase = true;
      }
    }
    if (erase) liveObjects_.Erase(node->key);
    node = next;
  }
  if (liveObjects_.Count() != 0) return reporter.AppendContainerWait("m_liveObjects", liveObjects_.Count());
  ReleaseMotionLines();
  tornDown_ = true;
  return true;
}

// Unloads the objects and empties the hubs for object advance, shift notification and process
// shift. The system listener is removed only when a call finds those three already empty.
bool StarSystemScene::ReadinessPhase4(ReadinessReporter& reporter) {
  bool all = true;
  for (auto* node = liveObjects_.First(); node != nullptr; node = liveObjects_.Next(node)) {
    if (node->value.reserved || node->value.object == nullptr) continue;
    all = node->value.object->RunUnloadPhase() && all;
  }
  if (!all) return false;
  const uint32_t flushed[3] = {0, 3, 5};
  auto allEmpty = [this, &flushed] {
    for (uint32_t i : flushed) {
      if (BusyLists(hubs_[i]) != 0) return false;
    }
    return true;
  };
  if (allEmpty()) {
    if (listening_ && system_) system_->RemoveListener(&systemListener_);
    listening_ = false;
    return true;
  }
  // Zero time and an identity shift let subscribers run and leave without moving anything. Hub 0
  // takes a time, while hubs 3 and 5 take a matrix.
  const float zero = 0.0f;
  const ForShiftMatrix identity = IdentityShift();
  if (!hubs_[0].IsIdle()) hubs_[0].Run(&zero);
  if (!hubs_[3].IsIdle()) hubs_[3].Run(&identity);
  if (!hubs_[5].IsIdle()) hubs_[5].Run(&identity);
  for (uint32_t i : flushed) {
    const uint32_t busy = BusyLists(hubs_[i]);
    if (busy != 0) {
      // The reason is built only when the reporter is collecting; otherwise a plain false is
      // enough.
      if (!reporter.IsCollecting()) return false;
      return reporter.AddReason(Reason::PhaseMembers(busy, kHubNames[i]));
    }
  }
  // The hubs became empty during this call, so one more frame is asked for. The next call takes
  // the early exit above and removes the listener.
  return scene_readiness::AppendSingleFrame(reporter);
}

// --- Frame updates ------------------------------------------------------------------------

bool StarSystemScene::ShiftUpdate(float frameTime) {
  // The shift comes first, so the observer position, the cells and the object advance of this
  // frame work with the new origin.
  if (shiftPending_) PerformShift();
  ObserverUpdate();
  UpdateCells();
  if (!hubs_[0].IsIdle()) hubs_[0].Run(&frameTime);
  return false;
}

// Moves the scene to the requested origin and passes one matrix to the subscribers, so that what
// they hold moves by the same amount.
void StarSystemScene::PerformShift() {
  origin_ = pendingShift_;
  originBody_ = kilnstar_ != nullptr ? kilnstar_->FindBody(origin_.Body()) : SystemBodyRef();
  // The system's reference becomes the new origin; the transform from the
  // old reference space into the new one is the shift.
  oMatrix44d frame = oMatrix44d::Identity();
  if (kilnstar_ != nullptr) kilnstar_->SetReference(origin_.ToReference(), &frame);
  const ForShiftMatrix shift = ShiftMatrixOf(frame);
  // Hubs 2 to 5 run in index order: locations, the notification, objects, then processing. A later
  // group can thus rely on the earlier ones having moved already.
  for (uint32_t hub = 2; hub <= 5; ++hub) {
    if (!hubs_[hub].IsIdle()) hubs_[hub].Run(&shift);
  }
  // The global hub receives a map instead of the matrix and runs after the scene's own hubs. The
  // map lives for this call only, so subscribers must not keep a pointer to it.
  oHashMapU64<uint32_t> notes;
  if (!gGlobalFORShiftHub.IsIdle()) gGlobalFORShiftHub.Run(&notes);
  notes.ClearNodes();
  shiftPending_ = false;
  pendingShift_ = BodyFrameLocation();
  ++shifts_;
}

// Goes from the local character to its ship and fails at the first missing link. The handle must
// be used only when the result is true, since it may have been written even though the ship is no
// longer live.
bool StarSystemScene::FindPlayerShip(GameObjectHandle* ship) const {
  if (players_ == nullptr) return false;
  GameObjectHandle character;
  if (!players_->GetLocalCharacter(&character)) return false;
  auto* player = LiveInterfaceOf<IPlayerCharacter>(character);
  if (player == nullptr || !player->GetShip(ship)) return false;
  return ship->IsLive();
}

void StarSystemScene::UpdateCells() {
  StarSystem* system = system_.Get();
  if (system == nullptr) return;
  // Without a main view the cells are updated around the origin of the reference space.
  float viewpoint[3] = {0.0f, 0.0f, 0.0f};
  oMatrix44 camera;
  if (IViewService* views = Resolved(views_); views != nullptr && views->GetViewTransform(kMainView, &camera)) {
    viewpoint[0] = camera.translation.x();
    viewpoint[1] = camera.translation.y();
    viewpoint[2] = camera.translation.z();
  }
  system->UpdateAllCells(viewpoint, false);
}

// Tells the system where the ship is and whether it can travel. Without a ship nothing is sent and
// viewedShip_ keeps its last value.
void StarSystemScene::ObserverUpdate() {
  GameObjectHandle ship;
  if (!FindPlayerShip(&ship)) return;
  viewedShip_ = ShipInterface<IShipTravelState>(ship) != nullptr;
  auto* location = ShipInterface<ILocation>(ship);
  if (location == nullptr || !system_) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  const oVector3d position = {transform.translation.x(), transform.translation.y(), transform.translation.z()};
  system_->NotifyObserverPosition(position, viewedShip_);
}

// Derives from the ship's velocity the speed particle words and the motion line values. The motion
// line values are written even without a ship, using speed 1 and a zero direction.
bool StarSystemScene::SpeedUpdate(float frameTime) {
  GameObjectHandle ship;
  const bool haveShip = FindPlayerShip(&ship);
  oVector4 velocity(1.0f, 1.0f, 1.0f, 1.0f);
  bool hasPhysics = false;
  if (haveShip) {
    if (auto* physics = ShipInterface<IShipPhysics>(ship)) {
      physics->GetLinearVelocity(&velocity);
      hasPhysics = true;
    }
  }
  const float vx = velocity.x(), vy = velocity.y(), vz = velocity.z();
  // The speed vector's first component is the speed ((1, 1, 1, 1) without
  // ship physics).
  const float speed = hasPhysics ? std::sqrt(vx * vx + vy * vy + vz * vz) : 1.0f;
  const double s = speed / kSpeedOfLight;
  // At rest s is 0 and the logarithm is minus infinity, which the next line turns into 0. L
  // therefore stays 0 up to light speed and grows slowly above it: 1 at about 2.718 times light
  // speed.
  const double lnS = std::log(s);
  const double L = lnS > 0.0 ? lnS : 0.0;
  float directionOut[3] = {0.0f, 0.0f, 0.0f};
  bool directionValid = false;
  // A zero speed would divide by zero, and an overflowing one could give values that are not
  // finite; in both cases the direction is marked invalid.
  if (hasPhysics && speed > 0.0f) {
    directionOut[0] = vx / speed;
    directionOut[1] = vy / speed;
    directionOut[2] = vz / speed;
    directionValid = std::isfinite(directionOut[0]) && std::isfinite(directionOut[1]) && std::isfinite(directionOut[2]);
  }
  if (viewedShip_) {
    float* words = speedParticles_.words;
    const double fraction = s < 1.0 ? s : 1.0;
    // Rises linearly up to light speed, then with the logarithm. At rest it is 150, at half light
    // speed (1 + 0.333) * 150 = 200, and at 2.718 times light speed (1 + 0.667 + 0.5) * 150 = 325.
    words[0] = static_cast<float>((1.0 + fraction * (2.0 / 3.0) + L * 0.5) * 150.0);
    words[1] = words[2] = words[3] = 1.0f;
    words[24] = static_cast<float>((1.0 + L) * 0.75);
    words[25] = 0.5f;
    const double particles = data_.particleFactor * L;
    // No particles up to light speed, since L is 0 there; above it the value grows until it
    // reaches the cap from the scene data.
    words[26] = static_cast<float>(particles < data_.particleCap ? particles : data_.particleCap);
    for (int i = 0; i < 3; ++i) {
      words[20 + i] =
          s <= 1.0 ? static_cast<float>(data_.slowColour[i] + (data_.fastColour[i] - data_.slowColour[i]) * s * s)
                   : data_.fastColour[i];
    }
    words[23] = 1.0f;
    // With an invalid direction the words keep the last good one, so the particles do not turn to
    // a zero vector when the ship stops.
    if (directionValid) {
      for (int i = 0; i < 3; ++i) words[16 + i] = directionOut[i];
      words[19] = 0.0f;
    }
    ++speedParticles_.updates;
  }
  float nearFactor = 1.0f;
  if (haveShip) {
    auto* shipLocation = ShipInterface<ILocation>(ship);
    oMatrix44 shipTransform = oMatrix44::Identity();
    if (shipLocation != nullptr) shipLocation->GetTransform(&shipTransform);
    ICockpitModule* cockpit = nullptr;
    if (auto* modules = ShipInterface<IModuleProvider>(ship)) cockpit = modules->FindCockpitModule("ShipCockpit");
    const SystemBody* origin = originBody_.Get();
    if (origin != nullptr && origin->Kind() == kBodyPlanet) {
      // The flag goes up when another planet becomes the origin body and comes down once the scene
      // has a render object for it. The cached pointer is only compared here, not followed.
      if (origin != cachedPlanet_) {
        cachedPlanet_ = origin;
        planetFlag_ = true;
      }
      if (planetFlag_ && FindBodyObjectOf(origin) != nullptr) planetFlag_ = false;
    }
    GameObjectHandle target;
    if (auto* targeting = ShipInterface<IShipTargeting>(ship); targeting != nullptr && targeting->GetTarget(&target)) {
      auto* targetLocation = LiveInterfaceOf<ILocation>(target);
      auto* station = LiveInterfaceOf<IStationRadii>(target);
      if (targetLocation != nullptr && station != nullptr) {
        oMatrix44 stationTransform;
        targetLocation->GetTransform(&stationTransform);
        const oVector4 d = stationTransform.translation - shipTransform.translation;
        const float distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
        const float r = station->GetInnerRadius(), R = station->GetOuterRadius();
        // Position between the inner and outer radius of the targeted station, clamped to 0 to 1.
        // With radii 1000 and 5000 and a distance of 2000, v is 0.25 and the factor 1 + 0.75 * 199
        // = 150.25. At the outer radius and beyond it is 1, at the inner radius 200.
        float v = R > r ? (distance - r) / (R - r) : 0.0f;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        nearFactor = 1.0f + (1.0f - v) * 199.0f;
      }
    }
    const bool viewed = ShipInterface<IShipTravelState>(ship) != nullptr;
    if (viewed != viewedShip_) motionLines_.rebuildRequested = true;
    viewedShip_ = viewed;
    shipTransform.translation.Store(motionLines_.referencePosition);
    if (cockpit != nullptr) {
      oMatrix44 cockpitTransform;
      cockpit->GetTransform(&cockpitTransform);
      cockpitTransform.translation.Store(motionLines_.cockpitPosition);
    }
  }
  // Stays 1 when there is no ship or no targeted station, so the lines then keep their base
  // density.
  motionLines_.scale = nearFactor;
  motionLines_.scaledDensity = motionLines_.baseDensity * nearFactor;
  for (int i = 0; i < 3; ++i) motionLines_.direction[i] = directionOut[i];
  motionLines_.speed[0] = speed;
  motionLines_.frameTime = frameTime;
  return false;
}

bool StarSystemScene::MainViewUpdate(float frameTime) {
  IRenderingService* rendering = Resolved(rendering_);
  if (!speedParticlesRegistered_) {
    if (rendering != nullptr) rendering->RegisterSpeedParticles(&speedParticles_, nullptr);
    speedParticlesRegistered_ = true;
  } else if (viewedShip_) {
    ++speedParticles_.updates;
  }
  // While the lines are busy the change flag is left standing, so the new parameters are picked up
  // in a later frame and are not lost.
  if (kilnstar_ != nullptr && kilnstar_->ParametersChanged(0) && !motionLines_.busy) {
    const float amount = kilnstar_->GetParameter(0, 0);
    motionLines_.density = amount;
    motionLines_.scaledDensity = amount * motionLines_.baseDensity;
    for (uint32_t i = 0; i < 4; ++i) motionLines_.ranges[i] = kilnstar_->GetParameter(0, 1 + i);
    const float* colour = kilnstar_->GetFirstSetVector();
    // Compared byte by byte and counted only on a difference, so colourChanges does not rise when
    // the parameters are set again to the same colour.
    if (std::memcmp(colour, motionLines_.colour, sizeof motionLines_.colour) != 0) {
      std::memcpy(motionLines_.colour, colour, sizeof motionLines_.colour);
      ++motionLines_.colourChanges;
    }
    const float size = kilnstar_->GetFirstSetLast();
    if (size != motionLines_.size) {
      motionLines_.size = size;
      ++motionLines_.sizeChanges;
    }
    kilnstar_->ClearParametersChanged(0);
    motionLines_.rebuildRequested = true;
    ++motionLines_.rebuilds;
  }
  oMatrix44 camera;
  if (IViewService* views = Resolved(views_); views != nullptr && views->GetViewTransform(kMainView, &camera)) {
    camera.translation.Store(motionLines_.position);
  }
  // View subscribers run after the new camera position is stored, and the light colour is written
  // after them.
  if (!hubs_[1].IsIdle()) hubs_[1].Run(&frameTime);
  UpdateLightColour();
  return false;
}

// Submits the speed particles and the motion lines for one view, and writes the speed setting that
// goes with them.
bool StarSystemScene::RenderSubmission(const void* renderContext) {
  IRenderingService* rendering = Resolved(rendering_);
  if (rendering == nullptr) return false;
  // Reset to 1 for each submission, so a value from an earlier journey does not linger. While
  // travelling it becomes 1 minus the fraction: 0.75 at a quarter of the way.
  rendering->SetSettingsWord(kSettingsSpeedWord, 1.0f);
  const auto* context = static_cast<const ViewRenderContext*>(renderContext);
  // A missing context or a context without a view counts as primary, so such submissions still
  // draw the fields.
  const bool primary = context == nullptr || context->view == nullptr || context->primaryView;
  if (viewedShip_) {
    if (!primary) return false;
    GameObjectHandle ship;
    if (FindPlayerShip(&ship)) {
      if (auto* travel = ShipInterface<IShipTravelState>(ship); travel != nullptr && travel->IsTravelling()) {
        rendering->SetSettingsWord(kSettingsSpeedWord, 1.0f - travel->TravelFraction());
      }
    }
    // The insert succeeds once per context, so the same particle record is not registered again
    // for a context each frame.
    if (speedParticleContexts_.insert(renderContext).second) {
      rendering->RegisterSpeedParticles(&speedParticles_, renderContext);
    }
  }
  if (primary && motionLinesCreated_) rendering->SubmitDustMoteField(&motionLines_, renderContext);
  return false;
}

// Writes the star colour into the lighting block: the colour of a lone star, or a blend of the two
// nearest. Without a light or a block the old colour stays.
void StarSystemScene::UpdateLightColour() {
  ISceneLightingBlock* lighting = Resolved(lightingBlock_);
  if (lighting == nullptr || starLights_.IsEmpty()) return;
  float* block = lighting->GetParameterBlock();
  if (block == nullptr) return;
  float colour[3];
  const StarLightRecord& first = starLights_[0];
  if (starLights_.Count() == 1) {
    colour[0] = first.red;
    colour[1] = first.green;
    colour[2] = first.blue;
  } else {
    auto distanceOf = [](const StarLightRecord& record) {
      // A record without a star counts as infinitely far, so it does not come before one that has
      // a star.
      if (record.star == nullptr) return std::numeric_limits<double>::infinity();
      const oMatrix44d frame = record.star->GetFrame();
      return Length3(frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]);
    };
    uint32_t a = 0, b = 1;
    // Keeps the nearest star in a and the second nearest in b during a single pass. A new nearest
    // pushes the former one down to second.
    double dA = distanceOf(starLights_[0]), dB = distanceOf(starLights_[1]);
    if (dB < dA) {
      std::swap(a, b);
      std::swap(dA, dB);
    }
    for (uint32_t i = 2; i < starLights_.Count(); ++i) {
      const double d = distanceOf(starLights_[i]);
      if (d < dA) {
        b = a;
        dB = dA;
        a = i;
        dA = d;
      } else if (d < dB) {
        b = i;
        dB = d;
      }
    }
    const double blend = data_.starBlendDistance;
    // The weight of the nearest star runs from 0.5 at equal distance to 1 at the blend distance.
    // With a blend distance of 100 and stars at 10 and 60, the ratio is 0.5 and the weight 0.75.
    // Starting at an even mix avoids a colour jump when the two swap places.
    double ratio = blend > 0.0 ? (dB - dA) / blend : 1.0;
    // Written as a negated comparison so that NaN is caught too: two infinite distances give
    // infinity minus infinity, and the nearest record's colour is then used in full.
    if (!(ratio < 1.0)) ratio = 1.0;
    const double w = 0.5 + 0.5 * ratio;
    const StarLightRecord& A = starLights_[a];
    const StarLightRecord& B = starLights_[b];
    colour[0] = static_cast<float>(B.red + (A.red - B.red) * w);
    colour[1] = static_cast<float>(B.green + (A.green - B.green) * w);
    colour[2] = static_cast<float>(B.blue + (A.blue - B.blue) * w);
  }
  for (int i = 0; i < 3; ++i) block[ISceneLightingBlock::kStarColourWord + i] = colour[i];
}

// Registers the field with rendering and lighting and fills in its starting values. The flag is
// set first, so phase 1 does not create it a second time.
void StarSystemScene::CreateMotionLines() {
  motionLinesCreated_ = true;
  IRenderingService* rendering = Resolved(rendering_);
  if (rendering != nullptr) rendering->AttachDustMoteField(&motionLines_);
  motionLines_.capacity = DustMoteFieldRecord::kCapacity;
  if (ILocationLighting* lighting = Resolved(lighting_)) lighting->RegisterFieldRenderer(&motionLines_);
  // The change flag is read but not cleared, so MainViewUpdate takes the same parameters again and
  // also works out the scaled density and asks for a rebuild.
  if (kilnstar_ != nullptr && kilnstar_->ParametersChanged(0)) {
    motionLines_.density = kilnstar_->GetParameter(0, 0);
    for (uint32_t i = 0; i < 4; ++i) motionLines_.ranges[i] = kilnstar_->GetParameter(0, 1 + i);
    std::memcpy(motionLines_.colour, kilnstar_->GetFirstSetVector(), sizeof motionLines_.colour);
    motionLines_.size = kilnstar_->GetFirstSetLast();
  } else {
    std::memcpy(motionLines_.colour, kDefaultLinesColour, sizeof motionLines_.colour);
    motionLines_.size = kDefaultLinesSize;
  }
  motionLines_.fieldName = oStringA(kMotionLinesName);
  motionLines_.fieldCreated = true;
}

// Undoes CreateMotionLines and also takes back the speed particles, both while their records still
// exist. Clearing the flag makes a second call do nothing.
void StarSystemScene::ReleaseMotionLines() {
  if (!motionLinesCreated_) return;
  if (IRenderingService* rendering = Resolved(rendering_)) {
    rendering->DetachDustMoteField(&motionLines_);
    rendering->RemoveSpeedParticles(&speedParticles_);
  }
  motionLines_.fieldCreated = false;
  motionLinesCreated_ = false;
}

// --- IStarSystemScene -----------------------------------------------------------------------

uint64_t StarSystemScene::GetSystemAddress() const { return origin_.bodyAddress & BodyAddress::kSystemMask; }

// Takes the object out of the map and attaches it to the new owner; from then on the caller
// answers for it. Returns null for an unknown address and for a reservation, which is removed as
// well.
BodyRenderObject* StarSystemScene::RemoveBodyObject(uint64_t address, ComponentBase* newOwner) {
  auto* node = liveObjects_.Find(address);
  if (node == nullptr) return nullptr;
  // Read before the erase, since the node is gone afterwards.
  BodyRenderObject* object = node->value.object;
  liveObjects_.Erase(address);
  if (object != nullptr) object->Attach(newOwner);
  return object;
}

// Holds the address for an object that arrives later. The entry keeps CreateBodyObjects from
// making one, and AddBodyObject replaces it.
void StarSystemScene::ReserveBodyObject(uint64_t address) { liveObjects_.Insert(address, Entry{nullptr, true}); }

// The scene becomes the owner of the object, and the destructor or phase 3 deletes it. The new
// entry also clears a reservation for the same address.
bool StarSystemScene::AddBodyObject(uint64_t address, BodyRenderObject* object) {
  if (object != nullptr) object->Attach(this);
  auto* node = liveObjects_.FindOrInsert(address);
  if (node != nullptr) node->value = Entry{object, false};
  return true;
}

oStringA StarSystemScene::GetOriginBodyName() const { return originBody_ ? originBody_->name : oStringA(); }

// Only stores the request; ShiftUpdate carries it out. A second request before then replaces the
// first.
void StarSystemScene::RequestFORShift(const BodyFrameLocation& location) {
  pendingShift_ = location;
  shiftPending_ = true;
}

// Distance in metres to another system, with its direction in the axes of this system. If a
// position is missing the result is 0 and the direction is left untouched, as it is when both lie
// at the same point.
double StarSystemScene::GetSystemOffset(const StarSystem* other, oVector3d* direction) const {
  double here[3], there[3];
  if (!GalacticPosition(system_.Get(), here) || !GalacticPosition(other, there)) return 0.0;
  const double d[3] = {there[0] - here[0], there[1] - here[1], there[2] - here[2]};
  oMatrix44d orientation;
  GetSystemOrientation(&orientation);
  double v[3];
  for (int c = 0; c < 3; ++c) {
    // The galactic difference is multiplied as a row vector by the orientation, which turns it
    // into system axes, and then converted from light years to metres. Rotation keeps the length:
    // a difference of (3, 4, 0) gives 5 light years in metres.
    v[c] = (d[0] * orientation.rows[0][c] + d[1] * orientation.rows[1][c] + d[2] * orientation.rows[2][c]) *
           kLightYearMetres;
  }
  const double length = Length3(v[0], v[1], v[2]);
  if (direction != nullptr && length > 0.0) *direction = {v[0] / length, v[1] / length, v[2] / length};
  return length;
}

// The same reckoning as GetSystemOffset, but from a request alone, so the other system need not be
// loaded.
double StarSystemScene::DistanceToSystem(const SystemRequestRef& request, oVector3d* direction) const {
  double here[3];
  if (!GalacticPosition(system_.Get(), here) || !request) return 0.0;
  const oVector4 p = request.GetPosition();
  const double d[3] = {p.x() - here[0], p.y() - here[1], p.z() - here[2]};
  oMatrix44d orientation;
  GetSystemOrientation(&orientation);
  double v[3];
  for (int c = 0; c < 3; ++c) {
    v[c] = (d[0] * orientation.rows[0][c] + d[1] * orientation.rows[1][c] + d[2] * orientation.rows[2][c]) *
           kLightYearMetres;
  }
  const double length = Length3(v[0], v[1], v[2]);
  if (direction != nullptr && length > 0.0) *direction = {v[0] / length, v[1] / length, v[2] / length};
  return length;
}

void StarSystemScene::SystemSceneFace::GetDistanceToSystem(oVector4* out, const SystemRequestRef& request,
                                                           uint32_t) const {
  // Starts at zero because DistanceToSystem leaves it untouched on failure. The result then holds
  // four zeros; otherwise x is the distance in metres and the other three are the direction.
  oVector3d direction{0.0, 0.0, 0.0};
  const double distance = scene_->DistanceToSystem(request, &direction);
  *out = oVector4(static_cast<float>(distance), static_cast<float>(direction.x), static_cast<float>(direction.y),
                  static_cast<float>(direction.z));
}

// Unlike the system distances, this one stays in light years and in galactic axes, without the
// system's orientation.
double StarSystemScene::GetGalacticCoreDirection(oVector3d* direction) const {
  double p[3];
  if (!GalacticPosition(system_.Get(), p)) return 0.0;
  const double v[3] = {kCoreX - p[0], kCoreY - p[1], kCoreZ - p[2]};
  const double length = Length3(v[0], v[1], v[2]);
  if (direction != nullptr && length > 0.0) *direction = {v[0] / length, v[1] / length, v[2] / length};
  return length;
}

// Measures from 0 to 1 how far the transform's forward axis, its row 2, points at the core or
// through the galactic plane. Without a galactic position the result is 0.
float StarSystemScene::GetGalacticPlaneFactor(const oMatrix44& transform) const {
  double p[3];
  if (!GalacticPosition(system_.Get(), p)) return 0.0f;
  oMatrix44d orientation;
  GetSystemOrientation(&orientation);
  const double forward[3] = {transform.rows[2].x(), transform.rows[2].y(), transform.rows[2].z()};
  // Back into galaxy axes: f = forward x R^T.
  double f[3];
  for (int r = 0; r < 3; ++r) {
    f[r] =
        forward[0] * orientation.rows[r][0] + forward[1] * orientation.rows[r][1] + forward[2] * orientation.rows[r][2];
  }
  const double h = p[1] - kGalacticPlaneY;
  double l = 0.0;
  // The product is negative when the point 80000 light years ahead lies on the other side of the
  // plane. From y 40960 looking down with f[1] = -0.1, h is 5 and the far point is at -7995, so l
  // becomes 5 / 40955.
  if (h * (p[1] + 80000.0 * f[1] - kGalacticPlaneY) < 0.0) l = std::fabs(h) / kGalacticPlaneY;
  double toCore[3] = {kCoreX - p[0], kCoreY - p[1], kCoreZ - p[2]};
  const double length = Length3(toCore[0], toCore[1], toCore[2]);
  for (double& c : toCore) c /= length;
  // At the core point itself the length is 0 and the division gives NaN, so a fixed direction
  // along z takes its place.
  if (!std::isfinite(toCore[0]) || !std::isfinite(toCore[1]) || !std::isfinite(toCore[2])) {
    toCore[0] = 0.0;
    toCore[1] = 0.0;
    toCore[2] = 1.0;
  }
  const double c = f[0] * toCore[0] + f[1] * toCore[1] + f[2] * toCore[2];
  // l is at least 0, so facing away from the core gives 0 and not a negative value; only the upper
  // end still has to be limited.
  const double factor = c > l ? c : l;
  return static_cast<float>(factor < 1.0 ? factor : 1.0);
}

// Like AddBodyObject, but without attaching the object to this scene.
void StarSystemScene::SetBodyObject(uint64_t address, BodyRenderObject* object) {
  auto* node = liveObjects_.FindOrInsert(address);
  if (node != nullptr) node->value = Entry{object, false};
}

// Returns null both for an unknown address and for a reserved one, so a null result does not mean
// that the address is free.
BodyRenderObject* StarSystemScene::FindBodyObject(uint64_t address) const {
  const auto* node = liveObjects_.Find(address);
  return node != nullptr ? node->value.object : nullptr;
}

BodyRenderObject* StarSystemScene::FindBodyObjectOf(const SystemBody* body) const {
  return body != nullptr ? FindBodyObject(body->Address().Value()) : nullptr;
}

void StarSystemScene::SetSimulationTime(float seconds) {
  if (kilnstar_ != nullptr) kilnstar_->SetSimulationTime(static_cast<double>(seconds));
}

double StarSystemScene::GetSimulationTime() const {
  return kilnstar_ != nullptr ? kilnstar_->GetSimulationTime() : 0.0;
}

// Visits nothing until the system is running, so visitors do not see a partly loaded set of
// bodies. Visitors must not add or remove bodies during the walk.
void StarSystemScene::ForEachBody(IBodyVisitor& visitor) {
  StarSystem* system = system_.Get();
  if (!scene_readiness::IsRunning(system)) return;
  const StarSystem::BodyMap& bodies = system->Bodies();
  for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) visitor.VisitBody(node->value);
}

oVector4 StarSystemScene::GetColour(uint32_t key) const {
  // Searches in table order, so the first of two entries with the same key wins. An unknown key
  // gives white, which leaves a colour unchanged when multiplied.
  for (const SceneColourEntry& entry : colours_) {
    if (entry.key == key) return oVector4(entry.colour[0], entry.colour[1], entry.colour[2], entry.colour[3]);
  }
  return oVector4(1.0f, 1.0f, 1.0f, 1.0f);
}

void StarSystemScene::GetSystemOrientation(oMatrix44d* out) const {
  *out = system_ ? system_->OrientationFrame() : oMatrix44d::Identity();
  // The position is cleared so the frame can be used as a pure rotation; callers rely on this when
  // they turn directions into or out of system axes.
  out->rows[3][0] = out->rows[3][1] = out->rows[3][2] = 0.0;
}

// The record takes effect at the next UpdateLightColour. Adding the same star twice gives two
// records, which can then be both the nearest and the second nearest.
void StarSystemScene::AddStarLight(const StarLightRecord& record) { starLights_.Append(record); }
