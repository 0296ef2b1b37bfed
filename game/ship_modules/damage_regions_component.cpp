/*
 * Keeps a health for each named region of a ship's hull, 1 when whole and 0 when destroyed, and
 * turns it into model variants, flags and effects. SetDefinition builds the regions; damage,
 * restored data or received values change their healths; SelectStates then picks a state for each
 * region, and Update applies it once its timer has run out. regions_, replicated_ and the
 * definition's region list share one index, which the links use too. Regions point into the
 * definition, so it must outlive them. A hull fraction or healths given before the definition wait
 * until it is set.
 */
#include "game/ship_modules/damage_regions_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/model_mesh_tree.h"
#include "game/interfaces/space_ship.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<DamageRegionsComponent, &DamageRegionsComponent::slot_, float, &DamageRegionsComponent::Update>
    kDamageRegionsPass;

// The index is the applied state that raises the flag: state 1 of a region "Wing" raises
// "WingMinorDamage". A state of 3 or more raises none of them.
const char* const kRegionFlagSuffixes[3] = {"NoDamage", "MinorDamage", "MajorDamage"};

// Healths are replicated as 32-bit words, so the float's bits are copied unchanged and
// HealthOfBits restores the exact value.
uint32_t HealthBits(float health) {
  uint32_t bits;
  std::memcpy(&bits, &health, sizeof(bits));
  return bits;
}

float HealthOfBits(uint32_t bits) {
  float health;
  std::memcpy(&health, &bits, sizeof(health));
  return health;
}

// Copies the bytes, so the offset need not be aligned for T.
template <class T>
T WordAt(const uint8_t* bytes, uint32_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Reads the parts of a definition record; each refusal names its part.
class DefinitionReader {
 public:
  explicit DefinitionReader(oStringA* why) : arena_(ResourceArena::Get()), why_(why) {}

  // The bytes at an arena offset when count × size of them lie in the arena
  // (null for no bytes).
  const uint8_t* Array(uint32_t offset, uint32_t count, uint32_t size, const char* what) {
    // Null has two meanings here: no entries, which is fine, or a refusal. Callers tell them apart
    // by the count or by Refused.
    if (count == 0) return nullptr;
    // Multiplied in 64 bits: 0x40000001 entries of 4 bytes would wrap to 4 in 32 bits and pass the
    // range check.
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    const void* at = arena_ != nullptr && offset != 0 ? arena_->PointerAt(offset) : nullptr;
    if (at == nullptr || bytes > SIZE_MAX || !arena_->Contains(at, static_cast<size_t>(bytes))) {
      Refuse(what);
      return nullptr;
    }
    return static_cast<const uint8_t*>(at);
  }
  // The text at an arena offset; an empty text for offset 0.
  bool Text(uint32_t offset, oStringA* out, const char* what) {
    if (offset == 0) {
      *out = oStringA();
      return true;
    }
    const char* text = arena_ != nullptr ? arena_->TextAt(offset, DamageRegionsLayout::kMaxTextBytes) : nullptr;
    if (text == nullptr) {
      Refuse(what);
      return false;
    }
    *out = text;
    return true;
  }
  bool Effects(const uint8_t* record, uint32_t listField, uint32_t countField, std::vector<DamageRegionEffect>* out,
               const char* what) {
    const uint32_t count = WordAt<uint32_t>(record, countField);
    const uint8_t* list =
        Array(WordAt<uint32_t>(record, listField), count, DamageRegionsLayout::kEffectEntryBytes, what);
    if (count != 0 && list == nullptr) return false;
    // Sized only after the list was found to lie in the arena, so a wild count cannot ask for a
    // huge allocation.
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = list + static_cast<size_t>(i) * DamageRegionsLayout::kEffectEntryBytes;
      if (!Text(WordAt<uint32_t>(entry, 0), &(*out)[i].name, what)) return false;
      (*out)[i].word = WordAt<uint32_t>(entry, 4);
    }
    return true;
  }
  bool Refused() const { return refused_; }

 private:
  void Refuse(const char* what) {
    // Keeps the first reason; later refusals leave the text as it is.
    if (!refused_ && why_ != nullptr) *why_ = oStringA::FromFormat("%s lies outside the resource arena", what);
    refused_ = true;
  }

  ResourceArena* arena_;
  oStringA* why_;
  bool refused_ = false;
};

}  // namespace

// Reads into a local definition and moves it out at the end, so a false answer leaves `out` empty
// and not half filled. `why` may be null.
bool ReadDamageRegionsDefinition(const ItemHandle& item, DamageRegionsDefinition* out, oStringA* why) {
  using namespace DamageRegionsLayout;
  *out = DamageRegionsDefinition();
  const uint8_t* record = reinterpret_cast<const uint8_t*>(item.GetDefinitionRecord(kDefinitionWord));
  // This one size check covers the fixed fields read from the record below. The lists and texts
  // they refer to are checked one by one by the reader.
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kRecordBytes) {
    if (why != nullptr) *why = record == nullptr ? "no damage regions record" : "the damage regions record is short";
    return false;
  }
  DefinitionReader read(why);
  DamageRegionsDefinition definition;
  // The six floats lie next to each other in the record, so the order of the assignments below is
  // the record's order.
  float factors[6];
  std::memcpy(factors, record + kFactors, sizeof factors);
  definition.spreadThreshold = factors[0];
  definition.keepBelowThreshold = factors[1];
  definition.spreadBelowThreshold = factors[2];
  definition.keepWhenDestroyed = factors[3];
  definition.spreadWhenDestroyed = factors[4];
  definition.baseHealth = factors[5];
  const uint32_t regionCount = WordAt<uint32_t>(record, kRegionCount);
  const uint8_t* regions =
      read.Array(WordAt<uint32_t>(record, kRegions), regionCount, kRegionEntryBytes, "a region list");
  // A refused list gives no regions here, which skips the loop; the false answer follows after it.
  definition.regions.resize(regions != nullptr ? regionCount : 0);
  for (uint32_t i = 0; i < definition.regions.size() && !read.Refused(); ++i) {
    const uint8_t* entry = regions + static_cast<size_t>(i) * kRegionEntryBytes;
    DamageRegionEntry& region = definition.regions[i];
    if (!read.Text(WordAt<uint32_t>(entry, 0), &region.name, "a region name")) break;
    const uint32_t stateCount = WordAt<uint32_t>(entry, 8);
    if (const uint8_t* states =
            read.Array(WordAt<uint32_t>(entry, 4), stateCount, sizeof(HullRegionState), "a state list")) {
      region.states.resize(stateCount);
      // The entries are copied as raw bytes, so HullRegionState has to keep exactly the record's
      // layout.
      std::memcpy(region.states.data(), states, static_cast<size_t>(stateCount) * sizeof(HullRegionState));
    }
    const uint32_t linkCount = WordAt<uint32_t>(entry, 16);
    const uint8_t* links = read.Array(WordAt<uint32_t>(entry, 12), linkCount, 4, "a link list");
    for (uint32_t l = 0; links != nullptr && l < linkCount; ++l) {
      oStringA name;
      if (!read.Text(WordAt<uint32_t>(links, 4 * l), &name, "a linked name")) break;
      region.links.push_back(name);
    }
  }
  if (regionCount != 0 && regions == nullptr) return false;
  // A refusal inside the loop only ends the loop, so the outcome is decided here.
  if (read.Refused()) return false;
  if (!read.Effects(record, kBurstEffects, kBurstEffectCount, &definition.burstEffects, "a burst effect list") ||
      !read.Effects(record, kRepeatEffects, kRepeatEffectCount, &definition.repeatEffects, "a repeat effect list")) {
    return false;
  }
  std::memcpy(definition.burstCount, record + kBurstCountRange, sizeof definition.burstCount);
  std::memcpy(definition.repeatCount, record + kRepeatCountRange, sizeof definition.repeatCount);
  *out = std::move(definition);
  return true;
}

DamageRegionsComponent::DamageRegionsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

DamageRegionsComponent::~DamageRegionsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kDamageRegionsPass);
  ReleaseEffects();
}

void DamageRegionsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageRegions>(registry, this, clearing);
}

void DamageRegionsComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&replicated_);
  dispatcher_ = &dispatcher;
}

bool DamageRegionsComponent::LoadDefinition() {
  // A definition that is already set counts as loaded. A failed read is not tried again, so it is
  // logged once per component.
  if (definition_ != nullptr) return true;
  if (loadTried_) return false;
  loadTried_ = true;
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  oStringA why;
  if (!ReadDamageRegionsDefinition(item, &loaded_, &why)) {
    ObjectLogFormat(1, "DamageRegions: %s of %s: %s", GetOwnerHandle().GetDebugName().Text(), item.GetName().Text(),
                    why.Text());
    return false;
  }
  // loaded_ is a member, so the pointer stays valid as long as the regions that use it.
  SetDefinition(&loaded_);
  return true;
}

void DamageRegionsComponent::OnActivated() {
  // The answer can be ignored: without a definition there are no regions, and Update finds nothing
  // to do.
  LoadDefinition();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kDamageRegionsPass) != nullptr;
}

void DamageRegionsComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kDamageRegionsPass);
  subscribed_ = false;
}

void DamageRegionsComponent::SetDefinition(const DamageRegionsDefinition* definition) {
  // The first definition stays. Replacing it would leave indices and pointers from the old list in
  // use.
  if (definition_ != nullptr || definition == nullptr) return;
  definition_ = definition;
  const uint32_t count = static_cast<uint32_t>(definition->regions.size());
  regions_.assign(count, Region());
  replicated_.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    regions_[i].entry = &definition->regions[i];
    replicated_.Append(HealthBits(1.0f));
  }
  // Links are made both ways.
  for (uint32_t i = 0; i < count; ++i) {
    // If only A names B, A gets B's index and B gets A's. A pair named from both sides is entered
    // twice on each, and each entry counts as a link when a dose is shared out. A name that
    // matches no region is dropped.
    for (const oStringA& name : definition->regions[i].links) {
      for (uint32_t j = 0; j < count; ++j) {
        if (definition->regions[j].name == name) {
          regions_[i].links.push_back(j);
          regions_[j].links.push_back(i);
          break;
        }
      }
    }
  }
  auto* params = LookupInterface<GenericParamTable>();
  for (Region& region : regions_) {
    for (uint32_t f = 0; f < 3; ++f) {
      const oStringA name = oStringA::FromFormat("%s%s", region.entry->name.Text(), kRegionFlagSuffixes[f]);
      region.flags[f] = params != nullptr ? params->GetOrInsertBool(name.Text()) : nullptr;
      // A region starts with its NoDamage flag set and the other two cleared, until Update sets
      // them from the applied state.
      if (region.flags[f] != nullptr) *region.flags[f] = f == 0;
    }
  }
  // A negative value means no fraction is waiting. A waiting fraction wins over waiting region
  // healths, which are then not used. It is applied quietly, as the damage is not new.
  if (pendingHullFraction_ >= 0.0f) {
    SetHullFraction(pendingHullFraction_, true);
    return;
  }
  for (const DamageRegionHealth& pending : pendingHealths_) {
    for (uint32_t i = 0; i < count; ++i) {
      if (regions_[i].entry->name == pending.name) {
        regions_[i].health = pending.health;
        replicated_[i] = HealthBits(pending.health);
      }
    }
  }
  SelectStates(true);
}

// An unknown or null name gives index 0, so its damage lands on the first region. With no regions
// that index is invalid, which is why callers test for an empty list or call HasRegion first.
uint32_t DamageRegionsComponent::IndexOf(const char* name) const {
  for (uint32_t i = 0; i < regions_.size(); ++i) {
    if (std::strcmp(regions_[i].entry->name.Text(), name != nullptr ? name : "") == 0) return i;
  }
  return 0;
}

bool DamageRegionsComponent::HasRegion(const char* name) const {
  for (const Region& region : regions_) {
    if (std::strcmp(region.entry->name.Text(), name != nullptr ? name : "") == 0) return true;
  }
  return false;
}

// The base health is the part of the average that does not count. With a maximum of 1000, a base
// of 0.2 and four regions at 1, 1, 0.5 and 0.5, the average 0.75 gives 750 - 200 = 550.
// GetEffectiveMaxHealth gives 800, so the fraction is 0.6875.
float DamageRegionsComponent::GetRemainingHealth() const {
  if (regions_.empty() || definition_ == nullptr) return 0.0f;
  float sum = 0.0f;
  for (const Region& region : regions_) sum += region.health;
  return maxHealth_ * (sum / static_cast<float>(regions_.size())) - maxHealth_ * definition_->baseHealth;
}

float DamageRegionsComponent::GetEffectiveMaxHealth() const {
  return definition_ != nullptr ? (1.0f - definition_->baseHealth) * maxHealth_ : 0.0f;
}

float DamageRegionsComponent::GetHealthFraction() const {
  const float effective = GetEffectiveMaxHealth();
  return effective != 0.0f ? GetRemainingHealth() / effective : 0.0f;
}

void DamageRegionsComponent::SetRegionHealth(const char* name, float health) {
  if (regions_.empty()) return;
  regions_[IndexOf(name)].health = health;
  // The state is not picked again here; it follows at the next SelectStates.
  MarkHealthsChanged();
}

void DamageRegionsComponent::SplitDose(float health, float d, float* keep, float* spill) const {
  if (health > definition_->spreadThreshold) {
    *keep = d;
    *spill = 0.0f;
  } else if (health > 0.0f) {
    *keep = definition_->keepBelowThreshold * d;
    *spill = definition_->spreadBelowThreshold * d;
  } else {
    *keep = definition_->keepWhenDestroyed * d;
    *spill = definition_->spreadWhenDestroyed * d;
  }
}

namespace {
// Lowers a health by an amount; answers the shortfall below 0.
float LowerRegionHealth(float* health, float amount) {
  *health -= amount;
  // A health of 0.1 lowered by 0.3 becomes 0 and answers 0.2.
  if (*health >= 0.0f) return 0.0f;
  const float overflow = -*health;
  *health = 0.0f;
  return overflow;
}
}  // namespace

// Hits one region and lets the damage spread two links outwards; `d` is in units of one region's
// full health. If 0.08 is passed on over two links, each neighbour is dealt 0.04 and splits that
// by its own health. The answer adds up what fell below 0 in the regions hit.
float DamageRegionsComponent::TakeDamage(uint32_t index, float d) {
  Region& region = regions_[index];
  float keep, spill;
  SplitDose(region.health, d, &keep, &spill);
  float overflow = LowerRegionHealth(&region.health, keep);
  if (spill <= 0.0f || region.links.empty()) return overflow;
  const float part = spill / static_cast<float>(region.links.size());
  for (const uint32_t n : region.links) {
    Region& neighbour = regions_[n];
    float keep2, spill2;
    SplitDose(neighbour.health, part, &keep2, &spill2);
    overflow += LowerRegionHealth(&neighbour.health, keep2);
    // A neighbour with a single link has only the way back, so its passed-on part goes nowhere and
    // is not counted as overflow.
    if (neighbour.links.size() < 2 || spill2 <= 0.0f) continue;
    // The region first hit is left out, hence one less: 0.06 over three links gives 0.03 to each
    // of the other two. They take it whole, without SplitDose, which ends the spread.
    const float further = spill2 / static_cast<float>(neighbour.links.size() - 1);
    for (const uint32_t m : neighbour.links) {
      if (m != index) overflow += LowerRegionHealth(&regions_[m].health, further);
    }
  }
  return overflow;
}

float DamageRegionsComponent::DamageRegionByName(const char* name, float amount) {
  if (regions_.empty()) return 0.0f;
  // One region's share of the ship's health. With 1000 over four regions it is 250, so an amount
  // of 50 is a dose of 0.2. The overflow answered is in the same units as that dose, not in
  // points.
  const float share = maxHealth_ / static_cast<float>(regions_.size());
  float overflow = 0.0f;
  if (share > 0.0f) {
    const float d = amount / share;
    if (d > 0.0f) overflow = TakeDamage(IndexOf(name), d);
  }
  SelectStates(false);
  return overflow;
}

void DamageRegionsComponent::SetHullFraction(float fraction, bool quiet) {
  if (definition_ == nullptr) {
    // `quiet` is not kept, since SetDefinition applies a waiting fraction quietly in either case.
    pendingHullFraction_ = fraction;
    return;
  }
  const float base = definition_->baseHealth;
  // The inverse of GetHealthFraction: 0.5 with a base of 0.2 sets each region to 0.6, and (0.6 -
  // 0.2) / 0.8 is 0.5 again.
  for (Region& region : regions_) region.health = (1.0f - base) * fraction + base;
  SelectStates(quiet);
}

void DamageRegionsComponent::ResetRegions() {
  for (Region& region : regions_) region.health = 1.0f;
  SelectStates(false);
}

void DamageRegionsComponent::ListRegions(std::vector<DamageRegionHealth>* out) const {
  out->clear();
  for (const Region& region : regions_) out->push_back({region.entry->name, region.health});
}

void DamageRegionsComponent::SetPendingRegionHealths(const std::vector<DamageRegionHealth>& healths) {
  // Read once, in SetDefinition; healths handed over after that change nothing.
  pendingHealths_ = healths;
}

void DamageRegionsComponent::GetRegionStates(std::vector<DamageRegionState>* out) const {
  out->clear();
  for (const Region& region : regions_) out->push_back({region.entry->name, region.currentState});
}

void DamageRegionsComponent::RestoreRegionStates(const std::vector<DamageRegionState>& states) {
  // A saved state comes back as the highest health at which it holds.
  for (const DamageRegionState& saved : states) {
    // Needed because IndexOf answers 0 for an unknown name, and the saved state would then
    // overwrite the first region.
    if (!HasRegion(saved.name.Text())) continue;
    Region& region = regions_[IndexOf(saved.name.Text())];
    const auto& list = region.entry->states;
    // Works because SelectStates compares with <=, so a health equal to the threshold still holds
    // the state. A saved -1 or an index past the list gives full health.
    region.health = saved.state >= 0 && static_cast<size_t>(saved.state) < list.size()
                        ? list[static_cast<size_t>(saved.state)].threshold
                        : 1.0f;
  }
  SelectStates(true);
}

void DamageRegionsComponent::MarkHealthsChanged() {
  if (GetOwner() != nullptr && GetOwnerHandle().HasLocalAuthority()) GetOwner()->MarkDirty();
}

void DamageRegionsComponent::SelectStates(bool quiet) {
  MarkHealthsChanged();
  for (Region& region : regions_) {
    const auto& states = region.entry->states;
    int32_t current = -1;
    // Stops at the first threshold below the health, so the states must be listed from the highest
    // threshold down. With 1, 0.6 and 0.2, a health of 0.7 picks state 0, 0.6 picks 1 and 0.1
    // picks 2. Without a match the state is -1.
    for (size_t s = 0; s < states.size() && region.health <= states[s].threshold; ++s)
      current = static_cast<int32_t>(s);
    // Bursts belong to a change of state, in either direction; a further hit within the same state
    // adds none.
    if (current == region.currentState) continue;
    region.currentState = current;
    // A quiet change clears the timer, so the next Update may apply the state at once and no entry
    // bursts are made.
    if (quiet || current < 0) {
      region.switchTimer = 0.0f;
      continue;
    }
    const HullRegionState& state = states[static_cast<size_t>(current)];
    const float b = state.burstOnEnter != 0 ? RandomFloatRange(state.burstWindow[0], state.burstWindow[1]) : 0.0f;
    if (state.burstOnEnter != 0) {
      SpawnBursts(static_cast<uint32_t>(&region - regions_.data()), b, definition_->burstEffects,
                  definition_->burstCount);
    }
    // The model changes halfway through the burst window: with a window of 2 s the explosions fall
    // between 0 and 2 s and the variant changes at 1 s. The first repeat waits until the window is
    // over.
    region.switchTimer = b * 0.5f;
    if (state.repeats != 0) region.repeatTimer = b + RandomFloatRange(state.repeatInterval[0], state.repeatInterval[1]);
  }
}

// Follows the applied state and not the current one, so the flags change together with the model.
void DamageRegionsComponent::SetRegionFlags(Region& region) {
  for (int32_t f = 0; f < 3; ++f) {
    if (region.flags[f] != nullptr) *region.flags[f] = region.appliedState == f;
  }
}

// The order matters: switches come before the flags, so both change in one frame, and effects come
// last, so a burst made above can start in this same frame.
bool DamageRegionsComponent::Update(float dt) {
  if (!rigApplied_) ApplyStatesToReadyRig();
  for (uint32_t i = 0; i < regions_.size(); ++i) {
    Region& region = regions_[i];
    // A region without a state has no entry to index below.
    if (region.currentState < 0) continue;
    region.switchTimer -= dt;
    region.repeatTimer -= dt;
    if (region.switchTimer <= 0.0f && region.appliedState != region.currentState) SwitchAppliedState(i);
    const HullRegionState& state = region.entry->states[static_cast<size_t>(region.currentState)];
    if (region.repeatTimer <= 0.0f && state.repeats != 0) {
      SpawnBursts(i, RandomFloatRange(state.repeatWindow[0], state.repeatWindow[1]), definition_->repeatEffects,
                  definition_->repeatCount);
      // Set anew instead of added to, so a long frame gives one volley and does not catch up on
      // missed ones.
      region.repeatTimer = RandomFloatRange(state.repeatInterval[0], state.repeatInterval[1]);
    }
  }
  for (Region& region : regions_) SetRegionFlags(region);
  UpdateEffects(dt);
  return false;  // keeps running
}

namespace {
// A state's effect name (an arena text; null for none or one that does not
// read).
const char* StateEffectName(uint32_t offset) {
  if (offset == 0) return nullptr;
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = arena != nullptr ? arena->TextAt(offset, DamageRegionsLayout::kMaxTextBytes) : nullptr;
  return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The part that changes its variant is named after the region with "Model" added; the node that
// places effects has the region's plain name.
oStringA ModelPartName(const DamageRegionEntry& entry) { return oStringA::FromFormat("%sModel", entry.name.Text()); }

float SquaredDistance(const oVector4& a, const oVector4& b) {
  const float x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
  return x * x + y * y + z * z;
}
}  // namespace

// Answers false and leaves `world` alone when there is no rig, so callers start from an identity.
// A region without a node of its own uses the rig's world transform.
bool DamageRegionsComponent::NodeWorld(uint32_t region, oMatrix44* world) const {
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr) return false;
  const KinematicOutput* node = rig->FindOutput(regions_[region].entry->name.Text());
  if (node == nullptr) {
    *world = rig->GetWorldTransform();
  } else {
    *world = node->partWorld != nullptr ? RowProduct(node->local, *node->partWorld) : node->local;
  }
  return true;
}

void DamageRegionsComponent::ApplyStatesToReadyRig() {
  // The regions come with the definition: the rig waits for them.
  if (definition_ == nullptr) return;
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) return;
  // Done once. The states are marked as applied without SwitchAppliedState, so damage present when
  // the rig becomes ready starts neither one-shot nor loop effects.
  rigApplied_ = true;
  CollectSurfaceMeshes();
  for (Region& region : regions_) {
    if (region.currentState < 0) continue;
    const HullRegionState& state = region.entry->states[static_cast<size_t>(region.currentState)];
    rig->SetPartVariant(ModelPartName(*region.entry).Text(), state.modelVariant);
    region.appliedState = region.currentState;
    region.switchTimer = 0.0f;
  }
}

void DamageRegionsComponent::CollectSurfaceMeshes() {
  for (Region& region : regions_) {
    // Cleared first, so collecting again would not count triangles twice.
    region.meshes.clear();
    region.triangleCount = 0;
  }
  const IModelMeshTree* tree = LookupInterface<IModelMeshTree>();
  uint32_t count = 0;
  const ModelMeshNode* nodes = tree != nullptr ? tree->GetTopNodes(&count) : nullptr;
  for (uint32_t i = 0; nodes != nullptr && i < count; ++i) FindRegionNodes(nodes[i]);
}

void DamageRegionsComponent::FindRegionNodes(const ModelMeshNode& node) {
  const char* name = node.name != nullptr ? node.name : "";
  for (Region& region : regions_) {
    // Starts from the identity, which keeps the mesh transforms relative to the region's node.
    // NodeWorld later supplies the way from there to the world. The search goes on below a match,
    // so a region inside another region's node is found as well.
    if (std::strcmp(region.entry->name.Text(), name) == 0) GatherMeshes(region, node, oMatrix44::Identity());
  }
  for (uint32_t i = 0; node.children != nullptr && i < node.childCount; ++i) FindRegionNodes(node.children[i]);
}

void DamageRegionsComponent::GatherMeshes(Region& region, const ModelMeshNode& node, const oMatrix44& transform) {
  if (node.mesh != nullptr) {
    const uint32_t triangles = node.mesh->TriangleCount();
    region.meshes.push_back({node.mesh, transform, triangles});
    region.triangleCount += triangles;
  }
  for (uint32_t i = 0; node.children != nullptr && i < node.childCount; ++i) {
    const ModelMeshNode& child = node.children[i];
    GatherMeshes(region, child, RowProduct(child.local, transform));
  }
}

oMatrix44 DamageRegionsComponent::RandomSurfaceFrame(uint32_t index) const {
  // Also keeps triangleCount - 1 from wrapping when there are no triangles.
  if (index >= regions_.size() || regions_[index].triangleCount == 0) return oMatrix44::Identity();
  const Region& region = regions_[index];
  // One number covers the triangles of all the region's meshes. With meshes of 100 and 40
  // triangles, a pick of 120 skips the first and takes triangle 20 of the second. Each triangle is
  // equally likely, whatever its area.
  uint32_t pick = static_cast<uint32_t>(RandomIntRange(0, static_cast<int32_t>(region.triangleCount - 1)));
  for (const SurfaceMesh& part : region.meshes) {
    if (pick >= part.triangles) {
      pick -= part.triangles;
      continue;
    }
    oVector4 corners[3];
    // A triangle that cannot be read leads to the identity, which puts the effect at the node's
    // origin.
    if (!part.mesh->GetTriangle(pick, corners)) break;
    oMatrix44 frame = oMatrix44::Identity();
    // A triangle without area has no normal: its frame keeps Z.
    frame.SetBasisFromZ(Cross3(corners[1] - corners[0], corners[2] - corners[0]));
    const oVector4 centroid = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    frame.translation = oVector4(centroid.x(), centroid.y(), centroid.z(), 1.0f);
    return TransformFrame(frame, part.transform);
  }
  return oMatrix44::Identity();
}

void DamageRegionsComponent::SwitchAppliedState(uint32_t index) {
  Region& region = regions_[index];
  const HullRegionState& state = region.entry->states[static_cast<size_t>(region.currentState)];
  if (IKinematicRig* rig = LookupInterface<IKinematicRig>()) {
    rig->SetPartVariant(ModelPartName(*region.entry).Text(), state.modelVariant);
  }
  // The old loop stops before loopEffect is overwritten. With its id lost it would run on, as
  // loops do not expire in UpdateEffects.
  if (region.loopEffect != kNoEffect) {
    StopEffect(region.loopEffect);
    region.loopEffect = kNoEffect;
  }
  if (const char* oneShot = StateEffectName(state.oneShotEffect)) StartEffectAtNode(oneShot, index, true);
  if (const char* loop = StateEffectName(state.loopEffect)) region.loopEffect = StartEffectAtNode(loop, index, false);
  region.appliedState = region.currentState;
}

uint32_t DamageRegionsComponent::StartEffectAtNode(const char* name, uint32_t region, bool oneShot) {
  const uint32_t id = nextEffectId_++;
  // The entry is made even when no instance can be created, so the id answered can still be given
  // to StopEffect.
  RegionEffect& effect = effects_[id];
  effect.name = name;
  effect.region = region;
  effect.oneShot = oneShot;
  // Keeps UpdateEffects from creating a second instance for this entry.
  effect.started = true;
  oMatrix44 world = oMatrix44::Identity();
  NodeWorld(region, &world);
  if (auto* service = LookupInterface<IEffectService>()) {
    effect.instance = service->CreateOwnedEffectInstance(name, world, kEffectOwner);
    if (effect.instance != nullptr) effect.instance->SetVisible(true);
  }
  return id;
}

void DamageRegionsComponent::SpawnBursts(uint32_t region, float window, const std::vector<DamageRegionEffect>& list,
                                         const int32_t countRange[2]) {
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  if ((ship != nullptr && ship->IsDestroyed()) || list.empty()) return;
  // A count in [min, max - 1]; an empty range (max 0 among them) gives none.
  const int32_t n = countRange[1] <= countRange[0] ? 0 : RandomIntRange(countRange[0], countRange[1] - 1);
  for (int32_t i = 0; i < n; ++i) {
    // Only the entry is made here; UpdateEffects creates the instance when the delay has run out.
    RegionEffect& effect = effects_[nextEffectId_++];
    effect.delay = RandomFloatRange(0.0f, window);
    effect.name = list[static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(list.size()) - 1))].name;
    effect.region = region;
    effect.oneShot = true;
    // Kept relative to the region's node, so the burst stays on the hull while ship and part move
    // during the delay.
    effect.local = RandomSurfaceFrame(region);
  }
}

void DamageRegionsComponent::UpdateEffects(float dt) {
  IEffectService* service = nullptr;
  for (auto it = effects_.begin(); it != effects_.end();) {
    RegionEffect& effect = it->second;
    // The delay goes on falling after the start and so serves as the age: a one-shot is removed
    // once it is kOneShotLifetime below 0.
    effect.delay -= dt;
    oMatrix44 node = oMatrix44::Identity();
    NodeWorld(effect.region, &node);
    const oMatrix44 world = RowProduct(effect.local, node);
    if (effect.delay <= 0.0f && !effect.started) {
      if (service == nullptr) service = LookupInterface<IEffectService>();
      effect.instance =
          service != nullptr ? service->CreateOwnedEffectInstance(effect.name.Text(), world, kEffectOwner) : nullptr;
      if (effect.instance != nullptr) effect.instance->SetVisible(true);
      // Set even when creation failed, so it is not tried again each frame and the entry still
      // expires.
      effect.started = true;
    }
    if (effect.started && effect.instance != nullptr) effect.instance->SetTransform(world);
    if (effect.oneShot && effect.delay < -kOneShotLifetime) {
      if (effect.instance != nullptr) {
        effect.instance->SetVisible(false);
        effect.instance->Release();
      }
      it = effects_.erase(it);
      continue;
    }
    ++it;
  }
}

void DamageRegionsComponent::StopEffect(uint32_t id) {
  const auto it = effects_.find(id);
  // An id that is no longer in the map is ignored.
  if (it == effects_.end()) return;
  if (it->second.instance != nullptr) {
    it->second.instance->SetVisible(false);
    it->second.instance->Release();
  }
  effects_.erase(it);
}

void DamageRegionsComponent::ReleaseEffects() {
  for (auto& [id, effect] : effects_) {
    if (effect.instance != nullptr) {
      effect.instance->SetVisible(false);
      effect.instance->Release();
    }
  }
  effects_.clear();
  // The ids are gone with the map, so no region may keep one for a later StopEffect.
  for (Region& region : regions_) region.loopEffect = kNoEffect;
}

// Compares squared distances, which order the same way without a square root. Regions the rig has
// no node for are passed over, the first of two equal distances wins, and the name is empty when
// no region has a node.
oStringA DamageRegionsComponent::FindNearestRegion(const oVector4& position) const {
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const Region* nearest = nullptr;
  float best = 0.0f;
  for (const Region& region : regions_) {
    const KinematicOutput* node = rig != nullptr ? rig->FindOutput(region.entry->name.Text()) : nullptr;
    if (node == nullptr) continue;
    const oMatrix44 world = node->partWorld != nullptr ? RowProduct(node->local, *node->partWorld) : node->local;
    const float d = SquaredDistance(world.translation, position);
    if (nearest == nullptr || d < best) {
      nearest = &region;
      best = d;
    }
  }
  return nearest != nullptr ? nearest->entry->name : oStringA();
}

void DamageRegionsComponent::GatherChangesAsAuthority() {
  // The counts differ when the list does not match the regions, and then nothing is written.
  if (replicated_.Count() != regions_.size()) return;
  for (uint32_t i = 0; i < regions_.size(); ++i) replicated_[i] = HealthBits(regions_[i].health);
  // The healths go to the peers only once marked changed.
  bool moved = gathered_.size() != replicated_.Count();
  for (uint32_t i = 0; !moved && i < replicated_.Count(); ++i) moved = gathered_[i] != replicated_[i];
  if (moved && dispatcher_ != nullptr && dispatcher_->MarkChanged(&replicated_)) {
    // Remembered only when the mark succeeded, so a failed one is tried again at the next
    // gathering.
    gathered_.assign(replicated_.begin(), replicated_.end());
  }
}

// Checks the whole list before using it: one bad value refuses all of them and leaves the regions
// as they were.
void DamageRegionsComponent::OnVariablesReceived() {
  const char* why = nullptr;
  if (replicated_.Count() != regions_.size()) {
    why = "a count of regions that differs";
  } else {
    for (const uint32_t bits : replicated_) {
      const float health = HealthOfBits(bits);
      // Written as a negation so that a value that is not a number is refused too.
      if (!(health >= 0.0f && health <= 1.0f)) why = "a region health outside 0-1";
    }
  }
  if (why != nullptr) {
    ReportToChannel(
        kReportWarning, 0,
        oStringA::FromFormat("%s: ignored received region healths with %s",
                             GetOwner() != nullptr ? GetOwnerHandle().GetDebugName().Text() : "a ship", why),
        kClassName);
    // Filled again from this machine's own healths, so the refused values do not stay in the
    // variable.
    replicated_.Clear();
    for (const Region& region : regions_) replicated_.Append(HealthBits(region.health));
    return;
  }
  bool changed = false;
  for (uint32_t i = 0; i < regions_.size(); ++i) {
    const float health = HealthOfBits(replicated_[i]);
    if (health != regions_[i].health) {
      regions_[i].health = health;
      changed = true;
    }
  }
  // Not quiet, so a state change that arrives from the authority makes its bursts on this machine
  // as well.
  if (changed) SelectStates(false);
}
