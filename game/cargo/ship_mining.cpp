/*
 * Turns beam hits on a body into mineral chunks thrown from the hit point. ReportHit stores the
 * last hit in the body's SpawnSite and lowers its countdown; the frame pass Update finds sites
 * that have run out and calls SpawnChunk. The two halves meet only in sites_, so the number of
 * hits in a frame does not decide the number of chunks. Sites stay in the map after their last
 * chunk, which keeps a worked-out body from starting again.
 */
#include "game/cargo/ship_mining.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_arena.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<ShipMiningComponent, &ShipMiningComponent::slot_, float, &ShipMiningComponent::Update> kMiningPass;

// Mining rate and ejection speed: the floats at bytes 200 and 204 of the
// weapon record (byte 124 of the weapon's fitting record points at it).
bool WeaponRates(const ItemHandle& weapon, float* rate, float* speed) {
  uint32_t slot = 0;
  if (!weapon.ReadDataWord(ShipMiningComponent::kWeaponRecordWord, &slot)) return false;
  // Asks for 52 words because word 51 is the last one read. On a false return rate and speed keep
  // the caller's values.
  const uint32_t* record = cargo_detail::ArenaRecord<uint32_t>(slot, 52);
  if (record == nullptr) return false;
  std::memcpy(rate, record + 50, sizeof(float));
  std::memcpy(speed, record + 51, sizeof(float));
  return true;
}

}  // namespace

void ApplyMineralsToChunk(const MineralRecord& record, IMiningChunk& chunk, IItemDatabase* items) {
  const oSymbol* names[2] = {&record.first, &record.second};
  const float amounts[2] = {record.firstAmount, record.secondAmount};
  for (int i = 0; i < 2; ++i) {
    const float f = RandomFloatRange(0.5f, 1.0f);
    if (!(f * amounts[i] >= 0.001f) || names[i]->IsEmpty()) continue;
    const ItemHandle item = items != nullptr ? items->FindItem(names[i]->Text()) : ItemHandle();
    chunk.AddMineral(item, f * amounts[i]);
  }
}

ShipMiningComponent::ShipMiningComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Null data leaves all four limits at zero.
  if (data != nullptr) std::memcpy(&description_, data, sizeof(description_));
}

ShipMiningComponent::~ShipMiningComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kMiningPass);
}

void ShipMiningComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IChunkSpawner>(registry, this, clearing);
}

void ShipMiningComponent::OnActivated() {
  // A second activation does not subscribe again, and a failed subscription leaves the flag false,
  // so the next activation tries once more.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kMiningPass) != nullptr;
}

void ShipMiningComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kMiningPass);
  subscribed_ = false;
}

void ShipMiningComponent::ReportHit(const oVector4& position, const oVector4& direction, const IInterfaceLookup* body,
                                    float miningTime, const ItemHandle& weapon, const GameObjectHandle* hardpoint) {
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  const auto* source = body != nullptr
                           ? static_cast<const IMineralSource*>(body->LookupInterface(InterfaceIdFor<IMineralSource>()))
                           : nullptr;
  // The body pointer serves only as the key from here on. Hits reported with a null body share one
  // site.
  SpawnSite& site = sites_[body];
  site.hitPosition = position;
  site.hitDirection = direction;
  // A maximum of -1 marks a site that has had no hit yet. Minerals, kind, chunk limit and first
  // countdown are fixed here once, while position and direction follow each hit.
  if (site.maximum == -1) {
    if (source != nullptr) {
      site.minerals = source->GetMineralRecord();
      site.kind = source->GetKind();
    }
    site.maximum = RandomIntRange(description_.minChunks, description_.maxChunks);
    site.countdown = RandomFloatRange(description_.minInterval, description_.maxInterval);
  }
  float rate = 0.0f;
  float speed = 0.0f;
  if (WeaponRates(weapon, &rate, &speed)) {
    // Not clamped: a countdown of 0.5 with rate 2 and time 0.4 becomes -0.3, and Update takes that
    // as due.
    site.countdown -= rate * miningTime;
    site.ejectionSpeed = speed;
  }
  if (hardpoint != nullptr && hardpoint->IsLive()) {
    if (auto* h = cargo_detail::InterfaceOf<IHardpoint>(*hardpoint)) h->SetMiningCountdown(site.countdown);
  }
}

bool ShipMiningComponent::Update(float) {
  for (auto& [body, site] : sites_) {
    // One chunk at most per site and frame. The countdown is drawn afresh even when SpawnChunk
    // returns early, and progress below zero is not carried over.
    if (site.countdown > 0.0f) continue;
    SpawnChunk(site);
    site.countdown = RandomFloatRange(description_.minInterval, description_.maxInterval);
  }
  return false;
}

void ShipMiningComponent::SpawnChunk(SpawnSite& site) {
  // The sign test has to come first: -1 cast to unsigned is 4294967295 and would pass the limit.
  // With a maximum of 3, calls at spawned 0, 1 and 2 go on and the next returns.
  if (site.maximum < 0 || site.spawned >= static_cast<uint32_t>(site.maximum)) return;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  const auto* flow = LookupInterface<IMainGameFlow>();
  const bool online = flow != nullptr && flow->IsOnline();
  const GameObjectHandle chunk = spawner->CreateObject("MiningChunk", !online, GameObjectHandle());
  if (!chunk.IsSet()) return;
  const GameObjectHandle ship = GetOwnerHandle();
  // The chunk joins each of the ship's sessions before it is placed, filled and finally set live.
  if (const std::vector<Session*>* sessions = ship.GetEntryMember()) {
    for (Session* session : *sessions) session->AddObject(chunk);
  }
  auto* transform = cargo_detail::InterfaceOf<IWorldTransform>(chunk);
  auto* mining = cargo_detail::InterfaceOf<IMiningChunk>(chunk);
  oMatrix44 local = oMatrix44::Identity();
  // The hit position is taken relative to the ship's location frame, or to the identity frame when
  // there is no ILocation.
  local.translation = oVector4(site.hitPosition.x(), site.hitPosition.y(), site.hitPosition.z(), 1.0f);
  if (transform != nullptr) {
    oMatrix44d frame = oMatrix44d::Identity();
    if (const auto* location = LookupInterface<ILocation>()) location->GetFrame(&frame);
    transform->PlaceInFrame(frame, local);
    // Twice the weapon's ejection speed along the direction as reported: speed 10 with a unit
    // direction gives 20.
    transform->SetVelocity(site.hitDirection * oVector4::Splat(site.ejectionSpeed * 2.0f));
  }
  if (mining != nullptr) {
    ApplyMineralsToChunk(site.minerals, *mining, LookupInterface<IItemDatabase>());
    mining->SetKind(site.kind);
    mining->SetLinkedObject(ship);
  }
  // Placement, velocity and minerals are set before this call, so the chunk is complete when it
  // goes live.
  if (oNetObject* object = chunk.GetObject()) object->GoLive();
  if (auto* audio = LookupInterface<IMiningAudio>()) {
    const auto* control = LookupInterface<IShipControl>();
    audio->PlayChunkSpawnSound(chunk, site.kind, local, control != nullptr && control->IsFlownByLocalPlayer());
  }
  // Counted only here, so an attempt that found no spawner or got no object does not use up the
  // body's limit.
  site.spawned += 1;
}
