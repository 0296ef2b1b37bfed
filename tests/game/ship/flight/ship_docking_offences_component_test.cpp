// Docking offences on a ship near the stand-in docking station: a kind's
// time rises while the ship offends and drains after, its levels post the
// warning and offence texts, commit the minor and major crimes and mark
// and clear the ship with the station's security; and which of the three
// kinds the ship's place and docking arrangement set.
#include "game/ship/flight/ship_docking_offences_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/station_security.h"
#include "game/interfaces/text_chat.h"
#include "game/stations/docking/standin_docking_station.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// The ship as the offences read it: its place, its docking (the station it
// is arranged with, landed or not, the pad it holds), its messages, its
// crimes and the approach controller.
class OffenceShipParts final : public ComponentBase,
                               public ILocation,
                               public IShipDocking,
                               public ITextChat,
                               public ICrimeAndLaw,
                               public IDockingComputer {
 public:
  static constexpr const char* kClassName = "ShipTestOffenceParts";
  OffenceShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ITextChat>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IDockingComputer>(registry, this, clearing);
  }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // IShipDocking.
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // An arrangement is always with the nearest station, since both answers come from the same
  // handle. Clearing `arranged` leaves FindNearestStation working, and that is how a ship can be
  // near a station without being expected there.
  GameObjectHandle GetStation() const override { return arranged ? nearest : GameObjectHandle(); }
  // Either output may be null. The result is false until MakeWorld sets `nearest`, which happens
  // after the ship is already live.
  bool FindNearestStation(GameObjectHandle* station, GameObjectHandle* bay) const override {
    if (station != nullptr) *station = nearest;
    if (bay != nullptr) *bay = nearest;
    return nearest.IsSet();
  }
  uint8_t GetAssignedPadIndex() const override { return padNumber; }
  // ITextChat.
  void SendTo(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  void SendToParticipants(int32_t, const oStringA&, const GameObjectHandle&) override {}
  // Entries read as the message kind, a space and the text, for example "6 $TrespassWarning;". The
  // two Send methods record nothing, so a text posted through them would not show up in `said`.
  void Deliver(const GameObjectHandle&, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    said.push_back(std::to_string(kind) + " " + text.Text());
  }
  // ICrimeAndLaw: docking crimes as "<kind> minor|major".
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  // The kind is kept as its number, so a minor trespass appears as "2 minor". Renumbering the
  // kinds would break the expected strings below.
  void OnDockingOffence(int32_t kind, bool major) override {
    crimes.push_back(std::to_string(kind) + (major ? " major" : " minor"));
  }
  // IDockingComputer.
  int32_t GetStatus() const override { return 0; }
  bool IsEngaged() const override { return engaged; }

  oMatrix44 transform = oMatrix44::Identity();
  GameObjectHandle nearest;
  bool arranged = false;
  bool landed = false;
  uint8_t padNumber = 0xFF;
  bool engaged = false;
  std::vector<std::string> said;
  std::vector<std::string> crimes;
};

// Counts calls and ignores which ship was passed, so the tests prove how often the station was
// told, not whom it was told about.
class StationSecurity final : public ComponentBase, public IStationSecurity {
 public:
  static constexpr const char* kClassName = "ShipTestStationSecurity";
  StationSecurity(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationSecurity>(registry, this, clearing);
  }
  void MarkOffender(const GameObjectHandle&) override { ++marked; }
  void ClearOffender(const GameObjectHandle&) override { ++cleared; }
  int marked = 0;
  int cleared = 0;
};

class DockingOffences : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    // Offence time moves in these tests only when this hub runs. It is registered before MakeWorld
    // so that it is already there when the ship goes live.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    // All three kinds share the same thresholds, but only trespass is given texts. Whole seconds
    // let the one-second steps land exactly on 5, 10 and 20, where the equality rule matters.
    for (DockingOffenceRule& rule : settings_.rules) {
      rule.warningTime = 5.0f;
      rule.minorTime = 10.0f;
      rule.majorTime = 20.0f;
    }
    settings_.rules[DockingOffence_Trespass].warningText = Text("TrespassWarning");
    settings_.rules[DockingOffence_Trespass].offenceText = Text("TrespassOffence");
  }
  void TearDown() override {
    // The rules hold bare pointers to these copies, so nothing may read a rule's text after this
    // loop.
    for (char* text : texts_) ResourceArena::Get()->Free(text);
    ShipWorld::TearDown();
  }
  // Copies the string, terminator included, into arena memory. The fixture owns the copy through
  // `texts_`, and the returned pointer stays good until TearDown.
  const char* Text(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(n, 4));
    std::memcpy(copy, text, n);
    texts_.push_back(copy);
    return copy;
  }
  // Builds the station first because the ship's parts need its handle. A test that changes a rule
  // must do so before calling this, as the settings are handed over while the ship prototype is
  // being put together. It returns void because a fatal gtest assertion is allowed only in a void
  // function.
  void MakeWorld() {
    ObjectPrototype& stationPrototype = NewPrototype("Station");
    EXPECT_TRUE(stationPrototype.AddComponent(oStringA(StandInDockingStation::kClassName)));
    EXPECT_TRUE(stationPrototype.AddComponent(oStringA(StationSecurity::kClassName)));
    station_ = MakeLive(stationPrototype);
    security_ = ComponentOf<StationSecurity>(station_);
    ObjectPrototype& shipPrototype = NewPrototype("Ship");
    EXPECT_TRUE(shipPrototype.AddComponent(oStringA(OffenceShipParts::kClassName)));
    EXPECT_TRUE(shipPrototype.AddComponentByKey(ShipDockingOffencesComponent::kClassKey, &settings_, sizeof settings_));
    ship_ = MakeLive(shipPrototype);
    parts_ = ComponentOf<OffenceShipParts>(ship_);
    parts_->nearest = station_;
    // Fetched through the interface rather than by component type, so this also checks that the
    // offences component registers IDockingOffences.
    offences_ = ship_.GetInterface<IDockingOffences>();
    ASSERT_NE(offences_, nullptr);
  }
  // The ship at a point of the station's frame (the station sits at the
  // origin): inside the interior, in the entrance, over pad 1, or outside.
  void PlaceAt(const oVector4& position) { parts_->transform.translation = SetW(position, 1.0f); }
  // These offsets carry w = 0; PlaceAt sets w to 1 when it writes them as a translation.
  static oVector4 Interior() { return oVector4(0.0f, 30.0f, 0.0f, 0.0f); }
  static oVector4 Entrance() { return oVector4(0.0f, 0.0f, 160.0f, 0.0f); }
  static oVector4 OverPadOne() { return oVector4(50.0f, 5.0f, 0.0f, 0.0f); }
  static oVector4 Outside() { return oVector4(0.0f, 0.0f, 1000.0f, 0.0f); }
  // One update of exactly 1 s, so n calls while offending from a fresh start give a time of
  // exactly n.
  void Second() {
    const float dt = 1.0f;
    hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  DockingOffenceSettings settings_;
  std::vector<char*> texts_;
  // The classes MakeWorld adds by name. The component under test is added by key instead and has
  // no entry here.
  ComponentType<OffenceShipParts> partsType_{OffenceShipParts::kClassName, 4};
  ComponentType<StationSecurity> securityType_{StationSecurity::kClassName, 4};
  ComponentType<StandInDockingStation> stationType_{StandInDockingStation::kClassName, 4};
  GameObjectHandle station_;
  GameObjectHandle ship_;
  // These three stay null until MakeWorld runs, and after a repeated call they refer to the newest
  // station and ship only.
  StationSecurity* security_ = nullptr;
  OffenceShipParts* parts_ = nullptr;
  IDockingOffences* offences_ = nullptr;
};

TEST_F(DockingOffences, LevelsRiseWithTimeAndEachCrossingActsOnce) {
  MakeWorld();
  PlaceAt(Interior());  // no arrangement: trespass
  struct Expect {
    int second;
    int32_t level;
    size_t said;
    size_t crimes;
    int marked;
  };
  // Each row shows the state after that many seconds, in pairs around a threshold. At 5 s the
  // level is still 1; at 6 s it is 2 and the warning is posted. At 11 s level 3 brings the minor
  // crime and the mark but no text. At 21 s level 4 brings the major crime and the offence text
  // without a second mark.
  const Expect expects[] = {{1, 1, 0, 0, 0},  {5, 1, 0, 0, 0},  {6, 2, 1, 0, 0},  {10, 2, 1, 0, 0},
                            {11, 3, 1, 1, 1}, {20, 3, 1, 1, 1}, {21, 4, 2, 2, 1}, {25, 4, 2, 2, 1}};
  int t = 0;
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.second);
    // `t` carries over from row to row, so the rows must stay in ascending order; an earlier
    // second placed later would run no updates and read the newer state.
    while (t < e.second) {
      Second();
      ++t;
    }
    EXPECT_TRUE(offences_->IsOffending(DockingOffence_Trespass));
    EXPECT_EQ(offences_->GetLevel(DockingOffence_Trespass), e.level);
    EXPECT_EQ(parts_->said.size(), e.said);
    EXPECT_EQ(parts_->crimes.size(), e.crimes);
    EXPECT_EQ(security_->marked, e.marked);
  }
  EXPECT_EQ(parts_->said, (std::vector<std::string>{"6 $TrespassWarning;", "6 $TrespassOffence;"}));
  EXPECT_EQ(parts_->crimes, (std::vector<std::string>{"2 minor", "2 major"}));
  // The remaining time stops at zero: 25 s against a major time of 20 s gives 0, not -5.
  EXPECT_FLOAT_EQ(offences_->GetTimeToMajor(DockingOffence_Trespass), 0.0f);
  EXPECT_FLOAT_EQ(offences_->GetMajorTime(DockingOffence_Trespass), 20.0f);
}

TEST_F(DockingOffences, ADrainingOffenceClearsOnceAtTheWarningTime) {
  MakeWorld();
  PlaceAt(Interior());
  // Seven seconds gives level 2, above the warning time of 5 s but short of the minor time of 10
  // s, so no crime is committed and security is not marked.
  for (int i = 0; i < 7; ++i) Second();
  ASSERT_TRUE(offences_->HasOffences());
  // Drops the warning posted on the way up, leaving only what draining posts for the checks below.
  parts_->said.clear();
  PlaceAt(Outside());
  Second();  // 6 s
  // The offence time is the part above the warning time: 7 s drained by one is 6 s, and 6 - 5 = 1.
  EXPECT_FLOAT_EQ(offences_->GetOffenceTime(DockingOffence_Trespass), 1.0f);
  EXPECT_TRUE(offences_->HasOffences());
  EXPECT_TRUE(parts_->said.empty());
  Second();  // 5 s: exactly the warning time no longer counts
  EXPECT_FLOAT_EQ(offences_->GetOffenceTime(DockingOffence_Trespass), 0.0f);
  EXPECT_FALSE(offences_->HasOffences());
  EXPECT_EQ(offences_->GetLevel(DockingOffence_Trespass), 1);
  EXPECT_EQ(parts_->said, std::vector<std::string>{"6 $DockingOffenceCleared;"});
  // Security is told to clear the ship even though it was never marked in this test, so clearing
  // follows from falling below level 2 and not from an earlier mark.
  EXPECT_EQ(security_->cleared, 1);
  // Five seconds empty the remaining time and the sixth runs at zero, which shows that reaching
  // level 0 posts and clears nothing more.
  for (int i = 0; i < 6; ++i) Second();
  EXPECT_EQ(offences_->GetLevel(DockingOffence_Trespass), 0);
  EXPECT_EQ(parts_->said.size(), 1u);
  EXPECT_EQ(security_->cleared, 1);
}

TEST_F(DockingOffences, AJumpPastMinorCommitsOnlyTheMajorCrime) {
  // No offence text: the jump from below 2 posts the warning text instead.
  settings_.rules[DockingOffence_Trespass].offenceText = nullptr;
  MakeWorld();
  PlaceAt(Interior());
  // A single 25 s step goes from level 0 straight to 4. The minor crime and the mark belong to
  // arriving at level 3, so neither happens here.
  const float dt = 25.0f;
  hubC_.Run(&dt);
  EXPECT_EQ(offences_->GetLevel(DockingOffence_Trespass), 4);
  EXPECT_EQ(parts_->crimes, std::vector<std::string>{"2 major"});
  EXPECT_EQ(security_->marked, 0);
  EXPECT_EQ(parts_->said, std::vector<std::string>{"6 $TrespassWarning;"});
}

TEST_F(DockingOffences, ThePlaceAndTheArrangementChooseTheKind) {
  struct Case {
    const char* name;
    oVector4 position;
    bool arranged;
    bool landed;
    uint8_t padNumber;
    bool airlock, pad, trespass;
  };
  // No row sets more than one kind. The entrance counts as trespass without an arrangement and as
  // blocking the airlock with one. Over pad 1, a ship holding pad 0 offends, while holding pad 1
  // or having landed excuses it.
  const Case cases[] = {
      {"inside without an arrangement", Interior(), false, false, 0xFF, false, false, true},
      {"in the entrance without one", Entrance(), false, false, 0xFF, false, false, true},
      {"in the entrance with one", Entrance(), true, false, 0xFF, true, false, false},
      {"over another ship's pad", OverPadOne(), true, false, 0, false, true, false},
      {"landed on it", OverPadOne(), true, true, 0, false, false, false},
      {"over the pad it holds", OverPadOne(), true, false, 1, false, false, false},
      {"far outside", Outside(), false, false, 0xFF, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh station and ship for each case, so no flag or time is left over from the previous
    // row.
    MakeWorld();
    StandInDockingStation* station = ComponentOf<StandInDockingStation>(station_);
    // Pad 1 belongs to someone else in every row, including the one where the ship holds it. That
    // row passes on the assigned pad number alone, not on the owner.
    station->Pad(1).SetOwner(station_);  // some other owner
    parts_->arranged = c.arranged;
    parts_->landed = c.landed;
    parts_->padNumber = c.padNumber;
    PlaceAt(c.position);
    // The flags are worked out during an update, so moving the ship has no effect on IsOffending
    // until one has run.
    Second();
    EXPECT_EQ(offences_->IsOffending(DockingOffence_BlockingAirlock), c.airlock);
    EXPECT_EQ(offences_->IsOffending(DockingOffence_BlockingLandingPad), c.pad);
    EXPECT_EQ(offences_->IsOffending(DockingOffence_Trespass), c.trespass);
  }
}

TEST_F(DockingOffences, TheFlagsHoldWhileTheApproachControllerFlies) {
  MakeWorld();
  PlaceAt(Interior());
  Second();
  // From here the place is no longer judged: the ship is far outside, yet the trespass flag stays
  // and its time keeps rising, 1 s before and 2 s after, to 3. Had the flag dropped, the time
  // would have drained instead.
  parts_->engaged = true;
  PlaceAt(Outside());
  Second();
  Second();
  EXPECT_TRUE(offences_->IsOffending(DockingOffence_Trespass));
  EXPECT_FLOAT_EQ(offences_->GetTime(DockingOffence_Trespass), 3.0f);
}

TEST(DockingOffenceLevels, EqualToAThresholdStaysBelowIt) {
  DockingOffenceRule rule;
  rule.warningTime = 5.0f;
  rule.minorTime = 10.0f;
  rule.majorTime = 20.0f;
  const struct {
    float time;
    int32_t level;
  } cases[] = {{0.0f, 0}, {0.01f, 1}, {5.0f, 1}, {5.01f, 2}, {10.0f, 2}, {20.0f, 3}, {20.5f, 4}};
  // Any time above zero is at least level 1, and each threshold must be exceeded to go up: 5.0
  // gives 1, 5.01 gives 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(ShipDockingOffencesComponent::LevelOf(c.time, rule), c.level);
  }
  // Equal thresholds skip levels.
  rule.minorTime = 5.0f;
  // With warning and minor both at 5 s, a time of 6 s is past both and reads 3; level 2 cannot
  // occur under such a rule.
  EXPECT_EQ(ShipDockingOffencesComponent::LevelOf(6.0f, rule), 3);
}

}  // namespace
