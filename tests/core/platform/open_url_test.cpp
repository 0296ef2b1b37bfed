// Opening a web address: which addresses go to the opener, that the address
// arrives as its one argument untouched, and the results of an opener that
// cannot be run or is not there.
#include "src/core/platform/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class UrlOpener : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "open_url_" + std::to_string(getpid());
    ::mkdir(folder_.c_str(), 0700);
    out_ = folder_ + "/arguments";
    std::remove(out_.c_str());
    // The opener notes how many arguments it got and the first.
    script_ = folder_ + "/opener";
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"" << out_ << ".part\"\nmv \"" << out_
                           << ".part\" \"" << out_ << "\"\n";
    ::chmod(script_.c_str(), 0700);
  }
  void TearDown() override {
    SetUrlOpenerProgram(nullptr);
    std::remove(out_.c_str());
    std::remove(script_.c_str());
    ::rmdir(folder_.c_str());
  }
  // What the opener was given; empty when it has not run (after a hang
  // guard of 20 s).
  std::string Arguments() {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < guard) {
      std::ifstream in(out_);
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string();
  }
  std::string folder_, out_, script_;
};

TEST_F(UrlOpener, OnlyWebAddressesReachTheOpenerAsItsOneArgument) {
  SetUrlOpenerProgram(script_.c_str());
  const char* tricky = "https://example.com/a b;$(touch x)&c='d'";
  ASSERT_EQ(OpenUrlInBrowser(tricky), OpenUrlResult::kDone);
  EXPECT_EQ(Arguments(), std::string("1\n") + tricky + "\n");

  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-n http://x", false},
      {"http:/example.com", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url != nullptr ? c.url : "null");
    EXPECT_EQ(IsBrowserUrl(c.url), c.opened);
    if (!c.opened) {
      EXPECT_EQ(OpenUrlInBrowser(c.url), OpenUrlResult::kUnknownError);
    }
  }
}

TEST_F(UrlOpener, AnOpenerThatCannotRunOrIsMissingGivesItsResult) {
  ::chmod(script_.c_str(), 0600);
  SetUrlOpenerProgram(script_.c_str());
  EXPECT_EQ(OpenUrlInBrowser("https://example.com"), OpenUrlResult::kPermissionDenied);
  SetUrlOpenerProgram((folder_ + "/no-such-opener").c_str());
  EXPECT_EQ(OpenUrlInBrowser("https://example.com"), OpenUrlResult::kNoBrowserPresent);
  SetUrlOpenerProgram("no-such-opener-on-the-path");
  EXPECT_EQ(OpenUrlInBrowser("https://example.com"), OpenUrlResult::kNoBrowserPresent);
}

}  // namespace
