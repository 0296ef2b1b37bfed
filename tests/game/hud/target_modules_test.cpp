#include "game/hud/target_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "tests/game/hud/hud_fixture.h"

namespace target_modules_test {

class Target final : public ITargetModuleSource {
 public:
  bool HasTarget() const override { return present; }
  int32_t TargetScanLevel() const override { return scanLevel; }
  uint64_t PickedObject() const override { return picked; }
  const std::vector<uint64_t>& Modules() const override { return modules; }
  TargetModuleFacts Describe(uint64_t module) const override {
    auto it = facts.find(module);
    return it != facts.end() ? it->second : TargetModuleFacts();
  }
  bool present = true;
  int32_t scanLevel = 3;
  uint64_t picked = 0;
  std::vector<uint64_t> modules;
  std::map<uint64_t, TargetModuleFacts> facts;
};

using CallList = std::vector<std::string>;

class TargetModulesTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    Open("GaugePanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.external, nullptr);
    ASSERT_NE(proxies.gauge, nullptr);
    target.modules = {11, 12};
    target.facts[11] = {0x51, oStringA("Drive"), true, true, 0.5f, {}};
    target.facts[12] = {0x52, oStringA("Shield"), false, true, 1.0f, {{0.25f, 2}}};
    target.facts[13] = {0x53, oStringA("Loose"), true, true, 0.75f, {}};
    modules.Reset();
  }
  CallList Step(int32_t tab = 0, bool tabChanged = false) {
    modules.UpdateList(tab, target, proxies.external);
    modules.Update(tab, tabChanged, target, proxies.external, proxies.gauge);
    return Calls(0);
  }

  Target target;
  TargetModules modules;
  HudPanelProxies proxies;
};

TEST_F(TargetModulesTest, APickedModuleShowsOnlyOnceTheShipIsFullyScanned) {
  target.picked = 11;
  struct Case {
    const char* name;
    int32_t scanLevel;
    CallList calls;
  };
  const Case cases[] = {
      {"unscanned", 0, {}},
      {"partly", 1, {}},
      {"nearly", 2, {}},
      {"complete",
       3,
       {"GaugePanel.SetTargetedSystem({id: 0, name: \"Drive\"})", "GaugePanel.SetTargetedSystemDamage(0.5)"}},
      {"unchanged", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.scanLevel = c.scanLevel;
    EXPECT_EQ(Step(), c.calls);
  }
}

TEST_F(TargetModulesTest, PickingTheTargetItselfClearsTheModuleOnce) {
  target.picked = 12;
  EXPECT_EQ(Step(), (CallList{"GaugePanel.SetTargetedSystem({id: 1, name: \"Shield\"})",
                              "GaugePanel.SetTargetedSystemDamage(1)"}));
  target.picked = 0;  // the picked object is the target
  EXPECT_EQ(Step(), (CallList{"ExternalDataPanel.ClearTargetModule()", "GaugePanel.ClearTargetedSystem()"}));
  EXPECT_EQ(Step(), CallList{});
}

TEST_F(TargetModulesTest, TheModuleTabGetsTheListEveryUpdateAndTheModuleWhenOpened) {
  target.picked = 13;  // not in the list: index 0
  EXPECT_EQ(Step(), (CallList{"GaugePanel.SetTargetedSystem({id: 0, name: \"Loose\"})",
                              "GaugePanel.SetTargetedSystemDamage(0.75)"}));
  const std::string list = "ExternalDataPanel.SetTargetModuleList([{id: 0u, moduleType: ";
  // Opening tab 3 resends the module though nothing changed.
  const CallList opened = Step(3, true);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].rfind(list, 0), 0u) << opened[0];
  EXPECT_NE(opened[0].find("label: \"Drive\", powerOn: true, healthPercent: 0.5}"), std::string::npos) << opened[0];
  EXPECT_NE(opened[0].find("{id: 1u, moduleType: "), std::string::npos);
  EXPECT_EQ(opened[1], "ExternalDataPanel.SetTargetModule({id: 0, name: \"Loose\"})");
  for (int update = 0; update < 3; ++update) {
    const CallList again = Step(3);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].rfind(list, 0), 0u);
  }
  // Other tabs never get the list; a target below scan level 3 neither.
  EXPECT_EQ(Step(2), CallList{});
  target.scanLevel = 2;
  target.picked = 0;
  EXPECT_EQ(Step(3), (CallList{"ExternalDataPanel.ClearTargetModule()", "GaugePanel.ClearTargetedSystem()"}));
}

TEST_F(TargetModulesTest, DamageGoesWhenHealthOrShieldsChangeAndBadHealthReadsZero) {
  target.picked = 12;
  Step();
  struct Case {
    const char* name;
    float hull;
    std::vector<ShieldEntry> shields;
    CallList calls;
  };
  const Case cases[] = {
      {"unchanged", 1.0f, {{0.25f, 2}}, {}},
      {"a shield value", 1.0f, {{0.5f, 2}}, {"GaugePanel.SetTargetedSystemDamage(1)"}},
      {"a shield level", 1.0f, {{0.5f, 3}}, {"GaugePanel.SetTargetedSystemDamage(1)"}},
      {"the health", 0.25f, {{0.5f, 3}}, {"GaugePanel.SetTargetedSystemDamage(0.25)"}},
      {"not a number", std::nanf(""), {{0.5f, 3}}, {"GaugePanel.SetTargetedSystemDamage(0)"}},
      {"still not a number", std::nanf(""), {{0.5f, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.facts[12].hull = c.hull;
    target.facts[12].shields = c.shields;
    EXPECT_EQ(Step(), c.calls);
  }
}

}  // namespace target_modules_test
