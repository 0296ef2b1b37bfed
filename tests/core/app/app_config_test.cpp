// The configuration files: override order, element and attribute forms,
// malformed files and clamped settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "src/core/app/app_config.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/standin_monitor.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"

namespace app_config_test {

// Writes small XML files into a temporary folder, loads them through LoadAppConfig and compares
// the resulting settings, the status of both files and the collected error text. The fixture
// starts the file system before a test and shuts it down afterwards, since loading goes through
// it. The tests outside the fixture need no files: they parse XML from strings and hand the root
// to ApplyAppConfigDocument or ReadSettingUIntClamped, or call the plain text checks directly. A
// setting that is absent or cannot be parsed keeps the value it had, so many expectations are
// simply the defaults.
class AppConfigFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
  }
  void TearDown() override { oFileSystem::ShutDown(); }
  void Write(const char* name, const std::string& text) {
    // A fatal failure here returns from Write only; the calling test goes on and then fails on its
    // load results.
    ASSERT_TRUE(test_support::WriteWholeFile(folder_ + name, text));
  }
  // The error text joins folder and file name without adding anything, so expected messages are
  // built as folder_ plus the name.
  AppConfigLoad Load(AppConfig& config) { return LoadAppConfig(config, oStringA(folder_.c_str())); }

  test_support::TempFolder temp_{"appconfig_test_"};
  // Initialised from temp_, so it must stay declared after it. The slash is part of the value
  // because file names are appended directly.
  const std::string folder_ = temp_.Path() + "/";
};

struct OverrideCase {
  const char* label;
  const char* first;   // null: no "AppConfig.xml"
  const char* second;  // null: no "AppConfigLocal.xml"
  uint32_t workers;
  uint32_t spare;
  const char* logFile;
  ConfigFileStatus firstStatus;
  ConfigFileStatus secondStatus;
};

TEST_F(AppConfigFilesTest, LocalFileOverridesKeyByKey) {
  const char* kFirst =
      "<AppConfig><Threads><NumWorkerThreads>4</NumWorkerThreads><MinSpareCores>1</MinSpareCores></Threads>"
      "<Network><LogFile>first</LogFile></Network></AppConfig>";
  // In "both files" the local attribute 2 replaces the element value 4, while the spare core count
  // 1 and the log name "first" survive because the local file does not mention them. An empty
  // local section likewise resets nothing. With neither file the defaults 6, 0 and "client"
  // remain.
  const OverrideCase cases[] = {
      {"both files", kFirst, "<AppConfig><Threads NumWorkerThreads=\"2\"/></AppConfig>", 2, 1, "first",
       ConfigFileStatus::kLoaded, ConfigFileStatus::kLoaded},
      {"first only", kFirst, nullptr, 4, 1, "first", ConfigFileStatus::kLoaded, ConfigFileStatus::kMissing},
      {"local only", nullptr,
       "<AppConfig><Network LogFile=\"local\"/><Threads><NumWorkerThreads>3</NumWorkerThreads>"
       "</Threads></AppConfig>",
       3, 0, "local", ConfigFileStatus::kMissing, ConfigFileStatus::kLoaded},
      {"empty local section", kFirst, "<AppConfig><Threads/></AppConfig>", 4, 1, "first", ConfigFileStatus::kLoaded,
       ConfigFileStatus::kLoaded},
      {"neither", nullptr, nullptr, 6, 0, "client", ConfigFileStatus::kMissing, ConfigFileStatus::kMissing},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one folder, so both files of the case before must go first; otherwise "first
    // only" would still find the local file of "both files". Removing a file that is not there
    // just fails, and the result is ignored.
    std::remove((folder_ + kAppConfigFileName).c_str());
    std::remove((folder_ + kAppConfigLocalFileName).c_str());
    if (c.first != nullptr) Write(kAppConfigFileName, c.first);
    if (c.second != nullptr) Write(kAppConfigLocalFileName, c.second);
    AppConfig config;
    const AppConfigLoad load = Load(config);
    EXPECT_EQ(load.first, c.firstStatus);
    EXPECT_EQ(load.second, c.secondStatus);
    // A missing file is reported through its status alone and adds no error text.
    EXPECT_TRUE(load.errors.IsEmpty()) << load.errors.Text();
    EXPECT_EQ(config.threads.numWorkerThreads, c.workers);
    EXPECT_EQ(config.threads.minSpareCores, c.spare);
    EXPECT_STREQ(config.network.logFile.Text(), c.logFile);
  }
}

TEST_F(AppConfigFilesTest, NoFilesKeepTheDefaults) {
  AppConfig config;
  Load(config);
  // The defaults are spelled out as numbers instead of being read from a fresh settings object, so
  // a changed default shows up here.
  EXPECT_EQ(config.threads.numWorkerThreads, 6u);
  EXPECT_EQ(config.threads.minSpareCores, 0u);
  EXPECT_EQ(config.threads.workerThreadStackSize, 524288u);
  EXPECT_EQ(config.threads.kernelJobQueueSize, 10240u);
  EXPECT_EQ(config.threads.renderJobQueueSize, 10240u);
  EXPECT_TRUE(config.threads.optimiseForPerformance);
  EXPECT_TRUE(config.threads.performanceScaling);
  EXPECT_TRUE(config.threads.useThreadPriorities);
  EXPECT_STREQ(config.network.logFile.Text(), "client");
  EXPECT_FALSE(config.network.datestampLog);
  EXPECT_EQ(config.network.logToDebug, 0u);
  EXPECT_EQ(config.network.verboseLogging, 0u);
  EXPECT_FALSE(config.network.upnpEnabled);
  EXPECT_FALSE(config.network.natpmpEnabled);
}

TEST_F(AppConfigFilesTest, MalformedLocalFileKeepsTheFirstFilesValuesAndSaysWhereItBroke) {
  Write(kAppConfigFileName,
        "<AppConfig><Threads><NumWorkerThreads>4</NumWorkerThreads></Threads>"
        "<Network><DatestampLog>1</DatestampLog></Network></AppConfig>");
  // Broken on line 3, after a value that must not apply.
  Write(kAppConfigLocalFileName,
        "<AppConfig>\n<Threads><NumWorkerThreads>1</NumWorkerThreads></Threads>\n<Network></Threads>\n</AppConfig>\n");
  AppConfig config;
  const AppConfigLoad load = Load(config);
  EXPECT_EQ(load.first, ConfigFileStatus::kLoaded);
  EXPECT_EQ(load.second, ConfigFileStatus::kFailed);
  EXPECT_EQ(config.threads.numWorkerThreads, 4u);
  EXPECT_TRUE(config.network.datestampLog);
  const std::string errors = load.errors.Text();
  EXPECT_NE(errors.find(folder_ + "AppConfigLocal.xml: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("line 3"), std::string::npos) << errors;
  EXPECT_NE(errors.find("mismatched tag"), std::string::npos) << errors;  // Expat's own text
}

TEST_F(AppConfigFilesTest, MalformedOnlyFileLeavesTheDefaults) {
  // Threads and AppConfig are never closed, so the parse fails at the end of the text, after the
  // value 2 has already been seen. The worker count must still be the default 6.
  Write(kAppConfigFileName, "<AppConfig><Threads><NumWorkerThreads>2</NumWorkerThreads>");
  AppConfig config;
  const AppConfigLoad load = Load(config);
  EXPECT_EQ(load.first, ConfigFileStatus::kFailed);
  EXPECT_EQ(config.threads.numWorkerThreads, 6u);
  EXPECT_FALSE(load.errors.IsEmpty());
}

// Configuration files go through the XML layer's file loader like every
// other XML file: blank lines in front of the document (even in front of an
// XML declaration, which the parser alone refuses) are skipped, and the
// loader's note names the file.
TEST_F(AppConfigFilesTest, LeadingBlankLinesLoadWithTheLoadersNote) {
  struct Case {
    const char* label;
    const char* text;
    ConfigFileStatus status;
    uint32_t workers;
    // Whether the loader's note on leading whitespace is expected. It is independent of the
    // status: a file can load and still be noted.
    bool noted;
    const char* parseError;  // null: none
  };
  // The failing rows expect 6 workers, the default, so the 5 in the broken file has to be
  // discarded. Spaces, tabs and carriage returns count as blank too, as the second row shows.
  const Case cases[] = {
      {"declaration after blank lines",
       "\n\n<?xml version=\"1.0\"?>\n<AppConfig><Threads NumWorkerThreads=\"3\"/></AppConfig>",
       ConfigFileStatus::kLoaded, 3, true, nullptr},
      {"root after blank lines", "\r\n \t\n<AppConfig><Threads NumWorkerThreads=\"2\"/></AppConfig>",
       ConfigFileStatus::kLoaded, 2, true, nullptr},
      {"no blank lines", "<?xml version=\"1.0\"?>\n<AppConfig><Threads NumWorkerThreads=\"1\"/></AppConfig>",
       ConfigFileStatus::kLoaded, 1, false, nullptr},
      {"blank lines, then broken", "\n<AppConfig><Threads NumWorkerThreads=\"5\"></AppConfig>",
       ConfigFileStatus::kFailed, 6, true, "mismatched tag"},
      {"blank lines only", "\n\n\n", ConfigFileStatus::kFailed, 6, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write(kAppConfigFileName, c.text);
    AppConfig config;
    const AppConfigLoad load = Load(config);
    EXPECT_EQ(load.first, c.status);
    EXPECT_EQ(config.threads.numWorkerThreads, c.workers);
    const std::string errors = load.errors.Text();
    const std::string note = folder_ + "AppConfig.xml: Error : File contains leading whitespace not allowed by ";
    const std::string prefix = folder_ + "AppConfig.xml: ";
    if (c.noted && c.status == ConfigFileStatus::kLoaded) {
      // rfind with position 0 can match only at the start, so this is a "begins with" test: for a
      // loaded file the note is the first thing in the text.
      EXPECT_EQ(errors.rfind(note, 0), 0u) << errors;
    } else if (c.noted) {
      EXPECT_EQ(errors.rfind(prefix, 0), 0u) << errors;
      // For a failed file the parse error comes first and the note follows on a line of its own,
      // hence the newline in front of the searched text.
      EXPECT_NE(errors.find("\nError : File contains leading whitespace not allowed by "), std::string::npos) << errors;
    } else {
      EXPECT_TRUE(errors.empty()) << errors;
    }
    if (c.parseError != nullptr) {
      EXPECT_NE(errors.find(c.parseError), std::string::npos) << errors;
    } else if (c.status == ConfigFileStatus::kFailed) {
      // With nothing but blank lines there is no markup left to parse, so the reason given is a
      // fixed text and not a parser message.
      EXPECT_NE(errors.find(prefix + "no XML document\n"), std::string::npos) << errors;
    }
  }
}

TEST_F(AppConfigFilesTest, QueueSizesAreClampedToWholeRecordsAndTheClampIsNoted) {
  struct Case {
    const char* given;
    uint32_t used;
    bool noted;
  };
  // Sizes are held within 1024..67108864 and rounded up to a multiple of 16: 1025 becomes 1040,
  // since 1024 is 64 * 16 and the next multiple is 65 * 16. The last row is the largest 32-bit
  // value; rounding it up in 32 bits before applying the upper limit would wrap round to 0.
  const Case cases[] = {
      {"0", 1024, true},
      {"1", 1024, true},
      {"1024", 1024, false},
      {"1025", 1040, true},
      {"10240", 10240, false},
      {"67108864", 67108864, false},
      {"67108865", 67108864, true},
      {"4294967295", 67108864, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Write("AppConfig.xml", std::string("<AppConfig><Threads><KernelJobQueueSize>") + c.given +
                               "</KernelJobQueueSize></Threads></AppConfig>");
    AppConfig config;
    const AppConfigLoad load = Load(config);
    EXPECT_EQ(config.threads.kernelJobQueueSize, c.used);
    // The clamp concerns the one key that was given; the other queue keeps its default.
    EXPECT_EQ(config.threads.renderJobQueueSize, ApplicationThreadSettings().renderJobQueueSize);
    const std::string note = folder_ + "AppConfig.xml: KernelJobQueueSize " + c.given +
                             " is outside 1024..67108864 or not a multiple of 16; " + std::to_string(c.used) +
                             " is used\n";
    // The whole text is compared, so a second note, or a note for a size that was already in
    // order, fails the test.
    EXPECT_EQ(std::string(load.errors.Text()), c.noted ? note : "");
  }
}

TEST_F(AppConfigFilesTest, AConfigurationFileOverTheSizeCapIsRefusedByName) {
  Write("AppConfig.xml", "<AppConfig><Threads><NumWorkerThreads>3</NumWorkerThreads></Threads></AppConfig>");
  // Growing the file pads it with zero bytes, one byte past the cap. The XML at its start is well
  // formed and asks for 3 workers, so the default count below shows that this part was not applied
  // either.
  std::filesystem::resize_file(folder_ + "AppConfig.xml", kMaxSettingsFileBytes + 1);
  AppConfig config;
  const AppConfigLoad load = Load(config);
  EXPECT_EQ(load.first, ConfigFileStatus::kFailed);
  EXPECT_EQ(std::string(load.errors.Text()), folder_ + "AppConfig.xml: the file is larger than 16777216 bytes\n");
  EXPECT_EQ(config.threads.numWorkerThreads, ApplicationThreadSettings().numWorkerThreads);
}

TEST(AppConfigSettingsTest, ALogNameMustNotNameAFolder) {
  struct Case {
    const char* name;
    bool plain;
  };
  // Only the complete names "." and ".." are refused for their dots; "..log" and "a.b" are
  // ordinary file names. Both kinds of slash are refused wherever they stand, which covers
  // absolute and server paths. The empty name counts as plain.
  const Case cases[] = {{"client", true},
                        {"", true},
                        {"..log", true},
                        {"a.b", true},
                        {"..", false},
                        {".", false},
                        {"../victim", false},
                        {"a/b", false},
                        {"\\\\server\\x", false},
                        {"sub\\name", false},
                        {"/etc/passwd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainLogFileName(oStringA(c.name)), c.plain);
  }
}

TEST(AppConfigSettingsTest, ChildElementFirstThenAttribute) {
  XmlDocument document;
  oStringA error;
  ASSERT_TRUE(document.Parse(oStringA("<Threads MinSpareCores=\"3\" NumWorkerThreads=\"1\" KernelJobQueueSize=\"x\">"
                                      "<NumWorkerThreads>5</NumWorkerThreads>"
                                      "<UseThreadPriorities>0</UseThreadPriorities></Threads>"),
                             &error))
      << error.Text();
  AppConfig config;
  // The root here is the Threads section itself, with no AppConfig element around it, and its
  // settings are applied all the same.
  ApplyAppConfigDocument(config, document.Root());
  EXPECT_EQ(config.threads.numWorkerThreads, 5u);        // element wins
  EXPECT_EQ(config.threads.minSpareCores, 3u);           // attribute
  EXPECT_EQ(config.threads.kernelJobQueueSize, 10240u);  // unparsable: unchanged
  EXPECT_FALSE(config.threads.useThreadPriorities);
}

TEST(AppConfigSettingsTest, ReadSettingUIntClampedClampsOnlyWhatIsPresent) {
  XmlDocument document;
  oStringA error;
  ASSERT_TRUE(document.Parse(oStringA("<Display Low=\"0\" High=\"4000\" Mid=\"1080\" Bad=\"12px\"/>"), &error));
  const XmlElement* section = document.Root();
  struct Case {
    const char* name;
    bool present;
    uint32_t expected;
  } cases[] = {{"Low", true, 1}, {"High", true, 2160}, {"Mid", true, 1080}, {"Bad", false, 77}, {"Absent", false, 77}};
  // The return value says whether a readable number was found, not whether it was clamped: 0
  // becomes 1 and 4000 becomes 2160, both with true. "12px" is treated like an absent setting
  // because of the text after the digits. The starting value 77 lies inside the range and differs
  // from both limits, so an untouched value cannot be mistaken for a clamped one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t value = 77;
    EXPECT_EQ(ReadSettingUIntClamped(section, c.name, value, 1, 2160), c.present);
    EXPECT_EQ(value, c.expected);
  }
  uint32_t untouched = 9;
  // A null section reads as one without the setting: false, and the value is left alone.
  EXPECT_FALSE(ReadSettingUIntClamped(nullptr, "Low", untouched, 0, 10));
  EXPECT_EQ(untouched, 9u);
}

TEST(AppConfigSettingsTest, AStandInMonitorIsTwoSidesWithinTheLimitAndNothingElse) {
  struct Row {
    const char* text;
    bool ok;
    uint32_t width;
    uint32_t height;
  };
  // Each side must be 1..16384, so 16384 passes and 16385 does not. The twenty-digit width does
  // not fit 64 bits and must be refused instead of wrapping into the range. A capital X separates
  // as well as a small one, but signs, blanks and a third side are refused.
  const Row rows[] = {
      {"640x360", true, 640, 360},
      {"320X180", true, 320, 180},
      {"16384x1", true, 16384, 1},
      {"16385x1", false, 0, 0},
      {"99999999999999999999x360", false, 0, 0},
      {"0x360", false, 0, 0},
      {"640x0", false, 0, 0},
      {"640x", false, 0, 0},
      {"x360", false, 0, 0},
      {"640*360", false, 0, 0},
      {"640x360x2", false, 0, 0},
      {" 640x360", false, 0, 0},
      {"640x360 ", false, 0, 0},
      {"-640x360", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Starting from 7 shows that a refusal sets both sides to 0 and does not leave the old values
    // or a half-parsed width, as "640x" could.
    uint32_t width = 7, height = 7;
    EXPECT_EQ(ParseMonitorMode(row.text, &width, &height), row.ok);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
  }
  // Null text is refused before the outputs matter, so they may be null here as well.
  EXPECT_FALSE(ParseMonitorMode(nullptr, nullptr, nullptr));
}

}  // namespace app_config_test

TEST(AppConfigSettingsTest, StereoExtraDisplaySectionAndItsLimits) {
  struct Case {
    const char* section;
    bool enabled;
    int32_t behaviour;
    bool valid;  // with two monitors
  } cases[] = {
      {"<Monitor>1</Monitor><Enabled>1</Enabled><Width>15360</Width><Height>8640</Height>"
       "<BehaviourIfStereoRenderDisabled>HideWindow</BehaviourIfStereoRenderDisabled>",
       true, 1, true},
      {"<Enabled>1</Enabled><Width>15361</Width><Height>8640</Height>", true, 0, false},
      {"<Enabled>1</Enabled><Width>800</Width><Height>8641</Height>", true, 0, false},
      {"<Enabled>1</Enabled><Width>0</Width><Height>600</Height>", true, 0, false},
      {"<Enabled>1</Enabled><Width>800</Width><Height>600</Height><Monitor>2</Monitor>", true, 0, false},
      {"<Enabled>1</Enabled><Width>800</Width><Height>600</Height>"
       "<BehaviourIfStereoRenderDisabled></BehaviourIfStereoRenderDisabled>",
       true, 0, true},
      {"<Enabled>1</Enabled><Width>800</Width><Height>600</Height>"
       "<BehaviourIfStereoRenderDisabled>Ignore</BehaviourIfStereoRenderDisabled>",
       true, 2, true},
      // Another behaviour text, or a value that does not parse, clears
      // "Enabled" for the whole section.
      {"<Enabled>1</Enabled><Width>800</Width><Height>600</Height>"
       "<BehaviourIfStereoRenderDisabled>Grey</BehaviourIfStereoRenderDisabled>",
       false, 0, true},
      {"<Enabled>1</Enabled><Width>wide</Width><Height>600</Height>", false, 0, false},
      {"<Enabled>1</Enabled><Width>800</Width><Height>600</Height><VSync>maybe</VSync>", false, 0, true},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    oStringA error;
    const std::string text =
        std::string("<AppConfig><StereoExtraDisplay>") + c.section + "</StereoExtraDisplay></AppConfig>";
    ASSERT_TRUE(document.Parse(oStringA(text.c_str()), &error)) << error.Text();
    AppConfig config;
    ApplyAppConfigDocument(config, document.Root());
    const StereoExtraDisplayConfig& e = config.stereoExtraDisplay;
    EXPECT_EQ(e.enabled, c.enabled) << c.section;
    EXPECT_EQ(e.behaviour, c.behaviour) << c.section;
    // The "Grey" and "maybe" rows end up disabled but still valid, as monitor and size are in
    // order. The "wide" row fails both ways, because its width was never set.
    EXPECT_EQ(e.IsValid(2), c.valid) << c.section;
  }
  AppConfig defaults;
  EXPECT_FALSE(defaults.stereoExtraDisplay.enabled);
  // A default configuration is not valid either, so a section has to supply a usable size before
  // the display can pass.
  EXPECT_FALSE(defaults.stereoExtraDisplay.IsValid(2));
}
