// libFuzzer target for the cockpit's left-panel pages: the target popup
// page and the navigation page hear the left movie's messages (and names
// no set has) with argument lists of kinds and counts chosen by the input,
// over a navigation list of the input's making. Whatever arrives, a page
// reads only what the list holds, indexes nothing outside its records and
// leaves every value to the pool.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/hud_page_message_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "fuzz/fuzz_ui_value.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/navigation_page.h"
#include "game/hud/target_popup_page.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

// The stubs from here on stand in for the game systems the two pages are handed. Only a few take
// values from the input; the others keep one fixed answer, so the input's bytes go to messages and
// records. This one reports a locally flown ship throughout.
struct FuzzControl final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};
// The map is a member handed out by address, so this stub must outlive the pages that read it.
// Nothing here fills it, so the pages meet an empty map and not a null one.
struct FuzzContacts final : ISensorContacts {
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &map; }
  RadarContactMap map;
};
// Only the state number comes from the input. The four questions above it stay false whatever the
// number is, so a page can meet a state that its flags do not bear out.
struct FuzzDocking final : IShipDocking {
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  int32_t state = 0;
};
// Knowledge and records are kept apart: an id in the known set passes IsKnownLocation, yet
// GetLocation still gives null for it. A handler therefore has to test the record itself, not just
// the id.
struct FuzzDestinations final : ISystemLocations {
  bool IsKnownLocation(uint32_t id) const override { return known.count(id) != 0; }
  const LocationRecord* GetLocation(uint32_t) const override { return nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return false; }
  // The id is stored without a look at the known set. Since -1 stands for no selection and
  // HasSelection tests for zero or more, id 0 counts as selected.
  void SelectLocation(uint32_t id) override { selected = static_cast<int32_t>(id); }
  void ClearSelection() override { selected = -1; }
  bool HasSelection() const override { return selected >= 0; }
  const LocationRecord* GetSelectedLocation() const override { return nullptr; }
  int32_t GetSelectedId() const override { return selected; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  std::set<uint32_t> known;
  int32_t selected = -1;
};
struct FuzzTargeting final : ITargeting {
  GameObjectHandle GetWeaponsTarget() const override { return GameObjectHandle(); }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
};
struct FuzzCruise final : ISupercruise {
  bool IsSupercruising() const override { return on; }
  bool on = false;
};

// The draw below takes its upper bound from std::size, so a name added here is picked up by
// itself. It also shifts which name a saved input picks, as the bound is part of how the bytes are
// decoded.
const char* const kMessages[] = {
    "TargetHighlighted",
    "TargetSelected",
    "TargetModuleHighlighted",
    "TargetModuleSelected",
    "TargetCargoSelected",
    "RequestFullTargetDetails",
    "LocationSelected",
    "ExternalOnPanel",
    "ExternalOnPopup",
    "ExternalPopupRowSelected",
    "CancelJump",
    "ShowGalaxyMap",
    "ShowSystemMap",
    "MissionSelected",
};

// Small numbers, so that ids and rows meet the records now and then.
constexpr uint32_t kSmall = 8;

// The framework set-up runs first, ahead of the symbol table and the value pool. The result is
// false if either of those cannot be had.
bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static local is initialised once per process, so later inputs reuse the same table and pool.
  // After a failed start every input returns at once.
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  {
    // The inner block ends before the pool is counted, so whatever the pages, records and messages
    // hold is released first. The stubs are declared ahead of the pages and so are destroyed after
    // them.
    FuzzControl control;
    FuzzContacts contacts;
    FuzzDocking docking;
    FuzzDestinations destinations;
    FuzzTargeting targeting;
    FuzzCruise cruise;
    docking.state = in.ConsumeIntegralInRange<int32_t>(-1, 10);
    cruise.on = in.ConsumeBool();
    // Up to eight records draw their ids from 0 to 8, so duplicates and id 0 both occur. The
    // vector is not resized after this, which keeps the pointer given to the page valid.
    std::vector<NavigationListRecord> list(in.ConsumeIntegralInRange<size_t>(0, 8));
    for (NavigationListRecord& record : list) {
      record.id = in.ConsumeIntegralInRange<uint32_t>(0, 8);
      record.destinationId = in.ConsumeIntegralInRange<uint32_t>(0, 8);
      record.destination.kind = in.ConsumeIntegralInRange<int32_t>(-1, 3);
      record.destination.locationType = in.ConsumeIntegralInRange<uint32_t>(0, 12);
      record.destination.knownFlag = in.ConsumeIntegral<uint8_t>();
      record.destination.name = oStringA(in.ConsumeRandomLengthString(16).c_str());
      record.current = in.ConsumeBool();
      record.currentLocation = in.ConsumeBool();
      // Only the record's own id can become known here, never its destinationId as such. With
      // duplicates, one true draw makes the id known for all records that share it.
      if (in.ConsumeBool()) destinations.known.insert(record.id);
    }
    TargetPageRecords targetRecords;
    NavigationPageRecords navigationRecords;
    // With no list the filled records are out of the page's reach, which is the case the check
    // after the loop looks at.
    navigationRecords.list = in.ConsumeBool() ? &list : nullptr;
    TargetPopupPage target(&targetRecords, &control, &contacts, &docking);
    NavigationPage navigation(&navigationRecords, &control, &destinations, &targeting, &cruise, nullptr);
    UIInterfaceListener* const pages[] = {&target, &navigation};
    // Each pass uses up at least one byte through its first ConsumeBool, so the loop ends. Once
    // the bytes are gone, the remaining draws of that pass give their lowest values.
    while (in.remaining_bytes() > 0) {
      const std::string name = in.ConsumeBool()
                                   ? kMessages[in.ConsumeIntegralInRange<size_t>(0, std::size(kMessages) - 1)]
                                   : in.ConsumeRandomLengthString(24);
      UIRef<UIValueArray> arguments = UIValueArray::Create(8);
      const int n = in.ConsumeIntegralInRange<int>(0, 8);
      // The array is tested on each turn because Create may give null. A null array is then sent
      // as a null message, so handlers meet that as well.
      for (int i = 0; arguments && i < n; ++i) arguments->Append(FuzzPanelValue(in, kSmall));
      const UIValueRef message = in.ConsumeBool() ? UIValueRef(arguments) : FuzzPanelValue(in, kSmall);
      // Every page of the movie hears every message.
      for (UIInterfaceListener* page : pages) {
        // Find gives null for a name the page does not list, and the call is skipped. Both pages
        // get the same message object, so the second sees it as the first left it.
        UIEventHandler handler = page->Handlers()->Find(oSymbol(oStringA(name.c_str())));
        if (handler != nullptr) handler(page->HandlerOwner(), message);
      }
    }
    // A record number other than 0 needs a list it was chosen from.
    if (navigationRecords.chosenRecord != 0 && navigationRecords.list == nullptr) std::abort();
  }
  if (UIValuePool::LiveValues() != 0) std::abort();
  return 0;
}
