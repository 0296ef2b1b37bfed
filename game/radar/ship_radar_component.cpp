/*
 * Finds objects around a ship's radar with a sphere query, decides which are detected and keeps
 * the result in two contact maps, a front one and a back one being filled. Update gathers the
 * items and posts a job, the job fills the back map and marks the clock finished, and a later
 * Update swaps the maps. PingNow does the same work at once on the calling thread. The radar
 * registers with its ship's contact list when attached, and the remembered ship handle says
 * whether it still has to be removed.
 */
#include "game/radar/ship_radar_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_timed_state.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_interface.h"
#include "game/radar/contact_relation.h"
#include "game/radar/radar_item.h"
#include "game/radar/sensor_settings.h"
#include "src/core/jobs/job_queue_provider.h"

std::atomic<bool> ShipRadarComponent::gBadSettingsReported{false};

const UpdatePass<ShipRadarComponent, &ShipRadarComponent::slot_, float, &ShipRadarComponent::Update>
    ShipRadarComponent::kPass;

namespace {

constexpr uint32_t kRadarDataHeaderBytes = 8;
// The size whose reach supercruise gives for the unbounded-item test.
constexpr float kReachSize = 40.0f;

bool InSupercruise(const ISupercruise* cruise) { return cruise != nullptr && cruise->IsSupercruising(); }

// Tests one item and writes the output only when it is detected, so a false return leaves it
// untouched. The cheap rejections come before the signal calculation.
bool Evaluate(const RadarPingContext& context, const RadarPingItem& item, RadarContact* out) {
  const GameObjectHandle& object = item.object;
  // Whatever its name suggests, IsShutdownRT being true is the condition for using a handle here
  // and below.
  if (object == context.ownShip || !object.IsShutdownRT()) return false;
  RadarItemFacts facts;
  if (object.IsGoingLiveOrLater()) {
    if (const auto* docking = object.GetInterfacePlain<IDocking>()) facts.docked = docking->IsInDockingStates4To8();
  }
  if (facts.docked) return false;
  oVector4 at;
  if (!LocationPositionOf(item.location, &at)) return false;
  facts.distance = Length3f(at - context.ownPosition);
  facts.unbounded = item.unbounded;
  // Bounded items are measured by their position: with a range of 5000, one at exactly 5000 stays
  // and one at 5001 is dropped. Unbounded items skip this test.
  if (!facts.unbounded && context.settings->range < facts.distance) return false;
  facts.raw = SignalStrength(facts.distance, object.GetInterfacePlain<ISignature>(), context.settings);
  if (facts.unbounded && InSupercruise(context.ownSupercruise)) {
    const auto* theirs = object.GetInterfacePlain<ISupercruise>();
    if (InSupercruise(theirs)) {
      const float reach =
          std::max(context.ownSupercruise->GetLookAheadDistance(kReachSize), theirs->GetLookAheadDistance(kReachSize));
      // The longer of the two reaches counts: with 8000 and 12000, ships 10000 apart are not far
      // apart. Written as a negated less-than, the test also treats an equal or NaN distance as
      // far apart.
      facts.farApartInSupercruise = !(facts.distance < reach);
    }
  }
  if (const auto* timed = object.GetInterfacePlain<IShipTimedState>())
    facts.timedState = timed->TestStateA() || timed->TestStateB();
  float signal = 0.0f;
  float raw = 0.0f;
  if (!RadarItemSignal(facts, *context.settings, &signal, &raw)) return false;

  ItemRelationFacts relation;
  relation.kind = item.kind;
  relation.raw = raw;
  // The subject is whoever the relation is judged by: the ship itself, a missile's launcher or the
  // parent of a drone's owner.
  auto gather = [&](const GameObjectHandle& subject) {
    relation.subject = GatherRelationFacts(subject, context.ownShip, context.ownRelations, context.ownContacts);
  };
  switch (item.kind) {
    case ContactKind::kShip:
      // A ship detected with a raw strength below 1 is still listed, but its relation is worked
      // out without any facts about the subject.
      if (raw >= 1.0f) gather(object);
      break;
    case ContactKind::kMissile:
      if (const auto* missile = object.GetInterfacePlain<IMissile>()) {
        relation.hasMissile = true;
        const GameObjectHandle target = missile->GetTarget();
        // The IsSet test keeps a missile without a target from matching when the own ship's handle
        // is unset as well.
        relation.targetsOwn = target.IsSet() && target == context.ownShip;
        // A missile may aim at a module instead of the ship, so the target's parent is compared
        // too.
        const GameObjectHandle targetParent = GameObject::ParentHandleOf(target);
        relation.targetParentIsOwn = targetParent.IsSet() && targetParent == context.ownShip;
        const GameObjectHandle launcher = missile->GetLauncher();
        relation.launcherValid = launcher.IsShutdownRT();
        if (relation.launcherValid) gather(launcher);
      }
      break;
    case ContactKind::kDrone:
      if (const auto* drone = object.GetInterfacePlain<IDrone>()) {
        const GameObjectHandle target = drone->GetTarget();
        relation.targetsOwn = target.IsSet() && target == context.ownShip;
        const GameObjectHandle owner = drone->GetOwner();
        // An owner that fails the handle test gives an empty parent, which leaves the relation
        // without a subject.
        const GameObjectHandle parent = owner.IsShutdownRT() ? GameObject::ParentHandleOf(owner) : GameObjectHandle();
        relation.ownerParentKnown = parent.IsSet();
        if (relation.ownerParentKnown) gather(parent);
      }
      break;
    case ContactKind::kOther:
      break;
  }
  out->signal = signal;
  out->distance = facts.distance;
  out->relation = ItemRelation(relation);
  out->kind = item.kind;
  out->generation = 0;
  return true;
}

class GatherVisitor final : public IOctreeSceneVisitor {
 public:
  // The list is borrowed, so it must outlive the visitor.
  explicit GatherVisitor(std::vector<RadarPingItem>* items) : items_(items) {}
  void Visit(OctreeSceneItem* item) override {
    RadarPingItem gathered;
    gathered.object = item->handles[0];
    gathered.location = item->handles[1];
    // A creator word past the four kinds keeps a kind of its own (no
    // relation), never one of the four.
    gathered.kind = static_cast<ContactKind>(item->userWord <= 0xffu ? item->userWord : 0xffu);
    gathered.unbounded = item->IsUnbounded();
    items_->push_back(gathered);
  }

 private:
  std::vector<RadarPingItem>* items_;
};

}  // namespace

// Appends to the list without clearing it; the caller empties it first.
void GatherPingItems(ILooseOctree* index, const oVector4& centre, float radius, std::vector<RadarPingItem>* items) {
  if (index == nullptr) return;
  GatherVisitor visitor(items);
  index->QuerySphere(centre, oVector4::Splat(radius), &visitor);
}

// Adds to the map without clearing it. If an object occurs twice among the items, the last
// detected result stands.
void EvaluateRadarPing(const RadarPingContext& context, const std::vector<RadarPingItem>& items,
                       RadarContactMap* contacts) {
  if (context.settings == nullptr) return;
  for (const RadarPingItem& item : items) {
    RadarContact value;
    if (!Evaluate(context, item, &value)) continue;
    if (RadarContactMap::Node* node = contacts->FindOrInsert(item.object)) node->value = value;
  }
}

ShipRadarComponent::ShipRadarComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
  // From the process's generator: a run seeded alike draws alike.
  random_.Seed(RandomUInt32());
}

// The order matters: unsubscribing stops new pings from Update, and waiting lets a running job
// finish with the buffers and context before they are destroyed.
ShipRadarComponent::~ShipRadarComponent() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  WaitForPing();
  poster_.Release();
  RemoveFromShip();
}

void ShipRadarComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISensorSource>(registry, this, clearing);
}

bool ShipRadarComponent::ReadinessPhase4(ReadinessReporter&) {
  RemoveFromShip();
  return true;
}

GameObjectHandle ShipRadarComponent::Ship() const {
  const auto* module = LookupInterface<IModule>();
  return module != nullptr ? module->GetShip() : GameObjectHandle();
}

ISensorContacts* ShipRadarComponent::ShipContacts() const { return Ship().GetInterfacePlain<ISensorContacts>(); }

// Uses the handle remembered at attachment and not Ship(), so the source leaves the list it joined
// even if the module now names another ship. Resetting the handle makes repeated calls harmless,
// which matters as several shutdown steps call this.
void ShipRadarComponent::RemoveFromShip() {
  if (!registeredShip_.IsSet()) return;
  if (auto* contacts = registeredShip_.GetInterfacePlain<ISensorContacts>())
    contacts->RemoveSensorSource(GetOwnerHandle());
  registeredShip_.Reset();
}

// The placement is read on its own, so it applies even when the radar settings are missing.
// settings_ and clock_ are set together, and only for a record that passed its checks. A missing
// module or empty item returns without a log line.
void ShipRadarComponent::ReadSettings() {
  if (Data() != nullptr && DataBytes() >= kRadarDataHeaderBytes + sizeof placement_) {
    std::memcpy(&placement_, static_cast<const uint8_t*>(Data()) + kRadarDataHeaderBytes, sizeof placement_);
  }
  const auto* module = LookupInterface<IModule>();
  if (module == nullptr) return;
  const ItemHandle item = module->GetItem();
  if (item.IsEmpty()) return;
  const ModuleItemRecord record(item);
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, sizeof(RadarSettings));
  // This text stands when the block is absent; a failed check replaces it with its own reason.
  const char* reason = "the module item names no radar settings";
  if (block != nullptr && ReadRadarSettings(block, sizeof(RadarSettings), &record_, &reason)) {
    settings_ = &record_;
    clock_.emplace(PingClock::Kind::kRadar, record_.pingInterval);
    return;
  }
  // The exchange returns the old value, so only the first radar to get here logs, even if others
  // fail at the same time.
  if (!gBadSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: %s; the radar is inert", kClassName, reason);
  }
}

// Settings come first because the subscription list depends on the placement just read. A radar
// without settings never joins the ship's contacts.
void ShipRadarComponent::OnAttached() {
  ReadSettings();
  SubscriberSlot::MoveToList(slot_, kPass, placement_);
  for (RadarContactMap& buffer : buffers_) {
    if (buffer.InitBuckets()) buffer.Rehash(kContactBuckets);
  }
  if (settings_ == nullptr) return;
  registeredShip_ = Ship();
  if (auto* contacts = registeredShip_.GetInterfacePlain<ISensorContacts>()) {
    contacts->AddSensorSource(GetOwnerHandle());
  } else {
    // Keeps the rule that a set handle means the source was added to that ship's list.
    registeredShip_.Reset();
  }
}

void ShipRadarComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void ShipRadarComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  RemoveFromShip();
}

// A module without IModuleState counts as switched off.
bool ShipRadarComponent::IsActive() const {
  const auto* state = LookupInterface<IModuleState>();
  return state != nullptr && state->IsOn();
}

void ShipRadarComponent::WaitForPing() { poster_.Wait(); }

// Collects what the ping will read, so items_ and context_ must not change while a job runs. When
// it fails the item list is empty, and a ping run on it yields an empty map.
bool ShipRadarComponent::Gather() {
  items_.clear();
  context_ = RadarPingContext();
  context_.settings = settings_;
  const auto* own = LookupInterface<ILocation>();
  auto* index = LookupInterface<ILooseOctree>();
  if (settings_ == nullptr || own == nullptr || index == nullptr) return false;
  oMatrix44 transform;
  own->GetTransform(&transform);
  context_.ownPosition = transform.translation;
  context_.ownShip = Ship();
  context_.ownSupercruise = LookupInterface<ISupercruise>();
  context_.ownRelations = context_.ownShip.GetInterfacePlain<IFactionRelations>();
  // The ship's own relations are preferred; this component's lookup is the fallback.
  if (context_.ownRelations == nullptr) context_.ownRelations = LookupInterface<IFactionRelations>();
  context_.ownContacts = context_.ownShip.GetInterfacePlain<ISensorContacts>();
  GatherPingItems(index, context_.ownPosition, settings_->range, &items_);
  return true;
}

// Writes only the back map. Clearing it first makes objects that are no longer detected disappear.
void ShipRadarComponent::RunPing() {
  RadarContactMap& back = buffers_[1 - front_];
  back.ClearReleasingKeys();
  EvaluateRadarPing(context_, items_, &back);
}

void ShipRadarComponent::PingJob::Run(void*) {
  radar_->RunPing();
  // Marked last, so the clock cannot report a finished ping while the map is still being filled.
  radar_->clock_->MarkFinished();
}

void ShipRadarComponent::PingNow() {
  if (settings_ == nullptr || !clock_) return;
  // A ping in flight writes the back buffer: it finishes first, and this
  // ping's result replaces it.
  WaitForPing();
  Gather();
  RunPing();
  front_ = 1 - front_;
  // Drops the finish mark of a job waited for above; left in place, it could make the next Update
  // swap the older map back to the front.
  clock_->SetIdle();
  newData_.store(true);
}

bool ShipRadarComponent::Update(float dt) {
  if (settings_ == nullptr || !clock_) return false;
  // While the module is off the clock does not advance. The front map is emptied once, and new
  // data is flagged only if there were contacts to remove.
  if (!IsActive()) {
    if (buffers_[front_].Count() != 0) {
      buffers_[front_].ClearReleasingKeys();
      newData_.store(true);
    }
    return false;
  }
  switch (clock_->Update(dt, static_cast<float>(random_.NextDouble()))) {
    case PingClock::Action::kNone:
      break;
    case PingClock::Action::kSwap:
      poster_.Taken();
      front_ = 1 - front_;
      newData_.store(true);
      break;
    // The octree query runs here, before the job is posted, and the job only works through the
    // gathered list. The result of Gather is not needed, since a failed one posts an empty ping
    // that clears old contacts at the next swap.
    case PingClock::Action::kPost: {
      Gather();
      poster_.Post(&job_, static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>())));
      break;
    }
  }
  return false;
}
