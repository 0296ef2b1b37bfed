// A client run inside a test's temporary folder: the user's data,
// configuration and pictures folders point below it, and its application
// configuration names the run's log file and two worker threads.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"

namespace test_support {

// `folder` ends with a slash.
inline void PointUserFoldersInto(const std::string& folder) {
  setenv("XDG_DATA_HOME", (folder + "xdg/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "xdg/config").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (folder + "xdg/pictures").c_str(), 1);
}

inline bool WriteClientAppConfig(const std::string& folder, const std::string& logName) {
  return WriteWholeFile(
      folder + "AppConfig.xml",
      "<AppConfig><Network><LogFile>" + logName +
          "</LogFile></Network><Threads><NumWorkerThreads>2</NumWorkerThreads></Threads></AppConfig>");
}

}  // namespace test_support
