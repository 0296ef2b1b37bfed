// The web services end to end over HTTPS against the encrypting stand-in:
// "ServerToken" through the shell, the time sync, the login, telemetry
// events, a 411 resync, a 419 forced logout, the cache written at stop and
// sent after a restart; then nothing the test handed over in secret shows
// in the log or the cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/webservices/server_time.h"
#include "engine/webservices/server_token_command.h"
#include "engine/webservices/telemetry_queue.h"
#include "engine/webservices/web_api_login.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

const char kProductionClientToken[] = "Pr0ducti0nT0k3nPr0ducti0nT0k3nPr0ducti0nT0k3nPr0ducti0nT0k3n";
const char kMachineToken[] = "machine-SECRET-5150";
const char kAuthToken[] = "auth-SECRET-8086";
const char kTurnPassword[] = "turn-SECRET-6502";

double g_clock = 5000.0;
double Clock() { return g_clock; }

class QuietConsole final : public IShellConsole {
 public:
  void Write(const char* text, uint32_t length) override { written.append(text, length); }
  void Flush() override {}
  std::string written;
};

// The three parts as one client, as the game object holds them.
struct Client {
  Client(HttpClient& http, const WebApiSettings& settings, const std::string& cachePath)
      : login(&http, settings), command(login) {
    login.SetServerTime(&time);
    login.SetTelemetry(&telemetry);
    time.SetLogin(&login);
    time.SetTelemetry(&telemetry);
    telemetry.SetLogin(&login);
    telemetry.SetServerTime(&time);
    telemetry.SetCachePath(cachePath.c_str());
    login.Start();
    telemetry.LoadCache();
  }
  void Frame() {
    time.Update(0.016f);
    login.Update();
    telemetry.Update(0.016f);
    g_clock += 0.5;  // request retries wait on this clock
  }
  ServerTime time;
  TelemetryQueue telemetry;
  WebApiLogin login;
  ServerTokenCommand command;
};

TEST(WebServicesEndToEnd, ASessionOverTlsKeepsItsSecrets) {
  WebApiRequestBase::SetClock(&Clock);
  KeptLog log;
  webapi_standin::StandIn::Options options;
  options.https = true;
  options.clientToken = kProductionClientToken;
  webapi_standin::StandIn server(options);
  webapi_standin::LoginReply reply;
  reply.turnPassword = kTurnPassword;
  server.SetLogin(reply);
  server.SetServerTime("1750000000");
  char caPath[] = "/tmp/webapi_e2e_ca_XXXXXX";
  const int fd = mkstemp(caPath);
  close(fd);
  std::ofstream(caPath) << server.CertificatePem();
  char cacheFolder[] = "/tmp/webapi_e2e_XXXXXX";
  ASSERT_NE(mkdtemp(cacheFolder), nullptr);
  const std::string cachePath = std::string(cacheFolder) + "/TelemetryCache.log";

  WebApiSettings settings;
  settings.productionHost = oStringA::FromFormat("127.0.0.1:%u", server.Port());
  settings.clientToken = kProductionClientToken;
  auto readCache = [&] {
    std::ifstream file(cachePath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  std::string cache;
  {
    HttpClient http(caPath);
    Client client(http, settings, cachePath);
    ShellCommandService shell;
    ASSERT_TRUE(client.command.Register(shell));
    QuietConsole console;
    const std::string line = std::string("ServerToken ") + kMachineToken + " " + kAuthToken + " /NoMachineID";
    EXPECT_EQ(shell.ExecuteCommandLine(line.c_str(), console), ShellLineResult::kExecuted);
    ASSERT_TRUE(WaitUntil([&] {
      client.Frame();
      return client.login.IsLoggedIn() && client.telemetry.Events().empty();
    }));
    EXPECT_EQ(client.time.GetServerTime(), 1750000000u);
    EXPECT_EQ(server.Events().size(), 1u) << "the login's own event";

    // A 411 on an event: a new time sync, and the event goes on its retry.
    server.SetServerTime("1750000100");
    server.ScriptOnce("1.5/vantor/event", 411);
    client.telemetry.PostEvent("Docked", "station=Alpha");
    ASSERT_TRUE(WaitUntil([&] {
      client.Frame();
      return client.telemetry.Events().empty();
    }));
    EXPECT_EQ(client.time.GetServerTime(), 1750000100u);
    EXPECT_EQ(server.Events().size(), 2u);

    // A 419 ends the session; events wait, then go to the cache at stop.
    server.ScriptOnce("1.5/vantor/event", 419);
    client.telemetry.PostEvent("Jumped", "to=Sol");
    ASSERT_TRUE(WaitUntil([&] {
      client.Frame();
      return client.login.State() == WebApiLogin::kIdle;
    }));
    for (int i = 0; i < 20; ++i) client.Frame();
    EXPECT_EQ(client.telemetry.Events().size(), 1u);
    ASSERT_TRUE(client.telemetry.SaveCache());
    cache = readCache();
    EXPECT_NE(cache.find("to=Sol"), std::string::npos);
    client.time.Deactivate();
  }
  {
    // The next run reads the cache and sends what it held once logged in.
    HttpClient http(caPath);
    Client client(http, settings, cachePath);
    EXPECT_EQ(client.telemetry.Events().size(), 1u);
    EXPECT_NE(access(cachePath.c_str(), F_OK), 0);
    client.login.SetTokens(true, kMachineToken, kAuthToken);
    ASSERT_TRUE(WaitUntil([&] {
      client.Frame();
      return client.login.IsLoggedIn() && client.telemetry.Events().empty();
    }));
    ASSERT_TRUE(client.telemetry.SaveCache());
    client.time.Deactivate();
  }
  const std::vector<std::string> events = server.Events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[2], "to=Sol") << "the cached event, sent after the restart";
  for (const webapi_standin::RecordedRequest& request : server.Requests()) {
    EXPECT_EQ(request.problem, "") << request.path;
    EXPECT_TRUE(request.encrypted || request.path == "1.5/server/time") << request.path;
  }

  // Nothing secret in the log or the cache file.
  cache += readCache();
  const std::string logged = log.All();
  for (const char* secret : {kMachineToken, kAuthToken, kTurnPassword, kProductionClientToken}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    EXPECT_EQ(cache.find(secret), std::string::npos) << secret;
  }
  std::remove(cachePath.c_str());
  rmdir(cacheFolder);
  std::remove(caPath);
  WebApiRequestBase::SetClock(nullptr);
}

}  // namespace
}  // namespace oWeb::test
