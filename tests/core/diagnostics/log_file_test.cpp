/*
 * Writes logs into a temporary folder and reads the files back to check their stamps, names,
 * rotation and use by several threads. The fixture starts the file system before the job system
 * and shuts them down in reverse. The thread that opens a log owns it: its lines go to the file,
 * while lines from other threads wait in a queue until the owner calls FlushQueued. Messages
 * checks and strips the stamps so that tests compare texts alone, and HeaderLine cuts out the
 * first line for kHeaderPattern.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "src/core/diagnostics/log_file.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_system.h"
#include "tests/support/temp_folder.h"

namespace {

// A fresh folder under /tmp, the file system started, and the test thread a
// job thread (bit 0) so that plain threads count as other threads.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // half-made setup; TearDown still runs.
    ASSERT_TRUE(folder_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_EQ(JobSystem::CurrentThreadMask(), 1u);
  }
  void TearDown() override {
    JobSystem::Release();
    oFileSystem::ShutDown();
  }

  oStringA Base(const char* name) const { return oStringA(folder_.PathOf(name).c_str()); }
  static std::string Get(const oStringA& path) { return test_support::ReadWholeFile(path.Text(), "<missing>"); }
  // The file's lines without their "{HH:MM:SS} " stamps; every line must
  // end in CR LF and carry a stamp (the header line excepted).
  static std::vector<std::string> Messages(const std::string& bytes) {
    std::vector<std::string> messages;
    const std::regex stamped("\\{\\d\\d:\\d\\d:\\d\\d\\} (.*)");
    // The first CR LF closes the header, which has no stamp, so the messages start two bytes
    // behind it. Text without any CR LF yields an empty list.
    size_t start = bytes.find("\r\n");
    if (start == std::string::npos) return messages;
    start += 2;
    while (start < bytes.size()) {
      const size_t end = bytes.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "line without CR LF";
      // Without this break, end + 2 would wrap from npos to 1 and the loop would start again near
      // the front of the text.
      if (end == std::string::npos) break;
      const std::string line = bytes.substr(start, end - start);
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, stamped)) << line;
      // A full match has two entries, the whole line and the text behind the stamp. A failed match
      // has none, so the raw line is kept and shows up in the comparison.
      messages.push_back(match.size() > 1 ? match[1].str() : line);
      start = end + 2;
    }
    return messages;
  }
  static std::string HeaderLine(const std::string& bytes) { return bytes.substr(0, bytes.find("\r\n") + 2); }

  test_support::TempFolder folder_{"log_file_test_"};
};

// The zone name differs between machines and may even be empty, so any run of non-blanks is
// accepted for it. Group 1 captures the part number.
const std::regex kHeaderPattern("\\d\\d-\\d\\d-\\d\\d-\\d\\d:\\d\\d \\S*  \\(\\d\\d:\\d\\d GMT\\) - part (\\d+)\r\n");

TEST_F(LogFileTest, UndatedLogReplacesItsFileAndWritesStampedLines) {
  const oStringA base = Base("game");
  // The file exists beforehand so that the last check can tell replacing from appending.
  test_support::WriteWholeFile(folder_.PathOf("game.log"), "old contents\n");
  LogFile log;
  log.Open(base, false, 1, 1);
  EXPECT_EQ(log.OwnerMask(), 1u);
  EXPECT_EQ(log.LogToDebugger(), 1u);
  EXPECT_STREQ(log.FileName().Text(), base.PlusCString(".log").Text());
  log.Write(0, oStringA("always"));
  log.Write(1, oStringA("level one"));
  log.Write(2, oStringA("too verbose"));
  // Neither the header nor the line dropped for its level is counted.
  EXPECT_EQ(log.LineCount(), 2u);
  const std::string bytes = Get(log.FileName());
  std::smatch match;
  const std::string header = HeaderLine(bytes);
  ASSERT_TRUE(std::regex_match(header, match, kHeaderPattern)) << header;
  EXPECT_EQ(match[1].str(), "0");  // not dated: part 0
  EXPECT_EQ(Messages(bytes), (std::vector<std::string>{"always", "level one"}));
  EXPECT_EQ(bytes.find("old contents"), std::string::npos);
}

TEST_F(LogFileTest, NamesAndHeadersFollowTheOpeningTime) {
  // The value is copied because setenv may invalidate what getenv returned. Afterwards oldZone is
  // only compared with null, which tells an unset TZ from an empty one.
  const char* oldZone = getenv("TZ");
  const std::string savedZone = oldZone != nullptr ? oldZone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const int64_t moment = 1700000000;  // 2023-11-14 22:13:20 UTC
  // The stamp holds year, month, day, hour and minute in two digits each, so 2023-11-14 22:13:20
  // gives 2311142213 and the seconds are lost. The part is padded to two digits but never cut: 1
  // becomes 01 and 123 stays 123.
  EXPECT_STREQ(LogFile::MakeFileName(oStringA("Logs\\game"), true, moment, 1).Text(), "Logs\\game.2311142213.01.log");
  EXPECT_STREQ(LogFile::MakeFileName(oStringA("Logs\\game"), true, moment, 123).Text(),
               "Logs\\game.2311142213.123.log");
  // An undated name uses neither the moment nor the part.
  EXPECT_STREQ(LogFile::MakeFileName(oStringA("Logs\\game"), false, moment, 4).Text(), "Logs\\game.log");
  EXPECT_STREQ(LogFile::MakeHeader(moment, 2).Text(), "23-11-14-22:13 UTC  (22:13 GMT) - part 2\r\n");
  // POSIX zone offsets count westward, so CET-1 lies one hour ahead of GMT: local time becomes
  // 23:13 while the time in brackets stays 22:13.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_STREQ(LogFile::MakeHeader(moment, 1).Text(), "23-11-14-23:13 CET  (22:13 GMT) - part 1\r\n");
  if (oldZone != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library keeps the zone it last read, so tzset must follow the restored variable or later
  // tests would still run in CET.
  tzset();
}

TEST_F(LogFileTest, DatedLogRotatesAfterTheThresholdIsExceeded) {
  LogFile log;
  // With a threshold of 3 the first three lines leave part 1 open; m4 brings the count to 4, and
  // only then does part 2 begin.
  log.SetRotationLinesForTesting(3);
  log.Open(Base("dated"), true, 0, 0);
  EXPECT_EQ(log.PartNumber(), 1u);
  // The name is taken before the writes because FileName answers for the current part only.
  const oStringA first = log.FileName();
  EXPECT_TRUE(std::regex_match(std::string(first.Text()), std::regex(".*/dated\\.\\d{10}\\.01\\.log"))) << first.Text();
  for (const char* message : {"m1", "m2", "m3", "m4"}) log.Write(0, oStringA(message));
  // The line that made the count exceed the threshold is still in part 1.
  EXPECT_EQ(log.PartNumber(), 2u);
  EXPECT_EQ(log.LineCount(), 0u);
  const oStringA second = log.FileName();
  EXPECT_TRUE(std::regex_match(std::string(second.Text()), std::regex(".*/dated\\.\\d{10}\\.02\\.log")))
      << second.Text();
  log.Write(0, oStringA("m5"));
  const std::string firstBytes = Get(first);
  const std::string secondBytes = Get(second);
  EXPECT_EQ(Messages(firstBytes), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
  EXPECT_EQ(Messages(secondBytes), (std::vector<std::string>{"m5"}));
  std::smatch match;
  const std::string header = HeaderLine(secondBytes);
  ASSERT_TRUE(std::regex_match(header, match, kHeaderPattern));
  EXPECT_EQ(match[1].str(), "2");
  EXPECT_EQ(LogFile::kRotationLines, 500000u);
}

TEST_F(LogFileTest, OtherThreadsQueueUntilTheOwnerFlushes) {
  LogFile log;
  log.Open(Base("queued"), false, 0, 1);
  log.Write(0, oStringA("owner before"));
  std::thread worker([&log] {
    EXPECT_EQ(JobSystem::CurrentThreadMask(), 0u);
    log.Write(0, oStringA("w1"));
    log.Write(1, oStringA("w2"));
    log.Write(2, oStringA("dropped: above the level"));
    log.Write(0, oStringA("w3"));
    // Flushing is the owner's: elsewhere it leaves the queue alone.
    log.FlushQueued();
  });
  worker.join();
  // Three and not four: the level is tested before a line is queued, and the worker's own
  // FlushQueued removed nothing.
  EXPECT_EQ(log.QueuedCount(), 3u);
  EXPECT_EQ(Messages(Get(log.FileName())), (std::vector<std::string>{"owner before"}));
  log.FlushQueued();
  EXPECT_EQ(log.QueuedCount(), 0u);
  log.Write(0, oStringA("owner after"));
  EXPECT_EQ(Messages(Get(log.FileName())), (std::vector<std::string>{"owner before", "w1", "w2", "w3", "owner after"}));
  // Lines that came through the queue count like direct ones: two from the owner and three from
  // the worker.
  EXPECT_EQ(log.LineCount(), 5u);
}

// A log opened outside the job system (mask 0) still has one owner: other
// threads outside the job system queue their lines instead of writing the
// file at the same time.
TEST_F(LogFileTest, OwnerOutsideTheJobSystemIsOneThread) {
  LogFile log;
  // Both threads here have mask 0, so comparing masks alone would take the second one for the
  // owner.
  std::thread owner([&] {
    log.Open(Base("outside"), false, 0, 1);
    log.Write(0, oStringA("owner"));
  });
  owner.join();
  std::thread other([&log] {
    ASSERT_EQ(JobSystem::CurrentThreadMask(), 0u);
    log.Write(0, oStringA("other"));
  });
  other.join();
  EXPECT_EQ(log.QueuedCount(), 1u);
  EXPECT_EQ(Messages(Get(log.FileName())), (std::vector<std::string>{"owner"}));
}

TEST_F(LogFileTest, ManyThreadsKeepTheirOwnOrder) {
  LogFile log;
  // The test thread is the owner and writes nothing itself, so all 800 lines pass through the
  // queue.
  log.Open(Base("many"), false, 0, 0);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.Write(0, oStringA::FromFormat("t%d %d", t, i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  log.FlushQueued();
  const std::vector<std::string> messages = Messages(Get(log.FileName()));
  ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines));
  // Holds the number expected next from each thread. Threads may interleave in any way, but the
  // lines of one thread must run from 0 to 199 without a gap or repeat.
  int next[kThreads] = {};
  for (const std::string& message : messages) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(sscanf(message.c_str(), "t%d %d", &t, &i), 2);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++);
  }
}

TEST_F(LogFileTest, UnopenableFileDropsLines) {
  LogFile log;
  // The parent folders do not exist, so there is no file to write to, and the owner's line is
  // discarded without being counted.
  log.Open(Base("no/such/folder/log"), false, 0, 0);
  log.Write(0, oStringA("lost"));
  EXPECT_EQ(log.LineCount(), 0u);
  // A log that was never opened drops its owner's lines too.
  LogFile unopened;
  unopened.Write(0, oStringA("nowhere"));
  EXPECT_FALSE(unopened.HasFile());
  EXPECT_EQ(LogFile::Instance(), LogFile::Instance());
  EXPECT_NE(LogFile::Instance(), nullptr);
}

}  // namespace
