#include "tools/galaxymap/client_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "client/client_application.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "src/core/app/framework_application.h"
#include "src/core/jobs/application_jobs.h"
#include "src/core/jobs/job_system.h"
#include "src/core/jobs/one_queue_provider.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "src/core/window/window_system.h"
#include "tools/clientshots/client_shots.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

#ifndef ISLANDSERVER_PATH
#error "ISLANDSERVER_PATH names the stand-in island server"
#endif

namespace galaxy_map_tool {

namespace {

namespace fs = std::filesystem;

// The client token both the web API and the client's settings carry.
constexpr const char* kClientToken = "GalaxyMapSystemMapClientTokenGalaxyMapSystemMapClientToken";
// The shell's login the stand-in web API takes.
constexpr const char* kServerToken = "ServerToken machine-token auth-token";
// The run's hang guard, in frames.
constexpr uint32_t kHangFrames = 60 * 60 * 15;

// A folder of the system's temporary folder, removed with what it holds.
class TempFolder {
 public:
  // mkdtemp replaces the X's in pattern with the name it made, so the string is the real folder
  // afterwards. On failure path_ stays empty, which callers must check before building paths on
  // it.
  TempFolder() {
    std::error_code failed;
    std::string pattern = (fs::temp_directory_path(failed) / "galaxymap_XXXXXX").string();
    if (!failed && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The island server as a child process serving until its input closes
// (then waited for, killed after a guard); its first line names its
// address.
class IslandServerProcess {
 public:
  // When a pipe or the fork fails nothing is thrown: Address() then returns an empty string, and
  // that is how the caller learns of it.
  explicit IslandServerProcess(const std::vector<std::string>& args) {
    int input[2];
    int output[2];
    // Close-on-exec: the server's input is held by this process only.
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // dup2 clears close-on-exec on the copies, so the server keeps descriptors 0 and 1 while the
      // original pipe ends close at exec.
      dup2(input[0], 0);
      dup2(output[1], 1);
      // The pointers borrow the strings in args, which stay alive in the child until execv
      // replaces it.
      std::vector<char*> argv{const_cast<char*>(ISLANDSERVER_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(ISLANDSERVER_PATH, argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
      // from the parent.
      _exit(127);
    }
    // The parent drops the child's ends. If it kept output[1] open, the read in Address() would
    // never see end of file from a server that died early.
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
  }
  // Closing the input asks the server to stop, so it comes before the wait. The exit is polled
  // every 10 ms for up to 30 seconds, after which the child is killed and reaped. Its output stays
  // open until then, so that late writes don't hit a closed pipe.
  ~IslandServerProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > guard) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (out_ >= 0) close(out_);
  }
  // Its address ("127.0.0.1:<port>"); empty when it did not start.
  std::string Address() {
    std::string line;
    char c = 0;
    while (out_ >= 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    const std::string prefix = "islandserver listening on ";
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
  }

 private:
  // -1 marks a process or descriptor that was never opened, and the destructor skips it.
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

bool CopyFile(const std::string& from, const fs::path& to, std::string* error) {
  std::error_code failed;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed);
  if (failed) *error = "cannot copy " + from + ": " + failed.message();
  return !failed;
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Closed before the check so that an error in the final flush also counts as a failure.
  file.close();
  return !file.fail();
}

}  // namespace

bool FindStandInSystem(const std::string& name, SystemAddress* address, std::string* error) {
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    *error = "the resource arena cannot start";
    return false;
  }
  oSymbolTable::Acquire();
  bool known = false;
  {
    // The inner scope destroys the galaxy before the symbol table is released and the arena
    // stopped.
    standin::StandInWorld galaxy;
    known = galaxy.Build(STANDIN_GALAXY_SOURCE, {}, error) && galaxy.FindSystem(name, address);
  }
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
  // A message from Build is kept. The name is blamed only when error is still empty, so callers
  // should pass in an empty string.
  if (!known && error->empty()) *error = "no system \"" + name + "\" in the stand-in galaxy";
  return known;
}

bool RunClientInGame(const ClientDrive& drive, std::string* report, std::string* error, MonitorSize monitor,
                     const std::vector<uint32_t>& regionPermits) {
  TempFolder folder;
  if (folder.Path().empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  // Both servers share the stand-in commander's store.
  const fs::path store = folder.Path() / "store.xml";
  if (!CopyFile(std::string(STANDIN_WEBAPI_FIXTURES) + "/commanders/StandInPilot.xml", store, error)) return false;
  std::unique_ptr<standin_store::Store> records = standin_store::Store::OpenFile(store.string(), std::string(), error);
  if (records == nullptr) return false;
  // The copy's commanders hold the permits before either server reads it.
  if (!regionPermits.empty()) {
    records->Change([&regionPermits](standin_store::StoreData& data) {
      for (standin_store::StoredCommander& commander : data.commanders) {
        for (const uint32_t permit : regionPermits) {
          std::vector<uint32_t>& held = commander.regionPermits;
          // A permit the commander already holds is not added twice.
          if (std::find(held.begin(), held.end(), permit) == held.end()) held.push_back(permit);
        }
      }
      return true;
    });
    // Read back from the file the servers read: a store that could not be
    // written would otherwise show only as a route that never comes.
    const standin_store::StoreData written = records->Snapshot();
    // Starts false without commanders, since the loop below would otherwise pass an empty store.
    bool held = !written.commanders.empty();
    for (const standin_store::StoredCommander& commander : written.commanders) {
      for (const uint32_t permit : regionPermits) {
        const std::vector<uint32_t>& has = commander.regionPermits;
        if (std::find(has.begin(), has.end(), permit) == has.end()) held = false;
      }
    }
    if (!held) {
      *error = "cannot give the commanders the region permits";
      return false;
    }
  }
  IslandServerProcess island(
      {"--store", store.string(), "--data", STANDIN_ISLAND_DATA, "--missions", STANDIN_MISSIONS_DATA});
  // Waits for the server's first line, so the web API is given an address that has already been
  // announced.
  const std::string islandAddress = island.Address();
  if (islandAddress.empty()) {
    *error = "the stand-in island server did not start";
    return false;
  }
  webapi_standin::StandIn::Options options;
  options.https = true;
  options.clientToken = kClientToken;
  options.fixtures = STANDIN_WEBAPI_FIXTURES;
  // A borrowed pointer: records is declared before webApi and therefore outlives it.
  options.store = records.get();
  webapi_standin::StandIn webApi(options);
  webApi.SetServers({islandAddress});
  const fs::path certificate = folder.Path() / "ca.pem";
  if (!WriteText(certificate, webApi.CertificatePem())) {
    *error = "cannot write the web API's certificate";
    return false;
  }

  ClientShotsOptions run;
  ClientShots::UseStandInData(&run);
  // The game's start location is made with the station set; the options
  // read their read-only presets.
  run.data.push_back(STANDIN_STATIONS_OVERLAY);
  run.data.push_back(std::string(STANDIN_OPTION_PRESETS) + "/.");
  run.script = STANDIN_SYSTEM_MAP_WALK;
  run.folder = (folder.Path() / "client").string();
  run.pictures = false;
  run.width = monitor.width;
  run.height = monitor.height;
  // 60 * 60 * 15 is 54,000 frames.
  run.maxFrames = kHangFrames;
  // Points the client at the port the web API is served on, with the same token as
  // options.clientToken and the certificate file written above.
  run.localSettings = "  <WebApi><ProductionHost>127.0.0.1:" + std::to_string(webApi.Port()) +
                      "</ProductionHost><ClientToken>" + kClientToken + "</ClientToken><CaFile>" +
                      certificate.string() + "</CaFile></WebApi>\n";
  // Lives outside the callback so the login is queued once, although the "Title" state can last
  // for several frames.
  bool loggedIn = false;
  run.drive = [&](ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    if (!loggedIn && state == "Title") {
      client.Shell().QueueInput(kServerToken);
      loggedIn = true;
    }
    return drive(client, frame, state, failure);
  };
  std::string text;
  if (!ClientShots::Run(run, &text, error)) return false;
  // The client shut down with the map still open: its log's last line says
  // whether the shutdown got to its end.
  std::ifstream log(fs::path(run.folder) / "client.log");
  std::string line, last;
  while (std::getline(log, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Keeps the last line that isn't blank after trimming. If the log can't be opened, last stays
    // empty and the run still succeeds.
    if (!line.empty()) last = line;
  }
  *report = text + "the client's log ends: " + last + "\n";
  return true;
}

// Defined here because the header only forward-declares OneQueueProvider, and unique_ptr needs the
// complete type to delete it.
LentMapQueue::LentMapQueue() = default;

// Frees the provider but leaves the registry alone, so TakeBack has to come first after a
// successful Lend.
LentMapQueue::~LentMapQueue() = default;

bool LentMapQueue::Lend(std::string* failure) {
  JobSystem* jobs = JobSystem::Instance();
  JobQueue* queue = jobs != nullptr ? jobs->CreateQueueNamed("GalaxyMap tool queue", 16384,
                                                             GetApplicationJobQueueMasks().alternativeMask, 2)
                                    : nullptr;
  ServiceRegistry* global = GetGlobalServiceRegistry();
  if (queue == nullptr || global == nullptr) {
    *failure = "no job queue for the map";
    return false;
  }
  // This object owns the provider while the registry gets a bare pointer to it. On the failure
  // path above nothing has been registered.
  provider_ = std::make_unique<OneQueueProvider>(queue);
  global->Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(provider_.get()));
  return true;
}

void LentMapQueue::TakeBack() {
  if (ServiceRegistry* global = GetGlobalServiceRegistry()) {
    // The registration is cleared before the provider is freed, so a lookup in between finds null
    // and not a dead object.
    global->Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(nullptr));
  }
  provider_.reset();
}

std::string WaitingReasons(GameObject* object) {
  if (object == nullptr) return "(no map object)";
  const NetObjectRecord* record = object->Record();
  if (record == nullptr || record->LifeState() != NetObjectRecord::kAwaitingReadyToGoLive) return std::string();
  ReadinessReporter reporter(true);
  object->PollPhasePair(1, reporter);
  // One line: the components' reasons joined, their separators left out.
  std::string reasons;
  const std::string text = reporter.Text().Text();
  for (size_t from = 0; from < text.size();) {
    // Without a further newline, find returns npos and min turns it into the text's size; from
    // then passes the end and the loop stops. "a\n---\nb" becomes "a; b".
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::string line = text.substr(from, end - from);
    if (!line.empty() && line != "---") reasons += (reasons.empty() ? "" : "; ") + line;
    from = end + 1;
  }
  return reasons;
}

bool MovePointer(float x, float y) {
  WindowSystem* windows = WindowSystem::Get();
  oWindow* window = WindowSystem::FindWindow(WindowSystem::GetMainWindowHandle());
  if (windows == nullptr || window == nullptr) return false;
  // lround rounds to the nearest pixel, halves away from zero: 10.5 becomes 11.
  windows->SetCursorPos(window, static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
  return true;
}

// Builds the nesting the script method is given: an argument list holding one script, which holds
// one row, with the message in field 0 and the array of values in field 1. Two values give args of
// length 2, and an empty list still sends an empty array.
bool SendPanelMessage(UIMovieInterface* movie, const char* message, std::initializer_list<UIValueRef> values) {
  if (movie == nullptr) return false;
  UIRef<UIValueArray> args = UIValueArray::Create(static_cast<uint32_t>(values.size()));
  for (const UIValueRef& value : values) args->Append(value);
  UIRef<UIDataObject> row = UIDataObject2::Create();
  row->SetStringField(0, "message", message);
  row->SetValue(1, "args", args);
  UIRef<UIValueArray> script = UIValueArray::Create(1);
  script->Append(row);
  UIRef<UIValueArray> arguments = UIValueArray::Create(1);
  arguments->Append(script);
  return movie->Invoke("StandInPlayScript", std::move(arguments));
}

}  // namespace galaxy_map_tool
