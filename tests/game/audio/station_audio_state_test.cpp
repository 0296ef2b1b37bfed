// The station's allegiance: the independent and system rules over the
// overrides, the component's wait for the faction information in the game
// and what it reports to the conditions; the voice item chosen for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/station_voice.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/station_faction_info.h"
#include "src/core/memory/resource_arena.h"
#include "tests/support/arena_data_block.h"

namespace {

class AllegianceFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  bool inGame = true;
};

class AllegianceFactionInfo final : public IStationFactionInfo {
 public:
  bool IsReady() const override { return ready; }
  oStringA GetAllegianceName() const override { return oStringA(allegiance.c_str()); }
  oStringA GetGovernmentName() const override { return oStringA(government.c_str()); }
  float GetFactionScore() const override { return score; }
  bool ready = true;
  std::string allegiance = "Vazodo";
  std::string government = "Democracy";
  float score = 0.0f;
};

class AllegianceLocation final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  uint64_t GetCurrentFactionKey() const override { return faction; }
  oStringA GetGovernmentName() const override { return oStringA(government.c_str()); }
  uint64_t faction = kFactionIdNone;
  std::string government = "Cooperative";
};

class VoiceUnit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  void DeliverResources(ResourceVisitor*) const override {}
  bool loaded = false;

 private:
  oStringA path_{"Items/StationVoice"};
};

class VoiceItems final : public IItemDatabase {
 public:
  VoiceItems() {
    for (int i = 0; i < 4; ++i) entries[i].dataUnit = &units[i];
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char* name) const override {
    asked.emplace_back(name);
    for (int i = 0; i < 4; ++i) {
      if (asked.back() == kNames[i]) return ItemHandle::FromEntry(&entries[i]);
    }
    return ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  static constexpr const char* kNames[4] = {"VoiceTessary", "VoiceAnarchy", "VoiceThird", "VoiceOther"};
  mutable std::vector<std::string> asked;
  mutable ItemEntry entries[4];
  VoiceUnit units[4];
};

class StationAudioStateTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(2048);
    auto slot = [](const void* p) { return ResourceArena::Get()->OffsetOf(p); };
    // Faction 7 is of allegiance 3, faction 9 independent, faction 7 again 1
    // (the first of a key counts).
    const uint32_t* factions = block_->Words({7, 3, 9, 4, 7, 1});
    data_.factions = Ptr32<const StationFactionOverride>::FromOffset(slot(factions));
    data_.factionCount = 3;
    data_.dataValue = 42;
    const uint32_t first[] = {block_->Text("Democracy"), block_->Text("Confederacy")};
    const uint32_t second[] = {block_->Text("democracy"), block_->Text("Anarchy")};
    const uint32_t* firstNames = block_->Words({first[0], first[1]});
    const uint32_t* secondNames = block_->Words({second[0], second[1]});
    const uint32_t* governments = block_->Words({3, slot(firstNames), 2, 2, slot(secondNames), 2});
    data_.governments = Ptr32<const StationGovernmentOverride>::FromOffset(slot(governments));
    data_.governmentCount = 2;
    data_.independentThreshold = 50.0f;
    services_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    services_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context_));
    services_.Register(InterfaceIdFor<IStationFactionInfo>(), static_cast<IStationFactionInfo*>(&info_));
    services_.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&location_));
  }
  void TearDown() override {
    block_.reset();
    ResourceArena::Stop();
  }

  std::unique_ptr<ArenaDataBlock> block_;
  StationAudioStateData data_{};
  AllegianceFlow flow_;
  AllegianceFactionInfo info_;
  AllegianceLocation location_;
  AudioConditionContext context_{nullptr, nullptr};
  ServiceRegistry services_;
};

TEST_F(StationAudioStateTest, IndependentAndSystemRules) {
  const struct {
    const char* what;
    bool system;
    uint64_t faction;
    const char* government;
    float score;
    int32_t value;
  } cases[] = {
      {"government of the first override", false, 0, "DEMOCRACY", 0.0f, 3},
      {"second override's own name", false, 0, "anarchy", 0.0f, 2},
      {"no override, score at the threshold", false, 0, "Dictatorship", 50.0f, 1},
      {"no override, score just below", false, 0, "Dictatorship", 49.99f, 2},
      {"system without a faction", true, kFactionIdNone, "", 0.0f, 2},
      {"system faction unset", true, kFactionIdUnset, "", 0.0f, 2},
      {"system faction with an override", true, 7, "", 0.0f, 3},
      {"system faction independent, government matched", true, 9, "Confederacy", 0.0f, 3},
      {"system faction independent, scored", true, 9, "Feudal", 60.0f, 1},
      {"system faction without an override", true, 8, "", 0.0f, 2},
      {"a kind other than 0", true, (uint64_t{1} << 32) | 7, "", 0.0f, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const oStringA government(c.government);
    const int32_t value = c.system ? StationAllegiance::FromSystem(data_, c.faction, government, c.score)
                                   : StationAllegiance::FromIndependent(data_, government, c.score);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(StationAudioStateTest, TheStationsAllegianceIsWorkedOutOnceAndReported) {
  const struct {
    const char* what;
    bool inGame;
    const char* allegiance;
    uint64_t systemFaction;
    int32_t value;
    const char* name;
  } cases[] = {
      {"in the game: the station's allegiance", true, "Vazodo", kFactionIdNone, 3, "Vazodo"},
      {"an independent station by its government", true, "independent", kFactionIdNone, 3, "Vazodo"},
      {"undefined: the system decides", true, "Undefined", 7, 3, "Vazodo"},
      {"an unknown name: the system decides", true, "Nobody", kFactionIdNone, 2, "Anarchy"},
      {"outside the game: the system", false, "Reveduze", 8, 2, "Anarchy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    flow_.inGame = c.inGame;
    info_.allegiance = c.allegiance;
    location_.faction = c.systemFaction;
    StationAudioState state(nullptr, &data_);
    state.SetDataBytes(sizeof(data_));
    state.BindServices(services_);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(state.ReadinessPhase2(reporter));
    EXPECT_TRUE(state.IsAllegianceKnown());
    EXPECT_EQ(state.GetFaction(), c.value);
    EXPECT_EQ(std::string(state.GetAllegianceName().Text()), c.name);
    EXPECT_EQ(state.GetDataValue(), 42u);
    EXPECT_EQ(context_.CurrentStationFaction(), c.value);
  }
}

TEST_F(StationAudioStateTest, InTheGameItWaitsForTheFactionInformation) {
  info_.ready = false;
  StationAudioState state(nullptr, &data_);
  state.SetDataBytes(sizeof(data_));
  state.BindServices(services_);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(state.ReadinessPhase2(reporter));
  EXPECT_FALSE(state.IsAllegianceKnown());
  info_.ready = true;
  EXPECT_TRUE(state.ReadinessPhase2(reporter));
  EXPECT_EQ(state.GetFaction(), 3);
  // Deactivation reports allegiance 5 and forgets the value was known.
  state.OnActivated();
  state.OnDeactivated();
  EXPECT_EQ(context_.CurrentStationFaction(), 5);
  EXPECT_FALSE(state.IsAllegianceKnown());
}

TEST_F(StationAudioStateTest, TheVoiceItemFollowsTheAllegiance) {
  VoiceItems items;
  StationVoiceItemData itemData{};
  auto text = [this](int i) { return Ptr32<const char>::FromOffset(block_->Text(VoiceItems::kNames[i])); };
  itemData.tessaryItem = text(0);
  itemData.anarchyItem = text(1);
  itemData.thirdItem = text(2);
  itemData.otherItem = text(3);
  services_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
  const struct {
    const char* what;
    const char* allegiance;
    const char* item;
    const char* name;
  } cases[] = {
      {"1", "Reveduze", "VoiceTessary", "Reveduze"},
      {"4 as 1", "Independent", "VoiceTessary", "Reveduze"},
      {"2", "Anarchy", "VoiceAnarchy", "Anarchy"},
      {"3", "Vazodo", "VoiceThird", "Vazodo"},
      {"0: the last", "Rivirerovi", "VoiceOther", "Rivirerovi"},
  };
  data_.governmentCount = 0;
  data_.independentThreshold = -1.0f;  // an independent station scores 1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    info_.allegiance = c.allegiance;
    StationAudioState state(nullptr, &data_);
    state.SetDataBytes(sizeof(data_));
    state.BindServices(services_);
    ServiceRegistry withState;
    withState.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
    withState.Register(InterfaceIdFor<IAudioStationInfo>(), static_cast<IAudioStationInfo*>(&state));
    StationVoiceItemLoader loader(nullptr, &itemData);
    loader.SetDataBytes(sizeof(itemData));
    loader.BindServices(withState);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(loader.ReadinessPhase2(reporter));  // the allegiance is not known yet
    ASSERT_TRUE(state.ReadinessPhase2(reporter));
    items.asked.clear();
    for (VoiceUnit& unit : items.units) unit.loaded = false;
    EXPECT_FALSE(loader.ReadinessPhase2(reporter));  // its data is loading
    EXPECT_EQ(items.asked, std::vector<std::string>{c.item});
    for (VoiceUnit& unit : items.units) unit.loaded = true;
    EXPECT_TRUE(loader.ReadinessPhase2(reporter));
    EXPECT_EQ(items.asked.size(), 1u);  // chosen once
    EXPECT_EQ(std::string(loader.AllegianceName().Text()), c.name);
    EXPECT_TRUE(loader.ItemData().IsSet());
    EXPECT_TRUE(loader.ReadinessPhase4(reporter));
    EXPECT_TRUE(loader.Item().IsEmpty());
    EXPECT_FALSE(loader.ItemData().IsSet());
  }
}

TEST_F(StationAudioStateTest, AVoiceItemTheDatabaseLacksLeavesNothingToWaitFor) {
  VoiceItems items;
  StationVoiceItemData itemData{};
  itemData.otherItem = Ptr32<const char>::FromOffset(block_->Text("NoSuchVoice"));
  ServiceRegistry registry;
  registry.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
  StationVoiceItemLoader loader(nullptr, &itemData);
  loader.SetDataBytes(sizeof(itemData));
  loader.BindServices(registry);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(loader.ReadinessPhase2(reporter));
  EXPECT_EQ(items.asked, std::vector<std::string>{"NoSuchVoice"});
  EXPECT_EQ(std::string(loader.AllegianceName().Text()), "Rivirerovi");
}

}  // namespace
