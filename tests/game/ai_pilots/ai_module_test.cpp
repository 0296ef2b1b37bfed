/*
 * Checks that class names hash to fixed keys and that the AI module makes its commands and setup
 * handlers available under such keys. The second test starts the module twice, looks up and
 * creates each command, then shuts the module down in two steps to see that the registrations stay
 * until the last one. Starts and shutdowns must balance, or the module would stay started for
 * whatever runs next in the same process.
 */
#include "game/ai_pilots/ai_module.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "engine/objects/setup_handler.h"
#include "game/ai_pilots/group_customisation.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/ai_pilots/ship_comms_component.h"

TEST(AIClassKeys, AreTheLowerCaseDjb2OfTheTypeNames) {
  struct Case {
    const char* name;
    uint32_t key;
  };
  // The keys are written out as numbers, so a change to the hash or to a name's spelling fails
  // here and does not pass unseen. "TargetBehindObject" appears in two spellings with one key,
  // which shows that case is folded before hashing.
  const Case cases[] = {
      {"ChaseTarget", 0xDBB438B0u},
      {"UseLimpets", 0x0ED4D570u},
      {"GroupController", 0x59340636u},
      {"TargetBehindObject", 0xC43E1E4Du},
      {"targetbehindobject", 0xC43E1E4Du},
      {"AIPilot", 0x2BA472F7u},
      {"CruiseToTarget", 0xAAAD10FAu},
      {"JumpOut", 0xFC3C17F9u},
      {"SpawnGroup", 0x5242247Bu},
      {"DeployHardpoints", 0xB41D258Eu},
      {"DeployOwnHardpoints", 0xFFB38942u},
      {"SetFormation", 0xEF415D60u},
      {"SetLeaderPriorities", 0xD5A413C8u},
      {"FlyToTarget", 0x55A7697Au},
      {"GetBehindTarget", 0x14172356u},
      {"HoldDistanceFromTarget", 0xD60EFBD2u},
      {"FaceTarget", 0xC6EBC79Bu},
      {"ExecuteManeuver", 0x9121833Bu},
      {"IdleFlight", 0x5EEB2FA1u},
      {"SetOrientation", 0xEF28B11Du},
      {"SetThrusters", 0xEC31A6C5u},
      {"SetOrientationExecuteManeuver", 0x135A2C53u},
      {"SetObstructionIgnores", 0xA0A3BE24u},
      {"CustomiseGroupMembers", GroupCustomisation::kMembersKey},
      {"FlyFromTarget", 0x84BF792Bu},
      {"ThrustToTarget", 0x01038B99u},
      {"CheckSituation", 0xFC7396A3u},
      {"ManageFighters", 0x2C8946EAu},
      {"FireGuidedMissiles", 0xF30E1166u},
      {"UseMineLauncher", 0x52EC08CDu},
      {"FireFirehoseStyle", 0x0C9ED811u},
      {"FireHeatSink", 0x929E56C2u},
      {"CarrierStatus", 0x340DA811u},
      {"HostileNearCarrier", 0x43A14A4Bu},
      {"ShipComms", 0xDFE4B138u},
  };
  // Uses EXPECT, so one wrong key does not hide the others; the name is printed with the failure.
  for (const Case& c : cases) EXPECT_EQ(ClassKeyOf(c.name), c.key) << c.name;
}

TEST(AIModule, RegistersItsCommandsAndHandlersUntilTheLastShutdown) {
  // The same list serves for the lookups that must succeed while the module is started and those
  // that must fail after it has stopped.
  const char* const commands[] = {"CheckSituation",
                                  "ManageFighters",
                                  "CruiseToTarget",
                                  "JumpOut",
                                  "SpawnGroup",
                                  "DeployHardpoints",
                                  "DeployOwnHardpoints",
                                  "SetFormation",
                                  "SetLeaderPriorities",
                                  "SetObstructionIgnores",
                                  "FlyToTarget",
                                  "GetBehindTarget",
                                  "HoldDistanceFromTarget",
                                  "ChaseTarget",
                                  "FaceTarget",
                                  "FlyFromTarget",
                                  "ThrustToTarget",
                                  "TargetBehindObject",
                                  "FireGuidedMissiles",
                                  "UseMineLauncher",
                                  "UseLimpets",
                                  "FireFirehoseStyle",
                                  "FireHeatSink",
                                  "CarrierStatus",
                                  "HostileNearCarrier"};
  const uint32_t handlers[] = {GroupCustomisation::kMembersKey, GroupCustomisation::kAttackKey,
                               GroupCustomisation::kWingmanKey, GroupCustomisation::kFormationKey,
                               GroupCustomisation::kPatrolKey,  PilotCreationHandler::kKey};
  AIModule::Startup();
  // The second start must be matched by its own shutdown. The first Shutdown below therefore
  // leaves the module running, and only the second removes the registrations.
  AIModule::Startup();
  for (const char* name : commands) {
    ActivityFactory* factory = FindActivityFactory(ClassKeyOf(name));
    // Stops the test when the factory is absent, since the next statements call through the
    // pointer.
    ASSERT_NE(factory, nullptr) << name;
    EXPECT_STREQ(factory->ClassName(), name);
    // The command answers its class name, made or not by the factory.
    Activity* made = factory->Create(nullptr, nullptr, 0);
    ASSERT_NE(made, nullptr) << name;
    EXPECT_STREQ(made->TypeName(), name);
    // The command was made without an owner or data and is never run. It is destroyed through its
    // own Destroy, while the module is still started.
    made->Destroy();
  }
  for (uint32_t key : handlers) EXPECT_NE(FindSetupHandler(key), nullptr) << std::hex << key;
  AIModule::Shutdown();
  EXPECT_TRUE(AIModule::IsStarted());
  EXPECT_NE(FindActivityFactory(ClassKeyOf("JumpOut")), nullptr);
  AIModule::Shutdown();
  EXPECT_FALSE(AIModule::IsStarted());
  // Looks each key up afresh; a factory pointer kept from before the shutdown could not be relied
  // on here.
  for (const char* name : commands) EXPECT_EQ(FindActivityFactory(ClassKeyOf(name)), nullptr) << name;
  for (uint32_t key : handlers) EXPECT_EQ(FindSetupHandler(key), nullptr) << std::hex << key;
}
