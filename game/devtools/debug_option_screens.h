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
// dbgCinematicActivity_SetLocation: ready once the galaxy's system names
// are loaded, then as its movie. Record word 1 a table of 72-byte start
// entries, word 2 their count, word 3 the state after a confirmed choice.
// Entry: 0 display name (text), 8 star system name (text), 12 body index
// (bits 55-63 of the body address), 16 position in the body's frame (three
// doubles), 40 orientation as a rotation vector (three doubles), 64 the
// star system time (float). Shown, it sends "SetData" {"title" "DEBUG
// OPTIONS"} with the row "Start Location" listing the display names, at
// the first entry at the current location's body and less than 100 from
// its position (else 0). "Save" builds the entry's place, rebases it onto
// its system's primary body, sets the system time, writes it into the
// location parameters "dbgCinematicActivity_StartLocation" and
// "DebugFlyCameraAddress", loads "Location" into slot 2 there, starts it
// and goes to the record's state; a choice past the list writes nothing and
// stays. "Cancel" returns to "OptionsBackState". Entries whose texts leave
// the activity's data are left out (logged).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/screens/options_screens.h"
#include "src/core/text/string.h"

class IGalacticRegion;
class IKilnstar;
class ILocationContainer;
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

class dbgCinematicActivity_SetLocation final : public OptionsScreen {
 public:
  static constexpr const char* kClassName = "dbgCinematicActivity_SetLocation";
  static constexpr uint32_t kClassKey = 0x0DE32110u;
  static constexpr const char* kTitle = "DEBUG OPTIONS";
  static constexpr const char* kRowLabel = "Start Location";
  static constexpr const char* kStartParameter = "dbgCinematicActivity_StartLocation";
  static constexpr const char* kFlyCameraParameter = "DebugFlyCameraAddress";
  static constexpr const char* kLocationPrototype = "Location";
  static constexpr uint32_t kEntryBytes = 72;
  static constexpr double kMatchDistance = 100.0;

  struct Entry {
    oStringA name;
    oStringA system;
    uint32_t body = 0;
    double position[3] = {0.0, 0.0, 0.0};
    double rotation[3] = {0.0, 0.0, 0.0};
    float time = 0.0f;
  };

  dbgCinematicActivity_SetLocation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<dbgCinematicActivity_SetLocation>(); }
  // Waits for the galaxy's system names (a start looked up before them
  // would be at no system, whose location never becomes ready), then as
  // its movie.
  bool IsReadyToStart(ReadinessReporter& reporter) override;

  void OnMovieOpened() override;
  void OnSave() override;
  void OnUintOptionChanged(int32_t option, uint32_t value) override;

  const std::vector<Entry>& Entries() const { return entries_; }
  uint32_t Selected() const { return selected_; }

 private:
  uint64_t BodyAddressOf(const Entry& entry) const;
  uint32_t MatchingEntry() const;

  IGalacticRegion* regions_;
  IKilnstar* systems_;
  ILocationManager* locations_;
  ILocationContainer* current_;
  std::vector<Entry> entries_;
  uint32_t selected_ = 0;
};
