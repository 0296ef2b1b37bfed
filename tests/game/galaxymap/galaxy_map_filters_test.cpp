// The map's star filters: ramps from their definitions (bad definitions
// skipped, an empty palette giving the low colour), the filter records and
// the options they write, the filter panel's rows and the style of a star
// under each filter.
#include "game/galaxymap/galaxy_map_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/economy_names.h"
#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/system_request.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/player_options.h"
#include "src/core/memory/resource_arena.h"

namespace galaxy_map_filters_test {

// Keeps the options in plain maps that the tests both fill and inspect. The counters keep two ways
// of saving apart: an explicit SaveOptions, and a single write that asks to be saved at once.
class Options final : public IPlayerOptions {
 public:
  bool SaveOptions() override {
    ++saves;
    return true;
  }
  const oStringA& GetGunsightMode() const override { return empty_; }
  float GetDashboardBrightness() const override { return 1.0f; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return empty_; }
  bool GetPilotIsFemale() const override { return false; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  // Options past the twelfth read as 0, and SetMapOption drops writes to them.
  int32_t GetMapOption(uint32_t index) const override { return index < 12 ? map[index] : 0; }
  // A key that was not stored gives the caller's fallback and is not added, so a test can tell an
  // absent flag from one stored as false.
  bool GetVisibilityFlag(const oStringA& group, const oStringA& name, bool fallback) const override {
    const auto it = flags.find(Key(group, name));
    return it != flags.end() ? it->second : fallback;
  }
  float GetVisibilityValue(const oStringA& group, const oStringA& name, float fallback) const override {
    const auto it = values.find(Key(group, name));
    return it != values.end() ? it->second : fallback;
  }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float) override {}
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t index, int32_t value) override {
    if (index < 12) map[index] = value;
  }
  void SetVisibilityFlag(const oStringA& group, const oStringA& name, bool value, bool save) override {
    flags[Key(group, name)] = value;
    // Counts just the writes that ask for their own save, which lets a test show that a filter
    // operation leaves saving to one call at its end.
    immediateSaves += save ? 1 : 0;
  }
  void SetVisibilityValue(const oStringA& group, const oStringA& name, float value, bool save) override {
    values[Key(group, name)] = value;
    immediateSaves += save ? 1 : 0;
  }
  void RaiseCounter() override {}
  void LowerCounter() override {}

  // Joins group and name with a slash: "population" and "min" give "population/min", the form in
  // which the tests look entries up.
  static std::string Key(const oStringA& group, const oStringA& name) {
    return std::string(group.Text()) + "/" + name.Text();
  }
  int32_t map[12] = {};
  std::map<std::string, bool> flags;
  std::map<std::string, float> values;
  int saves = 0;
  int immediateSaves = 0;

 private:
  oStringA empty_;
};

// A registry whose content is the `listed` vector. The look-ups by id or name find nothing, so the
// filters can learn of factions through GetListed alone.
class Factions final : public IFactionRegistry {
 public:
  FactionRecordWeak FindById(FactionID) const override { return {}; }
  FactionRecordWeak FindByName(const char*) const override { return {}; }
  FactionID IdByName(const char*) const override { return kFactionIdNone; }
  oStringA NameById(FactionID) const override { return oStringA(); }
  oStringA DisplayNameById(FactionID) const override { return oStringA(kNoFactionName); }
  oStringA AllegianceById(FactionID) const override { return oStringA("none"); }
  uint32_t ResourceFactionCount() const override { return static_cast<uint32_t>(listed.size()); }
  uint32_t ListedCount() const override { return static_cast<uint32_t>(listed.size()); }
  // Hands out weak references; the vector holds the strong ones, so they stay valid as long as the
  // entry remains in it. Factions not meant for display are passed on too and are for the filters
  // to leave out.
  void GetListed(std::vector<FactionRecordWeak>& out) const override {
    for (const FactionRecordRef& r : listed) out.push_back(r);
  }
  bool IsResourceFaction(FactionID) const override { return true; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA&, FactionID, int32_t, FactionID, float, int32_t,
                                            const oStringA&, int32_t, const oStringA&) override {
    return nullptr;
  }
  bool IsReady() const override { return true; }
  void ApplyWarHostility(FactionRecordRef) override {}
  std::vector<FactionRecordRef> listed;
};

// Gives the same answers for whichever system is asked about, so a test changes a star's category
// by setting these members and not by choosing another system.
struct Sources final : IStarStyleSources {
  const SystemMetaData* MetaDataOf(const SystemRequestRef&) const override { return meta; }
  float DistanceFromRouteOrigin(const SystemRequestRef&) const override { return distance; }
  bool HasExplorationOffer(const SystemRequestRef&) const override { return offered; }
  bool HasTradeRouteData() const override { return tradeInterface; }
  bool OwnsTradeData(const SystemRequestRef&) const override { return owned; }
  const SystemMetaData* meta = nullptr;
  float distance = 5.0f;
  bool offered = false;
  bool tradeInterface = true;
  bool owned = false;
};

// Makes a valid definition whose sizes depend on the index, so a ramp's base tells which
// definition built it. Index 2 gives the pairs 3 to 5, 3 to 6 and 3 to 7; index 0 gives 1 to 3, 1
// to 4 and 1 to 5.
FilterRampDefinition Definition(int32_t index) {
  FilterRampDefinition d;
  // Zeroing leaves the palette and the names empty, the scale linear and the colours black apart
  // from the three values set below.
  std::memset(&d, 0, sizeof d);
  d.index = index;
  for (int i = 0; i < 3; ++i) {
    d.sizes[i][0] = 1.0f + static_cast<float>(index);
    d.sizes[i][1] = 3.0f + static_cast<float>(index) + static_cast<float>(i);
  }
  d.low[0] = 0.1f;
  d.high[0] = 0.9f;
  d.high[2] = 0.5f;
  return d;
}

// Provides the arena block that definitions refer into. The arena starts before the value pool is
// made and the block is allocated, and TearDown goes the other way round.
class FiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(UIValuePool::Create(128));
    // Taken from the arena because a definition names its tables by arena offset; memory from
    // elsewhere could not be expressed as a slot.
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBlockBytes));
    std::memset(block_, 0, kBlockBytes);
    data_ = ActivityDataSpan{block_, kBlockBytes};
    // Four palette colours at 0, a named entry at 64 with its text at 80.
    const float palette[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
    std::memcpy(block_, palette, sizeof palette);
    // The entry too refers to its text by slot. The text at 80 is copied with its terminator,
    // hence four bytes for three letters.
    const FilterRampNamedEntry entry{Slot(80), 2.5f};
    std::memcpy(block_ + 64, &entry, sizeof entry);
    std::memcpy(block_ + 80, "dim", 4);
  }
  void TearDown() override {
    UIValuePool::Destroy();
    ResourceArena::Stop();
  }
  // Turns an offset within the block into one within the arena.
  uint32_t Slot(uint32_t offset) const { return ResourceArena::Get()->OffsetOf(block_ + offset); }

  static constexpr size_t kBlockBytes = 256;
  uint8_t* block_ = nullptr;
  ActivityDataSpan data_;
};

TEST_F(FiltersTest, RampsStartFromTheDefaultAndListedDefinitionsRebuildTheirIndex) {
  FilterRampDefinition defaults = Definition(0);
  // Two definitions for seven ramps: those of index 2 and 5 are rebuilt, and the others must keep
  // what the default gave them.
  FilterRampDefinition listed[2] = {Definition(2), Definition(5)};
  listed[0].palette = Slot(0);
  listed[0].paletteCount = 4;
  listed[0].names = Slot(64);
  listed[0].nameCount = 1;
  // Any value but 0 counts as logarithmic; 7 shows that the field is not compared with 1.
  listed[1].logarithmic = 7;
  GalaxyMapFilters filters;
  std::vector<oStringA> notes;
  ASSERT_TRUE(filters.BuildRamps(data_, defaults, listed, 2, &notes));
  EXPECT_TRUE(notes.empty());

  const FilterRamp& plain = filters.Ramp(3);  // the default's copy
  EXPECT_FLOAT_EQ(plain.base[0], 1.0f);
  // A ramp stores its base and the span above it, not the two ends of the definition. Here the
  // third pair is 1 to 5, so the scale is 4.
  EXPECT_FLOAT_EQ(plain.scale[2], 4.0f);  // 5 - 1
  // Definitions carry three colour components; the fourth, the opacity, is filled in as 1.
  EXPECT_FLOAT_EQ(plain.low[3], 1.0f);
  EXPECT_FALSE(plain.logarithmic);

  const FilterRamp& faction = filters.Ramp(2);
  EXPECT_FLOAT_EQ(faction.base[1], 3.0f);
  EXPECT_FLOAT_EQ(faction.scale[1], 3.0f);  // 6 - 3
  ASSERT_EQ(faction.palette.size(), 4u);
  EXPECT_EQ(faction.named.at("dim"), 2.5f);
  float c[4];
  faction.PaletteColour(6, c);  // 6 mod 4 = 2: blue
  EXPECT_FLOAT_EQ(c[2], 1.0f);
  EXPECT_FLOAT_EQ(c[0], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  EXPECT_TRUE(filters.Ramp(5).logarithmic);
}

TEST_F(FiltersTest, BadDefinitionsAreSkippedAndAnEmptyPaletteGivesTheLowColour) {
  struct Case {
    const char* what;
    // Each case damages one field of a definition that is otherwise valid, so a refusal can come
    // from that field alone.
    void (*spoil)(FilterRampDefinition&, uint32_t outside);
  };
  const Case cases[] = {
      {"index 7", [](FilterRampDefinition& d, uint32_t) { d.index = 7; }},
      {"index -1", [](FilterRampDefinition& d, uint32_t) { d.index = -1; }},
      {"NaN size", [](FilterRampDefinition& d, uint32_t) { d.sizes[1][1] = std::nanf(""); }},
      {"infinite colour", [](FilterRampDefinition& d, uint32_t) { d.high[1] = INFINITY; }},
      {"palette past the data",
       [](FilterRampDefinition& d, uint32_t) {
         d.paletteCount = 40;  // 480 bytes from the block's start
       }},
      {"palette outside", [](FilterRampDefinition& d, uint32_t outside) { d.palette = outside; }},
      {"names outside",
       [](FilterRampDefinition& d, uint32_t outside) {
         d.names = outside;
         d.nameCount = 1;
       }},
  };
  // 4096 bytes past the start of a 256-byte block, so a slot here lies outside the data handed to
  // BuildRamps.
  const uint32_t outside = Slot(0) + 4096;
  for (const Case& c : cases) {
    FilterRampDefinition bad = Definition(4);
    bad.palette = Slot(0);
    bad.paletteCount = 4;
    c.spoil(bad, outside);
    GalaxyMapFilters filters;
    std::vector<oStringA> notes;
    // A skipped definition makes the result false and leaves one note, but the default has still
    // been given to all ramps.
    EXPECT_FALSE(filters.BuildRamps(data_, Definition(0), &bad, 1, &notes)) << c.what;
    EXPECT_EQ(notes.size(), 1u) << c.what;
    // Every ramp, the one of index 4 too, kept the default.
    for (uint32_t r = 0; r < GalaxyMapFilters::kRampCount; ++r)
      EXPECT_FLOAT_EQ(filters.Ramp(r).base[0], 1.0f) << c.what << " ramp " << r;
    // The palette as well must not have been taken over: a definition is refused whole, not field
    // by field.
    EXPECT_TRUE(filters.Ramp(4).palette.empty()) << c.what;
  }

  // No palette: every look-up is the low colour, whatever the index.
  GalaxyMapFilters filters;
  // No list and no place for notes are both accepted, and the default alone counts as success.
  ASSERT_TRUE(filters.BuildRamps(data_, Definition(0), nullptr, 0, nullptr));
  float colour[4];
  for (uint32_t i : {0u, 1u, 31u}) {
    filters.Ramp(3).PaletteColour(i, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.1f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
  }
}

// The map UI component's settings record in a block of its own: the
// record at 0, two listed definitions at 96, a palette of two colours at
// 256.
class FilterSettingsTest : public FiltersTest {
 protected:
  // Adds a second arena block after the base has started the arena. The two definitions at 96 must
  // end before the palette at 256, or one copy would overwrite the other.
  void SetUp() override {
    FiltersTest::SetUp();
    settings_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kSettingsBytes));
    std::memset(settings_, 0, kSettingsBytes);
    const float palette[6] = {1, 0, 0, 0, 0, 1};
    std::memcpy(settings_ + 256, palette, sizeof palette);
    FilterRampDefinition listed[2] = {Definition(2), Definition(6)};
    listed[0].palette = SettingsSlot(256);
    listed[0].paletteCount = 2;
    std::memcpy(settings_ + 96, listed, sizeof listed);
    record_.maximumPopulation = 5000.0f;
    record_.maximumSize = 4.0f;
    record_.defaults = Definition(0);
    record_.definitions = SettingsSlot(96);
    record_.definitionCount = 2;
  }
  uint32_t SettingsSlot(uint32_t offset) const { return ResourceArena::Get()->OffsetOf(settings_ + offset); }
  // Writes `record_` into the block at each call, so a test changes the member first and then asks
  // for the span. `bytes` can be less than the block, to act out data that ends early.
  ActivityDataSpan Span(size_t bytes = kSettingsBytes) {
    std::memcpy(settings_, &record_, sizeof record_);
    return ActivityDataSpan{settings_, bytes};
  }

  static constexpr size_t kSettingsBytes = 512;
  uint8_t* settings_ = nullptr;
  FilterSettingsRecord record_{};
};

TEST_F(FilterSettingsTest, TheRecordGivesTheMaximaAndBuildsTheListedRamps) {
  GalaxyMapFilters filters;
  std::vector<oStringA> notes;
  ASSERT_TRUE(filters.ReadSettings(Span(), &notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_FLOAT_EQ(filters.GetSettings().maximumPopulation, 5000.0f);
  EXPECT_FLOAT_EQ(filters.GetSettings().maximumSize, 4.0f);
  EXPECT_FLOAT_EQ(filters.Ramp(2).base[0], 3.0f);
  ASSERT_EQ(filters.Ramp(2).palette.size(), 2u);
  EXPECT_FLOAT_EQ(filters.Ramp(2).palette[1][2], 1.0f);
  // Definition 6 has the base 1 + 6 = 7, so the second listed definition was read as well as the
  // first.
  EXPECT_FLOAT_EQ(filters.Ramp(6).base[0], 7.0f);
  EXPECT_FLOAT_EQ(filters.Ramp(3).base[0], 1.0f);  // the default's copy

  // The star's size reaches the top of ramp 0 at the record's maximum size:
  // 2 solar radii of 4 is half way along the ramp.
  SectorStar star = {};
  star.classFlags = 3;
  // The radius is a fixed-point number with 32768 to one solar radius.
  star.radius = 2 * 32768;
  Options options;
  const Sources sources;
  float size[3], colour[4];
  filters.StyleOf(SystemRequestRef(), &star, 0xFFFFFFFFu, 0xFFFFFFFFu, &options, sources, 0.11f, size, colour);
  // A size is base + t * scale. With t = 2 / 4 = 0.5 the first is 1 + 0.5 * 2 = 2 and the third 1
  // + 0.5 * 4 = 3.
  EXPECT_FLOAT_EQ(size[0], 1.0f + 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(size[2], 1.0f + 0.5f * 4.0f);
}

TEST_F(FilterSettingsTest, ARecordThatDoesNotHoldIsRefusedAndDefinitionsOutsideItAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Two degrees of failure are told apart. A short record or a bad maximum refuses everything, so
  // no ramp is built. Bad definitions cost just themselves: the maxima are taken and the default
  // still fills the ramps. ReadSettings returns false with one note in both.
  struct Case {
    const char* what;
    size_t bytes;  // of the span; 0: no data at all
    float maximumPopulation, maximumSize;
    uint32_t count;    // listed definitions
    bool outsideSlot;  // the definitions' slot beyond the data
    bool taken;        // the maxima are taken and the ramps built
    bool listedBuilt;  // ramp 2 from its listed definition
  } const cases[] = {
      {"no data", 0, 5000, 4, 2, false, false, false},
      {"one byte short", 87, 5000, 4, 0, false, false, false},
      {"population NaN", 512, nan, 4, 2, false, false, false},
      {"population below 0", 512, -1, 4, 2, false, false, false},
      {"size 0 (every style a division by 0)", 512, 5000, 0, 2, false, false, false},
      {"size below 0", 512, 5000, -2, 2, false, false, false},
      {"size infinite", 512, 5000, inf, 2, false, false, false},
      {"size NaN", 512, 5000, nan, 2, false, false, false},
      {"definitions outside", 512, 5000, 4, 1, true, true, false},
      {"a count past the data", 512, 5000, 4, 0xFFFFFFFFu, false, true, false},
      {"definitions past the data's end", 200, 5000, 4, 3, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_.maximumPopulation = c.maximumPopulation;
    record_.maximumSize = c.maximumSize;
    // The count 0xFFFFFFFF checks that the size of the list is not worked out in 32 bits, where
    // the product could wrap round to something that fits.
    record_.definitionCount = c.count;
    record_.definitions = c.outsideSlot ? SettingsSlot(0) + 4096 : SettingsSlot(96);
    // The record is 88 bytes, so a span of 87 is the largest that must be refused. That case lists
    // no definitions, which leaves the record's length as the sole reason.
    const ActivityDataSpan span = Span(c.bytes);
    GalaxyMapFilters filters;
    std::vector<oStringA> notes;
    EXPECT_FALSE(filters.ReadSettings(c.bytes == 0 ? ActivityDataSpan{} : span, &notes));
    EXPECT_EQ(notes.size(), 1u);
    // A refused record leaves the maximum size at its initial 1, which keeps later divisions by it
    // defined.
    EXPECT_FLOAT_EQ(filters.GetSettings().maximumSize, c.taken ? 4.0f : 1.0f);
    EXPECT_FLOAT_EQ(filters.Ramp(0).base[0], c.taken ? 1.0f : 0.0f) << "the default built only from a whole record";
    // The base shows where ramp 2 came from: 3 from its own definition, 1 from the default, and 0
    // when nothing was built.
    EXPECT_FLOAT_EQ(filters.Ramp(2).base[0], c.listedBuilt ? 3.0f : c.taken ? 1.0f : 0.0f);
  }
}

// Prepares ramps with palettes for the category filters and a faction list with a hidden member,
// so the tests can go straight to the filter operations.
class FilterRecordsTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    FilterRampDefinition palette = Definition(2);
    palette.palette = Slot(0);
    palette.paletteCount = 4;
    FilterRampDefinition defs[5] = {palette, palette, palette, palette, palette};
    // Only the index differs between the five copies. Ramps 2 to 6 therefore share the sizes of
    // definition 2, base 3, and the four palette colours, while ramps 0 and 1 keep the default's
    // base of 1.
    for (int i = 0; i < 5; ++i) defs[i].index = 2 + i;
    ASSERT_TRUE(filters.BuildRamps(data_, Definition(0), defs, 5, nullptr));
    auto a = std::make_shared<FactionRecord>(0x10, oStringA("Alpha"), oStringA("none"), true);
    auto b = std::make_shared<FactionRecord>(0x20, oStringA("Beta"), oStringA("none"), true);
    auto hidden = std::make_shared<FactionRecord>(0x30, oStringA("Hidden"), oStringA("none"), false);
    // The hidden faction stands between the two others, so the numbering shows whether it was
    // skipped or left a gap.
    factions.listed = {a, hidden, b};
    // The lists must exist before the mask operations and rows are used, since those go through
    // them entry by entry.
    filters.RebuildLists(&factions);
  }
  Factions factions;
  Options options;
  GalaxyMapFilters filters;
};

TEST_F(FilterRecordsTest, ListsNumberFactionsFromOneAfterNoneAndNameGovernmentsAndEconomies) {
  ASSERT_EQ(filters.Factions().size(), 3u);
  EXPECT_EQ(filters.Factions()[0].first, kFactionIdNone);
  EXPECT_STREQ(filters.Factions()[0].second.name.Text(), "None");
  // The bit is the entry's place in a filter mask: None is 0, Alpha 1 and Beta 2. Hidden takes no
  // number.
  EXPECT_EQ(filters.Factions()[1].second.bit, 1u);
  EXPECT_STREQ(filters.Factions()[2].second.name.Text(), "Beta");
  EXPECT_EQ(filters.Factions()[2].second.bit, 2u);
  EXPECT_EQ(filters.Governments().size(), 14u);
  EXPECT_STREQ(filters.Governments().at(2).name.Text(),
               ("$government_" + std::string(GetGovernmentName(2).Text()) + ";").c_str());
  std::vector<uint32_t> economies;
  for (const auto& e : filters.Economies()) economies.push_back(e.first);
  // The ids have gaps and serve as mask bits themselves, so economy 20 needs bit 20 although it is
  // the tenth entry.
  EXPECT_EQ(economies, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 12, 20}));
}

TEST_F(FilterRecordsTest, FilterOperationsStoreTheRecordAndWriteTheOptions) {
  // Minimum and maximum are equal on purpose. The stored range is raised to 1e-5 because values
  // are later divided by it, while the options keep the two limits as given.
  filters.SetFilterRange(&options, 0, 1, 5.0f, 5.0f);
  EXPECT_EQ(filters.Record(0).kind, 1u);
  EXPECT_FLOAT_EQ(filters.Record(0).range, 1e-5f);
  // The first filter's kind goes to map option 10 and the second's to option 11.
  EXPECT_EQ(options.map[10], 1);
  EXPECT_EQ(options.values["population/min"], 5.0f);
  EXPECT_EQ(options.values["population/max"], 5.0f);

  // Mask 2 has bit 1 alone, so the option of entry 1 is written true and that of entry 0 false. A
  // mask filter also resets its limits to 0 and 1.
  filters.SetFilterMask(&options, 1, 5, 2);
  EXPECT_EQ(options.map[11], 5);
  EXPECT_FALSE(options.flags.at("exploration/noData"));
  EXPECT_TRUE(options.flags.at("exploration/data"));
  EXPECT_FLOAT_EQ(filters.Record(1).minimum, 0.0f);
  EXPECT_FLOAT_EQ(filters.Record(1).maximum, 1.0f);
  EXPECT_FLOAT_EQ(filters.Record(1).range, 1.0f);
  EXPECT_EQ(filters.Record(1).mask, 2u);

  // Bits 0 and 2 are set and bit 1 is clear, and the three options follow in that order.
  filters.SetFilterMask(&options, 0, 6, 0b101);
  EXPECT_TRUE(options.flags.at("tradeData/noData"));
  EXPECT_FALSE(options.flags.at("tradeData/dataAvailable"));
  EXPECT_TRUE(options.flags.at("tradeData/data"));

  // Bit 2 is Beta's number in the list, not its faction id of 0x20. Entries with a clear bit are
  // written as false and not left out; the hidden faction is not written at all.
  filters.SetFilterMask(&options, 0, 2, 0b100);
  EXPECT_FALSE(options.flags.at("faction/None"));
  EXPECT_FALSE(options.flags.at("faction/Alpha"));
  EXPECT_TRUE(options.flags.at("faction/Beta"));
  EXPECT_EQ(options.flags.count("faction/Hidden"), 0u);

  filters.SetFilterMask(&options, 1, 4, 1u << 20);
  EXPECT_TRUE(options.flags.at("economy/$economy_" + std::string(GetEconomyName(20).Text()) + ";"));
  EXPECT_FALSE(options.flags.at("economy/$economy_" + std::string(GetEconomyName(12).Text()) + ";"));

  // Each operation saved once, the flags and values waiting for it.
  EXPECT_EQ(options.saves, 5);
  EXPECT_EQ(options.immediateSaves, 0);

  // A third slot does not exist: nothing changes.
  const int saves = options.saves;
  // There are two filters, 0 and 1. The call must neither save nor touch their records, which
  // still hold the kinds 2 and 4 of the last operations.
  filters.SetFilter(&options, 2, 3);
  EXPECT_EQ(options.saves, saves);
  EXPECT_EQ(filters.Record(0).kind, 2u);
  EXPECT_EQ(filters.Record(1).kind, 4u);
  EXPECT_EQ(options.map[10], 2);
}

std::string Describe(const UIValueRef& v);

// Flattens a value tree into one line so that a whole row can be compared as text. The kinds stay
// visible: strings are quoted and unsigned numbers end in u, so "0" and "0u" do not match. Arrays
// and objects call back into this function for their parts and keep their order.
std::string Describe(const UIValueRef& v) {
  if (!v) return "null";
  switch (v->Type()) {
    case kUIValueString:
      return "\"" + std::string(v->AsStringA().Text()) + "\"";
    case kUIValueInt:
      return std::to_string(v->AsInt());
    case kUIValueUInt:
      return std::to_string(v->AsUInt()) + "u";
    case kUIValueBool:
      return v->AsBool() ? "true" : "false";
    case kUIValueFloat:
    case kUIValueNumber: {
      char text[32];
      std::snprintf(text, sizeof text, "%g", v->AsDouble());
      return text;
    }
    case kUIValueArrayType: {
      const auto* list = dynamic_cast<const UIValueArray*>(v.Get());
      std::string out = "[";
      for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) out += (i ? ", " : "") + Describe(list->At(i));
      return out + "]";
    }
    case kUIValueObjectType: {
      std::string out = "{";
      if (const auto* data = dynamic_cast<const UIDataObject*>(v.Get()))
        for (uint32_t i = 0; i < data->FieldCount(); ++i)
          out += std::string(i ? ", " : "") + data->FieldName(i) + ": " + Describe(data->FieldValue(i));
      return out + "}";
    }
    default:
      return "?";
  }
}

TEST_F(FilterRecordsTest, RowsCarryTheStoredChoicesAndClampThePopulationRange) {
  filters.SetSettings({1000.0f, 2.0f});
  // Filter 0 offers no choices, so its row is a uid and a label. An unknown number such as 9 gets
  // the same label but keeps its own uid.
  EXPECT_EQ(Describe(filters.BuildFilterRow(0, &options)), "{uid: 0, label: \"$GALAXY_MAP_FILTER_none;\"}");
  EXPECT_EQ(Describe(filters.BuildFilterRow(9, &options)), "{uid: 9, label: \"$GALAXY_MAP_FILTER_none;\"}");

  // The stored minimum is first brought into 0 to 1000, then the maximum into the range from that
  // minimum to 1000. So 200 and 100 give 200 and 200, and a minimum of 2000 with no maximum gives
  // 1000 and 1000.
  struct Case {
    float min, max;  // stored; negative = not stored
    const char* curr;
  };
  const Case cases[] = {{-1, -1, "currMin: 0, currMax: 1000"},
                        {200, 100, "currMin: 200, currMax: 200"},
                        {2000, -1, "currMin: 1000, currMax: 1000"},
                        {10, 5000, "currMin: 10, currMax: 1000"}};
  for (const Case& c : cases) {
    // Cleared for each case, so a negative number really means an option that is absent and the
    // fallback is used.
    options.values.clear();
    if (c.min >= 0) options.values["population/min"] = c.min;
    if (c.max >= 0) options.values["population/max"] = c.max;
    const std::string row = Describe(filters.BuildFilterRow(1, &options));
    EXPECT_NE(row.find(std::string("isScalar: true, isLogarithmic: false")), std::string::npos) << row;
    EXPECT_NE(row.find(std::string("min: 0, max: 1000")), std::string::npos) << row;
    EXPECT_NE(row.find(c.curr), std::string::npos) << row;
  }

  // One flag stored as false is enough to set up the row: a flag that is absent counts as
  // selected, as None and Beta show.
  options.flags["faction/Alpha"] = false;
  EXPECT_EQ(Describe(filters.BuildFilterRow(2, &options)),
            "{uid: 2, label: \"$GALAXY_MAP_FILTER_faction;\", values: ["
            "{uid: 0u, label: \"None\", colour: {}, selected: true}, "
            "{uid: 1u, label: \"Alpha\", colour: {}, selected: false}, "
            "{uid: 2u, label: \"Beta\", colour: {}, selected: true}], isEnum: true}");
  options.flags["tradeData/dataAvailable"] = false;
  EXPECT_EQ(Describe(filters.BuildFilterRow(6, &options)),
            "{uid: 6, label: \"$GALAXY_MAP_FILTER_trade;\", values: ["
            "{uid: 0u, label: \"$GALAXY_MAP_FILTER_value_no_data_available;\", colour: {}, selected: true}, "
            "{uid: 1u, label: \"$GALAXY_MAP_FILTER_value_data_available;\", colour: {}, selected: false}, "
            "{uid: 2u, label: \"$GALAXY_MAP_FILTER_value_have_data;\", colour: {}, selected: true}], isEnum: true}");
  const std::string governments = Describe(filters.BuildFilterRow(3, &options));
  EXPECT_NE(governments.find("{uid: 14u, label: \"$government_"), std::string::npos);
}

TEST_F(FilterRecordsTest, StarStyleFollowsTheFiltersAndRealisticViewTurnsThemOff) {
  // A maximum size of 2 makes the star's radius of 0.5 a quarter of the way along ramp 0.
  filters.SetSettings({1000.0f, 2.0f});
  SectorStar star = {};
  star.classFlags = 3;      // kind 3
  star.radius = 32768 / 2;  // 0.5
  SystemMetaData meta;
  meta.population = 750;
  meta.government = 2;
  meta.primaryEconomy = 12;
  meta.faction = 0x20;
  Sources sources;
  sources.meta = &meta;
  const SystemRequestRef none;
  float size[3], colour[4];
  // Fills the colour with -7 before each call, a value no ramp here gives, so a colour that was
  // not written can be recognised.
  auto style = [&](const SectorStar* s) {
    for (float& c : colour) c = -7.0f;
    // The packed colours hold opacity, red, green and blue from the top byte down: the first is
    // opaque blue, the second red with opacity 128. The weight 0.11 belongs to the second.
    filters.StyleOf(none, s, 0xFF0000FFu, 0x80FF0000u, &options, sources, 0.11f, size, colour);
  };

  // Filter 0: size by the star (0.5 of 2.0 on ramp 0), the mixed colour.
  style(&star);
  EXPECT_FLOAT_EQ(size[0], 1.0f + 0.25f * 2.0f);
  EXPECT_FLOAT_EQ(size[2], 1.0f + 0.25f * 4.0f);
  EXPECT_NEAR(colour[0], 0.11f, 1e-6f);  // red only in the second colour
  EXPECT_NEAR(colour[1], 0.0f, 1e-6f);
  EXPECT_NEAR(colour[2], 0.89f, 1e-6f);  // blue only in the first
  // Opacity is mixed like the other components: 0.89 * 255 + 0.11 * 128 is about 241, or 0.945 of
  // full.
  EXPECT_NEAR(colour[3], (0.89f * 255.0f + 0.11f * 128.0f) / 255.0f, 1e-6f);
  style(nullptr);
  EXPECT_FLOAT_EQ(size[0], 3.0f);  // t = 1 without a star record
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
  EXPECT_EQ(colour[3], 1.0f);
  SectorStar special = star;
  // With this class value the radius no longer counts: the same star gets t = 1 and the top size
  // of 3.
  special.classFlags = 40;
  style(&special);
  EXPECT_FLOAT_EQ(size[0], 3.0f);

  // Population: the size clamps, the colour extrapolates.
  filters.SetFilterRange(&options, 1, 1, 0.0f, 500.0f);
  filters.SetFilterRange(&options, 0, 1, 0.0f, 500.0f);
  style(&star);
  EXPECT_FLOAT_EQ(size[0], Definition(0).sizes[0][1]);
  // 750 of 500 is t = 1.5. The size stops at t = 1, but red runs on past the high colour: 0.1 +
  // 1.5 * 0.8 = 1.3.
  EXPECT_FLOAT_EQ(colour[0], 0.1f + 1.5f * 0.8f);
  meta.population = 0;
  // A population of 0 with a minimum of 100 gives t = -100 / 400 = -0.25. Filter 0 still starts at
  // 0 and has t = 0, so it is filter 1 that hides the star.
  filters.SetFilterRange(&options, 1, 1, 100.0f, 500.0f);
  style(&star);
  EXPECT_EQ(size[0], 0.0f);  // below the range: t < 0 hides the star

  // RealisticView: both filters act as filter 0.
  options.map[9] = 1;
  // The population filters stay in their records; the option merely overrides them, and clearing
  // it brings them back.
  style(&star);
  EXPECT_FLOAT_EQ(size[0], 1.5f);
  EXPECT_NEAR(colour[2], 0.89f, 1e-6f);
  options.map[9] = 0;

  // Enum filters: a set bit colours by the palette, a clear bit hides.
  filters.SetFilter(&options, 1, 0);
  struct Case {
    uint32_t kind;
    uint32_t mask;
    float distance;
    bool offered, tradeInterface, owned;
    int palette;  // -1: hidden
  };
  // A star's category is both the mask bit and the palette index. For kind 5 it is 3 when out of
  // range, 1 with an offer and 0 without; distance is decided first, as the case at 20 with an
  // offer shows. For kind 6 it is 0 without the interface, 1 when the data is not owned and 2 when
  // it is. The last case is hidden because its category is 2 while the mask holds bit 1.
  const Case cases[] = {
      {2, 1u << 2, 5, false, true, false, 2},                                             // Beta is entry 2
      {2, 1u << 1, 5, false, true, false, -1},   {3, 1u << 2, 5, false, true, false, 2},  // government 2
      {4, 1u << 12, 5, false, true, false, 0},                                            // economy 12: 12 mod 4
      {5, 1u << 3, 20.0f, true, true, false, 3},  // exactly 20 LY is out of range
      {5, 1u << 1, 19.9f, true, true, false, 1}, {5, 1u << 0, 19.9f, false, true, false, 0},
      {6, 1u << 0, 5, false, false, false, 0},  // no trade-route data interface
      {6, 1u << 2, 5, false, true, true, 2},     {6, 1u << 1, 5, false, true, false, 1},
      {6, 1u << 1, 5, false, true, true, -1},
  };
  for (const Case& c : cases) {
    sources.distance = c.distance;
    sources.offered = c.offered;
    sources.tradeInterface = c.tradeInterface;
    sources.owned = c.owned;
    filters.SetFilterMask(&options, 0, c.kind, c.mask);
    style(&star);
    if (c.palette < 0) {
      EXPECT_EQ(size[0], 0.0f) << c.kind;
      // A hidden star is marked by its size of 0 alone, so a caller must check the size before it
      // uses the colour.
      EXPECT_EQ(colour[0], -7.0f) << c.kind;  // left as given
    } else {
      float expected[4];
      filters.Ramp(c.kind).PaletteColour(static_cast<uint32_t>(c.palette), expected);
      EXPECT_GT(size[0], 0.0f) << c.kind;
      // Compared exactly, because an enum filter takes the palette colour as it is and mixes
      // nothing in.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(colour[i], expected[i]) << c.kind << " " << c.mask;
    }
  }

  // A system without metadata: government 1, economy 1 (no trade data),
  // population 0, no faction (None, entry 0).
  sources.meta = nullptr;
  EXPECT_EQ(filters.CategoryOf(2, none, sources), 0u);
  EXPECT_EQ(filters.CategoryOf(3, none, sources), 1u);
  EXPECT_EQ(filters.CategoryOf(4, none, sources), 1u);
  // The last case left the interface present and the data owned, so the 0 here comes from the
  // absent metadata alone.
  EXPECT_EQ(filters.CategoryOf(6, none, sources), 0u);
}

}  // namespace galaxy_map_filters_test
