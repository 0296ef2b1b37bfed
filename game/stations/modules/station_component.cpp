/*
 * Runs a station from its item's values: faction, location listing, a rig turned by server time,
 * videos on request and a services object with its own state machine. OnAttached and phase 2
 * gather what the frame passes need, OnActivated starts those passes, and OnDeactivated and phase
 * 3 undo it. Requests for videos change only a count; StepVideos, run each frame, moves each video
 * towards what its count asks for.
 */
#include "game/stations/modules/station_component.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/location_state.h"
#include "game/interfaces/space_location_registry.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/video_wrapper.h"
#include "game/items/item_load_waits.h"
#include "game/stations/modules/station_item_record.h"
#include "game/stations/modules/station_module_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

const StationComponent::Pass StationComponent::kRotationPass;
const UpdatePass<StationComponent, &StationComponent::screensSlot_, float, &StationComponent::ScreensUpdate>
    StationComponent::kScreensPass;
const UpdatePass<StationComponent, &StationComponent::proximitySlot_, float, &StationComponent::ProximityUpdate>
    StationComponent::kProximityPass;
const UpdatePass<StationComponent, &StationComponent::rigSlot_, float, &StationComponent::RigUpdate>
    StationComponent::kRigPass;

namespace {

constexpr uint32_t kItemNameSlot = 8;
constexpr uint32_t kFactionSlot = 12;
constexpr uint32_t kServicesSlot = 16;

template <class I>
I* OwnInterface(const GameObject* object) {
  // Asks the given object, not this component's owner. The cast is valid only because the lookup
  // used the id of the same interface.
  return object != nullptr ? static_cast<I*>(object->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

// The module objects below the object, at any depth.
uint32_t CountModules(const GameObject& object) {
  uint32_t count = 0;
  for (const GameObject* child : object.Children()) {
    if (OwnInterface<IStationModule>(child) != nullptr) ++count;
    // The walk goes on below children that are no modules, so a module under a plain object is
    // counted too.
    count += CountModules(*child);
  }
  return count;
}

}  // namespace

StationComponent::~StationComponent() {
  // One flag stands for three passes, which are subscribed and unsubscribed together; the
  // proximity pass has its own. Either may still be set here if the matching switch-off never ran.
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(rotationSlot_, kRotationPass);
    SubscriberSlot::UnsubscribeFrameUpdate(screensSlot_, kScreensPass);
    SubscriberSlot::UnsubscribeFrameUpdate(rigSlot_, kRigPass);
  }
  if (proximitySubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(proximitySlot_, kProximityPass);
  DropVideos();
}

const char* StationComponent::DataText(uint32_t offset) const {
  // The whole slot must lie in the data: the services slot at offset 16 needs at least 20 bytes.
  // Shorter data reads as a text that is not given.
  if (Data() == nullptr || DataBytes() < offset + 4) return nullptr;
  uint32_t slot = 0;
  std::memcpy(&slot, static_cast<const uint8_t*>(Data()) + offset, 4);
  const ResourceArena* arena = ResourceArena::Get();
  return slot != 0 && arena != nullptr ? arena->TextAt(slot, 256) : nullptr;
}

void StationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStation>(registry, this, clearing);
  RegisterInterface<IStationRotation>(registry, this, clearing);
}

void StationComponent::OnAttached() {
  localAuthority_ = GetOwnerHandle().HasLocalAuthority();
  if (const char* itemName = DataText(kItemNameSlot)) {
    if (const IItemDatabase* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(itemName);
  }
  itemData_ = item_.GetDataRef();
  if (const char* servicesName = DataText(kServicesSlot)) {
    if (auto* spawner = LookupInterface<IPrototypeSpawner>()) {
      // The second argument is true, where other callers pass localOnly: each machine makes its
      // own services object, and none is shared through replication.
      services_ = spawner->CreateObject(servicesName, true, GetOwnerHandle());
      if (GameObject* object = GameObject::FromHandle(services_)) {
        object->GoLive();
        if (auto* host = services_.GetInterfacePlain<IStateMachineHost>()) {
          host->GetMachine(servicesMachine_, "StationServicesRefName");
        }
      }
    }
  }
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(stationMachine_, "Station");
  // The station flag of the control block: the object takes docking
  // requests.
  if (auto* control = OwnInterface<IShipControl>(GetOwner())) control->dockable = true;
  StationItemValues values;
  ReadStationItem(item_, &values);
  if (auto* member = LookupInterface<IFactionMember>()) {
    const char* faction = DataText(kFactionSlot);
    // The prototype's faction goes before the item's default. OnActivated may later replace either
    // with the location's.
    member->SetFactionByName(faction != nullptr ? faction : values.defaultFaction.Text());
  }
  // An item that does not rotate leaves speed_ as it was.
  if (values.rotates) speed_ = values.revolutionsPerMinute;
  listedNames_ = values.listedNames;
  itemVector_ = oVector4(values.vector[0], values.vector[1], values.vector[2], values.vector[3]);
  if (auto* location = LookupInterface<ISpaceLocationRegistry>()) {
    location->AddStation(GetOwner());
    registered_ = true;
  }
}

// Called from both OnDeactivated and phase 3. The flag is cleared on the first call, so the
// station is removed once, and never if it was not added.
void StationComponent::LeaveLocation() {
  if (!registered_) return;
  registered_ = false;
  if (auto* location = LookupInterface<ISpaceLocationRegistry>()) location->RemoveStation(GetOwner());
}

void StationComponent::LogReady() const {
  // Tested first because CountModules walks the whole tree below the station.
  if (!ObjectLogEnabled(kReadyLogLevel)) return;
  const GameObject* owner = GetOwner();
  const IShipControl* control = OwnInterface<IShipControl>(owner);
  const oStringA name = control != nullptr && !control->shipName.IsEmpty() ? control->shipName : owner->Name();
  const ILaunchPadRegistry* pads = OwnInterface<ILaunchPadRegistry>(owner);
  ObjectLogFormat(kReadyLogLevel, "Station '%s': modules %u, pads %u, ready", name.Text(), CountModules(*owner),
                  pads != nullptr ? pads->GetPadCount() : 0u);
}

const char* StationComponent::NextListedName() {
  if (listedNames_.empty()) return nullptr;
  // Wraps before the use, so 3 names come out as 0, 1, 2, 0. The returned text belongs to
  // listedNames_ and lasts only until that list changes.
  if (nextListed_ >= listedNames_.size()) nextListed_ = 0;
  return listedNames_[nextListed_++].Text();
}

oVector4 StationComponent::GetItemVector() const { return itemVector_; }

void StationComponent::OnActivated() {
  if (!subscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(rotationSlot_, kRotationPass);
    SubscriberSlot::SubscribeFrameUpdate(screensSlot_, kScreensPass);
    SubscriberSlot::SubscribeFrameUpdate(rigSlot_, kRigPass);
    subscribed_ = true;
  }
  // The location's controlling faction, when it has one, stands for the
  // station's own.
  if (const ILocationState* state = LookupInterface<ILocationState>()) {
    const oStringA faction = state->GetControllingFactionName();
    IFactionMember* member = LookupInterface<IFactionMember>();
    if (!faction.IsEmpty() && member != nullptr) member->SetFactionByName(faction.Text());
  }
  // Done at once, so the rig stands in its place before the first frame pass runs.
  PlaceRig();
  LogReady();
}

void StationComponent::OnDeactivated() {
  // The welcome ends while the services object may still be there.
  SetIdle();
  // The binding is dropped before the object that hosts the machine is killed, so nothing can
  // reach the machine through it afterwards.
  servicesMachine_ = BoundInterface();
  if (services_.IsSet()) services_.KillObject(0);
  services_ = GameObjectHandle();
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(rotationSlot_, kRotationPass);
    SubscriberSlot::UnsubscribeFrameUpdate(screensSlot_, kScreensPass);
    SubscriberSlot::UnsubscribeFrameUpdate(rigSlot_, kRigPass);
    subscribed_ = false;
  }
  LeaveLocation();
}

bool StationComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  // Teardown: a station that never went live leaves the location here;
  // every video is stopped as though nobody asked for it any more, and the
  // station waits until each has stopped and gone.
  LeaveLocation();
  StepVideos(true);
  // Each call moves a video one state on, so a playing one needs at least three: stop it, see that
  // it has stopped, release it.
  if (!videos_.empty()) return reporter.AppendArrayWait("m_movieWrappers", videos_);
  return true;
}

void StationComponent::OnSecondaryOn() {
  if (proximitySubscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(proximitySlot_, kProximityPass);
  proximitySubscribed_ = true;
}

void StationComponent::OnSecondaryOff() {
  if (!proximitySubscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(proximitySlot_, kProximityPass);
  proximitySubscribed_ = false;
}

void StationComponent::OnAuthorityChecked() { localAuthority_ = GetOwnerHandle().HasLocalAuthority(); }

bool StationComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!MainThreadSynced()) return ReportText::Append(reporter, 0);
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  // Without a services object there is nothing to wait for.
  if (services_.IsSet() && !services_.IsLive()) return reporter.AppendServiceWait(services_);
  return true;
}

bool StationComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  // Phase 2 can be asked again after it has succeeded; the rig is prepared only the first time.
  if (!rigReady_) {
    StationItemValues values;
    ReadStationItem(item_, &values);
    controls_.clear();
    for (const oStringA& name : values.controlNames) {
      // Names the rig does not know are left out. RotationUpdate writes through these pointers, so
      // they must not outlast the rig's controls.
      if (float* control = rig->FindControl(name.Text(), 0)) controls_.push_back(control);
    }
    rig->SetHasAttachedChildren(true);
    rig->UpdateBodyMasses(true);
    rigReady_ = true;
  }
  return true;
}

// Network time is preferred and server time is the fallback. With neither service it returns false
// and leaves out untouched, so callers must check the result.
bool StationComponent::ServerSeconds(double* out) const {
  if (auto* network = LookupInterface<oWeb::INetworkTime>()) {
    *out = network->GetNetworkTime().ToSeconds();
    return true;
  }
  if (auto* server = LookupInterface<oWeb::IServerTime>()) {
    *out = static_cast<double>(server->GetServerTime());
    return true;
  }
  return false;
}

void StationComponent::PlaceRig() {
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const ILocation* location = LookupInterface<ILocation>();
  // Without a rig or a location the rig simply keeps its former root.
  if (rig == nullptr || location == nullptr) return;
  oMatrix44 frame;
  location->GetTransform(&frame);
  rig->SetRootTransform(frame);
}

bool StationComponent::RotationUpdate(float dt) {
  double t = 0.0;
  if (ServerSeconds(&t)) {
    // The first available time sets the starting angle, even on a station without controls. Until
    // a time is available the angle stands still, while the rig is still placed.
    if (!clock_.IsSynchronised()) angle_ = clock_.Synchronise(t, speed_);
    if (!controls_.empty()) {
      // speed_ is handed over anew each frame, so a lower limit from LimitSpeed takes effect at
      // the next update.
      angle_ = clock_.Advance(t, dt, speed_);
      for (float* control : controls_) *control = angle_;
    }
  }
  PlaceRig();
  return false;
}

bool StationComponent::ScreensUpdate(float /*dt*/) {
  StepVideos(false);
  return false;
}

// Takes each video at most one state further per call. A wanted video goes from kVideoToCreate to
// kVideoCreated and, once its wrapper is ready, to kVideoPlaying, so it starts on the second call
// at the earliest. An unwanted one goes from playing through stopping to release. With drain set,
// all videos count as unwanted whatever their count.
void StationComponent::StepVideos(bool drain) {
  for (auto it = videos_.begin(); it != videos_.end();) {
    Video& video = it->second;
    if (!drain && video.count > 0) {
      if (video.state == kVideoCreated && video.wrapper != nullptr && video.wrapper->IsReady()) {
        video.wrapper->Start();
        video.state = kVideoPlaying;
      } else if (video.state == kVideoStopping) {
        // Wanted again before it had stopped: the same wrapper is started once more.
        if (video.wrapper != nullptr) video.wrapper->Start();
        video.state = kVideoPlaying;
      } else if (video.state == kVideoToCreate) {
        // A video that had stopped but was not yet released still has its wrapper, which is used
        // again.
        if (video.wrapper == nullptr) {
          const oSymbolTable* symbols = oSymbolTable::Global();
          const char* name = symbols != nullptr ? symbols->GetText(it->first) : "";
          if (auto* factory = LookupInterface<IVideoWrapperFactory>()) {
            video.wrapper = factory->MakeVideoWrapper(GetOwnerHandle(), name, name, name);
          }
        }
        video.state = kVideoCreated;
      }
    } else if (video.state == kVideoPlaying) {
      if (video.wrapper != nullptr) video.wrapper->Stop();
      video.state = kVideoStopping;
    } else if (video.state == kVideoStopping) {
      // Released no earlier than the next call, and only after the wrapper has ceased playing.
      if (video.wrapper == nullptr || !video.wrapper->IsPlaying()) video.state = kVideoToCreate;
    } else {
      if (video.wrapper != nullptr) video.wrapper->Release();
      // erase gives the next element, so continue must skip the increment below, and with it the
      // use of a wrapper just released.
      it = videos_.erase(it);
      continue;
    }
    // Repeated on each step, so a change of screensShown_ reaches the videos that exist at the
    // next one.
    if (video.wrapper != nullptr) video.wrapper->SetShown(screensShown_);
    ++it;
  }
}

// Works out where the local player's ship is relative to the nearest launch bay. Both region flags
// are set to true before the first early return, so they read as inside whenever the station is
// locked or no ship or bay is found.
bool StationComponent::ProximityUpdate(float /*dt*/) {
  inDockingVolume_ = true;
  inInnerRegion_ = true;
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  ILocationLighting* lighting = LookupInterface<ILocationLighting>();
  // While locked, the rig's flag is held at 1 and the lighting override at 0, and the ship's
  // position is not looked at.
  if (lockCount_ > 0) {
    if (rig != nullptr) rig->SetSharedFlag(1);
    if (lighting != nullptr) lighting->SetOverrideWanted(0);
    return false;
  }
  const IPlayerService* players = LookupInterface<IPlayerService>();
  const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
  const ILocation* shipLocation = ship.GetLiveInterface<ILocation>();
  if (shipLocation == nullptr) {
    if (lighting != nullptr) lighting->SetOverrideWanted(0);
    return false;
  }
  oMatrix44 frame;
  shipLocation->GetTransform(&frame);
  const ILaunchBayList* bays = OwnInterface<ILaunchBayList>(GetOwner());
  // From here on an early return leaves the rig's flag and the lighting as the last pass set them.
  if (bays == nullptr || bays->GetCount() == 0) return false;
  GameObjectHandle nearest;
  if (!bays->FindNearest(frame, &nearest)) return false;
  const ILaunchBay* bay = nearest.GetInterface<ILaunchBay>();
  if (bay == nullptr) return false;
  const oVector4 at = frame.translation;
  inDockingVolume_ = bay->IsInsideEntranceVolumeScaled(at, kDockingVolumeScale);
  inInnerRegion_ = bay->IsInInnerRegion(at);
  // The flag is 0 only inside the scaled entrance volume and outside the inner region; a ship
  // beyond the volume or within the inner region gives 1.
  if (rig != nullptr) rig->SetSharedFlag(!inDockingVolume_ || inInnerRegion_ ? 1 : 0);
  // The lighting goes by the volume at its plain size, so it can switch at another distance than
  // the rig's flag.
  if (lighting != nullptr) lighting->SetOverrideWanted(bay->IsInsideEntranceVolumeScaled(at, 1.0f) ? 1 : 0);
  return false;
}

bool StationComponent::RigUpdate(float /*dt*/) {
  // Placed before Advance, so the rig advances from this frame's transform.
  PlaceRig();
  if (IKinematicRig* rig = LookupInterface<IKinematicRig>()) rig->Advance();
  return false;
}

// Stops and releases at once, without the wait for a stop that StepVideos observes. The destructor
// needs this, as no later step will come.
void StationComponent::DropVideos() {
  for (auto& [symbol, video] : videos_) {
    if (video.wrapper == nullptr) continue;
    if (video.state == kVideoPlaying) video.wrapper->Stop();
    video.wrapper->Release();
  }
  videos_.clear();
}

const BoundInterface* StationComponent::ServicesMachine() const {
  // The machine lives in the services object's host: once that object's
  // teardown has begun (a child is dismantled before its parent is even
  // deactivated), the machine may be gone.
  const GameObject* services = GameObject::FromHandle(services_);
  if (!servicesMachine_.IsBound() || services == nullptr || services->TeardownStep() != GameObject::Teardown::kNone) {
    return nullptr;
  }
  // Valid only for the moment, so callers ask again each time and do not keep the pointer.
  return &servicesMachine_;
}

void StationComponent::PlayWelcome() {
  if (const BoundInterface* machine = ServicesMachine()) machine->Invoke("Welcome");
}

void StationComponent::SetIdle() {
  if (const BoundInterface* machine = ServicesMachine()) machine->Invoke("Idle");
}

bool StationComponent::IsBusy() const {
  const BoundInterface* machine = ServicesMachine();
  // Without a reachable machine the station counts as not busy. The state's name is compared
  // without regard to case.
  return machine != nullptr && strcasecmp(machine->GetName(), "Idle") != 0;
}

// Only counts the request; the wrapper is made later by StepVideos. Requests add up: after two
// requests and one release the count is 1 and the video stays.
void StationComponent::RequestVideo(uint16_t symbol) {
  auto found = videos_.find(symbol);
  if (found == videos_.end()) {
    Video video;
    video.count = 1;
    videos_.emplace(symbol, video);
  } else {
    ++found->second.count;
  }
}

void StationComponent::ReleaseVideo(uint16_t symbol) {
  // The entry stays in the map at count 0, since StepVideos must still stop and release its
  // wrapper. A symbol that was never requested is ignored.
  if (auto found = videos_.find(symbol); found != videos_.end()) --found->second.count;
}

bool StationComponent::IsVideoPlaying(uint16_t symbol) const {
  auto found = videos_.find(symbol);
  return found != videos_.end() && found->second.state == kVideoPlaying;
}

VideoWrapper* StationComponent::GetVideo(uint16_t symbol) const {
  auto found = videos_.find(symbol);
  return found != videos_.end() ? found->second.wrapper : nullptr;
}

int32_t StationComponent::VideoStateOf(uint16_t symbol) const {
  auto found = videos_.find(symbol);
  // The value -1 stands for a symbol without an entry, which is also the answer once StepVideos
  // has erased it.
  return found != videos_.end() ? found->second.state : -1;
}

int32_t StationComponent::VideoRequests(uint16_t symbol) const {
  auto found = videos_.find(symbol);
  return found != videos_.end() ? found->second.count : 0;
}

bool StationComponent::AnyListenerActive() const {
  // With the flag off no listener is asked, whatever its own state.
  if (!listenerFlag_) return false;
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [](const IStationListener* listener) { return listener->IsActive(); });
}

void StationComponent::AddMovieReference(const oSymbol& movie) {
  // The menu gets its user interface at first use, before the reference is added. If the lookup
  // finds none, the next call looks again.
  if (menu_.UserInterface() == nullptr) menu_.SetUserInterface(LookupInterface<IUserInterface>());
  menu_.AddMovieReference(movie);
}

void StationComponent::SetListenerFlag(bool flag) {
  if (flag == listenerFlag_) return;
  listenerFlag_ = flag;
  // Runs over the live list, so a listener must not add or remove listeners from within
  // OnListenerFlag.
  for (IStationListener* listener : listeners_) listener->OnListenerFlag(flag);
}

void StationComponent::AddListener(IStationListener* listener) {
  // A listener added twice would be told of each change twice, so repeats are ignored, as is null.
  // The pointers are not owned: a listener must be removed before it is destroyed.
  if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
  // A new listener learns the current flag at once, because SetListenerFlag reports only changes.
  listener->OnListenerFlag(listenerFlag_);
}

void StationComponent::RemoveListener(IStationListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void StationComponent::LimitSpeed(float revolutionsPerMinute) {
  // The speed can only go down: from 3, a limit of 1 gives 1, and a later limit of 2 leaves it at
  // 1. Infinite and NaN limits are ignored.
  if (std::isfinite(revolutionsPerMinute)) speed_ = std::min(speed_, revolutionsPerMinute);
}

// Locks nest: two locks need two unlocks before ProximityUpdate looks at the ship again. An unlock
// without a lock is ignored, so the count never drops below 0.
void StationComponent::Lock(bool lock) {
  if (lock) {
    ++lockCount_;
  } else if (lockCount_ > 0) {
    --lockCount_;
  }
}
