/*
 * Damage takes one path: ApplyDoseAt and AddDose call SendDamage, which reaches ApplyDamage here
 * or on another machine, and the hit that empties the health goes on to SpawnDestruction.
 * RegisterVariables creates the two remote methods; while they are null, both steps simply run on
 * this machine. ReadinessPhase2 has to read the item record before any dose counts, because the
 * health starts at 0 and a module at 0 takes no damage.
 */
#include "game/ship_modules/destructible_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "engine/replication/replication_stream.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/big_ship_wake.h"
#include "game/interfaces/damage_events.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/module_item_layout.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/text/symbol.h"

namespace destructible_detail {

// The machines that hold the module: the authority, the owner and every
// copy.
constexpr uint32_t kRouteSharing = 14;

// Gives back one reference to the symbol. Both dose methods end with it, whether or not the dose
// counted, so their caller hands the part name over for good.
void DropPartName(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float FloatOf(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace destructible_detail

DestructibleModuleComponent::DestructibleModuleComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  items_ = LookupInterface<IItemDatabase>();
  if (owner != nullptr) owner->Resolve(module_.ref);
}

void DestructibleModuleComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IDestructibleStatus>(registry, this, clearing);
}

void DestructibleModuleComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher_ = &dispatcher;
  applyDamage_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteAuthority, std::function<void(const uint32_t&)>([this](const uint32_t& bits) {
        // Goes through TakePeerDamage and not straight to ApplyDamage, so that the amount and the
        // sender are checked first.
        TakePeerDamage(destructible_detail::FloatOf(bits));
      }));
  spawnDestruction_ = dispatcher.AddRemoteHandler<uint64_t>(
      1, destructible_detail::kRouteSharing, std::function<void(const uint64_t&)>([this](const uint64_t& replacement) {
        if (!SentByAuthority()) return;
        SpawnDestruction(replacement);
      }));
  dispatcher.AddVariable(&health_);
}

bool DestructibleModuleComponent::SentBySharingMachine() const {
  const ReplicationReader* call = CurrentCallReader();
  // Without a reader no remote call is being handled, so the caller is this machine itself and
  // passes.
  if (call == nullptr) return true;
  const oNetObject* object = GetOwnerHandle().GetObject();
  if (object == nullptr) return false;
  std::vector<oNet2::MachineHandle> sharing;
  object->CollectTargetMachines(destructible_detail::kRouteSharing, sharing);
  return std::find(sharing.begin(), sharing.end(), call->SenderHandle()) != sharing.end();
}

bool DestructibleModuleComponent::SentByAuthority() const {
  const ReplicationReader* call = CurrentCallReader();
  if (call == nullptr) return true;
  const GameObjectHandle self = GetOwnerHandle();
  // A machine that holds the authority itself refuses the call from others, since only its own
  // calls could then be valid.
  return self.IsSet() && !self.HasLocalAuthority() && call->SenderHandle() == self.GetAuthorityMachine();
}

// Never makes the module wait. recordRead_ is set before anything is looked up, so the record is
// read at most once: a second reading would refill the health and append the debris names again.
bool DestructibleModuleComponent::ReadinessPhase2(ReadinessReporter&) {
  if (recordRead_) return true;
  recordRead_ = true;
  const IModule* module = module_.Get();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  const uint8_t* block = record.Block(ModuleItemLayout::kDestructionRecord, ModuleItemLayout::kDestructionRecordBytes);
  // Without the record the maximum and the health both stay 0, so HealthFraction gives 0 and doses
  // are ignored.
  if (block == nullptr) return true;
  std::memcpy(&maxHealth_, block + ModuleItemLayout::kDestructionMaxHealth, 4);
  // An infinite maximum could never be shot down and a NaN one would fail every comparison, so
  // both count as 0.
  if (!std::isfinite(maxHealth_)) maxHealth_ = 0.0f;
  health_ = maxHealth_;
  if (items_ != nullptr) {
    if (const char* name =
            record.BlockText(ModuleItemLayout::kDestructionRecord, ModuleItemLayout::kDestructionReplacement,
                             ModuleItemLayout::kDestructionRecordBytes)) {
      replacementItem_ = items_->FindItem(name);
      if (!replacementItem_.IsEmpty()) replacementData_ = replacementItem_.GetDataRef();
    }
    if (const char* name =
            record.BlockText(ModuleItemLayout::kDestructionRecord, ModuleItemLayout::kDestructionDebrisItem,
                             ModuleItemLayout::kDestructionRecordBytes)) {
      debrisItem_ = items_->FindItem(name);
      if (!debrisItem_.IsEmpty()) debrisData_ = debrisItem_.GetDataRef();
    }
  }
  uint32_t count = 0;
  std::memcpy(&count, block + ModuleItemLayout::kDestructionDebrisCount, 4);
  // The count is widened before it is multiplied. In 32 bits 0x40000001 times 4 would wrap to 4,
  // and a far too short array would pass the size check.
  const uint8_t* names =
      record.BlockArray(ModuleItemLayout::kDestructionRecord, ModuleItemLayout::kDestructionDebrisNames,
                        ModuleItemLayout::kDestructionRecordBytes, uint64_t{count} * 4);
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    uint32_t offset;
    std::memcpy(&offset, names + i * 4, 4);
    // An offset without text is skipped, so debrisNames_ can be shorter than the count. It holds
    // pointers and not copies: the text has to stay in place for as long as SpawnDestruction may
    // read it.
    if (const char* name = record.LinkedText(ModuleItemLayout::kDestructionRecord, offset))
      debrisNames_.push_back(name);
  }
  return true;
}

void DestructibleModuleComponent::GatherChangesAsAuthority() {
  if (dispatcher_ != nullptr) dispatcher_->MarkChanged(&health_);
}

float DestructibleModuleComponent::HealthFraction() const { return maxHealth_ > 0.0f ? health_ / maxHealth_ : 0.0f; }

InterfaceId DestructibleModuleComponent::CapitalShipModuleId() const {
  return InterfaceIdFor<IDestroyedCapShipModule>();
}

void DestructibleModuleComponent::SendDamage(float amount) {
  const bool here = applyDamage_ == nullptr || applyDamage_->Call(destructible_detail::BitsOf(amount));
  if (here) ApplyDamage(amount);
}

// Sends the whole dose at once and leaves pendingDamage_ alone. The three vectors play no part,
// because the module has one health for all of its surface. The hit's source is released even when
// the module is already destroyed.
void DestructibleModuleComponent::ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose,
                                              uint16_t partName, HitRecord& hit) {
  if (health_ > 0.0f) {
    if (auto* events = LookupInterface<IDamageEventService>()) events->ReportInvolved(dose.involved);
    SendDamage(dose.Total());
  }
  destructible_detail::DropPartName(partName);
  hit.source.Release();
}

// With 100 health the threshold is 5. Two doses of 2 are held back; a third makes 6, which is sent
// as one amount and the sum starts again at 0. A sum of exactly 5 still waits. The threshold
// shrinks with the health, so a weak module sends smaller batches.
void DestructibleModuleComponent::AddDose(const DamageInfo& dose, uint16_t partName) {
  if (health_ > 0.0f) {
    pendingDamage_ += dose.Total();
    if (pendingDamage_ > health_ * kBatchShare) {
      const float amount = pendingDamage_;
      pendingDamage_ = 0.0f;
      SendDamage(amount);
    }
  }
  destructible_detail::DropPartName(partName);
}

bool DestructibleModuleComponent::TakePeerDamage(float amount) {
  // A negative amount would heal, as 50 minus -10 is 60. A NaN would make the health NaN, which is
  // never at or below 0, so the destruction would not run.
  if (!std::isfinite(amount) || amount < 0.0f || !SentBySharingMachine()) return false;
  ApplyDamage(amount);
  return true;
}

void DestructibleModuleComponent::ApplyDamage(float amount) {
  // Lets the destruction run only once, since the health is 0 afterwards. Written as a negation,
  // it stops a NaN health as well.
  if (!(health_ > 0.0f)) return;
  health_ -= amount;
  if (health_ <= 0.0f) {
    health_ = 0.0f;
    GameObjectHandle replacement;
    const IModule* module = module_.Get();
    auto* rack = LookupInterface<IModuleProvider>();
    if (!replacementItem_.IsEmpty() && module != nullptr && module->GetShip().IsLive() && rack != nullptr) {
      const int32_t slot = module->GetSlotIndex();
      // The sign is tested before the cast, because -1 would become slot 4294967295.
      if (slot >= 0 && rack->SlotAcceptsCategory(static_cast<uint32_t>(slot), replacementItem_)) {
        replacement = rack->ReplaceModule(static_cast<uint32_t>(slot), replacementItem_, false, false);
      }
    }
    // An id of 0 tells the receivers that no replacement was put in.
    const uint64_t replacementId = replacement.IsSet() ? replacement.GetId() : 0;
    const bool here = spawnDestruction_ == nullptr || spawnDestruction_->Call(replacementId);
    if (here) SpawnDestruction(replacementId);
    auto* events = LookupInterface<IDamageEventService>();
    if (events != nullptr && module != nullptr && (module->SlotCategoryMask() & kObjectiveCategory) != 0) {
      events->ReportObjectiveDestroyed(GetOwnerHandle());
    }
  }
  if (dispatcher_ != nullptr) dispatcher_->MarkDirty();
}

// The body does not use the replacement's id. Without a debris item or a ready spawner nothing is
// thrown out; without a location the pieces start around the origin.
void DestructibleModuleComponent::SpawnDestruction(uint64_t) {
  auto* spawner = LookupInterface<IDebrisSpawner>();
  if (debrisItem_.IsEmpty() || spawner == nullptr || !spawner->IsReady()) return;
  oMatrix44 place = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&place);
  for (const char* name : debrisNames_) {
    DebrisChunkSpawn piece;
    piece.kind = oSymbol(oStringA(name));
    piece.item = debrisItem_;
    for (int i = 0; i < 3; ++i) piece.orientation[i] = place.rows[i];
    const oVector4 r = RandomVector3Range(oVector4(-3, -3, -3, 0), oVector4(3, 3, 3, 0));
    // The shift by 3 lifts the range of -3 to 3 along y to 0 to 6, so in the module's frame no
    // piece starts below its origin.
    piece.position = place.TransformPoint(SetW(r + oVector4(0, 3, 0, 0), 0.0f));
    const oVector4 s = RandomVector3Range(oVector4(-0.5f, -0.5f, -0.5f, 0), oVector4(0.5f, 0.5f, 0.5f, 0));
    // In the module's frame the speed along y lies between 0.5 and 1.5, and along x and z between
    // -0.5 and 0.5, so the pieces fly off on the module's y side however the ship is turned.
    piece.velocity = SetW(place.TransformVector(oVector4(0, 1, 0, 0) + s), 0.0f);
    piece.angularVelocity = SetW(RandomVector3Range(oVector4::Zero(), oVector4(0.5f, 0.5f, 0.5f, 0)), 0.0f);
    spawner->Spawn(piece);
  }
}
