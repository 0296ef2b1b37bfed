#include "game/cargo/cargo_yield.h"

#include "game/interfaces/cargo_container.h"

void CargoYieldAccumulator::AddYield(const ItemHandle& item, float amount, GameObjectHandle target) {
  if (item.IsEmpty()) return;
  if (item == item_) {
    sum_ += amount;
  } else {
    item_ = item;
    sum_ = amount;
  }
  if (!(sum_ >= 1.0f)) return;
  // The unit goes to a target that is going live or later; without a
  // container there it is lost with the fraction, as a full hold loses it.
  ICargoContainer* container = target.GetInterface<ICargoContainer>();
  if (container != nullptr) {
    CargoReservation reservation;
    container->AddUnits(item_, 1, 0, false, reservation);
    if (reservation.valid) reservation.Release();
  }
  item_ = ItemHandle();
  sum_ = 0.0f;
}
