/*
 * Loads developer locations, waits for them and keeps scene lights on the camera. The loading and
 * starting-location activities share one pattern: Start subscribes a frame-update pass, the pass
 * polls the developer slot, and once the slot is ready it switches location and sets the flag that
 * ends blocking. The scene activities instead wait for slot 0 before starting and then run a
 * frame-end pass. Interfaces are looked up once, at construction, and may be null, so each use
 * depends on a check at that place or in IsReadyToStart. Registration at the end makes the
 * cinematic types available through one shared module object.
 */
#include "game/devtools/debug_scene_activities.h"

#include <new>

#include "engine/activities/activity_owner.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/module_types.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/devtools/debug_option_screens.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/galaxy_map_service.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/space_location_admin.h"

namespace debug_scene_detail {

template <class I>
I* Lookup(IActivityOwner* owner) {
  // A null owner gives a null interface, so constructors can call this in their initialiser lists
  // without checking.
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// The slot's location object or an empty handle.
GameObjectHandle SlotObject(ILocationManager* locations, uint32_t slot) {
  GameObjectHandle location;
  // With no manager the handle stays empty, which callers treat like a slot without an object.
  if (locations != nullptr) locations->GetLocation(&location, slot);
  return location;
}

// The wait for a slot: the manager's reasons, or the manager itself.
bool WaitForSlot(ILocationManager* locations, uint32_t slot, ReadinessReporter& reporter) {
  if (locations == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ILocationManager::kInterfaceName));
  oStringA report;
  // The report is filled only while reasons are collected. An empty one falls back to naming the
  // slot, so the wait still has a reason.
  if (locations->IsLocationReady(slot, nullptr, reporter.IsCollecting() ? &report : nullptr)) return true;
  if (report.IsEmpty()) return reporter.AppendFormat("Waiting for location slot %u", slot);
  return reporter.AddReason(report);
}

}  // namespace debug_scene_detail

void PlaceDeveloperSlot(ILocationManager& locations, uint32_t slot, const BodyFrameLocation& place) {
  const GameObjectHandle location = debug_scene_detail::SlotObject(&locations, slot);
  // The place travels from handle to object, then upwards to the first holder of
  // ISpaceLocationAdmin. If a link is missing the place is dropped without a log entry, so the
  // slot must already have its object when this is called.
  GameObject* object = GameObject::FromHandle(location);
  GameObject* container =
      object != nullptr ? GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<ISpaceLocationAdmin>()) : nullptr;
  auto* admin = container != nullptr ? container->ProvideInterface<ISpaceLocationAdmin>() : nullptr;
  if (admin != nullptr) admin->SetLocation(place);
}

namespace debug_scene_detail {

// Once the developer slot is ready it becomes the current location.
bool SwitchWhenReady(ILocationManager* locations, uint32_t slot) {
  // False covers both a missing manager and a slot that is still loading; callers just ask again
  // on the next pass.
  if (locations == nullptr || !locations->IsLocationReady(slot, nullptr, nullptr)) return false;
  locations->GotoLocation(2, true, nullptr);
  return true;
}

}  // namespace debug_scene_detail

namespace {
namespace scene = debug_scene_detail;
}  // namespace

// --- DebugSceneActivity -----------------------------------------------------------

DebugSceneActivity::DebugSceneActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      spawner_(scene::Lookup<IPrototypeSpawner>(owner)),
      cameras_(scene::Lookup<ICameraStackService>(owner)),
      locations_(scene::Lookup<ILocationManager>(owner)),
      params_(scene::Lookup<GenericParamTable>(owner)) {}

bool DebugSceneActivity::IsReadyToStart(ReadinessReporter& reporter) {
  return scene::WaitForSlot(locations_, 0, reporter);
}

GameObjectHandle DebugSceneActivity::LocationObject(uint32_t slot) const { return scene::SlotObject(locations_, slot); }

oMatrix44 DebugSceneActivity::GetMainViewTransform() const {
  // Each missing link (object, camera service, stack or top camera) ends in the identity, so
  // callers get a usable matrix and need no check of their own.
  if (!LocationObject(0).IsLive() || cameras_ == nullptr) return oMatrix44::Identity();
  const ICameraStack* stack = cameras_->FindStack(kMainViewStack);
  const oMatrix44* transform = stack != nullptr ? stack->TopCameraTransform() : nullptr;
  // The matrix is returned by value, so the result does not change when the camera moves later.
  return transform != nullptr ? *transform : oMatrix44::Identity();
}

// --- DebugSceneEnvironment --------------------------------------------------------

DebugSceneEnvironment::~DebugSceneEnvironment() {
  lights_[0].reset();
  lights_[1].reset();
}

void DebugSceneEnvironment::LeaveFollowList() {
  // The flag lets this run twice: Stop leaves the list first, and the final class's destructor
  // then finds nothing to do.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameEnd(followSlot_, FollowPass());
  subscribed_ = false;
}

void DebugSceneEnvironment::Start() {
  // The flag is set only when the subscription succeeded, so LeaveFollowList never removes a pass
  // that was not added.
  if (SubscriberSlot::SubscribeFrameEnd(followSlot_, FollowPass()) != nullptr) subscribed_ = true;
  ObjectLogFormat(2, "%s: the scene is up in the location of slot 0", TypeName());
}

void DebugSceneEnvironment::Stop() {
  // Leaving the list comes first, so no later pass runs for a scene whose objects and lights are
  // gone.
  LeaveFollowList();
  ClearSpawned();
  lights_[0].reset();
  lights_[1].reset();
}

bool DebugSceneEnvironment::FollowCamera() {
  if (!lightFollowsCamera_) return false;
  // One matrix serves both lights, so they agree within a frame. With the identity fallback, the
  // first light points along (0, 0, 1) from the origin.
  const oMatrix44 view = GetMainViewTransform();
  // Either light may be unset, since nothing here creates them; they are filled in through
  // Light().
  if (lights_[0] != nullptr) {
    lights_[0]->direction = view.Row(2);
    lights_[0]->position = view.Row(3);
  }
  if (lights_[1] != nullptr) {
    lights_[1]->position = view.Row(3);
    lights_[1]->dirty = 1;
  }
  return false;
}

void DebugSceneEnvironment::ClearSpawned() {
  for (const GameObjectHandle& object : spawned_) {
    // The test is for a set handle, not a live one, so objects that are not live yet are killed
    // too.
    if (object.IsSet()) object.KillObject(0);
  }
  // Emptying the list means a second call has nothing left to kill.
  spawned_.clear();
}

// A pass takes its class, slot and method as template arguments, so each final class needs its
// own, although both Frame methods only forward to FollowCamera.
const UpdatePass<AssetViewerActivity_SandBox, &AssetViewerActivity_SandBox::followSlot_, float,
                 &AssetViewerActivity_SandBox::Frame>
    AssetViewerActivity_SandBox::kFollowPass;
const UpdatePass<CinematicActivity_Environment, &CinematicActivity_Environment::followSlot_, float,
                 &CinematicActivity_Environment::Frame>
    CinematicActivity_Environment::kFollowPass;

// --- AssetViewerActivity_LoadEnvironment -----------------------------------------

const UpdatePass<AssetViewerActivity_LoadEnvironment, &AssetViewerActivity_LoadEnvironment::readySlot_, float,
                 &AssetViewerActivity_LoadEnvironment::CheckReady>
    AssetViewerActivity_LoadEnvironment::kReadyPass;

AssetViewerActivity_LoadEnvironment::AssetViewerActivity_LoadEnvironment(IActivityOwner* owner, const uint32_t* block,
                                                                         uint32_t words)
    : Activity(owner, block, words),
      regions_(scene::Lookup<IGalacticRegion>(owner)),
      locations_(scene::Lookup<ILocationManager>(owner)),
      prototype_(DataText(Param(0))),
      system_(DataText(Param(1))) {}

AssetViewerActivity_LoadEnvironment::~AssetViewerActivity_LoadEnvironment() {
  // This repeats the call in Stop and covers an activity destroyed without being stopped. It also
  // runs when Start was never called.
  SubscriberSlot::UnsubscribeFrameUpdate(readySlot_, kReadyPass);
}

bool AssetViewerActivity_LoadEnvironment::IsReadyToStart(ReadinessReporter& reporter) {
  // Start uses the manager without a check of its own, so this test is what protects it.
  if (locations_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ILocationManager::kInterfaceName));
  if (prototype_ == nullptr) {
    return reporter.AppendFormat("%s: its location prototype name lies outside its data", kClassName);
  }
  // A name looked up before the galaxy's names are loaded finds nothing, and
  // a location at no system never becomes ready.
  if (regions_ != nullptr && !regions_->IsNamingReady()) {
    return reporter.AppendFormat("%s: waiting for the galaxy's system names to find \"%s\"", kClassName,
                                 system_ != nullptr ? system_ : "");
  }
  return true;
}

void AssetViewerActivity_LoadEnvironment::Start() {
  SubscriberSlot::SubscribeFrameUpdate(readySlot_, kReadyPass);
  // The lookup happens here and not in the constructor, because only IsReadyToStart makes sure
  // that the names are loaded.
  const SystemAddress system = regions_ != nullptr ? regions_->FindSystemByName(system_) : SystemAddress();
  BodyFrameLocation place;
  place.bodyAddress = system.Value();
  for (double& p : place.position) p = 0.0;
  // Preparing comes first because PlaceDeveloperSlot looks for the slot's object; starting comes
  // last so that the location starts at its place.
  locations_->PrepareLocation(kDeveloperSlot, prototype_, false, nullptr, 0, 0);
  PlaceDeveloperSlot(*locations_, kDeveloperSlot, place);
  locations_->StartLocation(kDeveloperSlot);
}

void AssetViewerActivity_LoadEnvironment::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(readySlot_, kReadyPass); }

bool AssetViewerActivity_LoadEnvironment::CheckReady(float) {
  if (!scene::SwitchWhenReady(locations_, kDeveloperSlot)) return false;
  // Setting this ends IsBlocking, so it must follow the switch. Neither Start nor Stop clears it
  // again.
  loaded_ = true;
  return true;
}

// --- dbgCinematicActivity_SetStartingLocation -------------------------------------

const UpdatePass<dbgCinematicActivity_SetStartingLocation, &dbgCinematicActivity_SetStartingLocation::readySlot_, float,
                 &dbgCinematicActivity_SetStartingLocation::CheckReady>
    dbgCinematicActivity_SetStartingLocation::kReadyPass;

dbgCinematicActivity_SetStartingLocation::dbgCinematicActivity_SetStartingLocation(IActivityOwner* owner,
                                                                                   const uint32_t* block,
                                                                                   uint32_t words)
    : Activity(owner, block, words),
      commanders_(scene::Lookup<ICommanderDataService>(owner)),
      systems_(scene::Lookup<IKilnstar>(owner)),
      map_(scene::Lookup<IGalaxyMapService>(owner)),
      params_(scene::Lookup<GenericParamTable>(owner)),
      locations_(scene::Lookup<ILocationManager>(owner)) {
  // The parameter is read only here. A value written later is not seen, so an activity made
  // without one stays unready for its whole life.
  const ParamValueRef value = params_ != nullptr ? params_->Get(kStartParameter) : ParamValueRef();
  if (!value || &value->GetKind() != &BodyFrameLocationValue::TypeDescriptor()) {
    ObjectLogFormat(0, "%s: no location in \"%s\"; it will not start", kClassName, kStartParameter);
    return;
  }
  const BodyFrameLocation& place = static_cast<const BodyFrameLocationValue*>(value.Get())->Value();
  // The record holds the body address apart from a 4x4 matrix: rows 0 to 2 take the orientation
  // and row 3 the position with a closing 1. A position of (10, 20, 30) becomes the row (10, 20,
  // 30, 1).
  start_.words[0] = place.bodyAddress;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) start_.rows[r][c] = place.orientation[r][c];
  }
  for (int i = 0; i < 3; ++i) start_.rows[3][i] = place.position[i];
  start_.rows[3][3] = 1.0;
  // This is set last, so HasStart is true only once the whole record is filled.
  hasStart_ = true;
}

dbgCinematicActivity_SetStartingLocation::~dbgCinematicActivity_SetStartingLocation() {
  SubscriberSlot::UnsubscribeFrameUpdate(readySlot_, kReadyPass);
}

bool dbgCinematicActivity_SetStartingLocation::IsReadyToStart(ReadinessReporter& reporter) {
  if (!hasStart_) return reporter.AppendFormat("Waiting for generic parameter %s", kStartParameter);
  // Three cases follow: a live player starts the activity, an empty handle gives a fixed reason,
  // and a handle that is set but not live reports what the object itself is waiting for.
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  if (player.IsLive()) return true;
  if (!player.IsSet()) return reporter.AddReasonText("Waiting for the player object");
  return reporter.AppendServiceWait(player);
}

void dbgCinematicActivity_SetStartingLocation::Start() {
  SubscriberSlot::SubscribeFrameUpdate(readySlot_, kReadyPass);
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  // An object without this interface gets no start, yet the map and the switch of location still
  // go ahead.
  if (IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
    character->SetStartingLocation(start_, 0);
    ObjectLogFormat(2, "%s: the player character starts at body %016llx (%.1f, %.1f, %.1f)", kClassName,
                    static_cast<unsigned long long>(start_.words[0]), start_.rows[3][0], start_.rows[3][1],
                    start_.rows[3][2]);
  }
  // The mask removes the body index from the address and leaves the star system that the map
  // needs.
  const SystemAddress system(start_.words[0] & BodyAddress::kSystemMask);
  // This zero vector is what the map receives if the system cannot be had or its request does not
  // resolve.
  oVector4 star(0.0f, 0.0f, 0.0f, 0.0f);
  if (systems_ != nullptr) {
    // The reference is held in a local so that the system stays available while its request is
    // resolved and read.
    const StarSystemRef held = systems_->GetStarSystem(system, 0, 0, 0);
    if (held && held->Request().Resolve()) star = held->Request().GetPosition();
  }
  if (map_ != nullptr) map_->SetCurrentSystemPosition(star, 0);
}

void dbgCinematicActivity_SetStartingLocation::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(readySlot_, kReadyPass);
}

bool dbgCinematicActivity_SetStartingLocation::CheckReady(float) {
  // The slot is the one that the location screen or AssetViewerActivity_LoadEnvironment started;
  // this activity starts no location itself and only waits.
  if (!scene::SwitchWhenReady(locations_, AssetViewerActivity_LoadEnvironment::kDeveloperSlot)) return false;
  done_ = true;
  ObjectLogFormat(2, "%s: the developer location is the current one", kClassName);
  return true;
}

// --- the cinematic debug module ---------------------------------------------------

namespace {

ModuleTypes& CinematicTypes() {
  // A function-local static is built on first use, so registration does not depend on the order in
  // which static objects are initialised.
  static ModuleTypes types;
  return types;
}

template <class T>
void OwnActivityType(ModuleTypes& types, uint32_t poolElements) {
  // Allocation failure gives null here instead of an exception, and Own is handed that null.
  types.Own(new (std::nothrow) ActivityType<T>(T::kClassName, poolElements, FixedPool::kUnlimitedBlocks, T::kClassKey));
}

}  // namespace

void RegisterCinematicDebugTypes() {
  ModuleTypes& types = CinematicTypes();
  // When Start answers false nothing is added, so the types are not registered on top of an
  // earlier registration.
  if (!types.Start()) return;
  // Pool sizes are taken from the table by position, so reordering its rows means changing these
  // indices. Names and keys come from the classes, and the table's copies must be kept equal by
  // hand.
  OwnActivityType<CinematicActivity_Environment>(types, kCinematicDebugTypes[0].poolElements);
  OwnActivityType<dbgCinematicActivity_SetLocation>(types, kCinematicDebugTypes[1].poolElements);
  OwnActivityType<dbgCinematicActivity_SetStartingLocation>(types, kCinematicDebugTypes[2].poolElements);
}

// Stopping acts on the same module object that registration filled, so
// AreCinematicDebugTypesRegistered follows both.
void UnregisterCinematicDebugTypes() { CinematicTypes().Stop(); }

bool AreCinematicDebugTypesRegistered() { return CinematicTypes().IsStarted(); }
