/*
 * Drives a HudAlertsPanel with hand-set ship state and compares the exact calls it makes on the
 * InfoPanel movie, the sounds it posts and the levels it passes on. The fixture gives the panel
 * pointers to small fakes, so a test changes a plain field and then calls Lamps, which runs one
 * update and returns the calls other than messages. Messages met on the way collect in shown_
 * until Drain has run the queue empty and hands them back. A test calls Lamps once first to take
 * the burst that follows a binding; from then on it can expect changes alone.
 */
#include "game/hud/hud_alerts_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/audio_target_events.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/g_force.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_danger_state.h"
#include "game/interfaces/supercruise.h"
#include "src/core/diagnostics/report_channel.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_alerts_panel_test {

// The obstruction state ends up in the navigation lamp and the proximity state in the proximity
// lamp; both start at 0, the value of an unlit lamp.
struct Levels final : IProximityWarnings {
  oVector3d GetObstructionPoint() const override { return oVector3d(); }
  int32_t GetObstructionState() const override { return navigation; }
  int32_t GetProximityState() const override { return proximity; }
  int32_t navigation = 0, proximity = 0;
};
struct Danger final : IShipDangerState {
  bool IsInDanger() const override { return danger; }
  bool danger = false;
};
struct Contacts final : ISensorContacts {
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  bool IsMissileIncoming() const override { return missile; }
  bool missile = false;
};
struct GForce final : IGForce {
  // Derived from the level so that the two getters cannot contradict each other: active means
  // level 2, the level at which the tests expect the pilot to black out.
  bool IsActive() const override { return level == 2; }
  int32_t GetWarningLevel() const override { return level; }
  int32_t level = 0;
};
// Delivers for real instead of recording, so a test can see whether the panel has registered
// itself and taken itself off again.
struct Hub final : IShipMessages {
  void Broadcast(int32_t channel, const oStringA& message) override {
    // Delivery is synchronous and walks the live vector, so a listener must not add or remove
    // listeners from within OnShipMessage.
    for (IShipMessageListener* l : listeners) l->OnShipMessage(channel, message);
  }
  void AddListener(IShipMessageListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IShipMessageListener* listener) override {
    // The listener must be registered, because erase needs an iterator to an existing element.
    listeners.erase(std::find(listeners.begin(), listeners.end(), listener));
  }
  std::vector<IShipMessageListener*> listeners;
};
struct Cruise final : ISupercruise {
  bool IsSupercruising() const override { return on; }
  bool on = false;
};
struct Cockpit final : ICockpit {
  bool IsBreached() const override { return breached; }
  bool breached = false;
};
struct Oxygen final : IOxygenSupply {
  int32_t GetState() const override { return state; }
  float GetRemainingSeconds() const override { return seconds; }
  // State 1 is working life support and 0 is failing. With these defaults the first update reports
  // alarm 0 and a failure time of 0, despite the 600 seconds.
  int32_t state = 1;
  float seconds = 600.0f;
};
// All four setters write to one list, so a comparison also checks the order in which the panel
// reports them.
struct Conditions final : CockpitAlertConditions {
  void SetMissileState(int32_t v) override { told.push_back("missile " + std::to_string(v)); }
  void SetNavigationLevel(int32_t v) override { told.push_back("navigation " + std::to_string(v)); }
  void SetProximityLevel(int32_t v) override { told.push_back("proximity " + std::to_string(v)); }
  void SetGForceState(int32_t v) override { told.push_back("g " + std::to_string(v)); }
  std::vector<std::string> told;
};
struct Audio final : IAudioEvents {
  void PostOnTarget(const char* event, const char* target) override {
    // Event and target are joined, as in "MessageInfo_b@InfoData", so one comparison covers both.
    posted.push_back(std::string(event) + "@" + target);
  }
  std::vector<std::string> posted;
};
class Input final : public IInputManager {
 public:
  // The record exists from the start, which lets a test set its value directly without asking for
  // the control by name.
  Input() : control(InputControlRef::NewRecord(oStringA("FlightAssistFinal"), nullptr)) {}
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override {
    // Every name gets the same record, so the list of names is the sole proof of which control the
    // panel wanted and how often it looked it up.
    asked.push_back(name);
    return control;
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlRef control;
  ControlGroupTable::Map groups;
  std::vector<std::string> asked;
};

class HudAlertsTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A fatal assertion in a called function returns from that function alone; this wrapper stops
    // the set-up here as well.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("InfoPanel");
    info = GetHudPanelProxies(*this).info;
    ASSERT_NE(info, nullptr);
    sources.params = &params;
    sources.input = &input;
    sources.audio = &audio;
    sources.alertLevels = &levels;
    sources.danger = &danger;
    sources.contacts = &contacts;
    sources.gForce = &gForce;
    sources.messages = &hub;
    sources.supercruise = &cruise;
    sources.cockpit = &cockpit;
    sources.conditions = &conditions;
    // Reads hasOxygen when it is called, not when it is built, so a test can take the module away
    // after the panel has been made.
    sources.lifeSupport = [this]() -> const IOxygenSupply* { return hasOxygen ? &oxygen : nullptr; };
    panel = std::make_unique<HudAlertsPanel>(sources);
    panel->Bind(nullptr, nullptr, info);
  }
  void TearDown() override {
    // The panel goes first, while the fakes and the opened movie panel it was bound to still
    // exist.
    panel.reset();
    info = nullptr;
    HudTest::TearDown();
  }
  // The lamp calls (everything but the messages) of one update; messages
  // shown on the way are kept for Drain.
  std::vector<std::string> Lamps(float elapsed = 0.0f) {
    panel->Update(elapsed);
    std::vector<std::string> out;
    for (std::string& call : Calls(0)) {
      if (call.find(".AddMessage(") != std::string::npos) {
        // Cuts off "InfoPanel.", which is ten characters long, so "InfoPanel.SetMissileAlert(0)"
        // is compared as "SetMissileAlert(0)".
        shown_.push_back(call.substr(10));
      } else {
        out.push_back(call.substr(10));
      }
    }
    return out;
  }
  // Updates until the queue is empty; the messages shown since the last
  // drain.
  std::vector<std::string> Drain() {
    // Half a second covers the longest gap between two messages, so each update releases one and a
    // full queue of 64 needs 64 updates. The limit of 200 ends the loop if the queue never
    // empties.
    for (int i = 0; i < 200 && panel->QueuedCount() > 0; ++i) panel->Update(0.5f);
    // Collects the calls of the updates above and throws the lamp calls away, so a test that cares
    // about lamps has to call Lamps before Drain.
    Lamps();
    std::vector<std::string> out;
    out.swap(shown_);
    return out;
  }

  GenericParamTable params;
  Input input;
  Audio audio;
  Levels levels;
  Danger danger;
  Contacts contacts;
  GForce gForce;
  Hub hub;
  Cruise cruise;
  Cockpit cockpit;
  Oxygen oxygen;
  bool hasOxygen = true;
  Conditions conditions;
  HudAlertSources sources;
  InfoPanelProxy* info = nullptr;
  // Declared after the fakes it points to, so that destruction in reverse order would also take
  // the panel down before them.
  std::unique_ptr<HudAlertsPanel> panel;
  std::vector<std::string> shown_;
};

TEST_F(HudAlertsTest, AfterABindingEveryLampIsSentOnceThenOnlyChanges) {
  // Zeros are sent too: after a binding the movie's state counts as unknown, so nothing is skipped
  // for being at its default.
  EXPECT_EQ(Lamps(), (std::vector<std::string>{"SetNavigationAlert(0)", "SetFlightAlert(0)", "SetProximityAlert(0)",
                                               "SetMissileAlert(0)", "SetGForceAlert(0)", "SetLifeSupportAlarm(0)",
                                               "SetLifeSupportFailureIn(0)", "SetDangerIndicatorVisible(0)"}));
  // Four of the lamps are also reported to the conditions, with missile ahead of g-force. The
  // flight, life support and danger lamps are not.
  EXPECT_EQ(conditions.told, (std::vector<std::string>{"navigation 0", "proximity 0", "missile 0", "g 0"}));
  EXPECT_TRUE(Lamps().empty());
  levels.navigation = 2;
  levels.proximity = 1;
  danger.danger = true;
  // The flight-assist control at 1 is what raises the flight alert expected below.
  input.control->value = 1.0f;
  EXPECT_EQ(Lamps(), (std::vector<std::string>{"SetNavigationAlert(2)", "SetFlightAlert(1)", "SetProximityAlert(1)",
                                               "SetDangerIndicatorVisible(1)"}));
  // No flight-assist alert in supercruise.
  cruise.on = true;
  EXPECT_EQ(Lamps(), (std::vector<std::string>{"SetFlightAlert(0)"}));
  // One lookup has served four updates, so the panel keeps the control it was given.
  EXPECT_EQ(input.asked, (std::vector<std::string>{"FlightAssistFinal"}));

  // A new binding sends them all again.
  panel->Unbind();
  panel->Bind(nullptr, nullptr, info);
  // Values that have not changed since the last update, such as navigation 2, are counted here as
  // well.
  EXPECT_EQ(Lamps().size(), 8u);
}

TEST_F(HudAlertsTest, GForceChangesShowTheirLampAndMessages) {
  Lamps();
  ASSERT_TRUE(Drain().empty());
  struct Step {
    int32_t level;
    std::vector<std::string> lamps;
    std::vector<std::string> messages;
  };
  // The lamp value is not the level: level 2 lights lamp 1 and level 1 lights lamp 2. Going from 2
  // to 1 both enters the limit warning and ends the blackout, hence two messages. Staying at 1
  // gives nothing, and falling to 0 clears the lamp without a message.
  const Step steps[] = {
      {2,
       {"SetGForceAlert(1)"},
       {"AddMessage({priority: 0, message: \"PILOT LOST CONSCIOUSNESS\", shortMessage: \"\"})"}},
      {1,
       {"SetGForceAlert(2)"},
       {"AddMessage({priority: 1, message: \"EXCEEDING G-FORCE LIMITS\", shortMessage: \"\"})",
        "AddMessage({priority: 0, message: \"PILOT REGAINED CONSCIOUSNESS\", shortMessage: \"\"})"}},
      {1, {}, {}},
      {0, {"SetGForceAlert(0)"}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.level);
    gForce.level = step.level;
    EXPECT_EQ(Lamps(), step.lamps);
    EXPECT_EQ(Drain(), step.messages);
  }
  // Three messages, three sounds, in the same order. The message of priority 1 has the malfunction
  // sound and the two of priority 0 the plain one.
  EXPECT_EQ(audio.posted, (std::vector<std::string>{"MessageInfo_b@InfoData", "WarningMalfunction_b@InfoData",
                                                    "MessageInfo_b@InfoData"}));
}

TEST_F(HudAlertsTest, TheMissileWarningIsQueuedOnlyAsTheMissileComes) {
  Lamps();
  contacts.missile = true;
  EXPECT_EQ(Lamps(), (std::vector<std::string>{"SetMissileAlert(2)"}));
  // The missile is still coming, but neither the lamp nor the message repeats; the change from
  // false to true is what counts.
  EXPECT_EQ(Lamps(), std::vector<std::string>{});
  EXPECT_EQ(
      Drain(),
      (std::vector<std::string>{"AddMessage({priority: 2, message: \"$WARNING_missile;\", shortMessage: \"\"})"}));
  // A single alarm, although several updates ran with the missile present, and it goes to
  // OtherData where the g-force sounds go to InfoData.
  EXPECT_EQ(audio.posted, (std::vector<std::string>{"AlarmIncomingMissle_b@OtherData"}));
  EXPECT_EQ(conditions.told.back(), "missile 2");
}

TEST_F(HudAlertsTest, LifeSupportAlarmsWhileTheOxygenRunsDown) {
  Lamps();
  struct Case {
    const char* name;
    bool hasOxygen;
    int32_t state;
    bool breached;
    float seconds;
    std::vector<std::string> lamps;
  };
  // Each case lists just what differs from the case before it, so the order matters. The stronger
  // alarm starts at exactly 30 s: 30.01 gives 1 and 30 gives 2. At 20 s the alarm stays 2 and the
  // time alone is sent, and -5 is raised to 0. A breach starts the countdown even with working
  // life support, while a missing module silences everything, breach included.
  const Case cases[] = {
      {"failing, 30.01 s", true, 0, false, 30.01f, {"SetLifeSupportAlarm(1)", "SetLifeSupportFailureIn(30.01)"}},
      {"failing, 30 s", true, 0, false, 30.0f, {"SetLifeSupportAlarm(2)", "SetLifeSupportFailureIn(30)"}},
      {"failing, 20 s", true, 0, false, 20.0f, {"SetLifeSupportFailureIn(20)"}},
      {"failing, -5 s", true, 0, false, -5.0f, {"SetLifeSupportFailureIn(0)"}},
      {"working", true, 1, false, 100.0f, {"SetLifeSupportAlarm(0)", "SetLifeSupportFailureIn(0)"}},
      {"breached", true, 1, true, 100.0f, {"SetLifeSupportAlarm(1)", "SetLifeSupportFailureIn(100)"}},
      {"no module", false, 0, true, 10.0f, {"SetLifeSupportAlarm(0)", "SetLifeSupportFailureIn(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hasOxygen = c.hasOxygen;
    oxygen.state = c.state;
    cockpit.breached = c.breached;
    oxygen.seconds = c.seconds;
    EXPECT_EQ(Lamps(), c.lamps);
  }
}

TEST_F(HudAlertsTest, OnlyScenarioBoundsWarningOneRaisesTheLeavingMessage) {
  Lamps();
  // The pointer leads into the table the panel reads, so writing through it changes the parameter
  // for the next update.
  int32_t* bounds = params.GetOrInsertInt("ScenarioBoundsWarning");
  ASSERT_NE(bounds, nullptr);
  // Values on both sides of 1 show that the test is for exactly 1, not for any nonzero or positive
  // value.
  for (int32_t value : {2, -1, 0}) {
    *bounds = value;
    panel->Update(0.0f);
    // A message shown within the update itself would also leave the count at 0, but it would then
    // turn up in the Drain below.
    EXPECT_EQ(panel->QueuedCount(), 0u) << value;
  }
  *bounds = 1;
  // The warning has no lamp. The value stays 1 during the updates of Drain too, yet one message
  // comes out.
  EXPECT_TRUE(Lamps().empty());
  EXPECT_EQ(
      Drain(),
      (std::vector<std::string>{"AddMessage({priority: 2, message: \"$LEAVING_SCENARIO;\", shortMessage: \"\"})"}));
}

TEST_F(HudAlertsTest, PostedMessagesAndMalfunctionsReachTheQueueWhileBound) {
  Lamps();
  // Channel 3 becomes priority 3. Channels 5 and -1 lie outside the accepted range and are dropped
  // without a trace.
  hub.Broadcast(3, oStringA("$DOCKING_granted;"));
  hub.Broadcast(5, oStringA("$ignored;"));
  hub.Broadcast(-1, oStringA("$ignored;"));
  // Kind 2 has a long text of its own and the generic one as short text. Kinds 13 and 99 use the
  // generic text for both, and a null name becomes an empty one. The name goes in unescaped, so
  // its semicolon survives.
  panel->ShowMalfunction(2, "Laser;#1");
  panel->ShowMalfunction(13, "Pylon");
  panel->ShowMalfunction(99, nullptr);
  EXPECT_EQ(Drain(), (std::vector<std::string>{
                         "AddMessage({priority: 3, message: \"$DOCKING_granted;\", shortMessage: \"\"})",
                         "AddMessage({priority: 2, message: \"$MALFUNCTION_overheating:#hardpoint_name=Laser;#1;\", "
                         "shortMessage: \"$MALFUNCTION_generic:#hardpoint_name=Laser;#1;\"})",
                         "AddMessage({priority: 2, message: \"$MALFUNCTION_generic:#hardpoint_name=Pylon;\", "
                         "shortMessage: \"$MALFUNCTION_generic:#hardpoint_name=Pylon;\"})",
                         "AddMessage({priority: 2, message: \"$MALFUNCTION_generic:#hardpoint_name=;\", "
                         "shortMessage: \"$MALFUNCTION_generic:#hardpoint_name=;\"})",
                     }));
  EXPECT_EQ(audio.posted.front(), "MessageInfoPositive_b@InfoData");

  // Unbound, the hub no longer reaches the panel; what is queued stays.
  panel->ShowMessage(0, oStringA("$kept;"));
  panel->Unbind();
  EXPECT_TRUE(hub.listeners.empty());
  hub.Broadcast(0, oStringA("$lost;"));
  // The count of 1 covers both halves: the queued message outlived the unbinding and the later
  // broadcast was not added.
  EXPECT_EQ(panel->QueuedCount(), 1u);
  panel->Bind(nullptr, nullptr, info);
  // Binding again registers the panel once, not a second time beside an old entry.
  EXPECT_EQ(hub.listeners.size(), 1u);
  Lamps();
  EXPECT_EQ(Drain(), (std::vector<std::string>{"AddMessage({priority: 0, message: \"$kept;\", shortMessage: \"\"})"}));
}

TEST_F(HudAlertsTest, MessagesLeaveOneAtATimeFasterWhileMoreAreQueued) {
  Lamps();
  // Updates of 1/32 s: after the first, the gap is 0.5 s divided by the
  // number still queued, in whole updates.
  for (int i = 0; i < 5; ++i) panel->ShowMessage(0, oStringA::FromFormat("$m%d;", i));
  std::vector<int> shownAt;
  size_t queued = panel->QueuedCount();
  for (int update = 0; update < 100 && queued > 0; ++update) {
    // 1/32 is exact in binary, so the summed time has no rounding error that could move a message
    // to a neighbouring update.
    panel->Update(1.0f / 32.0f);
    if (panel->QueuedCount() < queued) shownAt.push_back(update);
    queued = panel->QueuedCount();
  }
  // The first leaves at once. With 4 left the gap is 0.125 s, or 4 updates, giving 4. With 3 left
  // it is 5.33 updates, rounded up to 6, giving 10. With 2 left it is 8, giving 18, and with 1
  // left 16, giving 34.
  EXPECT_EQ(shownAt, (std::vector<int>{0, 4, 10, 18, 34}));
}

TEST_F(HudAlertsTest, TheQueueKeepsTheNewestSixtyFourMessages) {
  Lamps();
  ReportChannel channel;
  // The channel under test is a local object, so the one installed before has to be put back ahead
  // of the end of the test.
  ReportChannel* const before = GetReportChannel();
  InstallReportChannel(&channel);
  ReportCapture capture;
  ASSERT_TRUE(channel.SetCapture(&capture));
  auto dropNotes = [&capture] {
    size_t notes = 0;
    for (uint32_t i = 0; i < capture.Count(); ++i) {
      // The comparison adds 1 for each report that contains the text and 0 for the others.
      notes += std::string(capture.At(i).text.Text()).find("the oldest dropped") != std::string::npos;
    }
    return notes;
  };
  // Six more than fit, so $m0 to $m5 are pushed out.
  for (int i = 0; i < 70; ++i) panel->ShowMessage(0, oStringA::FromFormat("$m%d;", i));
  EXPECT_EQ(panel->QueuedCount(), HudAlertsPanel::kMaxQueued);
  EXPECT_EQ(dropNotes(), 1u);  // once per binding
  panel->Unbind();
  panel->Bind(nullptr, nullptr, info);
  panel->ShowMessage(0, oStringA("$m70;"));
  // The new binding allows one more note, which $m70 uses up by pushing out $m6. The next message
  // pushes out $m7 silently.
  EXPECT_EQ(dropNotes(), 2u);
  panel->ShowMessage(0, oStringA("$m71;"));
  EXPECT_EQ(dropNotes(), 2u);
  // Detached before the capture and the channel go out of scope, since the channel has been given
  // a pointer to the capture.
  channel.SetCapture(nullptr);
  InstallReportChannel(before);
  EXPECT_EQ(panel->QueuedCount(), HudAlertsPanel::kMaxQueued);
  const std::vector<std::string> shown = Drain();
  ASSERT_EQ(shown.size(), 64u);
  // 72 messages were posted and 64 are kept, so the first eight are gone and $m8 is the oldest
  // left.
  EXPECT_EQ(shown.front(), "AddMessage({priority: 0, message: \"$m8;\", shortMessage: \"\"})");
  EXPECT_EQ(shown.back(), "AddMessage({priority: 0, message: \"$m71;\", shortMessage: \"\"})");
}

}  // namespace hud_alerts_panel_test
