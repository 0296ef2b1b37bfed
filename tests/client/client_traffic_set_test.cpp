// The stand-in AI, AI groups and traffic sets as the online client loads
// them: "StandInAI.ovl", "StandInAIGroups.ovl" and "StandInTraffic.ovl" in
// the root folder are mounted in the core node beside the ships, and the
// location's traffic keeper and every ship model a traffic role can choose
// (in normal space and in supercruise) are made from them with all their
// components (each class registered by the client's modules), with the
// machines they run.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "client/client_application.h"
#include "client/client_resources.h"
#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_traffic/ship_models.h"
#include "game/interfaces/ship_creation_record.h"
#include "game/interfaces/ship_customisation.h"
#include "src/core/app/command_line.h"
#include "tests/support/bare_root_client.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace client_traffic_set_test {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

class ClientTrafficSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(test_support::PlaceBareRootClient(
        folder_,
        {std::string(STANDIN_SHIPS_OVERLAY), std::string(STANDIN_TRAVEL_OVERLAY), std::string(STANDIN_AI_OVERLAY),
         std::string(STANDIN_AI_GROUPS_OVERLAY), std::string(STANDIN_TRAFFIC_OVERLAY)},
        "traffictest"));
    app_ = std::make_unique<ClientApplication>();
    ASSERT_TRUE(test_support::StartBareRootClient(*app_, folder_, &initialised_)) << Log();
  }
  void TearDown() override {
    if (app_ != nullptr && initialised_) {
      app_->FinishRun();
      app_->ShutDown();
    }
    app_.reset();
  }
  std::string Log() { return ReadWholeFile(folder_ + "Logs/traffictest.log"); }
  const ObjectPrototype* Prototype(const std::string& name) const {
    ResourcePrototypeSource source(app_->Resources()->Prototypes());
    return source.FindPrototype(oStringA(name.c_str()));
  }

  test_support::TempFolder temp_{"client_traffic_set_"};
  const std::string folder_ = temp_.Path() + "/";
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
};

// The keeper with its body location and its machine; each model with all
// its components, dressed for its role, keeping its creation record (the
// allocation it was made under) and placed by its body location.
TEST_F(ClientTrafficSetTest, TheKeeperAndEveryModelATrafficRoleChoosesAreMadeWithAllTheirComponents) {
  GameObject* root = GameObject::FromHandle(app_->GetRootObject());
  ASSERT_TRUE(root != nullptr && !root->Components().empty());
  // Found as the keeper's population finds it: through a component.
  IPrototypeSpawner* spawner = root->Components()[0]->LookupInterface<IPrototypeSpawner>();
  ASSERT_NE(spawner, nullptr);

  std::set<std::string> models;
  for (const bool supercruise : {false, true}) {
    for (const char* role :
         {"Trader", "Smuggler", "Bounty Hunter", "Miner", "Pirate", "Police", "Military", "Commuter"}) {
      for (const ShipModelWeight& model : ChooseShipModelsForRole(role, supercruise)) models.insert(model.model.Text());
    }
  }
  ASSERT_FALSE(models.empty());
  for (const std::string& name : models) {
    SCOPED_TRACE(name);
    const ObjectPrototype* prototype = Prototype(name);
    ASSERT_NE(prototype, nullptr) << "not in the mounted sets";
    const GameObjectHandle made = spawner->CreateObject(name.c_str(), true, app_->GetRootObject());
    GameObject* object = GameObject::FromHandle(made);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Components().size(), prototype->Components().size());
    EXPECT_NE(made.GetInterfacePlain<IShipCustomisation>(), nullptr);
    EXPECT_NE(made.GetInterfacePlain<IShipCreationRecord>(), nullptr);
    EXPECT_NE(made.GetInterfacePlain<ILocationControl>(), nullptr);
    // Gone before the next is made: the ships' module pools are small.
    object->Kill(0);
    for (int i = 0; i < 60 && made.GetState() != NetObjectRecord::kNoObject; ++i) app_->UpdateFrame(1.0 / 60.0);
  }

  const ObjectPrototype* keeper = Prototype("StandInPiazziTrafficKeeper");
  ASSERT_NE(keeper, nullptr);
  const GameObjectHandle made = spawner->CreateObject("StandInPiazziTrafficKeeper", true, app_->GetRootObject());
  GameObject* object = GameObject::FromHandle(made);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Components().size(), keeper->Components().size());
  EXPECT_NE(made.GetInterfacePlain<ILocationControl>(), nullptr);
  auto* host = made.GetInterfacePlain<IStateMachineHost>();
  ASSERT_NE(host, nullptr);
  BoundInterface traffic;
  EXPECT_TRUE(host->GetMachine(traffic, "Traffic"));
  object->Kill(0);

  app_->UpdateFrame(1.0 / 60.0);
  const std::string log = Log();
  EXPECT_EQ(log.find("unknown component class"), std::string::npos) << log;
}

}  // namespace client_traffic_set_test
