// The scenario steps that drive and destroy named ships, over live objects
// whose placement and damage are recorded, a scenario model with bones and
// tracks the test sets, and the real director.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/location_interface.h"
#include "game/devtools/scenario_director.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_motion.h"
#include "game/devtools/scenario_object_commands.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/location_manager.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/quiet_application.h"

namespace scenario_ship_commands_test {

// Names are looked up in maps the test fills, and values and matrices go straight to a real
// ScenarioModelPose. The maps are public, so a test can add a bone or track between two calls and
// play a model whose parts turn up late.
class TestModel final : public IScenarioModel {
 public:
  ResourceObject* GetResourceContext() const override { return nullptr; }
  // An unknown name answers 255, not an error. The commands under test take that as "not there
  // yet", so leaving a name out of the map is how a test makes a bone missing.
  uint32_t FindBone(const char* name) const override {
    const auto it = bones.find(name);
    return it != bones.end() ? it->second : 255;
  }
  void GetBoneMatrix(float out[16], uint32_t bone) const override { pose.GetBoneMatrix(out, bone); }
  void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const override {
    pose.GetBoneMatrixIn(out, bone, m);
  }
  // The missing answer is 0xFFFF here, not the 255 used for bones. The two must not be mixed up
  // when a lookup is added.
  uint32_t FindTrack(const char* name) const override {
    const auto it = tracks.find(name);
    return it != tracks.end() ? it->second : 0xFFFF;
  }
  uint8_t GetTrackValue(uint32_t track) const override { return pose.GetTrackValue(track); }
  void WatchTrack(uint32_t track) override { pose.WatchTrack(track); }
  bool PlayAnimation(omAnimSource**, const omAnimation*, const SourceParams&) override { return false; }

  // Bone 0 at the position, turned by the angle about z.
  void Place(float x, float y, float z, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Rows are the bone's axes and the last row is its position. With angle 0.1 row 0 is (cos 0.1,
    // sin 0.1, 0), so x leans towards y, a positive turn about z. The tests read the position back
    // as Row(3).
    const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    pose.SetBoneMatrix(0, m);
  }

  std::map<std::string, uint32_t> bones;
  std::map<std::string, uint32_t> tracks;
  ScenarioModelPose pose;
};

// What a ship's placement and damage are told.
class ShipServices final : public ILocationControl, public IDamageable {
 public:
  // The arguments of one SetMotion call, kept by value so that a test can still compare frame 0
  // after frame 1 has been sent.
  struct Motion {
    oVector4 velocity;
    oVector4 angularVelocity;
    oMatrix44 transform;
    float frameTime;
    bool smoothing;
  };
  // ILocationControl
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  // Both lists grow in the same call, so placedIn[i] and placedAt[i] belong to the same placement.
  void SetTransformInScene(const GameObjectHandle& where, const oMatrix44& transform) override {
    placedIn.push_back(where);
    placedAt.push_back(transform);
  }
  void SetMotion(const oVector4& v, const oVector4& w, const oMatrix44& transform, float frameTime,
                 bool smoothing) override {
    motions.push_back(Motion{v, w, transform, frameTime, smoothing});
  }
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  // The flag is stored as given, which lets a test see that tracking a bone marks the ship as
  // driven from outside.
  void SetCallerFlag(bool value) override { drivenFromOutside = value; }
  bool GetCallerFlag() const override { return drivenFromOutside; }
  // IDamageable
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  // The checks sit inside the recorder, so each dose sent is held to them: no position, no
  // opposite direction, part 0 and no source in the hit record. Only the dose and its direction
  // differ enough between tests to be stored.
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t part, HitRecord& hit) override {
    doses.push_back(dose);
    directions.push_back(direction);
    EXPECT_EQ(Length3f(position), 0.0f);
    EXPECT_EQ(Length3f(opposite), 0.0f);
    EXPECT_EQ(part, 0u);
    EXPECT_FALSE(hit.source.IsSet());
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }

  std::vector<Motion> motions;
  std::vector<GameObjectHandle> placedIn;
  std::vector<oMatrix44> placedAt;
  bool drivenFromOutside = false;
  std::vector<DamageInfo> doses;
  std::vector<oVector4> directions;
};

// Spawns the test's ship prototype by name, with its placement recorded.
class ShipSpawner final : public IPrototypeSpawner {
 public:
  // The request is logged before the name is looked at, so a refused prototype still shows up in
  // the three lists. Entry i of each list belongs to the same request. A name other than
  // ScenarioShip, or a spawner without a factory, answers an unset handle.
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    spawned.emplace_back(name.Text());
    localOnlyAsked.push_back(localOnly);
    parents.push_back(parent);
    if (name != oStringA("ScenarioShip") || factory == nullptr) return GameObjectHandle();
    const GameObjectHandle ship = factory->CreateFromPrototype(*prototype, localOnly, parent);
    // The placement interface is registered before the handle is returned, so the caller can place
    // the ship at once. The registry gets the address of the test's own recorder; nothing is
    // created for the ship.
    if (GameObject* object = GameObject::FromHandle(ship)) {
      object->Registry().Register(InterfaceIdFor<ILocationControl>(), static_cast<ILocationControl*>(services));
    }
    return ship;
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    return Spawn(oStringA(name), localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  ObjectFactory* factory = nullptr;
  const ObjectPrototype* prototype = nullptr;
  ShipServices* services = nullptr;
  std::vector<std::string> spawned;
  std::vector<bool> localOnlyAsked;
  std::vector<GameObjectHandle> parents;
};

// Stands in for the owner through which the commands find everything they use. A pointer the test
// leaves null is answered as null, which is the case for spawner and locations in tests that only
// drive or damage ships.
class ScenarioOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface has to come before the conversion to void*. The caller turns the
    // void* back into an interface pointer, and with several bases the address of the whole object
    // need not be the address of that base. Spawner and locations are already held as interface
    // pointers and need no cast.
    if (id == InterfaceIdFor<IScenarioDirector>()) return static_cast<IScenarioDirector*>(director);
    if (id == InterfaceIdFor<IScenarioModel>()) return static_cast<IScenarioModel*>(model);
    if (id == InterfaceIdOf<IApplication>()) return static_cast<IApplication*>(application);
    if (id == InterfaceIdFor<IPrototypeSpawner>()) return spawner;
    if (id == InterfaceIdFor<ILocationManager>()) return locations;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IPrototypeSpawner* spawner = nullptr;
  ILocationManager* locations = nullptr;
  ScenarioDirector* director = nullptr;
  TestModel* model = nullptr;
  QuietApplication* application = nullptr;
};

// A block of words in the arena, then its entry table and texts.
class ScenarioShipCommands : public object_test::ObjectWorld {
 protected:
  // Holds the four header words, the table and the texts of one test. The pairs Wingman/Carrier
  // and Nobody/Carrier take 16 + 16 + 31 = 63 bytes. Text and Entries don't compare used_ with
  // this size, so raise it before adding long tables.
  static constexpr size_t kBytes = 512;
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    ASSERT_NE(data_, nullptr);
    // Header words that a test doesn't write must read as zero, so the whole block is cleared
    // first. Filling then begins at byte 16, behind the four words.
    std::memset(data_, 0, kBytes);
    used_ = 4 * 4;
    owner_.director = &director_;
    owner_.model = &model_;
    owner_.application = &application_;
    model_.pose.Reset(2, 2);
  }
  void BeforeArenaStops() override {
    // The block goes back while the arena still runs. The null check covers a SetUp that stopped
    // at its failed allocation.
    if (data_ != nullptr) ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
  uint32_t* Words() { return reinterpret_cast<uint32_t*>(data_); }
  uint32_t Words32() const { return static_cast<uint32_t>(kBytes / 4); }
  template <class T>
  static uint32_t SlotOf(T* at) {
    // The table is written as plain words, so the pointer is first put into its 32-bit form and
    // the bytes of that are copied out. Copying avoids reading one type through a pointer to
    // another.
    const Ptr32<T> slot(at);
    uint32_t word = 0;
    std::memcpy(&word, &slot, sizeof word);
    return word;
  }
  // Appends the text with its terminator and returns its slot. The next free byte may then be odd,
  // so whoever places a table afterwards has to align used_ again.
  uint32_t Text(const char* text) {
    char* at = reinterpret_cast<char*>(data_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    used_ += std::strlen(text) + 1;
    return SlotOf(at);
  }
  // Words 2 and 3: a table of name pairs.
  void Entries(const std::vector<std::pair<const char*, const char*>>& pairs) {
    // Rounds up to a multiple of 4 for the table's words: 16 stays 16, while 47 becomes 48.
    used_ = (used_ + 3) & ~size_t{3};
    auto* table = reinterpret_cast<uint32_t*>(data_ + used_);
    // The table's 8 bytes per pair are set aside before the first Text call. Without that the
    // texts would be written over the table that is being filled.
    used_ += pairs.size() * 8;
    for (size_t i = 0; i < pairs.size(); ++i) {
      table[2 * i] = Text(pairs[i].first);
      table[2 * i + 1] = Text(pairs[i].second);
    }
    Words()[2] = SlotOf(table);
    Words()[3] = static_cast<uint32_t>(pairs.size());
  }
  // A live ship registered under the name.
  GameObjectHandle Ship(const char* name, ShipServices* services) {
    object_test::ProbeData probe{};
    const GameObjectHandle handle = Create(Prototype("ScenarioShip", {probe}));
    // Both interfaces are registered before the object goes live, and with the same recorder
    // behind them. Each is cast to its own base because the registry is keyed by interface.
    GameObject* object = GameObject::FromHandle(handle);
    object->Registry().Register(InterfaceIdFor<ILocationControl>(), static_cast<ILocationControl*>(services));
    object->Registry().Register(InterfaceIdFor<IDamageable>(), static_cast<IDamageable*>(services));
    object->GoLive();
    // The wait is bounded, so whether the ship really came live is checked afterwards. The
    // director learns of the ship only after that.
    PassUntil([&] { return handle.IsLive(); }, 20);
    EXPECT_TRUE(handle.IsLive());
    director_.SetObject(name, handle);
    return handle;
  }

  ScenarioDirector director_;
  TestModel model_;
  QuietApplication application_;
  ScenarioOwner owner_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

// The entry for Nobody is kept in the table but has no object behind it, so each frame yields one
// motion and not two.
TEST_F(ScenarioShipCommands, AShipFollowsItsBoneExactlyWithItsSpeedLimitedTo500) {
  ShipServices services;
  Ship("Wingman", &services);
  model_.bones["Carrier"] = 0;
  Entries({{"Wingman", "Carrier"}, {"Nobody", "Carrier"}});
  dbgTrackShipToAnimBone track(&owner_, Words(), Words32());
  track.Start();
  ASSERT_EQ(track.Entries().size(), 2u);
  EXPECT_EQ(track.Entries()[0].boneIndex, 0u);

  // First frame: the bone's frame with the stored zero velocities.
  model_.Place(10, 0, 0, 0);
  // There is no earlier bone frame to measure from yet, hence the zero speed. Update answers false
  // although it did its work: the step doesn't end by itself.
  EXPECT_FALSE(track.Update(0.01f));
  ASSERT_EQ(services.motions.size(), 1u);
  EXPECT_TRUE(services.drivenFromOutside);
  EXPECT_EQ(Length3f(services.motions[0].velocity), 0.0f);
  EXPECT_EQ(services.motions[0].frameTime, -1.0f);
  EXPECT_TRUE(services.motions[0].smoothing);

  // 30 along x in 0.01 s (3000 a second) while turning 0.1 rad about z.
  model_.Place(40, 0, 0, 0.1f);
  // Only the reported velocity is limited: 3000 is cut to 500 along the same axis while the ship
  // is still put at x = 40 in one step. The spin, 0.1 / 0.01 = 10 rad/s, comes through as
  // measured.
  track.Update(0.01f);
  ASSERT_EQ(services.motions.size(), 2u);
  const ShipServices::Motion& fast = services.motions[1];
  EXPECT_NEAR(Length3f(fast.velocity), 500.0f, 1e-3f);
  EXPECT_NEAR(fast.velocity.x(), 500.0f, 1e-3f);
  EXPECT_EQ(fast.transform.Row(3).x(), 40.0f) << "placed exactly on the bone";
  EXPECT_NEAR(fast.angularVelocity.z(), 10.0f, 1e-2f);
  EXPECT_NEAR(fast.angularVelocity.x(), 0.0f, 1e-5f);

  // A slow bone gives its own speed; a killed scenario drives nothing.
  model_.Place(41, 0, 0, 0.1f);
  // (41 - 40) / 0.01 = 100, below the limit. This also shows that the bone's true last place is
  // remembered: had the limited step been kept, the ship would count as being at 10 + 5 = 15 and
  // the speed would come out at the limit again.
  track.Update(0.01f);
  EXPECT_NEAR(services.motions[2].velocity.x(), 100.0f, 1e-2f);
  // The kill reaches the director as a key press in its own Update. The next tracking update then
  // sends nothing, so the count stays at 3.
  ScenarioDirectorPresses kill;
  kill.kill = true;
  director_.Update(kill);
  track.Update(0.01f);
  EXPECT_EQ(services.motions.size(), 3u);
  track.Stop();
}

// A ship needs unit axes at right angles, whatever the animation did to its bone. Row 2 gives z,
// row 1 only helps to find x, and row 0 is rebuilt.
TEST_F(ScenarioShipCommands, BoneFramesAreCleanedBeforeTheyDrive) {
  ShipServices services;
  Ship("Wingman", &services);
  model_.bones["Carrier"] = 0;
  // A scaled, sheared bone: z along y scaled by 3, row 1 leaning.
  const float m[16] = {2, 0, 0, 0, 1, 0, 1, 0, 0, 3, 0, 0, 5, 6, 7, 1};
  // Set directly, because Place can build nothing but unscaled turns about z.
  model_.pose.SetBoneMatrix(0, m);
  Entries({{"Wingman", "Carrier"}});
  dbgTrackShipToAnimBone track(&owner_, Words(), Words32());
  track.Start();
  track.Update(0.01f);
  ASSERT_EQ(services.motions.size(), 1u);
  // The bone's own row 0, (2, 0, 0), has no say: made unit it would give x = (1, 0, 0), yet x is
  // expected at (-0.71, 0, 0.71). The position in row 3 is taken over unchanged.
  const oMatrix44& c = services.motions[0].transform;
  EXPECT_NEAR(c.Row(2).y(), 1.0f, 1e-6f) << "z = row 2 made unit";
  // x = normalize(row 1 x z) = normalize((1, 0, 1) x (0, 1, 0)) = (-1, 0, 1) / sqrt 2.
  EXPECT_NEAR(c.Row(0).x(), -std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(c.Row(0).z(), std::sqrt(0.5f), 1e-6f);
  // y = z x x.
  EXPECT_NEAR(c.Row(1).x(), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(c.Row(1).z(), std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(c.Row(3).z(), 7.0f);
  track.Stop();
}

// The missing track belongs to the second ship, which is live and could be damaged. That no dose
// reaches it therefore comes from the entry's lost time, not from a missing object.
TEST_F(ScenarioShipCommands, ExplodeWaitsASecondForMissingTracksAndDosesWhileTheTrackIsOff) {
  ShipServices first;
  ShipServices second;
  Ship("Wingman", &first);
  Ship("Leader", &second);
  model_.tracks["Boom"] = 1;
  Entries({{"Wingman", "Boom"}, {"Leader", "Missing"}});
  dbgScenarioShipVisTrackExplode explode(&owner_, Words(), Words32());
  ReadinessReporter reporter(true);
  // Each readiness call takes the clock's frame time from the budget of an entry still without its
  // track. With 0.4 a call, one second runs 0.6, 0.2, -0.2, so the third call is the first to let
  // the step start.
  application_.GetClock().BeginFrame(0.4f);
  EXPECT_FALSE(explode.IsReadyToStart(reporter));
  EXPECT_FALSE(explode.IsReadyToStart(reporter)) << "0.8 s waited";
  EXPECT_TRUE(explode.IsReadyToStart(reporter)) << "1.2 s: the missing track's entry is settled";
  EXPECT_LE(explode.Entries()[1].budget, 0.0f);
  // Found only after its time ran out: still skipped.
  model_.tracks["Missing"] = 0;
  EXPECT_TRUE(explode.IsReadyToStart(reporter));
  explode.Start();

  // Track on: nothing; off: a massive dose every frame, the other entry
  // skipped.
  model_.pose.SetTrackValue(1, 1);
  explode.Update(0.1f);
  EXPECT_TRUE(first.doses.empty());
  // Only the found track is watched, and it is watched even in a frame in which it is on and
  // nothing is damaged.
  ASSERT_EQ(model_.pose.WatchedTracks().size(), 1u);
  EXPECT_EQ(model_.pose.WatchedTracks()[0].track, 1u);
  model_.pose.SetTrackValue(1, 0);
  // Two updates with the track at 0 give two doses: the dose is repeated for as long as the track
  // is off, not sent once on the change.
  explode.Update(0.1f);
  explode.Update(0.1f);
  ASSERT_EQ(first.doses.size(), 2u);
  EXPECT_EQ(first.doses[0].amounts[0], 0.0f);
  EXPECT_EQ(first.doses[0].amounts[1], 100000.0f);
  EXPECT_EQ(first.doses[0].amounts[2], 100000.0f);
  EXPECT_EQ(first.directions[0].y(), 1.0f);
  EXPECT_TRUE(second.doses.empty()) << "its track ran out of time";
  explode.Stop();
}

// Readiness depends on the tracks alone. No clock frame is begun here and no ship is registered,
// yet the first call answers true.
TEST_F(ScenarioShipCommands, ExplodeIsReadyAtOnceWhenEveryTrackIsThere) {
  model_.tracks["Boom"] = 0;
  Entries({{"Wingman", "Boom"}});
  dbgScenarioShipVisTrackExplode explode(&owner_, Words(), Words32());
  ReadinessReporter reporter(true);
  EXPECT_TRUE(explode.IsReadyToStart(reporter));
  explode.Start();
  // The named object is not there: nothing is watched or damaged.
  explode.Update(0.1f);
  EXPECT_TRUE(model_.pose.WatchedTracks().empty());
  explode.Stop();
}

}  // namespace scenario_ship_commands_test

namespace scenario_ship_commands_test {

TEST(ScenarioBoneMotion, AngularVelocityIsTurnedIntoWorldAxesThroughThePreviousFrame) {
  // P: x along x, y along z, z along -y. C: P turned 0.1 rad about its own z.
  oMatrix44 previous = oMatrix44::Identity();
  previous.Row(1) = oVector4(0, 0, 1, 0);
  previous.Row(2) = oVector4(0, -1, 0, 0);
  const float c = std::cos(0.1f), s = std::sin(0.1f);
  oMatrix44 current = previous;
  // The turn is built from the previous frame's own rows, which makes it a turn about that frame's
  // z. Turning about world z instead would leave nothing for the change of axes to prove.
  current.Row(0) = c * previous.Row(0) + s * previous.Row(1);
  current.Row(1) = -s * previous.Row(0) + c * previous.Row(1);
  current.Row(3) = oVector4(0, 0, 2, 1);
  struct Case {
    float dt;
    float spin;  // about world -y
    float speed;
  };
  // In the first case the spin is 0.1 / 0.1 = 1 rad/s about the frame's z, which is world -y, and
  // the speed is 2 / 0.1 = 20. A frame time of zero or below must give zero for both results and
  // not a division.
  for (const Case& k : {Case{0.1f, 1.0f, 20.0f}, Case{0.0f, 0.0f, 0.0f}, Case{-1.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(k.dt);
    oVector4 v, w;
    EstimateBoneMotion(previous, current, k.dt, &v, &w);
    EXPECT_NEAR(v.z(), k.speed, 1e-4f);
    EXPECT_NEAR(w.y(), -k.spin, 1e-3f);
    EXPECT_NEAR(w.x(), 0.0f, 1e-5f);
    EXPECT_NEAR(w.z(), 0.0f, 1e-5f);
  }
}

}  // namespace scenario_ship_commands_test

namespace scenario_ship_commands_test {

// Knows one location, in slot 0; another slot answers an unset handle. Comparing a recorded handle
// with slotZero thus proves that the step asked for slot 0.
class SlotZero final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    *out = slot == 0 ? slotZero : GameObjectHandle();
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle slotZero;
};

class ScenarioShipCreation : public ScenarioShipCommands {
 protected:
  void SetUp() override {
    ScenarioShipCommands::SetUp();
    object_test::ProbeData probe{};
    spawner_.factory = factory_.get();
    // The spawner keeps the address of the prototype and creates its ships from it later, so it is
    // filled here and shared by all spawns of a test.
    spawner_.prototype = &Prototype("ScenarioShip", {probe});
    spawner_.services = &services_;
    owner_.spawner = &spawner_;
    owner_.locations = &locations_;
    locations_.slotZero = Create(Prototype("ScenarioLocation", {probe}));
  }
  // Words 1 to 3: the entries {prototype, scenario name, bone}, their
  // count and the ship flag.
  void Ships(const std::vector<std::vector<const char*>>& entries) {
    used_ = (used_ + 3) & ~size_t{3};
    auto* table = reinterpret_cast<uint32_t*>(data_ + used_);
    // Three slots make 12 bytes an entry, again set aside before the texts are appended.
    used_ += entries.size() * 12;
    for (size_t i = 0; i < entries.size(); ++i) {
      for (size_t k = 0; k < 3; ++k) table[3 * i + k] = Text(entries[i][k]);
    }
    // Table and count sit one word earlier than in Entries. Word 3, the ship flag, is not written
    // and keeps the zero from SetUp.
    Words()[1] = SlotOf(table);
    Words()[2] = static_cast<uint32_t>(entries.size());
  }

  ShipServices services_;
  ShipSpawner spawner_;
  SlotZero locations_;
};

// Covers three outcomes in one table: a ship made at once, a prototype the spawner refuses, and a
// ship whose bone appears during the wait. The last one is still made, since its bone came in
// time.
TEST_F(ScenarioShipCreation, ShipsAreSpawnedOnTheirBonesAndRegisteredAndALateBoneIsSkipped) {
  model_.bones["Carrier"] = 0;
  model_.Place(3, 4, 5, 0);
  Ships(
      {{"ScenarioShip", "Wingman", "Carrier"}, {"NoSuchShip", "Ghost", "Carrier"}, {"ScenarioShip", "Late", "Hangar"}});
  dbgCreateScenarioShip create(&owner_, Words(), Words32());
  ReadinessReporter reporter(true);
  // The first call leaves the third entry 1 - 0.6 = 0.4 s. The bone is added before the second
  // call, which finds it before the rest of the time counts.
  application_.GetClock().BeginFrame(0.6f);
  EXPECT_FALSE(create.IsReadyToStart(reporter)) << "the hangar is missing";
  model_.bones["Hangar"] = 1;
  EXPECT_TRUE(create.IsReadyToStart(reporter)) << "found within its second: settled";
  create.Start();
  EXPECT_EQ(spawner_.spawned, (std::vector<std::string>{"ScenarioShip", "NoSuchShip", "ScenarioShip"}));
  EXPECT_EQ(spawner_.localOnlyAsked, (std::vector<bool>{true, true, true})) << "no online game flow";
  // Three requests but two placements: the refused prototype gave no handle, so there was nothing
  // to place.
  ASSERT_EQ(services_.placedAt.size(), 2u);
  EXPECT_EQ(services_.placedAt[0].Row(3).y(), 4.0f);
  EXPECT_TRUE(services_.placedIn[0] == locations_.slotZero);
  // Made under the location: a ship outside it never finds its location
  // information and never goes live.
  ASSERT_EQ(spawner_.parents.size(), 3u);
  EXPECT_TRUE(spawner_.parents[0] == locations_.slotZero);
  EXPECT_FALSE(director_.FindObject("Ghost").IsSet()) << "nothing registered for a prototype not made";
  // Registered as Wingman and found as wingman: the director's names don't depend on case.
  const GameObjectHandle wingman = director_.FindObject("wingman");
  ASSERT_TRUE(wingman.IsSet());
  // The ship exists but isn't live yet, so the step still holds up the scenario.
  EXPECT_TRUE(create.IsBlocking());
  PassUntil([&] { return wingman.IsLive(); }, 20);
  EXPECT_FALSE(create.IsBlocking()) << "a named ship is live";
  director_.KillAllObjects();
}

// Two calls of 0.6 s use up the second, and from then on the entry is settled as missing. Adding
// the bone before Start no longer helps. With no ship made none can come live, so the step goes on
// blocking.
TEST_F(ScenarioShipCreation, AnEntryWhoseBoneComesAfterItsSecondIsSkippedAndAllSkippedBlocks) {
  Ships({{"ScenarioShip", "Late", "Hangar"}});
  dbgCreateScenarioShip create(&owner_, Words(), Words32());
  ReadinessReporter reporter(true);
  application_.GetClock().BeginFrame(0.6f);
  EXPECT_FALSE(create.IsReadyToStart(reporter));
  EXPECT_TRUE(create.IsReadyToStart(reporter)) << "1.2 s waited";
  model_.bones["Hangar"] = 1;
  create.Start();
  EXPECT_TRUE(spawner_.spawned.empty());
  EXPECT_TRUE(create.IsBlocking()) << "blocks until the scenario is killed";
}

}  // namespace scenario_ship_commands_test

namespace scenario_ship_commands_test {

TEST_F(ScenarioShipCommands, WeaponNotesEachLiveShipsTrackAndDoesNothingToIt) {
  ShipServices services;
  Ship("Wingman", &services);
  model_.tracks["Guns"] = 0;
  Entries({{"Wingman", "Guns"}, {"Nobody", "Guns"}});
  dbgScenarioShipVisTrackWeapon weapon(&owner_, Words(), Words32());
  ReadinessReporter reporter(true);
  ASSERT_TRUE(weapon.IsReadyToStart(reporter));
  weapon.Start();
  struct Case {
    uint8_t value;
    bool off;
  };
  // Zero means off and a value such as 3 means on. The return to zero shows that the note follows
  // the track each frame and doesn't stick at the first change.
  for (const Case& k : {Case{0, true}, Case{3, false}, Case{0, true}}) {
    SCOPED_TRACE(k.value);
    // Cleared in each round, so the count of one below belongs to this update alone.
    model_.pose.ClearWatchedTracks();
    model_.pose.SetTrackValue(0, k.value);
    weapon.Update(0.1f);
    EXPECT_EQ(weapon.Entries()[0].trackOff, k.off);
    EXPECT_EQ(weapon.Entries()[0].weapons, 0) << "the ship lists no hardpoints";
    EXPECT_EQ(model_.pose.WatchedTracks().size(), 1u) << "only the live ship's track";
  }
  // Neither doses nor motions were recorded over all three rounds: the step only takes notes.
  EXPECT_TRUE(services.doses.empty());
  EXPECT_TRUE(services.motions.empty());
  weapon.Stop();
}

}  // namespace scenario_ship_commands_test
