/*
 * Orders cargo lines by a chain of tie-breaking keys, and ties each reserved slot to the container
 * that must take it back.
 */
#include "game/interfaces/cargo_container.h"

#include <strings.h>

#include <cstring>

namespace {

// Case-insensitive; a shorter text that is a prefix of the other first.
int CompareNoCase(const oStringA& a, const oStringA& b) {
  const size_t la = static_cast<size_t>(a.Length());
  const size_t lb = static_cast<size_t>(b.Length());
  // Covers the common length only: "Gold" against "gold ore" gives 0 here, then the lengths 4 and
  // 8 give -1.
  const int c = strncasecmp(a.Text(), b.Text(), la < lb ? la : lb);
  if (c != 0) return c;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

// Compares instead of subtracting, since a 64-bit difference need not fit an int; the all-ones
// owner sorts last.
int CompareIds(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

bool CommodityLine::Less(const CommodityLine& a, const CommodityLine& b) {
  int c = CompareNoCase(a.itemName, b.itemName);
  if (c == 0) c = CompareNoCase(a.commodityName, b.commodityName);
  if (c == 0) c = CompareIds(a.ownerId, b.ownerId);
  if (c == 0) c = CompareIds(a.secondaryId, b.secondaryId);
  if (c == 0) c = CompareIds(a.missionId, b.missionId);
  // Lines differing only in unitId, value or factor are equivalent: false both ways.
  return c < 0;
}

CargoReservation CargoReservation::TryReserve(ICargoContainer& container) {
  CargoReservation reservation;
  if (!container.HasFreeSlot()) return reservation;
  reservation.id = container.Reserve();
  reservation.holder = &container;
  reservation.valid = true;
  return reservation;
}

void CargoReservation::Release() {
  // An emptied reservation has no holder, so a repeated Release does nothing.
  if (holder != nullptr) holder->ReleaseReservation(id);
  *this = CargoReservation();
}

bool ItemNamePredicate::Accept(const CargoEntry& entry) const {
  return entry.line.itemName.Length() == name_.Length() && strcasecmp(entry.line.itemName.Text(), name_.Text()) == 0;
}
