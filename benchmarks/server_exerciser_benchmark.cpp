// 250 server exerciser units on loopback: an islandserver process and the
// stand-in web API (HTTPS) in this process. Every unit logs in, links to
// the island server, claims its place and flies; once all 250 fly, one
// benchmark iteration is one frame: every unit's Advance (its transport,
// context, objects, login and circle, sending its position each 10 m)
// and the frame-update hub its server admin runs in. Real time, since the
// frame's work is mostly its sockets.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/address.h"
#include "engine/objects/component_type.h"
#include "engine/objects/object_prototype.h"
#include "engine/webservices/http_client.h"
#include "game/devtools/exerciser_net_client.h"
#include "game/devtools/server_exerciser.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

constexpr uint32_t kUnits = 250;
constexpr const char kClientToken[] = "ExerciserBenchClientTokenExerciserBenchClientTokenExerciserBench";

// The island server: its address from its first line.
struct IslandServer {
  // Starts the server with pipes on its input and output, then blocks until its first line or the
  // end of its output. A failed pipe, fork or exec, or a different first line, leaves address
  // empty, which the caller must check.
  IslandServer() {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      execl(ISLANDSERVER_PATH, ISLANDSERVER_PATH, static_cast<char*>(nullptr));
      // _exit, not exit: the child is a copy of the benchmark process and must not run its exit
      // handlers or flush its buffered output a second time.
      _exit(127);
    }
    close(input[0]);
    // With this write end left open here, the read below would never see the end of output if the
    // server died, and would wait for ever.
    close(output[1]);
    in = input[1];
    out = output[0];
    std::string line;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    const std::string prefix = "islandserver listening on ";
    // rfind from position 0 tests only the start of the line; what follows the 26 characters of
    // the prefix is the address.
    if (line.rfind(prefix, 0) == 0) address = line.substr(prefix.size());
    // Its later lines are not read: drained so it never blocks.
    fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~IslandServer() {
    if (in >= 0) {
      const char quit[] = "quit\n";
      if (write(in, quit, sizeof quit - 1) < 0) {
      }
      close(in);
    }
    if (pid > 0) {
      // Waits up to 200 x 10 ms, about two seconds, for the server to quit. Draining goes on
      // meanwhile, so a full output pipe cannot hold up its exit.
      for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) != pid; ++i) {
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  void Drain() {
    char buffer[65536];
    // Ends when the pipe is empty only because the constructor made it non-blocking; on a blocking
    // descriptor this would stall the frame.
    while (read(out, buffer, sizeof buffer) > 0) {
    }
  }
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::string address;
};

// Answers for the two prototypes the exerciser asks for by name, and gives nullptr for other
// names. Make it only once the resource arena has started.
struct Prototypes final : IPrototypeSource {
  Prototypes() {
    const char byte = 0;
    root.AddComponent("ServerAdminRegister", &byte, 1);
    admin.SetRoleValues(kRoleOwner, kRoleNoCopy);
    admin.AddComponent("ServerAdmin", &byte, 1);
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    if (name == root.Name()) return &root;
    return name == admin.Name() ? &admin : nullptr;
  }
  ObjectPrototype root{oStringA(ServerExerciser::kRootPrototype)};
  ObjectPrototype admin{oStringA(ServerExerciser::kAdminPrototype)};
};

webapi_standin::StandIn::Options WebOptions() {
  webapi_standin::StandIn::Options options;
  options.https = true;
  options.clientToken = kClientToken;
  return options;
}

// One frame for all units. The hub runs after every unit has advanced, and the server's output is
// drained last, so that cost is part of the timed frame too.
void Frame(std::vector<std::unique_ptr<ExerciserUnit>>& units, float dt, IslandServer& island) {
  for (auto& unit : units) unit->Advance(dt);
  gFrameUpdateHub.Run(&dt);
  island.Drain();
}

void BM_TwoHundredFiftyUnitsAdvanceOneFrame(benchmark::State& state) {
  // The prototypes' component data lives in the resource arena.
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no resource arena");
    return;
  }
  // Declared outside the inner block, so both component types outlive the prototypes and units
  // that use them.
  ComponentType<ServerAdminRegister> registerType{"ServerAdminRegister", 64};
  ComponentType<ServerAdmin> adminType{"ServerAdmin", 64};
  IslandServer island;
  if (island.address.empty()) {
    state.SkipWithError("the island server did not start");
    return;
  }
  webapi_standin::StandIn web(WebOptions());
  web.SetServers({island.address});
  char caPath[] = "/tmp/exerciser_bench_ca_XXXXXX";
  const int fd = mkstemp(caPath);
  if (fd >= 0) close(fd);
  // The temporary stream is flushed and closed at the end of this statement, so the certificate is
  // complete on disk before HttpClient is given the path.
  std::ofstream(caPath) << web.CertificatePem();
  {
    // The order of declarations in this block matters: units come last and so are destroyed first,
    // before the data, prototypes and HTTP client their setups and settings point to.
    oWeb::HttpClient http(caPath);
    Prototypes prototypes;
    ExerciserNetSettings settings;
    oNet2::ParseAddress(island.address.c_str(), settings.server);
    settings.http = &http;
    settings.web.productionHost = oStringA(("127.0.0.1:" + std::to_string(web.Port())).c_str());
    settings.web.clientToken = kClientToken;
    settings.prototypes = &prototypes;
    ExerciserData data;
    data.systemName = "Sol";
    data.radiusMin = 500.0f;
    data.radiusMax = 1500.0f;
    data.speedMin = 100.0f;
    data.speedMax = 300.0f;
    data.updateDistance = 10.0f;
    std::vector<std::unique_ptr<ExerciserUnit>> units;
    for (uint32_t i = 0; i < kUnits; ++i) {
      ExerciserUnitSetup setup;
      // The index counts from 1, while the letter and its value are taken from the zero-based i.
      setup.index = i + 1;
      setup.letter = ExerciserLetter(i);
      setup.letterValue = ExerciserLetterValue(i);
      setup.account = FillExerciserPattern(oStringA("units%c@stand.in"), setup.letter);
      setup.password = FillExerciserPattern(oStringA("StandIn%c1"), setup.letter);
      setup.data = &data;
      oStringA why;
      std::unique_ptr<ExerciserNetClient> client = ExerciserNetClient::Make(settings, setup, &why);
      if (client == nullptr) {
        state.SkipWithError((std::string("a unit's client could not be made: ") + why.Text()).c_str());
        return;
      }
      // Spreads the units evenly over two complementary fractions: unit 0 gets 0 and 1, unit 125
      // gets 0.5 and 0.5, unit 249 gets 0.996 and 0.004.
      const double f = static_cast<double>(i) / kUnits;
      units.push_back(std::make_unique<ExerciserUnit>(setup, std::move(client), oVector3d{1.0, 0.0, 0.0},
                                                      oVector3d{0.0, 1.0, 0.0}, f, 1.0 - f));
    }
    // Every unit flying (hang guard: three minutes).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto flying = [&] {
      for (const auto& unit : units) {
        if (unit->GetStage() != ExerciserUnit::kFlying) return false;
      }
      return true;
    };
    // Untimed run-up. The step handed to the units is a fixed 1/60 s whatever the real time spent,
    // while the deadline goes by the real clock; the sleep leaves the server and web API time to
    // answer.
    while (!flying()) {
      if (std::chrono::steady_clock::now() > deadline) {
        state.SkipWithError("not every unit came to fly");
        return;
      }
      Frame(units, 1.0f / 60.0f, island);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto _ : state) {
      // No sleep here: frames run back to back, so the 600 iterations are 10 s of the units' time
      // however long they really take.
      Frame(units, 1.0f / 60.0f, island);
    }
    state.counters["units"] = static_cast<double>(units.size());
    // Every unit is stopped before the first is destroyed, and all are gone while the HTTP client
    // and prototypes still exist.
    for (auto& unit : units) unit->Stop();
    units.clear();
  }
  unlink(caPath);
  // Comes after the inner block, whose end destroys the prototypes with data in the arena.
  ResourceArena::Stop();
}
BENCHMARK(BM_TwoHundredFiftyUnitsAdvanceOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

}  // namespace
