#include "tools/galaxymap/galaxy_map_ui_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "client/client_application.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/input/control_code.h"
#include "engine/input/input_device.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_value.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxymap/galaxy_map_labels_component.h"
#include "game/galaxymap/galaxy_map_launcher.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_route_plotter.h"
#include "game/galaxymap/galaxy_map_ui_component.h"
#include "game/galaxymap/galaxy_map_view_component.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/map_label_kernels.h"
#include "game/galaxymap/map_line_kernels.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_route_search.h"
#include "game/galaxymap/map_scene_submission.h"
#include "game/galaxymap/map_sprite_kernels.h"
#include "game/galaxymap/star_field_draw.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_route_style.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/plotted_route.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_view.h"
#include "platform/input/sinput_platform.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/app/framework_application.h"
#include "src/core/maths/vector.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"
#include "src/core/window/window_system.h"
#include "tools/clientshots/client_shots.h"
#include "tools/galaxymap/client_session.h"
#include "tools/galaxymap/frame_draws.h"
#include "tools/galaxymap/picture_lines.h"
#include "tools/uitree/ui_value_tree.h"
#include "tools/viewkit/png_picture.h"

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
// The most frames one step may wait for the map to take it.
constexpr uint32_t kStepFrames = 1200;
// Frames drawn with their pixels before the picture is taken, and the
// channel level above which a picture's pixel counts as lit.
constexpr uint32_t kUiPictureFrames = 60;
constexpr uint8_t kUiLitLevel = 24;
// The map's control group.
constexpr const char* kControls = "GalaxyMap";
// The hull the map's runs fly: the stand-in ship with a fuel tank and a fuel
// manager, so its frame shift drive has a jump range the route search uses.
constexpr const char* kJumpHull = "StandInShipJump";
// How far beyond the window's top left corner the pointer goes to point at
// nothing: beyond the 90-pixel reach of a star's pick at the screen's edge.
constexpr int32_t kAwayPixels = 300;
// The stand-in permit set's one region permit ("Stand-In Core", id 1),
// which the stars of the stand-in region around Sol need: a route run's
// commander holds it, so that the route search may use them.
constexpr uint32_t kStandInRegionPermit = 1;
// The vertex kernel of the map's star batches' stand-in effect.
constexpr const char* kStarBatchKernel = "map_star_billboard";
constexpr const char* kPointBatchKernel = "map_point_billboard";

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

SystemAddress AddressOf(const SystemRequestRef* system) {
  return system != nullptr && *system && system->Resolve() ? system->GetAddress() : SystemAddress();
}

// The left mouse button as the mouse reports it: a record on the mouse
// device's buffer, read with the next frame's input. False without a
// buffered mouse.
bool PushLeftButton(bool down, uint32_t sequence) {
  InputDeviceManager* devices = InputDeviceManager::Get();
  auto* mouse = devices != nullptr ? dynamic_cast<DirectInputDevice*>(devices->GetDevice(ControlCode::kSlotMouse << 20))
                                   : nullptr;
  auto* buffered = mouse != nullptr ? dynamic_cast<sinput::BufferedDevice*>(mouse->Native()) : nullptr;
  if (buffered == nullptr) return false;
  buffered->PushRecord({sinput::kMouseButton0, down ? 0x80u : 0u, 0u, sequence, 0u});
  return true;
}

// A text the panel movie shows at `path` ("" when it has none), read once
// the UI's jobs have settled; "" too when they have not within the guard,
// since the movie is theirs while they run.
std::string MovieText(UIMovieInterface* movie, ScaleformManager* manager, const char* path) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (manager != nullptr && manager->HasPendingJobs()) {
    if (std::chrono::steady_clock::now() >= guard) return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  UIMovieView* view = movie != nullptr ? movie->View() : nullptr;
  sui::Value value;
  if (view == nullptr || view->Movie() == nullptr || !view->Movie()->GetVariable(&value, path) || !value.IsString()) {
    return std::string();
  }
  return value.Type() == sui::kValueStringW ? uitree::Utf8Of(value.GetStringW()) : std::string(value.GetString());
}

// Opens the map through the launcher, plays the steps on its panels and
// prints what the map does.
class UiDriver {
 public:
  UiDriver(std::vector<UiStep> steps, std::map<std::string, SystemAddress> places, SystemAddress destination,
           bool hasDestination, std::string png, FILE* out)
      : steps_(std::move(steps)),
        places_(std::move(places)),
        destination_(destination),
        hasDestination_(hasDestination),
        png_(std::move(png)),
        out_(out) {}

  bool Frame(ClientApplication& client, uint32_t frame, const std::string& state, std::string* failure) {
    // Only the picture's frames are pictured: the device's other draws run
    // no kernel.
    if (sd3d::Recorder* device = sd3d::Installed()) {
      device->SetPixelWork(phase_ == Phase::kPicture);
      KeepMark(*device);
    }
    switch (phase_) {
      case Phase::kWalking:
        FlyTheJumpHull(client);
        return state != "InGame" || Enter(client, frame, failure);
      case Phase::kOpening:
        return Open(frame, failure);
      case Phase::kLive:
        return Live(frame);
      case Phase::kPicture:
        return Picture(client, frame, failure);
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
  uint64_t marks_[3] = {0, 0, 0};
  enum class Phase { kWalking, kOpening, kLive, kPicture, kClosing, kDone };

  // The client keeps no job queue provider: the map's octrees are lent
  // one over the application's workers while the map is open.
  bool LendQueues(std::string* failure) { return queues_.Lend(failure); }
  // The map closed as the game closes it; once its object has gone the
  // queue is taken back.
  void Close(uint32_t frame) {
    PrintOctree(frame);
    PrintStarBatches(frame);
    PrintNodes(frame);
    map_ = launcher_->MapObject();
    launcher_->Close();
    controls_ = ControlGroupRequestRef();
    since_ = frame;
    phase_ = Phase::kClosing;
  }
  bool Closing(uint32_t frame) {
    if (GameObject::FromHandle(map_) != nullptr && frame - since_ < kClosingFrames) return true;
    if (GameObject::FromHandle(map_) != nullptr) std::fprintf(out_, "the closed map object is still there\n");
    map_.Reset();
    queues_.TakeBack();
    phase_ = Phase::kDone;
    return false;
  }

  // Until the character has a ship: the ship it starts in is the jump hull.
  void FlyTheJumpHull(ClientApplication& client) {
    GameObject* root = GameObject::FromHandle(client.GetRootObject());
    const auto* players = root != nullptr ? root->ProvideInterface<IPlayerService>() : nullptr;
    const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
    auto* player = character.IsGoingLiveOrLater() ? character.GetInterface<IPlayerCharacter>() : nullptr;
    if (player != nullptr && !player->GetCurrentShip().IsSet())
      player->SetStartingShip(oStringA(kJumpHull), oStringA());
  }

  bool Enter(ClientApplication& client, uint32_t frame, std::string* failure) {
    GameObject* root = GameObject::FromHandle(client.GetRootObject());
    launcher_ = root != nullptr ? dynamic_cast<GalaxyMapLauncher*>(root->ProvideInterface<IRootGalaxyMap>()) : nullptr;
    if (launcher_ == nullptr) {
      *failure = "the game's root has no galaxy map launcher";
      return false;
    }
    if (!LendQueues(failure)) return false;
    // The map's controls run while it is open, as the game's map state
    // asks for them.
    if (auto* input = root->ProvideInterface<IInputManager>()) controls_ = input->RequestGroupEnabled(kControls, 2);
    if (auto* ui = root->ProvideInterface<IUserInterface>()) manager_ = ui->Manager();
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
      graphics_ = object != nullptr ? object->ProvideInterface<IGraphicsManager>() : nullptr;
      if (ui_ == nullptr || view_ == nullptr) {
        *failure = "the live map has no panels or no view";
        return false;
      }
      PrintShip(frame);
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

  bool Live(uint32_t frame) {
    const bool routeDataSent = PrintCalls(frame);
    if (routeDataSent) PrintRouteData(frame);
    PrintPopup(frame);
    PrintCamera(frame);
    PrintSelection(frame);
    PrintSearch(frame);
    PrintJumpRange(frame);
    const bool routeDone = PrintRoute(frame);
    if (!routeDone) routeOpenAt_ = frame;
    if (next_ < steps_.size()) {
      if (frame >= resumeAt_) {
        const UiStep& step = steps_[next_];
        if (stepFrames_ == 0) std::fprintf(out_, "{\"frame\":%u,\"step\":%s}\n", frame, Json(StepText(step)).c_str());
        std::string waiting;
        if (Play(step, frame, &waiting)) {
          ++next_;
          stepFrames_ = 0;
          stage_ = 0;
        } else if (++stepFrames_ >= kStepFrames) {
          why_ = "step " + std::to_string(next_ + 1) + " (" + StepText(step) + ") did not take in " +
                 std::to_string(kStepFrames) + " frames: " + waiting;
          Close(frame);
          return true;
        }
      }
      // A wait that ends the script is waited out too.
      lastStepAt_ = std::max(frame, resumeAt_);
    } else if (frame >= lastStepAt_ && (!hasDestination_ || routeDone) &&
               frame - std::max(lastStepAt_, hasDestination_ ? routeOpenAt_ : 0u) >= kAfterSteps) {
      done_ = true;
      if (png_.empty()) {
        Close(frame);
      } else {
        since_ = frame;
        phase_ = Phase::kPicture;
      }
    }
    if (phase_ == Phase::kLive && frame - since_ >= kLiveFrames) {
      why_ = !hasDestination_ ? "the steps did not end"
             : routeDone      ? "the run reached its frame limit after the route ended"
                              : "the plotted route did not end at the route's system";
      Close(frame);
    }
    return true;
  }

  // The map drawn with its pixels for a few frames, then the back buffer
  // written as the picture; what it shows is printed: its size, how many of
  // its pixels are lit, and whether the selected system's place on the
  // screen is lit (none selected: its place is "none").
  bool Picture(ClientApplication& client, uint32_t frame, std::string* failure) {
    PrintCalls(frame);
    // The device's log from two frames before the picture holds the last
    // whole frame's draws.
    sd3d::Recorder* device = sd3d::Installed();
    if (frame - since_ == kUiPictureFrames - 2 && device != nullptr) mark_ = device->Mark();
    if (frame - since_ < kUiPictureFrames) return true;
    if (!ClientShots::WriteBackBuffer(client, png_, failure)) return false;
    if (device != nullptr) {
      const std::vector<FrameDraw> draws =
          LastFrameDraws(device->Entries(mark_), [device](uint32_t id) { return device->ShaderKernel(id); });
      uint32_t total = 0;
      const std::string kernels = KernelsOf(
          draws, [](const FrameDraw&) { return true; }, &total);
      std::fprintf(out_, "the last frame's draws: %u (%s)\n", total, kernels.c_str());
      PrintLabels(draws, CountLabelDraws(*device));
    }
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(png_, &width, &height);
    if (rgba.size() < size_t{width} * height * 4u) {
      *failure = "the picture " + png_ + " cannot be read back";
      return false;
    }
    const auto lit = [&](size_t i) {
      return rgba[i] > kUiLitLevel || rgba[i + 1] > kUiLitLevel || rgba[i + 2] > kUiLitLevel;
    };
    size_t count = 0;
    for (size_t i = 0; i + 3 < size_t{width} * height * 4u; i += 4) count += lit(i) ? 1 : 0;
    std::string selected = "none";
    const SystemRequestRef* system = view_->GetSelectedSystem();
    oVector4 screen;
    if (system != nullptr && *system && system->Resolve() && graphics_ != nullptr &&
        graphics_->ProjectToScreenWithView(system->GetPosition(), 0, &screen)) {
      // The star's sprite covers its centre pixel and those beside it.
      const int32_t cx = static_cast<int32_t>(std::lround(screen.x()));
      const int32_t cy = static_cast<int32_t>(height) - 1 - static_cast<int32_t>(std::lround(screen.y()));
      bool any = false;
      for (int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
          if (x >= 0 && y >= 0 && x < static_cast<int32_t>(width) && y < static_cast<int32_t>(height)) {
            any = any || lit((size_t{static_cast<uint32_t>(y)} * width + static_cast<uint32_t>(x)) * 4u);
          }
        }
      }
      selected = std::string(any ? "lit" : "dark") + " at (" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
    }
    std::fprintf(out_, "picture %s: %ux%u, %zu pixels lit, the selected system %s\n", png_.c_str(), width, height,
                 count, selected.c_str());
    PrintLinePixels(rgba, width, height);
    PrintDarkness(width, height, lit);
    Close(frame);
    return true;
  }

  // Where `place` lies on the picture (x right, y down from the top left);
  // false when it lies behind the eye.
  bool PicturePlace(const oVector4& place, uint32_t height, float at[2]) const {
    oVector4 screen;
    if (!graphics_->ProjectToScreenWithView(oVector4(place.x(), place.y(), place.z(), 1.0f), 0, &screen)) return false;
    at[0] = screen.x();
    at[1] = static_cast<float>(height) - 1.0f - screen.y();
    return true;
  }

  // A line between two map places as it shows on the picture: an end behind
  // the eye is brought along the line to just before the eye's plane, as
  // the line kernel does; false when both ends lie behind it.
  bool PictureLine(const oVector4& from, const oVector4& to, uint32_t height, PictureSegment* out) const {
    const bool a = PicturePlace(from, height, out->from), b = PicturePlace(to, height, out->to);
    if (a == b) return a;
    oVector4 front = a ? from : to, behind = a ? to : from;
    for (int i = 0; i < 40; ++i) {
      const oVector4 middle = (front + behind) * 0.5f;
      float at[2];
      (PicturePlace(middle, height, at) ? front : behind) = middle;
    }
    return PicturePlace(front, height, a ? out->to : out->from);
  }

  // How dark the picture is beside what the map draws on it: the pixels
  // near the grid lines of the view's last drawing (within half a line's
  // width and 1 pixel) are counted apart, and of the rest the share lit;
  // and of the view's drawn stars whose places lie on the picture the share
  // whose place is lit.
  template <typename Lit>
  void PrintDarkness(uint32_t width, uint32_t height, const Lit& lit) const {
    const auto* renderer =
        dynamic_cast<const GalaxyMapRenderer*>(launcher_->MapObject().GetInterface<IGalaxyMapRenderer>());
    if (renderer == nullptr || graphics_ == nullptr) return;
    const GalaxyMapRenderer::ViewDrawing& drawing = renderer->LastViewDrawing();
    std::vector<uint8_t> grid(size_t{width} * height, 0);
    for (const map_scene::GridSegment& line : drawing.grid) {
      PictureSegment on;
      if (PictureLine(line.start, line.end, height, &on))
        MarkNearSegment(&grid, width, height, on, 0.5f * line.width + 1.0f);
    }
    size_t onGrid = 0, offGridLit = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      if (grid[i] != 0) {
        ++onGrid;
      } else {
        offGridLit += lit(i * 4u) ? 1 : 0;
      }
    }
    size_t stars = 0, starsLit = 0;
    for (const auto* list : {&drawing.stars.nearStars, &drawing.stars.farStars}) {
      for (const star_field::StarSprite& star : *list) {
        float at[2];
        if (!PicturePlace(star.position, height, at)) continue;
        const int32_t cx = static_cast<int32_t>(std::lround(at[0])), cy = static_cast<int32_t>(std::lround(at[1]));
        if (cx < 1 || cy < 1 || cx + 1 >= static_cast<int32_t>(width) || cy + 1 >= static_cast<int32_t>(height))
          continue;
        ++stars;
        bool any = false;
        for (int32_t y = cy - 1; y <= cy + 1; ++y) {
          for (int32_t x = cx - 1; x <= cx + 1; ++x) {
            any = any || lit((size_t{static_cast<uint32_t>(y)} * width + static_cast<uint32_t>(x)) * 4u);
          }
        }
        starsLit += any ? 1 : 0;
      }
    }
    const size_t offGrid = grid.size() - onGrid;
    std::fprintf(out_,
                 "stars on dark: %zu%% of the %zu pixels off the grid lit (the grid's %zu lines %zu), %zu%% of the "
                 "%zu stars on the picture lit\n",
                 offGrid > 0 ? offGridLit * 100 / offGrid : 0, offGrid, drawing.grid.size(), onGrid,
                 stars > 0 ? starsLit * 100 / stars : 0, stars);
  }

  // Where the route plotter's lines project in the picture, whether their
  // style's colour shows there: each plotted leg looked at in 7 places
  // (12 pixels clear of its stars), each search link at its middle, a
  // place matching with a pixel of the style's hue within 2 pixels.
  void PrintLinePixels(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) const {
    const std::vector<RouteSegment>* segments = plotter_ != nullptr ? plotter_->DrawnSegments() : nullptr;
    const auto* styles = launcher_->MapObject().GetInterface<IGalaxyMapRouteStyle>();
    if (segments == nullptr || graphics_ == nullptr || styles == nullptr) return;
    std::string legs;
    uint32_t links = 0, linksMatched = 0;
    for (const RouteSegment& s : *segments) {
      if (s.kind < 0 || s.kind >= RouteSegment::kKinds) continue;
      oVector4 a, b;
      if (!graphics_->ProjectToScreenWithView(oVector4(s.from[0], s.from[1], s.from[2], 1.0f), 0, &a) ||
          !graphics_->ProjectToScreenWithView(oVector4(s.to[0], s.to[1], s.to[2], 1.0f), 0, &b)) {
        continue;
      }
      const float top = static_cast<float>(height) - 1.0f;
      const PictureSegment on{{a.x(), top - a.y()}, {b.x(), top - b.y()}};
      const oVector4 style = styles->RouteColour(s.kind);
      const float colour[3] = {style.x(), style.y(), style.z()};
      const bool leg = s.kind == RouteSegment::kRouteWithinFuel || s.kind == RouteSegment::kRouteBeyondFuel;
      const LineSamples seen = leg ? SampleLine(rgba, width, height, on, colour, 7, 12.0f, 2)
                                   : SampleLine(rgba, width, height, on, colour, 1, 6.0f, 2);
      if (!leg) {
        links += seen.samples;
        linksMatched += seen.matched;
        continue;
      }
      char text[160];
      std::snprintf(
          text, sizeof text, "%s{\"kind\":%d,\"from\":[%.0f,%.0f],\"to\":[%.0f,%.0f],\"samples\":%u,\"matched\":%u}",
          legs.empty() ? "" : ",", s.kind, on.from[0], on.from[1], on.to[0], on.to[1], seen.samples, seen.matched);
      legs += text;
    }
    std::fprintf(out_, "{\"routePixels\":[%s]}\n{\"searchPixels\":{\"links\":%u,\"matched\":%u}}\n", legs.c_str(),
                 links, linksMatched);
  }

  // The player's ship as the map reads it: its object, whether it offers a
  // frame shift drive and a fuel manager, the drive's current and largest
  // jump range and the fuel it sees (the map's route search takes the
  // range the panel was given).
  void PrintShip(uint32_t frame) {
    GameObject* map = GameObject::FromHandle(launcher_->MapObject());
    const auto* players = map != nullptr ? map->ProvideInterface<IPlayerService>() : nullptr;
    const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
    const auto* player = character.GetInterface<IPlayerCharacter>();
    const GameObjectHandle ship = player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
    const auto* drive = ship.GetInterface<IFrameShiftDrive>();
    const auto* fuel = ship.GetInterface<IFuelManager>();
    std::fprintf(out_,
                 "{\"frame\":%u,\"ship\":{\"object\":%s,\"drive\":%s,\"fuelManager\":%s,\"range\":%.3f,"
                 "\"maxRange\":%.3f,\"fuel\":%.3f}}\n",
                 frame, Json(ship.GetDebugName().Text()).c_str(), drive != nullptr ? "true" : "false",
                 fuel != nullptr ? "true" : "false", drive != nullptr ? drive->GetCurrentRange() : 0.0f,
                 drive != nullptr ? drive->GetMaxRange() : 0.0f, drive != nullptr ? drive->GetFuelLevel() : 0.0f);
  }

  static std::string StepText(const UiStep& step) {
    std::string text = step.verb;
    if (step.verb == "find" || step.verb == "point" || step.verb == "reached") text += " " + step.text;
    if (step.verb == "button" || step.verb == "wait") text += " " + std::to_string(step.a);
    if (step.verb == "option") text += " " + std::to_string(step.a) + " " + std::to_string(step.b);
    if (step.verb == "survey") text += " " + step.text + " " + step.list;
    if (step.verb == "cargo") {
      char number[32];
      std::snprintf(number, sizeof number, " %g", step.x);
      text += number;
    }
    return text;
  }

  // The panel movie sends the message as the player's use of the panels
  // does: through its script method, to the map's listener.
  bool SendMessage(const char* message, std::initializer_list<UIValueRef> values, std::string* waiting) {
    UIMovieInterface* movie = ui_->Movie();
    if (movie == nullptr) {
      *waiting = "the panel movie is not open";
      return false;
    }
    if (!SendPanelMessage(movie, message, values)) {
      *waiting = "the panel movie refused the message";
      return false;
    }
    return true;
  }

  // True once the step has taken; else *waiting says what it waits for.
  bool Play(const UiStep& step, uint32_t frame, std::string* waiting) {
    if (step.verb == "find") {
      return SendMessage("FindSystem", {UIValue::MakeText(step.text.c_str()), UIValue::MakeBool(true)}, waiting);
    }
    if (step.verb == "button") {
      if (!Offers(step.a)) {
        *waiting = "the popup does not offer button " + std::to_string(step.a);
        return false;
      }
      return SendMessage("OnSelectSystemInfoBtn", {UIValue::MakeInt(step.a)}, waiting);
    }
    if (step.verb == "option") {
      return SendMessage("ButtonStateChanged", {UIValue::MakeInt(step.a), UIValue::MakeInt(step.b)}, waiting);
    }
    if (step.verb == "exit") return SendMessage("Exit", {}, waiting);
    if (step.verb == "cargo") return Cargo(step.x, waiting);
    if (step.verb == "wait") {
      resumeAt_ = frame + static_cast<uint32_t>(step.a);
      return true;
    }
    if (step.verb == "point") return Point(step.text, waiting);
    if (step.verb == "reached") return Reached(step.text, waiting);
    if (step.verb == "away") return Away(waiting);
    if (step.verb == "click") return Click(waiting);
    if (step.verb == "survey") return Survey(step, waiting);
    *waiting = "an unknown step";
    return false;
  }

  // The map's route search has reached the system.
  bool Reached(const std::string& name, std::string* waiting) const {
    const auto place = places_.find(name);
    if (plotter_ != nullptr && place != places_.end() && plotter_->IsReached(place->second)) return true;
    *waiting = "the route search did not reach \"" + name + "\"";
    return false;
  }

  // The slider's message sent, then taken once the panels' jump range has
  // changed: the route search starts again with it.
  bool Cargo(float tonnes, std::string* waiting) {
    if (stage_ == 0) {
      if (!SendMessage("CargoSliderChanged", {UIValue::MakeFloat(tonnes)}, waiting)) return false;
      rangeBefore_ = ui_->GetJumpRange();
      stage_ = 1;
    }
    *waiting = "the panels' jump range did not change";
    return ui_->GetJumpRange() != rangeBefore_;
  }

  // The popup is shown with the button, which may be pressed.
  bool Offers(int32_t id) const {
    if (!ui_->IsInfoPopupShown()) return false;
    const std::vector<map_panels::PopupButton>& buttons = ui_->PopupButtons();
    return std::any_of(buttons.begin(), buttons.end(),
                       [id](const map_panels::PopupButton& b) { return b.id == id && b.selectable; });
  }

  // The pointer follows the system's place on the screen until the map
  // hovers it.
  bool Point(const std::string& name, std::string* waiting) {
    const auto place = places_.find(name);
    const SystemAddress address = place != places_.end() ? place->second : SystemAddress();
    if (AddressOf(view_->GetHoveredSystem()) == address && !address.IsNull()) return true;
    SystemRequestRef system = access_ != nullptr ? access_->GetSystem(address) : SystemRequestRef();
    oVector4 screen;
    if (!system || !system.Resolve()) {
      *waiting = "\"" + name + "\" is not known to the map yet";
    } else if (graphics_ == nullptr || !graphics_->ProjectToScreenWithView(system.GetPosition(), 0, &screen)) {
      *waiting = "\"" + name + "\" is not on the screen";
    } else if (!MovePointer(screen.x(), static_cast<float>(graphics_->GetOutputHeight()) - screen.y())) {
      *waiting = "no window for the pointer";
    } else {
      char text[128];
      std::snprintf(text, sizeof text,
                    "the pointer at (%.3f, %.3f), the system's place in the map's view, does not hover it", screen.x(),
                    screen.y());
      *waiting = text;
    }
    return false;
  }

  // The pointer off the map's screen, farther beyond its edges than any
  // shown star's pick circle reaches (the view shows only the stars inside
  // its frustum), taken once the map, at rest, has picked with it there on
  // two frames running: the first may have picked before the pointer moved.
  bool Away(std::string* waiting) {
    auto* view = dynamic_cast<GalaxyMapViewComponent*>(view_);
    GalaxyMapSelection* selection = view != nullptr ? view->Selection() : nullptr;
    const auto* camera = launcher_->MapObject().GetInterface<IGalaxyMapCamera>();
    if (selection == nullptr || camera == nullptr) {
      *waiting = "the map's view has no selection or no camera";
      return false;
    }
    if (!MovePointer(-kAwayPixels, -kAwayPixels)) {
      *waiting = "no window for the pointer";
      return false;
    }
    int32_t x = 0, y = 0;
    view->GetPointerPosition(&x, &y);
    const bool there = x == -kAwayPixels && y == -kAwayPixels;
    if (!there || camera->IsMoving() || selection->PointerPicked()) {
      stage_ = 0;
      *waiting = !there ? "the map did not take the pointer off its screen"
                 : camera->IsMoving()
                     ? "the camera did not come to rest"
                     : "the map picked \"" + NameOf(&selection->PointerPicked()) + "\" with the pointer off its screen";
      return false;
    }
    *waiting = "the map did not pick with the pointer off its screen";
    return ++stage_ >= 2;
  }

  // The left button pressed, then let go once the map holds the press:
  // a click where the pointer is.
  bool Click(std::string* waiting) {
    switch (stage_) {
      case 0:
        if (!PushLeftButton(true, ++sequence_)) {
          *waiting = "no buffered mouse";
          return false;
        }
        stage_ = 1;
        *waiting = "the map did not take the press";
        return false;
      case 1:
        if (!view_->IsPointerHeld()) {
          *waiting = "the map did not take the press";
          return false;
        }
        PushLeftButton(false, ++sequence_);
        stage_ = 2;
        *waiting = "the map did not take the release";
        return false;
      default:
        *waiting = "the map did not take the release";
        return !view_->IsPointerHeld();
    }
  }

  // A system of the map by its name.
  SystemRequestRef SystemNamed(const std::string& name) const {
    GameObject* object = GameObject::FromHandle(launcher_->MapObject());
    auto* regions = object != nullptr ? object->ProvideInterface<IGalacticRegion>() : nullptr;
    if (regions == nullptr || access_ == nullptr) return SystemRequestRef();
    const SystemAddress address = regions->FindSystemByName(name.c_str(), true);
    return address.IsNull() ? SystemRequestRef() : access_->GetSystem(address);
  }

  // Started once (its list read and its systems named), then waited on
  // until it has written its file, which is moved to the step's file.
  bool Survey(const UiStep& step, std::string* waiting) {
    auto* view = dynamic_cast<GalaxyMapViewComponent*>(view_);
    if (view == nullptr) {
      *waiting = "the map's view cannot survey";
      return false;
    }
    const std::string written = step.out + ".part";
    if (stage_ == 0) {
      std::ifstream list(step.list);
      if (!list) {
        *waiting = "cannot read " + step.list;
        return false;
      }
      std::error_code ignored;
      std::filesystem::remove(written, ignored);
      std::string line;
      if (step.text == "paths") {
        std::vector<GalaxyMapViewComponent::SystemPair> pairs;
        while (std::getline(list, line)) {
          const size_t arrow = line.find(" -> ");
          if (arrow == std::string::npos) continue;
          pairs.emplace_back(SystemNamed(Trimmed(line.substr(0, arrow))), SystemNamed(Trimmed(line.substr(arrow + 4))));
        }
        // The survey writes its fixed file name into the folder given.
        surveyFolder_ = std::filesystem::path(written).parent_path().string();
        view->StartPathSurvey(std::move(pairs), step.y, step.x,
                              oStringA((surveyFolder_.empty() ? std::string() : surveyFolder_ + "/").c_str()));
      } else {
        std::vector<SystemRequestRef> systems;
        while (std::getline(list, line)) {
          if (!Trimmed(line).empty()) systems.push_back(SystemNamed(Trimmed(line)));
        }
        bool started = false;
        if (step.text == "economy") {
          started = view->StartEconomySurvey(std::move(systems), oStringA(written.c_str()));
        } else if (!systems.empty() && systems.front() && systems.front().Resolve()) {
          // The stars within the sphere around the list's first system.
          GalaxyMapViewComponent::InkBlotRegion region;
          region.centre = systems.front().GetPosition();
          region.radius = step.y;
          started =
              view->StartInkBlot(oStringA(written.c_str()), step.x, static_cast<uint32_t>(step.a), false, &region);
        }
        if (!started) {
          *waiting = "the survey cannot write " + written;
          return false;
        }
      }
      stage_ = 1;
      *waiting = "the survey did not end";
      return false;
    }
    const bool running = step.text == "paths"     ? view->IsPathSurveyRunning()
                         : step.text == "economy" ? view->IsEconomySurveyRunning()
                                                  : view->IsInkBlotRunning();
    if (running) {
      *waiting = "the survey did not end";
      return false;
    }
    const std::string from =
        step.text == "paths" ? (std::filesystem::path(surveyFolder_) / GalaxyMapViewComponent::kPathSurveyFile).string()
                             : written;
    std::error_code failed;
    std::filesystem::rename(from, step.out, failed);
    if (failed) {
      *waiting = "the survey wrote no " + from;
      return false;
    }
    std::fprintf(out_, "{\"survey\":%s,\"file\":%s}\n", Json(step.text).c_str(), Json(step.out).c_str());
    return true;
  }

  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
  }

  // True when the frame's calls sent the route's ends.
  bool PrintCalls(uint32_t frame) {
    bool routeData = false;
    for (const std::string& text : calls.Texts(0, {sui::Entry::Kit})) {
      if (text.rfind("trace(", 0) != 0 || text.find("GalaxyMapUI.") == std::string::npos) continue;
      std::fprintf(out_, "{\"frame\":%u,\"call\":%s}\n", frame, Json(text).c_str());
      if (text.find("GalaxyMapUI.SetRouteData\"") != std::string::npos) routeData = true;
    }
    calls.ClearLog();
    return routeData;
  }

  // The route's two ends as the panel shows them.
  void PrintRouteData(uint32_t frame) {
    UIMovieInterface* movie = ui_->Movie();
    const std::string current = MovieText(movie, manager_, "_root.panel.origin.text");
    const std::string destination = MovieText(movie, manager_, "_root.panel.destination.text");
    std::fprintf(out_, "{\"frame\":%u,\"routeData\":{\"current\":%s,\"destination\":%s}}\n", frame,
                 Json(current).c_str(), Json(destination).c_str());
  }

  // The popup when it is shown or changes, and when it goes.
  void PrintPopup(uint32_t frame) {
    std::string line = "null";
    if (ui_->IsInfoPopupShown()) {
      line = "{\"name\":" + Json(ui_->PopupName().Text()) + ",\"info\":" + Json(ui_->PopupInfo().Text()) +
             ",\"buttons\":[";
      bool first = true;
      for (const map_panels::PopupButton& button : ui_->PopupButtons()) {
        line += std::string(first ? "" : ",") + "{\"id\":" + std::to_string(button.id) +
                ",\"icon\":" + Json(button.icon) + ",\"label\":" + Json(button.label.Text()) +
                ",\"selectable\":" + (button.selectable ? "true" : "false") + "}";
        first = false;
      }
      line += "]}";
    }
    if (line == popup_) return;
    popup_ = line;
    std::fprintf(out_, "{\"frame\":%u,\"popup\":%s}\n", frame, line.c_str());
  }

  // Where the camera has come to rest, each time it does.
  void PrintCamera(uint32_t frame) {
    const auto* camera = launcher_->MapObject().GetInterface<IGalaxyMapCamera>();
    const bool moving = camera != nullptr && camera->IsMoving();
    if (camera == nullptr || moving == cameraMoving_) return;
    cameraMoving_ = moving;
    if (moving) return;
    const oVector4 focus = camera->CurrentFocus();
    // The map camera's eye, the eye the view took from its camera stack
    // (the map camera after the stack's pass), and where the focus lies on
    // the screen through the graphics view 0 (pixels from the bottom left;
    // off screen: none).
    oMatrix44 eye = oMatrix44::Identity(), taken = oMatrix44::Identity();
    camera->GetTransform(&eye);
    view_->GetMapCamera(&taken);
    oVector4 screen;
    char onScreen[64] = "null";
    if (graphics_ != nullptr && graphics_->ProjectToScreenWithView(focus, 0, &screen)) {
      std::snprintf(onScreen, sizeof onScreen, "[%.1f,%.1f]", screen.x(), screen.y());
    }
    std::fprintf(out_,
                 "{\"frame\":%u,\"camera\":{\"focus\":[%.1f,%.1f,%.1f],\"distance\":%.1f,\"eye\":[%.1f,%.1f,%.1f],"
                 "\"viewEye\":[%.1f,%.1f,%.1f],\"focusOnScreen\":%s}}\n",
                 frame, focus.x(), focus.y(), focus.z(), camera->CurrentDistance(), eye.translation.x(),
                 eye.translation.y(), eye.translation.z(), taken.translation.x(), taken.translation.y(),
                 taken.translation.z(), onScreen);
  }

  // The renderer's octree as the map closes: its nodes, those generated,
  // its points and those the view gave a weight (the stars the pointer can
  // pick).
  void PrintOctree(uint32_t frame) {
    auto* renderer = launcher_->MapObject().GetInterface<IGalaxyMapRenderer>();
    GalaxyOctree* octree = renderer != nullptr ? renderer->Octree() : nullptr;
    if (octree == nullptr) return;
    size_t generated = 0, points = 0, weighted = 0;
    octree->Lock().LockShared();
    for (const GalaxyOctreeNode* node : octree->Nodes()) {
      generated += node->state.load(std::memory_order_acquire) == GalaxyOctreeNode::kGenerated;
      points += node->points.size();
      for (const OctreePointEntry& entry : node->points) weighted += entry.weight > 0.0f;
    }
    const size_t nodes = octree->Nodes().size();
    octree->Lock().UnlockShared();
    std::fprintf(out_, "{\"frame\":%u,\"octree\":{\"nodes\":%zu,\"generated\":%zu,\"points\":%zu,\"weighted\":%zu}}\n",
                 frame, nodes, generated, points, weighted);
  }

  // The last whole frame's draws of the label kernel, by where they went:
  // into the view's picture pass (the targets the map's star batch draws
  // into), with and without the label movie's render texture bound in the
  // pixel stage's slot 0, and into any other targets.
  struct LabelDraws {
    uint32_t textured = 0, untextured = 0, elsewhere = 0;
  };
  LabelDraws CountLabelDraws(const sd3d::Recorder& device) const {
    const std::vector<sd3d::LogEntry> entries = device.Entries(mark_);
    size_t presents[2] = {entries.size(), entries.size()};
    for (size_t i = entries.size(); i-- > 0 && presents[0] == entries.size();) {
      if (entries[i].call != sd3d::Call::Present) continue;
      (presents[1] == entries.size() ? presents[1] : presents[0]) = i;
    }
    const auto isDraw = [](sd3d::Call call) {
      return call == sd3d::Call::Draw || call == sd3d::Call::DrawIndexed || call == sd3d::Call::DrawInstanced ||
             call == sd3d::Call::DrawIndexedInstanced;
    };
    // The label movie's render texture as slot 0 names it ("0=srv#N"); none
    // while the movie has no texture.
    std::string movieView;
    const o3dTexture* movie =
        manager_ != nullptr ? manager_->NamedResources().TextureOf(oSymbol(oStringA(GalaxyMapLabelsComponent::kMovie)))
                            : nullptr;
    if (movie != nullptr && movie->View() != nullptr) movieView = "[0=" + movie->View()->Label();
    const auto holdsMovie = [&movieView](const std::string& text) {
      const size_t at = movieView.empty() ? std::string::npos : text.find(movieView);
      if (at == std::string::npos || at + movieView.size() >= text.size()) return false;
      const char next = text[at + movieView.size()];
      return next == ',' || next == ']';
    };
    // Each label draw with its targets and whether slot 0 held the movie's
    // texture.
    struct Drawn {
      std::string targets;
      bool textured;
    };
    std::vector<Drawn> labels;
    std::string picture;
    std::map<uint32_t, std::string> kernels, targets;
    std::map<uint32_t, bool> textured;
    for (size_t i = 0; i < presents[1]; ++i) {
      const sd3d::LogEntry& e = entries[i];
      if (e.call == sd3d::Call::VSSetShader)
        kernels[e.context] = e.objects.empty() ? "" : device.ShaderKernel(e.objects[0]);
      if (e.call == sd3d::Call::OMSetRenderTargets) targets[e.context] = e.text;
      // Only a call whose range starts at slot 0 changes what slot 0 holds.
      if (e.call == sd3d::Call::PSSetShaderResources && e.text.rfind("PSSetShaderResources(0,", 0) == 0) {
        textured[e.context] = holdsMovie(e.text);
      }
      if (!isDraw(e.call) || i <= presents[0]) continue;
      if (kernels[e.context] == kStarBatchKernel) picture = targets[e.context];
      if (kernels[e.context] == map_label_kernels::kName) labels.push_back({targets[e.context], textured[e.context]});
    }
    LabelDraws count;
    for (const Drawn& d : labels) {
      if (picture.empty() || d.targets != picture) {
        ++count.elsewhere;
      } else {
        ++(d.textured ? count.textured : count.untextured);
      }
    }
    return count;
  }

  // The map's name labels shown, by kind, with their models, and the last
  // frame's draws of the label effect's kernel: all, and in the picture pass
  // those textured and not, and those elsewhere.
  void PrintLabels(const std::vector<FrameDraw>& draws, const LabelDraws& where) {
    const auto* labels =
        dynamic_cast<const GalaxyMapLabelsComponent*>(GameObject::FromHandle(launcher_->MapObject()) != nullptr
                                                          ? launcher_->MapObject().GetInterface<IGalaxyMapLabels>()
                                                          : nullptr);
    if (labels == nullptr) return;
    uint32_t shown[3] = {0, 0, 0}, models = 0, drawn = 0;
    for (const auto& label : labels->Labels()) {
      if (label->instance != nullptr) ++models;
      if (label->visible && label->kind >= 0 && label->kind < 3) ++shown[label->kind];
    }
    for (const FrameDraw& d : draws) drawn += d.kernel == map_label_kernels::kName ? 1 : 0;
    std::fprintf(out_,
                 "{\"labels\":{\"stars\":%u,\"regions\":%u,\"grid\":%u,\"models\":%u,\"draws\":%u,"
                 "\"textured\":%u,\"untextured\":%u,\"elsewhere\":%u}}\n",
                 shown[map_labels::kStar], shown[map_labels::kRegion], shown[map_labels::kGrid], models, drawn,
                 where.textured, where.untextured, where.elsewhere);
  }

  // The device's log from three frames back: it holds the whole last frame.
  void KeepMark(const sd3d::Recorder& device) {
    marks_[0] = marks_[1];
    marks_[1] = marks_[2];
    marks_[2] = device.Mark();
  }
  // The last frame's draws of the map's star batches on the recording
  // device (the vertex kernel of their effect) and the instances they drew.
  void PrintStarBatches(uint32_t frame) {
    const sd3d::Recorder* device = sd3d::Installed();
    if (device == nullptr) return;
    const std::vector<FrameDraw> draws =
        LastFrameDraws(device->Entries(marks_[0]), [device](uint32_t id) { return device->ShaderKernel(id); });
    uint32_t count = 0, instances = 0;
    for (const FrameDraw& d : draws) {
      if (d.kernel != kStarBatchKernel) continue;
      ++count;
      instances += d.instances;
    }
    std::fprintf(out_, "{\"frame\":%u,\"starBatches\":{\"draws\":%u,\"instances\":%u}}\n", frame, count, instances);
  }

  // The renderer's fixed nodes the last frame handed to the view: how many,
  // the points of the massive stars' and the Milky Way's point batches
  // among them, and the last frame's draws of the point kernel on the
  // recording device with the instances they drew.
  void PrintNodes(uint32_t frame) {
    auto* renderer = dynamic_cast<GalaxyMapRenderer*>(launcher_->MapObject().GetInterface<IGalaxyMapRenderer>());
    const sd3d::Recorder* device = sd3d::Installed();
    if (renderer == nullptr || device == nullptr) return;
    const std::vector<MapRenderItem*>& handed = renderer->LastSubmittedNodes();
    size_t points[GalaxyMapRenderer::kPointBatches] = {};
    for (uint32_t i = 0; i < GalaxyMapRenderer::kPointBatches; ++i) {
      BillboardListItem* batch = renderer->PointBatchOf(i);
      if (batch == nullptr || std::find(handed.begin(), handed.end(), batch) == handed.end()) continue;
      points[i] = batch->List(false).size() + batch->List(true).size();
    }
    const std::vector<FrameDraw> draws =
        LastFrameDraws(device->Entries(marks_[0]), [device](uint32_t id) { return device->ShaderKernel(id); });
    uint32_t count = 0, instances = 0;
    for (const FrameDraw& d : draws) {
      if (d.kernel != kPointBatchKernel) continue;
      ++count;
      instances += d.instances;
    }
    std::fprintf(out_,
                 "{\"frame\":%u,\"nodes\":{\"handed\":%zu,\"massiveStars\":%zu,\"milkyWayA\":%zu,"
                 "\"milkyWayB\":%zu,\"pointDraws\":%u,\"pointInstances\":%u}}\n",
                 frame, handed.size(), points[GalaxyMapRenderer::kMassiveStarBatch],
                 points[GalaxyMapRenderer::kMilkyWayBatchA], points[GalaxyMapRenderer::kMilkyWayBatchB], count,
                 instances);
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

  // The panels' jump range (the route search's) when it changes.
  void PrintJumpRange(uint32_t frame) {
    const float range = ui_->GetJumpRange();
    if (range == jumpRange_) return;
    jumpRange_ = range;
    std::fprintf(out_, "{\"frame\":%u,\"jumpRange\":%.3f}\n", frame, range);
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
  std::map<std::string, SystemAddress> places_;
  SystemAddress destination_;
  bool hasDestination_;
  std::string png_;
  uint64_t mark_ = 0;
  FILE* out_;
  Phase phase_ = Phase::kWalking;
  GalaxyMapLauncher* launcher_ = nullptr;
  GameObjectHandle map_;
  LentMapQueue queues_;
  GalaxyMapUIComponent* ui_ = nullptr;
  GalaxyMapView* view_ = nullptr;
  GalaxyMapRoutePlotter* plotter_ = nullptr;
  SystemAccess* access_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  ScaleformManager* manager_ = nullptr;
  ControlGroupRequestRef controls_;
  uint32_t since_ = 0, changed_ = 0, resumeAt_ = 0, lastStepAt_ = 0, stepFrames_ = 0, stage_ = 0;
  // The last frame the plotted route did not end at the route's system.
  uint32_t routeOpenAt_ = 0;
  // Far above the scripted devices' own sequence numbers.
  uint32_t sequence_ = 0x40000000u;
  size_t next_ = 0, reached_ = 0, settled_ = 0;
  float jumpRange_ = -1.0f, rangeBefore_ = 0.0f;
  std::string reasons_, why_, pointed_, selected_, popup_ = "null";
  std::list<SystemAddress> route_;
  bool done_ = false;
  std::string surveyFolder_;
  // Taken as moving at first, so that the camera's first rest is printed.
  bool cameraMoving_ = true;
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
    if (step.verb == "find" || step.verb == "point" || step.verb == "reached") {
      std::getline(words >> std::ws, step.text);
      while (!step.text.empty() && (step.text.back() == ' ' || step.text.back() == '\r')) step.text.pop_back();
      good = !step.text.empty();
    } else if (step.verb == "button" || step.verb == "wait") {
      good = static_cast<bool>(words >> step.a) && step.a >= 0 &&
             (step.verb != "wait" || static_cast<uint32_t>(step.a) <= kLiveFrames);
    } else if (step.verb == "option") {
      good = static_cast<bool>(words >> step.a >> step.b);
    } else if (step.verb == "cargo") {
      good = static_cast<bool>(words >> step.x) && std::isfinite(step.x) && step.x >= 0.0f;
    } else if (step.verb == "survey") {
      words >> step.text;
      if (step.text == "paths") {
        good = static_cast<bool>(words >> step.x >> step.y >> step.list >> step.out) && std::isfinite(step.x) &&
               std::isfinite(step.y) && step.x > 0.0f && step.y > 0.0f;
      } else if (step.text == "inkblot") {
        good = static_cast<bool>(words >> step.x >> step.a >> step.y >> step.list >> step.out) &&
               std::isfinite(step.x) && std::isfinite(step.y) && step.x > 0.0f && step.y > 0.0f && step.a > 0;
      } else {
        good = step.text == "economy" && static_cast<bool>(words >> step.list >> step.out);
      }
    } else if (step.verb != "exit" && step.verb != "click" && step.verb != "away") {
      good = false;
    }
    std::string rest;
    if (!good || (step.verb != "find" && step.verb != "point" && step.verb != "reached" && (words >> rest))) {
      *error = "script line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    steps->push_back(std::move(step));
  }
  return true;
}

// The map's star, line and label kernels, registered while it lives.
struct MapKernels {
  MapKernels() {
    RegisterMapLineKernels();
    RegisterMapSpriteKernels();
    RegisterMapLabelKernels();
  }
  ~MapKernels() {
    UnregisterMapLabelKernels();
    UnregisterMapSpriteKernels();
    UnregisterMapLineKernels();
  }
  MapKernels(const MapKernels&) = delete;
  MapKernels& operator=(const MapKernels&) = delete;
};

int RunGalaxyMapInClient(const UiRun& run, FILE* out, FILE* err) {
  std::string error;
  std::vector<UiStep> steps;
  if (!run.script.empty()) {
    std::ifstream file(run.script);
    if (!file) return UiFailure(err, "cannot read the script " + run.script);
    if (!ParseUiScript(file, &steps, &error)) return UiFailure(err, run.script + ": " + error);
    // Lists lie next to the script; results go below the working folder,
    // which the client's run changes.
    const std::filesystem::path folder = std::filesystem::absolute(run.script).parent_path();
    for (UiStep& step : steps) {
      if (step.verb != "survey") continue;
      step.list = (folder / step.list).string();
      step.out = std::filesystem::absolute(step.out).string();
    }
  } else if (!run.route.empty()) {
    for (const char* verb : {"away", "find", "reached", "button", "button"}) {
      UiStep step;
      step.verb = verb;
      if (step.verb == "find" || step.verb == "reached") step.text = run.route;
      step.a = steps.size() == 3 ? 4 : 5;
      steps.push_back(std::move(step));
    }
  }
  SystemAddress destination;
  if (!run.route.empty() && !FindStandInSystem(run.route, &destination, &error)) return UiFailure(err, error);
  // The systems the pointer goes to, known before the client starts.
  std::map<std::string, SystemAddress> places;
  for (const UiStep& step : steps) {
    if ((step.verb != "point" && step.verb != "reached") || places.count(step.text) != 0) continue;
    if (!FindStandInSystem(step.text, &places[step.text], &error)) return UiFailure(err, error);
  }
  std::string picture;
  if (!run.png.empty()) {
    std::error_code failed;
    picture = std::filesystem::absolute(run.png, failed).string();
    if (failed) return UiFailure(err, "cannot resolve " + run.png);
  }
  UiDriver driver(std::move(steps), std::move(places), destination, !run.route.empty(), picture, out);
  // Only the kit's own calls are kept, and only until the frame's lines.
  for (sui::Entry kind : {sui::Entry::Hook, sui::Entry::Native, sui::Entry::Listener, sui::Entry::Hal}) {
    driver.calls.SetKindEnabled(kind, false);
  }
  sui::Install(&driver.calls);
  // The map's batches draw with the map's star, line and label kernels: they run
  // for the whole run, as the device draws the map's frames.
  const MapKernels kernels;
  std::string report;
  // Without a picture the map runs on a small monitor, as the system map's
  // run without a picture does: on a loaded machine full-size frames
  // through the stand-in device take seconds each and starve the client's
  // keep-alives. A picture is taken on the full-size monitor.
  const bool ran =
      RunClientInGame([&driver](ClientApplication& client, uint32_t frame, const std::string& state,
                                std::string* failure) { return driver.Frame(client, frame, state, failure); },
                      &report, &error, picture.empty() ? MonitorSize{320, 180} : MonitorSize{},
                      run.route.empty() ? std::vector<uint32_t>() : std::vector<uint32_t>{kStandInRegionPermit});
  sui::Install(nullptr);
  if (!ran) return UiFailure(err, error);
  std::fputs(report.c_str(), out);
  if (!driver.Done()) {
    return UiFailure(err, driver.Why().empty() ? "the run ended before the map's steps were done" : driver.Why());
  }
  return 0;
}

}  // namespace galaxy_map_tool
