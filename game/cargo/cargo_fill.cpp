// The cargo a hold starts with: the initial fill from the location's
// markets (with the event commodities of a famine or an outbreak), the
// starter drones of an owned ship with a drone control module, and the
// fixed cargo load that set-up data gives an object.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_fill.h"
#include "game/cargo/cargo_hold.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

#include "game/cargo/cargo_arena.h"

using cargo_detail::ArenaRecord;
using cargo_detail::ArenaText;
using cargo_detail::InterfaceOf;

namespace {

constexpr uint32_t kPhysicalFlagWord = 6;

const char* const kFamine[] = {"FruitAndVegetables", "Grain", "AnimalMeat", "Fish"};
const char* const kOutbreak[] = {"BasicMedicines"};

// A market pick: the item exists, has a physical record and its flag (the
// 16 bits opening word 7 of that record) is 0.
bool Pickable(const ItemHandle& item) {
  if (item.IsEmpty() || item.GetDefinition3() == nullptr) return false;
  uint32_t flagWord = 0;
  // A flag word that cannot be read does not bar the item: it counts as pickable, the same as a
  // flag of 0.
  if (!item.ReadDefinitionWord(3, kPhysicalFlagWord, &flagWord)) return true;
  return (flagWord & 0xFFFFu) == 0;
}

}  // namespace

std::vector<const char*> EventCommodities(const oStringA& state, float coin) {
  if (coin >= 0.5f) return {};
  if (strcasecmp(state.Text(), "Famine") == 0) return {std::begin(kFamine), std::end(kFamine)};
  if (strcasecmp(state.Text(), "Outbreak") == 0) return {std::begin(kOutbreak), std::end(kOutbreak)};
  return {};
}

// Rounds the total up but each share down. With a fill of 0.5, a capacity of 25 and shares of 0.5,
// 0.25 and 0.25, the total is ceil(12.5) = 13 and the counts are 6, 3 and 3, so the shares need
// not add up to the total.
InitialFillCounts InitialFillCountsOf(float fillFraction, uint32_t capacity, float exportShare, float illegalShare,
                                      float unownedShare) {
  InitialFillCounts counts;
  const double total = std::ceil(static_cast<double>(fillFraction) * static_cast<double>(capacity));
  // A negative or NaN product fails the test and gives 0, and the upper bound keeps the conversion
  // to int32_t in range.
  counts.total = total > 0.0 ? static_cast<int32_t>(std::min(total, 2147483647.0)) : 0;
  const float t = static_cast<float>(counts.total);
  counts.exports = static_cast<int32_t>(std::trunc(t * exportShare));
  counts.illegal = static_cast<int32_t>(std::trunc(t * illegalShare));
  counts.unowned = static_cast<int32_t>(std::trunc(t * unownedShare));
  return counts;
}

void CargoHold::SetInitialFill(float fillFraction, float exportShare, float illegalShare, float unownedShare) {
  fillFraction_ = fillFraction;
  exportShare_ = exportShare;
  illegalShare_ = illegalShare;
  unownedShare_ = unownedShare;
  // Fills at once only for a live owner that already has capacity; otherwise the four settings
  // just stay stored.
  if (capacity_ != 0 && GetOwnerHandle().IsLive()) FillInitialCargo();
}

// Turns the stored settings into unit counts and uses them up in random lots: exports first, then
// unowned units out of the same market list, then illegal goods. The counts shrink by the planned
// lot, not by what AddUnits reports, so the loops also end when the hold is full.
void CargoHold::FillInitialCargo() {
  const auto* info = LookupInterface<ILocationInformation>();
  const std::vector<oStringA>* exports = info != nullptr ? info->GetFirstMarketExports() : nullptr;
  const std::vector<oStringA>* illegal = info != nullptr ? info->GetFirstPolityIllegalCommodities() : nullptr;
  const oStringA state = info != nullptr ? info->GetMinorFactionState() : oStringA();
  const std::vector<const char*> events = EventCommodities(state, RandomUnit());
  InitialFillCounts counts = InitialFillCountsOf(fillFraction_, capacity_, exportShare_, illegalShare_, unownedShare_);
  // The smallest lot is a fifth of the total, rounded up, which limits how many different goods
  // appear. A total of 32 gives 7, so 16 export units go in at most three lots, such as 7, 7 and
  // 2.
  const int32_t least = static_cast<int32_t>(std::ceil(static_cast<float>(counts.total) * 0.2f));

  // Up to ten tries of a random name of the list.
  auto pickFrom = [this](const std::vector<oStringA>& names) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      // A single name needs no random draw, and the modulo keeps the index inside the list. The
      // list must not be empty, since its size is the divisor; both loops test that before they
      // call.
      const size_t index =
          names.size() == 1 ? 0 : static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(names.size()) - 1));
      ItemHandle item = FindItem(names[index % names.size()]);
      if (Pickable(item)) return item;
    }
    return ItemHandle();
  };

  int failures = 0;
  // An event changes what is picked, not whether the loop runs: without a market export list
  // nothing is added even in a famine. The failure limit ends the loop when the list holds nothing
  // pickable, after 12 rounds of ten tries.
  while ((counts.exports > 0 || counts.unowned > 0) && exports != nullptr && !exports->empty() && failures < 12) {
    ItemHandle item;
    if (!events.empty()) {
      const int32_t index = RandomIntRange(0, static_cast<int32_t>(events.size()) - 1);
      item = FindItem(oStringA(events[static_cast<size_t>(index) % events.size()]));
      if (item.GetDefinition3() == nullptr) item = ItemHandle();
    } else {
      item = pickFrom(*exports);
    }
    if (item.IsEmpty()) {
      ++failures;
      continue;
    }
    const int32_t k = RandomIntRange(least, counts.total);
    CargoReservation none;
    if (counts.exports > 0) {
      const int32_t n = std::min(counts.exports, k);
      AddUnits(item, static_cast<uint32_t>(std::max(n, 0)), 0, false, none);
      counts.exports -= n;
    } else {
      const int32_t n = std::min(counts.unowned, k);
      AddUnits(item, static_cast<uint32_t>(std::max(n, 0)), 0, true, none);
      counts.unowned -= n;
    }
    if (k <= 0) ++failures;  // a total of 0 cannot use the counts up
  }

  failures = 0;
  while (counts.illegal > 0 && illegal != nullptr && !illegal->empty() && failures < 12) {
    ItemHandle item = pickFrom(*illegal);
    if (item.IsEmpty()) {
      ++failures;
      continue;
    }
    const int32_t k = RandomIntRange(least, counts.total);
    const int32_t n = std::min(counts.illegal, k);
    CargoReservation none;
    AddUnits(item, static_cast<uint32_t>(std::max(n, 0)), 0, false, none);
    counts.illegal -= n;
    if (k <= 0) ++failures;
  }
  // Back to the member's starting value, under which the plan is empty: a negative fraction gives
  // a total of 0.
  fillFraction_ = -1.0f;
}

// The first module that has come far enough and answers IDroneControl settles the matter: the
// method returns after it, so a second such module adds no more drones.
void CargoHold::AddStarterDrones() {
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr) return;
  for (int32_t index = modules->GetFirstModuleIndex(); index <= modules->GetLastModuleIndex(); ++index) {
    const GameObjectHandle module = modules->GetModuleHandle(index);
    if (module.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) continue;
    if (module.QueryInterface(InterfaceIdFor<IDroneControl>()) == nullptr) continue;
    const int32_t count = RandomIntRange(2, 4);
    const ItemHandle drones = items_ != nullptr ? items_->FindItem("Drones") : ItemHandle();
    if (!drones.IsEmpty()) {
      const uint32_t free = GetFreeSlots(drones, CargoReservation());
      CargoReservation none;
      // With 4 drawn and 3 slots free, 3 drones go in.
      AddUnits(drones, std::min(free, static_cast<uint32_t>(count)), 0, false, none);
    }
    return;
  }
}

bool CargoLoadSetup(const GameObjectHandle& object, const void* record, uint32_t bytes) {
  auto* cargo = static_cast<ICargoContainer*>(object.QueryInterface(InterfaceIdFor<ICargoContainer>()));
  if (cargo == nullptr || record == nullptr || bytes < 8) return false;
  const auto* words = static_cast<const uint32_t*>(record);
  const CargoLoadGroup* groups = ArenaRecord<CargoLoadGroup>(words[0], words[1]);
  // A missing group list is accepted when the count is 0 and is a failure otherwise.
  if (groups == nullptr) return words[1] == 0;
  GameObject* owner = GameObject::FromHandle(object);
  const auto* control = static_cast<IShipControl*>(object.QueryInterface(InterfaceIdFor<IShipControl>()));
  const auto* flow = owner != nullptr
                         ? static_cast<IMainGameFlow*>(owner->ProvideInterface(InterfaceIdFor<IMainGameFlow>()))
                         : nullptr;
  for (uint32_t g = 0; g < words[1]; ++g) {
    const CargoLoadGroup& group = groups[g];
    if (group.max < group.min) continue;
    const CargoLoadEntry* entries = ArenaRecord<CargoLoadEntry>(group.entries, group.entryCount);
    if (entries == nullptr) continue;
    const int32_t n = RandomIntRange(static_cast<int32_t>(group.min), static_cast<int32_t>(group.max));
    for (int32_t i = 0; i < n; ++i) {
      // Each unit draws its own entry, so one group can mix goods: min 2 and max 5 give two to
      // five draws from the same list.
      const CargoLoadEntry& pick =
          entries[static_cast<uint32_t>(RandomIntRange(0, static_cast<int32_t>(group.entryCount) - 1)) %
                  group.entryCount];
      const char* commodity = ArenaText(pick.commodity);
      if (commodity == nullptr) continue;
      const char* itemName = pick.item != 0 ? ArenaText(pick.item) : commodity;
      if (itemName == nullptr) continue;
      CargoEntry entry;
      oNetObjectContext* context = owner != nullptr ? owner->GetContext() : nullptr;
      if (context != nullptr) {
        IDProvider& ids = context->GetIdProvider();
        entry.line.unitId =
            flow != nullptr && flow->IsOnline() && ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
      }
      entry.line.commodityName = commodity;
      entry.line.itemName = itemName;
      entry.line.ownerId = pick.unowned != 0 ? ~0ull : ShipControlRef::GetCommanderId(control);
      CargoReservation none;
      // The result is not used, so an entry the container refuses is dropped. CargoHold tests its
      // capacity here only once the owner is live; before that, an entry with a known item goes in
      // even with no capacity yet.
      cargo->AddEntry(entry, none);
    }
  }
  return true;
}
