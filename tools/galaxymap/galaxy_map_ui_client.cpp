#include "tools/galaxymap/galaxy_map_ui_client.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <vector>

#include "client/client_application.h"
#include "engine/objects/game_object.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "game/galaxymap/galaxy_map_launcher.h"
#include "game/galaxymap/galaxy_map_route_plotter.h"
#include "game/galaxymap/galaxy_map_ui_component.h"
#include "game/galaxymap/map_route_search.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/plotted_route.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/app/framework_application.h"
#include "src/core/jobs/application_jobs.h"
#include "src/core/jobs/job_system.h"
#include "src/core/jobs/one_queue_provider.h"
#include "src/core/maths/vector.h"
#include "tools/galaxymap/client_session.h"

namespace galaxy_map_tool {

namespace {

// Frames a map object may wait without a change before it is given up.
constexpr uint32_t kOpenFrames = 1200;
// Frames the run goes on after its last step without a route to wait for.
constexpr uint32_t kAfterSteps = 60;
// The most frames the run takes once the map is live.
constexpr uint32_t kLiveFrames = 6000;
// The most frames a closed map object takes to go.
constexpr uint32_t kClosingFrames = 600;

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string NameOf(const SystemRequestRef* system) {
  if (system == nullptr || !*system || !system->Resolve()) return std::string();
  return system->GetName().Text();
}

// Opens the map through the launcher, plays the steps on its panels and
// prints what the map does.
class UiDriver {
 public:
  UiDriver(std::vector<UiStep> steps, SystemAddress destination, bool hasDestination, FILE* out)
      : steps_(std::move(steps)), destination_(destination), hasDestination_(hasDestination), out_(out) {}

  bool Frame(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    // Nothing is pictured: the device's draws run no kernel.
    if (sd3d::Recorder* device = sd3d::Installed()) device->SetPixelWork(false);
    switch (phase_) {
      case Phase::kWalking:
        return state != "InGame" || Enter(client, frame, failure);
      case Phase::kOpening:
        return Open(frame, failure);
      case Phase::kLive:
        return Live(frame, failure);
      case Phase::kClosing:
        return Closing(frame);
      case Phase::kDone:
        return false;
    }
    return false;
  }
  bool Done() const { return phase_ == Phase::kDone && done_; }
  const std::string& Why() const { return why_; }

  sui::Recorder calls;

 private:
  enum class Phase { kWalking, kOpening, kLive, kClosing, kDone };

  // The client keeps no job queue provider: the map's octrees are lent
  // one over the application's workers while the map is open.
  bool LendQueues(std::string* failure) {
    JobSystem* jobs = JobSystem::Instance();
    JobQueue* queue = jobs != nullptr ? jobs->CreateQueueNamed("GalaxyMap tool queue", 16384,
                                                               GetApplicationJobQueueMasks().alternativeMask, 2)
                                      : nullptr;
    ServiceRegistry* global = GetGlobalServiceRegistry();
    if (queue == nullptr || global == nullptr) {
      *failure = "no job queue for the map";
      return false;
    }
    queues_ = std::make_unique<OneQueueProvider>(queue);
    global->Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(queues_.get()));
    return true;
  }
  // The map closed as the game closes it; once its object has gone the
  // queue is taken back.
  void Close(uint32_t frame) {
    map_ = launcher_->MapObject();
    launcher_->Close();
    since_ = frame;
    phase_ = Phase::kClosing;
  }
  bool Closing(uint32_t frame) {
    if (GameObject::FromHandle(map_) != nullptr && frame - since_ < kClosingFrames) return true;
    if (GameObject::FromHandle(map_) != nullptr) std::fprintf(out_, "the closed map object is still there\n");
    map_.Reset();
    if (ServiceRegistry* global = GetGlobalServiceRegistry()) {
      global->Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(nullptr));
    }
    queues_.reset();
    phase_ = Phase::kDone;
    return false;
  }

  bool Enter(ClientApplication& client, uint32_t frame, std::string* failure) {
    GameObject* root = GameObject::FromHandle(client.GetRootObject());
    launcher_ = root != nullptr ? dynamic_cast<GalaxyMapLauncher*>(root->ProvideInterface<IRootGalaxyMap>()) : nullptr;
    if (launcher_ == nullptr) {
      *failure = "the game's root has no galaxy map launcher";
      return false;
    }
    if (!LendQueues(failure)) return false;
    std::fprintf(out_, "in the game at frame %u: the galaxy map opened through the launcher\n", frame);
    launcher_->Prepare();
    launcher_->Open();
    since_ = changed_ = frame;
    phase_ = Phase::kOpening;
    return true;
  }

  bool Open(uint32_t frame, std::string* failure) {
    if (launcher_->IsReady()) {
      std::fprintf(out_, "live after %u frames\n", frame - since_);
      const GameObjectHandle& map = launcher_->MapObject();
      ui_ = dynamic_cast<GalaxyMapUIComponent*>(map.GetInterface<IGalaxyMapUI>());
      view_ = map.GetInterface<GalaxyMapView>();
      plotter_ = dynamic_cast<GalaxyMapRoutePlotter*>(map.GetInterface<IGalaxyMapRoute>());
      GameObject* object = GameObject::FromHandle(map);
      access_ = object != nullptr ? object->ProvideInterface<SystemAccess>() : nullptr;
      if (ui_ == nullptr || view_ == nullptr) {
        *failure = "the live map has no panels or no view";
        return false;
      }
      since_ = frame;
      phase_ = Phase::kLive;
      return true;
    }
    const std::string reasons = WaitingReasons(GameObject::FromHandle(launcher_->MapObject()));
    if (!reasons.empty() && reasons != reasons_) {
      std::fprintf(out_, "waiting: %s\n", reasons.c_str());
      reasons_ = reasons;
      changed_ = frame;
    }
    if (frame - changed_ >= kOpenFrames) {
      why_ = "not opened: " + reasons_;
      std::fprintf(out_, "%s\n", why_.c_str());
      Close(frame);
    }
    return true;
  }

  bool Live(uint32_t frame, std::string* failure) {
    (void)failure;
    PrintCalls(frame);
    PrintSelection(frame);
    PrintSearch(frame);
    const bool routeDone = PrintRoute(frame);
    if (next_ < steps_.size()) {
      if (frame >= resumeAt_) Play(steps_[next_++], frame);
      lastStepAt_ = frame;
    } else if (hasDestination_ ? routeDone : frame - lastStepAt_ >= kAfterSteps) {
      done_ = true;
      Close(frame);
    }
    if (phase_ == Phase::kLive && frame - since_ >= kLiveFrames) {
      why_ = hasDestination_ ? "the plotted route did not end at the route's system" : "the steps did not end";
      Close(frame);
    }
    return true;
  }

  void Play(const UiStep& step, uint32_t frame) {
    std::string text = step.verb;
    if (step.verb == "find") {
      ui_->OnFindSystem(oStringA(step.text.c_str()), true);
      text += " " + step.text;
    } else if (step.verb == "button") {
      ui_->OnSelectSystemInfoBtn(step.a);
      text += " " + std::to_string(step.a);
    } else if (step.verb == "option") {
      ui_->OnButtonStateChanged(step.a, step.b);
      text += " " + std::to_string(step.a) + " " + std::to_string(step.b);
    } else if (step.verb == "exit") {
      ui_->OnExit();
    } else if (step.verb == "wait") {
      resumeAt_ = frame + static_cast<uint32_t>(step.a);
      text += " " + std::to_string(step.a);
    }
    std::fprintf(out_, "{\"frame\":%u,\"step\":%s}\n", frame, Json(text).c_str());
  }

  void PrintCalls(uint32_t frame) {
    for (const std::string& text : calls.Texts(0, {sui::Entry::Kit})) {
      if (text.rfind("trace(", 0) != 0 || text.find("GalaxyMapUI.") == std::string::npos) continue;
      std::fprintf(out_, "{\"frame\":%u,\"call\":%s}\n", frame, Json(text).c_str());
    }
    calls.ClearLog();
  }

  void PrintSelection(uint32_t frame) {
    const std::string pointed = NameOf(view_->GetHoveredSystem());
    if (pointed != pointed_) {
      std::fprintf(out_, "{\"frame\":%u,\"pointed\":%s}\n", frame, Json(pointed).c_str());
      pointed_ = pointed;
    }
    const std::string selected = NameOf(view_->GetSelectedSystem());
    if (selected != selected_) {
      std::fprintf(out_, "{\"frame\":%u,\"selected\":%s}\n", frame, Json(selected).c_str());
      selected_ = selected;
    }
  }

  void PrintSearch(uint32_t frame) {
    MapRouteSearch* search = plotter_ != nullptr ? plotter_->Search() : nullptr;
    if (search == nullptr) return;
    const float lowest = search->LowestOpenCost();
    size_t settled = 0;
    search->ForEachRecord([&](const SystemRequestRef&, SystemAddress, float cost, float) {
      if (cost < lowest) ++settled;
    });
    if (search->RecordCount() == reached_ && settled == settled_) return;
    reached_ = search->RecordCount();
    settled_ = settled;
    std::fprintf(out_, "{\"frame\":%u,\"reached\":%zu,\"settled\":%zu}\n", frame, reached_, settled_);
  }

  // True once the plotted route ends at the route's system.
  bool PrintRoute(uint32_t frame) {
    IPlottedRoute* plotted = view_->GetPlayerRouteInterface();
    if (plotted == nullptr) return false;
    const std::list<SystemAddress>& route = plotted->GetRoute();
    if (route != route_) {
      route_ = route;
      std::string line = "{\"frame\":" + std::to_string(frame) + ",\"route\":[";
      SystemRequestRef previous;
      for (SystemAddress address : route) {
        SystemRequestRef system = access_ != nullptr ? access_->GetSystem(address) : SystemRequestRef();
        const bool known = system && system.Resolve();
        const float leg = known && previous ? Length3f(system.GetPosition() - previous.GetPosition()) : 0.0f;
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", leg);
        line += std::string(line.back() == '[' ? "" : ",") +
                "{\"name\":" + Json(known ? system.GetName().Text() : std::to_string(address.Value())) +
                ",\"leg\":" + number + "}";
        previous = known ? std::move(system) : SystemRequestRef();
      }
      std::fprintf(out_, "%s]}\n", line.c_str());
    }
    return hasDestination_ && !route.empty() && route.back() == destination_;
  }

  std::vector<UiStep> steps_;
  SystemAddress destination_;
  bool hasDestination_;
  FILE* out_;
  Phase phase_ = Phase::kWalking;
  GalaxyMapLauncher* launcher_ = nullptr;
  GameObjectHandle map_;
  std::unique_ptr<OneQueueProvider> queues_;
  GalaxyMapUIComponent* ui_ = nullptr;
  GalaxyMapView* view_ = nullptr;
  GalaxyMapRoutePlotter* plotter_ = nullptr;
  SystemAccess* access_ = nullptr;
  uint32_t since_ = 0, changed_ = 0, resumeAt_ = 0, lastStepAt_ = 0;
  size_t next_ = 0, reached_ = 0, settled_ = 0;
  std::string reasons_, why_, pointed_, selected_;
  std::list<SystemAddress> route_;
  bool done_ = false;
};

int UiFailure(FILE* err, const std::string& message) {
  std::fprintf(err, "galaxymap: %s\n", message.c_str());
  return 1;
}

}  // namespace

bool ParseUiScript(std::istream& in, std::vector<UiStep>* steps, std::string* error) {
  std::string line;
  for (uint32_t number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    UiStep step;
    if (!(words >> step.verb)) continue;
    bool good = true;
    if (step.verb == "find") {
      std::getline(words >> std::ws, step.text);
      while (!step.text.empty() && (step.text.back() == ' ' || step.text.back() == '\r')) step.text.pop_back();
      good = !step.text.empty();
    } else if (step.verb == "button" || step.verb == "wait") {
      good = static_cast<bool>(words >> step.a) && step.a >= 0 &&
             (step.verb != "wait" || static_cast<uint32_t>(step.a) <= kLiveFrames);
    } else if (step.verb == "option") {
      good = static_cast<bool>(words >> step.a >> step.b);
    } else if (step.verb != "exit") {
      good = false;
    }
    std::string rest;
    if (!good || (step.verb != "find" && (words >> rest))) {
      *error = "script line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    steps->push_back(std::move(step));
  }
  return true;
}

int RunGalaxyMapInClient(const UiRun& run, FILE* out, FILE* err) {
  std::string error;
  std::vector<UiStep> steps;
  if (!run.script.empty()) {
    std::ifstream file(run.script);
    if (!file) return UiFailure(err, "cannot read the script " + run.script);
    if (!ParseUiScript(file, &steps, &error)) return UiFailure(err, run.script + ": " + error);
  } else if (!run.route.empty()) {
    steps = {{"find", run.route}, {"button", "", 4}, {"button", "", 5}};
  }
  SystemAddress destination;
  if (!run.route.empty() && !FindStandInSystem(run.route, &destination, &error)) return UiFailure(err, error);
  UiDriver driver(std::move(steps), destination, !run.route.empty(), out);
  // Only the kit's own calls are kept, and only until the frame's lines.
  for (sui::Entry kind : {sui::Entry::Hook, sui::Entry::Native, sui::Entry::Listener, sui::Entry::Hal}) {
    driver.calls.SetKindEnabled(kind, false);
  }
  sui::Install(&driver.calls);
  std::string report;
  const bool ran =
      RunClientInGame([&driver](ClientApplication& client, uint32_t frame, const std::string& state,
                                std::string* failure) { return driver.Frame(client, frame, state, failure); },
                      &report, &error);
  sui::Install(nullptr);
  if (!ran) return UiFailure(err, error);
  std::fputs(report.c_str(), out);
  if (!driver.Done()) {
    return UiFailure(err, driver.Why().empty() ? "the run ended before the map's steps were done" : driver.Why());
  }
  return 0;
}

}  // namespace galaxy_map_tool
