// WeaponsDisplay: the weapons panel's 30 Hz update of the weapon ring and
// of the internal panel's module list (page 1) and fire groups page (2):
//   module list  "SetModuleList" once after binding and on every update
//            while page 1 is shown (with a ready rack): a row per slot whose
//            live module is listed, with the plant's rated and current
//            output;
//   weapons  once per binding (and after every change of the ship's
//            modules): one entry per slot whose live module answers
//            IModuleStatus, introduced to the ring by "SetWeapons" in slot
//            order, then kept larger slot size first, equal sizes by slot;
//   fire groups  "SetFireGroups" once per visit of page 2 (again after a
//            refresh or a group edit): under the section headers, one row
//            per entry of the section's categories with the trigger of
//            each fire group; a header only above a section with a module;
//            an empty list while the weapons are not known yet;
//   active group  "SetActiveFireGroup" on page 2 when the group changed or
//            the page was just opened, and "SetCurrentFiregroup" (counted
//            from 1, with the warning that the hardpoints are out and the
//            group holds nothing) when the group or the warning changed.
//            A group change with the hardpoints stowed starts a 5 s timer
//            that the ring's weapon states read.
//   ring     every frame, the weapon states and read-outs that changed
//            ("UpdateWeapons", "UpdateWeaponAmmos").
//
// Game thread: the weapons panel binds it and updates it at 30 Hz.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/hud/module_status_readout.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class GunsightMarkers;
class HUDRingProxy;
class IFireGroups;
class IHudView;
class IIndicatorPanel;
class IPlayerOptions;
class IPowerPlant;
class IScannerState;
class IShipControl;
class ISpaceShip;
class ITargeting;
class InternalDataPanelProxy;

// One gunsight marker of a weapon in one frame: shown or not, the state it
// shows, where it is on the screen (the view's projection) and in the
// world, and how many markers were merged into it.
struct GunsightMarker {
  bool visible = false;
  int32_t state = 0;
  float screen[2] = {0.0f, 0.0f};
  oVector4 world = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  float weight = 1.0f;
};

// What the ring shows of one weapon in one frame.
struct WeaponDisplayState {
  float percent = 0.0f;
  int32_t state = 0;  // 0-14, see WeaponStates::State
  bool hit = false;
  int32_t side = 0;
  float rangeFactor = 0.0f;
  ModuleStatusReadout status;
  GunsightMarker lead;
  GunsightMarker target;
  GunsightMarker range;
};

struct WeaponEntry {
  int32_t slot = 0;
  int32_t slotSize = 0;
  int32_t category = -1;
  int32_t gunsightKind = -1;
  int32_t leadMarkerId = -1;
  bool hasTargetMarker = false;
  int32_t targetMarkerId = -1;
  bool hasRangeMarker = true;
  int32_t rangeMarkerId = -1;
  WeaponDisplayState current;
  WeaponDisplayState previous;
};

struct FireGroupSectionRow {
  int32_t isCategoryRow = 0;  // 0: a section header
  oStringA label;
  int32_t category = -1;  // -1 for headers
};

namespace WeaponEntries {

// -1 without a hardpoint or with the module's no-gunsight flag; else by the
// exact kind bits: 1 → 0, 2 → 1, 4 → 2, 1024 → 3, any other -1.
int32_t GunsightKind(bool hasHardpoint, uint32_t kindBits, bool noGunsight);
// Kind bits 1, or 4 with an unguided munition; never without a gunsight.
bool HasTargetMarker(int32_t gunsightKind, uint32_t kindBits, bool unguidedMunition);
// The module list's row of a slot's module: its slot, size, item, power
// state and draw, panel group, health, priority and the read-out's text.
UIValueRef ModuleRow(int32_t slot, int32_t slotSize, const GameObjectHandle& module,
                     const ModuleStatusReadout& readout);
// Larger slot size first (unsigned), then the lower slot.
void Sort(oArray<WeaponEntry>* entries);
// The fire groups page's sections, headers and categories in order.
oArray<FireGroupSectionRow> SectionTable();

}  // namespace WeaponEntries

class WeaponsDisplay {
 public:
  static constexpr int32_t kModuleListPage = 1;
  static constexpr int32_t kFireGroupsPage = 2;
  static constexpr float kFireGroupTime = 5.0f;
  static constexpr float kDeployDuration = 1.6f;
  static constexpr float kRetractDuration = 0.7f;

  struct Sources {
    IModuleProvider* rack = nullptr;
    const IFireGroups* fireGroups = nullptr;
    const IShipControl* control = nullptr;
    // Read by the every-frame hook.
    const ITargeting* targeting = nullptr;
    const ISpaceShip* ship = nullptr;
    IPowerPlant* plant = nullptr;
    const IScannerState* scans = nullptr;
    // The gunsight markers: the cockpit's markers, the panel's view and
    // the commander's options (the gunsight mode).
    IIndicatorPanel* markers = nullptr;
    const IHudView* view = nullptr;
    const IPlayerOptions* options = nullptr;
  };

  explicit WeaponsDisplay(const Sources& sources);
  ~WeaponsDisplay();
  WeaponsDisplay(const WeaponsDisplay&) = delete;
  WeaponsDisplay& operator=(const WeaponsDisplay&) = delete;

  // Keeps the movies, resets the caches, so the next update with a ready
  // rack sends everything, listens to the rack's module changes and
  // obtains the three boresight markers. The entries go without giving
  // their marker ids back.
  void Bind(InternalDataPanelProxy* internal, HUDRingProxy* ring);
  // Stops listening to the rack and gives the boresight markers back.
  void Unbind();
  // The page the internal panel shows ("InternalOnPanel").
  void SetPage(int32_t page);
  // The fire group rows go again when page 2 is next updated.
  void RefreshFireGroups() { fireGroupsSent_ = false; }
  // The ship's modules changed: entries and rows are made again.
  void OnModulesChanged();
  void Update(float elapsed);
  // The every-frame hook: once the weapons were sent, each weapon's ring
  // state, side, range factor and read-out (WeaponStates), changes only,
  // and the gunsight markers (GunsightMarkers).
  void UpdateHardpointMarkers(float frameTime);

  const oArray<WeaponEntry>& Entries() const { return entries_; }
  const GunsightMarkers& Gunsight() const { return *gunsight_; }
  float FireGroupTimer() const { return fireGroupTimer_; }
  int32_t Page() const { return page_; }

 private:
  // Tells the display when the ship's modules change.
  class ModuleChangeListener final : public IModuleListener {
   public:
    explicit ModuleChangeListener(WeaponsDisplay* owner) : owner_(owner) {}
    void OnModulesChanged() override { owner_->OnModulesChanged(); }
    void OnProviderShutdown(IModuleProvider*) override {}

   private:
    WeaponsDisplay* owner_;
  };

  void UpdateModuleList();
  void UpdateWeapons();
  void UpdateFireGroups();
  void UpdateActiveFireGroup(float elapsed);
  uint32_t ItemHashOfSlot(int32_t slot) const;
  void PlaceMarkers(WeaponEntry* entry, const GameObjectHandle& module);

  Sources sources_;
  ModuleChangeListener listener_;
  bool listening_ = false;
  InternalDataPanelProxy* internal_ = nullptr;
  HUDRingProxy* ring_ = nullptr;
  int32_t page_ = 0;
  bool pageChanged_ = false;
  oArray<WeaponEntry> entries_;
  bool moduleListSent_ = false;
  bool weaponsSent_ = false;
  bool fireGroupsSent_ = false;
  int32_t lastFireGroup_ = 0;
  bool lastWarning_ = false;
  float fireGroupTimer_ = 0.0f;
  oArray<FireGroupSectionRow> sections_;
  std::unique_ptr<GunsightMarkers> gunsight_;
  GameObjectHandle eye_;  // the cockpit eye object, taken at binding
};
