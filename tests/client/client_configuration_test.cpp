// The client's configuration: the built-in defaults are the shipped file's,
// and every numeric setting the client reads lands in a range it can run
// with, whatever a file gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "client/client_resources.h"
#include "client/client_startup_resources.h"
#include "src/core/app/app_config.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/application_jobs.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"

#ifndef SHIPPED_APP_CONFIG
#error "SHIPPED_APP_CONFIG names data/AppConfig.xml"
#endif

namespace client_configuration_test {

// A client without any configuration file runs as one with the shipped
// file: the same threads, log and resources, and no port mapper (the
// shipped file turns both off, and a client that probes the LAN by default
// would do so in every test that writes a configuration of its own).
TEST(ClientConfiguration, TheBuiltInDefaultsAreTheShippedFile) {
  ASSERT_TRUE(oFileSystem::StartUp(true));
  XmlDocument shipped;
  oStringA error;
  ASSERT_EQ(LoadSettingsFile(oStringA(SHIPPED_APP_CONFIG), shipped, &error), ConfigFileStatus::kLoaded) << error.Text();
  oFileSystem::ShutDown();
  AppConfig fromFile;
  oStringA notes;
  ApplyAppConfigDocument(fromFile, shipped.Root(), &notes);
  EXPECT_TRUE(notes.IsEmpty()) << notes.Text();
  const AppConfig builtIn;
  const ApplicationThreadSettings& a = builtIn.threads;
  const ApplicationThreadSettings& b = fromFile.threads;
  EXPECT_EQ(a.numWorkerThreads, b.numWorkerThreads);
  EXPECT_EQ(a.minSpareCores, b.minSpareCores);
  EXPECT_EQ(a.workerThreadStackSize, b.workerThreadStackSize);
  EXPECT_EQ(a.renderThreadStackSize, b.renderThreadStackSize);
  EXPECT_EQ(a.kernelJobQueueSize, b.kernelJobQueueSize);
  EXPECT_EQ(a.renderJobQueueSize, b.renderJobQueueSize);
  EXPECT_EQ(a.optimiseForPerformance, b.optimiseForPerformance);
  EXPECT_EQ(a.performanceScaling, b.performanceScaling);
  EXPECT_EQ(a.useThreadPriorities, b.useThreadPriorities);
  EXPECT_STREQ(builtIn.network.logFile.Text(), fromFile.network.logFile.Text());
  EXPECT_EQ(builtIn.network.datestampLog, fromFile.network.datestampLog);
  EXPECT_EQ(builtIn.network.logToDebug, fromFile.network.logToDebug);
  EXPECT_EQ(builtIn.network.verboseLogging, fromFile.network.verboseLogging);
  EXPECT_EQ(builtIn.network.upnpEnabled, fromFile.network.upnpEnabled);
  EXPECT_EQ(builtIn.network.natpmpEnabled, fromFile.network.natpmpEnabled);
  EXPECT_FALSE(builtIn.network.upnpEnabled);
  EXPECT_FALSE(builtIn.network.natpmpEnabled);

  ClientResourceSettings resourcesFromFile;
  resourcesFromFile.Read(shipped.Root(), &notes);
  EXPECT_TRUE(notes.IsEmpty()) << notes.Text();
  const ClientResourceSettings resourcesBuiltIn;
  EXPECT_EQ(resourcesBuiltIn.arenaMegabytes, resourcesFromFile.arenaMegabytes);
  EXPECT_STREQ(resourcesBuiltIn.rootFolder.Text(), resourcesFromFile.rootFolder.Text());
  EXPECT_STREQ(resourcesBuiltIn.baseOverlay.Text(), resourcesFromFile.baseOverlay.Text());
  EXPECT_EQ(resourcesBuiltIn.frameBudgetMicroseconds, resourcesFromFile.frameBudgetMicroseconds);
}

// The "Audio" section: the shipped file says what the built-in defaults
// say, and values a file may write land in what the mixer runs with.
TEST(ClientConfiguration, AudioSettingsDefaultToTheShippedFileAndAreClamped) {
  ASSERT_TRUE(oFileSystem::StartUp(true));
  XmlDocument shipped;
  oStringA error;
  ASSERT_EQ(LoadSettingsFile(oStringA(SHIPPED_APP_CONFIG), shipped, &error), ConfigFileStatus::kLoaded) << error.Text();
  oFileSystem::ShutDown();
  ClientAudioSettings fromFile;
  fromFile.output = oStringA("unset");
  oStringA notes;
  fromFile.Read(shipped.Root(), &notes);
  EXPECT_TRUE(notes.IsEmpty()) << notes.Text();
  const ClientAudioSettings builtIn;
  EXPECT_STREQ(fromFile.output.Text(), builtIn.output.Text());
  EXPECT_EQ(fromFile.sampleRate, builtIn.sampleRate);
  EXPECT_EQ(fromFile.channels, builtIn.channels);
  EXPECT_EQ(fromFile.blockFrames, builtIn.blockFrames);

  struct Case {
    const char* text;
    uint32_t sampleRate, channels, blockFrames;
    bool noted;
  };
  const Case cases[] = {
      {"<SampleRate>44100</SampleRate><Channels>1</Channels>", 44100, 1, 1024, false},
      {"<SampleRate>0</SampleRate><Channels>6</Channels><BlockFrames>1</BlockFrames>", 8000, 2, 64, true},
      {"<SampleRate>4294967295</SampleRate><BlockFrames>100000</BlockFrames>", 192000, 2, 8192, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDocument document;
    const std::string text =
        std::string("<AppConfig><Audio><Output>wav:out.wav</Output>") + c.text + "</Audio></AppConfig>";
    ASSERT_TRUE(document.Parse(oStringA(text.c_str()), &error)) << error.Text();
    ClientAudioSettings settings;
    oStringA caseNotes;
    settings.Read(document.Root(), &caseNotes);
    EXPECT_STREQ(settings.output.Text(), "wav:out.wav");
    EXPECT_EQ(settings.sampleRate, c.sampleRate);
    EXPECT_EQ(settings.channels, c.channels);
    EXPECT_EQ(settings.blockFrames, c.blockFrames);
    EXPECT_EQ(!caseNotes.IsEmpty(), c.noted) << caseNotes.Text();
  }
}

// Every numeric setting at the edges of what a file can write: each value
// the client then uses lies in the range it can run with (thread stacks
// the system makes, queues that hold a record, an arena the system
// reserves, a frame budget that loads), and a value moved is noted once.
TEST(ClientConfiguration, EveryNumericSettingLandsInItsRange) {
  struct Case {
    const char* section;
    const char* key;
    const char* given;
    uint32_t used;
    bool noted;
  };
  const Case cases[] = {
      {"Threads", "WorkerThreadStackSize", "16", kMinThreadStackBytes, true},
      {"Threads", "WorkerThreadStackSize", "0", kMinThreadStackBytes, true},
      {"Threads", "WorkerThreadStackSize", "131072", 131072, false},
      {"Threads", "WorkerThreadStackSize", "524289", 528384, true},
      {"Threads", "WorkerThreadStackSize", "67108864", 67108864, false},
      {"Threads", "WorkerThreadStackSize", "4294967295", kMaxThreadStackBytes, true},
      {"Threads", "RenderThreadStackSize", "16", kMinThreadStackBytes, true},
      {"Threads", "RenderThreadStackSize", "4294967295", kMaxThreadStackBytes, true},
      {"Threads", "KernelJobQueueSize", "0", kMinJobQueueBytes, true},
      {"Threads", "KernelJobQueueSize", "4294967295", kMaxJobQueueBytes, true},
      {"Threads", "RenderJobQueueSize", "1", kMinJobQueueBytes, true},
      {"Threads", "RenderJobQueueSize", "4294967295", kMaxJobQueueBytes, true},
      // Any count is planned within the processors (the plan's own test
      // below); the log's switches take any value.
      {"Threads", "NumWorkerThreads", "4294967295", 4294967295u, false},
      {"Threads", "MinSpareCores", "4294967295", 4294967295u, false},
      {"Network", "LogToDebug", "4294967295", 4294967295u, false},
      {"Network", "VerboseLogging", "4294967295", 4294967295u, false},
      {"Resources", "ArenaMB", "0", 1, true},
      {"Resources", "ArenaMB", "4096", ClientResourceSettings::kMaxArenaMegabytes, true},
      {"Resources", "FrameBudgetMicroseconds", "0", ClientResourceSettings::kMinFrameBudgetMicroseconds, true},
      {"Resources", "FrameBudgetMicroseconds", "4000", 4000, false},
      {"Resources", "FrameBudgetMicroseconds", "4294967295", ClientResourceSettings::kMaxFrameBudgetMicroseconds, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.given);
    const std::string text = std::string("<AppConfig><") + c.section + "><" + c.key + ">" + c.given + "</" + c.key +
                             "></" + c.section + "></AppConfig>";
    XmlDocument document;
    oStringA error;
    ASSERT_TRUE(document.Parse(oStringA(text.c_str()), &error)) << error.Text();
    AppConfig config;
    ClientResourceSettings resources;
    oStringA notes;
    ApplyAppConfigDocument(config, document.Root(), &notes);
    resources.Read(document.Root(), &notes);
    const std::string key = c.key;
    uint32_t used = 0;
    if (key == "WorkerThreadStackSize") used = config.threads.workerThreadStackSize;
    if (key == "RenderThreadStackSize") used = config.threads.renderThreadStackSize;
    if (key == "KernelJobQueueSize") used = config.threads.kernelJobQueueSize;
    if (key == "RenderJobQueueSize") used = config.threads.renderJobQueueSize;
    if (key == "NumWorkerThreads") used = config.threads.numWorkerThreads;
    if (key == "MinSpareCores") used = config.threads.minSpareCores;
    if (key == "LogToDebug") used = config.network.logToDebug;
    if (key == "VerboseLogging") used = config.network.verboseLogging;
    if (key == "ArenaMB") used = resources.arenaMegabytes;
    if (key == "FrameBudgetMicroseconds") used = resources.frameBudgetMicroseconds;
    EXPECT_EQ(used, c.used);
    const std::string noted = notes.Text();
    if (c.noted) {
      EXPECT_EQ(noted.rfind(key + " " + c.given + " is outside ", 0), 0u) << noted;
      EXPECT_NE(noted.find("; " + std::to_string(c.used) + " is used\n"), std::string::npos) << noted;
      EXPECT_EQ(noted.find('\n'), noted.size() - 1) << "said once: " << noted;
    } else {
      EXPECT_TRUE(noted.empty()) << noted;
    }
  }
}

// The counts of threads are planned within the machine's processors
// whatever they say.
TEST(ClientConfiguration, ThreadCountsOfAnySizeArePlannedWithinTheProcessors) {
  struct Case {
    uint32_t workers;
    uint32_t spare;
    uint32_t planned;
  };
  const Case cases[] = {{0, 0, 0}, {6, 0, 3}, {7, 0, 3}, {4294967295u, 0, 3}, {6, 4294967295u, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " " + std::to_string(c.spare));
    ApplicationThreadSettings settings;
    settings.numWorkerThreads = c.workers;
    settings.minSpareCores = c.spare;
    const WorkerPlan plan = PlanWorkers(4, false, settings, ApplicationThreadSwitches());
    EXPECT_EQ(plan.workerCount, c.planned);
    EXPECT_LE(plan.workerCount, 6u);
  }
}

}  // namespace client_configuration_test
