// A recorder installed for one test with a machine of adapters; failure
// reports are collected; any debug-layer violation not announced fails the
// test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_check_result.h"

namespace o3d_test {

struct Report {
  int32_t result;
  uint32_t reason;
  std::string file;
  int32_t line;
};

inline std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}

inline void CollectReport(int32_t result, uint32_t reason, const char* file, int32_t line) {
  Reports().push_back(Report{result, reason, file, line});
}

class O3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports().clear();
    previousCallback_ = o3dSetCurrentFailureCallback(CollectReport);
    sd3d::Install(&recorder);
  }
  void TearDown() override {
    for (const sd3d::Violation& v : recorder.UnexpectedViolations()) {
      ADD_FAILURE() << "unexpected " << sd3d::RuleName(v.rule) << ": " << v.text;
    }
    sd3d::Install(nullptr);
    o3dSetCurrentFailureCallback(previousCallback_);
  }
  // One 11.0 adapter with one monitor of three modes.
  void AddStandardAdapter() {
    recorder.AddAdapter(sd3d::MakeAdapter(
        "Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{640, 480}, {1280, 720}, {1920, 1080}})}));
  }

  sd3d::Recorder recorder;

 private:
  o3dFailureCallback previousCallback_ = nullptr;
};

}  // namespace o3d_test
