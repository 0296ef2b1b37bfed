/*
 * Routes put into a stub cache are turned by Rebuild into flows, one for each origin, destination
 * and category, and the flows then drive the particles. Filters configured from the tables and the
 * player's options decide which commodities count. Rebuild does work only when the cache's
 * generation has moved or MarkChanged was called, so a test must cause one of these before it
 * expects new flows. The fixture keeps the symbol table alive for as long as routes hold commodity
 * symbols.
 */
#include "game/maps/galaxy/trade_route_flows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/interfaces/player_options.h"
#include "game/interfaces/trade_route_cache.h"
#include "tests/game/trade_route_cache_stub.h"

namespace {

// Routes as the cache holds them, with a generation to move.
class TestRoutes final : public TradeRouteCacheStub {
 public:
  // Adding the same origin, destination and commodity again replaces the amount; it does not add
  // to it.
  void Add(uint64_t from, uint64_t to, const char* commodity, float amount) {
    TradeRouteKey key{from, to, oSymbol(oStringA(commodity))};
    auto* node = routes.FindOrInsert(key);
    node->value.key = key;
    node->value.amount = amount;
    // Rebuild compares generations, so without this step a new route would go unnoticed.
    ++generation;
  }
};

// The visibility flags of the player's options.
class TestOptions final : public IPlayerOptions {
 public:
  bool SaveOptions() override { return true; }
  const oStringA& GetGunsightMode() const override { return empty_; }
  float GetDashboardBrightness() const override { return 1.0f; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return empty_; }
  bool GetPilotIsFemale() const override { return false; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  int32_t GetMapOption(uint32_t) const override { return 0; }
  // Flags are stored under "group/name", for example "categories/Metals". One never set returns
  // the caller's fallback, so a fresh set of options leaves the filters at their defaults.
  bool GetVisibilityFlag(const oStringA& group, const oStringA& name, bool fallback) const override {
    const auto it = flags.find(std::string(group.Text()) + "/" + name.Text());
    return it != flags.end() ? it->second : fallback;
  }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float) override {}
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t, int32_t) override {}
  void SetVisibilityFlag(const oStringA& group, const oStringA& name, bool value, bool save) override {
    flags[std::string(group.Text()) + "/" + name.Text()] = value;
    // Counts only the writes that ask to be stored.
    saves += save ? 1 : 0;
  }
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}

  std::map<std::string, bool> flags;
  int saves = 0;

 private:
  // A member because the getters return a reference, which must outlive the call.
  oStringA empty_;
};

// A category's index is its number in the flow keys, so Metals is 0 and Foods 1. The second value
// is the cell its particles carry: 3 for gold, 7 for grain.
const TradeRouteCategoryConfig kCategories[] = {{"Metals", 3}, {"Foods", 7}, {"Machinery", 11}};
// The second value is an index into the categories. 9 lies past the three there are, so "Stray" is
// configured but can never be shown.
const TradeRouteCommodityConfig kCommodities[] = {{"Gold", 0},     {"Silver", 0}, {"Grain", 1},
                                                  {"Robotics", 2}, {"Tea", 1},    {"Stray", 9}};

class TradeRouteFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Needed before Add, which makes a symbol from each commodity name.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    filters_.Configure(kCategories, 3, kCommodities, 6, &options_);
  }
  void TearDown() override {
    // The route keys hold symbols, so they are released while the table still exists.
    routes_.routes.ClearReleasingKeys();
    oSymbolTable::ReleaseGlobal();
  }
  // A flow that is not there reads as -1, which no real sum here can be.
  float Flow(uint64_t origin, uint64_t destination, int32_t category) const {
    return flows_.SumOf(RouteFlowKey{origin, destination, category});
  }

  TestOptions options_;
  TradeRouteFilters filters_;
  TestRoutes routes_;
  TradeRouteFlows flows_;
};

// The larger direction is shown with its full amount, not the difference: gold at 0.5 one way and
// 0.7 back gives 0.7 from 2 to 1, not 0.2, and nothing from 1 to 2.
TEST_F(TradeRouteFlowsTest, FlowsAreNetOfTheReverseRouteAndSummedPerCategory) {
  routes_.Add(1, 2, "Gold", 0.5f);
  routes_.Add(2, 1, "Gold", 0.7f);
  routes_.Add(1, 3, "Gold", 0.25f);
  routes_.Add(1, 3, "Silver", 0.5f);  // the same category: one flow
  routes_.Add(1, 3, "Grain", 0.5f);   // another category
  routes_.Add(3, 1, "Grain", 0.5f);   // equal both ways: neither shown
  routes_.Add(1, 4, "Unlisted", 0.9f);
  routes_.Add(1, 4, "Stray", 0.9f);  // its category is not configured
  ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
  EXPECT_EQ(Flow(1, 2, 0), -1.0f);
  EXPECT_NEAR(Flow(2, 1, 0), 0.7f, 1e-6f);
  EXPECT_NEAR(Flow(1, 3, 0), 0.75f, 1e-6f);
  EXPECT_EQ(Flow(1, 3, 1), -1.0f);
  EXPECT_EQ(Flow(3, 1, 1), -1.0f);
  EXPECT_EQ(Flow(1, 4, 0), -1.0f);
  // Star 3 has only the tied grain route, so it is not an origin.
  ASSERT_EQ(flows_.Origins().size(), 2u);
  EXPECT_EQ(flows_.Origins()[0].id, 1u);
  EXPECT_EQ(flows_.Origins()[1].id, 2u);
  // Nothing changed: no rebuild; a new route in the cache rebuilds.
  EXPECT_FALSE(flows_.Rebuild(routes_, filters_));
  routes_.Add(5, 6, "Robotics", 0.3f);
  EXPECT_TRUE(flows_.Rebuild(routes_, filters_));
  EXPECT_NEAR(Flow(5, 6, 2), 0.3f, 1e-6f);
}

TEST_F(TradeRouteFlowsTest, FiltersHideRoutesAtTheNextRebuildAndAreStored) {
  routes_.Add(1, 2, "Gold", 0.5f);
  routes_.Add(1, 2, "Grain", 0.5f);
  ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
  // The fraction is taken over all six configured commodities, with Stray counted below the line
  // but never above it.
  EXPECT_NEAR(filters_.EnabledFraction(), 5.0f / 6.0f, 1e-6f) << "the stray commodity is never shown";
  ASSERT_TRUE(filters_.SetCategoryEnabled(0, false, &options_));
  // A filter change does not move the cache's generation, so the flows have to be told.
  flows_.MarkChanged();
  ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
  EXPECT_EQ(Flow(1, 2, 0), -1.0f);
  EXPECT_NEAR(Flow(1, 2, 1), 0.5f, 1e-6f);
  // Turning Metals off takes gold and silver with it: 5 - 2 = 3. Grain then brings it to 2.
  EXPECT_NEAR(filters_.EnabledFraction(), 3.0f / 6.0f, 1e-6f);
  ASSERT_TRUE(filters_.SetCommodityEnabled(2, false, &options_));
  EXPECT_NEAR(filters_.EnabledFraction(), 2.0f / 6.0f, 1e-6f);
  // Index 3 is one past the last category: refused, with nothing saved, so the count below stays
  // at 2.
  EXPECT_FALSE(filters_.SetCategoryEnabled(3, false, &options_));
  EXPECT_EQ(options_.flags["categories/Metals"], false);
  EXPECT_EQ(options_.flags["commodities/Grain"], false);
  EXPECT_EQ(options_.saves, 2);
  // A new filter set read from the same options starts as they say.
  TradeRouteFilters again;
  again.Configure(kCategories, 3, kCommodities, 6, &options_);
  EXPECT_FALSE(again.Categories()[0].enabled);
  EXPECT_TRUE(again.Categories()[1].enabled);
  EXPECT_FALSE(again.Commodities()[2].enabled);
  // Each category lists the indices of its commodities: Grain is 2 and Tea is 4.
  EXPECT_EQ(again.Categories()[1].commodities, (std::vector<uint32_t>{2, 4}));
  TradeRouteFilters none;
  none.Configure(kCategories, 3, nullptr, 0, nullptr);
  // With no commodities the fraction is 0 rather than a division by zero.
  EXPECT_EQ(none.EnabledFraction(), 0.0f);
}

TEST_F(TradeRouteFlowsTest, AnOriginKeepsItsFourLargestFlowsAndTiesGoByTableOrder) {
  // The sums in the order listed and in two other orders: the largest met
  // last must not push a fifth flow in.
  const char* names[] = {"Gold", "Grain", "Robotics", "Gold", "Grain", "Robotics"};
  const std::vector<std::vector<float>> cases = {
      {0.9f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f}, {0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.1f}, {0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f}};
  uint64_t origin = 1;
  for (const std::vector<float>& sums : cases) {
    SCOPED_TRACE(origin);
    // Each case has an origin of its own, as the routes of earlier cases stay in the cache.
    // Destination 10 + i leads back to its sum as sums[to - 10].
    for (int i = 0; i < 6; ++i) routes_.Add(origin, 10 + i, names[i], sums[i]);
    ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
    const std::span<const RouteFlow> kept = flows_.FlowsOf(origin);
    ASSERT_EQ(kept.size(), 4u);
    // Exactly one 0.5 flow went: the last of them in the order the route
    // walk met them; the 0.1 flow went too, the kept ones stay in order.
    std::vector<uint64_t> met;
    // The order of the walk belongs to the table, not to the order of the Add calls, so the
    // expected result is worked out from the walk itself.
    for (TradeRouteIterator it = routes_.BeginRoutes(); it != routes_.EndRoutes(); ++it) {
      if (it->key.from == origin) met.push_back(it->key.to);
    }
    uint64_t lastHalf = 0;
    for (uint64_t to : met) {
      // Overwritten at each match, so it ends as the last 0.5 flow met. Comparing floats exactly
      // is fine because both sides come from the same literal.
      if (sums[to - 10] == 0.5f) lastHalf = to;
    }
    std::vector<uint64_t> expected;
    for (uint64_t to : met) {
      if (to != lastHalf && sums[to - 10] != 0.1f) expected.push_back(to);
    }
    std::vector<uint64_t> destinations;
    for (const RouteFlow& flow : kept) destinations.push_back(flow.key.destination);
    EXPECT_EQ(destinations, expected);
    ++origin;
  }
}

TEST_F(TradeRouteFlowsTest, ManyOriginsSumAsTheirRoutesSayInAscendingOrder) {
  // Two hundred origins; each has
  // six destinations, gold and silver (one category) to each of the first
  // three, grain to the last three, and a reverse route now and then.
  std::map<std::pair<uint64_t, uint64_t>, float> gold, grain, reverse;
  // From 700 down to 103 in steps of 3, which is 200 origins, added in descending order so that
  // the ascending result must come from Rebuild.
  for (uint64_t origin = 700; origin > 100; origin -= 3) {
    for (uint64_t d = 0; d < 6; ++d) {
      // Origins are multiplied by 10 and d stays below 6, so no two origins share a destination.
      const uint64_t to = 10000 + origin * 10 + d;
      // Spreads the amounts between 0.01 and 0.97: origin 700 with d = 0 gives 4900 % 97 = 50, so
      // 0.51.
      const float amount = 0.01f * static_cast<float>((origin * 7 + d * 13) % 97 + 1);
      if (d < 3) {
        routes_.Add(origin, to, "Gold", amount);
        routes_.Add(origin, to, "Silver", 0.25f);
        gold[{origin, to}] = amount + 0.25f;
      } else {
        routes_.Add(origin, to, "Grain", amount);
        grain[{origin, to}] = amount;
      }
      if ((origin + d) % 5 == 0) {
        routes_.Add(to, origin, "Grain", 2.0f);  // outweighs a grain route
        reverse[{to, origin}] = 2.0f;
        // For the first three destinations there is no grain entry and this does nothing: a
        // reverse grain route does not hide the gold flow.
        grain.erase({origin, to});
      }
    }
  }
  // A hub with forty destinations, the odd ones sending more back (so
  // their reverse flows show and the hub's flows to them do not), and
  // gold beside grain to each (two flows a destination).
  constexpr uint64_t kHub = 5;
  std::map<uint64_t, float> hub, back;
  for (uint64_t i = 0; i < 40; ++i) {
    const uint64_t to = 9000 + i;
    const float amount = 0.1f + 0.01f * static_cast<float>(i);
    routes_.Add(kHub, to, "Grain", amount);
    routes_.Add(kHub, to, "Tea", 0.05f);
    // Too small to be among the four largest, but it gives each destination a second flow in
    // another category.
    routes_.Add(kHub, to, "Gold", 0.02f);
    if (i % 2 == 1) {
      routes_.Add(to, kHub, "Grain", amount + 0.5f);
      back[to] = amount + 0.5f;
    } else {
      // Grain and tea share a category, so their amounts add up.
      hub[to] = amount + 0.05f;
    }
  }
  ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
  // One route makes up each of these sums, so exact equality holds.
  for (const auto& [from, sum] : back) EXPECT_EQ(Flow(from, kHub, 1), sum);
  // The hub keeps its four largest grain flows: to 9038, 9036, 9034, 9032.
  std::vector<std::pair<uint64_t, float>> hubKept;
  for (const RouteFlow& flow : flows_.FlowsOf(kHub)) hubKept.emplace_back(flow.key.destination, flow.sum);
  // Kept flows come in the order of the walk, so they are sorted by destination before the
  // comparison.
  std::sort(hubKept.begin(), hubKept.end());
  ASSERT_EQ(hubKept.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(hubKept[i].first, 9032 + 2 * i);
    EXPECT_NEAR(hubKept[i].second, hub[9032 + 2 * i], 1e-6f);
  }
  uint64_t previous = 0;
  for (const TradeRouteFlows::Origin& origin : flows_.Origins()) {
    // Strictly ascending, which also rules out an origin listed twice.
    EXPECT_LT(previous, origin.id);
    previous = origin.id;
  }
  for (const auto& [pair, sum] : reverse) EXPECT_EQ(Flow(pair.first, pair.second, 1), 2.0f);
  // Of six flows an origin keeps four, the largest, each summed as its
  // routes say.
  for (uint64_t origin = 700; origin > 100; origin -= 3) {
    SCOPED_TRACE(origin);
    std::vector<float> all;
    for (const auto& [pair, sum] : gold) {
      if (pair.first == origin) all.push_back(sum);
    }
    for (const auto& [pair, sum] : grain) {
      if (pair.first == origin) all.push_back(sum);
    }
    // Sorting through reverse iterators puts the largest first, so cutting the list to four keeps
    // the largest.
    std::sort(all.rbegin(), all.rend());
    std::vector<float> kept;
    for (const RouteFlow& flow : flows_.FlowsOf(origin)) {
      const auto& sums = flow.key.category == 0 ? gold : grain;
      const auto it = sums.find({origin, flow.key.destination});
      // A kept flow missing from the expected sums is one that should have been hidden.
      ASSERT_NE(it, sums.end());
      EXPECT_NEAR(flow.sum, it->second, 1e-5f);
      kept.push_back(flow.sum);
    }
    std::sort(kept.rbegin(), kept.rend());
    all.resize(std::min<size_t>(all.size(), 4));
    ASSERT_EQ(kept.size(), all.size());
    // Sums are compared rather than destinations, so a tie at the cut may go either way.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], all[i], 1e-5f);
  }
}

TEST_F(TradeRouteFlowsTest, ParticlesFadeInAndFindTheirDestination) {
  routes_.Add(2, 1, "Gold", 0.7f);
  routes_.Add(2, 3, "Grain", 0.4f);
  ASSERT_TRUE(flows_.Rebuild(routes_, filters_));
  TradeRouteParticles particles;
  const float focus[3] = {0.0f, 0.0f, 0.0f};
  const float radius = 10.0f;
  // Star 2 lies 1.5 light years beyond the radius: fade 0.5.
  const std::vector<TradeRouteParticles::Star> stars = {{2, {11.5f, 0.0f, 0.0f}}, {1, {0.0f, 0.0f, 0.0f}}};
  const TradeRouteParticles::DestinationLookup destinations = [](uint64_t star, const float origin[3], float out[3]) {
    // Returning false leaves the particle in place but waiting for its destination, as the one to
    // star 3 shows below.
    if (star != 1) return false;  // star 3 lies too far away
    (void)origin;
    out[0] = out[1] = out[2] = 0.0f;
    return true;
  };
  const RouteFlowKey gold{2, 1, 0};
  particles.Update(flows_, filters_, stars, focus, radius, destinations);
  const RouteParticle* particle = particles.Find(gold);
  ASSERT_NE(particle, nullptr);
  // A new particle starts invisible, whatever its fade.
  EXPECT_EQ(particle->alpha, 0.0f);
  // The width grows with the flow: 0.7 * 1.2 + 0.3 = 1.14.
  EXPECT_NEAR(particle->width, 0.7f * 1.2f + 0.3f, 1e-6f);
  EXPECT_EQ(particle->cell, 3);
  EXPECT_FALSE(particle->awaitingDestination);
  EXPECT_EQ(particles.Find(RouteFlowKey{2, 3, 1})->cell, 7);
  EXPECT_TRUE(particles.Find(RouteFlowKey{2, 3, 1})->awaitingDestination);
  for (float offset : particle->offset) {
    EXPECT_GE(offset, -1.0f);
    EXPECT_LT(offset, 1.0f);
  }
  EXPECT_GE(particle->phase, 0.0f);
  EXPECT_LT(particle->phase, 1.0f);
  // Copied out because the later checks look the particle up again after more updates.
  const float phase = particle->phase;
  particles.Update(flows_, filters_, stars, focus, radius, destinations);
  // Each update covers half the distance left to the fade of 0.5: 0, then 0.25, then 0.375.
  EXPECT_FLOAT_EQ(particles.Find(gold)->alpha, 0.25f);
  particles.Update(flows_, filters_, stars, focus, radius, destinations);
  EXPECT_FLOAT_EQ(particles.Find(gold)->alpha, 0.375f);
  EXPECT_EQ(particles.Find(gold)->phase, phase) << "drawn once, from the key";
  // Off the walk: gone; no flows: nothing.
  particles.Update(flows_, filters_, {{1, {0.0f, 0.0f, 0.0f}}}, focus, radius, destinations);
  // Star 2 is no longer in the list, so the particles that start there are dropped.
  EXPECT_EQ(particles.Find(gold), nullptr);
  particles.Update(TradeRouteFlows(), filters_, stars, focus, radius, destinations);
  EXPECT_EQ(particles.Particles().Count(), 0u);
}

TEST(TradeRouteParticleDraws, TheSeedAndTheMarkersFollowTheirRules) {
  // A key with every word 0 hashes to 0: seeded with 1 instead.
  EXPECT_EQ(RouteParticleSeed(RouteFlowKey{0, 0, 0}), 1u);
  // The order of the ends counts, so a route and its reverse get different draws.
  EXPECT_NE(RouteParticleSeed(RouteFlowKey{1, 2, 0}), RouteParticleSeed(RouteFlowKey{2, 1, 0}));
  uint32_t state = 1;
  // From 1, the shift left by 13 gives 8193, the shift right by 17 changes nothing, and the shift
  // left by 5 gives 262176 ^ 8193 = 270369. The result is also written back as the next state.
  EXPECT_EQ(RouteXorshift(state), 270369u);
  EXPECT_EQ(state, 270369u);
  RouteParticle a, b;
  a.key = b.key = RouteFlowKey{10477373803ull, 1310721204ull, 2};
  DrawRouteParticle(a);
  DrawRouteParticle(b);
  EXPECT_EQ(a.phase, b.phase);
  EXPECT_EQ(a.offset[0], b.offset[0]);
  // The counts fit the segments rounded up plus the base, held between 2 and 8: 12 / 5 rounds up
  // to 3, plus 2 is 5, while 19 / 5 gives 4 + 6 = 10, held to 8. A segment of zero or NaN adds
  // nothing and leaves the base alone.
  const struct {
    float distance;
    float segment;
    int32_t base;
    uint32_t markers;
  } cases[] = {
      {0.0f, 5.0f, 0, 2},  {4.0f, 5.0f, 0, 2}, {6.0f, 5.0f, 1, 3},          {12.0f, 5.0f, 2, 5},
      {19.0f, 5.0f, 6, 8}, {7.0f, 0.0f, 4, 4}, {7.0f, std::nanf(""), 3, 3},
  };
  for (const auto& c : cases) {
    RouteParticle p;
    p.destination[0] = c.distance;
    EXPECT_EQ(TradeRouteParticles::MarkerCount(p, c.segment, c.base), c.markers) << c.distance << " " << c.segment;
  }
}

}  // namespace
