// The mission module: its five classes under their keys with pools of 20 and
// the twelve element types while registered, nothing after; the web
// database flag set by one activity and passed on once by the other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "game/interfaces/mission_requests.h"
#include "game/missions/mission_element.h"
#include "game/missions/mission_element_types.h"
#include "game/missions/mission_module.h"
#include "src/core/app/factory_registry.h"
#include "src/core/serialisation/service_registry.h"

namespace mission_module_test {
namespace {

// Registers the mission module and checks what can then be found under fixed keys and names, then
// unregisters it and checks that both factory registries are back at their earlier counts. The
// second test runs the two web database activities against an owner whose registry holds a flag
// and a counting server. One activity sets the flag; the other reads it, informs the server and
// clears it. The flag object is the state the two share, so the order in which they start decides
// the result.
TEST(MissionModuleTest, TheClassesAndElementTypesLiveFromRegistrationToUnregistration) {
  // Counted before registration instead of assumed to be zero, so the comparison at the end holds
  // whatever else is registered already.
  const uint32_t componentsBefore = FactoryRegistry::Count(gComponentFactoryRegistry);
  const uint32_t activitiesBefore = FactoryRegistry::Count(gActivityFactoryRegistry);
  RegisterMissionModule();
  ASSERT_TRUE(MissionModuleRegistered());
  for (const uint32_t key : {0x1A1385A2u, 0x5D079355u, 0xD832D96Eu}) {
    auto* type = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, key));
    ASSERT_NE(type, nullptr) << std::hex << key;
  }
  // This key is the last of the three asserted above, so the result of Find can be used here
  // without another null check.
  EXPECT_STREQ(
      static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, 0xD832D96Eu))->ClassName(),
      "WebDatabaseStableFlagComponent");
  for (const uint32_t key : {0x41A4C196u, 0x54CD1741u}) {
    EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr) << std::hex << key;
  }
  for (const char* name : kMissionElementTypeNames) EXPECT_NE(FindElementCreator(name), nullptr) << name;

  UnregisterMissionModule();
  EXPECT_FALSE(MissionModuleRegistered());
  EXPECT_FALSE(ElementRegistryExists());
  EXPECT_EQ(FactoryRegistry::Count(gComponentFactoryRegistry), componentsBefore);
  EXPECT_EQ(FactoryRegistry::Count(gActivityFactoryRegistry), activitiesBefore);
}

class Flag final : public IWebDatabaseStableFlag {
 public:
  void SetFlag(bool value) override { flag = value; }
  bool IsFlagged() const override { return flag; }
  bool flag = false;
};

// Counts what the server admin is told.
class Server final : public IMissionServerRequests {
 public:
  bool IsReady() const override { return true; }
  const void* CurrentServerAdmin() const override { return nullptr; }
  std::shared_ptr<MissionListResult> CreateMissionListRequest(uint32_t, uint32_t, uint64_t) override { return {}; }
  std::shared_ptr<MissionAcceptResult> CreateMissionAcceptRequest(const MissionItemRecord&,
                                                                  const std::vector<oStringA>&) override {
    return {};
  }
  std::shared_ptr<MissionObjectQueryResult> CreateMissionObjectQueryRequest(const oStringA&) override { return {}; }
  std::shared_ptr<MissionUpdateResult> CreateMissionUpdateRequest(const MissionItemRecord&,
                                                                  const std::vector<oStringA>&) override {
    return {};
  }
  bool InformMissionWebDatabaseStable() override {
    ++informed;
    return true;
  }
  int informed = 0;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Answers from this owner's registry alone, so the activities see just the interfaces a test has
  // registered.
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  ServiceRegistry registry;
};

TEST(WebDatabaseFlagTest, FlaggingTwiceInformsTheServerOnceAndAnUnsetFlagInformsNobody) {
  Flag flag;
  Server server;
  Owner owner;
  // The registry is given plain pointers to locals; flag and server are declared before owner and
  // so outlive it.
  owner.registry.Register(InterfaceIdFor<IWebDatabaseStableFlag>(), &flag);
  owner.registry.Register(InterfaceIdFor<IMissionServerRequests>(), &server);

  SendWebDatabaseStableIfFlagged unset(&owner, nullptr, 0);
  unset.Start();
  EXPECT_EQ(server.informed, 0);
  EXPECT_FALSE(flag.flag);

  // Both starts write the same bool, so flagging twice leaves one message to pass on, not two.
  for (int i = 0; i < 2; ++i) FlagWebDatabaseAsStable(&owner, nullptr, 0).Start();
  EXPECT_TRUE(flag.flag);
  SendWebDatabaseStableIfFlagged(&owner, nullptr, 0).Start();
  // The start before this one informed the server and cleared the flag, so this one finds nothing
  // to pass on and the count stays at 1.
  SendWebDatabaseStableIfFlagged(&owner, nullptr, 0).Start();
  EXPECT_EQ(server.informed, 1);
  EXPECT_FALSE(flag.flag);
  EXPECT_FALSE(FlagWebDatabaseAsStable(&owner, nullptr, 0).IsBlocking());
}

}  // namespace
}  // namespace mission_module_test
