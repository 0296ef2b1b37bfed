// The client's start-up and shutdown, measured from outside on the built
// client run headless in a scratch folder (as scripts/run does) with the
// shell asked to quit after the first frame:
//   start-up: from the spawn until the log shows "Main loop started";
//   shutdown: from the log's "Main loop ended" until the process has ended;
//   whole run: spawn to exit;
//   idle: the share of a core the whole process uses over ten seconds of
//   frames with nothing to do, two seconds after "Main loop started" (the
//   threads' run times from /proc), with its voluntary context switches
//   a second, all threads' and the job workers' alone.
// STARCLIENT_BENCHMARK_CLIENT names another build of the client to measure
// (a side-by-side run alternates two benchmark processes on the same cores).
// The log is polled every 100 microseconds, so both marks carry that much
// uncertainty plus the log's own write delay.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct RunTimes {
  double startUp = 0;
  double shutdown = 0;
  double whole = 0;
  // Idle window: shares of a core and voluntary switches a second.
  double idleCore = 0;
  double idleWorkersCore = 0;
  double idleSwitches = 0;
  double idleWorkerSwitches = 0;
  bool ok = false;
};

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The run time (ns) and voluntary switches of a process's threads, all and
// the job workers' ("Worker n").
struct ThreadTotals {
  double runNs = 0;
  double workerRunNs = 0;
  double switches = 0;
  double workerSwitches = 0;
};

ThreadTotals ReadThreadTotals(pid_t pid) {
  ThreadTotals totals;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return totals;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    const bool worker = ReadSmallFile(task + "/comm").rfind("Worker ", 0) == 0;
    const double runNs = std::strtod(ReadSmallFile(task + "/schedstat").c_str(), nullptr);
    const std::string status = ReadSmallFile(task + "/status");
    const size_t at = status.find("\nvoluntary_ctxt_switches:");
    const double switches = at == std::string::npos ? 0 : std::strtod(status.c_str() + at + 26, nullptr);
    totals.runNs += runNs;
    totals.switches += switches;
    if (worker) {
      totals.workerRunNs += runNs;
      totals.workerSwitches += switches;
    }
  }
  closedir(dir);
  return totals;
}

const char* ClientPath() {
  const char* other = std::getenv("STARCLIENT_BENCHMARK_CLIENT");
  return other != nullptr && other[0] != '\0' ? other : STARCLIENT_PATH;
}

bool LogHas(const std::string& path, const char* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

RunTimes RunClientOnce(bool idleWindow) {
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
  char* argv[] = {const_cast<char*>(ClientPath()), const_cast<char*>("-noninteractive"), nullptr};
  // The child starts in the scratch folder.
  char cwdBuffer[4096];
  if (getcwd(cwdBuffer, sizeof(cwdBuffer)) == nullptr) return times;
  const std::string cwd = cwdBuffer;
  if (chdir(scratch.c_str()) != 0) return times;
  const Clock::time_point spawned = Clock::now();
  pid_t child = 0;
  const int spawnResult = posix_spawn(&child, ClientPath(), &actions, nullptr, argv, environ);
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
  if (idleWindow && started != Clock::time_point{}) {
    constexpr double kWindowSeconds = 10;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const ThreadTotals before = ReadThreadTotals(child);
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    const ThreadTotals after = ReadThreadTotals(child);
    times.idleCore = (after.runNs - before.runNs) / 1e9 / kWindowSeconds;
    times.idleWorkersCore = (after.workerRunNs - before.workerRunNs) / 1e9 / kWindowSeconds;
    times.idleSwitches = (after.switches - before.switches) / kWindowSeconds;
    times.idleWorkerSwitches = (after.workerSwitches - before.workerSwitches) / kWindowSeconds;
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

// The mean hides outliers: the counters give the median and the longest run
// in milliseconds.
void BM_Client(benchmark::State& state) {
  const Phase phase = static_cast<Phase>(state.range(0));
  std::vector<double> seconds;
  for (auto _ : state) {
    const RunTimes times = RunClientOnce(false);
    if (!times.ok) {
      state.SkipWithError("the client did not start, run and end cleanly");
      return;
    }
    seconds.push_back(phase == kStartUp ? times.startUp : phase == kShutdown ? times.shutdown : times.whole);
    state.SetIterationTime(seconds.back());
  }
  std::sort(seconds.begin(), seconds.end());
  if (!seconds.empty()) {
    state.counters["median_ms"] = 1000 * seconds[seconds.size() / 2];
    state.counters["max_ms"] = 1000 * seconds.back();
  }
}

// The iteration time is the idle window's core share (1 s = a whole core);
// the counters give it in per cent with the switches, medians over the runs.
void BM_ClientIdle(benchmark::State& state) {
  std::vector<RunTimes> runs;
  for (auto _ : state) {
    const RunTimes times = RunClientOnce(true);
    if (!times.ok) {
      state.SkipWithError("the client did not start, run and end cleanly");
      return;
    }
    runs.push_back(times);
    state.SetIterationTime(times.idleCore);
  }
  const auto median = [&runs](double RunTimes::*field) {
    std::vector<double> values;
    for (const RunTimes& run : runs) values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  state.counters["core_pct"] = 100 * median(&RunTimes::idleCore);
  state.counters["workers_core_pct"] = 100 * median(&RunTimes::idleWorkersCore);
  state.counters["switches_per_s"] = median(&RunTimes::idleSwitches);
  state.counters["worker_switches_per_s"] = median(&RunTimes::idleWorkerSwitches);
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

BENCHMARK(BM_ClientIdle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
