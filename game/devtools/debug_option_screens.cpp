#include "game/devtools/debug_option_screens.h"

#include <utility>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_screen_proxy.h"
#include "game/interfaces/location_manager.h"

AssetViewerActivity_OptionsScreen::AssetViewerActivity_OptionsScreen(IActivityOwner* owner, const uint32_t* block,
                                                                     uint32_t words)
    : OptionsScreen(owner, block, words),
      locations_(owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr) {
  const uint32_t count = Param(1);
  const uint32_t* table = DataTable<uint32_t>(Param(0), count);
  if (count > 0 && table == nullptr) {
    ObjectLogFormat(0, "%s: its %u prototype names lie outside its data", kClassName, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = DataText(table[i]);
    if (name == nullptr) {
      ObjectLogFormat(0, "%s: prototype name %u lies outside its data; left out", kClassName, i);
      continue;
    }
    names_.emplace_back(name);
  }
}

bool AssetViewerActivity_OptionsScreen::IsReadyToStart(ReadinessReporter& reporter) {
  if (locations_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ILocationManager::kInterfaceName));
  oStringA report;
  if (!locations_->IsLocationReady(0, nullptr, reporter.IsCollecting() ? &report : nullptr)) {
    if (report.IsEmpty()) return reporter.AddReasonText("Waiting for location slot 0");
    return reporter.AddReason(report);
  }
  return OptionsScreen::IsReadyToStart(reporter);
}

void AssetViewerActivity_OptionsScreen::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  selected_ = 0;
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(names_.size()));
  if (list) {
    for (const oStringA& name : names_) {
      UIValueRef text;
      UIValue::MakeTextCopy(&text, name.Text());
      list->Append(text);
    }
  }
  UIRef<UIValueArray> rows = UIValueArray::Create(1);
  if (rows) rows->Append(UIData::MakeOptionRow(0, kRowLabel, true, selected_, UIValueRef(list), ""));
  const UIValueRef data = OptionRows::OptionsListDialog(kTitle, UIValueRef(rows));
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

void AssetViewerActivity_OptionsScreen::OnUintOptionChanged(int32_t option, uint32_t value) {
  if (option == 0) selected_ = value;
}

void AssetViewerActivity_OptionsScreen::OnSave() {
  if (selected_ >= names_.size()) {
    ObjectLogFormat(0, "%s: choice %u is outside its %u names; nothing is written", kClassName, selected_,
                    static_cast<uint32_t>(names_.size()));
    return;
  }
  oStringA* text = Params() != nullptr ? Params()->GetOrInsertText(kPrototypeParameter) : nullptr;
  if (text == nullptr) return;
  *text = names_[selected_];
  if (StateMachine() != nullptr) StateMachine()->GoToStateByName(kInspectionState);
}

void AssetViewerActivity_OptionsScreen::OnCancel() {
  if (StateMachine() != nullptr) StateMachine()->GoToStateByName(kDebugMenuState);
}
