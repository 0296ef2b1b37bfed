// TargetCargoList: the cargo tab of the external movie (tab 4). Once a
// cargo scan of the selected target completes it lists the target's hold:
// one row per kind of item with the number of units, first the units that
// belong to the target's pilot, then, as separate rows marked stolen,
// those that belong to anyone else. Before then the movie gets the scan's
// state with an empty list, once per change of state.
//
// The list goes again only when the scan state or the hold's total
// changes, so contents that change without changing the total are not
// resent. A target that is dockable, or has no hold or no control block,
// sends nothing: the movie keeps what it had until the target changes.
// At most kMaxRows rows are sent. Rows of one group come in item key
// order. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"

class ExternalDataPanelProxy;
class IItemDatabase;
class IScannerState;

struct TargetCargoUnit {
  uint32_t itemKey = 0;
  bool pilots = false;  // the target's pilot owns it
};

// The target as the cargo tab reads it.
class ITargetCargoSource {
 public:
  virtual ~ITargetCargoSource() = default;
  // A hold and a control block, and not dockable.
  virtual bool HasListableHold() const = 0;
  // The own ship's cargo scan of the target, 0 to 3.
  virtual int32_t ScanState() const = 0;
  virtual float Total() const = 0;
  virtual void Units(std::vector<TargetCargoUnit>* out) const = 0;
};

// A target object's hold, read through its interfaces and the own ship's
// scanner; the item keys come from the item database by the unit's item.
class ShipCargoSource final : public ITargetCargoSource {
 public:
  ShipCargoSource(const GameObjectHandle& target, const IScannerState* scanner, const IItemDatabase* items)
      : target_(target), scanner_(scanner), items_(items) {}
  bool HasListableHold() const override;
  int32_t ScanState() const override;
  float Total() const override;
  void Units(std::vector<TargetCargoUnit>* out) const override;

 private:
  GameObjectHandle target_;
  const IScannerState* scanner_;
  const IItemDatabase* items_;
};

class TargetCargoList {
 public:
  static constexpr int32_t kCargoTab = 4;
  static constexpr uint32_t kMaxRows = 256;

  // After binding and at every target switch: the next change is sent.
  void Reset();
  void Update(int32_t tab, const ITargetCargoSource& target, ExternalDataPanelProxy* external);

 private:
  int32_t lastState_ = 0;
  float lastTotal_ = 0.0f;
};
