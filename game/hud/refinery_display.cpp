/*
 * Copies the current refinery's hopper, progress and bins into members, then builds the movie's
 * rows from them. The work runs only when changed_ is set and the cargo tab is showing; Bind and
 * MarkChanged set the flag.
 */
#include "game/hud/refinery_display.h"

#include <cstdio>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/ship_module.h"
#include "src/core/text/string.h"

namespace hud_refinery_display {

// Index 2 with the hopper prefix gives "$INT_PANEL_REFINERY_HOPPER:#hopperbin=2:#itemname=<name
// key>;".
oStringA RowLabel(const char* prefix, const char* indexName, uint32_t index, const ItemHandle& item) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", index);
  oStringA label(prefix);
  label.Append(oStringA(indexName));
  label.Append(oStringA(number));
  label.Append(oStringA(":#itemname="));
  label.Append(item.GetNameKey());
  label.AppendChar(';');
  return label;
}

}  // namespace hud_refinery_display

void RefineryDisplay::Bind(InternalDataPanelProxy* internal) {
  internal_ = internal;
  changed_ = true;
}

void RefineryDisplay::Update(int32_t internalTab) {
  // The flag survives while another tab shows, so a change made meanwhile goes out on the first
  // update after the cargo tab opens.
  if (internalTab != kCargoTab || !changed_) return;
  changed_ = false;

  const IRefinery* refinery = refinery_ != nullptr ? refinery_->GetCurrentRefinery() : nullptr;
  const IModuleState* power = refinery_ != nullptr ? refinery_->GetCurrentModuleState() : nullptr;
  bool fragmentProcessed = true;
  bool isOn = false;
  if (refinery != nullptr && power != nullptr) {
    const bool busy = refinery->HasHopperContents();
    if (busy) {
      hopper_ = refinery->GetFragmentContents();
      progress_ = refinery->GetProjectedHopper();
    } else {
      hopper_.Clear();
      progress_.Clear();
    }
    bins_ = refinery->GetProjectedBins();
    fragmentProcessed = !busy;
    isOn = power->IsOn();
  } else {
    hopper_.Clear();
    progress_.Clear();
    bins_.Clear();
  }

  UIRef<UIValueArray> hopperRows = UIValueArray::Create();
  for (uint32_t i = 0; i < hopper_.Count(); ++i) {
    const MaterialShare& entry = hopper_[i];
    // Progress is matched by material because the two lists are not assumed to share an order. A
    // material without an entry stays at 0, which also makes the row's last argument false.
    float percent = 0.0f;
    for (uint32_t j = 0; j < progress_.Count(); ++j) {
      if (progress_[j].material == entry.material) {
        // The factor 0.01 turns a percentage into a fraction: 25 becomes 0.25.
        percent = progress_[j].amount * 0.01f;
        break;
      }
    }
    if (hopperRows) {
      hopperRows->Append(UIData::MakeRefineryProgressRow(
          static_cast<int32_t>(i),
          hud_refinery_display::RowLabel("$INT_PANEL_REFINERY_HOPPER", ":#hopperbin=", i, entry.material),
          entry.amount * 0.01f, percent, percent > 0.0f));
    }
  }
  UIRef<UIValueArray> binRows = UIValueArray::Create();
  for (uint32_t i = 0; i < bins_.Count(); ++i) {
    const RefineryBin& bin = bins_[i];
    if (binRows) {
      // A bin with an empty material keeps its row, with the last argument false, so the row ids
      // still equal the bin indices.
      binRows->Append(UIData::MakeRefineryBin(
          static_cast<int32_t>(i), hud_refinery_display::RowLabel("$INT_PANEL_REFINERY_BIN", ":#bin=", i, bin.material),
          bin.fill * 0.01f, !bin.material.IsEmpty()));
    }
  }
  // Tested only now, so that Hopper and Bins are refreshed even without a movie; a later Bind sets
  // the flag again and the data are then sent.
  if (internal_ == nullptr) return;
  UIRef<UIDataObject> data = UIDataObjectN<4>::Create();
  if (!data) return;
  data->SetValue(0, "hopperData", hopperRows);
  data->SetBoolField(1, "fragmentProcessed", fragmentProcessed);
  data->SetValue(2, "binData", binRows);
  data->SetBoolField(3, "isOn", isOn);
  internal_->SetRefineryData(data);
}
