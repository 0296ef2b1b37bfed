// The status panel's right-panel page: the status page steps (also far
// below page 0), the faction choice, the cargo popup by hatch state,
// docking, ownership and courier missions, the ejection it queues, and the
// refinery's hopper and bin rows (indices outside them change nothing).
#include "game/hud/cargo_page.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/missions_list.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/hud/hud_fixture.h"

namespace cargo_page_test {

// Fires the panel callbacks of CargoPage and MissionsSidePage as the movie would and checks the
// popups they send, the shared records they write and the requests they pass on. The small fakes
// answer from public fields and log what they are asked to do. The hatch is a component on a real
// game object, because the page reaches its power state through the hold's object handle. Both
// pages work on one StatusPageRecords, where a selection leaves the group or mission id that a
// later popup row acts on, so selection, popup number and row choice have to come in that order.
class Hatch final : public ComponentBase, public IModulePowerState {
 public:
  Hatch(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  int32_t State() const override { return state; }
  // The switch and hold requests are ignored, so the state changes only when a test writes the
  // field.
  void SetSwitch(bool) override {}
  void Hold() override {}
  int32_t state = kOn;
};

// Knows one item, by key 30, the same number Group() puts into each group. Its name key is the
// title expected on the popups.
class Items final : public IItemDatabase {
 public:
  Items() { gold.nameKey = oStringA("$Gold_name;"); }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == 30 ? ItemHandle::FromEntry(&gold) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry gold;
};

// The yes/no questions stay false whatever the state is, so the docked case rests on the state
// number alone.
struct Docking final : IShipDocking {
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  int32_t state = 0;
};

// Logs the requests for the test to compare. An empty answer means that the material was assigned;
// a text is a refusal that the page shows in a popup.
struct Refinery final : IRefinery {
  bool HasHopperContents() const override { return false; }
  bool CanAcceptFragment() const override { return true; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return {}; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override { ++reallocations; }
  // The request is logged before the answer is given, so a refused material appears in the log as
  // well.
  oStringA AllocateToBin(const ItemHandle& material) override {
    allocated.push_back(material.Entry());
    return answer;
  }
  // Stored as int, so the log compares as plain numbers and not as characters.
  void VentBin(uint8_t bin) override { vented.push_back(bin); }
  void SetBins(const oArray<RefineryBin>&) override {}
  int reallocations = 0;
  std::vector<ItemEntry*> allocated;
  std::vector<int> vented;
  oStringA answer;
};

struct Registry final : IRefineryRegistry {
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t) override {}
  IRefinery* GetCurrentRefinery() const override { return refinery; }
  IModuleState* GetCurrentModuleState() const override { return nullptr; }
  void AddListener(IRefineryListener*) override {}
  void RemoveListener(IRefineryListener*) override {}
  // Null stands for a ship without a refinery.
  IRefinery* refinery = nullptr;
};

// Keeps two logs apart: abandoned for missions given up from the cargo popup, given for those
// given up from the missions list.
struct Missions final : MissionPanelEntrySource {
  uint32_t GetEntryCount() const override { return 0; }
  void FillEntry(uint32_t, MissionPanelRow*) const override {}
  // Only mission 7, the courier mission of group 3, has a name. Any other id would put "?" into
  // the popup text and fail the comparison.
  oStringA GetMissionName(uint64_t id) const override { return oStringA(id == 7 ? "$Delivery;" : "?"); }
  void AbandonMissionForCargo(uint64_t id) override { abandoned.push_back(id); }
  bool GetMissionDetail(uint64_t id, MissionDetail* out) const override {
    // The id 1 << 33 has a high half of 2 and a low half of 0, so a page that lost the high half
    // would ask for mission 0 and get no detail. On failure out is left untouched.
    if (id != 5 && id != (1ull << 33)) return false;
    out->description = oStringA("$About;");
    out->rows = {{oStringA("$Reward;"), oStringA("100")}, {oStringA("$Where;"), oStringA("Sol")}};
    // Mission 33 bits up gets an empty abandon text, and the popup then has no abandon row.
    out->abandonText = oStringA(id == 5 ? "$GiveUp;" : "");
    return true;
  }
  void AbandonMission(uint64_t id) override { given.push_back(id); }
  std::vector<uint64_t> abandoned;
  std::vector<uint64_t> given;
};

struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

// A courier key of 0 means no courier mission; any other value is the mission's id, such as 7 for
// group 3.
CargoGroup Group(int32_t id, int32_t stolen, uint64_t courier, std::vector<uint64_t> units) {
  CargoGroup group;
  group.id = id;
  group.itemHash = 30;
  group.stolen = stolen;
  group.courierKey = courier;
  for (uint64_t unit : units) group.units.Append(unit);
  return group;
}

class CargoPageTest : public hud_test::HudTest {
 protected:
  // Builds the object world from the bottom up, since each piece takes the one before it: arena,
  // context, system, factory, prototype, hatch. The page comes last, once the hold names a live
  // hatch and the records point at their arrays.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("CargoHatch");
    // The component name has to match the one type_ was constructed with, as it is the link
    // between the prototype and the Hatch class.
    ASSERT_TRUE(prototype_->AddComponent("HudTestCargoHatch", &byte, 1));
    hold_.hatch = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject::FromHandle(hold_.hatch)->GoLive();
    // GoLive does not make the object live at once; the system's passes do. The limit of 20 passes
    // turns an object that never gets there into a failed assertion instead of an endless loop.
    for (int i = 0; i < 20 && !hold_.hatch.IsLive(); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(hold_.hatch.IsLive());
    // The downcast holds because Hatch is the one component on this object, so the interface found
    // must be its own.
    hatch_ = static_cast<Hatch*>(hold_.hatch.GetInterfacePlain<IModulePowerState>());

    Open("InternalDataPanel");
    // Group 1 is the pilot's own cargo of three units, group 2 is stolen, group 3 travels for
    // mission 7. The popup cases pick them by id.
    groups_.Append(Group(1, 0, 0, {11, 12, 13}));
    groups_.Append(Group(2, 1, 0, {21}));
    groups_.Append(Group(3, 0, 7, {31}));
    records_.cargoGroups = &groups_;
    // One row only, so index 0 is the sole valid hopper index and 1 is already past the end.
    hopper_.Append(MaterialShare{ItemHandle::FromEntry(&items_.gold), 50});
    records_.hopper = &hopper_;
    registry_.refinery = &refinery_;
    page_ = std::make_unique<CargoPage>(
        &records_, CargoPage::Sources{&items_, &control_, &docking_, &hold_, &registry_, &missions_});
    page_->SetMovie(GetHudPanelProxies(*this).internal);
  }
  // Undoes SetUp from the top down. The page goes first because it holds pointers into the
  // fixture, and the hatch handle is dropped while the object system still exists.
  void TearDown() override {
    page_.reset();
    hold_.hatch = GameObjectHandle();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    // The switch is static and outlives the fixture, so a test that ends with it off would
    // otherwise change the tests after it.
    CargoPage::abandonCargoAllowed = true;
    HudTest::TearDown();
  }
  std::vector<std::string> Popups(size_t expected) {
    std::vector<std::string> out;
    // Cuts the panel name, so "InternalDataPanel.ShowPopup(...)" becomes "ShowPopup(...)" and the
    // same helper serves the internal and the external panel. A call without a dot stays whole,
    // since npos + 1 is 0.
    for (const std::string& call : Calls(expected)) out.push_back(call.substr(call.find('.') + 1));
    return out;
  }
  // The range starts at 1 and ends at the number of units in the group: 3 for group 1, 1 for group
  // 2.
  static std::string Amount(int id, const char* label, int max) {
    return std::string("{id: ") + std::to_string(id) + ", label: \"" + label +
           "\", min: 1, max: " + std::to_string(max) + ", type: 2, sourcePanel: 0}";
  }
  static std::string Back(int id) {
    return "{id: " + std::to_string(id) + ", label: \"$EXT_PANEL_back;\", type: 2, sourcePanel: 0}";
  }
  static std::string Text(const char* text) { return std::string("{text: \"") + text + "\", type: 0}"; }
  static std::string Popup(const std::string& rows, int state) {
    return "ShowPopup({title: \"$Gold_name;\", buttons: [" + rows + "], state: " + std::to_string(state) + "})";
  }

  // Constructed with the fixture, before SetUp runs, so the component type is known when the
  // prototype asks for it by name.
  ComponentType<Hatch> type_{"HudTestCargoHatch", 4};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  // Borrowed from the hatch object, which owns it; valid until TearDown takes the object system
  // down.
  Hatch* hatch_ = nullptr;
  hud_test::CargoHoldFake hold_;
  Items items_;
  Docking docking_;
  Refinery refinery_;
  Registry registry_;
  Missions missions_;
  Control control_;
  oArray<CargoGroup> groups_;
  oArray<MaterialShare> hopper_;
  StatusPageRecords records_;
  std::unique_ptr<CargoPage> page_;
};

// The new page is the sum modulo 5, brought back into 0 to 4. From 0 a step of -6 gives -6, which
// wraps to 4; from 1 a step of -12 gives -11, also 4. From 3, INT32_MAX gives 2147483650, which no
// longer fits 32 bits and is a multiple of 5, so the page must be 0.
TEST_F(CargoPageTest, StatusPagesStepRoundWithinFivePages) {
  struct Case {
    int32_t from, step, to;
  };
  const Case cases[] = {{0, -1, 4},  {4, 1, 0},         {2, 1, 3},         {0, -6, 4},
                        {1, -12, 4}, {3, INT32_MIN, 0}, {3, INT32_MAX, 0}, {0, 7, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    records_.statusPage = c.from;
    // Set to a value other than 0, so that the reset by the callback can be seen.
    records_.statusPageTime = 1.0f;
    page_->OnChangeStatusPanel(c.step);
    EXPECT_EQ(records_.statusPage, c.to);
    EXPECT_EQ(records_.statusPageTime, 0.0f);
  }
  records_.statusPageTime = 1.0f;
  page_->OnSystemFactionSelected(1, 2);
  // The two arguments are the high and the low half of one 64-bit id.
  EXPECT_EQ(records_.selectedFaction, (1ull << 32) | 2u);
  EXPECT_EQ(records_.statusPageTime, 0.0f);
  page_->OnSystemFactionDeselected(0, 0);
  // No faction is all ones, not 0, and the arguments of the deselection play no part in it.
  EXPECT_EQ(records_.selectedFaction, ~0ull);
  page_->OnInternalOnPanel(3);
  EXPECT_EQ(records_.internalTab, 3);
  EXPECT_TRUE(records_.internalTabOpened);
}

// The row ids are fixed per action, not counted by position: back keeps id 2 when the abandon row
// is left out and when a hatch text replaces the amounts. The couriered popup is another kind,
// with state 4, and its back row has id 0.
TEST_F(CargoPageTest, TheCargoPopupFollowsTheHatchDockingOwnershipAndCourierMission) {
  struct Case {
    const char* what;
    int32_t group;
    int32_t hatch;
    int32_t docking;
    bool abandonAllowed;
    std::vector<std::string> calls;
  };
  const std::string eject = Amount(0, "$EXT_PANEL_eject_cargo;", 3);
  const Case cases[] = {
      {"own cargo in flight",
       1,
       IModulePowerState::kOn,
       0,
       true,
       {Popup(eject + ", " + Amount(1, "$EXT_PANEL_eject_abandon_cargo;", 3) + ", " + Back(2), 3)}},
      {"the abandon switch off", 1, IModulePowerState::kOn, 0, false, {Popup(eject + ", " + Back(2), 3)}},
      {"docked: destroy and back",
       1,
       IModulePowerState::kOn,
       5,
       true,
       {Popup(Amount(0, "$EXT_PANEL_destroy_cargo;", 3) + ", " + Back(2), 3)}},
      {"stolen cargo is never abandoned",
       2,
       IModulePowerState::kOn,
       0,
       true,
       {Popup(Amount(0, "$EXT_PANEL_eject_cargo;", 1) + ", " + Back(2), 3)}},
      {"couriered cargo",
       3,
       IModulePowerState::kOn,
       0,
       true,
       {Popup(Text("$EXT_PANEL_couriered_cargo_description:#missionName=$Delivery;;") + ", " + Back(0), 4)}},
      {"a broken hatch",
       1,
       IModulePowerState::kDestroyed,
       0,
       true,
       {Popup(Text("$EXT_PANEL_cargo_hatch_broken;") + ", " + Back(2), 3)}},
      {"a hatch switched off",
       1,
       IModulePowerState::kOff,
       0,
       true,
       {Popup(Text("$EXT_PANEL_cargo_hatch_off;") + ", " + Back(2), 3)}},
      {"a group that is gone", 9, IModulePowerState::kOn, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fakes are set before the selection, because the popup is put together inside
    // OnCargoSelected.
    hatch_->state = c.hatch;
    docking_.state = c.docking;
    CargoPage::abandonCargoAllowed = c.abandonAllowed;
    page_->OnCargoSelected(30, c.group);
    EXPECT_EQ(Popups(c.calls.size()), c.calls);
    // The group is remembered even when it no longer exists and no popup is sent, as with group 9.
    EXPECT_EQ(records_.cargoPopupGroup, c.group);
  }
  EXPECT_EQ(records_.cargoPopupQuantity, 0);
}

// Group 1 is selected once and stays selected through the table; the cases vary the popup number,
// the row and the amount. Row 0 queues with flag 0, row 1 with flag 1. An amount of 50 is cut to
// the three units of the group, and a negative amount queues nothing.
TEST_F(CargoPageTest, EjectionQueuesEachUnitOfTheGroupAtMostOnce) {
  page_->OnCargoSelected(30, 1);
  struct Case {
    const char* what;
    int32_t popup, row, amount;
    std::vector<uint64_t> units;
    uint8_t flag;
  };
  const Case cases[] = {
      {"two units", 3, 0, 2, {11, 12}, 0},    {"more than the group holds, abandoned", 3, 1, 50, {11, 12, 13}, 1},
      {"the back row", 3, 2, 2, {}, 0},       {"another popup", 4, 0, 2, {}, 0},
      {"a negative amount", 3, 0, -1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The requests pile up in the control, so they are cleared to leave those of one case.
    control_.ejectRequests.Clear();
    // Tells the page which popup is open. The same row 0 ejects in popup 3 and does nothing to the
    // cargo in popup 4.
    page_->OnInternalOnPopup(c.popup);
    page_->OnInternalPopupRangeSelected(c.row, c.amount);
    std::vector<uint64_t> units;
    for (const EjectRequest& request : control_.ejectRequests) {
      units.push_back(request.unitId);
      EXPECT_EQ(request.flag, c.flag);
    }
    EXPECT_EQ(units, c.units);
  }
  page_->OnInternalOnPopup(4);
  // Written by hand because the selected group 1 has no courier mission. Of the two row choices
  // that follow, exactly one may give up mission 7.
  records_.pendingMissionId = 7;
  page_->OnInternalPopupRowSelected(0);
  page_->OnInternalPopupRowSelected(1);
  EXPECT_EQ(missions_.abandoned, (std::vector<uint64_t>{7}));
}

// Index -1 is not an error for the hopper: it asks the refinery to share out its contents anew.
// For the bins it is out of range.
TEST_F(CargoPageTest, TheRefineryRowsAskTheRefineryOnlyForRowsThatExist) {
  page_->OnHopperItemSelected(-1);
  EXPECT_EQ(refinery_.reallocations, 1);
  page_->OnHopperItemSelected(1);
  EXPECT_TRUE(refinery_.allocated.empty()) << "past the hopper";
  page_->OnHopperItemSelected(0);
  EXPECT_EQ(refinery_.allocated, (std::vector<ItemEntry*>{&items_.gold}));
  EXPECT_TRUE(Popups(0).empty()) << "assigned: no popup";
  refinery_.answer = oStringA("$RefineryFull;");
  page_->OnHopperItemSelected(0);
  EXPECT_EQ(Popups(1), (std::vector<std::string>{
                           "ShowPopup({title: \"$Gold_name;\", buttons: [" + Text("$RefineryFull;") +
                           ", {id: 0, label: \"$INT_PANEL_refinery_back;\", type: 2, sourcePanel: 0}], state: 5})"}));
  // A bin is passed on as a uint8_t, so the check has to come before the narrowing: 256 would turn
  // into bin 0 and -1 into bin 255. The log must hold 3 and a single 255, which comes from the
  // last index.
  for (int32_t bin : {3, -1, 256, 255}) page_->OnBinItemSelected(bin);
  EXPECT_EQ(refinery_.vented, (std::vector<int>{3, 255}));
  // Without a refinery both callbacks have to return quietly, and the count stays at 1.
  registry_.refinery = nullptr;
  page_->OnHopperItemSelected(-1);
  page_->OnBinItemSelected(0);
  EXPECT_EQ(refinery_.reallocations, 1);
}

// The popup comes in three shapes: with an abandon row, without one, and not at all. The second
// half then checks when a row choice acts on the pending mission.
TEST_F(CargoPageTest, TheMissionPopupShowsItsDetailAndItsAbandonRowGivesTheMissionUp) {
  Open("ExternalDataPanel");
  // Shares the records with the cargo page, so pendingMissionId is the same field the courier
  // popup uses.
  MissionsSidePage side(&records_, &missions_);
  side.SetMovie(GetHudPanelProxies(*this).external);
  std::vector<MissionPanelRow> rows(3);
  rows[0].id = 5;
  rows[0].label = oStringA("$Courier;");
  rows[1].id = 1ull << 33;
  rows[1].label = oStringA("$Mine;");
  rows[2].id = 8;  // no detail
  records_.missionRows = &rows;
  // Rows of this panel carry sourcePanel 1, where the cargo popup's rows carry 0.
  const std::string back =
      "{id: 0, label: \"$MISSIONUTIL_SIDEPANEL_BACK_FROM_MISSION_DATA;\", type: 2, sourcePanel: 1}";
  // Common to both popups that are shown; the abandon row, if there is one, follows the back row.
  const std::string detail =
      Text("$About;") +
      ", {label: \"$Reward;\", detail: \"100\", type: 1}, {label: \"$Where;\", detail: \"Sol\", type: 1}, " + back;
  struct Case {
    const char* what;
    int32_t kind;
    uint64_t id;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"a mission that can be given up",
       0,
       5,
       {"ShowPopup({title: \"$Courier;\", buttons: [" + detail +
        ", {id: 1, label: \"$GiveUp;\", type: 2, sourcePanel: 1}], state: 4})"}},
      {"one that cannot", 0, 1ull << 33, {"ShowPopup({title: \"$Mine;\", buttons: [" + detail + "], state: 4})"}},
      {"another kind only keeps the id", 1, 5, {}},
      {"a mission without detail", 0, 8, {}},
      {"a mission not listed", 0, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The movie passes the id in two 32-bit halves, so 1 << 33 arrives as 2 and 0 and has to be
    // joined again.
    side.OnMissionSelected(c.kind, static_cast<uint32_t>(c.id >> 32), static_cast<uint32_t>(c.id));
    // Holds for each case, also when the kind is another or the mission is not listed.
    EXPECT_EQ(records_.pendingMissionId, c.id);
    EXPECT_EQ(Popups(c.calls.size()), c.calls);
  }

  records_.pendingMissionId = 5;
  side.OnExternalPopupRowSelected(1);
  EXPECT_TRUE(missions_.given.empty()) << "only on the missions tab";
  EXPECT_EQ(records_.pendingMissionId, 5u);
  // Tab 6 is the missions tab. The same row 1 was ignored before this call and gives the mission
  // up after it.
  side.OnExternalOnPanel(6);
  // Row 2 is neither back nor abandon, so the pending mission has to survive it.
  side.OnExternalPopupRowSelected(2);
  EXPECT_EQ(records_.pendingMissionId, 5u);
  side.OnExternalPopupRowSelected(1);
  EXPECT_EQ(missions_.given, (std::vector<uint64_t>{5}));
  EXPECT_EQ(records_.pendingMissionId, 0u);
  records_.pendingMissionId = 8;
  // The back row also clears the pending id, but without giving the mission up, so the log keeps
  // its single entry.
  side.OnExternalPopupRowSelected(0);
  EXPECT_EQ(records_.pendingMissionId, 0u);
  EXPECT_EQ(missions_.given.size(), 1u);
}

}  // namespace cargo_page_test
