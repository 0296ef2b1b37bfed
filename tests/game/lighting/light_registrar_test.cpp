// The location's light registrations: the table of 12 per environment and
// what happens beyond it, and the directional light entry's registration
// of one light object at a time.
#include "galaxy/bodyrender/light_registrar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/light_param_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/directional_light_entry.h"
#include "game/lighting/light_selection.h"

namespace {

class RegistrarLogLines {
 public:
  RegistrarLogLines() { SetObjectLogObserver(&RegistrarLogLines::Observe, this); }
  ~RegistrarLogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<RegistrarLogLines*>(user)->lines.push_back(line.Text());
  }
};

std::vector<LightParamObject*> TableOf(const LightRegistrar& registrar, LightRegistrar::Environment environment) {
  LightParamObject* const* table = registrar.Table(environment);
  return std::vector<LightParamObject*>(table, table + registrar.TableCount(environment));
}

TEST(LightRegistrarTest, AThirteenthLightStaysRegisteredWithoutATablePlaceReportedOncePerEnvironment) {
  RegistrarLogLines log;
  LightRegistrar registrar;
  std::vector<std::unique_ptr<LightParamObject>> lights;
  for (int i = 0; i < 15; ++i) lights.push_back(std::make_unique<LightParamObject>());
  for (int i = 0; i < 14; ++i) registrar.AddObjectLight(lights[i].get());
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), 14u);
  std::vector<LightParamObject*> firstTwelve;
  for (int i = 0; i < 12; ++i) firstTwelve.push_back(lights[i].get());
  EXPECT_EQ(TableOf(registrar, LightRegistrar::kObjects), firstTwelve);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("object environment holds 12 lights"), std::string::npos) << log.lines[0];

  // The body environment has a table of its own, reported on its own.
  for (int i = 0; i < 13; ++i) registrar.AddBodyLight(lights[i].get());
  EXPECT_EQ(registrar.TableCount(LightRegistrar::kBodies), 12u);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find("body environment"), std::string::npos) << log.lines[1];

  // Removing a table light moves the first light without a place into the
  // table; the order of registration is kept.
  registrar.RemoveObjectLight(lights[3].get());
  std::vector<LightParamObject*> expected = firstTwelve;
  expected.erase(expected.begin() + 3);
  expected.push_back(lights[12].get());
  EXPECT_EQ(TableOf(registrar, LightRegistrar::kObjects), expected);
  // Passing 12 again is not reported a second time.
  registrar.AddObjectLight(lights[14].get());
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), 14u);
  // Removing one that was never registered changes nothing.
  LightParamObject stranger;
  registrar.RemoveObjectLight(&stranger);
  EXPECT_EQ(TableOf(registrar, LightRegistrar::kObjects), expected);
}

TEST(DirectionalLightEntryTest, RegistersOneLightObjectAtATimeAndUnregistersWhenDestroyed) {
  LightRegistrar registrar;
  auto* entry = new DirectionalLightEntry(&registrar, true);
  EXPECT_TRUE(entry->CastsShadow());
  entry->SetRegistration(true, false);
  ASSERT_EQ(TableOf(registrar, LightRegistrar::kObjects), std::vector<LightParamObject*>{entry->FirstLight()});

  const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  const float direction[4] = {0.0f, 0.0f, -1.0f, 0.0f};
  entry->SetColour(colour);
  entry->SetDirection(direction);
  entry->Update(0.016f);
  EXPECT_EQ(entry->FirstLight()->colour.y(), 0.5f);
  EXPECT_EQ(entry->FirstLight()->direction.z(), -1.0f);

  // A shadow slot's light object replaces the first in every environment
  // the entry is registered in, with the first one's colour and direction.
  LightParamObject shadow;
  entry->SetRegistration(true, true);
  entry->SetShadowLightObject(&shadow);
  EXPECT_EQ(TableOf(registrar, LightRegistrar::kObjects), std::vector<LightParamObject*>{&shadow});
  EXPECT_EQ(TableOf(registrar, LightRegistrar::kBodies), std::vector<LightParamObject*>{&shadow});
  EXPECT_EQ(shadow.colour.x(), 1.0f);
  EXPECT_EQ(shadow.direction.z(), -1.0f);
  // Later changes reach both objects.
  const float red[4] = {2.0f, 0.0f, 0.0f, 1.0f};
  entry->SetColour(red);
  entry->Update(0.016f);
  EXPECT_EQ(shadow.colour.x(), 2.0f);
  EXPECT_EQ(entry->FirstLight()->colour.x(), 2.0f);

  entry->SetShadowLightObject(nullptr);
  EXPECT_EQ(TableOf(registrar, LightRegistrar::kObjects), std::vector<LightParamObject*>{entry->FirstLight()});

  // The purge destroys it once unheld; it leaves both environments.
  oArray<DirectionalLightEntry*> list;
  list.Append(entry);
  {
    LightHandle<DirectionalLightEntry> handle(entry);
    PurgeDirectionalLights(list, 0.016f);
    EXPECT_EQ(list.Count(), 1u);
  }
  PurgeDirectionalLights(list, 0.016f);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), 0u);
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kBodies), 0u);
}

}  // namespace
