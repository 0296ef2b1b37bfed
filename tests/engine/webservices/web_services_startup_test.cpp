// Start-up and shutdown of the web services (the counted HTTP client) and
// the user environment probe.
#include "engine/webservices/web_services_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace oWeb::test {
namespace {

TEST(WebServicesStartUp, TheClientLivesFromTheFirstStartUpToTheLastShutDown) {
  EXPECT_EQ(GetHttpClient(), nullptr);
  WebServicesStartUp();
  HttpClient* client = GetHttpClient();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->IsReady());
  WebServicesStartUp();
  EXPECT_EQ(GetHttpClient(), client);
  WebServicesShutDown();
  EXPECT_EQ(GetHttpClient(), client) << "one start-up is still open";
  WebServicesShutDown();
  EXPECT_EQ(GetHttpClient(), nullptr);
  WebServicesShutDown();  // one too many: nothing happens
  EXPECT_EQ(WebServicesStartCount(), 0u);
}

TEST(UserEnvironment, LanguageIdsComeFromTheLocaleText) {
  const struct {
    const char* locale;
    int32_t id;
  } cases[] = {{"en_US.UTF-8", 0x0409}, {"de_DE", 0x0407}, {"fr_FR@euro", 0x040C}, {"C", -1},
               {"en_USX", -1},          {"", -1},          {nullptr, -1}};
  for (const auto& c : cases) EXPECT_EQ(UserEnvironment::LanguageOf(c.locale), c.id) << (c.locale ? c.locale : "null");
}

TEST(UserEnvironment, AMissingDocumentsFolderFailsTheProbeButTheRestIsRead) {
  const struct {
    const char* documents;
    uint32_t state;
    uint32_t flags;
  } cases[] = {{"/home/pilot/Documents", UserEnvironment::kDone, 0}, {nullptr, UserEnvironment::kFailed, 2}};
  for (const auto& c : cases) {
    if (c.documents != nullptr) {
      setenv("XDG_DOCUMENTS_DIR", c.documents, 1);
    } else {
      unsetenv("XDG_DOCUMENTS_DIR");
      setenv("XDG_CONFIG_HOME", "/nonexistent-config-folder", 1);
    }
    setenv("XDG_DATA_DIRS", "/opt/share:/usr/share", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    UserEnvironment::StartUp("tests");
    UserEnvironment* probe = UserEnvironment::Get();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(UserEnvironment::GetState(), c.state);
    EXPECT_EQ(UserEnvironment::Run(), c.state) << "a finished probe does not run again";
    EXPECT_EQ(probe->ResultFlags(), c.flags);
    EXPECT_STREQ(probe->DocumentsFolder().Text(), c.documents != nullptr ? c.documents : "");
    EXPECT_STREQ(probe->CommonDataFolder().Text(), "/opt/share");
    EXPECT_EQ(probe->Language(), 0x0407);
    EXPECT_EQ(probe->Region(), -1);
    EXPECT_STREQ(probe->ApplicationText().Text(), "tests");
    UserEnvironment::ShutDown();
    EXPECT_EQ(UserEnvironment::Get(), nullptr);
  }
}

}  // namespace
}  // namespace oWeb::test
