/*
 * Creates a location's shared objects and keeps the star system around its place in use.
 * SetLocation swaps the counted hold on the system, while attaching sends one system request for
 * the stored address. Objects come from CreateObject directly, or wait in a map keyed by id until
 * CreateQueuedObjects drains it through the same method. A new object is shared, filled with
 * parameters, placed and run through its creation sequence before it goes live. The second class
 * stores places and requests systems but makes no objects.
 */
#include "game/gameflow/location_admin.h"

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/replication_stream.h"
#include "engine/replication/session.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/interfaces/mining.h"

namespace {

// The 55-bit system part of a location's address: the low word and the
// high word's low 23 bits.
SystemAddress AdminSystemPart(const BodyFrameLocation& location) {
  return SystemAddress(location.bodyAddress & BodyAddress::kSystemMask);
}

// A fixed stream over an object's parameter bits that reads object
// references through the container's replication context, ids in full.
class AdminParamStream final : public oBitStream {
 public:
  AdminParamStream(uint32_t* words, uint32_t bits, oNetObjectContext* context) : oBitStream(words, bits) {
    info_.context = context;
    info_.fullIds = true;
  }
  // With a null context this answers null even for the stream info, so a reader finds no info at
  // all rather than one with an empty context.
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<ReplicationStreamInfo>() && info_.context != nullptr ? &info_ : nullptr;
  }

 private:
  ReplicationStreamInfo info_;
};

template <class I>
I* AdminOwnInterface(GameObject* object) {
  return object != nullptr ? static_cast<I*>(object->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

}  // namespace

LocationAdmin::LocationAdmin(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LocationAdmin::~LocationAdmin() {
  request_.Release();
  queue_.ClearReleasingKeys();
  hold_.reset();
}

void LocationAdmin::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  RegisterInterface<ILocationContainer>(registry, this, clearing);
}

void LocationAdmin::OnAttached() { RequestSystem(); }

void LocationAdmin::RequestSystem() {
  auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr) return;
  // Reads location_ as it stands at attach, so the place has to be set before then for the request
  // to name its system. SetLocation moves the hold only.
  request_ = access->GetSystem(AdminSystemPart(location_));
}

void LocationAdmin::SetLocation(const BodyFrameLocation& location) {
  location_ = location;
  // A default location counts as no place: the hold is dropped and no new one is made.
  if (location.Equals(BodyFrameLocation())) {
    hold_.reset();
    return;
  }
  // The new hold registers before the old one leaves, so the system never
  // drops out between the two.
  std::shared_ptr<StarSystemSimulationRef> hold =
      std::make_shared<StarSystemSimulationRef>(LookupInterface<IKilnstar>(), AdminSystemPart(location));
  hold_.swap(hold);
}

GameObjectHandle LocationAdmin::CreateObject(uint64_t objectId, const char* prototypeName,
                                             const ObjectParamBits& params, uint32_t a, uint32_t b) {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr || prototypeName == nullptr) return GameObjectHandle();
  oNetObjectContext* context = GetOwner()->GetContext();
  GameObjectHandle object;
  if (objectId != 0) {
    if (context == nullptr) return GameObjectHandle();
    // A nonzero id must not have an object yet. A record in any state but kNoObject makes the call
    // return an empty handle, so a repeated id is refused.
    const GameObjectHandle record = context->FindOrCreateRecord(ObjectId(objectId), false);
    if (record.GetState() != NetObjectRecord::kNoObject) return GameObjectHandle();
    object = spawner->CreateObjectWithId(prototypeName, ObjectId(objectId), GameObjectHandle());
  } else {
    object = spawner->CreateObject(prototypeName, false, GameObjectHandle());
  }
  GameObject* made = GameObject::FromHandle(object);
  if (made == nullptr) return GameObjectHandle();

  // Shared with the peers of the location through the player's sessions.
  if (const auto* players = LookupInterface<IPlayerService>()) {
    GameObjectHandle character;
    if (players->GetLocalCharacter(&character)) {
      const auto* player = character.GetInterfacePlain<IPlayerCharacter>();
      const std::vector<SessionHandle>* sessions = player != nullptr ? player->GetSessionMap() : nullptr;
      if (sessions != nullptr) {
        for (const SessionHandle& session : *sessions) {
          if (session.IsSet()) session->AddObject(object);
        }
      }
    }
  }

  // Parameters go into the object's own table if it has one. Otherwise a table on the stack takes
  // them, so the Location and StateMachine lookups below still work but the values end with this
  // call.
  GenericParamTable* table = AdminOwnInterface<GenericParamTable>(made);
  GenericParamTable local;
  if (params.bitCount > 0 && params.words != nullptr) {
    // Bits round up to whole words: 33 bits give (33 + 31) / 32 = 2 words. The stream works on a
    // copy, so the caller's words stay untouched.
    std::vector<uint32_t> words(params.words, params.words + (params.bitCount + 31) / 32);
    AdminParamStream stream(words.data(), params.bitCount, context);
    (table != nullptr ? table : &local)->ReadFromStream(stream);
  }
  if (table == nullptr) table = &local;

  if (auto* transform = AdminOwnInterface<IWorldTransform>(made)) {
    const ParamValueRef value = table->Get("Location");
    // The kind is compared by descriptor address before the cast, so a missing value or one of
    // another type leaves the object unplaced. The frame passed on is this container's own object.
    if (value.Get() != nullptr && &value.Get()->GetKind() == &BodyFrameLocationValue::TypeDescriptor()) {
      transform->PlaceInFrameDouble(GetOwnerHandle(), static_cast<const BodyFrameLocationValue*>(value.Get())->Value());
    }
  }
  if (auto* unit = AdminOwnInterface<IAIUnitValues>(made)) {
    unit->SetValueA(a);
    unit->SetValueB(b);
  }
  auto* host = AdminOwnInterface<IStateMachineHost>(made);
  if (host != nullptr && host->HasEntry("CreateObjects")) {
    const oStringA* machine = PayloadOf<ParamText>(table->Get("StateMachine").Get());
    if (machine != nullptr && !machine->IsEmpty()) {
      BoundInterface bound;
      host->RunSequence(bound, "CreateObjects", machine->Text(), "Begin", "End");
    }
  }
  // Comes last, so sharing, parameters, placement and the sequence call are all done before the
  // object goes live.
  made->GoLive();
  return object;
}

void LocationAdmin::QueueObject(uint64_t objectId, const char* prototypeName, const ObjectParamBits& params, uint32_t a,
                                uint32_t b) {
  // The map keeps one entry per id: queueing an id again overwrites the earlier entry, and that
  // holds for id 0 too.
  auto* node = queue_.FindOrInsert(objectId);
  if (node == nullptr) return;
  QueuedObject& entry = node->value;
  entry.prototypeName = oStringA(prototypeName != nullptr ? prototypeName : "");
  // Null words force the bit count to 0, and (0 + 31) / 32 = 0 then makes the assign below an
  // empty range.
  entry.bitCount = params.words != nullptr ? params.bitCount : 0;
  entry.words.assign(params.words, params.words + (entry.bitCount + 31) / 32);
  entry.a = a;
  entry.b = b;
}

void LocationAdmin::CreateQueuedObjects() {
  oNetObjectContext* context = GetOwner()->GetContext();
  // Entries are taken out one by one (in bucket order), so an object made
  // meanwhile that queues again lands in the map afresh.
  while (auto* node = queue_.First()) {
    const uint64_t id = node->key;
    // Copied before Erase, because the node goes with its entry and CreateObject still needs the
    // name and words.
    QueuedObject entry = node->value;
    queue_.Erase(id);
    bool create = id == 0;
    if (!create && context != nullptr) {
      // Id 0 is made without this check. Any other id needs a context and a record without an
      // object; otherwise the entry is dropped, as it has already left the map.
      create = context->FindOrCreateRecord(ObjectId(id), false).GetState() == NetObjectRecord::kNoObject;
    }
    if (create) {
      ObjectParamBits params{entry.bitCount, entry.words.empty() ? nullptr : entry.words.data()};
      CreateObject(id, entry.prototypeName.Text(), params, entry.a, entry.b);
    }
  }
}

void FixedLocationContainer::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  RegisterInterface<ILocationContainer>(registry, this, clearing);
}

void FixedLocationContainer::SetLocation(const BodyFrameLocation& location) {
  location_ = location;
  records_.push_back(location);
  if (auto* access = LookupInterface<SystemAccess>()) request_ = access->GetSystem(AdminSystemPart(location));
}

GameObjectHandle FixedLocationContainer::CreateObject(uint64_t, const char*, const ObjectParamBits&, uint32_t,
                                                      uint32_t) {
  return GameObjectHandle();
}

void LocationAdmin::GetPlayers(std::vector<LocationPlayerEntry>& out) const {
  // Cleared before the first early return, so without a player service or a live ship the caller
  // gets an empty list, not old entries.
  out.clear();
  const auto* players = LookupInterface<IPlayerService>();
  if (players == nullptr) return;
  const GameObjectHandle ship = players->GetLocalShip();
  const auto* location = ship.GetLiveInterface<ILocation>();
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  out.push_back({players->GetLocalCharacter(), ship, transform.translation});
}
