/*
 * Turns an item's heat-sink record into a live canister and takes it away again. ReadinessPhase1
 * reads the record and builds effects and glow, OnActivated pushes the canister off and enters it
 * in the octree, the signature list and the step lists, and Leave undoes the registrations on
 * deactivation and on destruction. The heat is the shared state: Motion lowers it, and the glow,
 * the effects, the signature and the Heat parameter show it. Machines without authority run the
 * same steps but leave push-off and removal to the authority.
 */
#include "game/weapons/munitions/heat_sink_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/model_material_sources.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_services.h"
#include "game/items/item_handle_variable.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/munitions/munition_transform_value.h"

namespace {

const UpdatePass<HeatSinkComponent, &HeatSinkComponent::motionSlot_, const PhysicsStepArgument&,
                 &HeatSinkComponent::Motion>
    kHeatSinkMotionPass;
const UpdatePass<HeatSinkComponent, &HeatSinkComponent::effectSlot_, const PhysicsStepArgument&,
                 &HeatSinkComponent::Effects>
    kHeatSinkEffectPass;
const UpdatePass<HeatSinkComponent, &HeatSinkComponent::rigSlot_, const PhysicsStepArgument&,
                 &HeatSinkComponent::FollowRig>
    kHeatSinkRigPass;

constexpr uint32_t kHeatSinkAmmunitionBlockBytes = 36;
// The effects' change bits: transform, value.
constexpr uint32_t kTransformChanged = 3;
constexpr uint32_t kValueChanged = 8;
// Caps the count taken from item data: a stored count of 5000 becomes 64, and the name list then
// has to supply 256 bytes.
constexpr uint32_t kMaxEffectNames = 64;

// Copies the bytes instead of casting the pointer, because a record offset need not be aligned for
// a word. The caller has to know that the four bytes are there.
uint32_t WordAt(const uint8_t* bytes, uint32_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

float FloatAt(const uint8_t* bytes, uint32_t offset) {
  float v = 0.0f;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

}  // namespace

// Everything is gathered in a local and moved to out at the end, so a false return leaves the
// caller's data as it was.
bool HeatSinkData::Read(const ItemHandle& item, HeatSinkData* out) {
  if (item.IsEmpty()) return false;
  const uint8_t* record = ModuleItemRecord(item).BlockArray(ModuleItemLayout::kAmmunitionRecord, kField,
                                                            kHeatSinkAmmunitionBlockBytes, kBytes);
  if (record == nullptr) return false;
  HeatSinkData d;
  d.spatialSize = FloatAt(record, 12);
  d.coolingRate = FloatAt(record, 16);
  const uint32_t count = std::min(WordAt(record, 8), kMaxEffectNames);
  // The product is formed in 64 bits. When the list comes back null, the item is read without
  // effect names rather than refused.
  const uint8_t* names = count != 0 ? MunitionItemRecord(item).Within(WordAt(record, 4), 4ull * count) : nullptr;
  const ModuleItemRecord fitting(item);
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    // The pointers are stored, not the characters, so effectNames and glowMaterial hold good only
    // while the item's text stays loaded.
    const char* name = fitting.LinkedText(ModuleItemLayout::kAmmunitionRecord, WordAt(names, 4 * i));
    if (name != nullptr) d.effectNames.push_back(name);
  }
  // The glow record, when the item's data holds all of it.
  const uint8_t* ammunition = fitting.Block(ModuleItemLayout::kAmmunitionRecord, kHeatSinkAmmunitionBlockBytes);
  // Asked for a second time at the longer length, since the first lookup covers kBytes only, which
  // end where the glow record starts.
  if (const uint8_t* glow = ammunition != nullptr
                                ? MunitionItemRecord(item).Within(WordAt(ammunition, kField), kBytesWithGlow)
                                : nullptr) {
    d.hasGlow = true;
    d.glowMaterial = fitting.LinkedText(ModuleItemLayout::kAmmunitionRecord, WordAt(glow, kGlowRecord));
    std::memcpy(&d.glow, glow + kGlowRecord + 4, sizeof d.glow);
  }
  *out = std::move(d);
  return true;
}

HeatSinkComponent::HeatSinkComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

HeatSinkComponent::~HeatSinkComponent() {
  // Leave hands glow_ to the material sources to take it off, so the component's own reference is
  // released only afterwards.
  Leave();
  if (glow_ != nullptr) glow_->Release();
}

void HeatSinkComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHeatsinkMunition>(registry, this, clearing);
}

void HeatSinkComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&item_));
  dispatcher.AddVariable(MakeFiniteFloatVariable(&heat_, true));
  dispatcher.AddVariable(MakeFiniteFloatVariable(&maxHeat_, true));
}

void HeatSinkComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&item_);
  dispatcher->MarkChanged(&heat_);
  dispatcher->MarkChanged(&maxHeat_);
}

void HeatSinkComponent::OnAttached() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  if (auto* provider = LookupInterface<IPhysicsStepHub>()) {
    motionSlot_.BindHub(&provider->Hub());
    effectSlot_.BindHub(&provider->Hub());
    rigSlot_.BindHub(&provider->Hub());
  }
}

void HeatSinkComponent::OnAuthorityGained() { authority_ = GetOwnerHandle().HasLocalAuthority(); }

void HeatSinkComponent::OnAuthorityLost() { authority_ = false; }

void HeatSinkComponent::SetItem(const ItemHandle& item) {
  item_ = item;
  itemData_ = item.GetDataRef();
}

void HeatSinkComponent::SetHeat(float heat) {
  // isfinite also rejects NaN, which the comparison alone would let through. A refused value
  // leaves the heat set before in place.
  if (!std::isfinite(heat) || heat < 0.0f) {
    ObjectLogFormat(1, "HeatSinkComponent: refused a heat of %g", static_cast<double>(heat));
    return;
  }
  heat_ = heat;
}

void HeatSinkComponent::SetHeatBudget(float budget) {
  // A NaN fails the first test and an infinity the second: 40 stays 40, while 0.5, NaN and
  // infinity become 1.
  maxHeat_ = budget > 1.0f && std::isfinite(budget) ? budget : 1.0f;
}

void HeatSinkComponent::SetLauncher(const GameObjectHandle& ship, const oStringA& name) {
  launcher_ = ship;
  nodeName_ = name;
}

void HeatSinkComponent::SetLaunchValues(float first, float second) {
  ejection_ = oVector4(0.0f, std::isfinite(first) ? first : 0.0f, std::isfinite(second) ? second : 0.0f, 0.0f);
}

float HeatSinkComponent::HeatFraction() const {
  // Replicated values reach heat_ and maxHeat_ without passing SetHeat or SetHeatBudget, hence the
  // checks here. Heat 30 of 120 gives 0.25; 150 of 100 gives 1.5, clamped to 1.
  const float fraction = maxHeat_ > 0.0f ? heat_ / maxHeat_ : 0.0f;
  return std::clamp(std::isfinite(fraction) ? fraction : 0.0f, 0.0f, 1.0f);
}

oMatrix44 HeatSinkComponent::LocationTransform() const {
  oMatrix44 m = oMatrix44::Identity();
  if (const auto* location = LookupInterface<ILocation>()) location->GetTransform(&m);
  return m;
}

void HeatSinkComponent::PlaceRig() const {
  if (auto* rig = LookupInterface<IKinematicRig>()) rig->SetRootTransform(LocationTransform());
}

bool HeatSinkComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  const auto* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  if (item_.IsEmpty() || item_.GetData() == nullptr) return reporter.AddReasonText("Waiting for ItemData");
  // Refusal still counts as ready, so the canister can go live and be killed in OnActivated;
  // returning here also keeps the log line to one.
  if (refused_) return true;
  hasData_ = HeatSinkData::Read(item_, &data_);
  if (!hasData_ || !(data_.coolingRate > 0.0f)) {
    // It would never cool: refused, and removed once live.
    ObjectLogFormat(1, "HeatSinkComponent: heat sink %s has no cooling rate above 0; the canister is removed",
                    item_.GetName().Text());
    refused_ = true;
    return true;
  }
  if (heatParameter_ == nullptr) {
    if (auto* params = LookupInterface<GenericParamTable>()) heatParameter_ = params->GetOrInsertFloat("Heat", 0.0f);
  }
  if (effects_.empty()) {
    auto* particles = LookupInterface<IParticleEffects>();
    const oMatrix44 at = LocationTransform();
    for (const char* name : data_.effectNames) {
      SceneParticleEffectRef effect =
          particles != nullptr ? particles->CreateNamedEffect(name, kEffectContext, at) : nullptr;
      // Skipping null here lets Effects use each entry without a check.
      if (effect == nullptr) continue;
      effect->SetTransform(at);
      effect->SetActive(1);
      effects_.push_back(std::move(effect));
    }
  }
  if (glow_ == nullptr && data_.hasGlow) {
    glow_ = HeatGlowMaterialParams::Create(data_.glowMaterial, data_.glow);
    SetGlow();
    if (auto* sources = LookupInterface<IModelMaterialSources>()) {
      sources->AddParameterSource(glow_);
      // Set only after the source was added, so a non-null pointer tells Leave that there is
      // something to take off.
      glowSources_ = sources;
    }
  }
  PlaceRig();
  return true;
}

void HeatSinkComponent::SetGlow() const {
  if (glow_ != nullptr) glow_->SetInput(HeatFraction());
}

// Turns ejection_ from node axes into world axes: (0, 5, 20) becomes 5 times the node's second row
// plus 20 times its third. False means that the launcher, its rig or the node was not there, and
// nothing has been moved.
bool HeatSinkComponent::PushOff() {
  const auto* rig = launcher_.IsLive() ? launcher_.GetInterfacePlain<IKinematicRig>() : nullptr;
  const KinematicOutput* node = rig != nullptr ? rig->FindOutput(nodeName_.Text()) : nullptr;
  if (node == nullptr || node->partWorld == nullptr) return false;
  const oMatrix44 frame = KinematicOutputFrame(*node);
  velocity_ = oVector4::Splat(ejection_.x()) * frame.rows[0] + oVector4::Splat(ejection_.Lane(1)) * frame.rows[1] +
              oVector4::Splat(ejection_.Lane(2)) * frame.rows[2];
  if (auto* placement = LookupInterface<IWorldTransform>()) {
    placement->SetFromBody(oVector4::Zero(), oVector4::Zero(), frame, -1.0f, 0);
    placement->SetVelocity(velocity_);
  }
  return true;
}

void HeatSinkComponent::OnActivated() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  // The push-off precedes the octree entry below, so the item is created at the node. A killed
  // canister returns before the registrations that follow.
  if (authority_ && (refused_ || !PushOff())) {
    GetOwnerHandle().KillObject(0);
    return;
  }
  if (spatialItem_ == nullptr) {
    if (auto* index = LookupInterface<ILooseOctree>()) {
      OctreeItemArgs args;
      args.userWord = kSpatialItemKind;
      args.handle = GetOwnerHandle();
      spatialItem_ = index->CreateItem(LocationTransform().translation, oVector4::Splat(data_.spatialSize), args);
    }
  }
  if (signatures_ == nullptr) {
    signatures_ = LookupInterface<ISignature>();
    if (signatures_ != nullptr) signatures_->AddProvider(&signature_);
  }
  Subscribe(true);
}

void HeatSinkComponent::OnDeactivated() { Leave(); }

void HeatSinkComponent::Subscribe(bool on) {
  // Repeated calls have no effect: Leave runs on deactivation and again from the destructor.
  if (on == subscribed_) return;
  if (on) {
    SubscriberSlot::SubscribeLocal(motionSlot_, kHeatSinkMotionPass);
    SubscriberSlot::SubscribeLocal(effectSlot_, kHeatSinkEffectPass);
    SubscriberSlot::SubscribeLocal(rigSlot_, kHeatSinkRigPass);
  } else {
    SubscriberSlot::UnsubscribeLocal(motionSlot_, kHeatSinkMotionPass);
    SubscriberSlot::UnsubscribeLocal(effectSlot_, kHeatSinkEffectPass);
    SubscriberSlot::UnsubscribeLocal(rigSlot_, kHeatSinkRigPass);
  }
  subscribed_ = on;
}

// Each pointer is cleared once its registration is undone, so a second run finds nothing to do.
// The glow and the effects themselves stay with the component.
void HeatSinkComponent::Leave() {
  if (glowSources_ != nullptr) glowSources_->RemoveParameterSource(glow_);
  glowSources_ = nullptr;
  if (signatures_ != nullptr) signatures_->RemoveProvider(&signature_);
  signatures_ = nullptr;
  if (spatialItem_ != nullptr) {
    spatialItem_->Remove();
    delete spatialItem_;
    spatialItem_ = nullptr;
  }
  Subscribe(false);
}

bool HeatSinkComponent::Motion(const PhysicsStepArgument& step) {
  const float dt = step.seconds;
  oMatrix44 at = LocationTransform();
  oVector4 velocity = velocity_;
  if (const auto* location = LookupInterface<ILocation>()) location->GetVelocity(&velocity);
  // At velocity (0, 5, 20) and a step of 0.05 s the canister moves by (0, 0.25, 1). The next line
  // puts w back to 1, as a position needs.
  const oVector4 p = at.translation + velocity * oVector4::Splat(dt);
  at.translation = oVector4(p.x(), p.Lane(1), p.Lane(2), 1.0f);
  if (++frames_ % kOrthonormalisePeriod == 0) {
    oMatrix33 rows = at;
    rows.SetBasisZY(rows.rows[2], rows.rows[0]);
    for (int r = 0; r < 3; ++r) at.rows[r] = rows.rows[r];
  }
  if (auto* placement = LookupInterface<IWorldTransform>())
    placement->SetFromBody(velocity, oVector4::Zero(), at, dt, 0);
  SetGlow();
  PlaceRig();
  if (authority_ && GetOwner() != nullptr) GetOwner()->AddReplicationUrgency(dt, 1.0f);
  // With rate 4 and steps of 0.5 s, heat 10 becomes 8; from 1 it would reach -1, so it is set to 0
  // and the canister is removed. Landing exactly on 0 does not remove it until the next step.
  // Machines without authority stop at 0 and wait for the removal.
  heat_ -= data_.coolingRate * dt;
  if (heat_ < 0.0f) {
    heat_ = 0.0f;
    if (authority_) GetOwnerHandle().KillObject(0);
  }
  SetGlow();
  if (heatParameter_ != nullptr) *heatParameter_ = heat_;
  return false;
}

bool HeatSinkComponent::Effects(const PhysicsStepArgument&) {
  const auto* rig = LookupInterface<IKinematicRig>();
  const oMatrix44 at = rig != nullptr ? rig->GetWorldTransform() : LocationTransform();
  const float fraction = HeatFraction();
  uint32_t bits = 0;
  // SetValue takes a word, so the float's bit pattern is passed and not a converted number: 1.0
  // goes in as 0x3F800000, where a conversion would give 1.
  std::memcpy(&bits, &fraction, 4);
  for (const SceneParticleEffectRef& effect : effects_) {
    effect->SetTransform(at);
    effect->OrFlags(kTransformChanged);
    effect->SetValue(bits);
    effect->OrFlags(kValueChanged);
  }
  return false;
}

bool HeatSinkComponent::FollowRig(const PhysicsStepArgument&) {
  // Places the rig again from its own list, at whatever the location holds by then.
  PlaceRig();
  return false;
}
