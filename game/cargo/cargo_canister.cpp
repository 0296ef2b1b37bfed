#include "game/cargo/cargo_canister.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_arena.h"
#include "game/cargo/cargo_contents.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "src/core/text/symbol.h"

namespace {

const UpdatePass<CargoCanister, &CargoCanister::slot_, float, &CargoCanister::Update> kCanisterPass;

constexpr uint32_t kExplosionWord = 3;  // of the content item's physical record

void DropSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

// The state name compared over max(its length, 4) characters with "Idle".
bool IsIdle(const oStringA& name) {
  const size_t length = std::max<size_t>(static_cast<size_t>(name.Length()), 4);
  return std::strncmp(name.Text(), "Idle", length) == 0;
}

}  // namespace

CargoCanister::CargoCanister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

CargoCanister::~CargoCanister() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kCanisterPass);
}

const char* CargoCanister::ConfigText(uint32_t word) const {
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return nullptr;
  return cargo_detail::ArenaText(static_cast<const uint32_t*>(Data())[word]);
}

float CargoCanister::ConfigFloat(uint32_t word) const {
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return 0.0f;
  float value;
  std::memcpy(&value, static_cast<const uint32_t*>(Data()) + word, sizeof(value));
  return value;
}

void CargoCanister::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICargoCanister>(registry, this, clearing);
  RegisterInterface<ICollectable>(registry, this, clearing);
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IHealth>(registry, this, clearing);
}

void CargoCanister::RegisterVariables(MessageDispatcher& dispatcher) {
  destroyMethod_ =
      dispatcher.AddRemoteHandler<>(1, 14, std::function<void()>([this] { GetOwnerHandle().KillObject(0); }));
  takeDamage_ = dispatcher.AddRemoteHandler<DamageInfo>(
      1, kRouteAuthority, std::function<void(const DamageInfo&)>([this](const DamageInfo& d) { TakeDamage(d); }));
  setMark_ = dispatcher.AddRemoteHandler<uint8_t>(
      1, kRouteAuthority, std::function<void(const uint8_t&)>([this](const uint8_t& m) { mark_ = m; }));
  dispatcher.AddVariable(MakeReplicatedVariable(&unit_));
  dispatcher.AddVariable(&leakRate_);
}

void CargoCanister::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&unit_);
  if (leakRateChanged_) {
    dispatcher->MarkChanged(&leakRate_);
    leakRateChanged_ = false;
  }
}

void CargoCanister::OnAttached() {
  maxHealth_ = ConfigFloat(4);
  replicationPeriod_ = ConfigFloat(6);
  if (health_ == 0.0f) health_ = maxHealth_;
  if (unit_.line.itemName.IsEmpty()) {
    oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
    const auto* flow = LookupInterface<IMainGameFlow>();
    if (context != nullptr) {
      IDProvider& ids = context->GetIdProvider();
      unit_.line.unitId =
          flow != nullptr && flow->IsOnline() && ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
    }
    const char* fallback = ConfigText(3);
    unit_.line.commodityName = fallback != nullptr ? fallback : "";
    unit_.line.itemName = unit_.line.commodityName;
  }
  authority_ = GetOwnerHandle().HasLocalAuthority();
  const ItemHandle item = GetCargoItem();
  contentData_ = item.GetDataRef();
  isBlackBox_ = strcasecmp(item.GetName().Text(), "usscargoblackbox") == 0 && !item.IsEmpty();
}

bool CargoCanister::ReadinessPhase1(ReadinessReporter&) { return contentData_.IsEmpty() || contentData_.IsLoaded(); }

void CargoCanister::OnActivated() {
  if (ejectingShip_.IsLive()) {
    if (auto* ship = cargo_detail::InterfaceOf<ISpaceShip>(ejectingShip_)) ship->IgnoreCollisionsWith(GetOwnerHandle());
  }
  noCollideDone_ = false;
  noCollideTimer_ = kNoCollideSeconds;
  leaking_ = !IsIdle(stateName_);
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kCanisterPass) != nullptr;
  if (signature_ == nullptr) {
    signature_ = LookupInterface<ISignature>();
    if (signature_ != nullptr) signature_->AddProvider(this);
  }
}

void CargoCanister::OnDeactivated() {
  if (signature_ != nullptr) signature_->RemoveProvider(this);
  signature_ = nullptr;
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kCanisterPass);
  subscribed_ = false;
}

float CargoCanister::SensorValue(uint32_t index) const {
  return cargo_detail::SensorRecordValue(GetCargoItem(), index);
}

void CargoCanister::SetCargoUnit(const CargoEntry& unit) {
  unit_ = unit;
  health_ = maxHealth_ != 0.0f ? maxHealth_ : ConfigFloat(4);
}

ItemHandle CargoCanister::GetCargoItem() const {
  auto* items = LookupInterface<IItemDatabase>();
  return items != nullptr ? items->FindItemByName(unit_.line.commodityName) : ItemHandle();
}

void CargoCanister::SetStateName(const oStringA& name) {
  stateName_ = name;
  leaking_ = !IsIdle(stateName_);
}

void CargoCanister::Destroy() {
  DamageInfo dose;
  dose.amounts[2] = maxHealth_;
  ApplyDamage(dose, nullptr);
}

void CargoCanister::SetMark(uint8_t mark) {
  const bool here = setMark_ == nullptr || setMark_->Call(mark);
  if (here) mark_ = mark;
}

void CargoCanister::Collect() {
  const bool here = destroyMethod_ == nullptr || destroyMethod_->Call();
  if (here) GetOwnerHandle().KillObject(0);
}

void CargoCanister::ToLocal(oVector4* point, oVector4* direction) const {
  const auto* location = LookupInterface<ILocation>();
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  const oVector4 p = *point - transform.translation;
  const oVector4 d = *direction;
  *point = oVector4(Dot3(p, transform.rows[0]).x(), Dot3(p, transform.rows[1]).x(), Dot3(p, transform.rows[2]).x());
  *direction = oVector4(Dot3(d, transform.rows[0]).x(), Dot3(d, transform.rows[1]).x(), Dot3(d, transform.rows[2]).x());
}

void CargoCanister::ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose,
                                uint16_t partName, HitRecord& hit) {
  if (GetOwnerHandle().IsLive()) {
    DamageInfo sourced = dose;
    if (hit.source.IsSet()) sourced.AddSource(hit.source);
    ApplyDamage(sourced, nullptr);
  }
  DropSymbol(partName);
  hit.source.Release();
}

void CargoCanister::AddDose(const DamageInfo& dose, uint16_t partName) {
  if (GetOwnerHandle().IsLive()) collisionDamage_.Add(dose);
  DropSymbol(partName);
}

void CargoCanister::ApplyDamage(const DamageInfo& damage, oNetObject*) {
  const bool here = takeDamage_ == nullptr || takeDamage_->Call(damage);
  if (here) TakeDamage(damage);
}

void CargoCanister::TakeDamage(const DamageInfo& damage) {
  if (destroyed_) return;
  health_ -= damage.Total();
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
  if (health_ > 0.0f) return;
  const GameObjectHandle source = damage.sources.IsEmpty() ? GameObjectHandle() : damage.sources[0];
  if (claimant_.IsLive() && source.IsSet()) {
    if (auto* events = cargo_detail::InterfaceOf<IShipEvents>(claimant_)) {
      events->PostEvent("Pirate_OnPiratedCargoTheft", source);
    }
  }
  destroyed_ = true;
  Explode();
  GetOwnerHandle().KillObject(11);
}

void CargoCanister::Explode() {
  destroyed_ = true;
  uint32_t effect = 0;
  if (GetCargoItem().ReadDefinitionWord(3, kExplosionWord, &effect) && effect != 0) {
    if (auto* effects = LookupInterface<IParticleEffects>()) {
      oMatrix44 transform = oMatrix44::Identity();
      if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&transform);
      float rows[16];
      for (int r = 0; r < 4; ++r) transform.Row(r).Store(rows + 4 * r);
      effects->CreateEffect(effect, rows);
    }
  }
  if (auto* audio = LookupInterface<IMiningAudio>()) audio->PlayDestructionSound(GetOwnerHandle());
}

bool CargoCanister::Update(float dt) {
  if (GetOwner() != nullptr && replicationPeriod_ > 0.0f)
    GetOwner()->AddReplicationUrgency(dt / replicationPeriod_, 1.0f);
  if (!noCollideDone_) {
    if (noCollideTimer_ > 0.0f) noCollideTimer_ -= dt;
    if (!(noCollideTimer_ > 0.0f)) {
      noCollideDone_ = true;
      if (ejectingShip_.IsLive()) {
        if (auto* ship = cargo_detail::InterfaceOf<ISpaceShip>(ejectingShip_)) {
          ship->RestoreCollisionsWith(GetOwnerHandle());
        }
      }
    }
  }
  if (authority_ && !destroyed_) {
    leakTickTimer_ += dt;
    if (leakTickTimer_ >= kLeakTick) {
      leakTickTimer_ -= kLeakTick;
      bool any = false;
      for (float amount : collisionDamage_.amounts) any = any || amount >= 0.001f;
      if (any) {
        const DamageInfo collision = collisionDamage_;
        collisionDamage_.Clear();
        ApplyDamage(collision, nullptr);
      }
    }
    if (!destroyed_) {
      DamageInfo leak;
      leak.amounts[5] = leakRate_ * dt;
      ApplyDamage(leak, nullptr);
    }
  }
  if (isBlackBox_) {
    const auto* condition = LookupInterface<ITargetedObjectCondition>();
    const bool targeted = condition != nullptr && condition->GetCurrentTarget() == GetOwnerHandle();
    if (targeted != blackBoxTargeted_) blackBoxTargeted_ = targeted;
  }
  return false;
}

bool CanisterContentsSetup(const GameObjectHandle& object, const void* record, uint32_t bytes) {
  auto* canister = cargo_detail::InterfaceOf<ICargoCanister>(object);
  if (canister == nullptr || record == nullptr || bytes < 12) return false;
  const auto* words = static_cast<const uint32_t*>(record);
  const char* first = cargo_detail::ArenaText(words[0]);
  const char* second = words[1] != 0 ? cargo_detail::ArenaText(words[1]) : nullptr;
  const char* state = words[2] != 0 ? cargo_detail::ArenaText(words[2]) : nullptr;
  canister->SetStateName(oStringA(state != nullptr ? state : "Idle"));
  GameObject* owner = GameObject::FromHandle(object);
  auto* items = owner != nullptr ? static_cast<IItemDatabase*>(owner->ProvideInterface(InterfaceIdFor<IItemDatabase>()))
                                 : nullptr;
  if (first == nullptr || items == nullptr || items->FindItem(first).IsEmpty()) return true;
  if (second != nullptr && items->FindItem(second).IsEmpty()) return true;
  CargoEntry entry;
  oNetObjectContext* context = owner->GetContext();
  const auto* flow = static_cast<IMainGameFlow*>(owner->ProvideInterface(InterfaceIdFor<IMainGameFlow>()));
  if (context != nullptr) {
    IDProvider& ids = context->GetIdProvider();
    entry.line.unitId = flow != nullptr && flow->IsOnline() && ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
  }
  entry.line.commodityName = first;
  entry.line.itemName = second != nullptr ? second : first;
  canister->SetCargoUnit(entry);
  return true;
}
