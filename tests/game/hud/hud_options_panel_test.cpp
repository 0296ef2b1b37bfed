// The functions tab's options: the list sent once on the tab and then row
// by row, the rows' texts (hidden rows, supercruise, inputs not bound as
// toggles), what choosing each kind of row does, the dimming slider's
// ends, the self-destruct and faction popups and the faction popup that
// closes when the candidates change.
#include "game/hud/hud_options_panel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/input/control_bindings.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/supercruise.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_options_panel_test {

// Bindings: the named actions are bound as toggles, with their states.
class Bindings final : public IControlBindings {
 public:
  void AddListener(BindingsListener*) override {}
  void RemoveListener(BindingsListener*) override {}
  // Every name is found, so a row never sees a missing binding. Only names in toggles report
  // toggleOn; for the others the panel shows the hold input text.
  bool FindButton(const oStringA& name, ButtonBinding* out) const override {
    *out = ButtonBinding();
    out->toggleOn = toggles.count(name.Text()) != 0;
    return true;
  }
  bool FindAxis(const oStringA&, AxisBinding*) const override { return false; }
  // The state is kept apart from toggles, so a name can be switched on without being bound as a
  // toggle.
  bool GetToggleState(const oStringA& name) const override { return on.count(name.Text()) != 0; }
  void SetToggleState(const oStringA& name, bool state) override {
    if (state) {
      on.insert(name.Text());
    } else {
      on.erase(name.Text());
    }
  }
  // The getters return references, so the empty text has to be a member that outlives the call.
  const oStringA& GetTextByKind(uint32_t) const override { return empty_; }
  const oStringA& GetText(const char*) const override { return empty_; }
  float GetFloatByKind(uint32_t) const override { return 0.0f; }
  float GetFloat(const char*) const override { return 0.0f; }
  bool GetBoolByKind(uint32_t) const override { return false; }
  bool GetBool(const char*) const override { return false; }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 0; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return 0; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  void NotifyListeners() override {}

  std::set<std::string> toggles;
  std::set<std::string> on;

 private:
  oStringA empty_;
};

// Setters for the options under test write the same public fields the getters read. A test can
// therefore change an option behind the panel's back, or look at what the panel stored.
class Options final : public IPlayerOptions {
 public:
  bool SaveOptions() override { return true; }
  const oStringA& GetGunsightMode() const override { return gunsight; }
  float GetDashboardBrightness() const override { return dimming; }
  bool GetReportCrimesAgainstMe() const override { return reportCrimes; }
  uint32_t GetSensorScaleType() const override { return scale; }
  const oStringA& GetLanguage() const override { return gunsight; }
  bool GetPilotIsFemale() const override { return false; }
  bool GetPreFlightChecksActive() const override { return preflight; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  int32_t GetMapOption(uint32_t) const override { return 0; }
  // Hands back the caller's own default, so no stored visibility setting can influence a test.
  bool GetVisibilityFlag(const oStringA&, const oStringA&, bool fallback) const override { return fallback; }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA& mode) override { gunsight = mode; }
  void SetDashboardBrightness(float value) override { dimming = value; }
  void SetReportCrimesAgainstMe(bool value) override { reportCrimes = value; }
  void SetSensorScaleType(uint32_t type) override { scale = type; }
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool value) override { preflight = value; }
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t, int32_t) override {}
  void SetVisibilityFlag(const oStringA&, const oStringA&, bool, bool) override {}
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}

  oStringA gunsight{"Bindings_TraditionalGunsights"};
  float dimming = 0.5f;
  bool reportCrimes = true;
  bool preflight = false;
  uint32_t scale = 0;
};

// The switches the tests read and write, such as headlightsOn, landingGearDown and
// selfDestructRequest, are inherited from IShipControl. Only the pilot check needs an answer here.
struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};
struct Cruise final : ISupercruise {
  bool IsSupercruising() const override { return on; }
  bool on = false;
};
struct Docking final : IShipDocking {
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // The self-destruct test uses two values: 0 lets the popup open and 5 blocks it.
  int32_t GetDockingState() const override { return state; }
  int32_t state = 0;
};
struct Sensors final : ISensorContacts {
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  void SetDisplayMode(int32_t value) override { mode = value; }
  // Starts at a value the panel is not expected to send, so the 0 seen after binding proves that
  // SetDisplayMode was called.
  int32_t mode = -1;
};
struct Factions final : IFactionRelations {
  float GetStandingTowards(const GameObjectHandle&) const override { return 0.0f; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }
  uint32_t GetFactionChoiceCount() const override { return static_cast<uint32_t>(names.size()); }
  // There is no range check, so the index must be below GetFactionChoiceCount().
  oStringA GetFactionChoiceName(uint32_t index) const override { return oStringA(names[index].c_str()); }
  // Records every call, in order and with repeats, so an index the panel should have dropped would
  // show up in the list.
  void ChooseFaction(uint32_t index) override { chosen.push_back(index); }
  // The panel watches this pair as well as the name. Moving the second entry from 4 to 9 resends
  // row 0 although its text is still Vantor.
  void GetFactionSelection(int32_t* first, int32_t* second) const override {
    *first = selection[0];
    *second = selection[1];
  }
  bool HasFaction() const override { return true; }
  bool GetFactionName(oStringA* name) const override {
    *name = oStringA("Vantor");
    return true;
  }
  std::vector<std::string> names;
  std::vector<uint32_t> chosen;
  int32_t selection[2] = {3, 4};
};

// Builds a HudOptionsPanel over fakes and binds it to an open InternalDataPanel movie. The panel
// gets plain pointers to the fakes, so a test changes a fake's field and then calls Step to see
// what the panel sends, or calls the page's handlers and inspects the fakes.
class OptionsPanelTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    // The movie has to be open before Bind below, because a proxy exists only for an open panel.
    Open("InternalDataPanel");
    HudOptionsPanel::Sources sources;
    sources.input = &input;
    sources.bindings = &bindings;
    sources.options = &options;
    sources.control = &control;
    sources.supercruise = &cruise;
    sources.docking = &docking;
    sources.sensors = &sensors;
    sources.factions = &factions;
    panel = std::make_unique<HudOptionsPanel>(sources);
    // Binding already has an effect: it passes the stored sensor scale type to sensors, which the
    // first test checks before any update.
    panel->Bind(GetHudPanelProxies(*this));
    // Kept so that a test can write the control's value, which feeds the flight assist row.
    assist = input.GetControl("FlightAssistFinal");
  }
  void TearDown() override {
    // Teardown runs in reverse: the panel lets go of its proxies while the movie still exists,
    // then the panel and the control reference go, and the base fixture comes last.
    panel->Unbind();
    panel.reset();
    assist = InputControlRef();
    HudTest::TearDown();
  }
  // Runs one update of a thirtieth of a second and returns the calls it led to without the movie
  // name, so "InternalDataPanel.HidePopup()" becomes "HidePopup()". Only the text up to the first
  // dot is cut, which leaves a value such as 0.25 whole. Pass 0 when no call is expected.
  std::vector<std::string> Step(size_t expected) {
    panel->Update(1 / 30.0f);
    std::vector<std::string> out;
    for (const std::string& call : Calls(expected)) out.push_back(call.substr(call.find('.') + 1));
    return out;
  }
  // Expected text of a type 0 row, the kind with a list of choices. The slider (type 1) and the
  // self-destruct row (type 2) have other fields and are written out in the tests. In the on/off
  // rows nextOption is 1 while the row shows on and 2 while it shows off; rows showing the hold
  // text have 0.
  static std::string Choice(int id, const char* label, const char* value, int next) {
    return std::string("{id: ") + std::to_string(id) + ", type: 0, label: \"" + label + "\", curValue: \"" + value +
           "\", nextOption: " + std::to_string(next) + "}";
  }

 public:
  // Public because the case lambdas reach these through an OptionsPanelTest reference, which does
  // not give a derived test access to protected members.
  input_test::ScriptedInput input;
  InputControlRef assist;
  Bindings bindings;
  Options options;
  Control control;
  Cruise cruise;
  Docking docking;
  Sensors sensors;
  Factions factions;
  std::unique_ptr<HudOptionsPanel> panel;
};

TEST_F(OptionsPanelTest, TheWholeListGoesOnceOnTheFunctionsTabThenChangedRowsOnly) {
  EXPECT_EQ(sensors.mode, 0) << "binding sets the sensor scale type";
  EXPECT_TRUE(Step(0).empty()) << "another tab";
  // Tab 4 is the functions tab. Until the movie reports it, updates send nothing, not even the
  // first list.
  panel->Page()->OnInternalOnPanel(4);
  // All 14 rows, ids 0 to 13, must arrive in a single call. From then on the panel compares rows
  // and sends only those that differ.
  const std::vector<std::string> calls = Step(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            "SetOptionsList([" + Choice(0, "$INT_PANEL_choose_faction_label;", "Vantor", 0) + ", " +
                Choice(1, "$INT_PANEL_landing_gear;", "$INT_PANEL_landing_gear_retracted;", 2) + ", " +
                Choice(2, "$INT_PANEL_cargo_scoop;", "$INT_PANEL_option_in_hold_input_mode;", 0) + ", " +
                Choice(3, "$INT_PANEL_button_up;", "$INT_PANEL_option_in_hold_input_mode;", 0) + ", " +
                Choice(4, "$INT_PANEL_ship_lights;", "$off;", 2) + ", " +
                Choice(5, "$INT_PANEL_option_flight_assistance;", "$INT_PANEL_option_in_hold_input_mode;", 0) + ", " +
                Choice(6, "$INT_PANEL_rotational_correction;", "$INT_PANEL_option_in_hold_input_mode;", 0) + ", " +
                Choice(7, "$INT_PANEL_preflightChecksToggle;", "$off;", 2) + ", " +
                Choice(8, "$INT_PANEL_turret_weapon_mode;", "$INT_PANEL_turret_weapon_mode_forward;", 0) + ", " +
                Choice(9, "$INT_PANEL_option_report_crimes_against_me;", "$on;", 1) + ", " +
                "{id: 10, type: 1, label: \"$INT_PANEL_interface_dimming;\", curValue: 0.5}, " +
                Choice(11, "$INT_PANEL_gunsight_mode;", "$GunsightSystem_Traditional;", 0) + ", " +
                Choice(12, "$INT_PANEL_sensor_scale_type;", "$INT_PANEL_sensor_scale_type_linear;", 0) + ", " +
                "{id: 13, type: 2, label: \"$INT_PANEL_self_destruct;\"}])");
  EXPECT_TRUE(Step(0).empty()) << "nothing changed";

  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything and get the running test as
    // their argument.
    void (*change)(OptionsPanelTest&);
    std::vector<std::string> calls;
  };
  // The cases build on each other, as nothing is reset between them. Supercruise, for example,
  // starts with flight assist already bound as a toggle and showing off, and still replaces that
  // text. Moving a case can change the rows the later ones expect.
  const Case cases[] = {
      {"lights on",
       [](OptionsPanelTest& t) { t.control.headlightsOn = true; },
       {"UpdateOptionsList(" + Choice(4, "$INT_PANEL_ship_lights;", "$on;", 1) + ")"}},
      {"flight assist bound as a toggle and off",
       [](OptionsPanelTest& t) {
         // Both changes count: the binding takes row 5 out of the hold text, and with the control
         // at 1.0 the row reads off, with nextOption 2.
         t.bindings.toggles.insert("ToggleFlightAssist");
         t.assist->value = 1.0f;
       },
       {"UpdateOptionsList(" + Choice(5, "$INT_PANEL_option_flight_assistance;", "$off;", 2) + ")"}},
      {"supercruise",
       [](OptionsPanelTest& t) { t.cruise.on = true; },
       {"UpdateOptionsList(" + Choice(3, "$INT_PANEL_button_up;", "$INT_PANEL_flight_assist_cruise_mode;", 0) + ")",
        "UpdateOptionsList(" +
            Choice(5, "$INT_PANEL_option_flight_assistance;", "$INT_PANEL_flight_assist_cruise_mode;", 0) + ")",
        "UpdateOptionsList(" +
            Choice(6, "$INT_PANEL_rotational_correction;", "$INT_PANEL_flight_assist_cruise_mode;", 0) + ")"}},
      {"a new faction selection resends the faction row",
       [](OptionsPanelTest& t) { t.factions.selection[1] = 9; },
       {"UpdateOptionsList(" + Choice(0, "$INT_PANEL_choose_faction_label;", "Vantor", 0) + ")"}},
      {"dimming",
       [](OptionsPanelTest& t) { t.options.dimming = 0.25f; },
       {"UpdateOptionsList({id: 10, type: 1, label: \"$INT_PANEL_interface_dimming;\", curValue: 0.25})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*this);
    // Compares the full list in order, so an extra row sent along with the changed ones fails the
    // case too. Supercruise must give rows 3, 5 and 6 in that order.
    EXPECT_EQ(Step(c.calls.size()), c.calls);
  }
}

TEST_F(OptionsPanelTest, ChoosingARowChangesWhatItShows) {
  // The handlers are called directly, with no tab message and no update, so each choice has to
  // take effect at once.
  FunctionsPage* page = panel->Page();
  page->OnComboOptionSelected(4);  // lights
  EXPECT_TRUE(control.headlightsOn);
  page->OnComboOptionSelected(1);  // landing gear
  EXPECT_TRUE(control.landingGearDown);
  // The row flips between two modes: the first choice goes from traditional to trailing, the
  // second goes back.
  page->OnComboOptionSelected(11);  // gunsight
  EXPECT_EQ(std::string(options.gunsight.Text()), "Bindings_TrailingGunsights");
  page->OnComboOptionSelected(11);
  EXPECT_EQ(std::string(options.gunsight.Text()), "Bindings_TraditionalGunsights");
  // The new scale goes to two places, the stored option and the sensors. Updating only one would
  // leave the display and the option apart.
  page->OnComboOptionSelected(12);  // sensor scale
  EXPECT_EQ(options.scale, 1u);
  EXPECT_EQ(sensors.mode, 1);
  page->OnComboOptionSelected(7);  // pre-flight checks
  page->OnComboOptionSelected(9);  // crimes against me
  EXPECT_TRUE(options.preflight);
  EXPECT_FALSE(options.reportCrimes);
  // None of these names is in bindings.toggles here, so choosing a row switches its state even
  // while the row would show the hold text.
  page->OnComboOptionSelected(2);  // cargo scoop
  page->OnComboOptionSelected(3);  // button up
  page->OnComboOptionSelected(5);  // flight assist
  EXPECT_EQ(bindings.on, (std::set<std::string>{"ToggleCargoScoop", "ToggleButtonUpInput", "ToggleFlightAssist"}));
  // The same rows are locked in supercruise. Flight assist was switched on just above and must
  // stay on, and rotational correction must not gain an entry.
  cruise.on = true;
  page->OnComboOptionSelected(5);
  page->OnComboOptionSelected(6);
  EXPECT_EQ(bindings.on.count("ToggleFlightAssist"), 1u) << "supercruise: flight assist stays";
  EXPECT_EQ(bindings.on.count("DisableRotationCorrectToggle"), 0u);
  // Ids run from 0 to 13, so -1 and 14 lie just outside the range. The calls only have to return.
  for (int32_t row : {-1, 14, 1000}) page->OnComboOptionSelected(row);  // rows that do not exist

  struct Case {
    float from;
    bool up;
    float to;
  };
  // A step is 0.1 and the result stays within 0 to 1: 0.95 up would give 1.05 and stops at 1, 0.05
  // down would give -0.05 and stops at 0, and 0.5 up gives 0.6.
  for (const Case& c : {Case{0.95f, true, 1.0f}, Case{0.05f, false, 0.0f}, Case{0.5f, true, 0.6f}}) {
    options.dimming = c.from;
    page->OnSliderOptionSelected(10, c.up);
    EXPECT_FLOAT_EQ(options.dimming, c.to);
  }
  options.dimming = 0.5f;
  page->OnSliderOptionSelected(4, true);
  EXPECT_FLOAT_EQ(options.dimming, 0.5f) << "only the dimming row slides";
}

TEST_F(OptionsPanelTest, SelfDestructNeedsTheShipUndockedAndAConfirmingRow) {
  FunctionsPage* page = panel->Page();
  docking.state = 5;
  page->OnNullOptionSelected(13);
  EXPECT_TRUE(Step(0).empty()) << "docked: no popup";
  // Undocking must not bring back the request refused above: the next step still expects no call.
  docking.state = 0;
  page->OnNullOptionSelected(12);
  EXPECT_TRUE(Step(0).empty()) << "not the self-destruct row";
  page->OnNullOptionSelected(13);
  EXPECT_EQ(Step(1), (std::vector<std::string>{
                         "ShowPopup({title: \"$INT_PANEL_self_destruct_popup_title;\", buttons: [{id: 0, label: "
                         "\"$INT_PANEL_self_destruct_cancel;\", type: 2, sourcePanel: 0}, {id: 1, label: "
                         "\"$INT_PANEL_self_destruct_confirm;\", type: 2, sourcePanel: 0}], state: 2})"}));
  // The movie reports the popup by the state number sent with it, 2 here and 1 for factions. That
  // tells the page what a popup row means: row 1 confirms here but picks the second candidate in
  // the faction popup.
  page->OnInternalOnPopup(2);
  page->OnInternalPopupRowSelected(0);
  EXPECT_FALSE(control.selfDestructRequest) << "cancel";
  // Cancelling leaves the page in the popup state, so the confirming row still works without a new
  // popup message.
  page->OnInternalPopupRowSelected(1);
  EXPECT_TRUE(control.selfDestructRequest);
}

TEST_F(OptionsPanelTest, TheFactionPopupListsTheCandidatesAndClosesWhenTheyChange) {
  FunctionsPage* page = panel->Page();
  page->OnComboOptionSelected(0);
  EXPECT_TRUE(Step(0).empty()) << "no candidates: no popup";
  factions.names = {"Alpha", "Beta"};
  page->OnComboOptionSelected(0);
  EXPECT_EQ(Step(1), (std::vector<std::string>{
                         "ShowPopup({title: \"$INT_PANEL_choose_faction;\", buttons: [{id: 0, label: \"Alpha\", type: "
                         "2, sourcePanel: 0}, {id: 1, label: \"Beta\", type: 2, sourcePanel: 0}], state: 1})"}));
  page->OnInternalOnPopup(1);
  page->OnInternalPopupRowSelected(1);
  // With two candidates the valid rows are 0 and 1. The page has to drop row 2 itself, since the
  // fake would record it and chosen would become {1, 2}.
  page->OnInternalPopupRowSelected(2);  // past the candidates
  EXPECT_EQ(factions.chosen, (std::vector<uint32_t>{1}));
  EXPECT_TRUE(Step(0).empty()) << "the same candidates";
  // Rows are chosen by index, so an open popup must not outlive the list it was built from.
  // Growing from two names to three closes it, and the new list is not sent in its place.
  factions.names.push_back("Gamma");
  EXPECT_EQ(Step(1), (std::vector<std::string>{"HidePopup()"}));
}

}  // namespace hud_options_panel_test
