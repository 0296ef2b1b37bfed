// CargoList: the status panel's cargo step. While the internal panel shows
// its cargo tab (3) and the hold changed since the list was last sent, it
// sends "SetCargoData" with the capacity and one row per group of units:
// units of one item, one ownership (the pilot's or stolen: owned by
// another commander) and one courier mission share a group. Rows come in
// the order of courier key, then stolen, then item, so the pilot's own
// cargo leads and couriered cargo comes last; a group's id is its 1-based
// creation order, the id the cargo popup acts on.
//
// Game thread: the status panel binds it (which leaves the changed flag
// as it is: the hold's listener sets it, and it starts set), tells it of
// hold changes and updates it at 30 Hz.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

class ICargoContainer;
class IItemDatabase;
class IShipControl;
class InternalDataPanelProxy;

struct CargoGroup {
  int32_t id = 0;
  uint32_t itemHash = ~0u;  // all ones: no item
  int32_t stolen = 0;
  uint64_t courierKey = 0;  // 0: ordinary cargo
  oArray<uint64_t> units;
};

class CargoList {
 public:
  static constexpr int32_t kCargoTab = 3;
  static constexpr const char* kCourieredText = "$EXT_PANEL_cargo_couriered;";

  struct Sources {
    const ICargoContainer* cargo = nullptr;
    const IItemDatabase* items = nullptr;
    const IShipControl* control = nullptr;
  };

  explicit CargoList(const Sources& sources) : sources_(sources) {}

  void Bind(InternalDataPanelProxy* internal);
  void MarkChanged() { changed_ = true; }
  void Update(int32_t internalTab);

  bool Changed() const { return changed_; }
  const oArray<CargoGroup>& Groups() const { return groups_; }
  float LastMass() const { return lastMass_; }
  int32_t LastCapacity() const { return lastCapacity_; }

 private:
  Sources sources_;
  InternalDataPanelProxy* internal_ = nullptr;
  bool changed_ = true;
  float lastMass_ = 0.0f;
  int32_t lastCapacity_ = 0;
  oArray<CargoGroup> groups_;
};
