// The modular station's layout: target counts, the hull chain, fittings and
// connection modules with their filters, the same layout for the same seed,
// and the limits that keep a layout from running away.
#include "game/stations/modules/station_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Builds small module lists by hand, lets the planner lay them out with a seeded generator, and
// turns the placements into text lines for comparison. A module's front and rear flags decide its
// pool, so the lists choose which pools are filled and which stay empty. Most expected layouts use
// pools with a single candidate, which leaves the random pick one possible outcome. Where there is
// a real choice, the tests compare seeds or check limits instead of naming the result.
StationModuleInfo Hull(const std::string& name, bool front, bool rear, int32_t size = 1) {
  StationModuleInfo module;
  module.name = name;
  module.hasFront = front;
  module.hasRear = rear;
  module.size = size;
  return module;
}

StationModuleInfo Fitting(const std::string& name, std::vector<std::string> tags) {
  StationModuleInfo module;
  module.name = name;
  module.attachPoint = true;
  module.tags = std::move(tags);
  return module;
}

// A line reads parent, node, module, as in "Dock!Front Ring"; the "!" is part of the node name.
// The parent is an index into the layout and has to go through that placement to reach its module.
// A negative parent marks the root, printed as "- Dock" because its node name is empty.
std::vector<std::string> Describe(const std::vector<StationModuleInfo>& modules,
                                  const std::vector<StationPlacement>& layout) {
  std::vector<std::string> lines;
  for (const StationPlacement& p : layout) {
    lines.push_back((p.parent < 0 ? std::string("-") : modules[layout[p.parent].module].name) + p.node + " " +
                    modules[p.module].name);
  }
  return lines;
}

TEST(StationLayout, TargetsLieBetweenTheMinimumAndBelowTheMaximum) {
  MersenneTwister random;
  random.Seed(1);
  std::set<uint32_t> seen;
  // The upper bound is exclusive: 200 draws from 3 to 5 give 3 and 4 but never 5. The fixed seed
  // makes the set the same on each run.
  for (int i = 0; i < 200; ++i) seen.insert(StationLayoutPlanner::TargetCount(random, 3, 5));
  EXPECT_EQ(seen, (std::set<uint32_t>{3, 4}));
  EXPECT_EQ(StationLayoutPlanner::TargetCount(random, 4, 4), 4u);
  EXPECT_EQ(StationLayoutPlanner::TargetCount(random, 6, 2), 6u) << "max below min gives min";
}

TEST(StationLayout, TheHullIsARootAChainOfMiddlesAndAnEnd) {
  // Front only makes a start module, both sides a middle and rear only an end; Loose has neither
  // side.
  const std::vector<StationModuleInfo> modules = {Hull("Dock", true, false), Hull("Ring", true, true),
                                                  Hull("Tail", false, true), Hull("Loose", false, false)};
  StationLayoutPlanner planner(modules);
  EXPECT_EQ(planner.PoolSize(StationLayoutPlanner::kStart), 1u);
  EXPECT_EQ(planner.PoolSize(StationLayoutPlanner::kMiddle), 1u);
  EXPECT_EQ(planner.PoolSize(StationLayoutPlanner::kEnd), 1u);
  EXPECT_EQ(planner.PoolSize(StationLayoutPlanner::kAttach), 0u) << "a module of no kind joins no pool";
  struct Case {
    uint32_t target;
    std::vector<std::string> lines;
  };
  // The root and the end always count, so a target of 4 leaves room for two middles and a target
  // of 2 for none. Targets 1 and 0 still give those two modules.
  const Case cases[] = {
      {4, {"- Dock", "Dock!Front Ring", "Ring!Front Ring", "Ring!Front Tail"}},
      {3, {"- Dock", "Dock!Front Ring", "Ring!Front Tail"}},
      {2, {"- Dock", "Dock!Front Tail"}},
      {1, {"- Dock", "Dock!Front Tail"}},
      {0, {"- Dock", "Dock!Front Tail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A fresh generator per case keeps one case from shifting the draws of the next.
    MersenneTwister random;
    random.Seed(1);
    EXPECT_EQ(Describe(modules, planner.Build(random, c.target)), c.lines);
    EXPECT_EQ(planner.HullModules(), c.target < 2 ? 2u : c.target);
  }
}

TEST(StationLayout, FittingsAndConnectionModulesHangOnTheirNamedNodes) {
  StationModuleInfo dock = Hull("Dock", true, false);
  dock.attachPoints.push_back({0, {"Light"}, 0});
  dock.attachPoints.push_back({0, {"Nothing"}, 0});  // no fitting carries it
  dock.attachPoints.push_back({0, {"Light"}, 1});    // every fitting but lights
  // Wanting both sides picks a middle module on "AttachRear2", rear alone an end module on
  // "AttachFront5", and front alone a start module on "AttachRear7". The number in the node name
  // is the connection's index.
  StationModuleConnection both{true, true, 2, {10, {}, 0}};
  StationModuleConnection rear{true, false, 5, {10, {}, 0}};
  StationModuleConnection front{false, true, 7, {10, {}, 0}};
  StationModuleConnection neither{false, false, 9, {10, {}, 0}};
  // Wants a middle module, but Ring has size 3 and the limit is 0, so its pool has no candidate
  // left.
  StationModuleConnection tooSmall{true, true, 4, {0, {}, 0}};
  // The expected lines follow this order, with the skipped connection falling out between rear and
  // front.
  dock.connections = {both, rear, neither, front, tooSmall};
  const std::vector<StationModuleInfo> modules = {dock, Hull("Ring", true, true, 3), Hull("Tail", false, true),
                                                  Fitting("Lamp", {"Light"}), Fitting("Dish", {"Radio"})};
  StationLayoutPlanner planner(modules);
  MersenneTwister random;
  random.Seed(1);
  const std::vector<std::string> lines = Describe(modules, planner.Build(random, 1));
  const std::vector<std::string> expected = {
      "- Dock",
      "Dock!AttachPoint0 Lamp",
      "Dock!AttachPoint2 Dish",
      "Dock!AttachRear2 Ring",
      "Dock!AttachFront5 Tail",
      "Dock!AttachRear7 Dock",
  };
  // The start module on "!AttachRear7" is a Dock again, with its own
  // fittings and connections; the first six lines are the root's.
  ASSERT_GE(lines.size(), expected.size());
  // The root's fittings and connections come before the hull chain goes on, so "Dock!Front Tail"
  // is not among these six.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), expected);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("AttachPoint1"), std::string::npos) << "no fitting passes";
    EXPECT_EQ(line.find("!AttachRear4"), std::string::npos) << "the ring is too large for the limit 0";
    EXPECT_EQ(line.find("9 "), std::string::npos) << "a connection wanting neither side is skipped";
  }
}

TEST(StationLayout, TheFilterKeepsOrDropsTaggedModulesAndLargeHulls) {
  const StationModuleInfo lamp = Fitting("Lamp", {"Light", "Small"});
  const StationModuleInfo big = Hull("Big", true, true, 5);
  struct Case {
    const char* what;
    const StationModuleInfo& module;
    StationModuleFilter filter;
    bool passes;
  };
  // Mode 0 keeps a module that shares a tag with the filter and mode 1 drops it; an empty tag list
  // lets it through. The size limit is inclusive: size 5 passes 5 and fails 4.
  const Case cases[] = {
      {"no tags", lamp, {0, {}, 0}, true},
      {"a shared tag, mode 0", lamp, {0, {"Small"}, 0}, true},
      {"no shared tag, mode 0", lamp, {0, {"Huge"}, 0}, false},
      {"a shared tag, mode 1", lamp, {0, {"Light"}, 1}, false},
      {"no shared tag, mode 1", lamp, {0, {"Huge"}, 1}, true},
      {"a hull above the limit", big, {4, {}, 0}, false},
      {"a hull at the limit", big, {5, {}, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PassesFilter(c.module, c.filter), c.passes);
  }
}

TEST(StationLayout, TheSameSeedGivesTheSameLayout) {
  std::vector<StationModuleInfo> modules = {Hull("DockA", true, false), Hull("DockB", true, false),
                                            Hull("RingA", true, true),  Hull("RingB", true, true),
                                            Hull("RingC", true, true),  Hull("Tail", false, true)};
  // This is RingA, and a point without tags accepts either fitting, which adds one more choice for
  // the seed to decide.
  modules[2].attachPoints.push_back({0, {}, 0});
  modules.push_back(Fitting("Lamp", {}));
  modules.push_back(Fitting("Dish", {}));
  StationLayoutPlanner planner(modules);
  // Target and layout draw from the same generator, target first, so the seed fixes both. The
  // target lies between 3 and 7.
  auto layoutFor = [&](uint32_t seed) {
    MersenneTwister random;
    random.Seed(seed);
    const uint32_t target = StationLayoutPlanner::TargetCount(random, 3, 8);
    return Describe(modules, planner.Build(random, target));
  };
  // The planner is reused, so equal results also show that one Build leaves nothing behind that
  // changes the next.
  EXPECT_EQ(layoutFor(1), layoutFor(1));
  std::set<std::vector<std::string>> layouts;
  for (uint32_t seed = 1; seed <= 8; ++seed) layouts.insert(layoutFor(seed));
  EXPECT_GT(layouts.size(), 1u);
}

TEST(StationLayout, EmptyPoolsAndEndlessConnectionsStopWithoutAPick) {
  // No start module: nothing is built, and nothing is drawn.
  const std::vector<StationModuleInfo> noStart = {Hull("Ring", true, true), Hull("Tail", false, true)};
  StationLayoutPlanner empty(noStart);
  MersenneTwister random;
  random.Seed(1);
  MersenneTwister untouched;
  untouched.Seed(1);
  EXPECT_TRUE(empty.Build(random, 4).empty());
  // Two generators with the same seed agree on their next number only if Build took none.
  EXPECT_EQ(random.Next(), untouched.Next());

  // No middle and no end module: the root alone.
  const std::vector<StationModuleInfo> rootOnly = {Hull("Dock", true, false)};
  StationLayoutPlanner lonely(rootOnly);
  // The target of 5 is not reached: with nothing to draw from, the chain ends at the root.
  EXPECT_EQ(lonely.Build(random, 5).size(), 1u);

  // A middle module whose connection asks for a middle module again: the
  // layout stops at the depth and module limits.
  StationModuleInfo ring = Hull("Ring", true, true);
  // Two connections on each ring double the rings at every level, so only the limits can end the
  // growth.
  ring.connections.push_back({true, true, 0, {10, {}, 0}});
  ring.connections.push_back({true, true, 1, {10, {}, 0}});
  const std::vector<StationModuleInfo> endless = {Hull("Dock", true, false), ring, Hull("Tail", false, true)};
  StationLayoutPlanner planner(endless);
  const std::vector<StationPlacement> layout = planner.Build(random, 3);
  EXPECT_LE(layout.size(), StationLayoutPlanner::kMaxModules);
  // A count above zero shows that modules were really cut off, not that the layout ended by
  // itself.
  EXPECT_GT(planner.LeftOut(), 0u);
  for (const StationPlacement& p : layout) EXPECT_LT(p.depth, StationLayoutPlanner::kMaxDepth);
}

}  // namespace
