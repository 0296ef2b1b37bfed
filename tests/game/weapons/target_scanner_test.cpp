/*
 * Drives a Scanner with fake links and checks when a scan starts, advances, falls back, completes
 * or is cancelled. A test puts a Target object into the links, sets the mount's trigger and steps
 * the scanner by a known time, so the expected progress can be worked out by hand. The results
 * come back on two sides: Scans keeps the commands in order, and Target keeps the scan types its
 * law was told of. The fixture builds arena, context, system and factory in that order and takes
 * them down in reverse.
 */
#include "game/weapons/target_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/ship_scan_state.h"
#include "game/interfaces/space_ship.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/weapons/device_fakes.h"

namespace target_scanner_test {

// A ship to scan: where it is, whether it may be scanned with type 2 or
// blocks scans, and what its law hears.
class Target final : public ComponentBase,
                     public ISpaceShip,
                     public ILocation,
                     public IShipScanState,
                     public IScanBlocker,
                     public ICrimeAndLaw {
 public:
  Target(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipScanState>(registry, this, clearing);
    RegisterInterface<IScanBlocker>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsScannable() const override { return scannable; }
  bool IsBlocking() const override { return blocking; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  void OnScannedBy(const GameObjectHandle&, int32_t type) override { scannedWith.push_back(type); }

  // 100 m straight ahead is inside the range and on the cone's axis, so a target that a test does
  // not move is good to scan.
  oVector4 position = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
  // Scan type 2 depends on this; types 0 and 1 take a target with false, and type 3 refuses one
  // even with true.
  bool scannable = false;
  bool blocking = false;
  std::vector<int32_t> scannedWith;
};

// The ship's scan record: the events in order as "event kind".
class Scans final : public IScanTracker {
 public:
  int32_t Query(int32_t, const GameObjectHandle&, float*) const override { return 0; }
  void Change(int32_t command, const GameObjectHandle& target, int32_t kind) override {
    // Gives strings such as "0 1". In the tests command 0 starts a scan, 1 cancels it and 2
    // completes it. Both lists grow together, so targets[i] is the object that events[i] was
    // about.
    events.push_back(std::to_string(command) + " " + std::to_string(kind));
    targets.push_back(target);
  }
  void AddInterest(int32_t) override {}
  void RemoveInterest(int32_t) override {}
  void SetValue(const GameObjectHandle&, int32_t, float value) override { progress = value; }
  void FrameReport(int32_t, const GameObjectHandle&) override { ++frameReports; }
  std::vector<std::string> events;
  std::vector<GameObjectHandle> targets;
  // Starts outside the 0 to 1 of real progress, so a value that was never sent cannot pass for 0.
  float progress = -1.0f;
  int frameReports = 0;
};

// A scanner of type 1 with a 1000 m range and a 10 degree cone, scanning
// in 2 s and falling back over 4 s.
class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    scanner_.SetTuning({1, 1000.0f, 10.0f, 2.0f, 4.0f});
    links_.localPlayer = true;
    links_.activation = &mount_;
    links_.scans = &scans_;
    links_.mix = &ship_;
  }
  void TearDown() override {
    // The scanner lets go of its target before the objects go.
    links_.target = GameObjectHandle();
    links_.localPlayer = true;
    // A step of 0 s with no target makes the scanner give up the old one without moving scan time
    // on.
    scanner_.Step(links_, 0.0f);
    links_ = Scanner::Links();
    scans_.targets.clear();
    objects_.clear();
    // The released objects get four passes while the system still exists. Factory, system and
    // context go after that, each before the one it was built on.
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }
  // Builds an object with a single Target component, writes its handle to out and returns the
  // component. The name has to match the one that targetType_ registers.
  Target* Make(GameObjectHandle* out) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Target"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Target", "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    // Going live takes passes of the system; the bound of 20 keeps an object that never gets there
    // from hanging the test.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    *out = object;
    return static_cast<Target*>(object.GetInterfacePlain<ISpaceShip>());
  }
  // With the default 0.5 s, a frame adds 0.5 / 2 = 0.25 to a good scan and takes 0.5 / 4 = 0.125
  // from one that falls back.
  void Frame(float dt = 0.5f) { scanner_.Step(links_, dt); }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  ComponentType<Target> targetType_{"Target", 16};
  Scanner scanner_{nullptr, nullptr};
  device_fakes::Mount mount_;
  device_fakes::Ship ship_;
  Scans scans_;
  Scanner::Links links_;
};

TEST_F(ScannerTest, AScanInRangeAndConeCompletesOverTheScanTimeAndTellsTheTargetsLaw) {
  Target* target = Make(&links_.target);
  ASSERT_NE(target, nullptr);
  mount_.trigger = true;
  Frame();
  EXPECT_EQ(scanner_.GetSubState(), Scanner::kScanning);
  // The step that starts the scan also advances it, so four frames, not five, complete it.
  EXPECT_FLOAT_EQ(scanner_.GetProgress(), 0.25f);
  EXPECT_FLOAT_EQ(scanner_.GetConeQuality(), 1.0f);
  EXPECT_TRUE(scanner_.GetTarget() == links_.target);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(scanner_.GetSubState(), Scanner::kScanComplete);
  EXPECT_EQ(scans_.events, (std::vector<std::string>{"0 1", "2 1"}));
  // The last value sent is that of the third frame: the fourth completes the scan with command 2
  // and sends no 1.0. The frame report does go out in all four.
  EXPECT_FLOAT_EQ(scans_.progress, 0.75f);
  EXPECT_EQ(target->scannedWith, std::vector<int32_t>{1});
  EXPECT_EQ(scans_.frameReports, 4);
  // A completed scan does nothing more; releasing returns to idle, and the
  // next activation scans the same target from 0.
  Frame();
  EXPECT_EQ(scans_.events.size(), 2u);
  mount_.trigger = false;
  Frame();
  EXPECT_EQ(scanner_.GetSubState(), Scanner::kIdle);
  EXPECT_FLOAT_EQ(scanner_.GetProgress(), 0.0f);
  mount_.trigger = true;
  Frame();
  EXPECT_FLOAT_EQ(scanner_.GetProgress(), 0.25f);
  EXPECT_EQ(scans_.events.back(), "0 1");
}

TEST_F(ScannerTest, RangeAndConeDecideAGoodScan) {
  struct Case {
    const char* name;
    float range;
    oVector4 position;
    float coneQuality;
    bool starts;
  };
  // The cone's 10 degrees count from the axis to the edge, so this is 10 + 2.5 degrees in radians.
  // At 100 m it puts the target at about x = 21.6, z = 97.6.
  const float outside = 12.5f * 3.14159265f / 180.0f;  // 2.5 degrees outside
  // The range limit itself is out: 1000 m fails and 999 m passes. Cone quality is worked out apart
  // from range, as it stays 1 for the target that is too far away. A quality of 0.5 is not enough
  // to start.
  const Case cases[] = {
      {"straight ahead at the range limit", 1000.0f, oVector4(0.0f, 0.0f, 1000.0f, 1.0f), 1.0f, false},
      {"just inside the range", 1000.0f, oVector4(0.0f, 0.0f, 999.0f, 1.0f), 1.0f, true},
      {"range 0 is no limit", 0.0f, oVector4(0.0f, 0.0f, 1e7f, 1.0f), 1.0f, true},
      {"2.5 degrees outside the cone", 1000.0f,
       oVector4(100.0f * std::sin(outside), 0.0f, 100.0f * std::cos(outside), 1.0f), 0.5f, false},
      {"behind", 1000.0f, oVector4(0.0f, 0.0f, -100.0f, 1.0f), 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scanner scanner(nullptr, nullptr);
    scanner.SetTuning({1, c.range, 10.0f, 2.0f, 4.0f});
    // Working on a copy leaves links_.target empty, so scanner_ never sees these targets.
    Scanner::Links links = links_;
    Target* target = Make(&links.target);
    target->position = c.position;
    mount_.trigger = true;
    scanner.Step(links, 0.5f);
    EXPECT_NEAR(scanner.GetConeQuality(), c.coneQuality, 1e-4f);
    EXPECT_EQ(scanner.GetSubState() == Scanner::kScanning, c.starts);
  }
}

TEST_F(ScannerTest, OutsideTheConeTheScanFallsBackAtTheFallBackRateAndCancelsAtZero) {
  Target* target = Make(&links_.target);
  mount_.trigger = true;
  Frame();
  Frame();
  ASSERT_FLOAT_EQ(scanner_.GetProgress(), 0.5f);
  // About 84 degrees off the axis but only some 100 m away, so it is the cone and not the range
  // that makes the scan fall back.
  target->position = oVector4(100.0f, 0.0f, 10.0f, 1.0f);
  Frame();
  EXPECT_FLOAT_EQ(scanner_.GetProgress(), 0.375f);
  for (int i = 0; i < 3; ++i) Frame();
  // Three frames take 0.375 to 0.25, 0.125 and 0. The trigger is held all the while, so the return
  // to idle comes from the progress running out, and it sends a single cancel.
  EXPECT_EQ(scanner_.GetSubState(), Scanner::kIdle);
  EXPECT_EQ(scans_.events, (std::vector<std::string>{"0 1", "1 1"}));
  // A target that blocks scans is not good either.
  target->position = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
  target->blocking = true;
  Frame();
  EXPECT_EQ(scanner_.GetSubState(), Scanner::kIdle);
}

TEST_F(ScannerTest, ANewTargetCancelsTheOldScanFirst) {
  GameObjectHandle first;
  GameObjectHandle second;
  Make(&first);
  Make(&second);
  links_.target = first;
  mount_.trigger = true;
  Frame();
  links_.target = second;
  Frame();
  // One frame yields both the cancel and the new start. The cancel names the first target although
  // the links already hold the second.
  ASSERT_EQ(scans_.targets.size(), 3u);
  EXPECT_EQ(scans_.events, (std::vector<std::string>{"0 1", "1 1", "0 1"}));
  EXPECT_TRUE(scans_.targets[1] == first);
  EXPECT_TRUE(scans_.targets[2] == second);
  ASSERT_GE(ship_.mix.size(), 3u);
  EXPECT_EQ(ship_.mix[2], "cancelled");
}

TEST_F(ScannerTest, TheScanTypeDecidesWhichTargetsSuit) {
  struct Case {
    int32_t type;
    bool scannable;
    bool suits;
  };
  const Case cases[] = {{0, false, true}, {1, false, true}, {2, false, false}, {2, true, true}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Scanner scanner(nullptr, nullptr);
    scanner.SetTuning({c.type, 1000.0f, 10.0f, 2.0f, 4.0f});
    Scanner::Links links = links_;
    Target* target = Make(&links.target);
    target->scannable = c.scannable;
    // This test sets no trigger: a suitable target is taken up by the step alone, and an
    // unsuitable one leaves GetTarget empty.
    scanner.Step(links, 0.5f);
    EXPECT_EQ(scanner.GetTarget().IsSet(), c.suits);
  }
  // Only the local player's ship scans.
  Scanner scanner(nullptr, nullptr);
  Scanner::Links links = links_;
  links.localPlayer = false;
  Make(&links.target);
  scanner.Step(links, 0.5f);
  EXPECT_FALSE(scanner.GetTarget().IsSet());
}

TEST_F(ScannerTest, ACompletedScanIsNotReportedToTheLawWhenThePlayerCharacterForbidsIt) {
  Target* target = Make(&links_.target);
  links_.reportsAllowed = false;
  mount_.trigger = true;
  for (int i = 0; i < 4; ++i) Frame();
  // Forbidding the report leaves the scan itself alone. It still completes after 4 x 0.5 s = 2 s,
  // and just the call to the target's law is left out.
  EXPECT_EQ(scanner_.GetSubState(), Scanner::kScanComplete);
  EXPECT_TRUE(target->scannedWith.empty());
}

}  // namespace target_scanner_test
