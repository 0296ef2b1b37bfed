// The rig's messages on attached ship objects: the action table, the value
// and paint-job readings, each scripted ship action on a ship's interfaces,
// the messages to the rig itself and the heat-vent pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cameras/cinematic_module.h"
#include "game/cameras/cinematic_rig_component.h"
#include "game/cameras/cinematic_rig_messages.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_customisation.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/trail_service.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

// A ship that records what the scripted actions do to it.
class FakeShip final : public ComponentBase,
                       public IShipControl,
                       public ISpaceShip,
                       public IDamageable,
                       public IShipCustomisation {
 public:
  // The name under which the fixture registers this type and adds it to the prototype.
  static constexpr const char* kClassName = "RigMessageTestShip";
  FakeShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Each interface the handler may ask a ship for has to be listed here. The clearing flag is
  // passed straight on, so one list serves both directions and cannot drift apart.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IDamageable>(registry, this, clearing);
    RegisterInterface<IShipCustomisation>(registry, this, clearing);
  }
  // IShipControl
  bool IsFlownByLocalPlayer() const override { return false; }
  // ISpaceShip
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // Records the immunity as received, which is the opposite of the AllowDamage value in the
  // message.
  void SetDamageImmune(bool value) override { immunity.push_back(value); }
  // IDamageable
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override {
    // The dose and vectors are copied, since the references need not outlive the call. The hit
    // record is read as it arrives, before anything could fill it in.
    doses.push_back({position, direction, opposite, dose, partName, hit.first, hit.source.IsSet()});
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  // IShipCustomisation
  void ApplyPaintJob(const oStringA& job, const oStringA& variant, bool atOnce) override {
    // Folds the three arguments into one text, for example "RedStripe|Blue|at once", so one
    // comparison checks job, variant and timing together.
    paintJobs.push_back(std::string(job.Text()) + "|" + variant.Text() + (atOnce ? "|at once" : "|swept"));
  }
  void Customise(ComponentBase*, const oStringA&, bool, bool, bool, bool, bool, bool, bool, bool, bool,
                 const oStringA&) override {}
  void ApplyWarzoneName(ComponentBase*) override {}
  const oStringA& GetPaintJob() const override { return noPaintJob; }
  // A member, because GetPaintJob returns a reference that must stay valid after the call.
  oStringA noPaintJob;

  // One recorded ApplyDoseAt call. The hit record is reduced to its first word and whether it had
  // a source, which is enough to see that it came in empty.
  struct Dose {
    oVector4 position, direction, opposite;
    DamageInfo dose;
    uint16_t partName;
    uint32_t hitWord;
    bool hasSource;
  };
  std::vector<bool> immunity;
  std::vector<Dose> doses;
  std::vector<std::string> paintJobs;
};

class FakeTrails final : public ITrailService {
 public:
  void ResetAll() override { ++resets; }
  int resets = 0;
};

// Gives each test one live ship attached under the name "Wing" and a handler working on that
// attachment map.
class RigMessages : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    // The base world comes up first, then the cinematic module, then the rig module. TearDown
    // undoes them in the reverse order.
    RegisterCinematicModule();
    RegisterCinematicRigModule();
    prototype_ = &NewPrototype("RigMessageShip");
    ASSERT_TRUE(prototype_->AddComponent(oStringA(FakeShip::kClassName)));
    wingHandle_ = MakeLive(*prototype_);
    wing_ = ComponentOf<FakeShip>(wingHandle_);
    // A fatal failure here keeps gtest from running the test body, so the tests can use wing_
    // without checking it.
    ASSERT_NE(wing_, nullptr);
    attachments_[oStringA("Wing")] = wingHandle_;
  }
  void TearDown() override {
    // The map holds a handle to the ship too, so both it and wingHandle_ are dropped before the
    // modules and the world go down.
    attachments_.clear();
    wingHandle_.Reset();
    UnregisterCinematicRigModule();
    UnregisterCinematicModule();
    CameraWorld::TearDown();
  }

  // Constructed with the fixture, so the type exists before SetUp adds a component by its class
  // name.
  ComponentType<FakeShip> shipType_{FakeShip::kClassName, 4};
  ObjectPrototype* prototype_ = nullptr;
  GameObjectHandle wingHandle_;
  // A plain pointer into the object behind wingHandle_, good for as long as that ship exists.
  FakeShip* wing_ = nullptr;
  CinematicRigMessageHandler::Attachments attachments_;
  // Must be declared after attachments_, because members are built in declaration order. It works
  // on that map itself, not on a copy: "Wing" is added after the handler is built and is still
  // found.
  CinematicRigMessageHandler handler_{attachments_};
};

TEST(RigMessageValues, OnlyTrueOneAndOnReadAsTrueInAnyCase) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Anything outside the three accepted words reads as false, not as an error. The whole text has
  // to match: " true" fails for its blank and "10" although it starts with 1.
  const Case cases[] = {{"true", true}, {"True", true}, {"TRUE", true},   {"1", true},      {"on", true},
                        {"ON", true},   {"yes", false}, {"2", false},     {"false", false}, {"0", false},
                        {"off", false}, {"", false},    {nullptr, false}, {" true", false}, {"10", false}};
  for (const Case& c : cases) EXPECT_EQ(ParseBool(c.text), c.expected) << (c.text ? c.text : "<null>");
}

TEST(RigMessageValues, APaintJobValueSplitsAtItsFirstSlashWithoutBlanks) {
  struct Case {
    const char* value;
    const char* job;
    const char* variant;
  };
  // Without a slash the whole value serves as both job and variant, so "Plain" gives "Plain"
  // twice. With one, either side may be empty: "/Blue" has no job and "Red/" no variant. Blanks go
  // from the inside as well as the ends, so " Dark  Ice / Night " gives "DarkIce" and "Night", and
  // later slashes stay in the variant.
  const Case cases[] = {{"Red Stripe/Blue", "RedStripe", "Blue"},
                        {"Plain", "Plain", "Plain"},
                        {" Dark  Ice / Night ", "DarkIce", "Night"},
                        {"A/B/C", "A", "B/C"},
                        {"/Blue", "", "Blue"},
                        {"Red/", "Red", ""},
                        {"", "", ""}};
  for (const Case& c : cases) {
    oStringA job;
    oStringA variant;
    SplitPaintJob(c.value, &job, &variant);
    EXPECT_STREQ(job.Text(), c.job) << c.value;
    EXPECT_STREQ(variant.Text(), c.variant) << c.value;
  }
}

TEST(RigActionTable, NamesAreExactAndLiveFromStartUpToShutdown) {
  // A plain TEST without the fixture, so no module is running here. It also relies on earlier
  // tests having shut theirs down.
  EXPECT_EQ(LookupAction("DeployHardpoints"), RigShipAction::kNone);  // no module yet
  RegisterCinematicModule();
  RegisterCinematicRigModule();
  const std::pair<const char*, RigShipAction> names[] = {
      {"DeployHardpoints", RigShipAction::kDeployHardpoints},
      {"FirePrimaryWeapon", RigShipAction::kFirePrimaryWeapon},
      {"FireSecondaryWeapon", RigShipAction::kFireSecondaryWeapon},
      {"LowerCargoScoop", RigShipAction::kLowerCargoScoop},
      {"LowerLandingGear", RigShipAction::kLowerLandingGear},
      {"OpenCargoDoors", RigShipAction::kOpenCargoDoors},
      {"AllowDamage", RigShipAction::kAllowDamage},
      {"ExplodeShip", RigShipAction::kExplodeShip},
      {"ChangePaintJob", RigShipAction::kChangePaintJob},
      {"ActivateBoost", RigShipAction::kActivateBoost},
      {"deployhardpoints", RigShipAction::kNone},
      {"DeployHardpoints ", RigShipAction::kNone},
      {"", RigShipAction::kNone},
      {nullptr, RigShipAction::kNone},
  };
  // Case and trailing blanks count for action names, unlike the values read by ParseBool and the
  // messages sent to the rig itself.
  for (const auto& [name, action] : names) EXPECT_EQ(LookupAction(name), action) << (name ? name : "<null>");
  UnregisterCinematicRigModule();
  UnregisterCinematicModule();
  EXPECT_EQ(LookupAction("ExplodeShip"), RigShipAction::kNone);
}

TEST_F(RigMessages, EachSwitchActionSetsItsControlFlagFromTheValue) {
  struct Case {
    const char* message;
    // A pointer to member lets one loop check every flag; in control.*c.flag the c.flag part is
    // evaluated first.
    bool IShipControl::*flag;
  };
  const Case cases[] = {
      {"DeployHardpoints", &IShipControl::hardpointsDeployed},
      {"FirePrimaryWeapon", &IShipControl::firePrimary},
      {"FireSecondaryWeapon", &IShipControl::fireSecondary},
      {"LowerCargoScoop", &IShipControl::cargoScoopLowered},
      {"LowerLandingGear", &IShipControl::landingGearDown},
      {"OpenCargoDoors", &IShipControl::cargoBayDoorsOpen},
      {"ActivateBoost", &IShipControl::boostInput},
  };
  IShipControl& control = *wing_;
  for (const Case& c : cases) {
    handler_.OnMessage("Wing", c.message, "On");
    EXPECT_TRUE(control.*c.flag) << c.message;
    // "yes" is not one of the true words, yet it is not ignored either: it reads as false and
    // clears the flag.
    handler_.OnMessage("Wing", c.message, "yes");
    EXPECT_FALSE(control.*c.flag) << c.message;
    // Sets the flag first, so the empty message that follows would be noticed if it were read as
    // false.
    handler_.OnMessage("Wing", c.message, "1");
    handler_.OnMessage("Wing", c.message, "");  // an empty value does nothing
    EXPECT_TRUE(control.*c.flag) << c.message;
    // Leaves the flag clear for the checks after the loop, where landingGearDown must still be
    // false after two ignored messages.
    handler_.OnMessage("Wing", c.message, "false");
  }
  // Lower case is not an action; a target that is no attachment is ignored.
  handler_.OnMessage("Wing", "lowerlandinggear", "true");
  handler_.OnMessage("Escort", "LowerLandingGear", "true");
  EXPECT_FALSE(control.landingGearDown);
  // None of the switch actions touches the heat sink; that is left to ApplyHeatVents.
  EXPECT_FALSE(control.heatSinkHeld);
}

TEST_F(RigMessages, DamagePaintAndExplosionReachTheShipsInterfaces) {
  handler_.OnMessage("Wing", "AllowDamage", "True");
  handler_.OnMessage("Wing", "AllowDamage", "no");
  // The value is inverted on its way to the ship: allowing damage ("True") sets immunity to false,
  // and "no" reads as false and sets it to true.
  EXPECT_EQ(wing_->immunity, (std::vector<bool>{false, true}));

  handler_.OnMessage("Wing", "ChangePaintJob", "Red Stripe/Blue");
  handler_.OnMessage("Wing", "ChangePaintJob", "Plain");
  EXPECT_EQ(wing_->paintJobs, (std::vector<std::string>{"RedStripe|Blue|at once", "Plain|Plain|at once"}));

  handler_.OnMessage("Wing", "ExplodeShip", "");  // no value: nothing, even here
  EXPECT_TRUE(wing_->doses.empty());
  // The text itself is not read for this action; it just must not be empty.
  handler_.OnMessage("Wing", "ExplodeShip", "whatever");
  ASSERT_EQ(wing_->doses.size(), 1u);
  const FakeShip::Dose& d = wing_->doses[0];
  // The dose is put into the first and third kinds alone, 100000 each, and the other four must
  // stay zero.
  const float expected[kDamageKindCount] = {100000.0f, 0.0f, 100000.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t k = 0; k < kDamageKindCount; ++k) EXPECT_EQ(d.dose.amounts[k], expected[k]) << k;
  EXPECT_EQ(d.dose.mode, 0u);
  camera_test::ExpectNear(d.position, oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  // The dose comes along +y at the origin, with a zero opposite vector, part name 0 and a hit
  // record that has no source.
  camera_test::ExpectNear(d.direction, oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  camera_test::ExpectNear(d.opposite, oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(d.partName, 0u);
  EXPECT_EQ(d.hitWord, 0u);
  EXPECT_FALSE(d.hasSource);
}

TEST_F(RigMessages, AShipNotYetGoingLiveIsLeftAlone) {
  // Created but not made live, so the component already exists and could be reached if the handler
  // did not check the object's state.
  GameObjectHandle waiting = Create(*prototype_);
  objects_.push_back(waiting);
  FakeShip* ship = ComponentOf<FakeShip>(waiting);
  ASSERT_NE(ship, nullptr);
  ASSERT_FALSE(waiting.IsGoingLiveOrLater());
  attachments_[oStringA("Late")] = waiting;
  handler_.OnMessage("Late", "LowerLandingGear", "true");
  handler_.OnMessage("Late", "AllowDamage", "true");
  handler_.OnMessage("Late", "ExplodeShip", "true");
  // Takes over the vents first, since ApplyHeatVents does nothing before that and the check on
  // this ship would prove nothing.
  handler_.OnMessage(nullptr, "ControlShipHeatVents", "");
  handler_.ApplyHeatVents();
  const IShipControl& control = *ship;
  EXPECT_FALSE(control.landingGearDown);
  EXPECT_FALSE(control.heatSinkHeld);
  EXPECT_TRUE(ship->immunity.empty());
  EXPECT_TRUE(ship->doses.empty());
  attachments_.erase(oStringA("Late"));
}

TEST_F(RigMessages, MessagesToTheRigResetTrailsAndTakeOverTheHeatVents) {
  // Without a trail service the reset is dropped.
  handler_.OnMessage(nullptr, "ResetPolyTrails", nullptr);
  FakeTrails trails;
  handler_.SetTrailService(&trails);
  // An empty target means the rig as well, and rig messages match in any case. Their value may be
  // null or empty, whereas a ship action needs one.
  handler_.OnMessage("", "resetpolytrails", "");
  handler_.OnMessage(nullptr, "LowerLandingGear", "true");  // a ship action is not a rig message
  EXPECT_EQ(trails.resets, 1);
  const IShipControl& control = *wing_;
  EXPECT_FALSE(control.landingGearDown);

  // The vents stay alone until the rig takes them over, then are held every
  // pass, whatever the value said.
  handler_.ApplyHeatVents();
  EXPECT_FALSE(control.heatSinkHeld);
  EXPECT_FALSE(handler_.HeatVents());
  // The message alone switches the take-over on; "false" does not turn it off. The vents
  // themselves are not set until the next ApplyHeatVents.
  handler_.OnMessage(nullptr, "CONTROLSHIPHEATVENTS", "false");
  EXPECT_TRUE(handler_.HeatVents());
  handler_.ApplyHeatVents();
  EXPECT_TRUE(control.heatSinkHeld);
  EXPECT_TRUE(control.heatRadiatorToggle);
  // Undone by hand to stand for something else changing the ship between passes. The next pass
  // must set both fields again without a new message, because the take-over is a lasting state of
  // the handler.
  wing_->heatSinkHeld = false;
  wing_->heatRadiatorToggle = false;
  handler_.ApplyHeatVents();
  EXPECT_TRUE(control.heatSinkHeld);
  EXPECT_TRUE(control.heatRadiatorToggle);
  EXPECT_EQ(trails.resets, 1);
}

}  // namespace
