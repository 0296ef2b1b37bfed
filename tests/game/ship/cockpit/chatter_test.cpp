// A computer ship's chatter over a table in the resource arena: the gap,
// the least interval, the use limit, the roll, the token sent to a target,
// to the participants or to nobody, the queue, a ship without a pilot, and
// categories whose lines are missing or fail their check.
#include "game/ship/cockpit/chatter_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/startup_resources/resource_directory.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/text_chat.h"
#include "game/interfaces/unit_controller.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace chatter_test {

// The ship's unit (with a pilot or none), its text chat (what is sent, as
// texts) and the directory of one chatter table.
class Side final : public ComponentBase, public IUnitController, public ITextChat, public IResourceDirectory {
 public:
  // MakeShip adds the side to the prototype by this name and sideType_ is declared with it, so
  // both must keep using the one constant.
  static constexpr const char* kClassName = "ChatterTestSide";
  Side(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<ITextChat>(registry, this, clearing);
    RegisterInterface<IResourceDirectory>(registry, this, clearing);
  }
  // IUnitController.
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  // ITextChat.
  void SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
              const GameObjectHandle& extra) override {
    // The set flag is written as 0 or 1, so a line of kind 5 to a set handle reads "to 1 5
    // $chatter_near_death;". The tests compare whole strings, so the spacing matters.
    sent.push_back("to " + std::to_string(target.IsSet()) + " " + std::to_string(kind) + " " + text.Text() +
                   (extra.IsSet() ? " extra" : ""));
  }
  void SendToParticipants(int32_t kind, const oStringA& text, const GameObjectHandle& extra) override {
    sent.push_back("all " + std::to_string(kind) + " " + text.Text() + (extra.IsSet() ? " extra" : ""));
  }
  // IResourceDirectory.
  const char* FindModuleDefaultPrototype(uint64_t) const override { return nullptr; }
  const void* FindModuleHitLayout(const char*) const override { return nullptr; }
  const void* FindModuleLoadout(const char*) const override { return nullptr; }
  const void* FindRingCellModel(const char*) const override { return nullptr; }
  // The comparison is exact and lower-case, while SetUp gives the pilot "ChatterStandIn". A table
  // is found only if the name arrives here in lower case.
  const void* FindChatterTable(const char* name) const override {
    return std::string(name) == "chatterstandin" ? table : nullptr;
  }
  // Returns the record's index in the table, or -1 for another table or an unfiled name, which is
  // how "Unknown" comes to be refused.
  int32_t FindChatterRecord(const char* tableName, const char* record) const override {
    if (std::string(tableName) != "chatterstandin") return -1;
    auto it = records.find(record);
    return it != records.end() ? it->second : -1;
  }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }

  IAIPilot* pilot = nullptr;
  const void* table = nullptr;
  std::map<std::string, int32_t> records;
  std::vector<std::string> sent;
};

// One row of a test's table, in the order the brace initialisers use. A maximumUses of 0 sets no
// limit: "Hello" is said twice with it.
struct Category {
  const char* name;
  float probability;
  uint32_t maximumUses;
  std::vector<const char*> lines;
  float minimumInterval;
  bool ignoreGap;
};

// A test calls WriteTable first and MakeShip second, because MakeShip hands the side whatever
// table and record indices the fixture holds at that moment. Time then passes only through Frames.
class Chatter : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    // The hub is registered globally so that the chatter component can subscribe to it; Frames
    // drives it by hand.
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    // The table links its parts with Ptr32 slots, which refer to arena memory, so the block has to
    // come from the arena and not from the ordinary heap.
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Zeroed so that whatever WriteTable leaves unwritten reads as null or zero, such as the lines
    // slot of a category without lines.
    std::memset(block_, 0, kBytes);
    pilot_.SetChatterTable("ChatterStandIn");
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // The block is given back through this hook because the arena must still be running when Free is
  // called.
  void BeforeArenaStops() override { ResourceArena::Get()->Free(block_); }

  // Hands out the next stretch of the block, rounded up to 16 bytes: with 19 bytes used, (19 + 15)
  // & ~15 gives offset 32. Nothing is given back singly; the whole block is freed at once.
  template <class T>
  T* Place(uint32_t count) {
    used_ = (used_ + 15) & ~15u;
    T* at = reinterpret_cast<T*>(block_ + used_);
    used_ += count * sizeof(T);
    EXPECT_LE(used_, kBytes);
    return at;
  }
  Ptr32<const char> Text(const char* text) {
    char* at = Place<char>(static_cast<uint32_t>(std::strlen(text) + 1));
    std::memcpy(at, text, std::strlen(text) + 1);
    return Ptr32<const char>(at);
  }
  // The table of the categories with the gap, filed with the side.
  void WriteTable(const std::vector<Category>& categories, float gap) {
    // The records are placed after the header at a 16-byte boundary, so they start beyond the
    // header's third word. GlobalGap relies on that distance to take the word for a gap.
    auto* header = Place<ChatterTableHeader>(1);
    auto* records = Place<ChatterCategoryRecord>(static_cast<uint32_t>(categories.size()));
    header->count = static_cast<uint32_t>(categories.size());
    header->records = Ptr32<const ChatterCategoryRecord>(records);
    header->globalGap = gap;
    for (size_t i = 0; i < categories.size(); ++i) {
      const Category& c = categories[i];
      ChatterCategoryRecord& r = records[i];
      r.name = Text(c.name);
      r.probability = c.probability;
      r.maximumUses = c.maximumUses;
      r.minimumInterval = c.minimumInterval;
      r.ignoreGap = c.ignoreGap ? 1 : 0;
      r.lineCount = static_cast<uint32_t>(c.lines.size());
      // An empty category keeps a null lines slot and a lineCount of 0, which is the case "Empty"
      // tests.
      if (!c.lines.empty()) {
        auto* lines = Place<Ptr32<const char>>(r.lineCount);
        for (uint32_t l = 0; l < r.lineCount; ++l) lines[l] = Text(c.lines[l]);
        r.lines = Ptr32<const Ptr32<const char>>(lines);
      }
      // The index filed here is the one FindChatterRecord returns and UseCount takes, so the order
      // of the categories in a test fixes its numbers: the first is 0.
      records_[c.name] = static_cast<int32_t>(i);
    }
    table_ = header;
  }
  void MakeShip(bool withPilot = true) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Side::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(ChatterComponent::kClassKey));
    GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    side_ = ComponentOf<Side>(handle);
    // The side only borrows the pilot, which belongs to the fixture. The pilot, table and records
    // are all set before GoLive, so they are in place when the ship's components start.
    side_->pilot = withPilot ? &pilot_ : nullptr;
    side_->table = table_;
    side_->records = records_;
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    ship_ = handle;
    chatter_ = ship_.GetInterface<IChatter>();
    component_ = ComponentOf<ChatterComponent>(ship_);
    // A fatal assertion leaves only this function, not the test that called it.
    ASSERT_NE(chatter_, nullptr);
  }
  void Frames(int n, float dt = 1 / 60.0f) {
    for (int i = 0; i < n; ++i) hubA_.Run(&dt);
  }

  static constexpr uint32_t kBytes = 4096;
  SubscriberHub hubA_;
  AIPilot pilot_{nullptr};
  uint8_t* block_ = nullptr;
  uint32_t used_ = 0;
  const void* table_ = nullptr;
  std::map<std::string, int32_t> records_;
  GameObjectHandle ship_;
  Side* side_ = nullptr;
  IChatter* chatter_ = nullptr;
  ChatterComponent* component_ = nullptr;
  ComponentType<Side> sideType_{Side::kClassName, 4};
};

TEST_F(Chatter, SaysALineAsATokenOfKindFiveToTheParticipantsOrALiveTarget) {
  WriteTable({{"NearDeath", 1.0f, 0, {"chatter_near_death"}, 0.0f, true}}, 0.0f);
  MakeShip();
  EXPECT_TRUE(chatter_->Say("NearDeath", GameObjectHandle()));
  // The ship itself serves as the live target here.
  EXPECT_TRUE(chatter_->Say("NearDeath", ship_));
  EXPECT_EQ(side_->sent, (std::vector<std::string>{"all 5 $chatter_near_death;", "to 1 5 $chatter_near_death;"}));
  EXPECT_FALSE(chatter_->Say("Unknown", GameObjectHandle()));
}

TEST_F(Chatter, GapIntervalAndUseLimitRefuseInTheirOrder) {
  WriteTable({{"Limited", 1.0f, 2, {"a"}, 0.0f, false},
              {"Interval", 1.0f, 0, {"b"}, 1.0f, true},
              {"Gapped", 1.0f, 0, {"c"}, 0.0f, false}},
             2.0f);
  MakeShip();
  // Prepared: every category may speak at once.
  EXPECT_TRUE(chatter_->Say("Interval", GameObjectHandle()));
  EXPECT_FALSE(chatter_->Say("Interval", GameObjectHandle())) << "its interval has not passed";
  // "Interval" ignores the gap for itself, yet saying it still starts the gap for the others.
  EXPECT_FALSE(chatter_->Say("Gapped", GameObjectHandle())) << "inside the table's gap";
  // 61 frames at 1/60 s make about 1.017 s, just over the interval of 1 s; the spare frame keeps
  // rounding in the summed time from falling short.
  Frames(61);
  EXPECT_TRUE(chatter_->Say("Interval", GameObjectHandle())) << "ignores the gap, interval passed";
  // 121 frames are about 2.017 s, just past the gap of 2 s that the last line started. The same
  // wait before each later call leaves the use limit as the only ground for the last refusal.
  Frames(121);
  EXPECT_TRUE(chatter_->Say("Limited", GameObjectHandle()));
  Frames(121);
  EXPECT_TRUE(chatter_->Say("Limited", GameObjectHandle()));
  Frames(121);
  EXPECT_FALSE(chatter_->Say("Limited", GameObjectHandle())) << "two uses at most, for good";
  EXPECT_EQ(component_->UseCount(0), 2u);
}

TEST_F(Chatter, TheRollDecidesAndADeadTargetUsesTheLineWithoutSending) {
  WriteTable({{"Never", 0.0f, 0, {"n"}, 0.0f, true}, {"Always", 1.0f, 0, {"y"}, 0.0f, true}}, 0.0f);
  MakeShip();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(chatter_->Say("Never", GameObjectHandle()));
  GameObjectHandle gone;
  {
    ObjectPrototype& other = NewPrototype("Gone");
    gone = Create(other);
    GameObject::FromHandle(gone)->GoLive();
    PassUntil([&] { return gone.IsLive(); });
    // The target has to be a handle that was live once. An unset handle would mean the
    // participants, and the line would be sent to them.
    gone.KillObject(0);
    PassUntil([&] { return !gone.IsLive(); });
  }
  EXPECT_TRUE(chatter_->Say("Always", gone));
  EXPECT_TRUE(side_->sent.empty());
  EXPECT_EQ(component_->UseCount(1), 1u);
}

TEST_F(Chatter, CategoriesWithoutUsableLinesNeverSpeak) {
  WriteTable({{"Empty", 1.0f, 0, {}, 0.0f, true}, {"Broken", 1.0f, 0, {"x", "y"}, 0.0f, true}}, 0.0f);
  // The second line of "Broken" runs off the arena's allocation into
  // nothing that ends: its slot points past the arena.
  auto* header = static_cast<const ChatterTableHeader*>(table_);
  // The cast only lifts the const of the table's view; the slot lies in the fixture's own writable
  // block. It is changed before MakeShip, so the ship never sees the good line.
  auto* lines = const_cast<Ptr32<const char>*>(header->records.Get()[1].lines.Get());
  lines[1] = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
  MakeShip();
  // A fixed seed makes a random choice between the two lines come out the same on every run.
  SeedGlobalRandom(3);
  EXPECT_FALSE(chatter_->Say("Empty", GameObjectHandle()));
  EXPECT_FALSE(chatter_->Say("Broken", GameObjectHandle()));
  EXPECT_EQ(component_->UseCount(0), 0u) << "refused before anything is counted";
  EXPECT_TRUE(side_->sent.empty());
}

// Uses no fixture, so it starts and stops the arena itself. Count and records fill bytes 0 to 7
// and the gap bytes 8 to 11: records at offset 8 overlap the gap and give 0, records at 16 leave
// it readable as 1e30.
TEST(ChatterTables, ATableWhoseRecordsFollowItsTwoWordsHasNoGap) {
  ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
  auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(64, 16));
  std::memset(block, 0, 64);
  auto* table = reinterpret_cast<ChatterTableHeader*>(block);
  table->count = 1;
  // The records right after {count, records}: the third word is the first
  // record's name slot, not a gap.
  table->records = Ptr32<const ChatterCategoryRecord>(reinterpret_cast<const ChatterCategoryRecord*>(block + 8));
  table->globalGap = 1e30f;
  EXPECT_EQ(ChatterComponent::GlobalGap(*table), 0.0f);
  table->records = Ptr32<const ChatterCategoryRecord>(reinterpret_cast<const ChatterCategoryRecord*>(block + 16));
  EXPECT_EQ(ChatterComponent::GlobalGap(*table), 1e30f);
  ResourceArena::Get()->Free(block);
  ResourceArena::Stop();
}

TEST_F(Chatter, AShipWithoutAPilotNeverSpeaks) {
  WriteTable({{"NearDeath", 1.0f, 0, {"l"}, 0.0f, true}}, 0.0f);
  MakeShip(false);
  EXPECT_FALSE(chatter_->Say("NearDeath", GameObjectHandle()));
  chatter_->QueueSay("NearDeath", GameObjectHandle());
  Frames(3);
  EXPECT_TRUE(side_->sent.empty());
  // Only a line that was said clears the queue, so three frames of refusals leave the request
  // standing.
  EXPECT_EQ(component_->QueuedCategory(), oStringA("NearDeath")) << "stays queued";
}

TEST_F(Chatter, AQueuedRequestIsTriedEachFrameUntilItIsSaid) {
  WriteTable({{"Hello", 1.0f, 0, {"hi"}, 0.5f, true}}, 0.0f);
  MakeShip();
  EXPECT_TRUE(chatter_->Say("Hello", GameObjectHandle()));
  chatter_->QueueSay("Hello", GameObjectHandle());
  Frames(20);  // a third of a second: the interval holds it back
  EXPECT_EQ(side_->sent.size(), 1u);
  EXPECT_FALSE(component_->QueuedCategory().IsEmpty());
  // Now 40 frames, about 0.667 s, have passed since the first line, which exceeds the interval of
  // 0.5 s. The request is said once and then dropped.
  Frames(20);
  EXPECT_EQ(side_->sent.size(), 2u);
  EXPECT_TRUE(component_->QueuedCategory().IsEmpty());
}

}  // namespace chatter_test
