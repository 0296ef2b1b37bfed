/*
 * Turns the units in the hold into rows for the cargo tab. Update waits until the tab is shown and
 * a change is flagged, gathers the units into groups, orders the groups and sends them with the
 * capacity through the proxy given by Bind. The groups stay in groups_ afterwards, where Groups()
 * offers them to callers.
 */
#include "game/hud/cargo_list.h"

#include <algorithm>
#include <tuple>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_control.h"
#include "src/core/text/string.h"

namespace hud_cargo_list {

// Accepts whatever unit it is given, so stolen and mission cargo reach the grouping too.
class AnyUnit final : public CargoPredicate {
 public:
  bool Accept(const CargoEntry&) const override { return true; }
};

}  // namespace hud_cargo_list

void CargoList::Bind(InternalDataPanelProxy* internal) {
  internal_ = internal;
  lastMass_ = -1.0f;
  lastCapacity_ = 0;
}

void CargoList::Update(int32_t internalTab) {
  // The flag is cleared after this test, so a change made while another tab shows waits until the
  // cargo tab is opened.
  if (internalTab != kCargoTab || !changed_) return;
  changed_ = false;
  const ICargoContainer* cargo = sources_.cargo;
  lastMass_ = cargo != nullptr ? cargo->GetCargoMass() : 0.0f;
  lastCapacity_ = cargo != nullptr ? cargo->GetCapacity() : 0;

  UIRef<UIValueArray> rows = UIValueArray::Create();
  // A mass above 0 also proves that cargo is not null, since a null hold gives 0.
  if (lastMass_ > 0.0f) {
    oArray<CargoEntry> units;
    cargo->CollectUnits(hud_cargo_list::AnyUnit(), units, false);
    groups_.Clear();
    const uint64_t pilot = ShipControlRef::GetCommanderId(sources_.control);
    for (uint32_t i = 0; i < units.Count(); ++i) {
      const CommodityLine& line = units[i].line;
      const ItemHandle item = sources_.items != nullptr ? sources_.items->FindItemByName(line.itemName) : ItemHandle();
      const uint32_t hash = item.GetNameHash();
      const int32_t stolen = line.ownerId != pilot ? 1 : 0;
      CargoGroup* group = nullptr;
      for (uint32_t g = 0; g < groups_.Count(); ++g) {
        CargoGroup& candidate = groups_[g];
        // The three keys must all match: 3 own units and 2 stolen units of one item make two
        // groups.
        if (candidate.itemHash == hash && candidate.stolen == stolen && candidate.courierKey == line.missionId) {
          group = &candidate;
          break;
        }
      }
      if (group == nullptr) {
        CargoGroup fresh;
        fresh.itemHash = hash;
        fresh.stolen = stolen;
        fresh.courierKey = line.missionId;
        group = groups_.Append(fresh);
        if (group == nullptr) break;
        // Given before the sort, so the id is no index into the sorted groups; readers must search
        // for it.
        group->id = static_cast<int32_t>(groups_.Count());
      }
      group->units.Append(line.unitId);
    }
    std::sort(groups_.begin(), groups_.end(), [](const CargoGroup& a, const CargoGroup& b) {
      return std::tie(a.courierKey, a.stolen, a.itemHash) < std::tie(b.courierKey, b.stolen, b.itemHash);
    });
    for (uint32_t g = 0; rows && g < groups_.Count(); ++g) {
      const CargoGroup& group = groups_[g];
      rows->Append(UIData::MakeCargoRow(group.itemHash, static_cast<int32_t>(group.units.Count()), group.id,
                                        oStringA(group.courierKey != 0 ? kCourieredText : ""), group.stolen == 1,
                                        false));
    }
  }
  if (internal_ != nullptr) internal_->SetCargoData(UIData::MakeCargoData(lastCapacity_, rows));
}
