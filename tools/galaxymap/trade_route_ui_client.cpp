#include "tools/galaxymap/trade_route_ui_client.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <tuple>
#include <vector>

#include "client/client_application.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/game_services.h"
#include "game/galaxymap/galaxy_map_launcher.h"
#include "game/galaxymap/galaxy_map_ui_component.h"
#include "game/galaxymap/route_ribbon_items.h"
#include "game/galaxymap/trade_route_display_component.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/trade_route_cache.h"
#include "game/maps/player/trade_route_cache_component.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/file/file_system.h"
#include "src/core/window/window_system.h"
#include "tools/clientshots/client_shots.h"
#include "tools/galaxymap/client_session.h"
#include "tools/galaxymap/frame_draws.h"

namespace galaxy_map_tool {

// A namespace of its own: the tool's files share one unity build.
namespace trade_route_ui {

namespace fs = std::filesystem;

// Frames a map object may wait without a change before it is given up.
constexpr uint32_t kOpenFrames = 1200;
// Frames each later step (the listing, the purchase, the ribbons) may
// take.
constexpr uint32_t kStepFrames = 1200;
// Frames of 1/60 s the ribbons draw before the last whole frame is read.
constexpr uint32_t kPictureFrames = 60;
// The panel movie's method that plays messages as the player's use of the
// panels sends them, and the popup's trade button.
// The map's control group.
constexpr const char* kControls = "GalaxyMap";
constexpr int32_t kTradeButton = 2;

// The most frames a closed map object takes to go.
constexpr uint32_t kClosingFrames = 600;

class TradeDriver {
 public:
  TradeDriver(const std::string& name, SystemAddress address, const std::string& png, FILE* out)
      : name_(name), address_(address), png_(png), out_(out) {}

  bool Frame(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    // Only the ribbons' last frames run the device's kernels.
    if (sd3d::Recorder* device = sd3d::Installed()) device->SetPixelWork(phase_ == Phase::kDrawing);
    switch (phase_) {
      case Phase::kWalking:
        return state != "InGame" || Enter(client, frame, failure);
      case Phase::kOpening:
        return Open(frame);
      case Phase::kListing:
        return Listing(frame);
      case Phase::kFinding:
        return Finding(frame);
      case Phase::kPointing:
        return Pointing(frame);
      case Phase::kAsking:
        return Asking(frame);
      case Phase::kBuying:
        return Buying(frame);
      case Phase::kShowing:
        return Showing(frame);
      case Phase::kDrawing:
        return Drawing(client, frame, failure);
      case Phase::kClosing:
        return Closing(frame);
      case Phase::kDone:
        return false;
    }
    return false;
  }
  bool Done() const { return phase_ == Phase::kDone && why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  enum class Phase {
    kWalking,
    kOpening,
    kListing,
    kFinding,
    kPointing,
    kAsking,
    kBuying,
    kShowing,
    kDrawing,
    kClosing,
    kDone
  };

  // Ends the run's steps (with a reason when it failed) and closes the map.
  void Stop(uint32_t frame, const std::string& why) {
    why_ = why;
    if (!why.empty()) std::fprintf(out_, "%s\n", why.c_str());
    if (launcher_ == nullptr) {
      phase_ = Phase::kDone;
      return;
    }
    map_ = launcher_->MapObject();
    launcher_->Close();
    controls_ = ControlGroupRequestRef();
    since_ = frame;
    phase_ = Phase::kClosing;
  }
  // Once the closed map object has gone the job queue lent to it is taken
  // back.
  bool Closing(uint32_t frame) {
    if (GameObject::FromHandle(map_) != nullptr && frame - since_ < kClosingFrames) return true;
    if (GameObject::FromHandle(map_) != nullptr) std::fprintf(out_, "the closed map object is still there\n");
    map_.Reset();
    queues_.TakeBack();
    phase_ = Phase::kDone;
    return false;
  }
  // A step that has waited too long ends the run.
  bool Overdue(uint32_t frame, const char* what) {
    if (frame - since_ < kStepFrames) return false;
    Stop(frame, std::string(what) + " after " + std::to_string(kStepFrames) + " frames");
    return true;
  }

  bool Enter(ClientApplication& client, uint32_t frame, std::string* failure) {
    GameObject* root = GameObject::FromHandle(client.GetRootObject());
    launcher_ = root != nullptr ? dynamic_cast<GalaxyMapLauncher*>(root->ProvideInterface<IRootGalaxyMap>()) : nullptr;
    if (launcher_ == nullptr) {
      *failure = "the game's root has no galaxy map launcher";
      return false;
    }
    // The client keeps no job queue provider: the map's octrees are lent
    // one over the application's workers while the map is open.
    if (!queues_.Lend(failure)) return false;
    // The map's controls run while it is open, as the game's map state
    // asks for them: the map takes the pointer through them.
    if (auto* input = root->ProvideInterface<IInputManager>()) controls_ = input->RequestGroupEnabled(kControls, 2);
    std::fprintf(out_, "in the game at frame %u: the galaxy map opened through the launcher\n", frame);
    launcher_->Prepare();
    launcher_->Open();
    since_ = changed_ = frame;
    phase_ = Phase::kOpening;
    return true;
  }

  // A live map without what the run needs is closed again, its reason
  // given.
  bool Open(uint32_t frame) {
    if (launcher_->IsReady()) {
      std::fprintf(out_, "live after %u frames\n", frame - since_);
      const GameObjectHandle& map = launcher_->MapObject();
      GameObject* object = GameObject::FromHandle(map);
      ui_ = dynamic_cast<GalaxyMapUIComponent*>(map.GetInterface<IGalaxyMapUI>());
      view_ = map.GetInterface<GalaxyMapView>();
      graphics_ = object != nullptr ? object->ProvideInterface<IGraphicsManager>() : nullptr;
      display_ = dynamic_cast<TradeRouteDisplayComponent*>(map.GetInterface<ITradeRouteDisplay>());
      access_ = object != nullptr ? object->ProvideInterface<SystemAccess>() : nullptr;
      const auto* players = object != nullptr ? object->ProvideInterface<IPlayerService>() : nullptr;
      character_ = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
      cache_ = dynamic_cast<TradeRouteCacheComponent*>(character_.GetInterface<ITradeRouteCache>());
      if (ui_ == nullptr || display_ == nullptr || access_ == nullptr || view_ == nullptr) {
        Stop(frame, "the live map has no panels, view, trade view or systems");
        return true;
      }
      if (cache_ == nullptr) {
        Stop(frame, "the player character has no trade route cache");
        return true;
      }
      since_ = frame;
      phase_ = Phase::kListing;
      return true;
    }
    const std::string reasons = WaitingReasons(GameObject::FromHandle(launcher_->MapObject()));
    if (!reasons.empty() && reasons != reasons_) {
      std::fprintf(out_, "waiting: %s\n", reasons.c_str());
      reasons_ = reasons;
      changed_ = frame;
    }
    if (frame - changed_ >= kOpenFrames) Stop(frame, "not opened: " + reasons_);
    return true;
  }

  // The cache lists its files once the server's clock is known.
  bool Listing(uint32_t frame) {
    if (!cache_->IsListed()) {
      Overdue(frame, "the trade route cache did not list its files");
      return true;
    }
    std::fprintf(out_, "cache listed after %u frames: %u systems held, renewed after %llu s, expired after %llu s\n",
                 frame - since_, cache_->Tables().SystemCount(), static_cast<unsigned long long>(cache_->RenewAge()),
                 static_cast<unsigned long long>(cache_->ExpiryAge()));
    since_ = frame;
    phase_ = Phase::kFinding;
    return true;
  }

  // The find box's text, sent by the panel movie: the map flies to the
  // system.
  bool Finding(uint32_t frame) {
    if (!SendPanelMessage(ui_->Movie(), "FindSystem", {UIValue::MakeText(name_.c_str()), UIValue::MakeBool(true)})) {
      Overdue(frame, "the panel movie did not send the find box's text");
      return true;
    }
    std::fprintf(out_, "found %s through the panels\n", name_.c_str());
    since_ = frame;
    phase_ = Phase::kPointing;
    return true;
  }

  // The pointer follows the system's place on the screen until the map
  // hovers it and shows its popup.
  bool Pointing(uint32_t frame) {
    const SystemRequestRef* hovered = view_->GetHoveredSystem();
    const bool onIt = hovered != nullptr && *hovered && hovered->Resolve() && hovered->GetAddress() == address_;
    if (onIt && ui_->IsInfoPopupShown() && std::string(ui_->PopupName().Text()) == name_) {
      std::fprintf(out_, "popup of %s after %u frames:", name_.c_str(), frame - since_);
      for (const map_panels::PopupButton& button : ui_->PopupButtons()) {
        std::fprintf(out_, " [%d %s%s]", button.id, button.label.Text(), button.selectable ? "" : " (not selectable)");
      }
      std::fprintf(out_, "\n");
      since_ = frame;
      phase_ = Phase::kAsking;
      return true;
    }
    SystemRequestRef system = access_->GetSystem(address_);
    oVector4 screen;
    if (!system || !system.Resolve()) {
      pointing_ = "the system is not known to the map";
    } else if (graphics_ == nullptr || !graphics_->ProjectToScreenWithView(system.GetPosition(), 0, &screen)) {
      pointing_ = "the system is not on the screen";
    } else if (!MovePointer(screen.x(), static_cast<float>(graphics_->GetOutputHeight()) - screen.y())) {
      pointing_ = "no window for the pointer";
    } else {
      char text[160];
      std::snprintf(text, sizeof text, "the pointer at (%.1f, %.1f), the system's place, %s", screen.x(), screen.y(),
                    onIt ? "hovers it without its popup" : "does not hover it");
      pointing_ = text;
    }
    Overdue(frame, ("the popup of " + name_ + " did not show: " + pointing_).c_str());
    return true;
  }

  // The popup's trade button, pressed through the panel movie, asks the
  // player's cache for the system's routes at the popup's price.
  bool Asking(uint32_t frame) {
    IMarketStats* wallet = Wallet();
    credits_ = wallet != nullptr ? wallet->GetCredits() : 0;
    price_ = cache_->GetTradeDataCost(address_);
    if (!SendPanelMessage(ui_->Movie(), "OnSelectSystemInfoBtn", {UIValue::MakeInt(kTradeButton)})) {
      Overdue(frame, "the panel movie did not press the popup's trade button");
      return true;
    }
    std::fprintf(out_, "price %lld credits, wallet %lld credits\n", static_cast<long long>(price_),
                 static_cast<long long>(credits_));
    std::fprintf(out_, "pressed the popup's trade button for %s\n", name_.c_str());
    since_ = frame;
    phase_ = Phase::kBuying;
    return true;
  }

  bool Buying(uint32_t frame) {
    if (!cache_->HasTradeRoutes(address_)) {
      // The press reaches the map with the panel movie's next messages.
      const bool asked = cache_->IsPendingSystem(address_.Value()) || cache_->CurrentRequest() == address_.Value();
      if (!asked && requested_) {
        Stop(frame, "the trade data of " + name_ + " were not bought");
        return true;
      }
      if (asked && !requested_) {
        std::fprintf(out_, "asked for the trade data of %s\n", name_.c_str());
        requested_ = true;
      }
      Overdue(frame, ("the trade data of " + name_ + (requested_ ? " did not arrive" : " were not asked for")).c_str());
      return true;
    }
    if (!requested_) std::fprintf(out_, "asked for the trade data of %s\n", name_.c_str());
    IMarketStats* wallet = Wallet();
    const int64_t credits = wallet != nullptr ? wallet->GetCredits() : 0;
    std::fprintf(out_, "bought after %u frames: wallet %lld credits, %lld paid\n", frame - since_,
                 static_cast<long long>(credits), static_cast<long long>(credits_ - credits));
    oStringA folder;
    if (cache_->CommanderFolder(&folder)) {
      const std::string name = std::to_string(address_.Value()) + TradeRouteCacheComponent::kFileExtension;
      const bool written = oFileSystem::Exists(folder + oStringA("\\") + oStringA(name.c_str()));
      std::fprintf(out_, "cache file %s\\%s %s\n", LastPart(folder.Text()).c_str(), name.c_str(),
                   written ? "written" : "not written");
    }
    PrintRoutes();
    // Routes are drawn on the schematic view only: the panels' view switch
    // turns the realistic view off, their trade switch shows the routes.
    if (!ui_->IsSchematicView()) {
      ui_->OnButtonStateChanged(GalaxyMapUIComponent::kRealisticView, 0);
      std::fprintf(out_, "the schematic view\n");
    }
    ui_->OnTradeEnabledChange(true);
    std::fprintf(out_, "routes shown\n");
    since_ = frame;
    phase_ = Phase::kShowing;
    return true;
  }

  bool Showing(uint32_t frame) {
    RouteArcItem* arcs = display_->Arcs();
    if (arcs == nullptr || arcs->InstanceCount() == 0) {
      // Flows without particles: none of their origins is a star near the
      // camera's focus.
      size_t flows = 0;
      for (const TradeRouteFlows::Origin& origin : display_->Flows().Origins()) flows += origin.count;
      const std::string what = "the trade view drew no ribbons (" + std::to_string(flows) + " flows, " +
                               std::to_string(display_->Particles().Particles().Count()) + " particles)";
      Overdue(frame, what.c_str());
      return true;
    }
    std::fprintf(out_, "ribbons after %u frames\n", frame - since_);
    PrintFlows();
    since_ = frame;
    phase_ = Phase::kDrawing;
    return true;
  }

  bool Drawing(ClientApplication& client, uint32_t frame, std::string* failure) {
    // The device's log from two frames before the end holds the last
    // whole frame's draws.
    sd3d::Recorder* device = sd3d::Installed();
    if (frame - since_ == kPictureFrames - 2 && device != nullptr) mark_ = device->Mark();
    if (frame - since_ < kPictureFrames) return true;
    if (device != nullptr && !PrintDraws(*device)) {
      Stop(frame, "the last whole frame drew no ribbons");
      return true;
    }
    if (!png_.empty()) {
      if (!ClientShots::WriteBackBuffer(client, png_, failure)) return false;
      std::fprintf(out_, "picture %s\n", png_.c_str());
    }
    Stop(frame, std::string());
    return true;
  }

  IMarketStats* Wallet() const { return character_.GetInterface<IMarketStats>(); }

  // The commander's folder by its own name (its id).
  static std::string LastPart(const std::string& path) {
    const size_t end = path.find_last_not_of("\\/");
    if (end == std::string::npos) return path;
    const size_t start = path.find_last_of("\\/", end);
    return path.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
  }

  std::string Name(uint64_t address) {
    SystemRequestRef system = access_->GetSystem(SystemAddress(address));
    return system && system.Resolve() ? std::string(system.GetName().Text()) : std::to_string(address);
  }

  // Every route the cache holds, by origin, destination and commodity.
  void PrintRoutes() {
    std::vector<std::tuple<std::string, std::string, std::string, float>> routes;
    for (TradeRouteIterator it = cache_->BeginRoutes(); it != cache_->EndRoutes(); ++it) {
      routes.emplace_back(Name(it->key.from), Name(it->key.to), it->key.commodity.Text(), it->amount);
    }
    std::sort(routes.begin(), routes.end());
    std::fprintf(out_, "%zu routes held\n", routes.size());
    for (const auto& [from, to, commodity, amount] : routes) {
      std::fprintf(out_, "route %s -> %s %s %.2f\n", from.c_str(), to.c_str(), commodity.c_str(), amount);
    }
  }

  std::string Category(int32_t index) const {
    const std::vector<TradeCategory>* categories = display_->GetCategories();
    if (categories == nullptr || index < 0 || static_cast<size_t>(index) >= categories->size()) return "?";
    const TradeRouteCategoryConfig* config = (*categories)[index].config;
    return config != nullptr && config->name != nullptr ? config->name : "?";
  }

  // The trade view's flows by their ends' names and category (an origin's
  // flows come in the order the view happened to make them), then its
  // particles by flow.
  void PrintFlows() {
    struct Line {
      std::string origin, destination, category;
      float sum;
      RouteFlowKey key;
    };
    std::vector<Line> lines;
    for (const TradeRouteFlows::Origin& origin : display_->Flows().Origins()) {
      for (const RouteFlow& flow : display_->Flows().FlowsOf(origin.id)) {
        lines.push_back(
            {Name(flow.key.origin), Name(flow.key.destination), Category(flow.key.category), flow.sum, flow.key});
      }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      return std::tie(a.origin, a.destination, a.category) < std::tie(b.origin, b.destination, b.category);
    });
    std::vector<RouteFlowKey> keys;
    for (const Line& line : lines) {
      std::fprintf(out_, "flow %s -> %s %s %.2f\n", line.origin.c_str(), line.destination.c_str(),
                   line.category.c_str(), line.sum);
      keys.push_back(line.key);
    }
    for (const RouteFlowKey& key : keys) {
      const RouteParticle* particle = display_->Particles().Find(key);
      if (particle == nullptr) {
        std::fprintf(out_, "ribbon %s -> %s: none\n", Name(key.origin).c_str(), Name(key.destination).c_str());
        continue;
      }
      std::fprintf(out_, "ribbon %s -> %s %s width %.2f cell %d%s\n", Name(key.origin).c_str(),
                   Name(key.destination).c_str(), Category(key.category).c_str(), particle->width, particle->cell,
                   particle->awaitingDestination ? ", awaiting its destination" : "");
    }
    const TradeRouteInstances& instances = display_->Instances();
    std::fprintf(out_, "records: %zu ribbons, %zu markers\n", instances.ribbons.size(), instances.markers.size());
  }

  // The ribbons and markers the last whole frame drew: an indexed,
  // instanced draw of the item's band with one instance per record. True
  // when the ribbons were drawn.
  bool PrintDraws(const sd3d::Recorder& device) {
    const std::vector<FrameDraw> draws =
        LastFrameDraws(device.Entries(mark_), [&device](uint32_t id) { return device.ShaderKernel(id); });
    auto print = [&](const char* what, const RouteRibbonItem* item) -> uint32_t {
      const uint32_t records = item != nullptr ? item->InstanceCount() : 0;
      const uint32_t indices = item != nullptr ? item->IndexCount() : 0;
      uint32_t total = 0;
      const std::string kernels = KernelsOf(
          draws,
          [records, indices](const FrameDraw& d) {
            return records != 0 && d.call == sd3d::Call::DrawIndexedInstanced && d.instances == records &&
                   d.count == indices;
          },
          &total);
      std::fprintf(out_, "%s: %u records of %u indices, %u draws%s%s%s\n", what, records, indices, total,
                   kernels.empty() ? "" : " (", kernels.c_str(), kernels.empty() ? "" : ")");
      return total;
    };
    const uint32_t ribbons = print("ribbons", display_->Arcs());
    print("markers", display_->Segments());
    return ribbons != 0;
  }

  std::string name_;
  SystemAddress address_;
  std::string png_;
  FILE* out_;
  Phase phase_ = Phase::kWalking;
  GalaxyMapLauncher* launcher_ = nullptr;
  GameObjectHandle map_;
  LentMapQueue queues_;
  GalaxyMapUIComponent* ui_ = nullptr;
  GalaxyMapView* view_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  std::string pointing_;
  bool requested_ = false;
  ControlGroupRequestRef controls_;
  TradeRouteDisplayComponent* display_ = nullptr;
  SystemAccess* access_ = nullptr;
  GameObjectHandle character_;
  TradeRouteCacheComponent* cache_ = nullptr;
  uint32_t since_ = 0, changed_ = 0;
  uint64_t mark_ = 0;
  int64_t credits_ = 0, price_ = 0;
  std::string reasons_, why_;
};

int Fail(FILE* err, const std::string& message) {
  std::fprintf(err, "galaxymap: %s\n", message.c_str());
  return 1;
}

}  // namespace trade_route_ui

int RunTradeRoutesInClient(const TradeRun& run, FILE* out, FILE* err) {
  std::string error;
  SystemAddress address;
  if (!FindStandInSystem(run.system, &address, &error)) return trade_route_ui::Fail(err, error);
  std::string picture;
  if (!run.png.empty()) {
    std::error_code failed;
    picture = fs::absolute(run.png, failed).string();
    if (failed) return trade_route_ui::Fail(err, "cannot resolve " + run.png);
  }
  trade_route_ui::TradeDriver driver(run.system, address, picture, out);
  std::string report;
  if (!RunClientInGame([&driver](ClientApplication& client, uint32_t frame, const std::string& state,
                                 std::string* failure) { return driver.Frame(client, frame, state, failure); },
                       &report, &error)) {
    return trade_route_ui::Fail(err, error);
  }
  std::fputs(report.c_str(), out);
  if (!driver.Done()) {
    return trade_route_ui::Fail(
        err, driver.Why().empty() ? "the run ended before the trade data were bought" : driver.Why());
  }
  return 0;
}

}  // namespace galaxy_map_tool
