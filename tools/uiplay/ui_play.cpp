/*
 * Plays one movie view directly, without the UI host, and writes a report in sections, with a PNG
 * picture if asked. The shared systems are started into a session object whose destructor stops
 * them, on failure too. Once the overlays are loaded and the view is made, each frame is advanced
 * on a job worker, taken back by the calling thread, captured and drawn over a black back buffer.
 * The report joins the movie's final state, the script calls recorded since the first frame and
 * the device records of the last frame.
 */
#include "tools/uiplay/ui_play.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_image_creator.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_thread_command_queue.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/uikit/sui_loader.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tools/uiplay/ui_play_overlays.h"
#include "tools/uitree/ui_value_tree.h"
#include "tools/viewkit/fixed_window.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace {

namespace fs = std::filesystem;

// One advance of a view, run on the job worker.
class AdvanceCommand final : public sui::ThreadCommand {
 public:
  // Keeps a bare pointer, so the view must outlive the command. The same command is pushed again
  // for every frame, so it holds nothing that belongs to a single frame.
  explicit AdvanceCommand(UIMovieView* view) : view_(view) {}
  void Execute() override {
    // The calling thread bound the view to itself to capture the last frame, so the worker has to
    // bind it before advancing.
    view_->BindToCurrentThread();
    view_->Advance(1.0f / 60);
  }

 private:
  UIMovieView* view_;
};

// Picks the device calls that get a line in the last frame's section: targets, blend and
// depth-stencil states, draws and clears. Other calls in the log are left out.
bool Recorded(sd3d::Call call) {
  switch (call) {
    case sd3d::Call::OMSetRenderTargets:
    case sd3d::Call::OMSetBlendState:
    case sd3d::Call::OMSetDepthStencilState:
    case sd3d::Call::Draw:
    case sd3d::Call::DrawIndexed:
    case sd3d::Call::DrawInstanced:
    case sd3d::Call::DrawIndexedInstanced:
    case sd3d::Call::ClearRenderTargetView:
    case sd3d::Call::ClearDepthStencilView:
      return true;
    default:
      return false;
  }
}

// Everything the run starts, stopped in reverse order.
struct Session {
  RecordingDisplay display;
  sui::Recorder kitRecorder;
  o3dSurface* depth = nullptr;
  bool files = false, symbols = false, resources = false, kit = false, textureTypes = false, jobs = false;
  std::vector<ResourceOverlay*> overlays;

  // The order matters: the workers stop before the kit, the kit drops the overlays before they are
  // released, and the resource queue is worked before the resource system stops. The depth surface
  // goes before the display whose device made it, and the recorder is uninstalled while it still
  // exists as a member.
  ~Session() {
    if (jobs) JobSystem::Shutdown();
    if (kit) {
      for (ResourceOverlay* o : overlays) UIKitSystem::Get()->ReleaseResourceObject(o);
      UIKitSystem::Shutdown();
    }
    for (ResourceOverlay* o : overlays) o->Release();
    if (resources) {
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
      ResourceSystem::Shutdown();
      UIKitSystem::UnregisterMovieResourceType();
      LanguageTable::UnregisterResourceType();
      if (textureTypes) UnregisterTextureResourceTypes();
    }
    if (depth != nullptr) depth->Release();
    display.Close();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
    sui::Install(nullptr);
  }
};

}  // namespace

bool UIPlay::Run(const UIPlayOptions& options, std::string* out, std::string* error) {
  Session s;
  sui::Install(&s.kitRecorder);
  if (!s.display.Open(options.width, options.height)) {
    *error = "no recording device";
    return false;
  }
  s.depth =
      s.display.device->CreateSurface(o3dFormat_D24unS8u_In32, 1, options.width, options.height, kO3dUsageDepthStencil);

  s.files = oFileSystem::StartUp(true);
  s.symbols = oSymbolTable::Acquire() != nullptr;
  s.resources = ResourceSystem::Init(64);
  if (!s.files || !s.symbols || !s.resources) {
    *error = "the resource system did not start";
    return false;
  }
  // The resource root: the deepest folder holding every overlay.
  const fs::path root = ResourceRoot({options.overlay, options.strings, options.textures});
  oStringA rootText;
  NormalisePath(rootText, oStringA((root.generic_string() + "/").c_str()));
  ResourceManager::Get()->rootFolder = rootText;
  UIKitSystem::RegisterMovieResourceType("GFx4");
  LanguageTable::RegisterResourceType();
  if (!options.textures.empty()) {
    RegisterTextureResourceTypes(s.display.device);
    s.textureTypes = true;
  }

  UIKitStartParams params;
  params.SetApplicationValues(0, static_cast<int32_t>(options.width), static_cast<int32_t>(options.height));
  params.device = s.display.device;
  params.effectSystem = s.display.effects;
  UIKitSystem::Initialise(params);
  UIKitSystem* kit = UIKitSystem::Get();
  s.kit = kit != nullptr;
  if (kit == nullptr || !kit->HasRenderContext()) {
    *error = "the UI kit system did not start";
    return false;
  }
  ResourceOverlay* textures = nullptr;
  for (const std::string& file : {options.overlay, options.strings, options.textures}) {
    if (file.empty()) continue;
    ResourceOverlay* overlay = LoadOverlay(root, fs::absolute(file).lexically_normal(), error);
    if (overlay == nullptr) return false;
    s.overlays.push_back(overlay);
    kit->AddResourceObject(overlay);
    if (file == options.textures) textures = overlay;
  }

  // The movie is asked for with its extension, so hello becomes hello.gfx. The view is declared
  // after the session, so on early returns too it is destroyed before the kit.
  std::unique_ptr<UIMovieView> view = kit->CreateMovieView((options.movie + ".gfx").c_str(), 1, 1);
  if (!view) {
    *error = "movie \"" + options.movie + "\" cannot be played";
    return false;
  }
  if (textures != nullptr) {
    // As a view is made for the game: the base level set of every texture a
    // named image may take, then the named images replaced by them.
    sui::MovieDef* def = view->Movie()->GetMovieDef();
    for (const sui::ImageRecord& image : def->Data().images) {
      if (image.name == sui::kNone) continue;
      const std::string name = def->Data().String(image.name);
      // An image named logo asks for the parts logo.0 and logo_alt.0. The queue is worked after
      // all requests are made and before the images are replaced.
      for (const std::string& part : {name + ".0", name + "_alt.0"}) textures->RequestPart(part.c_str(), 0, -1.0f);
    }
    ResourceManager::Get()->ProcessQueue();
    static_cast<UIImageCreator*>(kit->Loader()->GetState(sui::kStateImageCreator))->ReplaceMovieImages(def);
  }
  view->SetViewport(static_cast<int32_t>(options.width), static_cast<int32_t>(options.height));
  UIMovieView* views[] = {view.get()};
  // Taken after the view is set up, so the script calls section starts with the frames.
  const uint64_t scriptMark = s.kitRecorder.Mark();
  std::ostringstream report;
  report << "movie " << options.movie << ", " << options.frames << " frames at 1/60 s, " << options.width << " x "
         << options.height << "\n";
  // This and the two below are overwritten in every frame, so after the loop they describe the
  // last one.
  std::vector<std::string> lastFrame;
  sui::HALStats lastStats;
  std::shared_ptr<const sui::CapturedFrame> shown;
  // The view advances on a job worker, one frame at a time; this thread
  // takes it back to capture and draw the frame.
  s.jobs = JobSystem::Init(4);
  const int32_t workerBit[1] = {1};
  const uint32_t workerMask = s.jobs ? JobSystem::Instance()->StartWorkers(nullptr, 0, 1, workerBit) : 0;
  auto advanceQueue = std::make_unique<UIThreadCommandQueue>(workerMask);
  auto* advance = new AdvanceCommand(view.get());
  for (uint32_t frame = 0; frame < options.frames; ++frame) {
    // Pushes the advance and waits for its fence at once, so the worker and this thread take turns
    // and never use the view together.
    advanceQueue->WaitForFence(advanceQueue->PushCommandWithFence(advance));
    view->BindToCurrentThread();
    view->Capture();
    // Marked before the clear, so the frame's records include the clearing of the back buffer.
    const uint64_t mark = s.display.recorder.Mark();
    // The frame starts black, as the game's frame would hold its scene;
    // the movie's display is drawn over it.
    o3dDeviceContext* context = s.display.device->GetImmediateContext();
    context->SetRenderTarget(0, s.display.device->GetBackBufferSurface());
    context->Clear(1, 0xFF000000u, 1.0f, 0);
    kit->RenderDisplays(s.display.device->GetBackBufferSurface(), s.depth, views, 1, nullptr);
    lastFrame.clear();
    for (const sd3d::LogEntry& e : s.display.recorder.Entries(mark)) {
      if (Recorded(e.call)) lastFrame.push_back(e.text);
    }
    kit->Hal()->GetStats(&lastStats, true);
    shown = view->Movie()->GetDisplayHandle()->Frame();
  }
  // The last fence has passed, so the queue has no more use for the command. The queue then goes
  // before the view and before the job system is shut down.
  advance->Release();
  advanceQueue.reset();

  report << "\n[value tree]\n";
  // Display objects by path (the movie's display list), each with its
  // position and its members.
  const sui::MovieData& data = view->Movie()->GetMovieDef()->Data();
  std::vector<std::string> paths(data.displays.size());
  for (size_t i = 0; i < data.displays.size(); ++i) {
    const sui::DisplayRecord& r = data.displays[i];
    // A parent's path is ready only if its record stands before the child's; an index not below i
    // counts as the root. With panel at 0, and label at 1 under it, the paths are _root.panel and
    // _root.panel.label.
    const std::string parent = r.parent < i ? paths[r.parent] : std::string("_root");
    paths[i] = parent + "." + data.String(r.name);
  }
  std::set<uintptr_t> seen;
  sui::Value stage;
  if (view->Movie()->GetVariable(&stage, "_root")) {
    seen.insert(stage.DataWord());
    report << "_root = " << stage.ToText() << "\n";
    uitree::WriteMembers(stage, &seen, 1, &report);
  }
  for (const std::string& path : paths) {
    sui::Value value;
    sui::DisplayInfo info;
    // Records whose path gives no variable, or whose value has no display info, are left out.
    if (!view->Movie()->GetVariable(&value, path.c_str()) || !value.GetDisplayInfo(&info)) continue;
    seen.insert(value.DataWord());
    // Each %g takes at most 13 characters, as in -1.23457e+308, so five of them, 26 characters of
    // fixed text and the terminator need 92 of the 96 bytes.
    char where[96];
    std::snprintf(where, sizeof(where), " at (%g, %g) scale (%g, %g) alpha %g", info.x, info.y, info.xscale,
                  info.yscale, info.alpha);
    report << path << " = " << value.ToText() << where << "\n";
    uitree::WriteMembers(value, &seen, 1, &report);
  }
  report << "\n[texts shown]\n";
  // Null when no frame was played; the heading then stands alone.
  if (shown) {
    for (const sui::DrawItem& item : shown->items) {
      if (item.kind == sui::DrawItem::Text) report << "  " << uitree::Utf8Of(item.text) << "\n";
    }
  }
  report << "\n[script calls]\n";
  for (const std::string& line :
       s.kitRecorder.Texts(scriptMark, {sui::Entry::Listener, sui::Entry::Native, sui::Entry::Hook})) {
    report << "  " << line << "\n";
  }
  report << "\n[last frame: device records]\n";
  for (const std::string& line : lastFrame) report << "  " << line << "\n";
  report << "\n[last frame: renderer]\n"
         << "  draw calls " << lastStats.primitives << ", meshes " << lastStats.meshes << ", triangles "
         << lastStats.triangles << ", masks " << lastStats.masks << ", target changes " << lastStats.renderTargets
         << ", refusals " << kit->Hal()->Refusals() << "\n";
  if (!options.png.empty()) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = SurfaceRgba(s.display.device->GetBackBufferSurface(), &width, &height);
    // The file is opened only when there is a picture, so without one an existing file is not
    // truncated.
    FILE* file = rgba.empty() ? nullptr : std::fopen(options.png.c_str(), "wb");
    bool written = file != nullptr && WriteRgbaPng(file, width, height, rgba.data());
    // Closing writes out what is still buffered, so a failure here counts as a failed write.
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
      *error = rgba.empty() ? "the frame has no picture" : "cannot write " + options.png;
      return false;
    }
    report << "\n[picture]\n  " << options.png << ", " << width << " x " << height << "\n";
  }
  view.reset();
  *out = report.str();
  return true;
}
