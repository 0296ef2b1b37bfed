// The developer start screens on "OptionsScreen" (options set): one combo
// row each, the choice written into the owner's generic parameters when
// confirmed.
//
// AssetViewerActivity_OptionsScreen: record word 1 a table of prototype
// names (texts), word 2 their count. Ready once location slot 0 is ready
// (else the location manager's reasons), then as its movie. Shown, it
// sends "SetData" {"title" "ASSET VIEWER OPTIONS", "optionsList"} with the
// row "Starting Object" (id 0, type 2, at entry 0, an empty description)
// listing the names in data order, then "Show". "UintOptionChanged" id 0
// selects; other ids change nothing. "Save" writes the selected name into
// the text parameter "dbgAssetViewer_Prototype" and goes to
// "AssetViewer_Inspection"; with an empty list, or a selection past it,
// nothing is written and the screen stays (logged). "Cancel" goes to
// "DebugMenu". Names outside the activity's data are left out (logged).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/screens/options_screens.h"
#include "src/core/text/string.h"

class ILocationManager;

class AssetViewerActivity_OptionsScreen final : public OptionsScreen {
 public:
  static constexpr const char* kClassName = "AssetViewerActivity_OptionsScreen";
  static constexpr uint32_t kClassKey = 0x666BB60Fu;
  static constexpr const char* kTitle = "ASSET VIEWER OPTIONS";
  static constexpr const char* kRowLabel = "Starting Object";
  static constexpr const char* kPrototypeParameter = "dbgAssetViewer_Prototype";
  static constexpr const char* kInspectionState = "AssetViewer_Inspection";
  static constexpr const char* kDebugMenuState = "DebugMenu";

  AssetViewerActivity_OptionsScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<AssetViewerActivity_OptionsScreen>(); }
  bool IsReadyToStart(ReadinessReporter& reporter) override;

  void OnMovieOpened() override;
  void OnSave() override;
  void OnCancel() override;
  void OnUintOptionChanged(int32_t option, uint32_t value) override;

  const std::vector<oStringA>& Names() const { return names_; }
  uint32_t Selected() const { return selected_; }

 private:
  ILocationManager* locations_;
  std::vector<oStringA> names_;
  uint32_t selected_ = 0;
};
