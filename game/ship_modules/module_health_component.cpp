/*
 * Keeps a module's damage, derives its health state from it and carries out its destruction. Hits
 * reach ApplyHit directly or as a batch from Update, and a remote method decides which machine
 * runs TakeDamage. That adds what the absorbing region lets through to damage_ and calls
 * EvaluateHealthState, which publishes the damage as a fraction and calls Destroyed at 1. The
 * authority replicates the damage, and receivers recompute the fraction. The mirror component at
 * the end holds no damage of its own: it copies a target's values and forwards doses to it.
 */
#include "game/ship_modules/module_health_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/items/ship_item_record.h"
#include "game/ship_modules/module_power_state.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace {

const UpdatePass<ModuleHealthComponent, &ModuleHealthComponent::slot_, float, &ModuleHealthComponent::Update>
    kModuleHealthPass;

// The settings record.
constexpr uint32_t kHealthEffectNamesByte = 8;
constexpr uint32_t kEffectCountByte = 12;
constexpr uint32_t kReplacementByte = 16;
// From here the offsets name single bytes, not words; a record needs 23 bytes to carry all three.
constexpr uint32_t kDestroyedActionByte = 20;
constexpr uint32_t kPlaceAtLayoutByte = 21;
constexpr uint32_t kShipDestroyedByte = 22;
constexpr uint8_t kReplaceOrRemove = 1;
// The health block of the item's fitting record.
constexpr uint32_t kHealthMaximum = 0;
constexpr uint32_t kHealthMessageKey = 4;
constexpr uint32_t kHealthAnnounce = 8;
// Three four-byte fields at 0, 4 and 8. ApplyItemData asks the record for this many bytes before
// it reads any of them.
constexpr uint32_t kHealthBlockBytes = 12;
// The machines the PlayDestroyedEffect method runs on: the authority, the
// owner and every copy.
constexpr uint32_t kHealthRouteEveryMachine = 14;
// Both limits are fractions of the maximum health: with a maximum of 300, damage from about 60
// counts as damaged and from about 200 as badly damaged.
constexpr float kDamagedFrom = 0.2f;
constexpr float kBadlyDamagedFrom = 2.0f / 3.0f;
constexpr float kEffectStartParameter = 0.2f;

// Gives up the part name that comes with a dose. ApplyDoseAt and AddDose call it once on each path
// that does not hand the name on to another receiver.
void DropModuleHealthSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

// The fourth component is not sent; FromHitVector puts 0 in its place.
ModuleHitVector ToHitVector(const oVector4& v) { return {v.x(), v.y(), v.z()}; }
oVector4 FromHitVector(const ModuleHitVector& v) { return oVector4(v.x, v.y, v.z, 0.0f); }

}  // namespace

void RemoteArgument<DamageAmounts>::Write(oBitStream& s, const DamageAmounts& v) {
  for (const float value : v.values) s.WriteFloat(value);
}

bool RemoteArgument<DamageAmounts>::Read(oBitStream& s, DamageAmounts& v) {
  bool finite = true;
  // Goes on reading after a bad value, so the stream always ends up behind the whole argument; the
  // result tells whether every value was finite.
  for (float& value : v.values) {
    value = s.ReadFloat();
    finite = finite && std::isfinite(value);
  }
  return finite;
}

void RemoteArgument<ModuleHitVector>::Write(oBitStream& s, const ModuleHitVector& v) {
  s.WriteFloat(v.x);
  s.WriteFloat(v.y);
  s.WriteFloat(v.z);
}

bool RemoteArgument<ModuleHitVector>::Read(oBitStream& s, ModuleHitVector& v) {
  // The order must match Write, and all three are read before any is tested, so the stream
  // position does not depend on the values.
  v.x = s.ReadFloat();
  v.y = s.ReadFloat();
  v.z = s.ReadFloat();
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

ModuleHealthComponent::ModuleHealthComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  peer_.name = kClassName;
  if (owner != nullptr) {
    owner->ResolveInParents(ship_.ref);
    owner->ResolveInParents(defence_.ref);
    owner->ResolveInParents(messages_.ref);
    owner->ResolveInParents(rack_.ref);
    owner->ResolveInParents(hitLayout_.ref);
    owner->ResolveInParents(damageReport_.ref);
    // These three sit on the module's own object, whereas the references above are looked up among
    // its parents.
    owner->Resolve(module_.ref);
    owner->Resolve(powerState_.ref);
    owner->Resolve(malfunctions_.ref);
  }
}

// The record's size is known once attached.
void ModuleHealthComponent::OnAttached() { ReadSettings(); }

ModuleHealthComponent::~ModuleHealthComponent() {
  // A pass still subscribed would go on calling Update on a destroyed component, and the watcher
  // would keep a dangling pointer.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kModuleHealthPass);
  if (watcher_ != nullptr) watcher_->ForgetHealth(this);
}

void ModuleHealthComponent::WatchHealth(ModulePowerStateComponent* watcher) {
  // The pointer is not owned: a watcher must pass null before it goes away. A new one is told the
  // current state at once instead of waiting for the next evaluation.
  watcher_ = watcher;
  if (watcher_ != nullptr) watcher_->TellHealthState(healthState_);
}

// The watcher is told on each call, so it also hears states that have not changed.
void ModuleHealthComponent::SetHealthState(int32_t state) {
  healthState_ = state;
  if (watcher_ != nullptr) watcher_->TellHealthState(state);
}

uint32_t ModuleHealthComponent::SettingsWord(uint32_t byte) const {
  // A record too short for the whole word reads as 0: the word at byte 12 needs 16 bytes.
  // ReadSettings takes 0 as no list or no text.
  if (Data() == nullptr || DataBytes() < byte + 4) return 0;
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(Data()) + byte, sizeof(value));
  return value;
}

uint8_t ModuleHealthComponent::SettingsByte(uint32_t byte) const {
  if (Data() == nullptr || DataBytes() < byte + 1) return 0;
  return static_cast<const uint8_t*>(Data())[byte];
}

const char* ModuleHealthComponent::SettingsText(uint32_t offset) const {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr && offset != 0 ? arena->TextAt(offset, ModuleItemRecord::kMaxTextBytes) : nullptr;
}

void ModuleHealthComponent::ReadSettings() {
  // Cleared first because the names are appended below; attaching again would otherwise double
  // them.
  destroyedEffects_.Clear();
  replacementItem_ = oStringA();
  // Only the value 1 turns this on, while the next two bytes count as set for anything but 0.
  replaceWhenDestroyed_ = SettingsByte(kDestroyedActionByte) == kReplaceOrRemove;
  placeAtHitLayout_ = SettingsByte(kPlaceAtLayoutByte) != 0;
  destroysShip_ = SettingsByte(kShipDestroyedByte) != 0;
  if (const char* name = SettingsText(SettingsWord(kReplacementByte))) replacementItem_ = name;
  // The effect names: an array of text offsets that must lie, whole, in
  // the arena.
  const uint32_t count = SettingsWord(kEffectCountByte);
  const uint32_t names = SettingsWord(kHealthEffectNamesByte);
  ResourceArena* arena = ResourceArena::Get();
  if (count == 0 || names == 0 || arena == nullptr) return;
  const void* list = arena->PointerAt(names);
  // The count is widened before the multiplication; in 32 bits, 0x40000000 names would come to 0
  // bytes and pass the check.
  if (list == nullptr || !arena->Contains(list, static_cast<size_t>(count) * 4)) {
    ReportToChannel(
        kReportWarning, 0,
        oStringA::FromFormat("%s: the list of %u destroyed effects lies outside the resources", kClassName, count),
        kClassName);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    std::memcpy(&offset, static_cast<const uint8_t*>(list) + static_cast<size_t>(i) * 4, sizeof(offset));
    // A name that cannot be read is skipped, so the list may end up shorter than count.
    if (const char* name = SettingsText(offset)) destroyedEffects_.Append(oStringA(name));
  }
}

void ModuleHealthComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModuleHealth>(registry, this, clearing);
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<ICorrodible>(registry, this, clearing);
}

void ModuleHealthComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  if (oNetObject* object = dispatcher.Object()) {
    // Position, direction and opposite share one type, so the compiler cannot catch a swap: their
    // order here must match the Call in ApplyHit.
    applyDamage_ = new PeerDoseMethod<DamageAmounts, ModuleHitVector, ModuleHitVector, ModuleHitVector, uint32_t>(
        object, 1, &peer_,
        [this](const DamageInfo& dose, const DamageAmounts& effects, const ModuleHitVector& position,
               const ModuleHitVector& direction, const ModuleHitVector& opposite, const uint32_t& itemHash) {
          TakeDamage(FromHitVector(position), FromHitVector(direction), FromHitVector(opposite), dose, effects,
                     itemHash);
        });
    object->AddRemoteHandler(applyDamage_);
  }
  playDestroyedEffect_ = dispatcher.AddRemoteHandler<>(1, kHealthRouteEveryMachine,
                                                       std::function<void()>([this] { RunDestroyedEffect(); }));
  dispatcher.AddVariable(&sentDamage_);
  dispatcher_ = &dispatcher;
}

namespace {

// Binds the object's "ModuleHealth" machine once, when its host knows it.
void BindHealthMachine(const GameObjectHandle& object, BoundInterface* machine) {
  if (machine->IsBound()) return;
  IStateMachineHost* host = object.GetInterfacePlain<IStateMachineHost>();
  // A host that does not know the machine leaves it unbound, and the next activation tries again.
  if (host != nullptr && host->HasEntry(ModuleHealthComponent::kHealthMachine)) {
    host->GetMachine(*machine, ModuleHealthComponent::kHealthMachine);
  }
}

}  // namespace

void ModuleHealthComponent::ApplyItemData() {
  BindHealthMachine(GetOwnerHandle(), &healthMachine_);
  auto* params = LookupInterface<GenericParamTable>();
  if (params != nullptr) damageParameter_ = params->GetOrInsertFloat(kDamageParameter);
  // Published with the maximum held so far, then the item's maximum.
  publishedFraction_ = damage_ / maxHealth_;
  if (damageParameter_ != nullptr) *damageParameter_ = publishedFraction_;
  const IModule* module = module_.Get();
  if (module == nullptr) return;
  const ModuleItemRecord record(module->GetItem());
  const uint8_t* block = record.Block(ModuleItemLayout::kHealthBlock, kHealthBlockBytes);
  if (block == nullptr) return;
  float maximum;
  std::memcpy(&maximum, block + kHealthMaximum, sizeof(maximum));
  // The maximum is the divisor of the damage fraction, so only a finite value above zero may
  // replace the one held.
  if (std::isfinite(maximum) && maximum > 0.0f) {
    maxHealth_ = maximum;
  } else {
    ReportToChannel(kReportWarning, 0,
                    oStringA::FromFormat("%s: %s has a maximum health of %g; it keeps %g", kClassName,
                                         module->GetItem().GetName().Text(), static_cast<double>(maximum),
                                         static_cast<double>(maxHealth_)),
                    kClassName);
  }
  uint32_t keyOffset, announce;
  std::memcpy(&keyOffset, block + kHealthMessageKey, sizeof(keyOffset));
  std::memcpy(&announce, block + kHealthAnnounce, sizeof(announce));
  // Without a readable key messageKey_ stays as it is; if it is empty, Destroyed uses the general
  // notice that names the item.
  if (const char* key = keyOffset != 0 ? record.LinkedText(ModuleItemLayout::kHealthBlock, keyOffset) : nullptr) {
    messageKey_ = key;
  }
  announce_ = announce != 0;
}

void ModuleHealthComponent::OnActivated() {
  ApplyItemData();
  NoteAuthority();
  // The flag follows the result, so a subscription that failed is tried again at the next
  // activation.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kModuleHealthPass) != nullptr;
  if (IModuleHitLayout* layout = hitLayout_.Get(); layout != nullptr && !registeredInLayout_) {
    placement_ = layout->RegisterModule(GetOwnerHandle());
    registeredInLayout_ = true;
  }
}

void ModuleHealthComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kModuleHealthPass);
  subscribed_ = false;
  if (registeredInLayout_) {
    if (IModuleHitLayout* layout = hitLayout_.Get()) layout->UnregisterModule(GetOwnerHandle());
    // Cleared even when the layout no longer resolves, so that the next activation registers
    // afresh.
    registeredInLayout_ = false;
  }
}

void ModuleHealthComponent::OnAuthorityGained() { isAuthority_ = true; }

void ModuleHealthComponent::OnAuthorityChecked() {
  if (GetOwner() != nullptr) NoteAuthority();
}

void ModuleHealthComponent::OnAuthorityLost() {
  // Set first because NoteAuthority returns early on an unset handle; otherwise it takes the
  // answer from the handle and remembers the new holder.
  isAuthority_ = false;
  NoteAuthority();
}

void ModuleHealthComponent::NoteAuthority() {
  // Remembers who holds authority while another machine does: after a
  // hand-over to here, that machine forwards what reached it before.
  const GameObjectHandle self = GetOwnerHandle();
  if (!self.IsSet()) return;
  isAuthority_ = self.HasLocalAuthority();
  if (!isAuthority_) peer_.formerAuthority = self.GetAuthorityMachine();
}

void ModuleHealthComponent::GatherChangesAsAuthority() {
  // sentDamage_ is the replicated copy of damage_. gatheredDamage_ moves on only when the mark was
  // accepted, so a refused one is tried again at the next gathering.
  sentDamage_ = damage_;
  // The damage goes to the peers only once marked changed.
  if (dispatcher_ != nullptr && sentDamage_ != gatheredDamage_ && dispatcher_->MarkChanged(&sentDamage_)) {
    gatheredDamage_ = sentDamage_;
  }
}

void ModuleHealthComponent::OnVariablesReceived() {
  if (!std::isfinite(sentDamage_)) {
    ReportToChannel(kReportWarning, 0,
                    oStringA::FromFormat("%s: ignored a received damage that is not finite",
                                         GetOwner() != nullptr ? GetOwnerHandle().GetDebugName().Text() : "a module"),
                    kClassName);
    // The received value is overwritten with the damage held, so the bad number does not linger in
    // the replicated variable.
    sentDamage_ = damage_;
    return;
  }
  damage_ = sentDamage_;
  // The published fraction moves along with the damage, so the next EvaluateHealthState does not
  // take what was received for a fresh step.
  publishedFraction_ = damage_ / maxHealth_;
  if (damageParameter_ != nullptr) *damageParameter_ = publishedFraction_;
}

void ModuleHealthComponent::SetDamage(float value) {
  const bool changed = value != damage_;
  damage_ = value;
  // Only the authority marks the object dirty, and only for a real change;
  // GatherChangesAsAuthority then copies the value out.
  if (changed && isAuthority_ && GetOwner() != nullptr) GetOwner()->MarkDirty();
}

float ModuleHealthComponent::GetHealth() const {
  // The share that is left, held between 0 and 1: damage 30 of 120 gives 1 - 0.25 = 0.75.
  const float fraction = 1.0f - damage_ / maxHealth_;
  return fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
}

void ModuleHealthComponent::Repair(float amount) {
  // Repairing 50 when the damage is 30 gives -20, which is stored as 0.
  const float left = damage_ - amount;
  SetDamage(left > 0.0f ? left : 0.0f);
  // Passing false keeps a repair from rolling malfunctions or setting off the destruction, though
  // the state and the published fraction still follow.
  EvaluateHealthState(false);
}

void ModuleHealthComponent::RepairFully() {
  SetDamage(0.0f);
  EvaluateHealthState(false);
}

void ModuleHealthComponent::SetHealth(float fraction) {
  // The inverse of GetHealth: a fraction of 0.25 with a maximum of 200 sets the damage to 150. As
  // the evaluation runs with notice, a fraction of 0 destroys the module.
  SetDamage((1.0f - fraction) * maxHealth_);
  EvaluateHealthState(true);
}

void ModuleHealthComponent::EvaluateHealthState(bool notice) {
  const float f = damage_ / maxHealth_;
  // Must be taken before the next line overwrites the last published fraction: going from 0.1 to
  // 0.35 is a step of 0.25, and a repair counts by its size too.
  float step = std::fabs(f - publishedFraction_);
  publishedFraction_ = f;
  if (damageParameter_ != nullptr) *damageParameter_ = f;
  // The chain sets nothing at 1 or above. The destroyed state is left to Destroyed, so the last
  // test in this method can still tell the first time from later ones. Damage 90 of 300 gives 0.3
  // and so kDamaged. A module repaired below 1 leaves the destroyed state here and can be
  // destroyed again.
  if (f < kDamagedFrom) {
    SetHealthState(kIntact);
  } else if (f < kBadlyDamagedFrom) {
    SetHealthState(kDamaged);
  } else if (f < 1.0f) {
    SetHealthState(kBadlyDamaged);
  }
  // The ship's record names the step the module keeps as its largest.
  const IModule* module = module_.Get();
  const GameObjectHandle ship = module != nullptr ? module->GetShip() : GameObjectHandle();
  if (ship.IsSet()) {
    step /= maxHealth_;
    const auto* spaceShip = ship.GetInterface<ISpaceShip>();
    float threshold = 0.0f;
    if (spaceShip != nullptr && ShipItemRecord::ReadDamageStepThreshold(spaceShip->GetShipItem(), &threshold) &&
        step > threshold) {
      largestStep_ = std::max(largestStep_, step);
    }
  }
  if (!notice) return;
  // Uses the state set above, so each noticed evaluation that ends in a damaged state rolls again,
  // not just the one that enters it. Only the authority rolls.
  if ((healthState_ == kDamaged || healthState_ == kBadlyDamaged) && isAuthority_) {
    if (IMalfunctions* malfunctions = malfunctions_.Get())
      malfunctions->RollMalfunctions(IMalfunctions::kDamage, 1.0f, false);
  }
  // The state test lets the destruction run once for as long as the module stays destroyed.
  if (f >= 1.0f && healthState_ != kDestroyed) Destroyed();
}

// Runs the destruction in order: notice, state, effect, then the module's replacement or removal.
// The last step comes at the end because it can take this object out of the rack or kill it.
void ModuleHealthComponent::Destroyed() {
  const IModule* module = module_.Get();
  if (announce_) {
    if (IShipMessages* messages = messages_.Get()) {
      // A key "abc" gives "$abc;". Without one, an item named "Pump" gives
      // "$ModuleDestroyed:#module_name=Pump;".
      const oStringA text = !messageKey_.IsEmpty()
                                ? oStringA::FromFormat("$%s;", messageKey_.Text())
                                : oStringA::FromFormat("$ModuleDestroyed:#module_name=%s;",
                                                       module != nullptr ? module->GetItem().GetName().Text() : "");
      messages->Broadcast(kNoticeKind, text);
    }
  }
  // Set before the effect and the replacement, so an evaluation they might cause does not come
  // back in here.
  SetHealthState(kDestroyed);
  largestStep_ = 0.0f;
  PlayDestroyedEffect();
  // Without the setting the module stays in its slot in the destroyed state.
  if (!replaceWhenDestroyed_) return;
  IModuleProvider* rack = rack_.Get();
  const ISpaceShip* ship = ship_.Get();
  // A replacement needs a named item, the rack, the module, and a live ship. If any is lacking, or
  // the item is unknown or does not fit the slot, control falls through to KillObject.
  if (!replacementItem_.IsEmpty() && rack != nullptr && module != nullptr && ship != nullptr &&
      module->GetShip().IsLive()) {
    const auto* items = LookupInterface<IItemDatabase>();
    const ItemHandle item = items != nullptr ? items->FindItem(replacementItem_.Text()) : ItemHandle();
    const int32_t slot = module->GetSlotIndex();
    // The slot is tested for being negative before it is cast to unsigned for the rack.
    if (!item.IsEmpty() && slot >= 0 && rack->CanFitItem(item, module->GetSlotName().Text())) {
      rack->ReplaceModule(static_cast<uint32_t>(slot), item, false, false);
      return;
    }
  }
  GetOwnerHandle().KillObject(0);
}

bool ModuleHealthComponent::IsMalfunctioning() const {
  const IMalfunctions* malfunctions = malfunctions_.Get();
  return malfunctions != nullptr && malfunctions->IsMalfunctioning();
}

void ModuleHealthComponent::ReportActivation(int32_t kind, float amount, int32_t flags) {
  IMalfunctions* malfunctions = malfunctions_.Get();
  // An amount that is not finite is dropped here, before it can enter the roll.
  if (malfunctions == nullptr || !std::isfinite(amount)) return;
  malfunctions->RollMalfunctions(static_cast<uint32_t>(kind), amount, flags != 0);
}

void ModuleHealthComponent::PlayDestroyedEffect() {
  // Call answers whether this machine is to run the effect itself; with no remote method
  // registered it runs here directly.
  const bool here = playDestroyedEffect_ == nullptr || playDestroyedEffect_->Call();
  if (here) RunDestroyedEffect();
}

void ModuleHealthComponent::RunDestroyedEffect() {
  const auto* own = LookupInterface<ILocation>();
  const IModule* module = module_.Get();
  const ILocation* shipLocation =
      module != nullptr ? module->GetShip().GetInterfacePlain<ILocation>() : static_cast<const ILocation*>(nullptr);
  if (own == nullptr || shipLocation == nullptr || destroyedEffects_.IsEmpty()) return;
  auto* effects = LookupInterface<IEffectService>();
  if (effects == nullptr) return;
  // A single name needs no random draw, and the empty list has already been turned away above.
  const uint32_t pick = destroyedEffects_.Count() == 1 ? 0 : RandomUpTo(destroyedEffects_.Count());
  oMatrix44 transform;
  own->GetTransform(&transform);
  oVector4 velocity;
  shipLocation->GetVelocity(&velocity);
  // The effect starts at the module's own transform but takes the ship's velocity, so that it
  // moves along with the ship.
  effects->CreateStartedEffect(destroyedEffects_[pick].Text(), transform, velocity, kEffectStartParameter);
}

void ModuleHealthComponent::ToLocal(oVector4* position, oVector4* direction) const {
  const IModule* module = module_.Get();
  const ILocation* location = module != nullptr ? module->GetShip().GetInterfacePlain<ILocation>() : nullptr;
  // Without a ship location both vectors stay as they were given.
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // The result is in the ship's space, not the module's. The direction is transformed with w = 0,
  // which leaves the ship's translation out of it; the position needs that translation.
  const oMatrix44 inverse = transform.Inverse();
  *position = inverse.TransformPoint(*position);
  *direction = SetW(inverse.TransformVector4(SetW(*direction, 0.0f)), 0.0f);
}

void ModuleHealthComponent::ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                        const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  const ISpaceShip* ship = ship_.Get();
  // View mode 1 and an object that is not live both discard the hit. The item travels as its name
  // hash, which TakeDamage looks up again.
  if ((ship == nullptr || ship->GetViewMode() != 1) && GetOwnerHandle().IsLive()) {
    ApplyHit(position, direction, opposite, dose, hit.effects, hit.item.GetNameHash());
  }
  // Given back whether or not the hit was applied, and only after ApplyHit has finished with the
  // record.
  DropModuleHealthSymbol(partName);
  hit.source.Release();
}

void ModuleHealthComponent::AddDose(const DamageInfo& dose, uint16_t partName) {
  // Only gathers the dose; Update hands the sum on once it is large enough.
  pendingDose_.Add(dose);
  DropModuleHealthSymbol(partName);
}

bool ModuleHealthComponent::IsLocalPlayers() const {
  const IModule* module = module_.Get();
  // The answer comes from the ship's hull, so a module counts as the local player's exactly when
  // its ship does; without a ship it is false.
  const IDamageable* hull = module != nullptr ? module->GetShip().GetInterfacePlain<IDamageable>() : nullptr;
  return hull != nullptr && hull->IsLocalPlayers();
}

void ModuleHealthComponent::ApplyHit(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                     const DamageInfo& dose, const DamageAmounts& effects, uint32_t itemHash) {
  // Call sends the hit and answers whether this machine must take it as well. Without a remote
  // method the hit is taken here.
  const bool here =
      applyDamage_ == nullptr ||
      applyDamage_->Call(dose, effects, ToHitVector(position), ToHitVector(direction), ToHitVector(opposite), itemHash);
  if (here) TakeDamage(position, direction, opposite, dose, effects, itemHash);
}

void ModuleHealthComponent::TakeDamage(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                       const DamageInfo& dose, const DamageAmounts& effects, uint32_t itemHash) {
  // Tested again although ApplyDoseAt has looked already, because a hit can also come from Update
  // or from another machine, and the state there may differ.
  if (!GetOwnerHandle().IsLive()) return;
  if (const ISpaceShip* ship = ship_.Get(); ship != nullptr && (ship->GetViewMode() == 1 || ship->IsDestroyed())) {
    return;
  }
  const bool destroyed = healthState_ == kDestroyed;
  // A dose that is not direct goes to the defence system instead of damaging the module here. This
  // comes before the destroyed test, so a destroyed module still passes such hits on, with an
  // empty handle in place of its own.
  if (!dose.isDirect) {
    if (IDefenceSystem* defence = defence_.Get()) {
      const auto* items = LookupInterface<IItemDatabase>();
      const ItemHandle item =
          items != nullptr && itemHash != kNoItemKey ? items->FindItemByKey(itemHash) : ItemHandle();
      defence->ApplyHitLocally(direction, position, opposite, dose, effects, item,
                               destroyed ? GameObjectHandle() : GetOwnerHandle());
    }
    return;
  }
  if (destroyed) return;
  ApplyDamageEffectsToModule(effects, GetOwnerHandle(), effectBinding_);
  // The region works on a copy because the dose is const; the report and the killers below are
  // read from the untouched one.
  DamageInfo soaked = dose;
  const float total = region_.AbsorbDamage(soaked);
  // With a maximum of 100 and damage at 80 there is room for 20: a total of 15 gives 95, while 20
  // or more goes to the other branch. That one stores the maximum itself, so the fraction is
  // exactly 1 and the evaluation below destroys the module.
  if (total < maxHealth_ - damage_) {
    SetDamage(damage_ + total);
    IDamageReportService* report = damageReport_.Get();
    const IModule* module = module_.Get();
    if (report != nullptr && module != nullptr) report->RecordDamage(module->GetItem(), total, dose.involved);
  } else {
    SetDamage(maxHealth_);
    // The last entries of the dose that used up the health are kept, since Update may report them
    // as the ship's killers in a later frame.
    killerPilot_ = dose.involved.IsEmpty() ? GameObjectHandle() : dose.involved.Back();
    killerShip_ = dose.sources.IsEmpty() ? GameObjectHandle() : dose.sources.Back();
  }
  EvaluateHealthState(true);
}

bool ModuleHealthComponent::Update(float dt) {
  batchTimer_ += dt;
  if (batchTimer_ >= kBatchSeconds) {
    // Subtracting instead of zeroing carries the overshoot into the next interval, so uneven frame
    // times do not stretch the pace.
    batchTimer_ -= kBatchSeconds;
    bool due = false;
    // One amount at the threshold releases the whole batch; smaller ones stay and go on adding up
    // over later intervals.
    for (const float amount : pendingDose_.amounts) due = due || amount >= kBatchThreshold;
    if (due) {
      // Copied and cleared before ApplyHit, so that a dose added while the hit is being handled
      // lands in the next batch instead of being wiped.
      const DamageInfo batch = pendingDose_;
      const DamageAmounts effects = pendingEffects_;
      pendingDose_.Clear();
      pendingEffects_.Clear();
      // The batch may join several doses, so it names no item, and it uses the stored hit vectors
      // because AddDose receives none.
      ApplyHit(lastHit_[0], lastHit_[1], lastHit_[2], batch, effects, kNoItemKey);
    }
  }
  if (region_.IsEnabled()) region_.Advance(dt);
  LowerCorrosion(&corrosion_, dt);
  if (destroysShip_) {
    const IModulePowerState* state = powerState_.Get();
    ISpaceShip* ship = ship_.Get();
    // The power state component decides this, not healthState_, so the ship falls only once that
    // component reports the module destroyed.
    if (state != nullptr && ship != nullptr && state->State() == IModulePowerState::kDestroyed) {
      ship->SetDestroyed();
      ship->ReportKiller(killerPilot_, killerShip_);
    }
  }
  return false;  // keeps running
}

// --- ModuleHealthMirrorComponent ---------------------------------------------------------

namespace {

const UpdatePass<ModuleHealthMirrorComponent, &ModuleHealthMirrorComponent::slot_, float,
                 &ModuleHealthMirrorComponent::Update>
    kModuleHealthMirrorPass;

constexpr uint32_t kMirrorPlaceAtLayoutByte = 16;
constexpr uint32_t kMirrorTargetIsParentByte = 17;

}  // namespace

ModuleHealthMirrorComponent::ModuleHealthMirrorComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  if (owner != nullptr) owner->ResolveInParents(hitLayout_.ref);
}

ModuleHealthMirrorComponent::~ModuleHealthMirrorComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kModuleHealthMirrorPass);
}

void ModuleHealthMirrorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModuleHealth>(registry, this, clearing);
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IModuleHealthMirror>(registry, this, clearing);
}

void ModuleHealthMirrorComponent::OnActivated() {
  BindHealthMachine(GetOwnerHandle(), &healthMachine_);
  if (auto* params = LookupInterface<GenericParamTable>()) {
    damageParameter_ = params->GetOrInsertFloat(ModuleHealthComponent::kDamageParameter);
    // Starts at no damage until Update first copies the target's value.
    if (damageParameter_ != nullptr) *damageParameter_ = 0.0f;
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kModuleHealthMirrorPass) != nullptr;
  if (IModuleHitLayout* layout = hitLayout_.Get(); layout != nullptr && !registeredInLayout_) {
    layout->RegisterModule(GetOwnerHandle());
    registeredInLayout_ = true;
  }
  // The flag is byte 17, so the record needs at least 18 bytes. With a shorter one, or a flag of
  // 0, the target is whatever SetTarget is given.
  const bool targetIsParent = Data() != nullptr && DataBytes() > kMirrorTargetIsParentByte &&
                              static_cast<const uint8_t*>(Data())[kMirrorTargetIsParentByte] != 0;
  if (targetIsParent) SetTarget(GameObject::ParentHandleOf(GetOwnerHandle()));
  (void)kMirrorPlaceAtLayoutByte;
}

void ModuleHealthMirrorComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kModuleHealthMirrorPass);
  subscribed_ = false;
  if (registeredInLayout_) {
    if (IModuleHitLayout* layout = hitLayout_.Get()) layout->UnregisterModule(GetOwnerHandle());
    registeredInLayout_ = false;
  }
}

void ModuleHealthMirrorComponent::SetTarget(const GameObjectHandle& target) {
  target_ = target;
  // The old pointer leads into the former target's table. It must be cleared first, because
  // BindTargetDamage returns at once while it is set.
  targetDamage_ = nullptr;
  BindTargetDamage();
}

void ModuleHealthMirrorComponent::BindTargetDamage() {
  if (targetDamage_ != nullptr) return;
  // The target may have no table yet; the pointer then stays null and Update tries again each
  // frame.
  if (auto* params = Target<GenericParamTable>()) {
    targetDamage_ = params->GetOrInsertFloat(ModuleHealthComponent::kDamageParameter);
  }
}

float ModuleHealthMirrorComponent::GetRepairNeeded() const {
  const IModuleHealth* health = Target<IModuleHealth>();
  // Without a target the mirror reads as whole: nothing to repair here, and full health and no
  // malfunction from the next two methods.
  return health != nullptr ? health->GetRepairNeeded() : 0.0f;
}

float ModuleHealthMirrorComponent::GetHealth() const {
  const IModuleHealth* health = Target<IModuleHealth>();
  return health != nullptr ? health->GetHealth() : 1.0f;
}

bool ModuleHealthMirrorComponent::IsMalfunctioning() const {
  const IModuleHealth* health = Target<IModuleHealth>();
  return health != nullptr && health->IsMalfunctioning();
}

void ModuleHealthMirrorComponent::ReportActivation(int32_t kind, float amount, int32_t flags) {
  if (IModuleHealth* health = Target<IModuleHealth>()) health->ReportActivation(kind, amount, flags);
}

void ModuleHealthMirrorComponent::ToLocal(oVector4* position, oVector4* direction) const {
  // The module is looked up on the mirror's own object, so the local space is that of its own
  // ship, whatever the target is.
  const IModule* module = LookupInterface<IModule>();
  const ILocation* location = module != nullptr ? module->GetShip().GetInterfacePlain<ILocation>() : nullptr;
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  const oMatrix44 inverse = transform.Inverse();
  *position = inverse.TransformPoint(*position);
  *direction = SetW(inverse.TransformVector4(SetW(*direction, 0.0f)), 0.0f);
}

IDamageable* ModuleHealthMirrorComponent::GetSubReceiver(const oVector4& position) {
  IDamageable* target = Target<IDamageable>();
  return target != nullptr ? target->GetSubReceiver(position) : nullptr;
}

void ModuleHealthMirrorComponent::ApplyDoseAt(const oVector4& position, const oVector4& direction,
                                              const oVector4& opposite, const DamageInfo& dose, uint16_t partName,
                                              HitRecord& hit) {
  if (IDamageable* target = Target<IDamageable>()) {
    // The part name and the hit record pass to the target, which gives them up; releasing them
    // here as well would do so twice. Only the path without a target releases them below.
    target->ApplyDoseAt(position, direction, opposite, dose, partName, hit);
    return;
  }
  DropModuleHealthSymbol(partName);
  hit.source.Release();
}

void ModuleHealthMirrorComponent::AddDose(const DamageInfo& dose, uint16_t partName) {
  if (IDamageable* target = Target<IDamageable>()) {
    // As in ApplyDoseAt, the target takes over the part name, so this path must not release it.
    target->AddDose(dose, partName);
    return;
  }
  DropModuleHealthSymbol(partName);
}

bool ModuleHealthMirrorComponent::IsLocalPlayers() const {
  const IDamageable* target = Target<IDamageable>();
  return target != nullptr && target->IsLocalPlayers();
}

bool ModuleHealthMirrorComponent::Update(float) {
  const IModuleHealth* health = Target<IModuleHealth>();
  // Without a target the last copied values stand, and the pass keeps running so that a target set
  // later is picked up.
  if (health == nullptr) return false;
  BindTargetDamage();
  // Read only after the target was found again in this frame, because the pointer leads into
  // memory of the target's table.
  if (damageParameter_ != nullptr && targetDamage_ != nullptr) *damageParameter_ = *targetDamage_;
  healthState_ = health->GetHealthState();
  return false;  // keeps running
}
