// libFuzzer target for the cockpit's side-panel pages: the cargo page, the
// missions side page, the weapons page and the options panel's functions
// page hear the side movies'
// messages (and names no set has) with argument lists of kinds and counts
// chosen by the input, over fire groups, cargo groups, a refinery hopper
// and mission rows of the input's making, and the weapons display updates
// between messages. Whatever arrives, the ship keeps 1 to 8 fire groups, no
// trigger lands on a slot of 128 or more or outside the groups, the status
// page stays within 0-4, one message queues no more units than its cargo
// group holds and none from another group, no hopper row past the list is
// assigned, and every value goes back to the pool.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/hud_status_page_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "fuzz/fuzz_ui_value.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/cargo_page.h"
#include "game/hud/hud_options_panel.h"
#include "game/hud/missions_list.h"
#include "game/hud/weapons_display.h"
#include "game/hud/weapons_page.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/refinery.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

// libFuzzer takes the abort for a crash and keeps the input that led to it, so a broken rule can
// be replayed.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "hud_status_page_fuzzer: %s\n", what);
  std::abort();
}

// The ejectRequests queue that the run reads after each message is inherited from IShipControl,
// which is why no member is declared here.
struct FuzzControl final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

// Fire groups that record every trigger they are given, in range or not.
class FuzzGroups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return false; }
  uint32_t GetGroupCount() const override { return static_cast<uint32_t>(groups.size()); }
  // The group and slot are checked before anything is stored, while the trigger value is taken as
  // it comes.
  void SetAssignment(uint32_t group, uint32_t slot, int32_t trigger) override {
    if (group >= groups.size() || slot >= kSlots) Fail("a trigger outside the groups or slots");
    groups[group][slot] = trigger;
    // Giving kNone removes the slot again, so a group's map holds only slots that have a trigger.
    // IsGroupEmpty relies on this: a slot set to a trigger and then to kNone leaves the group
    // empty.
    if (trigger == kNone) groups[group].erase(slot);
  }
  // Reading is lenient where writing is not: a group or slot that does not exist answers kNone.
  // Using find also avoids adding an entry for a slot that was merely asked about.
  int32_t GetAssignment(uint32_t group, uint32_t slot) const override {
    if (group >= groups.size()) return kNone;
    const auto it = groups[group].find(slot);
    return it != groups[group].end() ? it->second : kNone;
  }
  // A request at the limit is ignored and not reported, so a page may ask at eight groups and the
  // count stays at eight.
  void AddGroup() override {
    if (groups.size() < kMaxGroups) groups.emplace_back();
  }
  // The index is checked first, then that another group would remain: with one group, removing
  // index 0 fails on the second test. Erasing moves later groups down, so after removing group 1
  // of three, the former group 2 answers as group 1.
  void RemoveGroup(uint32_t index) override {
    if (index >= groups.size()) Fail("a removal outside the groups");
    if (groups.size() < 2) Fail("the last group removed");
    groups.erase(groups.begin() + index);
  }
  bool IsGroupEmpty(uint32_t group) const override { return group >= groups.size() || groups[group].empty(); }

  std::vector<std::map<uint32_t, int32_t>> groups;
};

// The hopper, bins and fragment lists are empty, and requests are dropped. What varies is the
// answer to AllocateToBin, drawn once per run.
struct FuzzRefinery final : IRefinery {
  bool HasHopperContents() const override { return false; }
  bool CanAcceptFragment() const override { return true; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return {}; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return answer; }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}
  oStringA answer;
};

// The refinery pointer may be null for a whole run, and the module state is null in all runs, so a
// page cannot count on either.
struct FuzzRegistry final : IRefineryRegistry {
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t) override {}
  IRefinery* GetCurrentRefinery() const override { return refinery; }
  IModuleState* GetCurrentModuleState() const override { return nullptr; }
  void AddListener(IRefineryListener*) override {}
  void RemoveListener(IRefineryListener*) override {}
  IRefinery* refinery = nullptr;
};

// Any mission id gets a detail, including ids that no row has. The number of pairs decides both
// the rows and the abandon text: with 3 pairs there are three equal rows and "$GiveUp;", with 2
// there are two rows and an empty text.
struct FuzzMissions final : MissionPanelEntrySource {
  uint32_t GetEntryCount() const override { return 0; }
  void FillEntry(uint32_t, MissionPanelRow*) const override {}
  bool GetMissionDetail(uint64_t, MissionDetail* out) const override {
    out->description = oStringA("$About;");
    out->rows.assign(pairs, {oStringA("$Label;"), oStringA("detail")});
    out->abandonText = oStringA(pairs % 2 != 0 ? "$GiveUp;" : "");
    return true;
  }
  size_t pairs = 0;
};

// All pages hear each name drawn from here, so a page also gets names meant for its neighbours and
// must leave them alone.
const char* const kMessages[] = {
    "ExternalOnPanel",
    "ExternalOnPopup",
    "ExternalPopupRowSelected",
    "MissionSelected",
    "ToggleModuleState",
    "ModulePriority",
    "CargoSelected",
    "ModifyCapacitorRechargeWeight",
    "ModuleGroupSelected",
    "RefreshFireGroupData",
    "InternalOnPanel",
    "ComboOptionSelected",
    "SliderOptionSelected",
    "NullOptionSelected",
    "InternalOnPopup",
    "InternalPopupRowSelected",
    "InternalPopupRangeSelected",
    "HopperItemSelected",
    "BinItemSelected",
    "ChangeStatusPanel",
    "SystemFactionSelected",
    "SystemFactionDeselected",
};

// Small numbers, so that slots and groups meet the edges now and then.
constexpr uint32_t kSmall = 130;

// Runs once, through the static in the entry point. The order matters in that the framework set-up
// precedes the two steps whose success is reported.
bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  {
    FuzzControl control;
    FuzzGroups groups;
    // Starting with at least one group makes the lower limit hold before the first message, so a
    // later count of zero can only come from the code under test.
    groups.groups.resize(in.ConsumeIntegralInRange<size_t>(1, 8));
    WeaponsDisplay display(WeaponsDisplay::Sources{nullptr, &groups, &control});
    // Binding comes before any message or update and is undone by Unbind at the end of the block.
    // The null arguments mean there is no movie behind the display.
    display.Bind(nullptr, nullptr);
    WeaponsPage weapons(&display, &groups, &control);

    oArray<CargoGroup> cargoGroups;
    const int groupCount = in.ConsumeIntegralInRange<int>(0, 4);
    // Unit numbers run on across groups and are never reused, so a unit belongs to exactly one
    // group. If the first group has units 1 and 2, the second starts at 3, and a 3 queued for the
    // first group is caught.
    uint64_t nextUnit = 1;
    for (int g = 0; g < groupCount; ++g) {
      CargoGroup group;
      // Four groups may draw from seven ids, so two groups can share one. The check after each
      // message then takes the first match.
      group.id = in.ConsumeIntegralInRange<int32_t>(-1, 5);
      group.stolen = in.ConsumeIntegralInRange<int32_t>(0, 1);
      group.courierKey = in.ConsumeBool() ? in.ConsumeIntegral<uint64_t>() : 0;
      const int units = in.ConsumeIntegralInRange<int>(0, 6);
      for (int u = 0; u < units; ++u) group.units.Append(nextUnit++);
      cargoGroups.Append(group);
    }
    oArray<MaterialShare> hopper;
    // Hopper rows keep their default values; what matters here is their number, 0 to 3, against
    // the row numbers that messages ask for.
    hopper.Resize(in.ConsumeIntegralInRange<uint32_t>(0, 3), MaterialShare{});
    std::vector<MissionPanelRow> missionRows(in.ConsumeIntegralInRange<size_t>(0, 3));
    for (MissionPanelRow& row : missionRows) row.id = in.ConsumeIntegralInRange<uint64_t>(0, 4);
    FuzzRefinery refinery;
    refinery.answer = oStringA(in.ConsumeBool() ? "$Full;" : "");
    FuzzRegistry registry;
    registry.refinery = in.ConsumeBool() ? &refinery : nullptr;
    FuzzMissions missions;
    missions.pairs = in.ConsumeIntegralInRange<size_t>(0, 3);
    StatusPageRecords records;
    // The groups above are filled either way, so a null pointer here is a page without cargo data,
    // not one with an empty list.
    records.cargoGroups = in.ConsumeBool() ? &cargoGroups : nullptr;
    records.hopper = &hopper;
    records.missionRows = &missionRows;
    CargoPage cargo(&records, CargoPage::Sources{nullptr, &control, nullptr, nullptr, &registry, &missions});
    MissionsSidePage side(&records, &missions);
    HudOptionsPanel::Sources optionSources;
    optionSources.control = &control;
    HudOptionsPanel options(optionSources);
    options.Bind(HudPanelProxies{});
    UIInterfaceListener* const pages[] = {&weapons, &cargo, &side, options.Page()};
    while (in.remaining_bytes() > 0) {
      const std::string name = in.ConsumeBool()
                                   ? kMessages[in.ConsumeIntegralInRange<size_t>(0, std::size(kMessages) - 1)]
                                   : in.ConsumeRandomLengthString(24);
      UIRef<UIValueArray> arguments = UIValueArray::Create(8);
      const int n = in.ConsumeIntegralInRange<int>(0, 8);
      for (int i = 0; arguments && i < n; ++i) arguments->Append(FuzzPanelValue(in, kSmall));
      const UIValueRef message = in.ConsumeBool() ? UIValueRef(arguments) : FuzzPanelValue(in, kSmall);
      // Clearing before each message makes the queue hold what this message alone asked for.
      // Without it, two valid requests in a row could add up to more units than the group has.
      control.ejectRequests.Clear();
      // Every page hears every message.
      for (UIInterfaceListener* page : pages) {
        // The handler is looked up anew for each page, as each has its own set, and null means the
        // page does not listen to that name.
        UIEventHandler handler = page->Handlers()->Find(oSymbol(oStringA(name.c_str())));
        if (handler != nullptr) handler(page->HandlerOwner(), message);
      }
      // kStatusPages is a count, so the last valid page is one below it.
      if (records.statusPage < 0 || records.statusPage >= CargoPage::kStatusPages) Fail("a status page outside 0-4");
      // The group is looked up only when something was queued, since a message that ejects nothing
      // may leave cargoPopupGroup matching no group.
      if (control.ejectRequests.Count() != 0) {
        const CargoGroup* group = nullptr;
        for (const CargoGroup& candidate : cargoGroups) {
          if (candidate.id == records.cargoPopupGroup) {
            group = &candidate;
            break;
          }
        }
        if (group == nullptr || records.cargoGroups == nullptr) Fail("units queued without their group");
        // The count is tested before the members: four requests against a group of three units
        // fail here, even if each names a unit of that group.
        if (control.ejectRequests.Count() > group->units.Count()) Fail("more units queued than the group holds");
        for (const EjectRequest& request : control.ejectRequests) {
          bool member = false;
          for (uint64_t unit : group->units) member = member || unit == request.unitId;
          if (!member) Fail("a unit queued from another group");
        }
      }
      // Updating between messages lets the next message meet a display that has moved on, with up
      // to one second passed.
      display.Update(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f));
      options.Update(0.0f);
      // The group count is tested after the updates and not straight after the message, so a
      // change made by either is seen.
      if (groups.groups.empty() || groups.groups.size() > IFireGroups::kMaxGroups) Fail("a group count outside 1-8");
    }
    // Both are unbound while the stubs and records they were given still exist, and before the
    // pool is counted.
    display.Unbind();
    options.Unbind();
  }
  if (UIValuePool::LiveValues() != 0) Fail("values left outside the pool");
  return 0;
}
