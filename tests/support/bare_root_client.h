// A client over a root with nothing of its own: the objects a test looks at
// come from the stand-in sets copied into its run folder. The run logs at
// verbose level 2 on two worker threads in a 64 MB arena.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_application.h"
#include "src/core/app/command_line.h"
#include "tests/support/client_folder.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace test_support {

// Writes the bare root's pack, a copy of each set's ".ovl" (each named by
// its path without the extension) and the configuration into `folder`
// (ending with a slash), with the user's folders pointed below it.
inline ::testing::AssertionResult PlaceBareRootClient(const std::string& folder, const std::vector<std::string>& sets,
                                                      const std::string& logName) {
  PointUserFoldersInto(folder);
  CommandLine::Parse("");
  PackWriterOutput out;
  std::string error;
  if (!CompileObjectPack("<ObjectPack><Prototype name=\"RootGameObject\"><Component "
                         "class=\"StateMachineHost\"><U32>0</U32><Null/></Component></Prototype></ObjectPack>",
                         out, &error)) {
    return ::testing::AssertionFailure() << "the root's pack: " << error;
  }
  if (!out.WriteFiles(folder + "Root")) return ::testing::AssertionFailure() << "the root's pack was not written";
  for (const std::string& set : sets) {
    const std::string bytes = ReadWholeFile(set + ".ovl");
    if (bytes.empty()) return ::testing::AssertionFailure() << "no set at " << set;
    WriteWholeFile(folder + set.substr(set.rfind('/') + 1) + ".ovl", bytes);
  }
  WriteWholeFile(folder + "AppConfig.xml",
                 "<AppConfig><Network><LogFile>" + logName +
                     "</LogFile><VerboseLogging>2</VerboseLogging></Network>"
                     "<Threads><NumWorkerThreads>2</NumWorkerThreads></Threads><Resources><ArenaMB>64</ArenaMB>"
                     "<BaseOverlay>Root</BaseOverlay></Resources></AppConfig>");
  return ::testing::AssertionSuccess();
}

// Starts `app` on the folder and runs frames until its root is live (600
// frames at most); `initialised` is set once Init succeeded, so that the
// caller's teardown finishes the run.
inline ::testing::AssertionResult StartBareRootClient(ClientApplication& app, const std::string& folder,
                                                      bool* initialised) {
  app.SetBaseFolder(oStringA(folder.c_str()));
  app.SetProcessorCount(4);
  if (app.Init() != 0) return ::testing::AssertionFailure() << "the client did not start";
  *initialised = true;
  app.StartRun();
  for (int i = 0; i < 600 && !app.GetRootObject().IsLive(); ++i) app.UpdateFrame(1.0 / 60.0);
  if (!app.GetRootObject().IsLive()) return ::testing::AssertionFailure() << "the root never went live";
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
