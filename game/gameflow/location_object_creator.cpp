/*
 * Makes objects for the space stations of the owner's star system, either those within a set
 * distance or all of them, and reports the ones that are slow to go live. ScanUpdate drops entries
 * whose objects are gone, then ScanStations hands unlisted stations to SpawnStation, which adds
 * them to stations_. A scan that made a station starts WaitUpdate, a second frame update that
 * watches the same list and leaves once a check finds nothing still waiting. Both updates change
 * the list without a lock, so they must run on one thread.
 */
#include "game/gameflow/location_object_creator.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/mining.h"

namespace {

const UpdatePass<LocationObjectCreator, &LocationObjectCreator::scanSlot_, float, &LocationObjectCreator::ScanUpdate>
    kScanPass;
const UpdatePass<LocationObjectCreator, &LocationObjectCreator::waitSlot_, float, &LocationObjectCreator::WaitUpdate>
    kWaitPass;

// Accepts a null object, so callers can pass the result of GameObject::FromHandle straight in and
// test only the interface.
template <class I>
I* OwnInterface(GameObject* object) {
  return object != nullptr ? static_cast<I*>(object->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

// Two upper-case hexadecimal digits a byte.
void AppendHex(oStringA* out, const oStringA& text) {
  // The cast to uint8_t keeps bytes above 0x7F at two digits; a signed char would be widened to
  // FFFFFFE9 instead of E9. The text "a=b" becomes 613D62, so the reason cannot break the query's
  // own "&" and "=" marks.
  for (int32_t i = 0; i < text.Length(); ++i) {
    *out += oStringA::FromFormat("%02X", static_cast<unsigned>(static_cast<uint8_t>(text.Text()[i])));
  }
}

// "&<T><state>=<n>&<T>GLWR=<0|1>" and, while waiting to go live with a
// reason given, "&<T><delays>=<hex>".
void AppendObjectFields(oStringA* query, const oStringA& tag, const GameObjectHandle& handle, const char* stateKey,
                        const char* delaysKey) {
  *query += oStringA("&") + tag + oStringA(stateKey) + oStringA::FromFormat("=%i", handle.GetState());
  *query += oStringA("&") + tag + oStringA::FromFormat("GLWR=%d", handle.GetGoLiveFlag() ? 1 : 0);
  if (handle.GetState() != NetObjectRecord::kAwaitingReadyToGoLive) return;
  const GameObject* object = GameObject::FromHandle(handle);
  const oStringA delays = object != nullptr ? object->ReadinessText() : oStringA();
  if (delays.IsEmpty()) return;
  *query += oStringA("&") + tag + oStringA(delaysKey) + oStringA("=");
  AppendHex(query, delays);
}

}  // namespace

LocationObjectCreator::LocationObjectCreator(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Stops both updates again in case the component goes without OnDeactivated; the flags make a
// repeated stop harmless.
LocationObjectCreator::~LocationObjectCreator() {
  StopScan();
  StopWait();
}

void LocationObjectCreator::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationStations>(registry, this, clearing);
}

// Reads the flag from byte 0 and the distance from bytes 4 to 7. Shorter data leaves the defaults:
// with 4 bytes the flag is set and the distance stays as it was.
void LocationObjectCreator::OnAttached() {
  const auto* bytes = static_cast<const uint8_t*>(Data());
  if (bytes == nullptr) return;
  if (DataBytes() >= 1) spawnAll_ = bytes[0] != 0;
  if (DataBytes() >= 8) {
    float distance = 0.0f;
    // Copied because the bytes need not be aligned for a float.
    std::memcpy(&distance, bytes + 4, sizeof(distance));
    spawnDistance_ = distance;
  }
}

void LocationObjectCreator::OnActivated() {
  // The flag guards against a second subscription, and stays false if subscribing fails, so the
  // next activation tries again.
  if (!scanSubscribed_) scanSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(scanSlot_, kScanPass) != nullptr;
}

void LocationObjectCreator::OnDeactivated() {
  StopScan();
  StopWait();
}

void LocationObjectCreator::StopScan() {
  if (scanSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(scanSlot_, kScanPass);
  scanSubscribed_ = false;
}

void LocationObjectCreator::StopWait() {
  if (waitSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(waitSlot_, kWaitPass);
  waitSubscribed_ = false;
}

// True for an empty list as well, so it does not show that a scan has made anything yet.
bool LocationObjectCreator::AllLive() const {
  for (const Station& entry : stations_) {
    if (!entry.station.IsLive()) return false;
  }
  return true;
}

void LocationObjectCreator::SetSessionMap(const GameObjectHandle& sessionMap) {
  sessionMap_ = sessionMap;
  auto* map = OwnInterface<ISessionMap>(GameObject::FromHandle(sessionMap_));
  if (map == nullptr) return;
  // Catches up on stations made before the map was known; SpawnStation adds the later ones itself.
  for (const Station& entry : stations_) map->AddObjectToAll(entry.station);
}

void LocationObjectCreator::CollectHandles(oArray<GameObjectHandle>* out) const {
  if (out == nullptr) return;
  for (const Station& entry : stations_) out->Append(entry.station);
}

bool LocationObjectCreator::ScanUpdate(float) {
  // Runs backwards so that erasing an entry does not shift the ones still to be visited. Pruning
  // before the scan lets a station whose object is gone be made again in the same frame.
  for (uint32_t i = stations_.Count(); i-- > 0;) {
    const int32_t state = stations_[i].station.GetState();
    if (state == NetObjectRecord::kDying || state == NetObjectRecord::kNoObject) stations_.EraseAt(i);
  }
  ScanStations();
  return false;
}

void LocationObjectCreator::ScanStations() {
  const auto* frameObject = LookupInterface<IBodyFrameObject>();
  auto* kilnstar = LookupInterface<IKilnstar>();
  if (frameObject == nullptr || kilnstar == nullptr) return;
  const SystemAddress system = frameObject->GetSystemAddress();
  StarSystemRef starSystem = kilnstar->GetStarSystem(system, 2, static_cast<uint32_t>(system.Value()),
                                                     static_cast<uint32_t>(system.Value() >> 32));
  if (!starSystem) return;
  const BodyReference reference = frameObject->GetFrameLocation().ToReference();
  bool spawned = false;
  const StarSystem::BodyMap& bodies = starSystem->Bodies();
  for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    const SystemBody* body = node->value;
    if (body == nullptr || body->Kind() != kBodyStation) continue;
    if (!spawnAll_) {
      const BodyReference stationFrame(body->Address(), oMatrix44d::Identity());
      const double distance = kilnstar->DistanceBetween(stationFrame, reference, nullptr);
      // A distance that is not a number is no nearer than any other.
      if (!(distance <= spawnDistance_)) continue;
    }
    bool listed = false;
    // Stations are matched by body address, which keeps a station from being made again while its
    // entry is listed.
    for (const Station& entry : stations_) listed = listed || entry.Address() == body->Address().Value();
    if (!listed && SpawnStation(*body)) spawned = true;
  }
  if (spawned) {
    // The time restarts with each scan that makes a station, even if the wait is already running,
    // so it counts from the latest one made.
    waited_ = 0.0f;
    if (!waitSubscribed_) waitSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(waitSlot_, kWaitPass) != nullptr;
  }
}

// Returns false without listing the station when a service, prototype or object is missing or the
// id is in use. As it stays unlisted, the next scan tries it again.
bool LocationObjectCreator::SpawnStation(const SystemBody& body) {
  // Valid only because ScanStations has already checked that the kind is kBodyStation.
  const auto& station = static_cast<const StationBody&>(body);
  oNetObjectContext* context = GetOwner()->GetContext();
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (context == nullptr || spawner == nullptr) return false;
  BodyFrameLocation placement;
  placement.bodyAddress = body.Address().Value();
  placement.SetFrame(body.GetFrame());

  const ObjectId id(station.stationId);
  const GameObjectHandle record = context->FindOrCreateRecord(id, false);
  const int32_t state = record.GetState();
  // An object already holds this id. A dying one is expected and passes silently until its record
  // is free; other states are logged.
  if (state != NetObjectRecord::kNoObject) {
    if (state != NetObjectRecord::kDying) {
      ObjectLogFormat(0, "Space station is in an unexpected state (%d)", state);
    }
    return false;
  }
  const oStringA& prototype = station.texts[spawnAll_ ? 1 : 0];
  if (prototype.IsEmpty()) return false;
  const GameObjectHandle made = spawner->CreateObjectWithId(prototype.Text(), id, GameObjectHandle());
  GameObject* object = GameObject::FromHandle(made);
  if (object == nullptr) return false;
  if (auto* control = OwnInterface<IShipControl>(object)) control->SetName(body.name);
  if (auto* place = OwnInterface<IStationPlacement>(object)) {
    place->Place(body.Address().Value(), station.slot, body.GetFrame());
  }
  if (auto* transform = OwnInterface<IWorldTransform>(object)) {
    transform->PlaceInFrameDouble(GetOwnerHandle(), placement);
  }
  if (spawnAll_) {
    const auto* location = OwnInterface<ILocation>(object);
    auto* parameters = OwnInterface<IModelParameters>(object);
    if (location != nullptr && parameters != nullptr) {
      oMatrix44 render;
      location->GetRenderTransform(&render);
      parameters->SetTransform(render);
    }
  }
  // Comes after name, placement and transform, so the object has them before it is asked to go
  // live.
  object->GoLive();
  if (sessionMap_.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive) {
    if (auto* map = OwnInterface<ISessionMap>(GameObject::FromHandle(sessionMap_))) map->AddObjectToAll(made);
  }
  Station entry;
  // The 64-bit address is kept in halves: 0x0000000500000007 gives low 7 and high 5.
  entry.addressLow = static_cast<uint32_t>(body.Address().Value());
  entry.addressHigh = static_cast<uint32_t>(body.Address().Value() >> 32);
  entry.station = made;
  stations_.Append(entry);
  return true;
}

bool LocationObjectCreator::WaitUpdate(float dt) {
  const auto* flow = LookupInterface<IMainGameFlow>();
  if ((flow != nullptr && flow->HasDisconnect()) || GetOwnerHandle().GetState() == NetObjectRecord::kDying) {
    stations_.Clear();
    // Returning true already takes the update off the list, so the flag is cleared here to keep
    // StopWait from unsubscribing it again.
    waitSubscribed_ = false;
    return true;
  }
  const float previous = waited_;
  waited_ += dt;
  if (waited_ <= waitThreshold_) return false;
  const float over = waited_ - waitThreshold_;
  const float before = previous - waitThreshold_;
  // The first frame past the threshold, then each frame that reaches or
  // passes another multiple of the interval past it.
  if (before > 0.0f && std::floor(over / kReportInterval) <= std::floor(before / kReportInterval)) return false;

  oStringA query = oStringA::FromFormat("time=%.2f", static_cast<double>(waited_));
  oStringA list;
  uint32_t notLive = 0;
  for (const Station& entry : stations_) {
    if (entry.station.GetState() == NetObjectRecord::kLive) continue;
    ++notLive;
    list += oStringA(" ") + entry.station.GetName();
    const GameObject* object = GameObject::FromHandle(entry.station);
    // Without an object the tag is empty, but the state fields are still written from the handle.
    const oStringA tag = object != nullptr ? object->Name() : oStringA();
    AppendObjectFields(&query, tag, entry.station, "state", "delays");
    if (object == nullptr) continue;
    for (const GameObject* child : object->Children()) {
      AppendObjectFields(&query, tag + oStringA("_") + child->Name(), child->Handle(), "State", "Delays");
    }
  }
  // Reached only on report frames, so the wait lasts past the threshold even when the stations go
  // live sooner.
  if (notLive == 0) {
    waitSubscribed_ = false;
    return true;
  }
  if (ObjectLogEnabled(1)) {
    ObjectLogFormat(1,
                    "Took over %f seconds waiting for\n[ %u ] Shared Objects that still are not live\n%s\n"
                    "Carrying on bravely in the hope that nothing breaks",
                    static_cast<double>(waitThreshold_), notLive, list.Text());
  }
  // Tested against the whole wait, not the time past the threshold, and independent of the log
  // level.
  if (waited_ > kTelemetryAfter) {
    if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) telemetry->PostEvent(oStringA(kDelayEvent), query);
  }
  return false;
}
