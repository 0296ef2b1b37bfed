// A recorder installed for one test with a machine of adapters; failure
// reports are collected; any debug-layer violation not announced fails the
// test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_display_desc.h"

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

// Windows of given client sizes for both the device and the recording
// device; ResizeTarget changes them.
class FakeWindows : public sd3d::WindowHost, public o3dWindowHost {
 public:
  bool GetClientSize(void* window, uint32_t* width, uint32_t* height) override {
    auto it = sizes.find(window);
    if (it == sizes.end()) return false;
    *width = it->second.first;
    *height = it->second.second;
    return true;
  }
  void ResizeClient(void* window, uint32_t width, uint32_t height) override { sizes[window] = {width, height}; }
  std::map<void*, std::pair<uint32_t, uint32_t>> sizes;
};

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
