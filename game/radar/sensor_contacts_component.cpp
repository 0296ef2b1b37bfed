/*
 * Keeps one ship's contact list current from frame to frame and, for the ship the local player
 * flies, turns it into the radar display. Update polls the listed sources through maps_, which
 * merges their results and asks ObjectWorld about distances, relations and targets, and then
 * advances the range step. UpdateRadarDisplay reads the same maps and range to fill display_,
 * which LinkDisplay submits to the views the ship owns. Data also flows back: firing ships found
 * by the display pass are held in maps_ and so affect a later cycle. OnAttached has to read the
 * settings before OnActivated, which takes its range table from them.
 */
#include "game/radar/sensor_contacts_component.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_view_record.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/scene_services.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/view_owner_set.h"
#include "game/interfaces/visual_sensor.h"
#include "game/interfaces/weapon_objects.h"
#include "game/radar/contact_relation.h"
#include "game/radar/radar_bodies.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/radar_display_values.h"
#include "game/radar/sensor_settings.h"

// Each of these four constants pairs one slot with the method it runs. Slot and constant are named
// together wherever a slot is moved, subscribed or unsubscribed, so a new pass needs its pair in
// all of those places.
const UpdatePass<SensorContactsComponent, &SensorContactsComponent::slot_, float, &SensorContactsComponent::Update>
    SensorContactsComponent::kPass;
const UpdatePass<SensorContactsComponent, &SensorContactsComponent::displaySlot_, float,
                 &SensorContactsComponent::UpdateRadarDisplay>
    SensorContactsComponent::kDisplayPass;
const UpdatePass<SensorContactsComponent, &SensorContactsComponent::linkSlot_, const void*,
                 &SensorContactsComponent::LinkDisplay>
    SensorContactsComponent::kLinkPass;
const UpdatePass<SensorContactsComponent, &SensorContactsComponent::shiftSlot_, const oMatrix44&,
                 &SensorContactsComponent::OnFrameShift>
    SensorContactsComponent::kShiftPass;

// Resolves the hubs through the owner's parents but subscribes nothing; that waits for
// OnActivated. With a null owner the slots keep references that carry an interface id and have not
// been resolved.
SensorContactsComponent::SensorContactsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
  displaySlot_.hub = ServiceRef(InterfaceIdFor<RenderHandoverHub>());
  if (owner != nullptr) owner->ResolveInParents(displaySlot_.hub);
  linkSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubG>());
  if (owner != nullptr) owner->ResolveInParents(linkSlot_.hub);
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  if (owner != nullptr) owner->ResolveInParents(shiftSlot_.hub);
  // From the process's generator: a run seeded alike draws alike.
  random_.Seed(RandomUInt32());
  display_.radarScalar = radarScalarSource_;
}

// Stores the values for the next UpdateRadarDisplay to use. Until the first call frameASet_ keeps
// that pass on the cockpit frame, whatever the view state says.
void SensorContactsComponent::SetDisplayFrame(const oVector4& scalar, const oMatrix44& frameA,
                                              const oMatrix44& frameB) {
  radarScalarSource_ = scalar;
  frameA_ = frameA;
  frameB_ = frameB;
  frameASet_ = true;
}

void SensorContactsComponent::ResetPlaneEffect() {
  // Drawn into named locals because C++ leaves the evaluation order of function arguments open.
  // Four draws written inside the call could land in different parameters from one build to
  // another, even with the same seed.
  const float a0 = random_.FloatRange(-1.0f, 1.0f), b0 = random_.FloatRange(-1.0f, 1.0f);
  const float a1 = random_.FloatRange(-1.0f, 1.0f), b1 = random_.FloatRange(-1.0f, 1.0f);
  ResetRadarPlaneEffect(display_, a0, b0, a1, b1);
}

// Repeats the detaching and unsubscribing of OnDeactivated, so that a component destroyed while
// still active leaves no renderer or hub referring to it. The display goes first, while display_
// is still alive.
SensorContactsComponent::~SensorContactsComponent() {
  DetachDisplay();
  SubscriberSlot::UnsubscribeLocal(linkSlot_, kLinkPass);
  SubscriberSlot::UnsubscribeLocal(displaySlot_, kDisplayPass);
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
}

void SensorContactsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISensorContacts>(registry, this, clearing);
  RegisterInterface<IRadarDisplayItem>(registry, this, clearing);
}

// An unavailable database still reaches SetDisplayItem, with an empty handle. OnAttached differs:
// it leaves displayItem_ as it is when the key finds no item.
void SensorContactsComponent::SetDisplayItemById(uint32_t itemKey) {
  const auto* items = LookupInterface<IItemDatabase>();
  SetDisplayItem(items != nullptr ? items->FindItemByKey(itemKey) : ItemHandle());
}

void SensorContactsComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&selectedTarget_));
}

void SensorContactsComponent::OnAuthorityChanging(int32_t) {
  // Names the variable by the same address that RegisterVariables handed to the dispatcher.
  // Without a dispatcher there is nothing to mark.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&selectedTarget_);
}

void SensorContactsComponent::OnAttached() {
  const char* reason = nullptr;
  // A failed read is logged and attaching carries on with whatever settings_ then holds.
  if (!ReadContactsSettings(Data(), Data() != nullptr ? DataBytes() : 0, &settings_, &reason)) {
    ObjectLogFormat(1, "%s: %s", kClassName, reason);
  }
  // Moving the slots has to follow the settings read, since the placement comes from there.
  SubscriberSlot::MoveToList(slot_, kPass, settings_.placement);
  SubscriberSlot::MoveToList(displaySlot_, kDisplayPass, settings_.placement);
  SubscriberSlot::MoveToList(linkSlot_, kLinkPass, settings_.placement);
  SubscriberSlot::MoveToList(shiftSlot_, kShiftPass, settings_.placement);
  // Decided once per attachment from both the setting and the presence of a star system scene.
  // Update, the display pass, the frame shift and OnDeactivated all go by this flag.
  nearbyEnabled_ = settings_.nearbyEnabled && LookupInterface<IStarSystemScene>() != nullptr;
  // The pointer is kept and written through by RunCycle after each cycle that ran. It is tested
  // there because there may be no flag service to provide it.
  if (auto* flags = LookupInterface<INamedFlags>()) incomingFlag_ = flags->GetOrInsertBool(kIncomingFlag, false);
  // The settings' display item starts loading now; a key naming no item
  // leaves the display without item data.
  if (const auto* items = LookupInterface<IItemDatabase>()) {
    ItemHandle item = items->FindItemByKey(settings_.displayItemId);
    if (!item.IsEmpty()) displayItem_.Set(item);
  }
}

void SensorContactsComponent::OnActivated() {
  if (shiftSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  inSupercruise_ = LookupInterface<ISupercruise>() != nullptr;
  // The step table is picked here, at activation. UpdateRadarDisplay refreshes inSupercruise_
  // afterwards, which changes the display's scale and bodies but not the table.
  const RangeStepTable& table = inSupercruise_ ? settings_.cruise : settings_.normal;
  range_.SetTable(table.steps, table.count);
  range_.Select(table.defaultIndex, false);
  // On other ships the contact cycle runs all the same, while the display and link passes stay
  // unsubscribed. IsLocalPlayerShip answers true only with a control interface present, which is
  // why the next lookup is used without a null test.
  if (IsLocalPlayerShip()) {
    ownerHandle_ = LookupInterface<IShipControl>()->pilot;
    KeepDisplaySystem();
    AttachDisplay();
    SubscriberSlot::SubscribeLocal(linkSlot_, kLinkPass);
    SubscriberSlot::SubscribeLocal(displaySlot_, kDisplayPass);
  }
  if (!pingOnActivate_) return;
  // The ping comes before the cycle so that the cycle can pick up what the sources found, listing
  // contacts before the first frame's Update. The zero frame time adds nothing to the elapsed time
  // that ages held contacts.
  for (ISensorSource* source : LiveSources()) {
    if (source != nullptr) source->PingNow();
  }
  RunCycle(0.0f);
}

void SensorContactsComponent::OnDeactivated() {
  DetachDisplay();
  // KeepDisplaySystem returns at once while a system is held, so letting go here is what makes the
  // next activation look the system up again.
  system_ = StarSystemRef();
  SubscriberSlot::UnsubscribeLocal(linkSlot_, kLinkPass);
  SubscriberSlot::UnsubscribeLocal(displaySlot_, kDisplayPass);
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  if (nearbyEnabled_) {
    nearby_.Clear();
    nearbyRocks_.clear();
  }
}

// The shift matrix is not applied to anything here. The nearby objects are marked for rebuilding
// instead, because positions gathered before the shift belong to the old frame.
bool SensorContactsComponent::OnFrameShift(const oMatrix44&) {
  if (nearbyEnabled_) nearby_.ForceRebuild();
  return false;
}

// Removes every entry equal to the handle, so a source listed twice goes completely, and a handle
// that is not listed changes nothing.
void SensorContactsComponent::RemoveSensorSource(const GameObjectHandle& source) { std::erase(sources_, source); }

bool SensorContactsComponent::SharesSelectedTarget(const GameObjectHandle& object) const {
  // Both handles must be live before any comparison. Two ships whose selections are equal but no
  // longer live, or were never made, therefore do not count as sharing a target.
  if (!selectedTarget_.IsGoingLiveOrLater() || !object.IsGoingLiveOrLater()) return false;
  const auto* theirs = object.GetInterfacePlain<ISensorContacts>();
  return theirs != nullptr && theirs->GetSelectedTarget() == selectedTarget_;
}

// Returns the shared buffer live_, so the next call overwrites what an earlier caller still holds.
// A source that is not live leaves a null in its place instead of closing the gap: three sources
// with the second one gone give first, null, third. The order matters, because the merge treats
// the first source differently from the later ones.
const std::vector<ISensorSource*>& SensorContactsComponent::LiveSources() const {
  // Refilled in place: the cycle asks for it every frame.
  live_.clear();
  for (const GameObjectHandle& handle : sources_) {
    live_.push_back(handle.IsGoingLiveOrLater() ? handle.GetInterfacePlain<ISensorSource>() : nullptr);
  }
  return live_;
}

bool SensorContactsComponent::OwnPosition(oVector4* position) const {
  return LocationPositionOf(GetOwnerHandle(), position, nullptr);
}

bool SensorContactsComponent::RunCycle(float dt) {
  const std::vector<ISensorSource*>& live = LiveSources();
  GameObjectHandle weaponsTarget;
  // The weapons target goes into the cycle for the target hold. Without a targeting interface the
  // handle stays empty.
  if (const auto* targeting = LookupInterface<ITargeting>()) weaponsTarget = targeting->GetWeaponsTarget();
  bool incoming = false;
  // A frame without new data returns before the flag is written. The local incoming is still false
  // then, so writing it would switch a standing missile warning off between two cycles.
  if (!maps_.RunCycle(live.data(), static_cast<uint32_t>(live.size()), dt, GetOwnerHandle(), weaponsTarget, world_,
                      &incoming)) {
    return false;
  }
  if (incomingFlag_ != nullptr) *incomingFlag_ = incoming;
  return true;
}

bool SensorContactsComponent::Update(float dt) {
  if (nearbyEnabled_) {
    auto* scene = LookupInterface<IStarSystemScene>();
    // Starts from zero because the result of OwnPosition is not checked before the value is used.
    oVector4 own = oVector4::Zero();
    OwnPosition(&own);
    // Uses the range as the previous frame left it, since UpdateRange runs further down. A range
    // step therefore reaches the nearby objects one frame later.
    nearby_.Update(dt, scene != nullptr ? scene->GetOctree() : nullptr, own, range_.CurrentRange());
  }
  AgeRadarSymbolVariants(symbolVariants_, dt);
  RunCycle(dt);
  UpdateRange(dt);
  summaryClock_ += dt;
  // The clock restarts at 0 and drops the overshoot, so the interval is at least a second. With
  // frames of 0.3 s it fires on the fourth, at 1.2 s, and counts again from 0. It restarts even
  // when the log level or the ship rules the line out.
  if (summaryClock_ >= 1.0f) {
    summaryClock_ = 0.0f;
    if (ObjectLogEnabled(kSummaryLogLevel) && IsLocalPlayerShip()) {
      ObjectLogWrite(kSummaryLogLevel,
                     SummaryLine(maps_.contactMap.Count(), maps_.hostileShips.Count(), range_.CurrentRange()));
    }
  }
  return false;
}

// The range is rounded to whole metres: 12 contacts, 3 hostile and a range of 4999.6 give "Radar:
// 12 contacts (3 hostile), range 5000 m".
oStringA SensorContactsComponent::SummaryLine(uint32_t contacts, uint32_t hostile, float range) {
  return oStringA::FromFormat("Radar: %u contacts (%u hostile), range %.0f m", contacts, hostile,
                              static_cast<double>(range));
}

// Both LinkDisplay and UpdateRadarDisplay stop on anything but 1, so a docked ship neither fills
// nor submits its radar. A ship without a docking interface counts as undocked.
int32_t SensorContactsComponent::ViewMode() const {
  const auto* docking = LookupInterface<IShipDocking>();
  return docking != nullptr && docking->IsDocked() ? 3 : 1;
}

float SensorContactsComponent::DisplayScaleRange(const oMatrix44& own, int32_t* mode) {
  // Outside supercruise the scale is simply the current range, in the chosen display mode. In
  // supercruise the mode is forced to logarithmic and the scale is worked out from target, reach
  // and range, with scaleRangeSmoothed_ carrying state from one call to the next.
  // UpdateRadarDisplay refreshes inSupercruise_ just before calling this.
  if (!inSupercruise_) {
    *mode = displayMode_;
    return range_.CurrentRange();
  }
  *mode = kRadarLogarithmic;
  bool hasTarget = false;
  float targetDistance = 0.0f;
  if (const auto* targeting = LookupInterface<ITargeting>()) {
    oVector4 position;
    const GameObjectHandle target = targeting->GetWeaponsTarget();
    // A target that is live but has no position counts as no target, so the distance of 0 is not
    // mistaken for a real one.
    if (target.IsGoingLiveOrLater() && LocationPositionOf(target, &position)) {
      hasTarget = true;
      targetDistance = Length3f(position - own.translation);
    }
  }
  const auto* cruise = LookupInterface<ISupercruise>();
  const float reach = cruise != nullptr ? cruise->GetLookAheadDistance(settings_.cruiseReachSize) : 0.0f;
  return CruiseScaleRange(hasTarget, targetDistance, reach, range_.CurrentRange(), range_.LastStep(),
                          &scaleRangeSmoothed_);
}

// Rebuilds displayContacts_ from the master map, with each offset in the ship's own axes. Contacts
// to be held are collected aside, because holding one changes the maps being read.
void SensorContactsComponent::GatherDisplayContacts(const oMatrix44& own) {
  displayContacts_.clear();
  const GameObjectHandle self = GetOwnerHandle();
  GameObjectHandle target;
  if (const auto* targeting = LookupInterface<ITargeting>()) target = targeting->GetWeaponsTarget();
  // The transpose of a pure rotation is its inverse, so it turns world directions into ship
  // directions. The ship's position is subtracted first: an unrotated ship at (100, 0, 0) sees a
  // contact at (100, 0, 50) at offset (0, 0, 50).
  const oMatrix33 toShip = static_cast<const oMatrix33&>(own).Transposed();
  std::vector<GameObjectHandle> toHold;
  for (const RadarContactMap::Node* node = maps_.contactMap.First(); node != nullptr;
       node = maps_.contactMap.Next(node)) {
    const GameObjectHandle& handle = node->key;
    // Despite its name, IsShutdownRT answers true for a usable handle; ClassifyContact stores the
    // same answer as valid. The own ship and unusable handles are left off the display but stay in
    // the map.
    if (!handle.IsShutdownRT() || handle == self) continue;
    RadarDisplayContact contact;
    contact.key = reinterpret_cast<uintptr_t>(handle.Record());
    contact.value = node->value;
    contact.isTarget = handle == target;
    // Read before this pass holds anyone, so a ship added to toHold below is shown as held from
    // the next display pass.
    contact.held = maps_.HeldContacts().Find(handle) != nullptr;
    oMatrix44 theirs = oMatrix44::Identity();
    theirs.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    LocationTransformOf(handle, &theirs);
    contact.offset = toShip.TransformVector(theirs.translation - own.translation);
    contact.category = ClassifyContact(contact.offset, contact.value, handle);
    if (contact.value.kind == ContactKind::kMissile) {
      if (const auto* munition = handle.GetInterfacePlain<IMunition>()) contact.munitionFlag = munition->GetFlag() != 0;
    }
    GameObjectHandle aim;
    switch (contact.value.kind) {
      case ContactKind::kMissile:
        if (world_.MissileTargetOf(handle, &aim)) {
          // A missile aimed at a part of the ship counts as well: if its target is an object whose
          // parent is this ship, it is incoming. For a drone, below, only the ship itself counts
          // as the target.
          contact.incoming = aim == self || (aim.IsSet() && GameObject::ParentHandleOf(aim) == self);
        }
        break;
      case ContactKind::kDrone:
        if (const auto* drone = handle.GetInterfacePlain<IDrone>()) contact.incoming = drone->GetTarget() == self;
        break;
      case ContactKind::kShip:
        if (const auto* control = handle.GetInterfacePlain<IShipControl>()) {
          contact.armed = control->hardpointsDeployed;
          contact.owned = control->IsOwned();
          const auto* theirTargeting = handle.GetInterfacePlain<ITargeting>();
          // A ship that targets this one while firing either weapon group gets held, which can
          // keep it listed after its own signal is gone. Ships already held are passed over,
          // because holding again would restart the hold timer on each display pass for as long as
          // they fire.
          if (!contact.held && theirTargeting != nullptr && theirTargeting->GetTarget() == self &&
              (control->firePrimary || control->fireSecondary)) {
            toHold.push_back(handle);
          }
        }
        break;
      default:
        break;
    }
    displayContacts_.push_back(contact);
  }
  // Held without telling the targeting, once the map walk is over.
  for (const GameObjectHandle& handle : toHold) maps_.HoldContact(handle);
}

RadarDisplayRenderer* SensorContactsComponent::SceneRenderer() const {
  const auto* scene = LookupInterface<ISceneServices>();
  return scene != nullptr ? scene->GetRadarDisplayRenderer() : nullptr;
}

// Can be called every frame: it does its work when there is no current attachment or the scene has
// another renderer, and otherwise just answers the renderer in use.
RadarDisplayRenderer* SensorContactsComponent::AttachDisplay() {
  RadarDisplayRenderer* renderer = SceneRenderer();
  // A renderer that went with its pipeline took its sources with it.
  if (renderer != attachedTo_) attachedTo_ = nullptr;
  if (renderer != nullptr && attachedTo_ == nullptr) {
    // These fields are filled only on a new attachment. A change of item scope therefore needs
    // DetachDisplay first, as UpdateRadarDisplay does once new item data has loaded.
    display_.resourceContext = displayItem_.Scope();
    display_.sizeScale = settings_.sizeScale;
    display_.luminanceFactor = settings_.luminanceFactor;
    renderer->AttachSource(&display_);
    attachedTo_ = renderer;
  }
  return attachedTo_;
}

void SensorContactsComponent::DetachDisplay() {
  if (attachedTo_ == nullptr) return;
  // If the scene has another renderer by now, or none, the old one may be destroyed and
  // attachedTo_ dangling. The pointer is then compared and cleared, but not called through.
  if (SceneRenderer() == attachedTo_) {
    attachedTo_->DetachSource(&display_);
  }
  attachedTo_ = nullptr;
  display_.resourceContext = nullptr;
}

bool SensorContactsComponent::LinkDisplay(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr || attachedTo_ == nullptr || !displayEnabled_ || ViewMode() != 1) return false;
  // The same guard against a renderer that has gone: attachedTo_ is called only while it is still
  // the scene's renderer.
  if (SceneRenderer() != attachedTo_) return false;
  const GameObjectHandle self = GetOwnerHandle();
  // Capped at the list's capacity, so a count larger than the list can store does not lead to
  // reads past its last entry.
  const int32_t count = views->Count() < FrameViewList::kCapacity ? views->Count() : FrameViewList::kCapacity;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    // Submits once per view, so a ship shown in two views has the same display_ submitted twice.
    // Views of other ships are passed over.
    if (entry.scene != nullptr && ViewEntryOwnedBy(&entry, self)) attachedTo_->Submit(entry.scene, &display_);
  }
  return false;
}

bool SensorContactsComponent::UpdateRadarDisplay(float dt) {
  AttachDisplay();
  if (!displayEnabled_ || ViewMode() != 1) return false;
  // A new display item whose data has loaded: attached again with it, so
  // every view's batch finds its textures in the new scope.
  if (displayItem_.TakeLoaded() && attachedTo_ != nullptr) {
    DetachDisplay();
    AttachDisplay();
  }
  inSupercruise_ = LookupInterface<ISupercruise>() != nullptr;
  oMatrix44 own = oMatrix44::Identity();
  // Without an own transform nothing can be placed relative to the ship, so the pass ends here and
  // display_ keeps its previous content.
  if (!LocationTransformOf(GetOwnerHandle(), &own)) return false;
  RadarDisplayFrame frame;
  frame.dt = dt;
  frame.scaleRange = DisplayScaleRange(own, &frame.mode);
  frame.ecmJammed = ecmJammed_;
  frame.ecmRange = ecmRange_;
  for (ISensorSource* source : LiveSources()) {
    if (source != nullptr && source->IsActive()) {
      frame.anySourceActive = true;
      break;
    }
  }
  frame.radarScalar = radarScalarSource_;
  frame.currentRange = range_.CurrentRange();
  // With an empty table, Count() - 1 would index outside it, so the frame keeps its default steps.
  // With four steps the values are those at index 0 and index 3.
  if (range_.Count() != 0) {
    frame.firstStep = range_.Table()[0];
    frame.lastStep = range_.Table()[range_.Count() - 1];
  }
  // The scene's view state chooses the display's frame; without one, or
  // before anything has given frame A, the display follows the cockpit
  // frame. No location object is named "Location" here, so frame A is
  // taken as it is.
  const auto* scene = LookupInterface<ISceneServices>();
  const ViewStateRecord* viewState = scene != nullptr ? scene->GetViewState() : nullptr;
  const bool drawFrameA = frameASet_ && viewState != nullptr && viewState->Flags() == 0;
  SetRadarTransforms(display_, drawFrameA, frameA_, frameB_, own, nullptr);
  FillRadarDisplayValues(display_, settings_, frame);
  if (inSupercruise_) AddDisplayBodies(frame.scaleRange, frame.mode);
  if (nearbyEnabled_) {
    RadarRocksInShipFrame(nearby_.Objects(), own, &nearbyRocks_);
    AddRadarRockEntries(display_, settings_, nearbyRocks_.data(), static_cast<uint32_t>(nearbyRocks_.size()),
                        range_.CurrentRange(), frame.scaleRange, frame.mode, symbolVariants_,
                        [this] { return random_.IntRange(0, 4); });
  }
  GatherDisplayContacts(own);
  GameObjectHandle target;
  if (const auto* targeting = LookupInterface<ITargeting>()) target = targeting->GetWeaponsTarget();
  const RadarContactTally tally = AddRadarContactEntries(
      display_, settings_, displayContacts_.data(), static_cast<uint32_t>(displayContacts_.size()), frame.scaleRange,
      frame.mode, ecmJammed_, target.IsShutdownRT(), [this] { return static_cast<float>(random_.NextDouble()); });
  shownContacts_ = tally.shownContacts;
  armedShips_ = tally.armedShips;
  // Has to stay behind the body, rock and contact entries. Run any earlier, it would take the
  // markers of entries still to be added for untouched ones and remove them.
  RemoveUntouchedMarkers(display_.Markers());
  return false;
}

void SensorContactsComponent::KeepDisplaySystem() {
  // Looked up once and then kept. A ship without a location at activation gets another try from
  // each AddDisplayBodies, until the system is found.
  if (system_) return;
  auto* kilnstar = LookupInterface<IKilnstar>();
  const auto* location = LookupInterface<ILocation>();
  if (kilnstar == nullptr || location == nullptr) return;
  const BodyFrameLocation at = location->GetLocation();
  if (at.IsSet()) system_ = kilnstar->FindStarSystem(at.System());
}

void SensorContactsComponent::AddDisplayBodies(float scaleRange, int32_t mode) {
  KeepDisplaySystem();
  auto* kilnstar = LookupInterface<IKilnstar>();
  const auto* location = LookupInterface<ILocation>();
  if (!system_ || kilnstar == nullptr || location == nullptr) return;
  const auto* locations = LookupInterface<ISystemLocations>();
  displayBodies_.clear();
  // The exploration data and body records come from ownerHandle_, the pilot stored in OnActivated,
  // and not from the ship that GetOwnerHandle names.
  GatherRadarBodies(
      *system_.Get(), location->GetLocation(), ownerHandle_.GetInterfacePlain<IExplorationData>(),
      ownerHandle_.GetInterfacePlain<IPilotBodyRecords>(),
      [kilnstar](const SystemBody& body) { return kilnstar->ApproachRadius(body); }, &displayBodies_);
  uint64_t destination = 0;
  // The separate flag says whether there is a destination, so the 0 in destination need not stand
  // for "none".
  const bool hasDestination = RadarDestination(locations, &destination);
  AddRadarBodyEntries(display_, settings_, displayBodies_.data(), static_cast<uint32_t>(displayBodies_.size()),
                      scaleRange, mode, hasDestination, destination);
}

bool SensorContactsComponent::IsLocalPlayerShip() const {
  const auto* control = LookupInterface<IShipControl>();
  return control != nullptr && control->IsPilotedByLocalPlayer();
}

void SensorContactsComponent::UpdateRange(float dt) {
  const bool local = IsLocalPlayerShip();
  CockpitAlertConditions* sounds = nullptr;
  if (local) {
    if (const auto* audio = LookupInterface<IShipAudio>()) {
      sounds = audio->GetAlertConditionsObject().GetInterfacePlain<CockpitAlertConditions>();
    }
    const IShipControl* control = LookupInterface<IShipControl>();
    // Signed on purpose: with an empty table count - 1 is -1 and the range-up test fails, where an
    // unsigned value would wrap to a huge limit. With four steps, a request up at index 3 or down
    // at index 0 is ignored and makes no sound.
    const auto count = static_cast<int32_t>(range_.Count());
    if (control->rangeUpRequest && range_.Index() < count - 1) {
      range_.Select(static_cast<uint32_t>(range_.Index() + 1), true);
      if (sounds != nullptr) sounds->OnRangeStepUp();
    }
    if (control->rangeDownRequest && range_.Index() > 0) {
      range_.Select(static_cast<uint32_t>(range_.Index() - 1), true);
      if (sounds != nullptr) sounds->OnRangeStepDown();
    }
  }
  // Advance stands first so that the range moves on every ship. With the operands swapped, the
  // short circuit would stop it wherever there are no cockpit sounds.
  if (range_.Advance(dt) && sounds != nullptr) sounds->OnRangeChangeFinished();
}

bool SensorContactsComponent::FindNearestHostile(oVector4* position, oVector4* velocity, GameObjectHandle* handle,
                                                 bool jitter) const {
  oVector4 own;
  float best = FLT_MAX;
  // Distances are compared squared, and jitter adds up to 500 squared, or 250000. A ship at 300 m
  // counts as 90000 plain but as much as 340000 with jitter, and can then lose to one at 500 m
  // that drew little. If the own position is unknown, best stays at FLT_MAX.
  if (OwnPosition(&own)) maps_.FindNearestHostile(own, jitter, world_, position, velocity, handle, &best);
  // The visual sensor may know a nearer ship.
  if (const auto* visual = LookupInterface<IVisualSensor>()) {
    // Receives the best distance so far along with the outputs, so a visual contact replaces the
    // radar's choice only when it is nearer.
    visual->FindNearerVisualContact(position, velocity, handle, jitter, &best);
  }
  // The answer is read from the handle itself, which the maps leave as it came when they choose no
  // ship. It therefore needs to be empty on entry.
  return handle->IsShutdownRT();
}

// Unlike the holds made while gathering display contacts, this one also notifies the targeting.
void SensorContactsComponent::HoldContact(const GameObjectHandle& handle) {
  maps_.HoldContact(handle);
  if (auto* targeting = LookupInterface<ITargeting>()) targeting->NotifyContactHeld(handle, kHeldNotifyValue);
}

void SensorContactsComponent::DecoyIncomingMissiles(float probability) {
  // Each missile aimed at the ship draws its own number, so 0.25 breaks about one lock in four and
  // 0 breaks none. The count of broken locks is dropped.
  maps_.DecoyIncomingMissiles(GetOwnerHandle(), probability, world_);
}

ContactCategory SensorContactsComponent::ClassifyContact(const oVector4& offset, const RadarContact& value,
                                                         const GameObjectHandle& handle) const {
  const bool valid = handle.IsShutdownRT();
  bool munitionFlag = false;
  if (value.kind == ContactKind::kMissile && valid) {
    if (const auto* munition = handle.GetInterfacePlain<IMunition>()) munitionFlag = munition->GetFlag() != 0;
  }
  // Only the length of the offset is used, so it may be given in ship or world axes: a rotation
  // does not change it.
  const float distance = Length3f(offset);
  return ClassifyContactValue(value.kind, value.relation, valid, munitionFlag, ecmJammed_, distance, ecmRange_);
}

IGroupController* SensorContactsComponent::GetSelectedTargetGroup() const {
  if (!selectedTarget_.IsGoingLiveOrLater()) return nullptr;
  return selectedTarget_.GetInterfacePlain<IGroupController>();
}

bool SensorContactsComponent::IsInSelectedTargetGroup(const GameObjectHandle& object) const {
  const IGroupController* group = GetSelectedTargetGroup();
  if (group == nullptr) return false;
  const GroupMemberSet& members = group->GetMembers();
  // A group without members is answered before any search. No selected target, or one that is not
  // a group, has already given false above.
  return members.Count() != 0 && members.Find(object) != nullptr;
}

SensorContactCounts SensorContactsComponent::GetContactCounts() const {
  const auto count = [](const RadarContactMap& map) { return static_cast<int32_t>(map.Count()); };
  return {count(maps_.contactMap), count(maps_.shipContacts), count(maps_.hostileShips), count(maps_.hostileWeapons)};
}

const RadarSettings* SensorContactsComponent::GetPrimarySourceSettings() const {
  // Its own list: a query during the cycle must not refill the cycle's.
  std::vector<ISensorSource*> live;
  for (const GameObjectHandle& handle : sources_) {
    live.push_back(handle.IsGoingLiveOrLater() ? handle.GetInterfacePlain<ISensorSource>() : nullptr);
  }
  return PrimarySourceSettings(live.data(), static_cast<uint32_t>(live.size()));
}

float SensorContactsComponent::ObjectWorld::DistanceTo(const GameObjectHandle& handle) const {
  oVector4 own;
  oVector4 theirs;
  // A distance of 0 also stands for "unknown", when either end has no position. A newly held
  // contact without a location is thus listed at distance 0.
  if (!owner_->OwnPosition(&own) || !LocationPositionOf(handle, &theirs, nullptr)) return 0.0f;
  return Length3f(theirs - own);
}

bool SensorContactsComponent::ObjectWorld::RelationOf(const GameObjectHandle& handle, float* relation) const {
  // The object must have faction relations of its own. The ship's may be missing, and are passed
  // to the rule as null in that case.
  if (!handle.IsShutdownRT() || handle.GetInterfacePlain<IFactionRelations>() == nullptr) return false;
  const GameObjectHandle own = owner_->GetOwnerHandle();
  *relation = ContactRelationRule(handle, own, owner_->LookupInterface<IFactionRelations>(), owner_);
  return true;
}

bool SensorContactsComponent::ObjectWorld::WeaponTargetOf(const GameObjectHandle& handle,
                                                          GameObjectHandle* target) const {
  // The missile interface is asked first, so an object offering both answers with its missile
  // target. On false the output is left untouched.
  if (const auto* missile = handle.GetInterfacePlain<IMissile>()) {
    *target = missile->GetTarget();
    return true;
  }
  if (const auto* drone = handle.GetInterfacePlain<IDrone>()) {
    *target = drone->GetTarget();
    return true;
  }
  return false;
}

GameObjectHandle SensorContactsComponent::ObjectWorld::ParentOf(const GameObjectHandle& handle) const {
  return GameObject::ParentHandleOf(handle);
}

bool SensorContactsComponent::ObjectWorld::LocationOf(const GameObjectHandle& handle, oVector4* position,
                                                      oVector4* velocity) const {
  return LocationPositionOf(handle, position, velocity);
}

float SensorContactsComponent::ObjectWorld::Uniform01() const {
  // The same generator feeds the plane effect, the rock symbols and the contact entries. One more
  // draw anywhere shifts all later results of a run with the same seed.
  return static_cast<float>(owner_->random_.NextDouble());
}

bool SensorContactsComponent::ObjectWorld::MissileTargetOf(const GameObjectHandle& handle,
                                                           GameObjectHandle* target) const {
  // Liveness is tested before the interface is asked for, a step WeaponTargetOf does not take.
  if (!handle.IsGoingLiveOrLater()) return false;
  const auto* missile = handle.GetInterfacePlain<IMissile>();
  if (missile == nullptr) return false;
  *target = missile->GetTarget();
  return true;
}

void SensorContactsComponent::ObjectWorld::BreakLock(const GameObjectHandle& handle) const {
  if (auto* missile = handle.GetInterfacePlain<IMissile>()) missile->BreakLock();
}

namespace {

// A module is seen by its ship's signature.
const ISignature* SignatureSeenFor(const GameObjectHandle& target) {
  GameObjectHandle source = target;
  // A module without a ship replaces the source with an unset handle, which gives no signature and
  // so, in both callers, a strength of 0.
  if (const auto* module = target.IsSet() ? target.GetInterfacePlain<IModule>() : nullptr) source = module->GetShip();
  return source.IsSet() ? source.GetInterfacePlain<ISignature>() : nullptr;
}

}  // namespace

float SensorContactsComponent::SignalStrengthOf(const GameObjectHandle& target, float distance) const {
  const ISignature* signature = SignatureSeenFor(target);
  const RadarSettings* settings = GetPrimarySourceSettings();
  // A strength of 0 covers three cases: a signal that works out as 0, a target without a
  // signature, and no live source to give the settings.
  if (signature == nullptr || settings == nullptr) return 0.0f;
  return SignalStrength(distance, signature, settings);
}

// Takes the range and exponent from the caller instead of the primary source, so it can give a
// strength even when no source is live.
float SensorContactsComponent::SignalStrengthUnder(const GameObjectHandle& target, float distance,
                                                   const float* referenceRange, float exponent) const {
  const ISignature* signature = SignatureSeenFor(target);
  if (signature == nullptr || referenceRange == nullptr) return 0.0f;
  return SignalStrength(distance, signature, referenceRange, exponent);
}
