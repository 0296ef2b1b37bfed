// The three web services components on one game object: made by their
// factory keys, they find each other on the owner, step in the frame hub
// while live (time sync, then the login, then the telemetry), and write the
// telemetry cache when killed.
#include "engine/webservices/web_services_components.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/webservices/web_services_startup.h"
#include "src/core/app/framework_application.h"
#include "src/core/serialisation/type_id.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

using object_test::ObjectWorld;

class WebServicesObject : public ObjectWorld {};

// A member of the session hubs that notes what ran, in order.
struct HubMember {
  bool OnSucceeded(WebApiConnection* connection) {
    calls += connection != nullptr ? "succeeded;" : "succeeded-without;";
    return false;
  }
  bool OnForced(WebApiConnection*) {
    calls += "forced;";
    return false;
  }
  bool OnOut(WebApiConnection*) {
    calls += "out;";
    return false;
  }
  SubscriberSlot succeeded, forced, out;
  std::string calls;
};
const UpdatePass<HubMember, &HubMember::succeeded, WebApiConnection*, &HubMember::OnSucceeded> kSucceededPass;
const UpdatePass<HubMember, &HubMember::forced, WebApiConnection*, &HubMember::OnForced> kForcedPass;
const UpdatePass<HubMember, &HubMember::out, WebApiConnection*, &HubMember::OnOut> kOutPass;

TEST_F(WebServicesObject, ComponentsFindEachOtherAndRunInTheFrame) {
  webapi_standin::StandIn server{webapi_standin::StandIn::Options()};
  char folder[] = "/tmp/webapi_components_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string cachePath = std::string(folder) + "/TelemetryCache.log";
  WebApiSettings settings;
  settings.developmentHost = oStringA::FromFormat("127.0.0.1:%u", server.Port());
  WebServicesStartUp(settings, cachePath.c_str());

  prototypes_.push_back(std::make_unique<ObjectPrototype>("WebServices"));
  ObjectPrototype& prototype = *prototypes_.back();
  ASSERT_TRUE(prototype.AddComponentByKey(kWebApiLoginKey));
  ASSERT_TRUE(prototype.AddComponentByKey(kTelemetryQueueKey));
  ASSERT_TRUE(prototype.AddComponentByKey(kServerTimeKey));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  auto* login = static_cast<IWebApiLogin*>(object->LookupInterface(InterfaceIdFor<IWebApiLogin>()));
  auto* telemetry = static_cast<ITelemetry*>(object->LookupInterface(InterfaceIdFor<ITelemetry>()));
  auto* time = static_cast<IServerTime*>(object->LookupInterface(InterfaceIdFor<IServerTime>()));
  ASSERT_NE(login, nullptr);
  ASSERT_NE(telemetry, nullptr);
  ASSERT_NE(time, nullptr);
  object->GoLive();
  system_->RunPass(0.016f);
  auto* loginComponent = static_cast<WebApiLoginComponent*>(object->Components()[0]);
  EXPECT_EQ(login->GetMachineId().Length(), 16) << "computed when it went live";

  HubMember member;
  SubscriberSlot::SubscribeHub(member.succeeded, gLoginSucceededHub, kSucceededPass);
  SubscriberSlot::SubscribeHub(member.forced, gForcedLogoutHub, kForcedPass);
  SubscriberSlot::SubscribeHub(member.out, gLoggedOutHub, kOutPass);
  telemetry->PostEventCode(0x5F75900Eu, "from=test");
  loginComponent->Login().SetTokens(false, "m", "a");
  float dt = 0.016f;
  ASSERT_TRUE(WaitUntil([&] {
    gFrameUpdateHub.Run(&dt);
    return login->IsLoggedIn() && server.Events().size() >= 2;
  }));
  EXPECT_TRUE(time->IsSynchronised());
  EXPECT_EQ(time->GetServerTime(), 1700000000u);

  // The server ends the session: forced, then logged out.
  loginComponent->Login().ForcedLogout();
  EXPECT_EQ(member.calls, "succeeded;forced;out;");
  SubscriberSlot::UnsubscribeHub(member.succeeded, gLoginSucceededHub, kSucceededPass);
  SubscriberSlot::UnsubscribeHub(member.forced, gForcedLogoutHub, kForcedPass);
  SubscriberSlot::UnsubscribeHub(member.out, gLoggedOutHub, kOutPass);

  // Logged out, an event waits and goes to the cache when the object dies.
  telemetry->PostEvent("Left", "reason=test");
  handle.KillObject(0);
  system_->RunPass(0.016f);
  gFrameUpdateHub.Run(&dt);  // nothing of the dead object runs
  std::ifstream file(cachePath);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("reason=test"), std::string::npos) << text.str();
  WebServicesShutDown();
  std::remove(cachePath.c_str());
  rmdir(folder);
}

TEST_F(WebServicesObject, TheLoginOffersServerTokenOnTheApplicationsShellWhileLive) {
  WebServicesStartUp();  // no host configured: the command reaches the login, nothing is sent
  ServiceRegistry registry;
  ShellCommandService shell;
  ASSERT_TRUE(registry.Register(InterfaceIdOf<ShellCommandService>(), &shell));
  ServiceRegistry* previous = GetGlobalServiceRegistry();
  SetGlobalServiceRegistry(&registry);

  prototypes_.push_back(std::make_unique<ObjectPrototype>("Login"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(kWebApiLoginKey));
  GameObjectHandle handle = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(shell.FindCommand("ServerToken"), nullptr) << "not before the login is live";
  object->GoLive();
  system_->RunPass(0.016f);
  Shell::CommandBase* command = shell.FindCommand("ServerToken");
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->HasSecretArguments());
  struct Silent final : IShellConsole {
    void Write(const char*, uint32_t) override {}
    void Flush() override {}
  } console;
  EXPECT_EQ(shell.ExecuteCommandLine("ServerToken m a", console), ShellLineResult::kExecuted);
  auto* loginComponent = static_cast<WebApiLoginComponent*>(object->Components()[0]);
  EXPECT_EQ(loginComponent->Login().State(), WebApiLogin::kStarting);

  handle.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(shell.FindCommand("ServerToken"), nullptr) << "gone with the login";
  SetGlobalServiceRegistry(previous);
  WebServicesShutDown();
}

}  // namespace
}  // namespace oWeb::test
