#include "tools/galaxymap/system_map_client.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "client/client_application.h"
#include "engine/models/model2_records.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/root_maps.h"
#include "game/interfaces/system_map.h"
#include "game/maps/system/map_model_objects.h"
#include "game/maps/system/system_map_resources.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"
#include "tools/clientshots/client_shots.h"
#include "tools/galaxymap/frame_draws.h"
#include "tools/galaxymap/system_map_dump.h"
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
// Frames of 1/60 s the map draws before its picture is taken.
constexpr uint32_t kPictureFrames = 60;
// Frames a built scene may wait without a change before it is given up.
constexpr uint32_t kSceneFrames = 1200;
// The run's hang guard, in frames.
constexpr uint32_t kHangFrames = 60 * 60 * 15;

// A folder of the system's temporary folder, removed with what it holds.
class TempFolder {
 public:
  TempFolder() {
    std::error_code failed;
    std::string pattern = (fs::temp_directory_path(failed) / "galaxymap_XXXXXX").string();
    if (!failed && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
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
      dup2(input[0], 0);
      dup2(output[1], 1);
      std::vector<char*> argv{const_cast<char*>(ISLANDSERVER_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(ISLANDSERVER_PATH, argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
  }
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
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// Drives the client from the title into the game, then the root's system
// map from its preparation to its picture.
class MapDriver {
 public:
  MapDriver(const std::string& name, SystemAddress address, const std::string& png, FILE* out)
      : name_(name), address_(address), png_(png), out_(out) {}

  bool Frame(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    // Only the map's last frames are pictured: until then the device's
    // draws run no kernel (a frame takes a fraction of the time).
    if (sd3d::Recorder* device = sd3d::Installed()) device->SetPixelWork(phase_ == Phase::kDrawing);
    if (!loggedIn_ && state == "Title") {
      client.Shell().QueueInput(kServerToken);
      loggedIn_ = true;
    }
    switch (phase_) {
      case Phase::kWalking:
        return Enter(client, frame, state, failure);
      case Phase::kPreparing:
        return Prepare(frame);
      case Phase::kStarted:
        return Show(frame);
      case Phase::kDrawing:
        return Draw(client, frame, failure);
      case Phase::kDone:
        return false;
    }
    return false;
  }
  bool Done() const { return phase_ == Phase::kDone; }
  bool Shown() const { return shown_; }
  const std::string& Reasons() const { return reasons_; }

 private:
  enum class Phase { kWalking, kPreparing, kStarted, kDrawing, kDone };

  // The run ends with the map still open, as a player quits from it: the
  // client's own shutdown takes the map down.
  void Finish() { phase_ = Phase::kDone; }

  bool Enter(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    if (state != "InGame") return true;
    GameObject* root = GameObject::FromHandle(client.GetRootObject());
    map_ = root != nullptr ? dynamic_cast<SystemMap*>(root->ProvideInterface<IRootSystemMap>()) : nullptr;
    if (map_ == nullptr) {
      *failure = "the game's root has no system map";
      return false;
    }
    std::fprintf(out_, "in the game at frame %u: the system map of \"%s\" (%llu) prepared\n", frame, name_.c_str(),
                 static_cast<unsigned long long>(address_.Value()));
    map_->SetSystem(address_);
    map_->Prepare();
    since_ = frame;
    phase_ = Phase::kPreparing;
    return true;
  }

  bool Prepare(uint32_t frame) {
    auto* resources = Resources();
    if (map_->IsReady()) {
      std::fprintf(out_, "ready after %u frames\n", frame - since_);
      map_->Started();
      since_ = frame;
      phase_ = Phase::kStarted;
      return true;
    }
    // While the object waits to go live, its readiness phases say what for
    // (polled as the object system polls them when it reports a wait).
    GameObject* object = GameObject::FromHandle(map_->MapObject());
    std::string reasons;
    if (object == nullptr) {
      reasons = "(no map object)";
    } else if (const NetObjectRecord* record = object->Record();
               record != nullptr && record->LifeState() == NetObjectRecord::kAwaitingReadyToGoLive) {
      ReadinessReporter reporter(true);
      object->PollPhasePair(1, reporter);
      // One line: the components' reasons joined, their separators left out.
      const std::string text = reporter.Text().Text();
      for (size_t from = 0; from < text.size();) {
        const size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, end - from);
        if (!line.empty() && line != "---") reasons += (reasons.empty() ? "" : "; ") + line;
        from = end + 1;
      }
    }
    // Once the object is live its tree is built and laid out, and the
    // scene waits for the tree's models and bodies.
    if (map_->MapObject().IsLive() && resources != nullptr && resources->Root() != nullptr) {
      if (!treePrinted_) {
        std::fprintf(out_, "live after %u frames\n", frame - since_);
        PrintTree(*resources);
        treePrinted_ = true;
      }
      std::string waits;
      resources->Root()->Walk([&](system_map::SystemMapNode& node) {
        if (!node.IsReady()) waits += std::string(" \"") + node.GetName().Text() + "\"";
      });
      reasons = waits.empty() ? std::string() : "the scene waits for" + waits;
    }
    if (!reasons.empty() && reasons != reasons_) {
      std::fprintf(out_, "waiting: %s\n", reasons.c_str());
      reasons_ = reasons;
      changed_ = frame;
    }
    // A scene whose wait has not changed for a long time is not shown.
    if (treePrinted_ && frame - changed_ >= kSceneFrames) {
      std::fprintf(out_, "not shown: %s\n", reasons_.c_str());
      shown_ = false;
      Finish();
    }
    return true;
  }

  bool Show(uint32_t frame) {
    auto* resources = Resources();
    if (resources == nullptr || resources->Root() == nullptr) return true;
    std::fprintf(out_, "shown after %u frames\n", frame - since_);
    if (!treePrinted_) {
      PrintTree(*resources);
      treePrinted_ = true;
    } else {
      std::fprintf(out_, "%zu connectors\n", resources->Lines().Count());
    }
    since_ = frame;
    phase_ = Phase::kDrawing;
    shown_ = true;
    return true;
  }

  system_map::SystemMapResources* Resources() const {
    return dynamic_cast<system_map::SystemMapResources*>(map_->MapObject().GetInterface<ISystemMap>());
  }

  void PrintTree(system_map::SystemMapResources& resources) {
    system_map::SystemMapNode& root = *resources.Root();
    float min[2] = {root.Column(), root.Row()};
    float max[2] = {root.Column(), root.Row()};
    root.Walk([&](system_map::SystemMapNode& node) {
      min[0] = std::min(min[0], node.Column());
      max[0] = std::max(max[0], node.Column());
      min[1] = std::min(min[1], node.Row());
      max[1] = std::max(max[1], node.Row());
    });
    std::string text;
    AppendSystemMap(root, static_cast<system_map::ISystemMapNodeHost&>(resources), name_.c_str(),
                    resources.Lines().Count(), min, max, &text);
    std::fputs(text.c_str(), out_);
  }

  bool Draw(ClientApplication& client, uint32_t frame, std::string* failure) {
    // The device's log from two frames before the picture holds the last
    // whole frame's draws.
    sd3d::Recorder* device = sd3d::Installed();
    if (frame - since_ == kPictureFrames - 2 && device != nullptr) mark_ = device->Mark();
    if (frame - since_ < kPictureFrames) return true;
    if (!png_.empty()) {
      if (!ClientShots::WriteBackBuffer(client, png_, failure)) return false;
      std::fprintf(out_, "picture %s\n", png_.c_str());
      if (device != nullptr) PrintDraws(client, *device);
    }
    Finish();
    return true;
  }

  // The first stream's index count of a model of the map's item data; 0
  // when the model is not there.
  static uint32_t ModelIndices(ResourceObject* scope, const std::string& name) {
    if (scope == nullptr) return 0;
    const ResourceRef resource(oStringA(name.c_str()) + oStringA(":mdl2"), scope);
    if (!resource.HasData()) return 0;
    const auto* model = reinterpret_cast<const omModel2Model*>(resource.DataAddress());
    if (model->streamCount == 0 || model->streams.IsNull()) return 0;
    return model->streams.Get()[0].indexCount;
  }

  // Which of the scene's models and which connectors the last whole frame
  // drew: a model by its geometry (an indexed draw of its index count), the
  // connectors by their segments (an instanced draw of one record each).
  // The stand-in device records these draws without rasterising them, so
  // its log, not the picture, shows them.
  void PrintDraws(ClientApplication& client, const sd3d::Recorder& device) {
    const std::vector<FrameDraw> draws =
        LastFrameDraws(device.Entries(mark_), [&device](uint32_t id) { return device.ShaderKernel(id); });
    std::fprintf(out_, "the last frame's draws: %zu\n", draws.size());
    auto print = [this](const std::string& what, uint32_t size, const char* unit, const std::vector<FrameDraw>& all,
                        const std::function<bool(const FrameDraw&)>& which) {
      uint32_t total = 0;
      const std::string kernels = KernelsOf(all, which, &total);
      std::fprintf(out_, "%s: %u %s, %u draws%s%s%s\n", what.c_str(), size, unit, total, kernels.empty() ? "" : " (",
                   kernels.c_str(), kernels.empty() ? "" : ")");
    };
    GameObject* root = GameObject::FromHandle(client.GetRootObject());
    auto* items = root != nullptr ? root->ProvideInterface<IItemDatabase>() : nullptr;
    ItemDataRef data;
    if (items != nullptr) {
      const ItemHandle item = items->FindItem(system_map::SystemMapResources::kItemName);
      if (!item.IsEmpty()) data = item.GetDataRef();
    }
    ResourceObject* scope = data.IsLoaded() && data.Unit() != nullptr ? data.Unit()->DataScope() : nullptr;
    GameObject* object = GameObject::FromHandle(map_->MapObject());
    std::vector<std::string> names;
    if (object != nullptr) {
      for (ComponentBase* component : object->Components()) {
        auto* scene = dynamic_cast<system_map::SystemMapScene*>(component);
        if (scene == nullptr) continue;
        for (const system_map::MapModelObject* model : scene->Models().Objects()) {
          const std::string name = model->Name().Text();
          if (std::find(names.begin(), names.end(), name) != names.end()) continue;
          names.push_back(name);
          const uint32_t indices = model->HasInstance() ? ModelIndices(scope, name) : 0;
          if (indices == 0) {
            std::fprintf(out_, "model \"%s\": not loaded\n", name.c_str());
            continue;
          }
          print("model \"" + name + "\"", indices, "indices", draws,
                [indices](const FrameDraw& d) { return d.count == indices && d.call == sd3d::Call::DrawIndexed; });
        }
      }
    }
    uint32_t segments = 0;
    if (system_map::SystemMapResources* resources = Resources()) {
      std::vector<system_map::MapSegment> parts;
      for (size_t i = 0; i < resources->Lines().Count(); ++i) {
        parts.clear();
        resources->Lines().At(i).Segments(parts);
        segments += static_cast<uint32_t>(parts.size());
      }
    }
    print("connectors", segments, "segments", draws, [segments](const FrameDraw& d) {
      return segments != 0 && d.instances == segments && d.call == sd3d::Call::DrawInstanced;
    });
  }

  std::string name_;
  SystemAddress address_;
  std::string png_;
  FILE* out_;
  SystemMap* map_ = nullptr;
  Phase phase_ = Phase::kWalking;
  uint32_t since_ = 0;
  bool loggedIn_ = false;
  bool treePrinted_ = false;
  bool shown_ = false;
  uint32_t changed_ = 0;
  uint64_t mark_ = 0;
  std::string reasons_;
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
  file.close();
  return !file.fail();
}

int Fail(FILE* err, const std::string& message) {
  std::fprintf(err, "galaxymap: %s\n", message.c_str());
  return 1;
}

}  // namespace

int RunSystemMapInClient(const std::string& name, const std::string& png, FILE* out, FILE* err) {
  std::string error;
  SystemAddress address;
  {
    // The name is looked up in the stand-in galaxy before the client (and
    // its own resources) start.
    if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
      return Fail(err, "the resource arena cannot start");
    }
    oSymbolTable::Acquire();
    bool known = false;
    {
      standin::StandInWorld galaxy;
      known = galaxy.Build(STANDIN_GALAXY_SOURCE, {}, &error) && galaxy.FindSystem(name, &address);
    }
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
    if (!known) return Fail(err, error.empty() ? "no system \"" + name + "\" in the stand-in galaxy" : error);
  }
  std::string picture;
  if (!png.empty()) {
    std::error_code failed;
    picture = fs::absolute(png, failed).string();
    if (failed) return Fail(err, "cannot resolve " + png);
  }
  TempFolder folder;
  if (folder.Path().empty()) return Fail(err, "cannot make a temporary folder");
  // Both servers share the stand-in commander's store.
  const fs::path store = folder.Path() / "store.xml";
  if (!CopyFile(std::string(STANDIN_WEBAPI_FIXTURES) + "/commanders/StandInPilot.xml", store, &error)) {
    return Fail(err, error);
  }
  IslandServerProcess island(
      {"--store", store.string(), "--data", STANDIN_ISLAND_DATA, "--missions", STANDIN_MISSIONS_DATA});
  const std::string islandAddress = island.Address();
  if (islandAddress.empty()) return Fail(err, "the stand-in island server did not start");
  std::unique_ptr<standin_store::Store> records = standin_store::Store::OpenFile(store.string(), std::string(), &error);
  if (records == nullptr) return Fail(err, error);
  webapi_standin::StandIn::Options options;
  options.https = true;
  options.clientToken = kClientToken;
  options.fixtures = STANDIN_WEBAPI_FIXTURES;
  options.store = records.get();
  webapi_standin::StandIn webApi(options);
  webApi.SetServers({islandAddress});
  const fs::path certificate = folder.Path() / "ca.pem";
  if (!WriteText(certificate, webApi.CertificatePem())) return Fail(err, "cannot write the web API's certificate");

  ClientShotsOptions run;
  ClientShots::UseStandInData(&run);
  // The game's start location is made with the station set; the options
  // read their read-only presets.
  run.data.push_back(STANDIN_STATIONS_OVERLAY);
  run.data.push_back(std::string(STANDIN_OPTION_PRESETS) + "/.");
  run.script = STANDIN_SYSTEM_MAP_WALK;
  run.folder = (folder.Path() / "client").string();
  run.pictures = false;
  run.maxFrames = kHangFrames;
  run.localSettings = "  <WebApi><ProductionHost>127.0.0.1:" + std::to_string(webApi.Port()) +
                      "</ProductionHost><ClientToken>" + kClientToken + "</ClientToken><CaFile>" +
                      certificate.string() + "</CaFile></WebApi>\n";
  MapDriver driver(name, address, picture, out);
  run.drive = [&driver](ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    return driver.Frame(client, frame, state, failure);
  };
  std::string report;
  if (!ClientShots::Run(run, &report, &error)) return Fail(err, error);
  // The client shut down with the map still open: its log's last line says
  // whether the shutdown got to its end.
  {
    std::ifstream log(fs::path(run.folder) / "client.log");
    std::string line, last;
    while (std::getline(log, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) last = line;
    }
    std::fprintf(out, "%sthe client's log ends: %s\n", report.c_str(), last.c_str());
  }
  if (!driver.Done()) {
    std::string why = "the system map was not shown: the run ended " + report;
    if (!driver.Reasons().empty()) why += " (last waiting for: " + driver.Reasons() + ")";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return Fail(err, why);
  }
  if (!driver.Shown() && !picture.empty()) {
    return Fail(err, "no picture: the system map was not shown (" + driver.Reasons() + ")");
  }
  return 0;
}

}  // namespace galaxy_map_tool
