// The client's web services start-up: the "WebApi" settings of both
// configuration files (the local one wins), the telemetry cache's place and
// the start/shutdown pairs that must leave other owners' starts alone.
#include "client/client_web.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/webservices/web_services_startup.h"
#include "src/core/xml/xml_document.h"

namespace {

// Parses literal XML into the two-root array that ReadClientWebApiSettings takes, shipped file at
// index 0 and local file at index 1, and checks the settings that come out. A null string leaves
// its root null, which stands for an absent file. The folder test swaps in a lookup fed by
// gFolder, and the last test watches the count of web service starts. Both the lookup and that
// count outlive a single call, so the tests have to put back what they changed.
struct ConfigRoots {
  ConfigRoots(const char* shipped, const char* local) {
    oStringA error;
    if (shipped != nullptr) {
      // EXPECT, because a fatal ASSERT cannot be used in a constructor; after a failed parse the
      // test goes on with whatever root the document has.
      EXPECT_TRUE(shippedDocument.Parse(oStringA(shipped), &error)) << error.Text();
      roots[0] = shippedDocument.Root();
    }
    if (local != nullptr) {
      EXPECT_TRUE(localDocument.Parse(oStringA(local), &error)) << error.Text();
      roots[1] = localDocument.Root();
    }
  }
  // The roots point into these documents, so both must stay alive while roots is read.
  XmlDocument shippedDocument;
  XmlDocument localDocument;
  const XmlElement* roots[2] = {nullptr, nullptr};
};

TEST(ClientWeb, WebApiSettingsComeFromBothFilesTheLocalOneLast) {
  struct Case {
    const char* name;
    const char* shipped;
    const char* local;
    const char* productionHost;
    const char* developmentHost;
    const char* clientToken;
  };
  // An empty string means the setting was given nowhere. In "local wins", b.example replaces
  // a.example, d.example is new, and t1 stays because the local file has no ClientToken.
  const Case cases[] = {
      {"none shipped", "<AppConfig><Network/></AppConfig>", nullptr, "", "", ""},
      {"no files", nullptr, nullptr, "", "", ""},
      {"shipped only",
       "<AppConfig><WebApi><ProductionHost>a.example:8443</ProductionHost><ClientToken>t1</ClientToken></WebApi>"
       "</AppConfig>",
       "<AppConfig/>", "a.example:8443", "", "t1"},
      {"local wins, the rest kept",
       "<AppConfig><WebApi><ProductionHost>a.example</ProductionHost><ClientToken>t1</ClientToken></WebApi>"
       "</AppConfig>",
       "<AppConfig><WebApi><ProductionHost>b.example</ProductionHost><DevelopmentHost>d.example</DevelopmentHost>"
       "</WebApi></AppConfig>",
       "b.example", "d.example", "t1"},
      {"local only", nullptr, "<AppConfig><WebApi><ClientToken>t2</ClientToken></WebApi></AppConfig>", "", "", "t2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRoots config(c.shipped, c.local);
    const oWeb::WebApiSettings settings = ReadClientWebApiSettings(config.roots, 2);
    EXPECT_STREQ(settings.productionHost.Text(), c.productionHost);
    EXPECT_STREQ(settings.developmentHost.Text(), c.developmentHost);
    EXPECT_STREQ(settings.clientToken.Text(), c.clientToken);
  }
}

TEST(ClientWeb, AnOutOfRangeDeadlineIsNotedAgainstItsOwnFile) {
  ConfigRoots config("<AppConfig><WebApi><RequestDeadlineSeconds>0</RequestDeadlineSeconds></WebApi></AppConfig>",
                     "<AppConfig><WebApi><RequestDeadlineSeconds>30</RequestDeadlineSeconds></WebApi></AppConfig>");
  oStringA notes[2];
  // Notes run parallel to the roots: the shipped 0 is raised to 1 and noted in notes[0], then the
  // local 30 replaces it and leaves notes[1] empty.
  const oWeb::WebApiSettings settings = ReadClientWebApiSettings(config.roots, 2, notes);
  EXPECT_EQ(settings.requestDeadlineSeconds, 30u);  // the local file wins
  EXPECT_NE(std::string(notes[0].Text()).find("RequestDeadlineSeconds 0 is outside 1..3600; 1 is used"),
            std::string::npos)
      << notes[0].Text();
  EXPECT_TRUE(notes[1].IsEmpty()) << notes[1].Text();
}

// A global, because the lookup is installed as a plain function pointer and cannot capture.
std::string gFolder;
bool TestFolders(KnownFolder, oStringA& path) {
  if (gFolder.empty()) return false;
  path = oStringA(gFolder.c_str());
  return true;
}

TEST(ClientWeb, TheTelemetryCacheLivesInTheConfigFolder) {
  SetKnownFolderLookup(&TestFolders);
  gFolder = "/tmp/client-web-folders";
  EXPECT_STREQ(ClientTelemetryCachePath(KnownFolder::kRoamingAppData, "StarClient").Text(),
               "/tmp/client-web-folders/StarClient/TelemetryCache.log");
  // An empty second argument adds no path step, so no doubled slash appears.
  EXPECT_STREQ(ClientTelemetryCachePath(KnownFolder::kRoamingAppData, "").Text(),
               "/tmp/client-web-folders/TelemetryCache.log");
  gFolder.clear();  // no folder: no cache rather than a file in the working folder
  EXPECT_STREQ(ClientTelemetryCachePath(KnownFolder::kRoamingAppData, "StarClient").Text(), "");
  // Later tests must not see this lookup; the EXPECTs above do not return early, so the reset is
  // reached.
  SetKnownFolderLookup(nullptr);
}

TEST(ClientWeb, EachShutDownUndoesOnlyItsOwnStart) {
  oWeb::WebServicesStartUp();  // another owner of the web services
  // Taken after the other owner's start, so a client that stops once too often shows as a count
  // below it.
  const uint32_t before = oWeb::WebServicesStartCount();
  StartClientWebServices(oWeb::WebApiSettings(), oStringA());
  StartClientWebServices(oWeb::WebApiSettings(), oStringA());  // already started
  EXPECT_EQ(oWeb::WebServicesStartCount(), before + 1);
  EXPECT_NE(oWeb::GetHttpClient(), nullptr);
  ShutDownClientWebServices();
  ShutDownClientWebServices();  // nothing left of the client's to undo
  EXPECT_EQ(oWeb::WebServicesStartCount(), before);
  EXPECT_NE(oWeb::GetHttpClient(), nullptr);  // the other owner's client stays
  oWeb::WebServicesShutDown();

  StartClientWebEnvironment();
  ASSERT_NE(oWeb::UserEnvironment::Get(), nullptr);
  EXPECT_NE(oWeb::UserEnvironment::GetState(), oWeb::UserEnvironment::kNotRun);
  ShutDownClientWebEnvironment();
  ShutDownClientWebEnvironment();
  EXPECT_EQ(oWeb::UserEnvironment::Get(), nullptr);
}

}  // namespace
