/*
 * Keeps one object's health and destroys the object when it runs out. The record supplies the
 * starting values, setters may replace them, and OnActivated fills the health from the maximum
 * then in force. ApplyDoseAt passes a dose on at once, while AddDose collects doses that Update
 * later sends through the same ApplyDoseAt. Two remote methods carry the work between machines,
 * and their Call answers whether the body, TakeDose or Destroy, is to run here as well.
 */
#include "game/ship_modules/damage_receiver_component.h"

#include <strings.h>

#include <atomic>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/location.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

const UpdatePass<DamageReceiverComponent, &DamageReceiverComponent::slot_, float, &DamageReceiverComponent::Update>
    kReceiverPass;

constexpr uint32_t kEffectWord = 0;
constexpr uint32_t kItemWord = 2;
constexpr uint32_t kDestructibleWord = 3;
constexpr uint32_t kMaxHealthWord = 4;
constexpr uint32_t kSecondNameWord = 6;
// The machines the Destroy method runs on: the authority, the owner and
// every copy.
constexpr uint32_t kRouteEveryMachine = 14;

// ApplyDoseAt and AddDose take over the caller's reference to the part name and give it back here,
// whether or not the dose was used.
void DropSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

// Written as a negation so that a health that is not a number counts as lethal, as 0 does.
bool Lethal(float health) { return !(health > 0.0f); }

}  // namespace

DamageReceiverComponent::DamageReceiverComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  peer_.name = kClassName;
}

void DamageReceiverComponent::OnAttached() { ReadRecord(); }

void DamageReceiverComponent::ReadRecord() {
  // Once, when the component knows its record's size: at the first set-up
  // call of whoever spawns the object, else once attached.
  if (recordRead_) return;
  // The setters call this first as well. Without the flag, OnAttached would read the record again
  // and overwrite what the spawner had set.
  recordRead_ = true;
  destructible_ = RecordWord(kDestructibleWord) != 0;
  const uint32_t bits = RecordWord(kMaxHealthWord);
  std::memcpy(&maxHealth_, &bits, sizeof(maxHealth_));
  health_ = maxHealth_;
  if (const char* effect = RecordText(kEffectWord)) destructionEffect_ = effect;
  if (const char* second = RecordText(kSecondNameWord)) secondName_ = second;
  if (const char* name = RecordText(kItemWord)) {
    itemName_ = name;
    if (auto* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(name);
  }
}

DamageReceiverComponent::~DamageReceiverComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kReceiverPass);
}

uint32_t DamageReceiverComponent::RecordWord(uint32_t word) const {
  // A word past the end reads as 0. Word 4 needs 20 bytes, so a 16-byte record gives a maximum
  // health of 0.
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return 0;
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(Data()) + word * 4, sizeof(value));
  return value;
}

const char* DamageReceiverComponent::RecordText(uint32_t word) const {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr ? arena->TextAt(RecordWord(word)) : nullptr;
}

void DamageReceiverComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IHealth>(registry, this, clearing);
  RegisterInterface<IDamageReceiverSetup>(registry, this, clearing);
}

void DamageReceiverComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // Without a network object applyDose_ stays null, and ApplyDoseAt then applies doses on this
  // machine. The handler captures this component, so it must not run after the component is gone.
  if (oNetObject* object = dispatcher.Object()) {
    applyDose_ = new PeerDoseMethod<WirePosition, uint32_t>(
        object, 1, &peer_, [this](const DamageInfo& dose, const WirePosition&, const uint32_t&) { TakeDose(dose); });
    object->AddRemoteHandler(applyDose_);
  }
  destroy_ = dispatcher.AddRemoteHandler<>(1, kRouteEveryMachine, std::function<void()>([this] { Destroy(); }));
}

void DamageReceiverComponent::OnActivated() {
  // From here on SetItem is ignored; the other setters still write their values.
  setupLocked_ = true;
  if (destructible_ && !(maxHealth_ > 0.0f)) {
    // Shared by all receivers, so one warning stands for every object with such a record.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
      ReportToChannel(kReportWarning, 0,
                      oStringA::FromFormat("%s: a maximum health of %g cannot be destroyed; it is indestructible",
                                           GetOwnerHandle().GetDebugName().Text(), static_cast<double>(maxHealth_)),
                      kClassName);
    }
    destructible_ = false;
  }
  health_ = maxHealth_;
  NoteAuthority();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kReceiverPass) != nullptr;
}

void DamageReceiverComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kReceiverPass);
  subscribed_ = false;
}

void DamageReceiverComponent::OnAuthorityLost() { NoteAuthority(); }

void DamageReceiverComponent::NoteAuthority() {
  // Remembers who holds authority while another machine does: after a
  // hand-over to here, that machine forwards what reached it before.
  const GameObjectHandle self = GetOwnerHandle();
  if (self.IsSet() && !self.HasLocalAuthority()) peer_.formerAuthority = self.GetAuthorityMachine();
}

void DamageReceiverComponent::ToLocal(oVector4* position, oVector4* direction) const {
  // Without a location both vectors stay as they were given.
  const auto* location = LookupInterface<ILocation>();
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  const oMatrix44 inverse = transform.Inverse();
  *position = inverse.TransformPoint(*position);
  *direction = SetW(inverse.TransformVector4(SetW(*direction, 0.0f)), 0.0f);
}

void DamageReceiverComponent::ApplyDoseAt(const oVector4& position, const oVector4&, const oVector4&,
                                          const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  const WirePosition at{position.x(), position.y(), position.z()};
  const bool here = applyDose_ == nullptr || applyDose_->Call(dose, at, hit.first);
  if (here) TakeDose(dose);
  DropSymbol(partName);
  hit.source.Release();
}

void DamageReceiverComponent::AddDose(const DamageInfo& dose, uint16_t partName) {
  // A dose for an object that is no longer live is dropped, but its part name is still released
  // below.
  if (GetOwnerHandle().IsLive()) pendingDose_.Add(dose);
  DropSymbol(partName);
}

void DamageReceiverComponent::TakeDose(const DamageInfo& dose) {
  // The dead check keeps a second lethal dose from starting another destruction.
  if (isDead_ || !destructible_) return;
  // The health is not held at 0: 30 less a dose of 50 leaves -20.
  health_ -= dose.Total();
  if (!Lethal(health_)) return;
  // Set before the call, so a dose that arrives during the destruction is ignored.
  isDead_ = true;
  const bool here = destroy_ == nullptr || destroy_->Call();
  if (here) Destroy();
}

void DamageReceiverComponent::Destroy() {
  // Set again because a machine that only receives the Destroy call has not run TakeDose.
  isDead_ = true;
  const auto* location = LookupInterface<ILocation>();
  if (!destructionEffect_.IsEmpty()) {
    if (auto* effects = LookupInterface<IEffectService>()) {
      oMatrix44 transform = oMatrix44::Identity();
      oVector4 velocity = oVector4::Zero();
      if (location != nullptr) {
        location->GetTransform(&transform);
        location->GetVelocity(&velocity);
      }
      effects->CreateActiveEffect(destructionEffect_.Text(), transform, velocity);
    }
  }
  if (strcasecmp(itemName_.Text(), "NavBeacon") == 0) {
    if (auto* beacon = LookupInterface<IAudioBeacon>()) beacon->OnBeaconDestroyed(GetOwnerHandle());
  }
  // Comes last, since the effect and the beacon notice above still need the object's location and
  // interfaces.
  GetOwnerHandle().KillObject(0);
}

bool DamageReceiverComponent::Update(float dt) {
  NoteAuthority();
  // Answers false throughout: an update that answers true leaves the pass.
  batchTimer_ += dt;
  if (batchTimer_ < kBatchSeconds) return false;
  // The remainder carries over: three frames of 0.07 s reach 0.21 and leave 0.01. A single frame
  // of 0.5 s leaves 0.3, so the next frame is due again.
  batchTimer_ -= kBatchSeconds;
  bool due = false;
  // When no amount reaches the threshold the dose stays pending and merges with later ones.
  for (const float amount : pendingDose_.amounts) due = due || amount >= kBatchThreshold;
  if (!due) return false;
  // Copied and cleared before it is applied, because applying it can destroy the object, and a
  // dose added meanwhile must start a new batch.
  const DamageInfo batch = pendingDose_;
  pendingDose_.Clear();
  HitRecord hit;
  ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), batch, oSymbolTable::kInvalidSymbol, hit);
  return false;
}

void DamageReceiverComponent::SetItem(const ItemHandle& item) {
  ReadRecord();
  if (!setupLocked_) item_ = item;
}

void DamageReceiverComponent::SetSecondName(const oStringA& name) {
  ReadRecord();
  secondName_ = name;
}

void DamageReceiverComponent::SetDestructionEffect(const oStringA& name) {
  ReadRecord();
  destructionEffect_ = name;
}

void DamageReceiverComponent::SetDestructible(bool on) {
  ReadRecord();
  destructible_ = on;
}

void DamageReceiverComponent::SetMaxHealth(float health) {
  ReadRecord();
  // The health is refilled only in OnActivated. After that, raising the maximum from 100 to 200 at
  // a health of 100 lowers the fraction from 1 to 0.5.
  maxHealth_ = health;
}

float DamageReceiverComponent::GetHealthFraction() const { return maxHealth_ > 0.0f ? health_ / maxHealth_ : 1.0f; }

HealthPair DamageReceiverComponent::GetDamageFraction() const {
  return {1.0f, maxHealth_ > 0.0f ? 1.0f - health_ / maxHealth_ : 0.0f};
}

HealthPair DamageReceiverComponent::GetDamageAmount() const { return {1.0f, maxHealth_ - health_}; }
