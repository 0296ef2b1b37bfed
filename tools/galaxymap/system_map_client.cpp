#include "tools/galaxymap/system_map_client.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>

#include "client/client_application.h"
#include "engine/models/model2_records.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/root_maps.h"
#include "game/interfaces/survey_data.h"
#include "game/interfaces/system_map.h"
#include "game/maps/system/map_model_objects.h"
#include "game/maps/system/system_map_resources.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"
#include "tools/clientshots/client_shots.h"
#include "tools/galaxymap/client_session.h"
#include "tools/galaxymap/frame_draws.h"
#include "tools/galaxymap/system_map_dump.h"

namespace galaxy_map_tool {

namespace {

namespace fs = std::filesystem;

// Frames of 1/60 s the map draws before its picture is taken.
constexpr uint32_t kPictureFrames = 60;
// Frames a built scene may wait without a change before it is given up.
constexpr uint32_t kSceneFrames = 1200;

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
    // The player opens a system the galaxy map has shown: the survey
    // client knows of it (a fully surveyed system is known already) and has
    // asked the server what the commander knows there.
    const auto* players = root->ProvideInterface<IPlayerService>();
    auto* survey = players != nullptr ? players->GetLocalCharacter().GetInterface<ISurveyData>() : nullptr;
    if (survey != nullptr && !survey->IsSystemListed(address_.Value())) survey->RequestSystemInfo(address_.Value());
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
    std::string reasons = WaitingReasons(GameObject::FromHandle(map_->MapObject()));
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
    // A planet scanned but not discovered is shown by the unknown-planet
    // model in place of its own.
    resources->Root()->Walk([&](system_map::SystemMapNode& node) {
      const auto* planet = dynamic_cast<const system_map::SystemMapPlanetNode*>(&node);
      const auto* model =
          planet != nullptr ? dynamic_cast<const system_map::MapModelObject*>(planet->UnknownPlanetModel()) : nullptr;
      if (model == nullptr) return;
      std::fprintf(out_, "unknown planet \"%s\": model \"%s\" scale %.4f\n", node.GetName().Text(),
                   model->Name().Text(), model->Scale());
    });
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
  bool treePrinted_ = false;
  bool shown_ = false;
  uint32_t changed_ = 0;
  uint64_t mark_ = 0;
  std::string reasons_;
};

int Fail(FILE* err, const std::string& message) {
  std::fprintf(err, "galaxymap: %s\n", message.c_str());
  return 1;
}

}  // namespace

int RunSystemMapInClient(const std::string& name, const std::string& png, FILE* out, FILE* err) {
  std::string error;
  SystemAddress address;
  if (!FindStandInSystem(name, &address, &error)) return Fail(err, error);
  std::string picture;
  if (!png.empty()) {
    std::error_code failed;
    picture = fs::absolute(png, failed).string();
    if (failed) return Fail(err, "cannot resolve " + png);
  }
  MapDriver driver(name, address, picture, out);
  // Without a picture the map runs on a small monitor: the stand-in device
  // works every screen pass through on the CPU, and on a loaded machine a
  // full-size map frame takes seconds, so the client's keep-alives (paced
  // by its frame time, which a frame advances by a second at most) come too
  // seldom for its servers, which then drop it.
  const MonitorSize monitor = picture.empty() ? MonitorSize{320, 180} : MonitorSize{};
  std::string report;
  if (!RunClientInGame([&driver](ClientApplication& client, uint32_t frame, const std::string& state,
                                 std::string* failure) { return driver.Frame(client, frame, state, failure); },
                       &report, &error, monitor)) {
    return Fail(err, error);
  }
  std::fputs(report.c_str(), out);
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
