/*
 * Takes the hits on a ship and decides who bears them: a shield, a module, the cockpit or the
 * hull. Full hits enter through ReceiveHit, small continuous doses are summed and leave Aggregate
 * as one hit, and both then go through SendApplyHit and OnApplyHit to ApplyHit, which tries the
 * front shield before the hull model. The hull model applies armour, module share, region and
 * wear, and ends in lower health or in destruction. Two passes keep timers, shield pairing, shared
 * parameter values and effects current, and remote handlers carry hits and their effects between
 * machines.
 */
#include "game/ship/cockpit/defence_system.h"

#include <emmintrin.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_credit.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/damage_regions.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_hit_layout.h"
#include "game/interfaces/module_identity.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

namespace {

// The passes sit on separate hubs and are subscribed separately: the first, with the damage logic,
// between activation and deactivation, the second, with wear values and effects, between secondary
// on and off.
const UpdatePass<DefenceSystem, &DefenceSystem::slot_, float, &DefenceSystem::Update> kPass1;
const UpdatePass<DefenceSystem, &DefenceSystem::slot2_, float, &DefenceSystem::UpdateVisuals> kPass2;

// Byte positions in the raw settings record: settings_ is copied from byte 8 on, and the two
// shield names are arena offsets in the last eight of the 60 bytes.
constexpr uint32_t kSettingsOffset = 8;
constexpr uint32_t kFrontNameOffset = 52;
constexpr uint32_t kRearNameOffset = 56;
constexpr uint32_t kSettingsBytes = 60;
// The hit effects' calls run here and on every other machine.
constexpr uint32_t kRouteEveryMachine = 14;
// Start value of the time-since-impact timers. A million seconds lies far outside an impact window
// of ordinary length, so "no impact yet" needs no flag of its own.
constexpr float kLongAgo = 1000000.0f;

// The record Armour() answers with when no live armour module is fitted. Word 0 leaves the base
// hull strength as it is, and words 9 to 14 are ApplyArmourTo's factors for the six amounts, so an
// unarmoured ship takes 20 for an amount of 10. Word 20 leaves the dose's scale unchanged.
ArmourRecord MakeEmptyStack() {
  ArmourRecord record;
  record.words[0] = 1.0f;
  for (uint32_t i = 9; i <= 14; ++i) record.words[i] = 2.0f;
  record.words[15] = 3.4028235e38f;
  record.words[20] = 1.0f;
  return record;
}

// Filled at program start.
const ArmourRecord gEmptyStack = MakeEmptyStack();

// The caller's reference on a part name, dropped; and one more taken for a
// receiver that drops it.
void DropSymbol(uint16_t symbol) {
  // Symbol 0 and the invalid symbol hold no reference, so there is nothing to give back for them.
  if (symbol == oSymbolTable::kInvalidSymbol || symbol == 0) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}
uint16_t LendSymbol(const oSymbol& symbol) {
  const uint16_t handle = symbol.Handle();
  if (handle == oSymbolTable::kInvalidSymbol || handle == 0) return handle;
  if (oSymbolTable* table = oSymbolTable::Global()) table->AddRef(handle, false);
  return handle;
}

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The dose's amounts added to the gathered ones, both read before either
// is written (no overlap to guard against).
void AddAmounts(float (&gathered)[kDamageKindCount], const DamageInfo& dose) {
  float sums[kDamageKindCount];
  for (uint32_t k = 0; k < kDamageKindCount; ++k) sums[k] = gathered[k] + dose.amounts[k];
  for (uint32_t k = 0; k < kDamageKindCount; ++k) gathered[k] = sums[k];
}

// Whether a dose's six parameter words have the bits of the gathered ones
// (compared in place, the first four at once).
bool SameWords(const float (&words)[6], const DamageInfo& dose) {
  // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN
  // equals the same NaN pattern. The mask is 0xFFFF when all 16 bytes, that is the first four
  // words, agree.
  const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
  const __m128i given =
      _mm_castps_si128(_mm_setr_ps(dose.limit, dose.modifiers[0], dose.modifiers[1], dose.modifiers[2]));
  const uint32_t rest = (Bits(words[4]) ^ Bits(dose.modifiers[3])) | (Bits(words[5]) ^ Bits(dose.scale));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(held, given)) == 0xFFFF && rest == 0;
}

bool Finite3(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

WirePosition ToWire(const oVector4& v) { return WirePosition{v.x(), v.y(), v.z()}; }
oVector4 FromWire(const WirePosition& v) { return oVector4(v.x, v.y, v.z, 1.0f); }

// v at unit length; the fallback when that is not finite (a zero or
// non-finite v).
oVector4 UnitOr(const oVector4& v, const oVector4& fallback) {
  const float length = Length3f(v);
  // The negated comparison also catches a NaN length, which would pass a test for "zero or less".
  if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
  const oVector4 unit = v * (1.0f / length);
  return Finite3(unit) ? ClearW(unit) : fallback;
}

// The hit's six amounts times f.
void ScaleAmounts(DamageInfo& hit, float f) {
  for (float& amount : hit.amounts) amount *= f;
}

// Each kind is tested on its own: two kinds that both lie just under the threshold do not add up
// to a hit that is due.
bool AnyAmountDue(const DamageInfo& hit) {
  for (const float amount : hit.amounts) {
    if (amount >= DefenceSystem::kAggregationThreshold) return true;
  }
  return false;
}

// A module's receiver of the module share or the cockpit's share: vector 1
// zero, vector 2 (0, 1, 0), vector 3 as for the ship.
void HitPart(const GameObjectHandle& part, const DamageInfo& hull, float factor, const oVector4& impact) {
  // A part that is unset, not yet going live or without a receiver takes nothing. The dose is
  // scaled in a copy, so with a factor of 0.25 the part gets 10 of an amount of 40 while the
  // caller's dose still holds 40.
  auto* receiver = part.IsSet() && part.IsGoingLiveOrLater() ? part.GetInterfacePlain<IDamageable>() : nullptr;
  if (receiver == nullptr) return;
  DamageInfo share = hull;
  ScaleAmounts(share, factor);
  HitRecord record;
  receiver->ApplyDoseAt(oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4::Zero(), impact, share, oSymbolTable::kInvalidSymbol,
                        record);
}

}  // namespace

const ArmourRecord& ArmourRecord::EmptyStack() { return gEmptyStack; }

// Read has to take the values in this same order and with these same widths, so a change to one
// must be made in the other as well.
void RemoteArgument<ApplyHitArguments>::Write(oBitStream& s, const ApplyHitArguments& v) {
  for (const float value : v.effects.values) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    s.SetPendingWidth(32).WriteUInt32(bits);
  }
  for (const oVector4& vector : v.vectors) {
    s.WriteFloat(vector.x());
    s.WriteFloat(vector.y());
    s.WriteFloat(vector.z());
  }
  s.SetPendingWidth(0);
  s.WriteSymbol(v.symbol);
  s.SetPendingWidth(32).WriteUInt32(v.itemKey);
}

bool RemoteArgument<ApplyHitArguments>::Read(oBitStream& s, ApplyHitArguments& v) {
  for (float& value : v.effects.values) {
    const uint32_t bits = s.SetPendingWidth(32).ReadUInt32();
    std::memcpy(&value, &bits, sizeof value);
    // An effect value that is not finite is dropped to 0 and the rest of the hit still counts. The
    // vectors are passed on as they came, because OnApplyHit refuses the whole hit over a bad one.
    if (!std::isfinite(value)) value = 0.0f;
  }
  for (oVector4& vector : v.vectors) {
    const float x = s.ReadFloat();
    const float y = s.ReadFloat();
    const float z = s.ReadFloat();
    vector = oVector4(x, y, z, 0.0f);
  }
  s.SetPendingWidth(0);
  s.ReadSymbol(v.symbol);
  v.itemKey = s.SetPendingWidth(32).ReadUInt32();
  return true;
}

void RemoteArgument<HitTransform>::Write(oBitStream& s, const HitTransform& v) {
  // The rotation travels as a vector along its axis whose length is the angle, so a transform
  // takes six floats.
  const oVector4 rotation = v.transform.ToRotationVector();
  s.WriteFloat(rotation.x());
  s.WriteFloat(rotation.y());
  s.WriteFloat(rotation.z());
  s.WriteFloat(v.transform.translation.x());
  s.WriteFloat(v.transform.translation.y());
  s.WriteFloat(v.transform.translation.z());
}

bool RemoteArgument<HitTransform>::Read(oBitStream& s, HitTransform& v) {
  float r[6];
  for (float& value : r) value = s.ReadFloat();
  v.finite = true;
  for (const float value : r) v.finite = v.finite && std::isfinite(value);
  v.transform = oMatrix44::Identity();
  // Turns the rotation vector back into a quaternion: the axis times the sine of half the angle,
  // and the cosine of half the angle. For (0, 0, 1.5708) k is 0.4502, which gives z = 0.7071 and w
  // = 0.7071. A tiny angle would divide by nearly zero, so the rotation then stays the identity.
  const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (v.finite && angle > 1.0f / 8388608.0f) {
    const float k = std::sin(0.5f * angle) / angle;
    oRotationTranslation rt;
    rt.rotation = oQuaternion(r[0] * k, r[1] * k, r[2] * k, std::cos(0.5f * angle));
    rt.translation = oVector4::Zero();
    v.transform = oMatrix44::FromQuaternionTranslation(rt);
  }
  // Set after the rotation, since building the matrix from the quaternion overwrites the
  // translation. It is stored even when a value was not finite; the receiving handlers look at the
  // finite flag before they use the transform.
  v.transform.translation = oVector4(r[3], r[4], r[5], 1.0f);
  return true;
}

HullWearParams::HullWearParams()
    : values_{FloatParamValue("pDirtLevelScale"), FloatParamValue("pFadeLevelScale"),
              FloatParamValue("pLayerMaskCutoff")} {
  for (FloatParamValue& value : values_) value.header.version = 1;
}

void HullWearParams::Contribute(MaterialParamBindings& parameters) {
  for (FloatParamValue& value : values_) parameters.AddSourceToAll(&value);
}

void HullWearParams::Update(const HullWear& wear) {
  // The values are matched by index, so the three names in the constructor must stay in the order
  // of the wear's shader values.
  for (uint32_t i = 0; i < 3; ++i) values_[i].Change(wear.Shader(i).value);
}

DefenceSystem::DefenceSystem(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  peer_.name = kClassName;
  lastHitTransform_ = oMatrix44::Identity();
  lastHitTransform_.translation = oVector4::Zero();
  for (oVector4& v : pendingVectors_) v = oVector4::Zero();
  // An object holds its record from its construction to its destruction,
  // so the record outlives the component.
  if (owner != nullptr && owner->Handle().IsSet()) gathered_.ownerRecord = owner->Handle().Record();
  // The gathered dose lives in two layouts, the full pending_ and the compact gathered_. This
  // first copy makes them agree, so that the quick comparison in AddDose starts from the words of
  // an empty dose.
  KeepPendingDose();
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  slot2_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubE>());
  if (owner != nullptr) {
    owner->ResolveInParents(slot_.hub);
    owner->ResolveInParents(slot2_.hub);
    owner->ResolveInParents(damageReport_.ref);
  }
}

DefenceSystem::~DefenceSystem() {
  ClearDefenceEffects();
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kPass1);
  if (subscribed2_) SubscriberSlot::UnsubscribeLocal(slot2_, kPass2);
}

void DefenceSystem::OnSecondaryOn() {
  if (!subscribed2_) subscribed2_ = SubscriberSlot::SubscribeLocal(slot2_, kPass2) != nullptr;
}

// The rig was handed a pointer to the member wearParams_, so the source is taken back here.
// Clearing wearRig_ lets readiness phase 1 add it again.
void DefenceSystem::OnSecondaryOff() {
  if (wearRig_ != nullptr) wearRig_->RemoveMaterialSource(&wearParams_);
  wearRig_ = nullptr;
  if (!subscribed2_) return;
  SubscriberSlot::UnsubscribeLocal(slot2_, kPass2);
  subscribed2_ = false;
}

namespace {

// The local transform carried into the frame of the world transform.
oMatrix44 InFrame(const oMatrix44& world, const oMatrix44& local) {
  oMatrix44 out;
  for (int i = 0; i < 3; ++i) out.rows[i] = SetW(world.TransformVector(local.rows[i]), 0.0f);
  out.translation = SetW(world.TransformPoint(local.translation), 1.0f);
  return out;
}

}  // namespace

// The wear values are refreshed first, so they stay current even when there is no armour record or
// the ship is destroyed and the function returns early. The effects are then carried along with
// the ship by rebuilding their world transforms from the local ones.
bool DefenceSystem::UpdateVisuals(float dt) {
  wear_.UpdateShaderValues();
  wearParams_.Update(wear_);
  oMatrix44 world = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&world);
  if (Armour() == nullptr) return false;
  if (destroyed_) {
    ClearDefenceEffects();
    return false;
  }
  // The index stays put after an erase, because the next entry has moved into the place. Erasing
  // in order, not swapping with the last, keeps the oldest effect at the front, where
  // OnDefenceEffect looks for it at the cap.
  for (size_t i = 0; i < defenceEffects_.size();) {
    DefenceEffect& entry = defenceEffects_[i];
    entry.time += dt;
    if (entry.effect != nullptr) entry.effect->SetTransform(InFrame(world, entry.local));
    if (entry.effect != nullptr && entry.effect->IsStopped()) {
      defenceEffects_.erase(defenceEffects_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return false;
}

bool DefenceSystem::ReadinessPhase3(ReadinessReporter&) {
  ClearDefenceEffects();
  return true;
}

// The handler's Call answers whether the effect is to be started on this machine too. Without a
// handler it is simply started here.
void DefenceSystem::SpawnDefenceEffect(const char* effectName, const oMatrix44& localTransform) {
  HitTransform local;
  local.transform = localTransform;
  const oStringA name(effectName != nullptr ? effectName : "");
  if (defenceEffect_ == nullptr || defenceEffect_->Call(local, name)) OnDefenceEffect(localTransform, name);
}

void DefenceSystem::OnDefenceEffect(const oMatrix44& local, const oStringA& effectName) {
  if (defenceEffects_.size() >= kDefenceEffectCap) {
    // Any peer may send these: the oldest gives way.
    if (defenceEffects_.front().effect != nullptr) defenceEffects_.front().effect->Stop();
    defenceEffects_.erase(defenceEffects_.begin());
    if (!effectCapLogged_) {
      effectCapLogged_ = true;
      ObjectLogFormat(1, "%s: more than %u defence effects at once; the oldest are stopped",
                      GetOwnerHandle().GetDebugName().Text(), kDefenceEffectCap);
    }
  }
  oMatrix44 world = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&world);
  DefenceEffect entry;
  // The local transform is what is kept; the world transform given to the effect at creation is
  // replaced by UpdateVisuals as the ship moves.
  entry.local = local;
  if (auto* effects = LookupInterface<IParticleEffects>()) {
    entry.effect = effects->CreateNamedEffect(effectName.Text(), kClassName, InFrame(world, local));
  }
  defenceEffects_.push_back(std::move(entry));
}

// The effects are told to stop before their entries go, so they do not play on without anything to
// move them. Destruction of the ship, a repair, readiness phase 3 and the destructor all come
// through here.
void DefenceSystem::ClearDefenceEffects() {
  for (DefenceEffect& entry : defenceEffects_) {
    if (entry.effect != nullptr) entry.effect->Stop();
  }
  defenceEffects_.clear();
}

void DefenceSystem::ReadSettings() {
  if (Data() == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(Data());
  const uint32_t size = DataBytes();
  if (size < kSettingsBytes) {
    // One report for all ships, since the flag is shared by all objects of the class; exchange
    // lets a single caller see it unset.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
      ObjectLogFormat(1, "%s: settings record of %u bytes is shorter than its %u; the rest reads 0", kClassName, size,
                      kSettingsBytes);
    }
  }
  // A short record fills as much of settings_ as it has: one of 40 bytes gives at most 32, and the
  // fields beyond keep the values they had.
  if (size > kSettingsOffset) {
    std::memcpy(&settings_, bytes + kSettingsOffset,
                std::min<uint32_t>(size - kSettingsOffset, static_cast<uint32_t>(sizeof settings_)));
  }
  // The name offsets are read only from a full record. An offset of 0 stands for no name and
  // leaves the member as it was.
  if (size < kSettingsBytes) return;
  if (ResourceArena* arena = ResourceArena::Get()) {
    uint32_t offset;
    std::memcpy(&offset, bytes + kFrontNameOffset, sizeof offset);
    if (const char* text = offset != 0 ? arena->TextAt(offset) : nullptr) frontShieldName_ = text;
    std::memcpy(&offset, bytes + kRearNameOffset, sizeof offset);
    if (const char* text = offset != 0 ? arena->TextAt(offset) : nullptr) rearShieldName_ = text;
  }
}

void DefenceSystem::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IImpactReceiver>(registry, &impactReceiver_, clearing);
  RegisterInterface<IHullIntegrity>(registry, this, clearing);
  RegisterInterface<IDefenceSystem>(registry, this, clearing);
  RegisterInterface<IDamageStatus>(registry, this, clearing);
  RegisterInterface<ICorrodible>(registry, this, clearing);
}

void DefenceSystem::RegisterVariables(MessageDispatcher& dispatcher) {
  // Without a network object applyHit_ stays null, and SendApplyHit then applies hits on this
  // machine directly.
  if (oNetObject* object = dispatcher.Object()) {
    applyHit_ = new PeerDoseMethod<ApplyHitArguments>(
        object, 0, &peer_,
        [this](const DamageInfo& hit, const ApplyHitArguments& arguments) { OnApplyHit(hit, arguments); });
    object->AddRemoteHandler(applyHit_);
  }
  // The effect's random value travels as its 32 bits, so each machine sees exactly the same float.
  // Transforms that are not finite are dropped in all four handlers before they reach the effect
  // code.
  hullHitEffect_ = dispatcher.AddRemoteHandler<uint32_t, HitTransform>(
      3, kRouteEveryMachine,
      std::function<void(const uint32_t&, const HitTransform&)>(
          [this](const uint32_t& bits, const HitTransform& transform) {
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (transform.finite) OnHullHitEffect(value, transform.transform);
          }));
  cockpitCamHit_ = dispatcher.AddRemoteHandler<oStringA, WirePosition, HitTransform>(
      3, kRouteEveryMachine,
      std::function<void(const oStringA&, const WirePosition&, const HitTransform&)>(
          [this](const oStringA& name, const WirePosition& position, const HitTransform& transform) {
            if (transform.finite) OnCockpitCamHit(name, FromWire(position), transform.transform);
          }));
  defenceEffect_ =
      dispatcher.AddRemoteHandler<HitTransform, oStringA>(3, kRouteEveryMachine,
                                                          std::function<void(const HitTransform&, const oStringA&)>(
                                                              [this](const HitTransform& local, const oStringA& name) {
                                                                if (local.finite)
                                                                  OnDefenceEffect(local.transform, name);
                                                              }));
  cockpitCamHitFrom_ = dispatcher.AddRemoteHandler<oStringA, WirePosition, HitTransform, GameObjectHandle>(
      3, kRouteEveryMachine,
      std::function<void(const oStringA&, const WirePosition&, const HitTransform&, const GameObjectHandle&)>(
          [this](const oStringA& name, const WirePosition& position, const HitTransform& transform,
                 const GameObjectHandle& source) {
            if (transform.finite) OnCockpitCamHitFrom(name, FromWire(position), transform.transform, source);
          }));
  dispatcher.AddVariable(&hullHealth_);
  for (uint32_t kind = 0; kind < HullWear::kKinds; ++kind) dispatcher.AddVariable(wear_.KindMember(kind));
}

// Marks the hull health and each wear kind as changed, whether or not they differ, so that the
// whole state goes out under the new authority.
void DefenceSystem::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&hullHealth_);
  for (uint32_t kind = 0; kind < HullWear::kKinds; ++kind) dispatcher->MarkChanged(wear_.KindMember(kind));
}

// Keeps receivedHealth_ as the last good value. A health that is not finite is replaced by it, and
// any other is held within 0 to 1, since the hull model multiplies and divides by what it holds.
void DefenceSystem::OnVariablesReceived() {
  if (!std::isfinite(hullHealth_)) {
    hullHealth_ = receivedHealth_;
    return;
  }
  hullHealth_ = std::clamp(hullHealth_, 0.0f, 1.0f);
  receivedHealth_ = hullHealth_;
}

void DefenceSystem::OnAttached() {
  // The settings come first, because the wear scale and capacity are taken from them on the next
  // line.
  ReadSettings();
  wear_.SetScale(settings_.wearScale, settings_.wearCapacity);
  // Every ship starts with some wear, split at random over the kinds; a
  // copy shows the wear its authority drew.
  if (GetOwnerHandle().HasLocalAuthority()) {
    // One random number serves as both the split over the kinds and the total wear.
    const float x = RandomUnit();
    wear_.RandomiseWearKinds(x);
    wear_.SetWearTotal(x);
  }
  wear_.UpdateShaderValues();
  // Called for its side effect: it fills shipItem_, which the const BaseHullStrength reads without
  // looking the item up itself.
  ShipItem();
  BindDamageValues();
}

void DefenceSystem::BindDamageValues() {
  auto* table = LookupInterface<GenericParamTable>();
  if (table == nullptr) return;
  // Fetches pointers to the shared values once, so that the passes write them without a search by
  // name. An entry that exists already may hold an older time, which is why both timers are set
  // again at the end.
  values_.sinceImpact = table->GetOrInsertFloat("Event_TimeSinceLastImpact", kLongAgo);
  values_.impactActive = table->GetOrInsertBool("Event_ImpactActive", false);
  values_.sinceShieldImpact = table->GetOrInsertFloat("Event_TimeSinceLastShieldImpact", kLongAgo);
  values_.shieldImpactActive = table->GetOrInsertBool("Event_ShieldImpactActive", false);
  values_.damage = table->GetOrInsertFloat("Damage", 0.0f);
  values_.shieldDamageThisFrame = table->GetOrInsertFloat("ShieldDamageThisFrame", 0.0f);
  values_.averageShieldDamage = table->GetOrInsertFloat("AverageShieldDamage", 0.0f);
  values_.highestShieldDamage = table->GetOrInsertFloat("HighestShieldDamage", 0.0f);
  // All eight or none (a table that cannot take a name answers null).
  const bool all = values_.sinceImpact != nullptr && values_.impactActive != nullptr &&
                   values_.sinceShieldImpact != nullptr && values_.shieldImpactActive != nullptr &&
                   values_.damage != nullptr && values_.shieldDamageThisFrame != nullptr &&
                   values_.averageShieldDamage != nullptr && values_.highestShieldDamage != nullptr;
  if (!all) {
    // Clearing the whole set lets the other methods test one pointer and then use all eight.
    values_ = DamageValues();
    return;
  }
  *values_.sinceImpact = kLongAgo;
  *values_.sinceShieldImpact = kLongAgo;
}

// Advances the times since the last hits and derives the active flags from them. With a window of
// 0.5 s, a timer at 0.496 still reads active and one at 0.512 no longer does. One null test covers
// the four values, since they are bound all together or not at all.
void DefenceSystem::UpdateTimers(float dt) {
  if (values_.sinceImpact != nullptr) {
    *values_.sinceImpact += dt;
    *values_.impactActive = settings_.impactWindow > *values_.sinceImpact;
    *values_.sinceShieldImpact += dt;
    *values_.shieldImpactActive = settings_.shieldImpactWindow > *values_.sinceShieldImpact;
  }
  sinceAttacker_ += dt;
  camSpacing_ += dt;
}

// With shields at levels 1.0 and 0.4 the average damage is 0.3 and the highest 0.6. If the average
// stood at 0.1 before, this frame's damage is 0.2; it is negative while shields recharge. The old
// average has to be read before it is overwritten.
void DefenceSystem::UpdateDamageValues() {
  if (values_.damage == nullptr) return;
  *values_.damage = 1.0f - GetHealth();
  const float before = *values_.averageShieldDamage;
  float average = 0.0f;
  float highest = 0.0f;
  for (const ShieldEntry& entry : shields_) {
    const float d = 1.0f - entry.level;
    average += d;
    highest = std::max(highest, d);
  }
  if (!shields_.empty()) average /= static_cast<float>(shields_.size());
  *values_.averageShieldDamage = average;
  *values_.highestShieldDamage = highest;
  *values_.shieldDamageThisFrame = average - before;
}

// Feeds the pad for a live ship that has a pilot and is under local authority. HullBranch raises
// rumble_ to the strength of a hit, and here it fades at the rate stored in the ship's definition.
void DefenceSystem::UpdateRumble(float dt) {
  const auto* control = LookupInterface<IShipControl>();
  const GameObjectHandle self = GetOwnerHandle();
  if (!OwnerFullyLive() || control == nullptr || !control->pilot.IsSet() || !self.HasLocalAuthority()) return;
  uint32_t bits = 0;
  float decay = 0.0f;
  // The decay rate sits in the word after the rumble threshold. A value that is not finite counts
  // as no decay, so it cannot spoil rumble_.
  if (shipItem_.ReadDefinitionWord(kShipRecord, kRumbleThresholdWord + 1, &bits)) std::memcpy(&decay, &bits, 4);
  if (!std::isfinite(decay)) decay = 0.0f;
  // Other writers share the pad's control: the larger magnitude wins.
  if (rumbleControl_) rumbleControl_->WriteValue(rumble_);
  // Lowered after the write, so a hit's peak reaches the pad for one frame before it fades.
  rumble_ = std::max(0.0f, rumble_ - dt * decay);
}

void DefenceSystem::MarkShieldImpact() {
  if (values_.sinceShieldImpact != nullptr) *values_.sinceShieldImpact = 0.0f;
}

// Keeps only the forward axis of the hit's transform and builds a new basis from it, then places
// it at the hit position. The random value is drawn once here and sent along, so the machines do
// not each draw their own.
void DefenceSystem::SendHullHitEffect(const oMatrix44& hitTransform, const oVector4& position) {
  HitTransform transform;
  transform.transform.SetBasisFromZ(hitTransform.rows[2]);
  transform.transform.translation = SetW(position, 1.0f);
  const float value = RandomFloat(1.0f);
  while (hullHitEffects_.size() > kHullHitEffectCap) hullHitEffects_.pop_back();
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (hullHitEffect_ == nullptr || hullHitEffect_->Call(bits, transform)) OnHullHitEffect(value, transform.transform);
}

void DefenceSystem::OnHullHitEffect(float value, const oMatrix44& transform) {
  // The local player's own ship records no hull hit effects, and neither does a ship that is not
  // fully live.
  if (!OwnerFullyLive() || IsLocalPlayers()) return;
  hullHitEffects_.push_back(HullHitEffect{value, transform});
}

// Hands out the newest effect first and removes it, so a caller can loop until it answers false.
bool DefenceSystem::TakeHullHitEffect(float* value, oMatrix44* transform) {
  if (hullHitEffects_.empty()) return false;
  *value = hullHitEffects_.back().value;
  *transform = hullHitEffects_.back().transform;
  hullHitEffects_.pop_back();
  return true;
}

// Builds an axis system at p from the direction d and the negated up vector. With d = (0, 0, 1)
// and u = (0, -1, 0), x is (1, 0, 0), the tilt is 0, row 1 is the direction itself and row 2 is
// (0, -1, 0).
oMatrix44 DefenceSystem::CockpitCamFrame(const oVector4& p, const oVector4& d, const oVector4& u) {
  const oVector4 unitX(1.0f, 0.0f, 0.0f, 0.0f);
  const oVector4 unitY(0.0f, 1.0f, 0.0f, 0.0f);
  const oVector4 unitZ(0.0f, 0.0f, 1.0f, 0.0f);
  const oVector4 z = UnitOr(d, unitZ);
  const oVector4 n = UnitOr(-u, unitY);
  oVector4 x = Cross3(n, z);
  // The cross product vanishes when the direction and the normal are nearly parallel. The first
  // coordinate axis that is well away from the direction then serves instead; a unit vector cannot
  // lie close to all three, so one is found. The negated test also takes this path for NaN.
  if (!(Length3f(x) >= 0.005f)) {
    for (const oVector4& axis : {unitX, unitY, unitZ}) {
      const oVector4 across = Cross3(axis, z);
      if (Length3f(across) > 0.5f) {
        x = across;
        break;
      }
    }
  }
  x = UnitOr(x, unitZ);
  const oVector4 y = Cross3(x, z);
  const float b = std::acos(std::clamp(Dot3f(n, z), -1.0f, 1.0f));
  // Half of the angle by which the normal misses a right angle to the direction. A normal 60
  // degrees from the direction misses it by 30, so the frame is turned by -15 degrees about x.
  const float t = -(1.5707964f - b) / 2.0f;
  const float sine = std::sin(t);
  const float cosine = std::cos(t);
  oMatrix44 frame;
  frame.rows[0] = x;
  frame.rows[1] = ClearW(y * sine + z * cosine);
  frame.rows[2] = ClearW(y * cosine - z * sine);
  frame.translation = SetW(p, 1.0f);
  return frame;
}

void DefenceSystem::CockpitCamHit(const oVector4& position, const oVector4& direction, const oVector4& up,
                                  const char* name) {
  // A full queue stops the hit before it is sent, so a burst of hits costs no traffic either.
  if (cockpitCamHits_.size() >= kCockpitCamHitCap) return;
  HitTransform frame;
  frame.transform = CockpitCamFrame(position, direction, up);
  const oStringA text(name != nullptr ? name : "");
  if (cockpitCamHit_ == nullptr || cockpitCamHit_->Call(text, ToWire(position), frame)) {
    OnCockpitCamHit(text, position, frame.transform);
  }
}

void DefenceSystem::CockpitCamHitFrom(const oVector4& position, const oVector4& direction, const oVector4& up,
                                      const char* name, const GameObjectHandle& source) {
  // Besides the cap, this form keeps a least time between two hits. UpdateTimers advances
  // camSpacing_, and it restarts here and when such a hit is recorded.
  if (cockpitCamHits_.size() >= kCockpitCamHitCap || camSpacing_ < kCockpitCamSpacing) return;
  camSpacing_ = 0.0f;
  HitTransform frame;
  frame.transform = CockpitCamFrame(position, direction, up);
  const oStringA text(name != nullptr ? name : "");
  if (cockpitCamHitFrom_ == nullptr || cockpitCamHitFrom_->Call(text, ToWire(position), frame, source)) {
    OnCockpitCamHitFrom(text, position, frame.transform, source);
  }
}

// Answers false when there is no camera service, no camera or no camera state; inCockpit is then
// left untouched, and the callers record nothing.
bool DefenceSystem::FindCamera(bool* inCockpit) const {
  const auto* cameras = LookupInterface<ICameraService>();
  const GameObjectHandle camera = cameras != nullptr ? cameras->GetCamera() : GameObjectHandle();
  const auto* state = camera.IsSet() ? camera.GetInterfacePlain<ICameraEventTrigger>() : nullptr;
  if (state == nullptr) return false;
  *inCockpit = state->IsInState("Cockpit Cam");
  return true;
}

bool DefenceSystem::IsSoundHitFrame(const oVector4& position, const oMatrix44& transform) {
  return Finite3(position) && Finite3(transform.rows[0]) && Finite3(transform.rows[1]) && Finite3(transform.rows[2]) &&
         Finite3(transform.translation);
}

void DefenceSystem::OnCockpitCamHit(const oStringA& name, const oVector4& position, const oMatrix44& transform) {
  // Any peer may send these: no more wait than a sender would leave.
  if (cockpitCamHits_.size() >= kCockpitCamHitCap || !IsSoundHitFrame(position, transform)) return;
  bool inCockpit = false;
  if (!FindCamera(&inCockpit)) return;
  // With the cockpit camera on the local player's own ship, the hit is not kept.
  if (IsLocalPlayers() && inCockpit) return;
  cockpitCamHits_.push_back(CockpitCamHitRecord{name, SetW(position, 1.0f), transform});
}

void DefenceSystem::OnCockpitCamHitFrom(const oStringA& name, const oVector4& position, const oMatrix44& transform,
                                        const GameObjectHandle& source) {
  if (cockpitCamHits_.size() >= kCockpitCamHitCap || !IsSoundHitFrame(position, transform)) return;
  bool inCockpit = false;
  if (!FindCamera(&inCockpit)) return;
  // The source must be an object with ship control. Its pilot matters as much as this ship's: the
  // hit is also left out when the local player fired it while looking through the cockpit camera.
  const auto* sourceControl = source.IsSet() ? source.GetInterfacePlain<IShipControl>() : nullptr;
  if (sourceControl == nullptr) return;
  const bool local = IsLocalPlayers() || sourceControl->IsFlownByLocalPlayer();
  if (local && inCockpit) return;
  cockpitCamHits_.push_back(CockpitCamHitRecord{name, SetW(position, 1.0f), transform});
  // Restarting the spacing on receipt also holds back this machine's next hit of the kind.
  camSpacing_ = 0.0f;
}

// Takes from the end of the list, so the newest hit is shown first and the removal moves no
// others.
bool DefenceSystem::TakeCockpitCamHit(oStringA* name, oVector4* position, oMatrix44* transform) {
  if (cockpitCamHits_.empty()) return false;
  CockpitCamHitRecord& newest = cockpitCamHits_.back();
  *name = newest.name;
  *position = newest.position;
  *transform = newest.transform;
  cockpitCamHits_.pop_back();
  return true;
}

void DefenceSystem::OnActivated() {
  BuildShieldStatuses();
  if (auto* input = LookupInterface<IInputManager>()) rumbleControl_ = input->GetControl("RumbleControl");
  // The order key comes from the settings, which are read at attachment, so the slot is put in its
  // list here and not in the constructor, and before it is subscribed.
  SubscriberSlot::MoveToList(slot_, kPass1, settings_.orderKey);
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass1) != nullptr;
}

void DefenceSystem::OnDeactivated() {
  rumbleControl_.Reset();
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass1);
  subscribed_ = false;
}

// Waits for the modules and the rig. The wear values are brought up to date before the rig takes
// them as a material source, and wearRig_ records that it did, so that repeated calls do not add
// the source twice.
bool DefenceSystem::ReadinessPhase1(ReadinessReporter& reporter) {
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules != nullptr && !modules->IsReady()) {
    return AppendInterfaceWait<IModuleProvider>(reporter, *this, ServiceRef(InterfaceIdFor<IModuleProvider>()));
  }
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig != nullptr && !rig->IsReady()) return AppendInterfaceWait<IKinematicRig>(reporter, GetOwnerHandle());
  wear_.UpdateShaderValues();
  wearParams_.Update(wear_);
  if (rig != nullptr && wearRig_ == nullptr && rig->AddMaterialSource(&wearParams_)) wearRig_ = rig;
  return true;
}

// Only the armour on top of the stack is waited for, since it is the one Armour() reads. A ship
// without armour, or with an unset handle on top, passes.
bool DefenceSystem::ReadinessPhase4(ReadinessReporter& reporter) {
  if (armour_.empty()) return true;
  const GameObjectHandle& top = armour_.back();
  if (!top.IsSet() || top.IsGoingLiveOrLater()) return true;
  return reporter.AppendServiceWait(top);
}

bool DefenceSystem::ReadinessPhase2(ReadinessReporter& reporter) {
  const ItemHandle& item = ShipItem();
  // Tells two cases apart: no item yet, and an item whose hull strength is zero or unreadable. The
  // second would leave the hull model without a strength to divide by.
  if (item.IsEmpty()) {
    reporter.AddReasonText("Waiting for the ship's item (the item handle is empty)");
    return false;
  }
  if (!(BaseHullStrength() > 0.0f)) {
    reporter.AppendFormat("Failed to load because there was no ship data in this item file (%s)",
                          item.GetName().Text());
    return false;
  }
  return true;
}

// Looks the item up until one is found and then keeps it, so later calls cost a single test.
const ItemHandle& DefenceSystem::ShipItem() {
  if (shipItem_.IsEmpty()) {
    if (const auto* ship = LookupInterface<ISpaceShip>()) shipItem_ = ship->GetShipItem();
  }
  return shipItem_;
}

// Reads shipItem_ as it stands, so ShipItem() must have run before. An empty item, a missing word
// or a value that is not finite gives 0, which the callers take as "no hull data".
float DefenceSystem::BaseHullStrength() const {
  uint32_t bits = 0;
  if (!shipItem_.ReadDefinitionWord(kShipRecord, kHullStrengthWord, &bits)) return 0.0f;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0.0f;
}

void DefenceSystem::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

bool DefenceSystem::OwnerFullyLive() const {
  // The owner's record, as its handle reads it (GameObjectHandle::IsLive):
  // read straight from the record kept at construction, since every hit
  // gathered asks.
  const NetObjectRecord* record = gathered_.ownerRecord;
  return record != nullptr && record->Context() != nullptr && record->LifeState() == NetObjectRecord::kLive;
}

// Fills pending_ from the compact copy and returns it. The lists of sources and involved objects
// live in pending_ alone and are kept as they are. A change made through the reference is lost at
// the next call unless KeepPendingDose follows it.
DamageInfo& DefenceSystem::PendingDose() const {
  for (uint32_t k = 0; k < kDamageKindCount; ++k) pending_.amounts[k] = gathered_.amounts[k];
  pending_.limit = gathered_.words[0];
  for (uint32_t m = 0; m < 4; ++m) pending_.modifiers[m] = gathered_.words[m + 1];
  pending_.scale = gathered_.words[5];
  return pending_;
}

// The reverse of PendingDose; the word order must match there, here and in SameWords: limit, four
// modifiers, scale.
void DefenceSystem::KeepPendingDose() {
  for (uint32_t k = 0; k < kDamageKindCount; ++k) gathered_.amounts[k] = pending_.amounts[k];
  gathered_.words[0] = pending_.limit;
  for (uint32_t m = 0; m < 4; ++m) gathered_.words[m + 1] = pending_.modifiers[m];
  gathered_.words[5] = pending_.scale;
}

// --- Armour and hull integrity ---------------------------------------------

const ArmourRecord* DefenceSystem::Armour() const {
  // Two different answers stand for "no armour". The empty stack means no live module with an
  // item, and the ship fights with the bare hull's values. Null means the item is there but its
  // record cannot be reached, and callers then skip the armour step or report nothing.
  if (armour_.empty()) return &ArmourRecord::EmptyStack();
  const GameObjectHandle& top = armour_.back();
  const auto* module = top.IsSet() && top.IsFullyLive() ? top.GetInterfacePlain<IModule>() : nullptr;
  if (module == nullptr) return &ArmourRecord::EmptyStack();
  const ItemHandle item = module->GetItem();
  uint32_t slot = 0;
  if (item.GetData() == nullptr) return &ArmourRecord::EmptyStack();
  if (!item.ReadDataWord(kArmourPointerWord, &slot) || slot == 0) return nullptr;
  ResourceArena* arena = ResourceArena::Get();
  const void* record = arena != nullptr ? arena->PointerAt(slot) : nullptr;
  // The whole record must lie inside the arena, since callers index its words without a further
  // test.
  if (record == nullptr || !arena->Contains(record, sizeof(ArmourRecord))) return nullptr;
  return static_cast<const ArmourRecord*>(record);
}

float DefenceSystem::GetDamageTaken() const {
  const ArmourRecord* armour = Armour();
  const float base = BaseHullStrength();
  if (armour == nullptr || !(base > 0.0f)) return 0.0f;
  // With a base of 500, an armour factor of 2 and health at 0.75, the damage taken is 250.
  return base * armour->words[0] * (1.0f - hullHealth_);
}

// --- Damage status -----------------------------------------------------------

void DefenceSystem::GetDamageFractions(const oVector4&, const oVector4&, float* shieldDamage, float* hullDamage) const {
  // The two vectors are ignored, so the answer is the same for each side. A ship without shields
  // reports full shield damage here, whereas the shared average in UpdateDamageValues reads 0 for
  // it.
  float sum = 0.0f;
  for (const ShieldEntry& entry : shields_) sum += 1.0f - entry.level;
  *shieldDamage = shields_.empty() ? 1.0f : sum / static_cast<float>(shields_.size());
  *hullDamage = 1.0f - GetHealth();
}

void DefenceSystem::GetLevels(float* shieldLevel, float* hullPoints) const {
  float sum = 0.0f;
  for (const ShieldEntry& entry : shields_) sum += entry.points;
  *shieldLevel = shields_.empty() ? 0.0f : sum / static_cast<float>(shields_.size());
  const ArmourRecord* armour = Armour();
  const float base = BaseHullStrength();
  // Where the ship has damage regions, they hold the hull points and hullHealth_ is not consulted.
  if (const IDamageRegions* regions = Regions()) {
    *hullPoints = regions->GetRemainingHealth();
    return;
  }
  *hullPoints = armour != nullptr && base > 0.0f ? base * armour->words[0] * hullHealth_ : 0.0f;
}

IDamageRegions* DefenceSystem::Regions() const { return LookupInterface<IDamageRegions>(); }

// The one place that chooses between the regions' health and hullHealth_; callers that want the
// hull's state should ask here and not read the member.
float DefenceSystem::GetHealth() const {
  const IDamageRegions* regions = Regions();
  return regions != nullptr ? regions->GetHealthFraction() : hullHealth_;
}

const float* DefenceSystem::GetArmourRecord() const {
  const ArmourRecord* armour = Armour();
  return armour != nullptr ? armour->words : nullptr;
}

int32_t DefenceSystem::GetArmourItemValue() const {
  if (armour_.empty()) return 0;
  const GameObjectHandle& top = armour_.back();
  const auto* module = top.IsSet() && top.IsFullyLive() ? top.GetInterfacePlain<IModule>() : nullptr;
  const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
  return item.IsEmpty() ? 0 : static_cast<int32_t>(item.GetNameHash());
}

// A shield that is broken or not fully live counts as fully damaged whatever level was last stored
// for it. One shield up at 0.8 beside a broken one gives (0.2 + 1) / 2 = 0.6.
float DefenceSystem::GetAverageShieldDamage() const {
  if (shields_.empty()) return 1.0f;
  float sum = 0.0f;
  for (const ShieldEntry& entry : shields_) {
    const GameObjectHandle& shield = entry.shield;
    const auto* up = shield.IsSet() && shield.IsFullyLive() ? shield.GetInterfacePlain<IShipShield>() : nullptr;
    sum += up != nullptr && !up->IsBroken() ? 1.0f - entry.level : 1.0f;
  }
  return sum / static_cast<float>(shields_.size());
}

// Takes raw points off the hull, past shields, armour factors and wear. On a strength of 1000 an
// amount of 250 lowers the health by 0.25. The clamp stops it at 0, and reaching 0 here does not
// start the destruction.
void DefenceSystem::ApplyDamage(float amount) {
  const ArmourRecord* armour = Armour();
  const float strength = armour != nullptr ? BaseHullStrength() * armour->words[0] : 0.0f;
  if (!(strength > 0.0f) || !std::isfinite(amount)) return;
  hullHealth_ = std::clamp(hullHealth_ - amount / strength, 0.0f, 1.0f);
  MarkDirty();
}

// The newest module becomes the one that counts. Its words 1 to 6 are the region's factors for the
// six damage kinds, 7 its window and 8 its capacity, and the damage regions get the new maximum
// health. A module that is not fully live yet gives the empty stack's values.
void DefenceSystem::PushArmour(const GameObjectHandle& module) {
  armour_.push_back(module);
  const ArmourRecord* armour = Armour();
  if (armour == nullptr) return;
  for (uint32_t i = 0; i < kDamageKindCount; ++i) region_.factors[i] = armour->words[1 + i];
  region_.window = armour->words[7];
  region_.capacity = armour->words[8];
  const float base = BaseHullStrength();
  if (IDamageRegions* regions = Regions(); regions != nullptr && base > 0.0f) {
    regions->SetMaxHealth(armour->words[0] * base);
  }
}

// Takes the module out wherever it lies in the stack; if it was on top, the one below it counts
// again.
void DefenceSystem::RemoveArmour(const GameObjectHandle& module) {
  const auto it = std::find(armour_.begin(), armour_.end(), module);
  if (it != armour_.end()) armour_.erase(it);
}

void DefenceSystem::Repair(float health) {
  if (auto* decals = LookupInterface<IDecalTarget>()) decals->ClearDecals();
  ClearDefenceEffects();
  // A repair shows no bursts.
  if (IDamageRegions* regions = Regions()) regions->SetHullFraction(health, true);
  // The hull is set and everything gathered so far is thrown away: timer, vectors, part name, dose
  // and effects. Otherwise damage from before the repair would arrive with the next aggregate.
  hullHealth_ = health;
  timer_ = 0.0f;
  for (oVector4& v : pendingVectors_) v = oVector4::Zero();
  gathered_.symbol = oSymbol();
  // Clearing works on the full copy, so it has to be written back to the compact one by the next
  // line.
  PendingDose().Clear();
  KeepPendingDose();
  pendingEffects_.Clear();
  if (!armour_.empty() && armour_.back().IsSet() && armour_.back().IsGoingLiveOrLater()) {
    if (auto* repairable = armour_.back().GetInterfacePlain<IRepairable>()) repairable->RepairFully();
  }
  MarkDirty();
}

void DefenceSystem::RepairAll() {
  Repair(1.0f);
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr) return;
  for (uint32_t slot = modules->FirstSlot(); slot < modules->EndSlot(); ++slot) {
    const GameObjectHandle module = modules->ModuleInSlot(slot);
    if (!module.IsSet() || !module.IsGoingLiveOrLater()) continue;
    // Shield emitters are passed over and keep their state; the other modules that can be repaired
    // are repaired fully.
    if (module.GetInterfacePlain<IShieldEmitter>() != nullptr) continue;
    if (auto* repairable = module.GetInterfacePlain<IRepairable>()) repairable->RepairFully();
  }
}

// Takes the damage, not the health: a fraction of 0.3 leaves the hull at 0.7. With damage regions
// the value goes to them, and hullHealth_ stays as it is.
void DefenceSystem::SetDamage(float fraction) {
  if (!std::isfinite(fraction)) return;
  if (IDamageRegions* regions = Regions()) {
    regions->SetHullFraction(1.0f - fraction, false);
    return;
  }
  hullHealth_ = 1.0f - fraction;
  MarkDirty();
}

// The same object may be marked more than once. HasTimedMark then holds until the longest of its
// marks has run out in Update.
void DefenceSystem::AddTimedMark(const GameObjectHandle& object, float seconds) {
  marks_.push_back(TimedMark{object, seconds});
}

bool DefenceSystem::HasTimedMark(const GameObjectHandle& object) const {
  return std::any_of(marks_.begin(), marks_.end(), [&](const TimedMark& mark) { return mark.object == object; });
}

void DefenceSystem::AddHitMarker(int32_t kind, const oVector4& a, const oVector4& b, const oVector4& c) {
  markers_.push_back(HitMarker{static_cast<uint8_t>(kind), a, b, c});
}

// --- Receiving hits ---------------------------------------------------------

void DefenceSystem::ToLocal(oVector4* position, oVector4* direction) const {
  const auto* location = LookupInterface<ILocation>();
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // The position is taken relative to the ship and both vectors are projected on its three axes.
  // This undoes the rotation as long as the rows are unit vectors at right angles to each other.
  // Only the position has the translation taken off.
  const oVector4 p = *position - transform.translation;
  const oVector4 d = *direction;
  *position = oVector4(Dot3f(p, transform.rows[0]), Dot3f(p, transform.rows[1]), Dot3f(p, transform.rows[2]), 0.0f);
  *direction = oVector4(Dot3f(d, transform.rows[0]), Dot3f(d, transform.rows[1]), Dot3f(d, transform.rows[2]), 0.0f);
}

IDamageable* DefenceSystem::GetSubReceiver(const oVector4& direction) {
  IDamageable* receiver = nullptr;
  // FindShieldForHit may fill in a receiver and still answer false, as for a shield at level 0, so
  // its answer decides and not the pointer.
  return FindShieldForHit(direction, &receiver) ? receiver : nullptr;
}

bool DefenceSystem::IsLocalPlayers() const {
  const auto* control = LookupInterface<IShipControl>();
  return control != nullptr && control->IsFlownByLocalPlayer();
}

bool DefenceSystem::SourcesHoldLocalShip(const DamageInfo& hit) const {
  const auto* players = LookupInterface<IPlayerService>();
  if (players == nullptr) return false;
  const GameObjectHandle local = players->GetLocalShip();
  // Without this test an unset local ship could match an unset handle in the list of sources.
  if (!local.IsSet()) return false;
  return std::any_of(hit.sources.begin(), hit.sources.end(), [&](const GameObjectHandle& h) { return h == local; });
}

void DefenceSystem::ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  const oSymbol symbol(partName);
  // The symbol object is made while the caller's reference still holds the name, and only then is
  // that reference given back. ReceiveHit takes the direction first and the position second, the
  // reverse of the order here.
  DropSymbol(partName);
  ReceiveHit(direction, position, opposite, dose, symbol, hit.effects, hit.item);
  hit.source.Release();
}

void DefenceSystem::AddDose(const DamageInfo& dose, uint16_t partName) {
  // Every small hit of every ship comes here, so this touches no more than
  // the gathered dose's line and the owner's record: the gathered direction,
  // position and impact stay as they are, and a dose brings no effects.
  // Most name no part (0 or the invalid name, which hold no reference) and
  // are like the dose gathered so far: summed here, with nothing to call.
  if ((partName == 0 || partName == oSymbolTable::kInvalidSymbol) && partName == gathered_.symbol.Handle() &&
      dose.involved.Count() == 0 && dose.sources.Count() == 0 && OwnerFullyLive() && SameWords(gathered_.words, dose)) {
    AddAmounts(gathered_.amounts, dose);
    return;
  }
  GatherDose(dose, partName);
}

[[gnu::noinline]] void DefenceSystem::GatherDose(const DamageInfo& dose, uint16_t partName) {
  // The caller's reference on the part name goes to the gathered hit when it
  // names another part, else it is dropped.
  if (OwnerFullyLive()) {
    if (dose.involved.Count() == 0 && dose.sources.Count() == 0 && SameWords(gathered_.words, dose)) {
      // DamageInfo::Add's own result here: the mean of words with the same
      // bits is the word itself, and nobody is listed.
      AddAmounts(gathered_.amounts, dose);
    } else {
      // The words differ or somebody is listed, so the full merge is needed: it works on pending_,
      // where the lists are kept.
      MergeIntoPending(dose);
    }
    if (partName != gathered_.symbol.Handle()) gathered_.symbol.Assign(partName);
  }
  DropSymbol(partName);
}

// Out of line, so that AddDose's common case stays short.
[[gnu::noinline]] void DefenceSystem::MergeIntoPending(const DamageInfo& dose) {
  PendingDose().Add(dose);
  KeepPendingDose();
}

void DefenceSystem::ReceiveHit(const oVector4& direction, const oVector4& position, const oVector4& impact,
                               const DamageInfo& hit, const oSymbol& symbol, const DamageAmounts& effects,
                               const ItemHandle& item) {
  // Comes before the immunity test, so the local player sees a marker for a hit on an immune ship
  // too.
  if (SourcesHoldLocalShip(hit)) AddHitMarker(0, direction, position, impact);
  const auto* ship = LookupInterface<ISpaceShip>();
  if (ship != nullptr && ship->GetDamageImmunity() == 1) return;
  IDamageable* shield = nullptr;
  // A direct hit goes past the shields. For others, a shield that is up on the side of the hit
  // takes it whole, and nothing is sent for the hull from here.
  if (!hit.isDirect && FindShieldForHit(direction, &shield)) {
    HitRecord record;
    record.effects = effects;
    record.item = item;
    // The receiver gives one reference on the part name back, so it is lent one; the caller's own
    // symbol stays valid.
    shield->ApplyDoseAt(position, direction, impact, hit, LendSymbol(symbol), record);
    return;
  }
  if (!OwnerFullyLive()) return;
  SendApplyHit(direction, position, impact, hit, effects, symbol, item.GetNameHash());
}

// Adds a hit to the gathered dose without applying it. The amounts are merged, but only the latest
// direction, position, impact and part name are kept, and the combined hit is later sent with
// those.
void DefenceSystem::AccumulateHit(const oVector4& direction, const oVector4& position, const oVector4& impact,
                                  const DamageInfo& hit, const DamageAmounts& effects, const oSymbol& symbol) {
  if (!OwnerFullyLive()) return;
  MergeIntoPending(hit);
  pendingEffects_.Add(effects);
  pendingVectors_[0] = direction;
  pendingVectors_[1] = position;
  pendingVectors_[2] = impact;
  if (symbol != gathered_.symbol) gathered_.symbol = symbol;
}

// Sends the gathered dose at most once per call, when the interval has passed and at least one
// kind has reached the threshold. A smaller dose is not lost: it stays gathered and is tested
// again after the next interval.
void DefenceSystem::Aggregate(float dt) {
  timer_ += dt;
  if (timer_ < kAggregationSeconds) return;
  // Subtracting the interval, not zeroing the timer, keeps the remainder, so the rate does not
  // depend on the frame length.
  timer_ -= kAggregationSeconds;
  DamageInfo& pending = PendingDose();
  if (!AnyAmountDue(pending)) return;
  if (SourcesHoldLocalShip(pending)) AddHitMarker(0, pendingVectors_[0], pendingVectors_[1], pendingVectors_[2]);
  // Copied and cleared before sending, because SendApplyHit may apply the hit at once on this
  // machine. Clearing afterwards would wipe out any dose gathered in the course of it.
  const DamageInfo hit = pending;
  const DamageAmounts effects = pendingEffects_;
  pending.Clear();
  KeepPendingDose();
  pendingEffects_.Clear();
  SendApplyHit(pendingVectors_[0], pendingVectors_[1], pendingVectors_[2], hit, effects, gathered_.symbol, kNoItemKey);
}

void DefenceSystem::SendApplyHit(const oVector4& direction, const oVector4& position, const oVector4& impact,
                                 const DamageInfo& hit, const DamageAmounts& effects, const oSymbol& symbol,
                                 uint32_t itemKey) {
  ApplyHitArguments arguments;
  arguments.effects = effects;
  arguments.vectors[0] = direction;
  arguments.vectors[1] = position;
  arguments.vectors[2] = impact;
  arguments.symbol = symbol;
  arguments.itemKey = itemKey;
  // Call passes the hit on and answers whether it is to be applied on this machine. Without a
  // remote method it is applied here.
  const bool here = applyHit_ == nullptr || applyHit_->Call(hit, arguments);
  if (here) OnApplyHit(hit, arguments);
}

// The entry for hits from this machine and from peers alike, which is why the vectors, the owner's
// state and the immunity are tested here again. The item comes as a key and is looked up in the
// local database.
void DefenceSystem::OnApplyHit(const DamageInfo& hit, const ApplyHitArguments& arguments) {
  for (const oVector4& v : arguments.vectors) {
    if (Finite3(v)) continue;
    // Each refused hit is counted, but the log gets one line per ship, so a stream of bad hits
    // cannot flood it.
    ++refusedVectors_;
    if (!refusalLogged_) {
      refusalLogged_ = true;
      ObjectLogFormat(1, "%s: a hit with a vector that is not finite is refused",
                      GetOwnerHandle().GetDebugName().Text());
    }
    return;
  }
  if (!OwnerFullyLive()) return;
  const auto* ship = LookupInterface<ISpaceShip>();
  if (ship != nullptr && ship->GetDamageImmunity() == 1) return;
  ItemHandle item;
  if (const auto* items = LookupInterface<IItemDatabase>()) item = items->FindItemByKey(arguments.itemKey);
  ApplyHit(arguments.vectors[0], arguments.vectors[1], arguments.vectors[2], hit, arguments.symbol, arguments.effects,
           item, GameObjectHandle());
}

// Goes straight to ApplyHit: nothing is sent to peers and the shield on the side of the hit is not
// asked, though the front shield still is. If module is set, it is the one that can take the
// module share.
void DefenceSystem::ApplyHitLocally(const oVector4& direction, const oVector4& position, const oVector4& impact,
                                    const DamageInfo& hit, const DamageAmounts& record, const ItemHandle& item,
                                    const GameObjectHandle& module) {
  if (SourcesHoldLocalShip(hit)) AddHitMarker(0, direction, position, impact);
  ApplyHit(direction, position, impact, hit, oSymbol(), record, item, module);
}

// --- The hull damage model --------------------------------------------------

void DefenceSystem::ApplyArmourTo(DamageInfo& hit, const ArmourRecord& armour) {
  const float* t = armour.words;
  // Words 9 to 14 scale the amounts by kind; the words from 15 on scale the dose's own parameters.
  // The limit has to be scaled before it is compared with word 22 below: a scaled limit of 30
  // against 60 lets half the damage through, and 60 or more lets all of it through.
  for (uint32_t i = 0; i < kDamageKindCount; ++i) hit.amounts[i] *= t[9 + i];
  hit.limit *= t[15];
  hit.modifiers[1] *= t[17];
  hit.modifiers[2] *= t[18];
  hit.modifiers[3] *= t[19];
  hit.scale *= t[20];
  // A piercing word below 0 (a peer's) pierces nothing: it never turns
  // damage into repair.
  const float a = hit.limit / t[22];
  if (a < 1.0f) ScaleAmounts(hit, std::max(a, 0.0f));
}

// Wear makes the hull weaker by raising the damage. With wear 0.5 and a factor of 0.8 the divisor
// is 1 - 0.5 * 0.2 = 0.9, so 90 points become 100. The lower bound on the divisor prevents a
// division by zero or a change of sign.
float DefenceSystem::WornDamage(float remaining, float wear, float wearDamageFactor) {
  const float divisor = 1.0f - wear * (1.0f - wearDamageFactor);
  return remaining / std::max(divisor, kSmallestDivisor);
}

// Credits the attackers, gives a front shield its chance and then hands the hit to the hull. The
// credit comes first, so an attacker is recorded even if the shield or the ship class then stops
// the damage.
void DefenceSystem::ApplyHit(const oVector4& direction, const oVector4& position, const oVector4& impact,
                             const DamageInfo& hit, const oSymbol& symbol, const DamageAmounts& effects,
                             const ItemHandle& item, const GameObjectHandle& module) {
  if (destroyed_ || !OwnerFullyLive()) return;
  // The ship's faction records each attacker's hostile act; the ship's
  // sensors are the final listener (the membership keeps no final credit)
  // and there is no AI group service to hear every source.
  FactionDamageCredit credit(LookupInterface<IFactionMember>(), LookupInterface<ISensorContacts>());
  hit.CreditSources(&credit, nullptr, &credit);
  if (IsLocalPlayers()) AddHitMarker(0, direction, position, impact);
  // Remembers who fired last and restarts the clock that Destruction compares with the kill credit
  // window. A hit without sources leaves the former attacker in place.
  if (!hit.sources.IsEmpty()) {
    lastAttacker_ = hit.sources[0];
    lastFirstEntry_ = hit.involved.IsEmpty() ? GameObjectHandle() : hit.involved[0];
    sinceAttacker_ = 0.0f;
  }
  // A shield up at the front takes what the hit's side did not.
  if (!shields_.empty() && !hit.isDirect) {
    const GameObjectHandle front = GetShield(kFront);
    auto* shield = front.IsSet() && front.IsFullyLive() ? front.GetInterfacePlain<IShipShield>() : nullptr;
    IDamageable* receiver =
        shield != nullptr && !shield->IsBroken() && shield->GetLevel() > 0.0f ? shield->GetDamageReceiver() : nullptr;
    if (receiver != nullptr) {
      HitRecord record;
      record.effects = effects;
      record.item = item;
      // The invalid symbol carries no reference, so none has to be lent for this call.
      receiver->ApplyDoseAt(position, direction, impact, hit, oSymbolTable::kInvalidSymbol, record);
      return;
    }
  }
  const auto* ship = LookupInterface<ISpaceShip>();
  const int32_t shipClass = ship != nullptr ? ship->GetShipClass() : 0;
  // A pass-through hit has no effect on a ship of these two classes; on others it goes on to the
  // hull.
  if (hit.mode == DamageInfo::kModePassThrough && (shipClass == 16 || shipClass == 32)) return;
  HullBranch(direction, position, impact, hit, symbol, effects, module);
}

// Runs the hull model in a fixed order: effects, vulnerability, armour, module share, region, wear
// and then health or destruction. Each step works on the amounts the one before it left, so
// changing the order changes the result.
void DefenceSystem::HullBranch(const oVector4& direction, const oVector4& position, const oVector4& impact,
                               const DamageInfo& hit, const oSymbol& symbol, const DamageAmounts& effects,
                               const GameObjectHandle& module) {
  oMatrix44 orientation = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&orientation);
  // The impact is turned into the world's axes now, for the push that Destruction gives to the
  // wreck.
  const oVector4 rotatedImpact = SetW(orientation.TransformVector(impact), 0.0f);

  oMatrix44 transform = oMatrix44::Identity();
  // A zero direction has no axis to build a basis from, so the transform then keeps the identity's
  // axes.
  if (direction.x() != 0.0f || direction.y() != 0.0f || direction.z() != 0.0f) transform.SetBasisFromZ(direction);
  transform.translation = SetW(position, 1.0f);
  lastHitTransform_ = transform;
  if (values_.sinceImpact != nullptr) *values_.sinceImpact = 0.0f;

  // Only this copy is scaled. The hit itself is still needed as it came, for its mode, its direct
  // flag and the list of involved objects.
  DamageInfo hull = hit;
  ApplyDamageEffectsToShip(effects, position, direction, GetOwnerHandle(), effectBinding_);
  if (vulnerability_ > 0.0f) ScaleAmounts(hull, kVulnerableFactor);
  if (hit.mode != DamageInfo::kModePassThrough && !hit.isDirect) SendHullHitEffect(transform, position);

  const ArmourRecord* armour = Armour();
  // Comes before the module's chance and share are read, since armour also scales the modifiers
  // they are taken from.
  if (armour != nullptr) ApplyArmourTo(hull, *armour);
  const float h = (armour != nullptr ? armour->words[0] : 1.0f) * BaseHullStrength();

  // A module takes its share, more likely the more the hull is damaged.
  IDamageRegions* regions = Regions();
  const float d = 1.0f - GetHealth();
  const float fullChance = hull.modifiers[2];
  // The chance runs from modifier 2 for a whole hull to modifier 3 for a destroyed one. With 0.2
  // and 0.6, a hull at half its health gives 0.4.
  const float chance = fullChance + d * (hull.modifiers[3] - fullChance);
  if (RandomUnit() < chance) {
    GameObjectHandle struck = module;
    auto* layout = LookupInterface<IModuleHitLayout>();
    if (!struck.IsSet() && layout != nullptr) struck = layout->PickModuleAtPoint(position);
    // The module named by the caller comes first, then the one at the hit point. A random one
    // needs a second draw with the same chance, so at 0.4 a hit that finds no module there strikes
    // a random one in 0.4 * 0.4 = 16 % of cases.
    if (!struck.IsSet() && layout != nullptr && RandomUnit() < chance) struck = layout->PickRandomModule();
    if (struck.IsSet()) {
      // A share outside 0..1 (a peer's) is held within it.
      const float share = std::clamp(hull.modifiers[1], 0.0f, 1.0f);
      HitPart(struck, hull, share, impact);
      // The hull keeps the rest, so a module share of 0.25 splits an amount of 40 into 10 and 30.
      ScaleAmounts(hull, 1.0f - share);
    }
  }

  const float remaining = region_.AbsorbDamage(hull);
  const float damage = WornDamage(remaining, GetWearTotalFraction(), settings_.wearDamageFactor);
  const float strength = regions != nullptr ? regions->GetEffectiveMaxHealth() : h;
  // Wear grows with the part of the full strength lost, not with the points: 50 points on a
  // strength of 1000 with wearPerDamage at 0.4 add 0.02.
  if (strength > 0.0f) AddWear(damage / strength * settings_.wearPerDamage, 2);
  const float before = regions != nullptr ? regions->GetRemainingHealth() : hullHealth_ * h;

  // Damage equal to the remaining points already destroys the ship; the branch below is for a hull
  // that survives.
  if (damage < before) {
    if (regions != nullptr) {
      // The region the hit names, else the one nearest the hit.
      const char* part = symbol.IsValid() ? symbol.Text() : nullptr;
      const oStringA region =
          part != nullptr && regions->HasRegion(part) ? oStringA(part) : regions->FindNearestRegion(position);
      regions->DamageRegionByName(region.Text(), damage);
    } else {
      hullHealth_ -= damage / h;
      const auto* modules = LookupInterface<IModuleProvider>();
      const GameObjectHandle cockpit =
          modules != nullptr ? modules->GetModuleByName("ShipCockpit") : GameObjectHandle();
      // On the local player's ship a weakened hull lets some hits through to the cockpit as well.
      // The cockpit's share comes on top and is not taken off the hull's damage.
      if (cockpit.IsSet() && IsLocalPlayers() && hullHealth_ < settings_.cockpitThreshold &&
          RandomUnit() < settings_.cockpitChance) {
        HitPart(cockpit, hull, settings_.cockpitScale, impact);
      }
    }
    const auto* control = LookupInterface<IShipControl>();
    if (control != nullptr && control->pilot.IsSet()) {
      uint32_t bits = 0;
      float threshold = 0.0f;
      if (shipItem_.ReadDefinitionWord(kShipRecord, kRumbleThresholdWord, &bits)) std::memcpy(&threshold, &bits, 4);
      const float f = damage / h;
      // The larger of the running rumble and this hit is kept, so a weak hit does not cut a strong
      // one short.
      if (f > threshold) rumble_ = std::max(rumble_, f);
    }
    // The report names the armour item on top of the stack and the objects involved in the
    // original hit. It is left out when that module is not live.
    if (IDamageReportService* report = damageReport_.Get(); report != nullptr && !armour_.empty()) {
      const GameObjectHandle& top = armour_.back();
      if (const auto* item = top.IsLive() ? top.GetInterfacePlain<IModule>() : nullptr) {
        report->RecordDamage(item->GetItem(), damage, hit.involved);
      }
    }
    // Measured with the health from before this hit, and the flag holds the line to a single use.
    if (!nearDeathSent_ && before / h < kNearDeathFraction) {
      if (auto* chatter = LookupInterface<IChatter>()) chatter->Say("NearDeath", GameObjectHandle());
      nearDeathSent_ = true;
    }
    MarkDirty();
    return;
  }
  Destruction(position, rotatedImpact, hull);
  MarkDirty();
}

// Zeroes the hull and rumble, pushes the wreck, settles bounty and kill credit and destroys the
// ship. Once destroyed_ is set, ApplyHit ignores further hits and UpdateVisuals clears the
// effects.
void DefenceSystem::Destruction(const oVector4& position, const oVector4& rotatedImpact, const DamageInfo& hull) {
  hullHealth_ = 0.0f;
  rumble_ = 0.0f;
  auto* ship = LookupInterface<ISpaceShip>();
  // With immunity 2 the local player's ship stops here: the hull reads 0, but the ship is neither
  // destroyed nor credited to anyone.
  if (ship != nullptr && ship->GetDamageImmunity() == 2 && IsLocalPlayers()) return;
  if (auto* physics = LookupInterface<IShipPhysics>()) {
    physics->AddForceAtLocalPoint(rotatedImpact * oVector4::Splat(hull.modifiers[0]), position, true);
  }
  // The bounty on this ship, read while it is still whole; an amount past
  // the pilot's 32-bit tally gives the largest it holds.
  const auto* law = LookupInterface<ICrimeAndLaw>();
  const uint64_t bounty = law != nullptr ? law->GetTotalBounty() : 0;
  // Copied before CreditKill and Destroy, so that nothing they set off can change who gets the
  // bounty.
  const GameObjectHandle attacker = lastAttacker_;
  if (ship != nullptr) {
    // The credit needs a recent attacker: one whose last hit lies as long ago as the window, or
    // longer, gets none. It has to precede Destroy.
    if (sinceAttacker_ < settings_.killCreditWindow) ship->CreditKill(lastFirstEntry_, lastAttacker_);
    ship->Destroy();
  }
  destroyed_ = true;
  // A computer-flown attacker's pilot collects the bounty.
  const auto* control = attacker.IsLive() ? attacker.GetInterfacePlain<IShipControl>() : nullptr;
  const auto* unit = control != nullptr && control->aiPiloted ? attacker.GetInterfacePlain<IUnitController>() : nullptr;
  if (IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr) {
    // The bounty has 64 bits and the counter 32, so a sum of 3,000,000,000 is entered as
    // 2,147,483,647.
    pilot->AddToCounter(static_cast<int32_t>(std::min<uint64_t>(bounty, INT32_MAX)));
  }
}

// --- The shield registry ----------------------------------------------------

const DefenceSystem::ShieldEntry* DefenceSystem::FindShield(const GameObjectHandle& shield) const {
  for (const ShieldEntry& entry : shields_) {
    if (entry.shield == shield) return &entry;
  }
  return nullptr;
}

// The pointer goes into the vector and holds only until a shield is added or removed.
DefenceSystem::ShieldEntry* DefenceSystem::FindShield(const GameObjectHandle& shield) {
  for (ShieldEntry& entry : shields_) {
    if (entry.shield == shield) return &entry;
  }
  return nullptr;
}

// A shield added again keeps its single entry and starts over at level 0. Pairing is redone each
// time a shield or generator comes or goes, because it depends on how many of each there are.
void DefenceSystem::AddShield(const GameObjectHandle& shield) {
  ShieldEntry* entry = FindShield(shield);
  if (entry == nullptr) {
    ShieldEntry added;
    added.shield = shield;
    shields_.push_back(added);
    entry = &shields_.back();
  }
  entry->level = 0.0f;
  Pair();
}

void DefenceSystem::RemoveShield(const GameObjectHandle& shield) {
  shields_.erase(
      std::remove_if(shields_.begin(), shields_.end(), [&](const ShieldEntry& e) { return e.shield == shield; }),
      shields_.end());
  // A removed shield may not stay the favoured one, or GetShieldFocusFactor would go on giving the
  // others the lower factor.
  if (favoured_ == shield) favoured_ = GameObjectHandle();
  Pair();
}

void DefenceSystem::AddShieldGenerator(const GameObjectHandle& generator) {
  const bool known = std::any_of(generators_.begin(), generators_.end(),
                                 [&](const GeneratorEntry& e) { return e.generator == generator; });
  if (!known) generators_.push_back(GeneratorEntry{generator, {}});
  Pair();
}

void DefenceSystem::RemoveShieldGenerator(const GameObjectHandle& generator) {
  generators_.erase(std::remove_if(generators_.begin(), generators_.end(),
                                   [&](const GeneratorEntry& e) { return e.generator == generator; }),
                    generators_.end());
  Pair();
}

// Works out anew which generator feeds which shield. One generator feeds them all; equal numbers
// are matched in the order they were added; with any other numbers, such as two generators and
// three shields, no shield gets one. Clearing the notified flags makes each shield hear of its
// generator again.
void DefenceSystem::Pair() {
  for (GeneratorEntry& generator : generators_) generator.shields.clear();
  for (ShieldEntry& shield : shields_) {
    shield.generator = GameObjectHandle();
    shield.notified = false;
  }
  if (generators_.size() == 1) {
    for (ShieldEntry& shield : shields_) {
      shield.generator = generators_[0].generator;
      generators_[0].shields.push_back(shield.shield);
    }
  } else if (generators_.size() == shields_.size()) {
    for (size_t i = 0; i < shields_.size(); ++i) {
      shields_[i].generator = generators_[i].generator;
      generators_[i].shields.push_back(shields_[i].shield);
    }
  }
  NotifyShields();
}

// Tells each paired shield its generator once. Pairing may happen before both modules are going
// live, so Update calls this each frame, and the entries that are not ready yet stay open until
// they are.
void DefenceSystem::NotifyShields() {
  for (ShieldEntry& entry : shields_) {
    if (entry.notified || !entry.shield.IsSet() || !entry.generator.IsSet()) continue;
    if (!entry.shield.IsGoingLiveOrLater() || !entry.generator.IsGoingLiveOrLater()) continue;
    auto* emitter = entry.shield.GetInterfacePlain<IShieldEmitter>();
    if (emitter == nullptr) continue;
    emitter->SetGenerator(entry.generator);
    entry.notified = true;
  }
}

// Values for a shield that is not registered are dropped.
void DefenceSystem::SetShieldValues(const GameObjectHandle& shield, float level, float points) {
  if (ShieldEntry* entry = FindShield(shield)) {
    entry->level = level;
    entry->points = points;
  }
}

GameObjectHandle DefenceSystem::ShieldNamed(const oStringA& name) const {
  for (const ShieldEntry& entry : shields_) {
    const auto* identity = entry.shield.IsSet() ? entry.shield.GetInterfacePlain<IModuleIdentity>() : nullptr;
    if (identity != nullptr && std::strcmp(identity->GetModuleName().Text(), name.Text()) == 0) return entry.shield;
  }
  return GameObjectHandle();
}

GameObjectHandle DefenceSystem::GetShield(int32_t side) const {
  if (shields_.empty()) return GameObjectHandle();
  // A lone shield covers both sides and answers to any side number, including the 6 that
  // BuildShieldStatuses uses. With more shields, the configured names tell front from rear.
  if (shields_.size() == 1) return shields_[0].shield;
  if (side == kFront) return ShieldNamed(frontShieldName_);
  if (side == kRear) return ShieldNamed(rearShieldName_);
  return GameObjectHandle();
}

// A direction with z above 0 belongs to the front; 0 and below belong to the rear. With a zone
// service the zone of that side takes the hit, else the registered shield does if it is going
// live, not broken and above level 0.
bool DefenceSystem::FindShieldForHit(const oVector4& direction, IDamageable** receiver) const {
  const int32_t side = direction.z() > 0.0f ? kFront : kRear;
  if (IShieldZones* zones = Zones()) {
    // The zone service decides: its zone of the side takes the hit.
    if (zones->GetZone(static_cast<uint8_t>(side)) == nullptr) return false;
    // One adapter per side turns the zone into a receiver. It is aimed anew at each request, so
    // the pointer handed out should be used at once and not kept.
    zoneHits_[side].Aim(zones, static_cast<uint8_t>(side), this);
    *receiver = &zoneHits_[side];
    return true;
  }
  const GameObjectHandle shield = GetShield(side);
  const ShieldEntry* entry = shield.IsSet() ? FindShield(shield) : nullptr;
  if (entry == nullptr || !shield.IsGoingLiveOrLater()) return false;
  auto* ship = shield.GetInterfacePlain<IShipShield>();
  if (ship == nullptr || ship->IsBroken()) return false;
  *receiver = ship->GetDamageReceiver();
  // The receiver may be set although the answer is false, so callers have to go by the answer.
  return *receiver != nullptr && entry->level > 0.0f;
}

IShieldZones* DefenceSystem::Zones() const { return LookupInterface<IShieldZones>(); }

int32_t DefenceSystem::GetZoneCount() const {
  IShieldZones* zones = Zones();
  if (zones == nullptr) return 0;
  std::vector<uint8_t> ids;
  zones->GetZoneIds(&ids);
  return static_cast<int32_t>(ids.size());
}

const void* DefenceSystem::GetZone(int32_t kind) const {
  IShieldZones* zones = Zones();
  // An object with a supercruise interface gets no zone. For others kind 6 is read as zone 1, and
  // kinds outside the range give null before they are narrowed to a byte.
  if (zones == nullptr || LookupInterface<ISupercruise>() != nullptr) return nullptr;
  if (kind == 6) kind = 1;
  if (kind < 0 || kind >= IShieldZones::kEndOfZones) return nullptr;
  return zones->GetZone(static_cast<uint8_t>(kind));
}

void ShieldZoneHit::ToLocal(oVector4* position, oVector4* direction) const {
  if (ship_ != nullptr) ship_->ToLocal(position, direction);
}

void ShieldZoneHit::ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                                const DamageInfo& dose, uint16_t partName, HitRecord& hit) {
  // The zone gets the dose and the three vectors; the part name is not passed on, but its
  // reference is still given back, as the receiver has to do.
  if (zones_ != nullptr) zones_->HitZone(id_, position, direction, opposite, dose);
  hit.source.Release();
  DropSymbol(partName);
}

void ShieldZoneHit::AddDose(const DamageInfo& dose, uint16_t partName) {
  // A continuous dose has no place or direction, so the zone gets zero vectors.
  if (zones_ != nullptr) zones_->HitZone(id_, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose);
  DropSymbol(partName);
}

void ShipImpactReceiver::ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
                                 oVector4* localDirection) const {
  // The vectors come in by value, so they can be converted in place and then handed out.
  ship_->ToLocal(&position, &direction);
  *localPosition = position;
  *localDirection = direction;
}

void ShipImpactReceiver::ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                                     const DamageAmounts& effects, const oStringA& item, uint32_t part) {
  // Turns an impact into the call of an ordinary hit: the item is looked up by name, and the
  // normal is passed as the hit's direction, with the impact's direction as the third vector. A
  // part number outside the symbol range counts as no part.
  HitRecord record;
  record.effects = effects;
  if (!item.IsEmpty()) {
    if (const auto* items = ship_->LookupInterface<IItemDatabase>()) record.item = items->FindItemByName(item);
  }
  // The receiver drops one reference of the part's name: lend it one.
  const uint16_t name = part < oSymbolTable::kInvalidSymbol ? LendSymbol(oSymbol(static_cast<uint16_t>(part)))
                                                            : oSymbolTable::kInvalidSymbol;
  ship_->ApplyDoseAt(point, normal, direction, damage, name, record);
}

void ShipImpactReceiver::ApplyContinuousDamage(oVector4, oVector4, oVector4, const DamageInfo& damage,
                                               const DamageAmounts&) {
  // Only the dose is used. Symbol 0 names no part and holds no reference, so this can take the
  // short way through AddDose.
  ship_->AddDose(damage, 0);
}

bool ShipImpactReceiver::IsLocalPlayers() const { return ship_->IsLocalPlayers(); }

GameObjectHandle DefenceSystem::GetShieldGenerator(const GameObjectHandle& shield) const {
  const ShieldEntry* entry = FindShield(shield);
  return entry != nullptr ? entry->generator : GameObjectHandle();
}

// Finds the shield's generator and how many shields it feeds. The caller must set the count to 0
// beforehand, as it is written only when the generator is found. A generator is returned only with
// a count above 0, so callers may divide by it.
const IShieldGenerator* DefenceSystem::LiveGeneratorOf(const GameObjectHandle& shield, uint32_t* count) const {
  const ShieldEntry* entry = FindShield(shield);
  if (entry == nullptr || !entry->generator.IsSet() || !entry->generator.IsGoingLiveOrLater()) return nullptr;
  for (const GeneratorEntry& generator : generators_) {
    if (generator.generator == entry->generator) *count = static_cast<uint32_t>(generator.shields.size());
  }
  return *count > 0 ? entry->generator.GetInterfacePlain<IShieldGenerator>() : nullptr;
}

float DefenceSystem::GetGeneratorShare(const GameObjectHandle& shield) const {
  uint32_t n = 0;
  const IShieldGenerator* generator = LiveGeneratorOf(shield, &n);
  // The strength is split evenly: 300 over two shields gives 150 for each. A shield without a live
  // generator gets 0.
  return generator != nullptr ? generator->GetStrength() / static_cast<float>(n) : 0.0f;
}

ShieldGeneratorStats DefenceSystem::GetGeneratorStats(const GameObjectHandle& shield) const {
  uint32_t n = 0;
  const IShieldGenerator* generator = LiveGeneratorOf(shield, &n);
  if (generator == nullptr) return ShieldGeneratorStats();
  ShieldGeneratorStats stats = generator->GetStatistics();
  // Of the statistics only the share is divided among the shields; the other values are returned
  // as the generator gives them.
  stats.share /= static_cast<float>(n);
  return stats;
}

DamageParams DefenceSystem::GetGeneratorParams(const GameObjectHandle& shield) const {
  uint32_t n = 0;
  const IShieldGenerator* generator = LiveGeneratorOf(shield, &n);
  return generator != nullptr ? generator->GetDamageParams() : DamageParams();
}

float DefenceSystem::GetGeneratorValue(const GameObjectHandle& shield) const {
  uint32_t n = 0;
  const IShieldGenerator* generator = LiveGeneratorOf(shield, &n);
  return generator != nullptr ? generator->GetRatingValue() : 0.0f;
}

ShieldRegionBlock DefenceSystem::GetShieldRegionBlock(const GameObjectHandle& shield) const {
  uint32_t n = 0;
  const IShieldGenerator* generator = LiveGeneratorOf(shield, &n);
  if (generator == nullptr) return ShieldRegionBlock();
  ShieldRegionBlock block = generator->GetRegionBlock();
  // The capacity is a common store and is split among the shields, as the share is in
  // GetGeneratorStats.
  block.capacity /= static_cast<float>(n);
  return block;
}

float DefenceSystem::GetShieldLimitReference(const GameObjectHandle& shield) const {
  uint32_t n = 0;
  const IShieldGenerator* generator = LiveGeneratorOf(shield, &n);
  return generator != nullptr ? generator->GetLimitReference() : 0.0f;
}

float DefenceSystem::GetShieldFocusFactor(const GameObjectHandle& shield) const {
  // Without a favourite each shield has the factor 1. With one, the factors are 1.5 and 0.5, which
  // for two shields still add up to 2.
  if (!favoured_.IsSet()) return 1.0f;
  return shield == favoured_ ? 1.5f : 0.5f;
}

void DefenceSystem::ChooseFavouredShield() {
  const auto* control = LookupInterface<IShipControl>();
  // With fewer than two shields there is nothing to choose between, and the former choice stays.
  // Setting 0 favours the rear and 1 the front, 6 and 7 favour neither, and other settings leave
  // the choice alone.
  if (control == nullptr || shields_.size() < 2) return;
  switch (control->shieldSetting) {
    case 0:
      favoured_ = ShieldNamed(rearShieldName_);
      break;
    case 1:
      favoured_ = ShieldNamed(frontShieldName_);
      break;
    case 6:
    case 7:
      favoured_ = GameObjectHandle();
      break;
    default:
      break;
  }
}

void DefenceSystem::SyncShieldPower() {
  const auto* control = LookupInterface<IShipControl>();
  if (control == nullptr || !control->modulePowerSync) return;
  auto powerOf = [](const GameObjectHandle& module) {
    return module.IsSet() && module.IsGoingLiveOrLater() ? module.GetInterfacePlain<IModulePower>() : nullptr;
  };
  // The state of all shields and generators is read before any request is made. If at least one is
  // off, all are asked to be on; if all are on, all are asked to be off. So the group switches
  // together and does not end up mixed.
  bool flag = false;
  for (const ShieldEntry& entry : shields_) {
    if (const IModulePower* power = powerOf(entry.shield); power != nullptr && !power->IsEnabled()) flag = true;
  }
  for (const GeneratorEntry& entry : generators_) {
    if (const IModulePower* power = powerOf(entry.generator); power != nullptr && !power->IsEnabled()) flag = true;
  }
  for (const ShieldEntry& entry : shields_) {
    if (IModulePower* power = powerOf(entry.shield)) power->SetPowerRequest(flag);
  }
  for (const GeneratorEntry& entry : generators_) {
    if (IModulePower* power = powerOf(entry.generator)) power->SetPowerRequest(flag);
  }
}

void DefenceSystem::HitShields(const oVector4& direction, const oVector4& position, float strength) {
  // On the local player's ship the impact becomes a marker of kind 1; on other ships each shield
  // takes it itself.
  if (IsLocalPlayers()) {
    AddHitMarker(1, direction, position, oVector4(0.0f, 0.0f, 1.0f, 0.0f));
    return;
  }
  for (const ShieldEntry& entry : shields_) {
    if (!entry.shield.IsSet() || !entry.shield.IsGoingLiveOrLater()) continue;
    if (auto* shield = entry.shield.GetInterfacePlain<IShipShield>()) shield->TakeImpact(direction, position, strength);
  }
}

// --- Update pass 1 ----------------------------------------------------------

bool DefenceSystem::Update(float dt) {
  // The timers advance before the gathered hits are applied, so an impact in this frame leaves its
  // timer at exactly 0. The shared damage values are written further down, after the hits, so they
  // show this frame's health.
  UpdateTimers(dt);
  Aggregate(dt);
  NotifyShields();
  vulnerability_ = std::max(0.0f, vulnerability_ - dt);
  UpdateRumble(dt);
  SyncShieldPower();
  ChooseFavouredShield();
  for (size_t i = 0; i < marks_.size();) {
    marks_[i].seconds -= dt;
    if (marks_[i].seconds < 0.0f) {
      // The last mark fills the gap, as the order does not matter. The index stays, so the moved
      // mark is still counted down in this frame, and once only.
      marks_[i] = marks_.back();
      marks_.pop_back();
    } else {
      ++i;
    }
  }
  UpdateDamageValues();
  // The finished frame's markers move to previousMarkers_, where they stay readable for a whole
  // frame while new ones gather in the emptied list.
  previousMarkers_.swap(markers_);
  markers_.clear();
  region_.Advance(dt);
  UpdateShieldStatuses();
  return false;
}

// Makes one status for a lone shield, with side 6, or a front and a rear one for a pair; other
// numbers of shields get none. It runs at activation, so the list reflects the shields registered
// by then.
void DefenceSystem::BuildShieldStatuses() {
  statuses_.clear();
  // The zone service keeps its own.
  if (Zones() != nullptr) return;
  ShieldStatus status;
  if (shields_.size() == 1) {
    status.side = 6;
    statuses_.push_back(status);
  } else if (shields_.size() == 2) {
    status.side = kFront;
    statuses_.push_back(status);
    status.side = kRear;
    statuses_.push_back(status);
  }
}

void DefenceSystem::UpdateShieldStatuses() {
  if (Zones() != nullptr) return;
  for (size_t i = 0; i < statuses_.size();) {
    ShieldStatus& status = statuses_[i];
    const GameObjectHandle shield = GetShield(status.side);
    const auto* values = shield.IsSet() && shield.IsFullyLive() ? shield.GetInterfacePlain<IShipShield>() : nullptr;
    // A status whose shield is not fully live is taken out of the list, and the index then already
    // points at the next one.
    if (values == nullptr) {
      statuses_.erase(statuses_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    status.level = values->GetLevel();
    status.chargeFraction = values->GetChargeFraction();
    status.reformProgress = values->GetReformProgress();
    status.reformTime = values->GetReformTime();
    status.broken = values->IsBroken();
    status.stateFlag = values->GetStateFlag();
    // A shield counts as powered only if it is not switched off itself and its generator is going
    // live, can be powered and is switched on. A shield without power control of its own depends
    // on the generator alone.
    const auto* power = shield.GetInterfacePlain<IModulePower>();
    if (power != nullptr && !power->IsEnabled()) {
      status.powered = false;
    } else {
      const GameObjectHandle generator = GetShieldGenerator(shield);
      const auto* generatorPower =
          generator.IsSet() && generator.IsGoingLiveOrLater() ? generator.GetInterfacePlain<IModulePower>() : nullptr;
      status.powered = !shields_.empty() && generatorPower != nullptr && generatorPower->IsEnabled();
    }
    ++i;
  }
}
