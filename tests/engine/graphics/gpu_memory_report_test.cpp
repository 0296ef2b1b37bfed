// The report of failed graphics memory allocations: the halving rate, the
// counts between reports, the fatal path and the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/gpu_memory_report.h"
#include "engine/webservices/web_api_interfaces.h"

namespace graphics_test {
namespace {

class RecordingTelemetry final : public oWeb::ITelemetry {
 public:
  virtual ~RecordingTelemetry() = default;
  void PostEventCode(uint32_t, const oStringA&) override {}
  // Name and data are joined by one space, so a test can compare a whole event with a single
  // string.
  void PostEvent(const oStringA& name, const oStringA& data) override {
    events.push_back(std::string(name.Text()) + " " + data.Text());
  }
  std::vector<std::string> events;
};

class FakeAllocator final : public GpuMemoryAllocator {
 public:
  virtual ~FakeAllocator() = default;
  uint64_t CommittedBytes() const override { return committed; }
  uint64_t HighWaterMark() const override { return highWater; }
  void InstallFailureHandlers(bool (*h)(uint32_t), void (*c)()) override {
    handler = h;
    companion = c;
  }
  void RemoveFailureHandlers() override { handler = nullptr; }
  uint64_t committed = 1000;
  uint64_t highWater = 2000;
  bool (*handler)(uint32_t) = nullptr;
  void (*companion)() = nullptr;
};

// Kept at namespace scope because the exit hook in SetUp is a lambda without captures and cannot
// reach fixture members.
std::vector<int32_t> gExits;

class GpuMemoryReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The report state outlives a fixture, so it is reset here and again in TearDown. Otherwise
    // the failure count and running timer of one test would decide whether the next test's first
    // failure is reported.
    ResetGpuMemoryReport();
    gExits.clear();
    // Index and code are folded into one number, so a single comparison covers both: index 5 with
    // code 2 is stored as 502.
    SetGpuMemoryFatalExit([](int32_t index, int32_t code) { gExits.push_back(index * 100 + code); });
    InstallGpuMemoryFailureHandler(&allocator);
  }
  void TearDown() override {
    ResetGpuMemoryReport();
    SetGpuMemoryFatalExit(nullptr);
  }
  FakeAllocator allocator;
  RecordingTelemetry telemetry;
};

TEST_F(GpuMemoryReportTest, FailuresBetweenReportsGoIntoTheNextReport) {
  ASSERT_NE(allocator.handler, nullptr);
  UpdateGpuMemoryReport(&telemetry, 0.0f);
  EXPECT_FALSE(allocator.handler(64));
  EXPECT_FALSE(allocator.handler(65));
  EXPECT_FALSE(allocator.handler(66));
  // The first failure is reported at once and starts the wait. The sizes 65 and 66 arrive while it
  // runs, so they are counted but send nothing.
  ASSERT_EQ(telemetry.events.size(), 1u);
  EXPECT_EQ(telemetry.events[0], "OutOfGPUMemory Alloc=64&Failures=1&Commit=1000&HWM=2000&Fatal=false");
  UpdateGpuMemoryReport(&telemetry, 1.0f);
  allocator.handler(70);
  ASSERT_EQ(telemetry.events.size(), 2u);
  // Failures=3 is the two held back, 65 and 66, plus 70 itself. Alloc names just the failure that
  // triggered the report.
  EXPECT_EQ(telemetry.events[1], "OutOfGPUMemory Alloc=70&Failures=3&Commit=1000&HWM=2000&Fatal=false");
}

TEST_F(GpuMemoryReportTest, ReportsAreOneTwoFourEightSecondsApart) {
  // A failure every 0.25 s for 16 s.
  std::vector<float> reportTimes;
  float now = 0.0f;
  for (int step = 0; step < 64; ++step) {
    // The first step adds no time, so the sum of the deltas equals step * 0.25 and the recorded
    // times are exact.
    UpdateGpuMemoryReport(&telemetry, step == 0 ? 0.0f : 0.25f);
    now = step * 0.25f;
    const size_t before = telemetry.events.size();
    allocator.handler(1);
    if (telemetry.events.size() != before) reportTimes.push_back(now);
  }
  // The gaps double: 0 + 1 = 1, + 2 = 3, + 4 = 7, + 8 = 15. The stored interval is by then two
  // doublings past the last gap seen, 8 to 32.
  EXPECT_EQ(reportTimes, (std::vector<float>{0.0f, 1.0f, 3.0f, 7.0f, 15.0f}));
  EXPECT_EQ(GetGpuMemoryReportState().reportInterval, 32.0f);
}

TEST_F(GpuMemoryReportTest, FatalIsReportedEvenDuringTheTimerAndEndsWithCodeTwo) {
  UpdateGpuMemoryReport(&telemetry, 0.0f);
  allocator.handler(1);
  ASSERT_EQ(telemetry.events.size(), 1u);
  SetGpuMemoryFailureFatal(true);
  // No update lies between the two failures, so the one-second wait is still running and the fatal
  // flag alone lets this report through.
  allocator.handler(2);
  ASSERT_EQ(telemetry.events.size(), 2u);
  EXPECT_NE(telemetry.events[1].find("Fatal=true"), std::string::npos);
  EXPECT_EQ(gExits, std::vector<int32_t>{502});
}

TEST_F(GpuMemoryReportTest, WithoutASinkNothingIsReportedAndCountsGrow) {
  UpdateGpuMemoryReport(nullptr, 5.0f);
  for (int i = 0; i < 4; ++i) allocator.handler(8);
  EXPECT_TRUE(telemetry.events.empty());
  // The count restarts with a report. Without a sink none is made, so the four failures stay for a
  // later one.
  EXPECT_EQ(GetGpuMemoryReportState().failuresSinceReport, 4);
}

TEST(GpuMemoryReportText, CommitAndHighWaterDoNotWrapAboveTwoGibibytes) {
  char text[160];
  FormatGpuMemoryReport(text, sizeof(text), 4096, 1, 1000, 2147483647u, false);
  EXPECT_STREQ(text, "Alloc=4096&Failures=1&Commit=1000&HWM=2147483647&Fatal=false");
  // 3 GiB is beyond a signed 32-bit number and 5 GiB beyond an unsigned one, so either being
  // narrowed on the way to the text would change the digits.
  FormatGpuMemoryReport(text, sizeof(text), 4096, 1, 3221225472ull, 5368709120ull, true);
  EXPECT_STREQ(text, "Alloc=4096&Failures=1&Commit=3221225472&HWM=5368709120&Fatal=true");
}

}  // namespace
}  // namespace graphics_test
