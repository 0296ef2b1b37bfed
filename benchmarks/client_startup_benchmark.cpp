// The client's start-up and shutdown, measured from outside on the built
// client run headless in a scratch folder (as scripts/run does) with the
// shell asked to quit after the first frame:
//   start-up: from the spawn until the log shows "Main loop started";
//   shutdown: from the log's "Main loop ended" until the process has ended;
//   whole run: spawn to exit.
// The log is polled every 100 microseconds, so both marks carry that much
// uncertainty plus the log's own write delay.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct RunTimes {
  double startUp = 0;
  double shutdown = 0;
  double whole = 0;
  bool ok = false;
};

bool LogHas(const std::string& path, const char* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

RunTimes RunClientOnce() {
  RunTimes times;
  char pattern[] = "/tmp/client_startup_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return times;
  const std::string scratch = pattern;
  {
    std::ifstream from(APP_CONFIG_PATH, std::ios::binary);
    std::ofstream to(scratch + "/AppConfig.xml", std::ios::binary);
    to << from.rdbuf();
  }
  setenv("XDG_DATA_HOME", (scratch + "/home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch + "/home/config").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (scratch + "/home/pictures").c_str(), 1);
  int input[2];
  if (pipe(input) != 0) return times;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  char* argv[] = {const_cast<char*>(STARCLIENT_PATH), const_cast<char*>("-noninteractive"), nullptr};
  // The child starts in the scratch folder.
  char cwdBuffer[4096];
  if (getcwd(cwdBuffer, sizeof(cwdBuffer)) == nullptr) return times;
  const std::string cwd = cwdBuffer;
  if (chdir(scratch.c_str()) != 0) return times;
  const Clock::time_point spawned = Clock::now();
  pid_t child = 0;
  const int spawnResult = posix_spawn(&child, STARCLIENT_PATH, &actions, nullptr, argv, environ);
  if (chdir(cwd.c_str()) != 0) std::perror("chdir");
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  if (spawnResult != 0) {
    close(input[1]);
    return times;
  }
  const std::string log = scratch + "/Logs/client.log";
  const auto deadline = spawned + std::chrono::seconds(30);  // hang guard
  Clock::time_point started{}, ended{};
  while (Clock::now() < deadline) {
    if (LogHas(log, "Main loop started")) {
      started = Clock::now();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const char quit[] = "quit 1\n";
  if (write(input[1], quit, sizeof(quit) - 1) < 0) std::perror("write");
  close(input[1]);
  while (Clock::now() < deadline) {
    if (LogHas(log, "Main loop ended")) {
      ended = Clock::now();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  int status = 0;
  waitpid(child, &status, 0);
  const Clock::time_point exited = Clock::now();
  times.ok =
      started != Clock::time_point{} && ended != Clock::time_point{} && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  times.startUp = std::chrono::duration<double>(started - spawned).count();
  times.shutdown = std::chrono::duration<double>(exited - ended).count();
  times.whole = std::chrono::duration<double>(exited - spawned).count();
  std::string remove = "rm -rf '" + scratch + "'";
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", scratch.c_str());
  return times;
}

enum Phase { kStartUp, kShutdown, kWhole };

void BM_Client(benchmark::State& state) {
  const Phase phase = static_cast<Phase>(state.range(0));
  for (auto _ : state) {
    const RunTimes times = RunClientOnce();
    if (!times.ok) {
      state.SkipWithError("the client did not start, run and end cleanly");
      return;
    }
    state.SetIterationTime(phase == kStartUp ? times.startUp : phase == kShutdown ? times.shutdown : times.whole);
  }
}

}  // namespace

BENCHMARK(BM_Client)
    ->ArgName("startup0_shutdown1_whole2")
    ->Arg(kStartUp)
    ->Arg(kShutdown)
    ->Arg(kWhole)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
