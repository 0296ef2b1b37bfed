// RefineryDisplay: the status panel's refinery step. While the internal
// panel shows its cargo tab (3) and the refinery changed since the data
// were last sent, it sends "SetRefineryData" to the internal movie: the
// hopper rows (each material of the fragment in the hopper, with its share
// and how far it has been refined), whether the hopper is empty, the bin
// rows and whether the refinery is switched on. Row ids are the indices
// the "HopperItemSelected" and "BinItemSelected" messages use.
//
// Without a current refinery (or its power state) the data go with empty
// lists, "fragmentProcessed" true and "isOn" false.
//
// Game thread: the status panel binds it (which marks the refinery
// changed), tells it of refinery changes and updates it at 30 Hz.
#pragma once

#include <cstdint>

#include "game/interfaces/refinery.h"
#include "src/core/containers/array.h"

class InternalDataPanelProxy;

class RefineryDisplay {
 public:
  static constexpr int32_t kCargoTab = 3;

  explicit RefineryDisplay(const IRefineryRegistry* refinery) : refinery_(refinery) {}

  void Bind(InternalDataPanelProxy* internal);
  void MarkChanged() { changed_ = true; }
  void Update(int32_t internalTab);

  bool Changed() const { return changed_; }
  const oArray<MaterialShare>& Hopper() const { return hopper_; }
  const oArray<RefineryBin>& Bins() const { return bins_; }

 private:
  const IRefineryRegistry* refinery_;
  InternalDataPanelProxy* internal_ = nullptr;
  bool changed_ = true;
  oArray<MaterialShare> hopper_;
  oArray<MaterialShare> progress_;
  oArray<RefineryBin> bins_;
};
