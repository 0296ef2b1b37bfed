/*
 * Runs the client from a scratch folder at a fixed frame step and saves its back buffer as PNG
 * pictures, with a text dump of the UI movie shown. Run checks the options, copies the data,
 * writes a local configuration and then updates the client frame by frame. After a frame it passes
 * the flow state, the open movies and new log text to a ScreenShotWatcher, which decides whether a
 * picture is due. Pictures wait for pending UI jobs. The client is shut down before its log is
 * copied and the scratch folder removed.
 */
#include "tools/clientshots/client_shots.h"

#include <stdlib.h>
#include <unistd.h>
#include <cctype>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "client/client_application.h"
#include "client/client_graphics.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "game/gameflow/main_game_flow.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_loader.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_value.h"
#include "src/core/app/command_line.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/platform/main_thread_requests.h"
#include "tools/clientshots/screen_shot_watcher.h"
#include "tools/uitree/ui_value_tree.h"
#include "tools/viewkit/png_picture.h"

#ifndef CLIENTSHOTS_APP_CONFIG
#error "CLIENTSHOTS_APP_CONFIG names the shipped configuration"
#endif
#ifndef CLIENTSHOTS_DATA
#error "CLIENTSHOTS_DATA lists the stand-in data, separated by '|'"
#endif

namespace client_shots_detail {

namespace fs = std::filesystem;

// A fixed step makes the client's time depend on the number of frames and not on how fast the
// machine runs them.
constexpr double kFrameSeconds = 1.0 / 60.0;
// How long the UI's jobs may take to settle before a value tree is read.
constexpr auto kUiJobsGuard = std::chrono::seconds(60);

// The main flow's state: the first game flow at or below the object.
const char* FlowState(const GameObject* object) {
  // Searches depth first, an object's own components before its children. Null means that no flow
  // was found. A flow without a current state gives "", which is not null and so ends the search
  // there.
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (const auto* flow = dynamic_cast<const MainGameFlow*>(component)) {
      const char* name = flow->Machine().GetCurrentStateName();
      return name != nullptr ? name : "";
    }
  }
  for (const GameObject* child : object->Children()) {
    if (const char* name = FlowState(child)) return name;
  }
  return nullptr;
}

ScaleformManager* UiManager(const GameObject* root) {
  auto* ui = root != nullptr ? root->ProvideInterface<IUserInterface>() : nullptr;
  return ui != nullptr ? ui->Manager() : nullptr;
}

// The movie's value tree from _root down, its display objects by path and
// the texts its last capture shows.
std::string ValueTree(UIMovieInterface* movie) {
  // The movie, its view and the view's loaded movie can each be missing, and all three cases end
  // in the same "(not loaded)" text.
  UIMovieView* view = movie != nullptr ? movie->View() : nullptr;
  sui::Value root;
  if (view == nullptr || view->Movie() == nullptr || !view->Movie()->GetVariable(&root, "_root")) {
    return "(not loaded)\n";
  }
  std::ostringstream out;
  // Holds the identity of objects already written. The walk by path below skips an object whose
  // data word is in the set, so one reachable in two ways is not listed twice.
  std::set<uintptr_t> seen{root.DataWord()};
  out << "_root = " << root.ToText() << "\n";
  uitree::WriteMembers(root, &seen, 1, &out);
  // The display objects by path (the movie's display list), each with its
  // members: what the screen shows.
  const sui::MovieData& data = view->Movie()->GetMovieDef()->Data();
  // Paths are built in list order, so a parent must have a lower index than its child. If record 0
  // is "menu" and record 1 is "title" with parent 0, the second path is "_root.menu.title". A
  // parent index that is not lower stands for _root.
  std::vector<std::string> paths(data.displays.size());
  for (size_t i = 0; i < data.displays.size(); ++i) {
    const sui::DisplayRecord& record = data.displays[i];
    const std::string parent = record.parent < i ? paths[record.parent] : std::string("_root");
    paths[i] = parent + "." + data.String(record.name);
    sui::Value value;
    // The path was stored before this test, so children of a skipped object still get their full
    // path.
    if (!view->Movie()->GetVariable(&value, paths[i].c_str()) || !seen.insert(value.DataWord()).second) continue;
    out << paths[i] << " = " << value.ToText();
    sui::DisplayInfo info;
    if (value.GetDisplayInfo(&info)) {
      char where[128];
      std::snprintf(where, sizeof(where), " at (%g, %g) alpha %g%s", info.x, info.y, info.alpha,
                    info.visible ? "" : " hidden");
      out << where;
    }
    sui::Value text;
    // A member called "text" may itself be a child display object, and that is not printed as
    // text.
    if (value.GetMember("text", &text) && !text.IsDisplayObject()) out << " text " << text.ToText();
    out << "\n";
    uitree::WriteMembers(value, &seen, 1, &out);
  }
  // The texts the last capture shows.
  out << "[texts shown]\n";
  // The shared pointer keeps the captured frame alive while its items are listed. Without a
  // capture the heading stands alone.
  if (const std::shared_ptr<const sui::CapturedFrame> frame = view->Movie()->GetDisplayHandle()->Frame()) {
    for (const sui::DrawItem& item : frame->items) {
      if (item.kind == sui::DrawItem::Text) out << "  " << uitree::Utf8Of(item.text) << "\n";
    }
  }
  return out.str();
}

// How a four-byte back buffer pixel holds its colour.
enum class PixelLayout { kNone, kBlueFirst, kBlueFirstOpaque, kRedFirst, kTenBitRedFirst, kTenBitBlueFirst };

// The sRGB formats share the layout of their plain forms because the bytes are copied without
// colour conversion. B10G10R10X2 shares one with B10G10R10A2, and the copy loop sets its alpha by
// looking at the format again.
PixelLayout LayoutOf(uint32_t format) {
  switch (format) {
    case o3dFormat_B8G8R8A8un_In32:
    case o3dFormat_B8G8R8A8un_sRGB_In32:
    case o3dFormat_B8G8R8A8un_In8:
    case o3dFormat_B8G8R8A8un_sRGB_In8:
      return PixelLayout::kBlueFirst;
    case o3dFormat_B8G8R8X8un_In32:
    case o3dFormat_B8G8R8X8un_In8:
      return PixelLayout::kBlueFirstOpaque;
    case o3dFormat_R8G8B8A8un_In32:
    case o3dFormat_R8G8B8A8un_sRGB_In32:
    case o3dFormat_R8G8B8A8un_In8:
    case o3dFormat_R8G8B8A8un_sRGB_In8:
      return PixelLayout::kRedFirst;
    case o3dFormat_R10G10B10A2un_In32:
      return PixelLayout::kTenBitRedFirst;
    case o3dFormat_B10G10R10A2un_In32:
    case o3dFormat_B10G10R10X2un_In32:
      return PixelLayout::kTenBitBlueFirst;
    default:
      return PixelLayout::kNone;
  }
}

// The back buffer as RGBA rows; empty (and *format set) unless it holds
// one of the four-byte colour layouts.
std::vector<uint8_t> BackBufferPicture(o3dDevice* device, uint32_t* width, uint32_t* height, uint32_t* format) {
  std::vector<uint8_t> rgba;
  // Without a surface the caller's format stays untouched. Both callers start it at 0, which is
  // then what their error message shows.
  o3dSurface* surface = device != nullptr ? device->GetBackBufferSurface() : nullptr;
  if (surface == nullptr) return rgba;
  *format = surface->Format();
  const PixelLayout layout = LayoutOf(*format);
  // Returning before the lock means there is nothing to unlock for an unsupported format.
  if (layout == PixelLayout::kNone) return rgba;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  if (locked.bits == nullptr) return rgba;
  *width = surface->Width();
  *height = surface->Height();
  // Widened to size_t first, so the product is not computed in 32 bits.
  rgba.resize(size_t{*width} * *height * 4);
  for (uint32_t y = 0; y < *height; ++y) {
    // The surface's rows lie a pitch apart, which may be more than width * 4, while the output
    // rows are packed without gaps.
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch;
    uint8_t* out = &rgba[size_t{y} * *width * 4];
    for (uint32_t x = 0; x < *width; ++x) {
      const uint8_t* in = row + 4 * x;
      uint8_t* pixel = out + 4 * x;
      if (layout == PixelLayout::kTenBitRedFirst || layout == PixelLayout::kTenBitBlueFirst) {
        uint32_t word = 0;
        // Copied rather than read through a cast pointer, which would break the alignment and
        // aliasing rules.
        std::memcpy(&word, in, 4);
        // Three 10-bit fields start at bits 0, 10 and 20, and the shifts by 2, 12 and 22 keep the
        // upper 8 bits of each. A field of 1023 becomes 255 and one of 512 becomes 128.
        const uint8_t first = static_cast<uint8_t>((word >> 2) & 0xFF);
        const uint8_t third = static_cast<uint8_t>((word >> 22) & 0xFF);
        pixel[0] = layout == PixelLayout::kTenBitRedFirst ? first : third;
        pixel[1] = static_cast<uint8_t>((word >> 12) & 0xFF);
        pixel[2] = layout == PixelLayout::kTenBitRedFirst ? third : first;
        // Spreads the 2-bit alpha over the full range: 0, 1, 2 and 3 become 0, 85, 170 and 255.
        pixel[3] = static_cast<uint8_t>((word >> 30) * 85);
        // The X2 bits carry no alpha, so the pixel is made opaque.
        if (*format == o3dFormat_B10G10R10X2un_In32) pixel[3] = 255;
      } else {
        // The opaque layout counts as blue first too. The bytes 10, 20, 30, 255 in a blue-first
        // buffer become red 30, green 20, blue 10, alpha 255.
        const bool blueFirst = layout != PixelLayout::kRedFirst;
        pixel[0] = in[blueFirst ? 2 : 0];
        pixel[1] = in[1];
        pixel[2] = in[blueFirst ? 0 : 2];
        pixel[3] = layout == PixelLayout::kBlueFirstOpaque ? 255 : in[3];
      }
    }
  }
  surface->Unlock();
  return rgba;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Closing flushes the buffer, so a write error that appears only then is still seen by the test
  // after it.
  file.close();
  return !file.fail();
}

// Copies a file or a folder into the scratch folder; "<folder>/." merges
// the folder's contents into it instead.
bool PlaceData(const std::string& from, const fs::path& scratch, std::string* error) {
  std::error_code failed;
  // "data/fonts" is copied to a "fonts" folder in the scratch folder, while "data/fonts/." puts
  // the files straight into it. The suffix form is accepted for folders only.
  const bool contents = from.size() > 2 && from.compare(from.size() - 2, 2, "/.") == 0;
  const fs::path source(contents ? from.substr(0, from.size() - 2) : from);
  if (fs::is_directory(source, failed)) {
    const fs::path target = contents ? scratch : scratch / source.filename();
    // Existing files are overwritten, so when two data entries hold the same file the later one
    // wins.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
  } else if (!contents && fs::is_regular_file(source, failed)) {
    fs::copy_file(source, scratch / source.filename(), fs::copy_options::overwrite_existing, failed);
  } else {
    *error = "the run's data " + from + " is missing (is the tool's build complete?)";
    return false;
  }
  // The copy functions clear the code on success, so it now tells the copy's result and not that
  // of the tests before.
  if (failed) *error = "cannot copy " + from + ": " + failed.message();
  return !failed;
}

// The working folder of one run: made in the system's temporary folder,
// removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code failed;
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path(failed) / "clientshots_XXXXXX").string();
    // The path stays empty on failure. Run tests for that, and the destructor then removes
    // nothing.
    if (!failed && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The working folder for the run's length.
class WorkingFolder {
 public:
  // The working folder belongs to the whole process, so other threads see the change as well. Run
  // declares this object after the ScratchFolder, and the old folder is therefore restored before
  // the scratch folder is removed.
  explicit WorkingFolder(const fs::path& folder) {
    std::error_code failed;
    previous_ = fs::current_path(failed);
    // Changes folder only if the previous one could be read, as the destructor needs a place to
    // return to.
    changed_ = !failed && chdir(folder.c_str()) == 0;
  }
  ~WorkingFolder() {
    if (changed_ && chdir(previous_.c_str()) != 0)
      std::fprintf(stderr, "clientshots: cannot return to %s\n", previous_.c_str());
  }
  bool Changed() const { return changed_; }

 private:
  fs::path previous_;
  bool changed_ = false;
};

// The values are inserted without escaping, so Run first checks the script path with PlainPath and
// the overlay with PlainName. The last argument is placed as it is and must be well-formed
// elements. A width of 1280 and a height of 720 are written as "1280x720".
std::string LocalConfiguration(const std::string& script, const std::string& baseOverlay, uint32_t width,
                               uint32_t height, const std::string& more) {
  return "<AppConfig>\n"
         "  <Network><LogFile>client</LogFile><VerboseLogging>2</VerboseLogging></Network>\n"
         "  <Resources><BaseOverlay>" +
         baseOverlay +
         "</BaseOverlay></Resources>\n"
         "  <Input><Backend>scripted</Backend><Script>" +
         script +
         "</Script></Input>\n"
         "  <Display><StandInMonitor>" +
         std::to_string(width) + "x" + std::to_string(height) +
         "</StandInMonitor></Display>\n"
         "  <Audio><Output>null</Output></Audio>\n" +
         more + "</AppConfig>\n";
}

// What a file gained since the last read: a file of another path, or one
// that became shorter, is read from its beginning.
class GrowingFile {
 public:
  // After 100 bytes have been read, a file grown to 140 yields its last 40, and one now 30 long is
  // read whole. A file that cannot be opened yields an empty text and keeps the offset.
  std::string ReadNew(const std::string& path) {
    if (path != path_) {
      path_ = path;
      offset_ = 0;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return {};
    if (size < offset_) offset_ = 0;
    std::string text(static_cast<size_t>(size - offset_), '\0');
    file.seekg(offset_);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Fewer bytes may arrive than were asked for. The offset moves by what was really read, so the
    // rest comes with the next call.
    text.resize(static_cast<size_t>(file.gcount()));
    offset_ += static_cast<std::streamoff>(text.size());
    return text;
  }

 private:
  std::string path_;
  std::streamoff offset_ = 0;
};

// Whether the text is safe inside the configuration's element text.
bool PlainPath(const std::string& path) { return path.find_first_of("<>&\"'") == std::string::npos; }

// Whether the overlay's name is a plain file name: letters, digits and
// underscores, at least one.
bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace client_shots_detail

// Returns true with the report in *out, or false with the reason in *error; *out is not written on
// failure. Options are checked before the scratch folder is made and the client started.
bool ClientShots::Run(const ClientShotsOptions& options, std::string* out, std::string* error) {
  using namespace client_shots_detail;
  std::error_code failed;
  // Made absolute because the working folder changes before the client starts. The output folder
  // and a given home folder are resolved early for the same reason.
  const fs::path script = fs::absolute(options.script, failed);
  if (failed || !fs::is_regular_file(script, failed)) {
    *error = "no input script " + options.script;
    return false;
  }
  // Tests the absolute path, which is the text that goes into the configuration.
  if (!PlainPath(script.string())) {
    *error = "the script's path may not hold < > & or quotes: " + script.string();
    return false;
  }
  if (!options.lines.empty() && !options.frames.empty()) {
    *error = "pictures are taken at given frames or at log lines, not both";
    return false;
  }
  for (const std::string& line : options.lines) {
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) {
      *error = "an awaited log text is one line, and not empty";
      return false;
    }
  }
  if (!PlainName(options.baseOverlay)) {
    *error = "the base overlay's name may hold only letters, digits and underscores: " + options.baseOverlay;
    return false;
  }
  const fs::path folder = fs::absolute(options.folder, failed);
  fs::create_directories(folder, failed);
  if (failed || !fs::is_directory(folder, failed)) {
    *error = "cannot make the output folder " + options.folder;
    return false;
  }
  ScratchFolder scratch;
  if (scratch.Path().empty()) {
    *error = "cannot make a scratch folder";
    return false;
  }
  // The order matters: the configuration comes first, the data may overwrite it, and the local
  // configuration written last replaces a copied file of the same name.
  if (!PlaceData(options.appConfig, scratch.Path(), error)) return false;
  for (const std::string& data : options.data) {
    if (!PlaceData(data, scratch.Path(), error)) return false;
  }
  if (!WriteText((scratch.Path() / "AppConfigLocal.xml").string(),
                 LocalConfiguration(script.string(), options.baseOverlay, options.width, options.height,
                                    options.localSettings))) {
    *error = "cannot write the run's local configuration";
    return false;
  }
  // The client's named folders (saves, profile, options) stay in the run.
  std::error_code homeFailed;
  // Without a home option the client's saves and settings vanish with the scratch folder. A given
  // folder is kept, so a later run can continue from it.
  const std::string home =
      options.home.empty() ? (scratch.Path() / "home").string() : fs::absolute(options.home, homeFailed).string();
  if (homeFailed) {
    *error = "cannot resolve the home folder " + options.home;
    return false;
  }
  // These replace values already in the environment and stay set for the process after Run
  // returns. They are set before the client is created.
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (home + "/pictures").c_str(), 1);

  // The client's file root is its working folder (no base folder), as in
  // a run of the program.
  WorkingFolder working(scratch.Path());
  if (!working.Changed()) {
    *error = "cannot change to the scratch folder";
    return false;
  }
  // The client gets an empty command line, so this run's settings come from the configuration
  // files placed above.
  CommandLine::Parse("");
  std::ostringstream report;
  std::string failure;
  uint32_t pictures = 0;
  std::string ending;
  {
    // The block ends the client's life before the log is copied. Requests are opened before Init
    // and closed only after the application is destroyed.
    auto app = std::make_unique<ClientApplication>();
    MainThreadRequests::Open();  // this thread serves the window layer
    if (app->Init() != 0) {
      failure = "the client did not start";
    } else {
      app->StartRun();
      ClientGraphics* graphics = app->Graphics();
      o3dDevice* device = graphics != nullptr ? graphics->Device() : nullptr;
      if (device == nullptr) {
        // A failure set here keeps the loop from starting, but the client is still finished and
        // shut down below.
        failure = "the client made no graphics device on the stand-in monitor";
      } else if (options.countCallsOnly && sd3d::Installed() != nullptr) {
        sd3d::Installed()->SetCountersOnly(true);
        sd3d::Installed()->SetPixelWork(false);
      }
      ScreenShotWatcher watcher(options.frames, options.lines);
      GrowingFile log;
      uint32_t frame = 0;
      std::string state;
      // Two strings tell how the run went: failure makes Run return false, while ending describes
      // a normal stop for the report.
      while (failure.empty()) {
        // Tested before the update, so a limit of 100 updates exactly 100 frames and a limit of 0
        // none.
        if (frame == options.maxFrames) {
          ending = "after " + std::to_string(frame) + " frames";
          break;
        }
        // Only the update is timed, not the picture taking or the callbacks.
        const auto frameStart = std::chrono::steady_clock::now();
        app->UpdateFrame(kFrameSeconds);
        const double frameSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
        ++frame;
        // A frame in which the client asks to quit is not passed to the watcher, so it gives no
        // picture.
        if (app->IsQuitRequested()) {
          ending = "the client quit at frame " + std::to_string(frame);
          break;
        }
        // The root, the flow state and the UI manager are looked up anew after an update, since
        // the update may have changed them.
        const GameObject* root = GameObject::FromHandle(app->GetRootObject());
        const char* flowState = FlowState(root);
        state = flowState != nullptr ? flowState : "";
        ScaleformManager* manager = UiManager(root);
        std::vector<std::string> open;
        if (manager != nullptr) {
          manager->ForEachInterface([&](UIMovieInterface* movie) {
            if (movie != nullptr && movie->IsOpen()) open.emplace_back(movie->Name().Text());
          });
        }
        // The frame's lines are in the log by its end (the other threads'
        // as well).
        if (watcher.WatchesLines() && LogFile::Instance() != nullptr) {
          watcher.LogText(log.ReadNew(LogFile::Instance()->FileName().Text()));
        }
        // The new log text has already been handed over, so a line written during this frame can
        // count for this frame.
        const std::optional<ScreenShot> shot = watcher.AfterFrame(frame, state, open);
        if (options.onFrame) options.onFrame(frame, frameSeconds, state, watcher.OpenOrder());
        // With pictures turned off a shot writes no files, but it still counts for the end test at
        // the awaited lines below.
        if (shot && options.pictures) {
          // The movies advance on the UI's jobs: they are drawn and their
          // trees read once those are done.
          const auto guard = std::chrono::steady_clock::now() + kUiJobsGuard;
          // The wait ends at the time limit even with jobs pending, and the picture is then taken
          // anyway.
          while (manager != nullptr && manager->HasPendingJobs() && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          uint32_t width = 0, height = 0, format = 0;
          const std::vector<uint8_t> rgba = BackBufferPicture(device, &width, &height, &format);
          std::string why;
          if (rgba.empty()) {
            failure = "the back buffer (format " + std::to_string(format) + ") could not be read as a picture";
            break;
          }
          if (!WriteRgbaPngFile((folder / shot->PictureName()).string(), width, height, rgba.data(), &why)) {
            failure = why;
            break;
          }
          ++pictures;
          report << shot->PictureName() << " (frame " << frame << ", " << width << " x " << height << ")";
          // A shot whose movie is "none" gets its picture without a tree file.
          if (shot->movie != "none" && manager != nullptr) {
            const std::string tree = "'" + shot->movie + "' in '" + state + "' at frame " + std::to_string(frame) +
                                     "\n" + ValueTree(manager->Find(shot->movie.c_str()));
            if (!WriteText((folder / shot->TreeName()).string(), tree)) {
              failure = "cannot write " + shot->TreeName();
              break;
            }
            report << ", " << shot->TreeName();
          }
          if (!shot->line.empty()) report << ", at \"" << shot->line << "\"";
          report << "\n";
        }
        // The driver runs after the picture, so what it does shows in later frames at the
        // earliest. Returning false with a failure text fails the run; without one it ends the run
        // normally.
        if (options.drive && !options.drive(*app, frame, state, &failure)) {
          if (failure.empty()) ending = "by its driver at frame " + std::to_string(frame);
          break;
        }
        // A null awaited line means that none is left to wait for. When a final state is given
        // too, the run goes on until that is reached.
        if (shot && watcher.WatchesLines() && watcher.AwaitedLine() == nullptr && options.until.empty()) {
          ending = "at the last awaited log line, frame " + std::to_string(frame);
          break;
        }
        // Being in the wanted state is not enough: the watcher must also have counted kShownFrames
        // stable frames.
        if (!options.until.empty() && state == options.until &&
            watcher.StableFrames() >= ScreenShotWatcher::kShownFrames) {
          ending = "in '" + state + "' at frame " + std::to_string(frame);
          break;
        }
      }
      if (ending.empty() && failure.empty()) ending = "at frame " + std::to_string(frame);
      // Running out of frames or quitting while a line is still awaited is a failure, though
      // pictures already taken stay in the output folder.
      if (failure.empty() && watcher.AwaitedLine() != nullptr) {
        failure =
            "the run ended " + ending + " before a log line holding \"" + *watcher.AwaitedLine() + "\" was written";
      }
      // As the client says at quit: a start-up that never completed.
      const oStringA problems = app->StartUpProblems();
      // An earlier failure is kept, as it is the first cause.
      if (failure.empty() && !problems.IsEmpty()) {
        failure = std::string("the client's start-up did not complete: ") + problems.Text();
      }
      if (!state.empty()) ending += " ('" + state + "')";
      // Also reached after a failure in the loop. The state and start-up problems were read before
      // this point, while the client was still running.
      app->RequestQuit();
      app->FinishRun();
      app->ShutDown();
    }
    // The application goes before the requests are closed, so they remain open during its
    // destruction.
    app.reset();
    MainThreadRequests::Close();
  }
  // The client's log goes with the pictures.
  fs::copy_file(scratch.Path() / "Logs" / "client.log", folder / "client.log", fs::copy_options::overwrite_existing,
                failed);
  // The log was copied before this test, so a failed run can leave it beside its pictures as well.
  if (!failure.empty()) {
    *error = failure;
    return false;
  }
  if (options.pictures) report << pictures << " picture(s); ";
  report << "the run ended " << ending << "\n";
  *out = report.str();
  return true;
}

// Can be called from a driver during Run. The working folder is then the scratch folder, so a
// relative path would be written there and removed with it.
bool ClientShots::WriteBackBuffer(ClientApplication& client, const std::string& path, std::string* error) {
  using namespace client_shots_detail;
  ClientGraphics* graphics = client.Graphics();
  o3dDevice* device = graphics != nullptr ? graphics->Device() : nullptr;
  if (device == nullptr) {
    *error = "the client has no graphics device";
    return false;
  }
  ScaleformManager* manager = UiManager(GameObject::FromHandle(client.GetRootObject()));
  const auto guard = std::chrono::steady_clock::now() + kUiJobsGuard;
  // The same bounded wait as in Run, so that the UI's jobs have drawn the movies before the buffer
  // is read.
  while (manager != nullptr && manager->HasPendingJobs() && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uint32_t width = 0, height = 0, format = 0;
  const std::vector<uint8_t> rgba = BackBufferPicture(device, &width, &height, &format);
  if (rgba.empty()) {
    *error = "the back buffer (format " + std::to_string(format) + ") could not be read as a picture";
    return false;
  }
  return WriteRgbaPngFile(path, width, height, rgba.data(), error);
}

bool ClientShots::ParseFrameList(const std::string& text, std::vector<uint32_t>* frames) {
  frames->clear();
  size_t at = 0;
  // The comparison includes the end, so a trailing comma is seen as an empty last part: "60,120"
  // gives 60 and 120, while "60," and an empty text are refused.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    // At most 9 digits means at most 999999999, which fits in 32 bits and keeps stoul from
    // throwing.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) {
      frames->clear();
      return false;
    }
    const uint32_t frame = static_cast<uint32_t>(std::stoul(part));
    // Run counts its first frame as 1, so frame 0 would never come.
    if (frame == 0) {
      frames->clear();
      return false;
    }
    frames->push_back(frame);
    at = comma + 1;
  }
  // On false the list is empty, with no numbers left from the parts before the bad one. On true
  // the order and repeats are those of the text.
  return !frames->empty();
}

void ClientShots::UseStandInData(ClientShotsOptions* options) {
  options->appConfig = CLIENTSHOTS_APP_CONFIG;
  // The list is replaced and not extended, so data set earlier by the caller is dropped.
  options->data.clear();
  const std::string data = CLIENTSHOTS_DATA;
  for (size_t at = 0; at < data.size();) {
    const size_t end = std::min(data.find('|', at), data.size());
    // Empty pieces are skipped: "a||b|" gives just "a" and "b".
    if (end > at) options->data.push_back(data.substr(at, end - at));
    at = end + 1;
  }
}
