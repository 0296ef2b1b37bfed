// The cargo hold's activation and frame updates, and the ways units leave
// it: through the cargo hatch one by one or all at once, spilt as
// canisters, and the damage toxic cargo does to a module.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_hold.h"
#include "game/cargo/cargo_rounding.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/location.h"
#include "game/interfaces/shield.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

#include "game/cargo/cargo_arena.h"

using cargo_detail::ArenaText;
using cargo_detail::InterfaceOf;

namespace {

// Each pass ties a subscriber slot to the method it runs; subscribing and unsubscribing must name
// the same pair.
const UpdatePass<CargoHold, &CargoHold::ejectSlot_, float, &CargoHold::UpdateEjectRequests> kEjectRequestPass;
const UpdatePass<CargoHold, &CargoHold::updateSlot_, float, &CargoHold::Update> kHoldUpdatePass;

// Words of the ship item's ship record (definition word 11).
constexpr uint32_t kShipRecordWord = 11;
// This word is the offset of a separate four-word record, whereas the scoop factor's word holds
// the float itself.
constexpr uint32_t kSpillRecordWord = 193;
constexpr uint32_t kScoopFactorWord = 199;
// Words of an item's physical record (definition word 3).
constexpr uint32_t kPhysicalWord = 3;
// The offset of an item name, 0 for no replacement; the toxicity word next to it is a float stored
// in place.
constexpr uint32_t kReplacementWord = 2;
constexpr uint32_t kToxicityWord = 5;

// Reinterprets the bits rather than converting the number: 0x3F800000 gives 1.0.
float AsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Compares by order, so each state numbered at or after the named one passes as well.
bool AwaitingGoLiveOrLater(const GameObjectHandle& object) {
  return object.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive;
}

}  // namespace

// --- Activation ------------------------------------------------------------------------

void CargoHold::OnActivated() {
  // Keeps a repeated activation from subscribing the slots twice; OnDeactivated resets the flag.
  if (!subscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(ejectSlot_, kEjectRequestPass);
    SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kHoldUpdatePass);
    subscribed_ = true;
  }
  toxicTimer_ = ToxicInterval();
  // Both tests are needed because usedSlots_ also counts reservations: if those alone exceed the
  // capacity, there are no units to cut. With capacity 8, 10 units and 2 reservations, the last 2
  // units go and usedSlots_ becomes 8 + 2 = 10.
  if (usedSlots_ > capacity_ && contents_.Count() > capacity_) {
    // The units beyond the capacity go; the counters and the mass follow
    // the units that stay.
    contents_.Resize(capacity_, CargoEntry());
    // The list may name units that were just cut, so it is emptied as a whole.
    ejecting_.Clear();
    cargoMass_ = 0.0f;
    // The mass is summed afresh from the units that remain, so nothing of the removed ones lingers
    // in it.
    for (const CargoEntry& unit : contents_) cargoMass_ += UnitMass(unit.line.itemName);
    usedSlots_ = contents_.Count() + reservationIds_.Count();
    PublishMass();
    AfterChange();
  }
  if (fillFraction_ > 0.0f) FillInitialCargo();
  const auto* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->owned) AddStarterDrones();
}

void CargoHold::OnDeactivated() {
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(ejectSlot_, kEjectRequestPass);
    SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kHoldUpdatePass);
    subscribed_ = false;
  }
  mass_ = EmptyContribution();
}

// --- The hatch ------------------------------------------------------------------------------

ICargoHatch* CargoHold::GetEjectModuleInterface() const {
  // Accepts a module that is not live yet, unlike TestEjectModule, which insists on a live one.
  if (!AwaitingGoLiveOrLater(ejectModule_)) return nullptr;
  return InterfaceOf<ICargoHatch>(ejectModule_);
}

bool CargoHold::IsCargoHatchOperational() const {
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr) return false;
  const int32_t index = modules->GetModuleIndex("CargoHatch");
  if (index == -1) return false;
  const GameObjectHandle module = modules->GetModuleHandle(index);
  if (!AwaitingGoLiveOrLater(module)) return false;
  const ICargoHatch* hatch = InterfaceOf<ICargoHatch>(module);
  return hatch != nullptr && hatch->IsOperational();
}

bool CargoHold::TestEjectModule() const {
  if (!ejectModule_.IsLive()) return false;
  const ICargoHatch* hatch = InterfaceOf<ICargoHatch>(ejectModule_);
  return hatch != nullptr && hatch->IsOperational() && hatch->TestCondition(4.0f);
}

// Ordinary units go to the hatch at once. A mission's unit is only announced to the mission
// service and queued in pendingMissionEjects_; Update passes it to the hatch once its missionId
// has become 0.
bool CargoHold::EjectUnit(uint64_t unitId, uint8_t flag) {
  ICargoHatch* hatch = GetEjectModuleInterface();
  if (hatch == nullptr) return false;
  const CargoEntry* unit = nullptr;
  for (const CargoEntry& held : contents_) {
    if (held.line.unitId == unitId) {
      unit = &held;
      break;
    }
  }
  if (unit == nullptr) return false;
  if (unit->line.missionId != 0) {
    if (auto* missions = LookupInterface<IMissionService>()) missions->CargoEjected(unit->line.missionId);
    pendingMissionEjects_.Append(unitId);
  } else {
    // The unit found is a pointer into contents_, so the hatch gets a copy that stays valid even
    // if the hold's array changes during the call.
    const CargoEntry copy = *unit;
    hatch->EjectUnit(copy, flag);
  }
  if (std::find(ejecting_.begin(), ejecting_.end(), unitId) != ejecting_.end()) return false;
  ejecting_.Append(unitId);
  NotifyCargoListeners();
  return true;
}

void CargoHold::EjectAll() {
  if (ejectModule_.IsSet()) {
    if (ICargoHatch* hatch = GetEjectModuleInterface()) {
      // Walks a copy, so a hatch that takes units out of the hold cannot upset the loop.
      const oArray<CargoEntry> units(contents_);
      for (const CargoEntry& unit : units) hatch->EjectUnit(unit, 0);
    }
  }
  NotifyCargoListeners();
}

// --- Spilling ---------------------------------------------------------------------------------

void CargoHold::SpillCargo() {
  const auto* ship = LookupInterface<ISpaceShip>();
  const ItemHandle shipItem = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  uint32_t slot = 0;
  SpillRecord record;
  // When the ship item lacks the word, or the offset leads nowhere, the record keeps its default
  // values.
  if (shipItem.ReadDefinitionWord(kShipRecordWord, kSpillRecordWord, &slot)) {
    if (const auto* words = Ptr32<const uint32_t>::FromOffset(slot).Get()) {
      record.minFraction = AsFloat(words[0]);
      record.maxFraction = AsFloat(words[1]);
      record.minCount = words[2];
      record.maxCount = words[3];
    }
  }
  const SpillRange range = SpillCountRange(usedSlots_, record);
  int64_t n = RandomIntRange(range.lo, range.hi);
  // The order of the limits decides which wins: the maximum overrides the minimum, and the used
  // slots override both. With a minimum of 2, a maximum of 5 and 1 used slot, a draw of 0 becomes
  // 2, stays 2, then ends as 1.
  n = std::max<int64_t>(n, record.minCount);
  n = std::min<int64_t>(n, record.maxCount);
  n = std::min<int64_t>(n, usedSlots_);
  // The emptiness test is needed although n is at most usedSlots_, since that number includes
  // reservations that have no unit behind them.
  for (int64_t i = 0; i < n && !contents_.IsEmpty(); ++i) {
    const int32_t pick = RandomIntRange(0, static_cast<int32_t>(contents_.Count()) - 1);
    // Copied out because the removal below changes contents_, and the id is still needed for it.
    // The count is read afresh on each turn, as the array shrinks.
    const CargoEntry unit = contents_[static_cast<uint32_t>(pick) % contents_.Count()];
    SpawnCanister(unit);
    RemoveUnitById(unit.line.unitId);
  }
  NotifyCargoListeners();
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

// Takes the unit by value, so swapping in a replacement item name alters only what the canister
// carries. The canister is set up in full before GoLive: sessions, content, then placement and
// motion.
void CargoHold::SpawnCanister(CargoEntry unit) {
  const ItemHandle item = FindItem(unit.line.itemName);
  if (item.IsEmpty() || item.GetDefinition3() == nullptr) return;
  uint32_t replacement = 0;
  if (item.ReadDefinitionWord(kPhysicalWord, kReplacementWord, &replacement) && replacement != 0) {
    if (const char* name = Ptr32<const char>::FromOffset(replacement).Get()) unit.line.itemName = name;
  }
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  const GameObjectHandle canister = spawner->CreateObject("CargoCanister", false, GameObjectHandle());
  if (!canister.IsSet()) return;
  const GameObjectHandle ship = GetOwnerHandle();
  if (const std::vector<Session*>* sessions = ship.GetEntryMember()) {
    // The canister joins each session the ship is in, before it goes live.
    for (Session* session : *sessions) session->AddObject(canister);
  }
  if (auto* contents = InterfaceOf<ICargoCanister>(canister)) contents->SetCargoUnit(unit);
  const oVector4 offset = RandomVector3Range(oVector4(-10.0f, -10.0f, -10.0f), oVector4(10.0f, 10.0f, 10.0f));
  oRotationTranslation placement;
  placement.rotation = RandomQuaternion();
  placement.translation = oVector4(offset.x(), offset.y(), offset.z(), 1.0f);
  const oMatrix44 local = oMatrix44::FromQuaternionTranslation(placement);
  // Without a location on the ship the local frame is used unchanged, which places the canister
  // near the world origin.
  oMatrix44 world = local;
  if (const auto* location = LookupInterface<ILocation>()) {
    // The local frame in the ship's frame: each row through the ship.
    oMatrix44 frame;
    location->GetTransform(&frame);
    // The axes are turned as directions, without the ship's translation; only the position below
    // is transformed as a point.
    for (int i = 0; i < 3; ++i) world.rows[i] = frame.TransformVector(local.rows[i]);
    world.translation = frame.TransformPoint(local.translation);
  }
  // The offset is used again as velocity, with up to 3 added or taken per axis: an offset of (8,
  // 0, 0) and a jitter of (-2, 1, 0) give (6, 1, 0). Canisters placed farther out therefore tend
  // to be faster.
  const oVector4 velocity = offset + RandomVector3Range(oVector4(-3.0f, -3.0f, -3.0f), oVector4(3.0f, 3.0f, 3.0f));
  const oVector4 angular = RandomVector3Range(oVector4(-1.0f, -1.0f, -1.0f), oVector4(1.0f, 1.0f, 1.0f));
  if (auto* motion = InterfaceOf<ILocationControl>(canister)) motion->SetPendingTransform(velocity, angular, world);
  if (auto* audio = LookupInterface<IShipAudio>()) audio->OnCargoSpawned(ship);
  if (oNetObject* object = canister.GetObject()) object->GoLive();
}

// --- Frame updates --------------------------------------------------------------------------

bool CargoHold::UpdateEjectRequests(float) {
  auto* control = LookupInterface<IShipControl>();
  if (control == nullptr) return false;
  // The requests are copied and the list cleared before any is handled, so one added during an
  // ejection is kept for the next pass instead of being wiped.
  const oArray<EjectRequest> requests(control->ejectRequests);
  control->ejectRequests.Clear();
  for (const EjectRequest& request : requests) EjectUnit(request.unitId, request.flag);
  return false;
}

bool CargoHold::Update(float dt) {
  const auto* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->ejectAll != 0) EjectAll();

  if (auto* drive = LookupInterface<IDriveProperties>()) {
    // Set again on each update, so the factor falls back to 1 as soon as the hatch is missing, not
    // live or not operational.
    float factor = 1.0f;
    const ICargoHatch* hatch = ejectModule_.IsLive() ? InterfaceOf<ICargoHatch>(ejectModule_) : nullptr;
    if (hatch != nullptr && hatch->IsOperational()) {
      const auto* spaceShip = LookupInterface<ISpaceShip>();
      uint32_t bits = 0;
      if (spaceShip != nullptr &&
          spaceShip->GetShipItem().ReadDefinitionWord(kShipRecordWord, kScoopFactorWord, &bits)) {
        factor = AsFloat(bits);
      }
    }
    drive->SetCargoScoopFactor(factor);
  }

  // Only the machine with authority over the ship counts down and deals the dose, so it isn't
  // dealt once per machine.
  if (GetOwnerHandle().HasLocalAuthority()) {
    toxicTimer_ -= dt;
    if (toxicTimer_ < 0.0f) {
      // Adding the interval keeps the overshoot, so the average pace holds: with an interval of
      // 10, a timer of 0.1 and a dt of 0.3, it reaches -0.2 and restarts at 9.8.
      toxicTimer_ += ToxicInterval();
      ApplyToxicDamage();
    }
  }

  // The index advances only when an entry stays. Erasing at i moves the next entry into its place,
  // and a plain ++i would skip it.
  for (uint32_t i = 0; i < pendingMissionEjects_.Count();) {
    const uint64_t id = pendingMissionEjects_[i];
    const CargoEntry* unit = nullptr;
    for (const CargoEntry& held : contents_) {
      if (held.line.unitId == id) {
        unit = &held;
        break;
      }
    }
    // An entry is dropped when its unit has left the hold by other means. One whose unit still has
    // a mission, or for which no hatch is found, waits for a later update.
    bool leaves = unit == nullptr;
    if (unit != nullptr && unit->line.missionId == 0) {
      if (ICargoHatch* hatch = GetEjectModuleInterface()) {
        const CargoEntry copy = *unit;
        hatch->EjectUnit(copy, 0);
        leaves = true;
      }
    }
    if (leaves) {
      pendingMissionEjects_.EraseAt(i);
    } else {
      ++i;
    }
  }
  return false;
}

// Sums the toxicity of the units held and deals it as one dose to one randomly chosen module:
// three units of 0.5 give a single dose of 1.5. Items without the word add nothing.
void CargoHold::ApplyToxicDamage() {
  float total = 0.0f;
  for (const CargoEntry& unit : contents_) {
    uint32_t bits = 0;
    if (FindItem(unit.line.itemName).ReadDefinitionWord(kPhysicalWord, kToxicityWord, &bits)) total += AsFloat(bits);
  }
  // Written as a negation so that a NaN total stops here too, which total <= 0 would let through.
  if (!(total > 0.0f)) return;
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr) return;
  std::vector<GameObjectHandle> candidates;
  // The last index is inclusive. Empty slots, modules that take no damage, shields and modules
  // with thruster feedback are left out of the draw.
  for (int32_t index = modules->GetFirstModuleIndex(); index <= modules->GetLastModuleIndex(); ++index) {
    const GameObjectHandle module = modules->GetModuleHandle(index);
    if (!module.IsSet() || InterfaceOf<IDamageable>(module) == nullptr) continue;
    if (InterfaceOf<IShield>(module) != nullptr || InterfaceOf<IThrusterFeedback>(module) != nullptr) continue;
    candidates.push_back(module);
  }
  if (candidates.empty()) return;
  const int32_t pick = RandomIntRange(0, static_cast<int32_t>(candidates.size()) - 1);
  const GameObjectHandle& module = candidates[static_cast<size_t>(pick) % candidates.size()];
  const auto* identity = InterfaceOf<IModule>(module);
  // A module without IModule is still damaged; the message then carries an empty name.
  const oStringA nameKey = identity != nullptr ? identity->GetItem().GetNameKey() : oStringA();
  if (auto* messages = LookupInterface<IShipMessages>()) {
    messages->Broadcast(1, oStringA::FromFormat("$CARGO_damagedByToxicCargo:#moduleDamaged=%s;", nameKey.Text()));
  }
  DamageInfo dose;
  dose.amounts[5] = total;
  dose.isDirect = true;
  HitRecord hit;
  // The dose comes from inside, so there is no point, direction or part to give: zero vectors and
  // the invalid symbol fill those arguments. The interface is used without a null test because the
  // loop above kept only modules that offer it.
  InterfaceOf<IDamageable>(module)->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose,
                                                oSymbolTable::kInvalidSymbol, hit);
}
