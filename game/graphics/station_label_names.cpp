/*
 * Collects a station's label names from the interfaces on its object. Get finds the ship control,
 * takes the name from it, then asks FindAllegianceName whether a designation is due.
 */
#include "game/graphics/station_label_names.h"

#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/object_faction.h"
#include "src/core/serialisation/service_registry.h"

namespace station_label_detail {

template <class I>
I* FindOn(ServiceResolver* owner, bool throughParents) {
  // The id and the cast both come from I, which keeps the untyped lookup and the returned type in
  // step.
  const ServiceFinder* finder = throughParents ? owner->ParentsFinder() : owner->OwnRegistry();
  return finder != nullptr ? static_cast<I*>(finder->FindNewest(InterfaceIdFor<I>())) : nullptr;
}

}  // namespace station_label_detail

bool FindAllegianceName(const IObjectFaction* faction, oStringA* name) {
  if (faction == nullptr) return false;
  // The locked pointer keeps the record alive while its name is copied; an expired one counts as
  // no faction.
  const std::shared_ptr<const interfaces::FactionRecord> record = faction->GetFaction().lock();
  if (record == nullptr) return false;
  *name = record->name;
  return true;
}

uint32_t StationLabelNames::Get(ServiceResolver* owner, uint64_t objectId, oStringA* first, oStringA* second) {
  using station_label_detail::FindOn;
  if (owner == nullptr) return 0;
  const IShipControl* control = FindOn<IShipControl>(owner, false);
  if (control == nullptr) control = FindOn<IShipControl>(owner, true);
  if (control == nullptr || control->shipName.IsEmpty()) return 0;
  uint32_t flags = kFirstName;
  oStringA designation;
  oStringA allegiance;
  // Unlike the ship control, the faction is not sought on the parents.
  if (FindAllegianceName(FindOn<IObjectFaction>(owner, false), &allegiance) &&
      allegiance.CompareNoCaseCString(kDesignationAllegiance) == 0) {
    // Id 120007 leaves 7, printed as "KTV#0007".
    designation = oStringA::FromFormat(kDesignationFormat, static_cast<unsigned>(objectId % 10000));
    flags |= kSecondName;
  }
  *first = control->shipName;
  *second = designation;
  return flags;
}
