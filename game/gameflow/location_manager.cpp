/*
 * Holds locations in numbered slots, each with a container object, a location object under it and
 * a table of named delays, and moves the game from one slot to another. PrepareLocation creates a
 * slot's objects but holds them back from going live. GotoLocation merely records the wanted
 * switch; the announce pass tells the listeners of both locations, and the switch pass then sends
 * the departure and arrival, changes current_ and clears what was left. A location reached in slot
 * 2 ends up in slot 0, so slot 2 is free for the next one.
 */
#include "game/gameflow/location_manager.h"

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/platform/scoped_lock.h"

namespace {

const UpdatePass<LocationManager, &LocationManager::announceSlot_, float, &LocationManager::AnnounceUpdate>
    kAnnouncePass;
const UpdatePass<LocationManager, &LocationManager::switchSlot_, float, &LocationManager::SwitchUpdate> kSwitchPass;

// Relies on the replication states being numbered in the order an object passes through them.
bool AtLeast(const GameObjectHandle& handle, int32_t state) { return handle.GetState() >= state; }

void AppendReason(oStringA* report, const oStringA& text) {
  if (report == nullptr) return;
  // The separator goes in only between reasons, so a single reason stands alone.
  if (!report->IsEmpty()) report->AppendCString("\n---\n");
  *report += text;
}

// "<what> <debug name> state=<n> delay=<the object's reasons>".
oStringA NotReadyText(const char* what, const GameObjectHandle& handle) {
  oStringA text(what);
  text.AppendCString(" ");
  text += handle.GetDebugName();
  text.AppendCString(" state=");
  text.AppendInt(handle.GetState());
  text.AppendCString(" delay=");
  GameObject* object = GameObject::FromHandle(handle);
  text += object != nullptr ? object->ReadinessText() : oStringA("[object not present]");
  return text;
}

// Every transition listener the object registers hears the event.
class TransitionVisitor final : public ServiceVisitor {
 public:
  explicit TransitionVisitor(const LocationTransitionEvent& event) : event_(event) {}
  void Visit(void* implementation) override {
    DeliverTransitionEvent(*static_cast<ILocationTransitionListener*>(implementation), event_);
  }

 private:
  // Held by reference, which is enough because the visitor lives no longer than the enumeration in
  // SendTransitionEvent.
  const LocationTransitionEvent& event_;
};

void SendTransitionEvent(const GameObjectHandle& target, const LocationTransitionEvent& event) {
  GameObject* object = GameObject::FromHandle(target);
  if (object == nullptr) return;
  TransitionVisitor visitor(event);
  object->OwnEnumerator()->Enumerate(InterfaceIdFor<ILocationTransitionListener>(), &visitor);
}

}  // namespace

// --- Delay tokens --------------------------------------------------------------------

LocationDelayToken::LocationDelayToken(std::shared_ptr<LocationDelayTable> table, const oStringA& name)
    : table_(std::move(table)), name_(name) {
  // The token shares ownership of the table, so it can outlive the manager and still lock it here
  // and in the destructor.
  oScopedLock<oSpinLock> guard(table_->lock);
  auto* node = table_->names.FindOrInsert(name_);
  // Tokens with the same name share one node but are counted one by one within it.
  if (node != nullptr) node->value.FindOrInsert(this);
}

LocationDelayToken::~LocationDelayToken() {
  oScopedLock<oSpinLock> guard(table_->lock);
  auto* node = table_->names.Find(name_);
  // The name is gone if the manager was destroyed first and emptied the table.
  if (node == nullptr) return;
  node->value.Erase(this);
  // The name must leave with its last token, because DescribeDelays counts names and an empty node
  // would still hold the location back.
  if (node->value.Count() == 0) table_->names.Erase(name_);
}

void DeliverTransitionEvent(ILocationTransitionListener& listener, const LocationTransitionEvent& event) {
  // A transition that has not started is a preparation, whatever announce says. Once started,
  // announce separates the notice given beforehand from the switch itself.
  if (!event.started) {
    if (event.isSource) {
      listener.PreparedAsSource(event.other);
    } else {
      listener.PreparedAsTarget(event.other);
    }
  } else if (!event.announce) {
    if (event.isSource) {
      listener.DepartedTo(event.other);
    } else {
      listener.ArrivedFrom(event.other);
    }
  } else if (event.isSource) {
    listener.DepartureAnnounced(event.other);
  } else {
    listener.ArrivalAnnounced(event.other);
  }
}

// --- The manager ---------------------------------------------------------------------

LocationManager::LocationManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LocationManager::~LocationManager() {
  SubscriberSlot::UnsubscribeFrameUpdate(announceSlot_, kAnnouncePass);
  SubscriberSlot::UnsubscribeFrameUpdate(switchSlot_, kSwitchPass);
  // Tokens still held keep their table; they find it empty.
  for (LocationSlot& slot : slots_) {
    {
      // The lock is needed even here, since tokens held elsewhere may be released at the same
      // time.
      oScopedLock<oSpinLock> guard(slot.delays->lock);
      slot.delays->names.ClearReleasingKeys();
    }
    slot.container.Reset();
    slot.location.Reset();
  }
}

void LocationManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationManager>(registry, this, clearing);
  const InterfaceId ids[kEventHubCount] = {InterfaceIdFor<LocationFrameEventHub>(),
                                           InterfaceIdFor<LocationLateFrameEventHub>()};
  for (uint32_t i = 0; i < kEventHubCount; ++i) registry.Register(ids[i], clearing ? nullptr : &eventHubs_[i]);
}

void LocationManager::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(announceSlot_, kAnnouncePass);
  SubscriberSlot::UnsubscribeFrameUpdate(switchSlot_, kSwitchPass);
  // A switch still waiting is forgotten, not resumed on the next activation; GotoLocation has to
  // be called again.
  announcePending_ = switchPending_ = false;
}

ISpaceLocationAdmin* LocationManager::AdminOf(uint32_t slot) const {
  // The modulo keeps the index inside the array. Callers test the result, as a slot may have no
  // container.
  return (slots_[slot % kSlotCount].container).GetInterfacePlain<ISpaceLocationAdmin>();
}

void LocationManager::SetGoLiveWhenReady(const LocationSlot& slot) {
  // Lifts the hold that PrepareLocation put on both objects, without forcing them live as
  // StartLocation does.
  if (slot.container.IsSet()) slot.container.SetGoLiveFlag(true);
  if (slot.location.IsSet()) slot.location.SetGoLiveFlag(true);
}

GameObjectHandle LocationManager::ContainerParent() const {
  GameObject* owner = GetOwner();
  if (owner == nullptr) return GameObjectHandle();
  const InterfaceId kilnstar = InterfaceIdFor<IKilnstar>();
  // The nearest holder above the owner is preferred. Failing that, the direct children of the root
  // are searched, and an empty handle is the last resort.
  if (GameObject* holder = GameObject::FindUpwardsWithInterface(owner, kilnstar)) return holder->Handle();
  for (GameObject* child : owner->GetRoot()->Children()) {
    if (child->LookupInterface(kilnstar) != nullptr) return child->Handle();
  }
  return GameObjectHandle();
}

void LocationManager::PrepareLocation(uint32_t slot, const char* prototypeName, bool startNow,
                                      ILocationPreparedListener* const* listeners, uint32_t listenerCount,
                                      uint32_t sceneValue) {
  if (slot >= kSlotCount) return;
  LocationSlot& entry = slots_[slot];
  // Whatever the slot still holds is killed first; overwriting the handles alone would leave the
  // old objects behind with no slot to clear them.
  if (entry.location.GetState() > NetObjectRecord::kNoObject) ClearLocation(slot);
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  // The container comes first because the location is created as its child.
  entry.container = spawner->CreateObject("LocationContainer", false, ContainerParent());
  // The hold keeps the object from going live by itself until StartLocation or the switch pass
  // releases it.
  if (entry.container.IsSet()) entry.container.SetGoLiveFlag(false);
  entry.location = spawner->CreateObject(prototypeName, false, entry.container);
  if (entry.location.IsSet()) entry.location.SetGoLiveFlag(false);

  // Listeners get the location before the prepared events and before any start, while it is still
  // held back. A null list or a null entry is skipped.
  for (uint32_t i = 0; listeners != nullptr && i < listenerCount; ++i) {
    if (listeners[i] != nullptr) listeners[i]->OnLocationPrepared(*this, entry.location);
  }
  // With no valid current slot there is nothing to depart from, so no prepared events are sent.
  if (current_ < kSlotCount) LinkLocations(slots_[current_].location, entry.location, false, false);
  if (auto* model = entry.location.GetInterfacePlain<IItemModel>()) model->SetSceneValue(sceneValue);
  if (startNow) StartLocation(slot);
}

void LocationManager::LinkLocations(const GameObjectHandle& from, const GameObjectHandle& to, bool started,
                                    bool announce) {
  // An object made here keeps the Constructing state while its variables
  // are assigned (until it goes live), so a made object counts.
  if (!AtLeast(from, NetObjectRecord::kConstructing) || !AtLeast(to, NetObjectRecord::kConstructing)) return;
  // Both ends hear the event or neither does. The source goes first, and each is given the handle
  // of the other.
  SendTransitionEvent(from, LocationTransitionEvent{to, true, started, announce});
  SendTransitionEvent(to, LocationTransitionEvent{from, false, started, announce});
}

void LocationManager::ClearLocation(uint32_t slot) {
  if (slot >= kSlotCount) return;
  LocationSlot& entry = slots_[slot];
  if (AtLeast(entry.location, NetObjectRecord::kAwaitingReadyToGoLive)) {
    // The admin is reached through the container, so it has to be told before the container is
    // killed and its handle reset.
    if (ISpaceLocationAdmin* admin = AdminOf(slot)) admin->SetState(kClearedState);
  }
  if (GameObject::FromHandle(entry.container) != nullptr) entry.container.KillObject(kKillReason);
  if (GameObject::FromHandle(entry.location) != nullptr) entry.location.KillObject(kKillReason);
  entry.container.Reset();
  entry.location.Reset();
}

void LocationManager::StartLocation(uint32_t slot) {
  if (slot >= kSlotCount) return;
  // The container goes live ahead of the location that hangs under it.
  if (GameObject* container = GameObject::FromHandle(slots_[slot].container)) container->GoLive();
  if (GameObject* location = GameObject::FromHandle(slots_[slot].location)) location->GoLive();
}

bool LocationManager::ReportNotReady(uint32_t slot, oStringA* report) const {
  const LocationSlot& entry = slots_[slot % kSlotCount];
  // Only the first obstacle is reported: a container that is not ready hides the state of its
  // location.
  if (!AtLeast(entry.container, NetObjectRecord::kReadyToGoLive)) {
    AppendReason(report, NotReadyText("Location container", entry.container));
    return false;
  }
  if (!AtLeast(entry.location, NetObjectRecord::kReadyToGoLive)) {
    AppendReason(report, NotReadyText("Location", entry.location));
    return false;
  }
  return true;
}

bool LocationManager::IsLocationReady(uint32_t slot, const char* ignoredDelayName, oStringA* report) {
  if (slot >= kSlotCount) return false;
  const LocationSlot& entry = slots_[slot];
  // Delays hold back a location that is waiting; they no longer count once both objects are live.
  if (entry.container.IsLive() && entry.location.IsLive()) return true;
  // Called for the report alone, as the states are tested again below. Delays are added to the
  // report only when both objects are ready, because the test stops at the first failure.
  ReportNotReady(slot, report);
  return AtLeast(entry.container, NetObjectRecord::kReadyToGoLive) &&
         AtLeast(entry.location, NetObjectRecord::kReadyToGoLive) && !DescribeDelays(slot, ignoredDelayName, report);
}

bool LocationManager::DescribeDelays(uint32_t slot, const char* ignoredName, oStringA* report) const {
  const LocationDelayTable& table = *slots_[slot % kSlotCount].delays;
  oScopedLock<oSpinLock> guard(table.lock);
  const oStringA ignored(ignoredName != nullptr ? ignoredName : "");
  // Names are counted, not tokens. With two tokens "dock" and one "scan", n is 2; ignoring "dock"
  // leaves 1, so the location is still delayed and the text reads "LocationDelays 1xscan".
  uint32_t n = table.names.Count();
  if (ignoredName != nullptr && table.names.Find(ignored) != nullptr) --n;
  if (n == 0) return false;
  if (report != nullptr) {
    oStringA text("LocationDelays");
    for (const auto* node = table.names.First(); node != nullptr; node = table.names.Next(node)) {
      if (ignoredName != nullptr && node->key == ignored) continue;
      text.AppendCString(" ");
      text.AppendUInt(node->value.Count());
      text.AppendCString("x");
      text += node->key;
    }
    AppendReason(report, text);
  }
  return true;
}

// The delay lasts until the last copy of the token is released. When a token is replaced, the new
// one is entered before the old one goes, so a repeated name on the same slot stays in the table
// throughout.
void LocationManager::AddDelay(LocationDelay* token, uint32_t slot, const char* name) {
  if (token == nullptr || slot >= kSlotCount) return;
  *token = std::make_shared<LocationDelayToken>(slots_[slot].delays, oStringA(name != nullptr ? name : ""));
}

void LocationManager::GotoLocation(uint32_t kind, bool clearPrevious, GameObjectHandle* leftLocation) {
  // A second call before the switch pass has run replaces the first request.
  pendingKind_ = kind;
  pendingClearPrevious_ = clearPrevious;
  // The handle is given out now because the switch may reset the slot. Kind 0 leaves slot 1, kind
  // 1 leaves slot 0, and kind 2 leaves whichever of the two is current; other kinds leave the
  // output untouched.
  if (leftLocation != nullptr) {
    if (kind == 0) {
      *leftLocation = slots_[1].location;
    } else if (kind == 1) {
      *leftLocation = slots_[0].location;
    } else if (kind == 2) {
      *leftLocation = current_ == 1 ? slots_[1].location : slots_[0].location;
    }
  }
  announcePending_ = true;
  switchPending_ = true;
  SubscriberSlot::SubscribeFrameUpdate(announceSlot_, kAnnouncePass);
  SubscriberSlot::SubscribeFrameUpdate(switchSlot_, kSwitchPass);
}

bool LocationManager::AnnounceUpdate(float) {
  if (!announcePending_) return true;
  // If either slot is out of range nobody is told, but the flag is still cleared below, as the
  // switch pass waits for it.
  if (current_ < kSlotCount && pendingKind_ < kSlotCount) {
    LinkLocations(slots_[current_].location, slots_[pendingKind_].location, true, true);
  }
  announcePending_ = false;
  return true;
}

bool LocationManager::SwitchUpdate(float) {
  if (!switchPending_) return true;
  // Holds the switch back until the announcement is out, whichever pass happens to run first.
  if (announcePending_) return false;
  switch (pendingKind_) {
    case 0:
      // The events must go out before the clearing, since LinkLocations needs both objects to
      // exist.
      LinkLocations(slots_[1].location, slots_[0].location, true, false);
      current_ = 0;
      ClearLocation(1);
      break;
    case 1:
      LinkLocations(slots_[0].location, slots_[1].location, true, false);
      current_ = 1;
      // Slot 0 can be kept alive here so that a later switch of kind 0 can return to it.
      if (pendingClearPrevious_) ClearLocation(0);
      SetGoLiveWhenReady(slots_[1]);
      break;
    case 2:
      if (current_ < kSlotCount) LinkLocations(slots_[current_].location, slots_[2].location, true, false);
      current_ = 0;
      // Both slots are emptied before the handles move in; clearing slot 0 afterwards would kill
      // the location just reached.
      ClearLocation(0);
      ClearLocation(1);
      SetGoLiveWhenReady(slots_[2]);
      // Only the two handles move over; each slot keeps its own delay table.
      slots_[0].container = slots_[2].container;
      slots_[0].location = slots_[2].location;
      slots_[1].container.Reset();
      slots_[1].location.Reset();
      // Reset without killing, since slot 0 now refers to the same objects. A handle left here
      // would let a later ClearLocation(2) kill the location in use.
      slots_[2].container.Reset();
      slots_[2].location.Reset();
      break;
    // Any other kind changes no slot, but the request still counts as handled.
    default:
      break;
  }
  switchPending_ = false;
  return true;
}

void LocationManager::CancelTransition() {
  // Destinations in slots 1 and 2 are killed, and slot 0 becomes current again whatever was
  // current before.
  ClearLocation(1);
  ClearLocation(2);
  if (AtLeast(slots_[0].location, NetObjectRecord::kAwaitingReadyToGoLive)) SetGoLiveWhenReady(slots_[0]);
  current_ = 0;
}

void LocationManager::GetLocation(GameObjectHandle* out, uint32_t slot) const {
  // An unknown slot leaves out unchanged, so callers start with an empty handle.
  if (out != nullptr && slot < kSlotCount) *out = slots_[slot].location;
}

void LocationManager::GetNearestLocation(GameObjectHandle* out, const BodyFrameLocation& position,
                                         LocationRelativePosition* relative) {
  if (out == nullptr) return;
  const bool first = AtLeast(slots_[0].location, NetObjectRecord::kAwaitingReadyToGoLive);
  const bool spare = AtLeast(slots_[2].location, NetObjectRecord::kAwaitingReadyToGoLive);
  auto* kilnstar = LookupInterface<IKilnstar>();
  // A comparison needs both locations far enough along and both admins at hand; otherwise the
  // choice falls to the simpler rules below, which leave relative unwritten.
  if (first && spare && kilnstar != nullptr && AdminOf(0) != nullptr && AdminOf(2) != nullptr) {
    LocationRelativePosition from[2];
    const uint32_t slots[2] = {0, 2};
    for (uint32_t i = 0; i < 2; ++i) {
      const BodyFrameLocation record = AdminOf(slots[i])->GetLocation();
      from[i].distance = kilnstar->DistanceBetween(record.ToReference(), position.ToReference(), &from[i].direction);
    }
    // This indexes slots, not slots_: with slot 0 at 500 and slot 2 at 300, nearest is 1 and
    // slots[1] picks slot 2. A tie also goes to slot 2.
    const uint32_t nearest = from[1].distance <= from[0].distance ? 1 : 0;
    *out = slots_[slots[nearest]].location;
    if (relative != nullptr) *relative = from[nearest];
    return;
  }
  // Slot 2 answers when it alone is far enough along. In the remaining cases slot 0 is returned,
  // even if it is empty.
  if (spare && !first) {
    *out = slots_[2].location;
    return;
  }
  *out = slots_[0].location;
}

void LocationManager::CreateObjectAt(uint64_t objectId, uint64_t locationAddress, const char* prototypeName,
                                     const ObjectParamBits& params, uint32_t a, uint32_t b) {
  // Both slots are tried without stopping at the first match, so two containers at the same
  // address each get the call. If no address matches, the request is dropped.
  for (uint32_t slot : {0u, 2u}) {
    ISpaceLocationAdmin* admin = AdminOf(slot);
    if (admin != nullptr && admin->GetLocation().bodyAddress == locationAddress) {
      admin->CreateObject(objectId, prototypeName, params, a, b);
    }
  }
}

void LocationManager::QueueObjectAt(uint64_t objectId, uint64_t locationAddress, const char* prototypeName,
                                    const ObjectParamBits& params, uint32_t a, uint32_t b) {
  // Slots are chosen as in CreateObjectAt, but the admin keeps the request for a later
  // CreateQueuedObjects.
  for (uint32_t slot : {0u, 2u}) {
    ISpaceLocationAdmin* admin = AdminOf(slot);
    if (admin != nullptr && admin->GetLocation().bodyAddress == locationAddress) {
      admin->QueueObject(objectId, prototypeName, params, a, b);
    }
  }
}

void LocationManager::CreateQueuedObjects() {
  // Covers the same two slots that QueueObjectAt can fill, without comparing addresses.
  for (uint32_t slot : {0u, 2u}) {
    if (ISpaceLocationAdmin* admin = AdminOf(slot)) admin->CreateQueuedObjects();
  }
}

void LocationManager::SetSlotEventFlag(uint32_t slot, bool flag) {
  if (slot >= kSlotCount) return;
  // Does nothing when the container offers no event hub, so the flag is not remembered for a
  // container made later.
  if (auto* hub = slots_[slot].container.GetInterfacePlain<ILocationEventHub>()) hub->SetFlag(flag);
}

bool LocationManager::GetSlotEventFlag(uint32_t slot) const {
  // A container that is not far enough along reads as false, even if SetSlotEventFlag has already
  // reached its hub.
  if (slot >= kSlotCount || !AtLeast(slots_[slot].container, NetObjectRecord::kAwaitingReadyToGoLive)) return false;
  const auto* hub = slots_[slot].container.GetInterfacePlain<ILocationEventHub>();
  return hub != nullptr && hub->GetFlag();
}
