/*
 * Runs a ship's cockpit HUD for a flight test: it compiles the panel movies from XML documents,
 * plays them in the UI kit and turns what they were told into report lines, text files and
 * pictures. Start brings up the kit, its value pool, the UI services and one binding per panel.
 * Frame then advances the movies and gathers traced calls, glitch peaks and the course of a
 * reboot, which Report, CockpitReport, TakeCalls and Dump read back. The shared state sits in one
 * Parts object that Start makes and Stop destroys. AttachPanels has to store the cockpit's handle
 * before anything that reads the cockpit's components finds them.
 */
#include "tools/flighttest/flight_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/user_interface_services.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_status_panel.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/cockpit_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/location.h"
#include "game/motiongraph/motion_graph_component.h"
#include "game/ship/cockpit/cockpit_hud_component.h"
#include "game/ship/cockpit/cockpit_ui_component.h"
#include "game/ship/cockpit/pilot_animation_component.h"
#include "game/ship_modules/cockpit_gunsight.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "platform/uikit/sui_value.h"
#include "tools/flighttest/hud_picture.h"
#include "tools/systemrender/tool_world.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace flighttest {

namespace flight_hud {

// The size of the UI services' display, of each movie's viewport and of the pictures. NoseView
// takes its aspect ratio from it too, 1280 / 720 = 1.78, so markers and movies agree on the
// screen's shape.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr uint32_t kValuePoolBlocks = 4096;

// A panel's name serves as its document's file name, its key in Parts::bindings, the name the
// cockpit files the panel under and the prefix of its traced calls. A name added here makes Start
// demand its document and CockpitLive demand its panel.
const char* const kPanels[] = {"ExternalDataPanel", "InternalDataPanel", "InfoPanel",    "FuelScoopGauge",
                               "GaugePanel",        "HUDRing",           "ServicesPanel"};
// The cockpit's gunsight panel: it opens its own movie, whose calls are
// watched and traced as the panels' are.
constexpr const char* kMarkerPanel = "StandInGunsight";

// Gives back the whole file, or an empty string when it cannot be opened. An empty file therefore
// looks the same as a missing one, and both FindMovieDefinition and Start treat it as no document.
std::string ReadDocument(const std::string& folder, const std::string& name) {
  std::ifstream file(folder + "/" + name + ".xml", std::ios::binary);
  if (!file) return std::string();
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Serves the kit from the C heap. Parts declares it as its first member, so it is destroyed after
// the others.
class KitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up
    // first: 100 bytes at alignment 16 become (100 + 15) & ~15 = 112. The mask works for powers of
    // two.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  // No block is resized: the answer is null and the old block stays as it was, still owned by the
  // caller.
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// The movies' definitions and movies from their documents: a document's
// definition element, or a plain definition of its name.
class DocumentMovies final : public IUIMovieDefinitionSource, public IUIMovieLoader {
 public:
  explicit DocumentMovies(std::string folder) : folder_(std::move(folder)) {}

  // Fails for a missing document and for one whose definition the compiler rejects. A document
  // that merely lacks a definition element succeeds with the plain definition.
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    const std::string xml = ReadDocument(folder_, name);
    if (xml.empty()) return false;
    bool present = false;
    std::string error;
    if (!UIMovieCompiler::DefinitionOf(xml, name, out, &present, &error)) return false;
    if (!present) {
      *out = UIMovieDefinition();
      out->flags = UIMovieDefinition::kOwnSize;
    }
    // Set in both cases, because LoadMovie has just this name to find the document again.
    out->name = name;
    return true;
  }

  // Reads and compiles the document a second time, now for its content. When compiling fails, view
  // and bridge are left untouched; when the view cannot be made, the bridge is.
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    const std::string& name = target->Definition().name;
    sui::MovieData data;
    std::string error;
    if (!UIMovieCompiler::Compile(ReadDocument(folder_, name), &data, &error)) return false;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), name + ".suim", states);
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // The reference that came with new is given up before the view is tested, so a failed Create
    // leaves no definition held from here.
    def->Release();
    if (*view == nullptr) return false;
    (*view)->SetViewport(kWidth, kHeight);
    *bridge = std::make_unique<UICommunicationManager>(target);
    return true;
  }

 private:
  std::string folder_;
};

// A value of a movie's tree as text: texts quoted, numbers, flags, arrays
// as [a, b], objects as {name: value, ...}.
std::string Describe(const sui::Value& value, int depth = 0);

// Collects the members of one object for Describe, which adds the braces. Values are described one
// level deeper than the object itself, so objects count towards the nesting limit as arrays do.
class MemberText final : public sui::ObjectVisitor {
 public:
  explicit MemberText(int depth) : depth_(depth) {}
  void Visit(const char* name, const sui::Value& value) override {
    text += (text.empty() ? "" : ", ") + std::string(name) + ": " + Describe(value, depth_ + 1);
  }
  std::string text;

 private:
  int depth_;
};

// Calls itself for arrays and, through MemberText, for objects. Containers at depths 0 to 3 are
// written out and one at depth 4 is shortened to [...] or {...}, which also ends the recursion for
// a value that contains itself.
std::string Describe(const sui::Value& value, int depth) {
  char number[48];
  switch (value.Type()) {
    case sui::kValueBoolean:
      return value.GetBool() ? "true" : "false";
    case sui::kValueInt:
      return std::to_string(value.GetInt());
    case sui::kValueUInt:
      return std::to_string(value.GetUInt());
    case sui::kValueNumber:
      // %g keeps six significant digits and drops trailing zeros: 0.1234567 is written 0.123457
      // and 2.0 is written 2.
      std::snprintf(number, sizeof number, "%g", value.GetNumber());
      return number;
    case sui::kValueString:
      return std::string("\"") + value.GetString() + "\"";
    case sui::kValueStringW: {
      std::string text = "\"";
      for (const char16_t* c = value.GetStringW(); *c != 0; ++c) text += static_cast<char>(*c);
      return text + "\"";
    }
    case sui::kValueArray: {
      if (depth > 3) return "[...]";
      std::string text = "[";
      for (uint32_t i = 0; i < value.GetArraySize(); ++i) {
        sui::Value element;
        value.GetElement(i, &element);
        text += (i ? ", " : "") + Describe(element, depth + 1);
      }
      return text + "]";
    }
    case sui::kValueObject: {
      if (depth > 3) return "{...}";
      MemberText members(depth);
      value.VisitMembers(&members);
      return "{" + members.text + "}";
    }
    case sui::kValueNull:
      return "null";
    default:
      // A type not listed above gives the same mark that Report writes for a value that is absent.
      return "-";
  }
}

}  // namespace flight_hud

// The cockpit's sound while no audio engine runs: initialised at once; it
// keeps the screens it is told of and the latest boot and glitch values.
class FlightTestCockpitAudio final : public IAudioCockpitControl {
 public:
  bool IsInitialised() const override { return true; }
  void SetMissileAlert(int32_t) override {}
  void SetNavigationAlert(int32_t) override {}
  void SetProximityAlert(int32_t) override {}
  void SetGForceAlert(int32_t) override {}
  void SetCargoScoopData(const oVector4&, float, bool) override {}
  void NotifyCargoCollected() override {}
  void ReportValue(float) override {}
  void ReportObject(const GameObjectHandle&) override {}
  void StepRadarRangeUp() override {}
  void StepRadarRangeDown() override {}
  void NotifyRadarRangeChanged() override {}
  void SetScanByte(bool) override {}
  void NotifyScanPulse() override {}
  void SetScanVectorA(const oVector4&) override {}
  void StartDiscoveryPing() override {}
  void SetScanFlag(bool) override {}
  void SetScanResult(bool) override {}
  void SetScanVectorB(const oVector4&) override {}
  void SetSystemsFlag(bool) override {}
  void AddGaugeModule(const oSymbol&, const oStringA&) override {}
  void UpdateGaugeRatio(float, float, const oSymbol&) override {}
  void UpdateGaugeValue(float, const oSymbol&) override {}
  void StartSequenceA() override {}
  void SetSequenceATimes(float, float) override {}
  void StartSequenceB() override {}
  void SetSequenceBTimes(float, float) override {}
  void NotifyDriveChargeStarted() override {}
  void NotifyDriveDenied(bool) override {}
  void NotifyDriveChargeCancelled() override {}
  void BeginPreFlightCheck() override {}
  void SetPreFlightCheckFlags(bool, bool) override {}
  void EndPreFlightCheck() override {}
  // Keeps the audio name alone, one entry per call with repeats included. CockpitReport prints how
  // many there are as "heard".
  void AddScreen(const oSymbol&, const oStringA& audioName) override { screens.push_back(audioName.Text()); }

  std::vector<std::string> screens;
};

namespace flight_hud {

// A camera at the ship's origin that looks along the ship's own forward axis. One object serves
// both interfaces, so the name DefaultStackName hands out is the one ProjectToScreen accepts.
class NoseView final : public IViewHeadTransform, public ICameraStackService {
 public:
  // The vertical angle in radians, about 57 degrees. The horizontal extent follows from it through
  // kAspect.
  static constexpr float kFieldOfView = 1.0f;
  static constexpr float kNear = 1.0f;
  static constexpr float kAspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);

  // The handle is resolved again at each projection, so the view moves with the ship without
  // further calls.
  void Follow(const GameObjectHandle& ship) { ship_ = ship; }

  // IViewHeadTransform
  void SetHeadTransform(const char*, const oMatrix44&) override {}
  // Gives the point's place as shares of the screen, 0 to 1 from the top left corner. For a point
  // 100 ahead and 10 along the first axis, half is tan(0.5) * 100 = 54.6, so across is 0.5 + 5 /
  // 97.1 = 0.551 and down is 0.5. On false, x and y are not written; either may be null.
  bool ProjectToScreen(const char* stackName, oVector4 world, float* x, float* y) const override {
    if (stackName == nullptr || name_ != oStringA(stackName)) return false;
    oMatrix44 camera = oMatrix44::Identity();
    if (!LocationTransformOf(ship_, &camera)) return false;
    const oVector4 d = world - camera.translation;
    // The transform's rows are used as the view's axes: row 0 points across the screen, row 1 up
    // and row 2 ahead. The dot products are distances as long as the rows have unit length.
    const float ahead = Dot3f(d, camera.rows[2]);
    // The negated test also turns away a NaN distance. Past it, ahead is at least 1, so half is
    // positive and the divisions below cannot divide by zero.
    if (!(ahead >= kNear)) return false;
    const float half = std::tan(kFieldOfView * 0.5f) * ahead;
    const float across = 0.5f + 0.5f * Dot3f(d, camera.rows[0]) / (half * kAspect);
    const float down = 0.5f - 0.5f * Dot3f(d, camera.rows[1]) / half;
    // Points exactly on an edge count as in view. Written as a negation so that NaN coordinates
    // fail as well.
    if (!(across >= 0.0f && across <= 1.0f && down >= 0.0f && down <= 1.0f)) return false;
    if (x != nullptr) *x = across;
    if (y != nullptr) *y = down;
    return true;
  }

  // ICameraStackService: the one stack's name, no stacks of its own.
  ICameraStack* FindStack(const oStringA&) const override { return nullptr; }
  ICameraStack* FindStack(const char*) const override { return nullptr; }
  // Whatever the name, the answer is the transform last recorded, or identity before the first. It
  // is separate from the ship's transform that ProjectToScreen uses.
  const oMatrix44* CameraTransform(const oStringA&) const override { return &record_; }
  const oMatrix44* CameraTransform(const char*) const override { return &record_; }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return name_; }
  void SetCameraTransformRecord(const oMatrix44& transform) override { record_ = transform; }

 private:
  GameObjectHandle ship_;
  oStringA name_{"FlightTestCockpitView"};
  oMatrix44 record_ = oMatrix44::Identity();
};

}  // namespace flight_hud

// Everything that lives from Start to Stop. Members are destroyed in reverse order, so what a
// later member points at, such as the movies behind ui, is declared before it.
struct FlightHud::Parts {
  explicit Parts(const std::string& folder) : movies(folder) {}

  flight_hud::KitAllocator allocator;
  // This flag and the next tell how far Start got, so Stop shuts down just what was really
  // started.
  bool kit = false;
  bool pool = false;
  flight_hud::DocumentMovies movies;
  std::unique_ptr<UserInterfaceServices> ui;
  // The pointers are counted references made by Start. Clearing the map does not release them, so
  // Stop closes and releases each one first.
  std::map<std::string, UIInterfaceRef*> bindings;
  FlightTestCockpitAudio audio;
  flight_hud::NoseView view;
  // Set by AttachPanels and turned into an object afresh at each use, instead of keeping a pointer
  // from one frame to the next.
  GameObjectHandle cockpit;
  // The component's running totals as they stood at the previous CockpitReport, which prints the
  // differences.
  uint32_t fullUpdatesReported = 0;
  uint32_t drawsReported = 0;
  // The highest glitch intensity of any screen since the previous report.
  float glitchPeak = 0.0f;
  // A reboot's mosaic, followed on the first screen: its value and boot
  // time at the first frame of the boot, at the first frame past the
  // mosaic's delay and at the last frame of the boot.
  bool followingBoot = false;
  // Tells a boot that has not begun yet from one that has ended, since the screen is not booting
  // in either case.
  bool bootSeen = false;
  // One row per point, each holding the mosaic value and then the boot time. A time of 0 in the
  // second row means that point is not taken yet.
  float bootPoints[3][2] = {};
  std::string bootLine;
  // The watched calls: the kit's record of its calls (every offered name
  // a movie takes is traced, in the order the movie takes them), the
  // watched methods by panel, and the calls taken from the record so far.
  sui::Recorder calls;
  // True while the recorder is installed in the kit; Frame collects traces and Stop removes the
  // recorder on the strength of it.
  bool watching = false;
  std::map<std::string, std::vector<std::string>> watched;
  // Grows over the frames until TakeCalls empties it.
  std::vector<std::string> taken;
  // For the dump: every call of the latest frame in which the movies took
  // any.
  bool keepCalls = false;
  std::vector<std::string> lastCalls;
  // The dump's pictures (closed unless asked for).
  HudPicture pictures;

  // The cockpit's gunsight panel (null before the cockpit is made).
  CockpitGunsightComponent* Gunsight() const {
    return systemrender::ComponentOf<CockpitGunsightComponent>(GameObject::FromHandle(cockpit));
  }
  // A panel's movie in the kit: one of the panels' bindings, or the one
  // the gunsight panel opened; null when it has none.
  sui::Movie* KitMovie(const std::string& panel) const {
    // Stays null, and gives a null result, when the panel is unknown, its binding has no movie or
    // the movie has no view yet. Callers test for that.
    UIMovieInterface* movie = nullptr;
    if (panel == flight_hud::kMarkerPanel) {
      const CockpitGunsightComponent* gunsight = Gunsight();
      const UIInterfaceRef* binding = gunsight != nullptr ? gunsight->GetInterfaceRef() : nullptr;
      movie = binding != nullptr ? binding->Interface() : nullptr;
    } else if (const auto found = bindings.find(panel); found != bindings.end()) {
      movie = found->second->Interface();
    }
    return movie != nullptr && movie->View() != nullptr ? movie->View()->Movie() : nullptr;
  }
};

// Defined here, where Parts is a complete type, because the owning pointer needs its definition to
// destroy it.
FlightHud::FlightHud() = default;

FlightHud::~FlightHud() { Stop(); }

// Returns false with the reason in error at the first step that fails. What was started by then
// stays in parts_ for Stop or the destructor to undo. Call Stop before starting again: replacing
// parts_ runs none of Stop's steps.
bool FlightHud::Start(const std::string& uiSource, std::string* error, const std::vector<std::string>& watched,
                      bool keepCalls) {
  parts_ = std::make_unique<Parts>(uiSource);
  Parts& p = *parts_;
  p.keepCalls = keepCalls;
  for (const std::string& name : watched) {
    // Splits at the first dot: "GaugePanel.SetTarget" gives the panel GaugePanel and the method
    // SetTarget. A name with no dot, with nothing after it or with an unknown panel ends the
    // start, before the kit is touched.
    const size_t dot = name.find('.');
    const std::string panel = name.substr(0, dot == std::string::npos ? 0 : dot);
    if (dot == std::string::npos || dot + 1 == name.size() ||
        (panel != flight_hud::kMarkerPanel && std::find(std::begin(flight_hud::kPanels), std::end(flight_hud::kPanels),
                                                        panel) == std::end(flight_hud::kPanels))) {
      *error = "\"" + name + "\" is no panel's method (<panel>.<method>)";
      return false;
    }
    p.watched[panel].push_back(name.substr(dot + 1));
  }
  if (!p.watched.empty() || keepCalls) {
    // Only the kit's own calls, where the traces are.
    for (sui::Entry kind : {sui::Entry::Hook, sui::Entry::Native, sui::Entry::Listener, sui::Entry::Hal}) {
      p.calls.SetKindEnabled(kind, false);
    }
    // Goes in before the kit starts and comes out after it has shut down. The recorder is a member
    // of Parts, so the kit must let go of it before Parts is destroyed.
    sui::Install(&p.calls);
    p.watching = true;
  }
  p.kit = sui::System::Init(&p.allocator, sui::RootHeapDesc{});
  // The pool is tried only once the kit runs. With both results kept apart, a failed pool still
  // leaves the kit marked for shutdown.
  p.pool = p.kit && UIValuePool::Create(flight_hud::kValuePoolBlocks);
  if (!p.pool) {
    *error = "the UI kit or its value pool cannot start";
    return false;
  }
  p.ui = std::make_unique<UserInterfaceServices>();
  p.ui->SetDisplayToken(1);
  // The same object is passed twice because it has two roles: it finds the movies' definitions and
  // it loads the movies.
  if (!p.ui->Setup(&p.movies, nullptr, flight_hud::kWidth, flight_hud::kHeight, {}, &p.movies)) {
    *error = "the UI services cannot start";
    return false;
  }
  for (const char* name : flight_hud::kPanels) {
    // Reads the document just to see that it is there, so that a missing one stops the start with
    // its path instead of leaving a panel without a movie.
    if (flight_hud::ReadDocument(uiSource, name).empty()) {
      *error = "no movie document " + uiSource + "/" + name + ".xml";
      return false;
    }
    auto* binding = new UIInterfaceRef(p.ui.get(), name);
    binding->Open();
    // Filed straight away, so that Stop also closes and releases the panels opened before a later
    // one fails.
    p.bindings[name] = binding;
  }
  return true;
}

// Order matters: the services advance the movies, the jobs are waited for, and then traces and
// screens are read. Does nothing before Start has made the UI services. Stop calls this too, with
// the bindings already gone.
void FlightHud::Frame(float dt) {
  if (parts_ == nullptr || parts_->ui == nullptr) return;
  parts_->ui->Frame(dt);
  // The movies advance in jobs, so their traces and variables may be read only after these have
  // finished.
  parts_->ui->Host()->Manager()->WaitForJobs();
  Parts& p = *parts_;
  if (p.watching) TakeTracedCalls();
  auto* ui = systemrender::ComponentOf<CockpitUIComponent>(GameObject::FromHandle(p.cockpit));
  if (ui != nullptr) {
    // Sampled each frame, so a glitch that rises and fades between two reports still shows in the
    // next one.
    for (const CockpitScreen& each : ui->Screens().All()) p.glitchPeak = std::max(p.glitchPeak, each.glitchIntensity);
  }
  if (!p.followingBoot) return;
  CockpitScreen* screen = ui != nullptr && ui->Screens().Count() != 0 ? &ui->Screens().All()[0] : nullptr;
  const ScreenParam* mosaic = screen != nullptr ? screen->blocks[0].Find("pMosaicPercentage") : nullptr;
  // With no cockpit, no screen or no such parameter there is nothing to follow, and following ends
  // without a line.
  if (mosaic == nullptr) {
    p.followingBoot = false;
    return;
  }
  if (screen->Booting()) {
    const float point[2] = {mosaic->value[0], screen->bootTime};
    // The first booting frame fills point 0, and the first at or past the delay fills point 1.
    // Point 2 is overwritten on each booting frame, so it ends up holding the last.
    if (!p.bootSeen) std::copy(point, point + 2, p.bootPoints[0]);
    if (screen->bootTime >= CockpitScreens::kMosaicDelay && p.bootPoints[1][1] == 0.0f) {
      std::copy(point, point + 2, p.bootPoints[1]);
    }
    std::copy(point, point + 2, p.bootPoints[2]);
    p.bootSeen = true;
  } else if (p.bootSeen) {
    // First frame after the boot ended. The line waits here for the next CockpitReport. A boot
    // that ended before the delay leaves the middle pair at zero. Before the boot has begun
    // neither branch runs, and following goes on.
    char line[160];
    std::snprintf(line, sizeof line, "reboot mosaic %.4f at %.5f s, %.4f at %.5f s, %.6f at %.5f s", p.bootPoints[0][0],
                  p.bootPoints[0][1], p.bootPoints[1][0], p.bootPoints[1][1], p.bootPoints[2][0], p.bootPoints[2][1]);
    p.bootLine = line;
    p.followingBoot = false;
  }
}

// True once each of the seven panels' bindings gives its proxy. A missing binding or a proxy not
// yet there makes it false, so it can be asked again after further frames.
bool FlightHud::PanelsReady() const {
  if (parts_ == nullptr) return false;
  // The argument is a null pointer that is never read; it only tells the lambda which proxy class,
  // and so which panel name, to ask for.
  auto offers = [&]<class Proxy>(Proxy*) {
    const auto found = parts_->bindings.find(std::string(Proxy::kPanelName));
    return found != parts_->bindings.end() && found->second->GetProxy<Proxy>() != nullptr;
  };
  return offers(static_cast<ExternalDataPanelProxy*>(nullptr)) &&
         offers(static_cast<InternalDataPanelProxy*>(nullptr)) && offers(static_cast<InfoPanelProxy*>(nullptr)) &&
         offers(static_cast<FuelScoopGaugeProxy*>(nullptr)) && offers(static_cast<GaugePanelProxy*>(nullptr)) &&
         offers(static_cast<HUDRingProxy*>(nullptr)) && offers(static_cast<ServicesPanelProxy*>(nullptr));
}

// Like the three accessors below, this is null before Start and points into what Parts owns, so
// the pointer must not be used after Stop.
IAudioCockpitControl* FlightHud::Audio() { return parts_ != nullptr ? &parts_->audio : nullptr; }

IUserInterface* FlightHud::UserInterface() { return parts_ != nullptr ? parts_->ui.get() : nullptr; }

IViewHeadTransform* FlightHud::ViewTransform() { return parts_ != nullptr ? &parts_->view : nullptr; }

// The same object as ViewTransform's, seen through its other interface.
ICameraStackService* FlightHud::ViewStacks() { return parts_ != nullptr ? &parts_->view : nullptr; }

// Has no effect before Start, so a ship given too early must be given again.
void FlightHud::FollowShip(const GameObjectHandle& ship) {
  if (parts_ != nullptr) parts_->view.Follow(ship);
}

// Stores the cockpit's handle for the later lookups and opens nothing. The cockpit must offer
// ICockpitUI; otherwise the result is false and the handle stored earlier stays.
bool FlightHud::AttachPanels(GameObject* cockpit) {
  if (parts_ == nullptr || cockpit == nullptr) return false;
  auto* ui = static_cast<ICockpitUI*>(cockpit->LookupInterface(InterfaceIdFor<ICockpitUI>()));
  if (ui == nullptr) return false;
  parts_->cockpit = cockpit->Handle();
  return true;
}

// Marks the panels as shown first and powers the cockpit on afterwards. A missing panel returns
// false midway: the panels before it stay marked, but neither the power nor the screens are
// touched.
bool FlightHud::CockpitLive(GameObject* cockpit, bool screens) {
  auto* ui = systemrender::ComponentOf<CockpitUIComponent>(cockpit);
  if (ui == nullptr) return false;
  // The cockpit's panel components filed their panels as it went live:
  // each is shown on the cockpit's screens, as the cockpit's own code
  // shows them.
  for (const char* name : flight_hud::kPanels) {
    CockpitPanel* panel = ui->FindPanel(oSymbol(oStringA(name)));
    if (panel == nullptr) return false;
    panel->shown[0] = true;
  }
  ui->PowerOn();
  if (screens) ui->BuildScreens(true);
  return true;
}

// Kind 0 is the one whose mosaic is followed. Starting it again during a boot drops the points
// gathered so far.
void FlightHud::TriggerScreens(int32_t kind) {
  if (parts_ == nullptr) return;
  auto* ui = systemrender::ComponentOf<CockpitUIComponent>(GameObject::FromHandle(parts_->cockpit));
  if (ui == nullptr) return;
  ui->TriggerScreenEffect(true, kind);
  if (kind == 0) {
    parts_->followingBoot = true;
    parts_->bootSeen = false;
    // Clears all six numbers, three points of two. Frame takes a zero time in the second point as
    // not yet taken, so an old value there would block the new one.
    std::fill(&parts_->bootPoints[0][0], &parts_->bootPoints[0][0] + 6, 0.0f);
  }
}

namespace flight_hud {

// The right panel's movie tells its listeners the message with the numbers
// (as unsigned numbers when the message's handler reads them so).
void QueuePanelEvent(const FlightHud::Parts* parts, const char* message, std::initializer_list<int32_t> values,
                     bool unsignedValues, const char* panel = "InternalDataPanel") {
  if (parts == nullptr) return;
  const auto found = parts->bindings.find(panel);
  UIMovieInterface* movie = found != parts->bindings.end() ? found->second->Interface() : nullptr;
  UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
  // Without a movie, or when the value pool gives no array, the message is dropped without notice
  // to the caller.
  if (movie == nullptr || !arguments) return;
  for (const int32_t value : values) {
    // The cast keeps the bits, so a -1 sent as unsigned arrives as 4294967295.
    arguments->Append(unsignedValues ? UIValue::MakeUInt(static_cast<uint32_t>(value)) : UIValue::MakeInt(value));
  }
  movie->QueueGameEvent(oSymbol(oStringA(message)), arguments);
}

}  // namespace flight_hud

// One number goes out signed, while the form with two numbers sends both as unsigned. The choice
// of overload therefore also picks the type the message's handler gets.
void FlightHud::PanelEvent(const char* message, int32_t value) {
  flight_hud::QueuePanelEvent(parts_.get(), message, {value}, false);
}

void FlightHud::PanelEvent(const char* message, int32_t value, int32_t second) {
  flight_hud::QueuePanelEvent(parts_.get(), message, {value, second}, true);
}

// Goes to ExternalDataPanel's movie, unlike the two PanelEvent forms, which use the default panel.
void FlightHud::ExternalPanelTab(int32_t tab) {
  flight_hud::QueuePanelEvent(parts_.get(), "ExternalOnPanel", {tab}, false, "ExternalDataPanel");
}

// Asks the cockpit's status panel. False also when there is no cockpit or status panel, so a
// caller that waits on this does not hang without one.
bool FlightHud::AwaitsWebReplies() {
  if (parts_ == nullptr) return false;
  auto* hud = systemrender::ComponentOf<CockpitHudComponent>(GameObject::FromHandle(parts_->cockpit));
  HudStatusPanel* status = hud != nullptr ? hud->StatusPanel() : nullptr;
  return status != nullptr && status->AwaitsMissionReplies();
}

void FlightHud::PanelSlider(int32_t row, bool up) {
  if (parts_ == nullptr) return;
  const auto found = parts_->bindings.find("InternalDataPanel");
  UIMovieInterface* movie = found != parts_->bindings.end() ? found->second->Interface() : nullptr;
  // Built here and not through QueuePanelEvent, because the message carries a row number and then
  // a flag, and that helper sends numbers alone.
  UIRef<UIValueArray> arguments = UIValueArray::Create(2);
  if (movie == nullptr || !arguments) return;
  arguments->Append(UIValue::MakeInt(row));
  arguments->Append(UIValue::MakeBool(up));
  movie->QueueGameEvent(oSymbol(oStringA("SliderOptionSelected")), arguments);
}

// Has to succeed before Dump, which writes pictures only while they are open. The size is that of
// the movies' viewport.
bool FlightHud::OpenPictures(o3dDevice* device, o3dxEffectSystem* effects, std::string* error) {
  if (parts_ == nullptr) {
    *error = "the HUD did not start";
    return false;
  }
  return parts_->pictures.Open(device, effects, flight_hud::kWidth, flight_hud::kHeight, error);
}

namespace flight_hud {

// Each member of a value tree as a "<name> = <value>" line, in name order.
class MemberLines final : public sui::ObjectVisitor {
 public:
  // Each member is described from depth 0, so the nesting limit starts anew for it. The map sorts
  // by name, which lets two dumps be compared line by line whatever order the movie lists its
  // members in.
  void Visit(const char* name, const sui::Value& value) override { lines[name] = Describe(value); }
  std::map<std::string, std::string> lines;
};

}  // namespace flight_hud

// Writes up to three sets of files: the panels' kept values, their pictures with the draws behind
// them, and the latest calls. The suffix keeps several dumps apart in one folder. The first
// failure ends it, with the files finished so far already listed in written, each with its count.
bool FlightHud::Dump(const std::string& folder, std::vector<std::string>* written, std::string* error,
                     const std::string& suffix) const {
  if (parts_ == nullptr) {
    *error = "the HUD did not start";
    return false;
  }
  for (const char* panel : flight_hud::kPanels) {
    const auto found = parts_->bindings.find(panel);
    UIMovieInterface* movie = found != parts_->bindings.end() ? found->second->Interface() : nullptr;
    sui::Movie* kit = movie != nullptr && movie->View() != nullptr ? movie->View()->Movie() : nullptr;
    sui::Value tree;
    flight_hud::MemberLines members;
    // The movie keeps a method's latest arguments under _root.hud. A panel without a movie or that
    // object still gets its file, empty and counted as 0.
    if (kit != nullptr && kit->GetVariable(&tree, "_root.hud") && tree.Type() == sui::kValueObject) {
      tree.VisitMembers(&members);
    }
    const std::string path = folder + "/" + panel + suffix + ".txt";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [name, value] : members.lines) out << name << " = " << value << "\n";
    // Closed before the test, so that an error in writing out the last buffered text is caught
    // too.
    out.close();
    if (!out) {
      *error = "cannot write " + path;
      return false;
    }
    written->push_back(path + " " + std::to_string(members.lines.size()));
  }
  if (parts_->pictures.IsOpen()) {
    // Each panel movie's target as it shows, and the draws that made it.
    for (const char* panel : flight_hud::kPanels) {
      const std::string path = folder + "/" + panel + suffix + ".png";
      uint32_t drawn = 0;
      std::vector<std::string> draws;
      if (!parts_->pictures.Write(parts_->KitMovie(panel), path, &drawn, error, &draws)) return false;
      written->push_back(path + " " + std::to_string(flight_hud::kWidth) + "x" + std::to_string(flight_hud::kHeight) +
                         " drawn " + std::to_string(drawn));
      const std::string drawsPath = folder + "/" + panel + suffix + ".draws.txt";
      std::ofstream out(drawsPath, std::ios::binary | std::ios::trunc);
      for (const std::string& draw : draws) out << draw << "\n";
      out.close();
      if (!out) {
        *error = "cannot write " + drawsPath;
        return false;
      }
      written->push_back(drawsPath + " " + std::to_string(draws.size()));
    }
  }
  // The calls file is written only when Start was asked to keep calls.
  if (!parts_->keepCalls) return true;
  const std::string path = folder + "/calls" + suffix + ".txt";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& call : parts_->lastCalls) out << call << "\n";
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  written->push_back(path + " " + std::to_string(parts_->lastCalls.size()));
  return true;
}

// Turns the frame's traces into lines such as "GaugePanel.SetTarget [...]". Watched methods go to
// taken, and with keepCalls all the panels' calls go to lastCalls.
void FlightHud::TakeTracedCalls() {
  Parts& p = *parts_;
  const std::vector<std::string> traces = p.calls.Texts(0, {sui::Entry::Kit});
  // Emptied at once, so the next frame reads just its own traces.
  p.calls.ClearLog();
  // The panel movies trace each call they take as
  // 'trace("<panel>.<method>", <arguments>)', in the order each takes them
  // (the movies advance side by side, so one panel's calls are kept apart
  // from the others').
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byPanel;  // {method, traced arguments}
  for (const std::string& trace : traces) {
    constexpr const char* kOpen = "trace(\"";
    if (trace.rfind(kOpen, 0) != 0) continue;
    const size_t start = std::strlen(kOpen);
    const size_t end = trace.find('"', start);
    const size_t dot = trace.find('.', start);
    // A dot past the closing quote belongs to the arguments, not to a panel's name, so such a
    // trace is passed over.
    if (end == std::string::npos || dot == std::string::npos || dot > end) continue;
    // From trace("GaugePanel.SetTarget", 5) this takes ", 5)", drops the leading comma and space
    // and the closing bracket, and stores "(5)". A call without arguments is stored as "()".
    std::string arguments = trace.substr(end + 1);
    if (arguments.rfind(", ", 0) == 0) arguments.erase(0, 2);
    if (!arguments.empty() && arguments.back() == ')') arguments.pop_back();
    byPanel[trace.substr(start, dot - start)].emplace_back(trace.substr(dot + 1, end - dot - 1), "(" + arguments + ")");
  }
  std::vector<std::string> frameCalls;
  // Calls come out panel by panel in this order, with the gunsight last. Their order in time holds
  // within one panel but not between two.
  std::vector<const char*> panels(std::begin(flight_hud::kPanels), std::end(flight_hud::kPanels));
  panels.push_back(flight_hud::kMarkerPanel);
  for (const char* panel : panels) {
    const auto methods = p.watched.find(panel);
    const auto calls = byPanel.find(panel);
    if ((methods == p.watched.end() && !p.keepCalls) || calls == byPanel.end()) continue;
    sui::Movie* kit = p.KitMovie(panel);
    const auto& frame = calls->second;
    for (size_t i = 0; i < frame.size(); ++i) {
      const std::string& method = frame[i].first;
      const bool watched = methods != p.watched.end() &&
                           std::find(methods->second.begin(), methods->second.end(), method) != methods->second.end();
      if (!watched && !p.keepCalls) continue;
      // The movie's variable holds a method's latest arguments, so it can be read only for the
      // last call of that method in the frame. Of two SetTarget calls, the first shows its traced
      // text and the second the full value.
      const bool last = std::none_of(frame.begin() + static_cast<std::ptrdiff_t>(i) + 1, frame.end(),
                                     [&](const auto& later) { return later.first == method; });
      std::string arguments = frame[i].second;
      sui::Value kept;
      if (last && kit != nullptr && kit->GetVariable(&kept, ("_root.hud." + method).c_str())) {
        arguments = flight_hud::Describe(kept);
      }
      const std::string call = std::string(panel) + "." + method + " " + arguments;
      if (watched) p.taken.push_back(call);
      if (p.keepCalls) frameCalls.push_back(call);
    }
  }
  // A frame without calls leaves the earlier list, so Dump finds the latest frame that had some.
  if (!frameCalls.empty()) p.lastCalls = std::move(frameCalls);
}

std::vector<std::string> FlightHud::TakeCalls() {
  if (parts_ == nullptr) return {};
  // Hands over the list and leaves an empty one, so a call is given out once.
  return std::exchange(parts_->taken, {});
}

// Builds one line of names and values from the arguments the movies keep for each method. It
// changes nothing, so it can be repeated; a value may date from many frames ago, since it is the
// latest sent.
std::string FlightHud::Report(double t) const {
  if (parts_ == nullptr) return std::string();
  // A panel's latest call of a method (its arguments); false when never
  // sent.
  auto callOf = [&](const char* panel, const char* method, sui::Value* out) {
    sui::Movie* kit = parts_->KitMovie(panel);
    // The variable is named after the method, and failing to find it is how a call never sent is
    // noticed.
    const std::string path = std::string("_root.hud.") + method;
    return kit != nullptr && kit->GetVariable(out, path.c_str());
  };
  // An argument of that call.
  auto argumentOf = [&](const char* panel, const char* method, uint32_t argument, sui::Value* out) {
    sui::Value call;
    // The kept call is an array with one element per argument, counted from 0.
    return callOf(panel, method, &call) && call.GetElement(argument, out);
  };
  // That argument (or its field) as text, "-" for none.
  auto kept = [&](const char* panel, const char* method, uint32_t argument, const char* field) {
    sui::Value value, member;
    if (!argumentOf(panel, method, argument, &value)) return std::string("-");
    if (field == nullptr) return flight_hud::Describe(value);
    return value.GetMember(field, &member) ? flight_hud::Describe(member) : std::string("-");
  };
  // The length of a list sent as the call's first argument, "-" for none.
  auto count = [&](const char* panel, const char* method) {
    sui::Value list;
    if (!argumentOf(panel, method, 0, &list) || !list.IsArray()) return std::string("-");
    return std::to_string(list.GetArraySize());
  };
  char at[32];
  std::snprintf(at, sizeof at, "hud %.3f", t);
  std::string line = at;
  line += " target " + kept("GaugePanel", "SetTarget", 0, "name");
  line += " legal " + kept("GaugePanel", "SetTarget", 0, "legalStatusEnum");
  line += " distance " + kept("GaugePanel", "SetTarget", 0, "distance");
  line += " contacts " + count("ExternalDataPanel", "SetContactList");
  line += " message " + kept("InfoPanel", "AddMessage", 0, "message");
  line += " warning " + kept("InfoPanel", "SetCentralWarning", 0, nullptr) + " " +
          kept("InfoPanel", "SetCentralWarning", 2, nullptr);
  line += " compass " + kept("GaugePanel", "SetCompassData", 0, nullptr);
  line += " jumping " + kept("ExternalDataPanel", "SetJumpingInfo", 0, nullptr);
  line += " destinations " + count("ExternalDataPanel", "SetDestinationData");
  line += " lawstatus " + kept("GaugePanel", "SetLocalLegalStatus", 0, nullptr);
  line += " firegroup " + kept("HUDRing", "SetCurrentFiregroup", 0, nullptr);
  line += " weapons " + count("HUDRing", "SetWeapons");
  // The ring's weapon states and read-outs as last sent (each list holds
  // the weapons that changed).
  line += " ring " + kept("HUDRing", "UpdateWeapons", 0, nullptr);
  line += " ammo " + kept("HUDRing", "UpdateWeaponAmmos", 0, nullptr);
  // The cockpit's markers: the numbers held of each pool (kinds 0-8 take
  // pool A's, 9-16 pool B's) and how many of them are placed in view.
  if (const CockpitGunsightComponent* gunsight = parts_->Gunsight()) {
    uint32_t held[2] = {0, 0};
    uint32_t shown = 0;
    for (const auto& [number, indicator] : gunsight->Indicators()) {
      if (!indicator.active) continue;
      // Numbers below pool A's count belong to pool A and the rest to pool B. With a count of 10,
      // marker 3 is counted on the left of the plus sign and marker 12 on the right.
      ++held[static_cast<uint32_t>(number) < gunsight->PoolA().count ? 0 : 1];
      shown += indicator.visible ? 1 : 0;
    }
    line += " markers " + std::to_string(held[0]) + "+" + std::to_string(held[1]) + " shown " + std::to_string(shown);
  } else {
    line += " markers -";
  }
  // The functions tab's dimming slider (row 10): as last sent alone, else
  // as in the list.
  std::string dimming = kept("InternalDataPanel", "UpdateOptionsListDimming", 0, "curValue");
  // Rows count from 0, so index 10 is the eleventh. The text is compared first, so the list is not
  // looked at when the single message was sent.
  if (sui::Value rows10, row10, value10;
      dimming == "-" && argumentOf("InternalDataPanel", "SetOptionsList", 0, &rows10) && rows10.IsArray() &&
      rows10.GetElement(10, &row10) && row10.GetMember("curValue", &value10)) {
    dimming = flight_hud::Describe(value10);
  }
  line += " dimming " + dimming;
  // The status panel: its page, the distributor's charge levels and the
  // pilot's shares (weapons, engines, systems each) and the power inputs
  // indicated so far, the cargo
  // rows, their units and the capacity, the latest scoop message, the scoop display and the
  // fuel usage text.
  const auto* hud = systemrender::ComponentOf<CockpitHudComponent>(GameObject::FromHandle(parts_->cockpit));
  const HudStatusPanel* status = hud != nullptr ? hud->StatusPanel() : nullptr;
  line += " page " + (status != nullptr ? std::to_string(status->Records().statusPage) : std::string("-"));
  line += " power " + kept("GaugePanel", "SetPowerLevels", 0, nullptr) + " " +
          kept("GaugePanel", "SetPowerLevels", 1, nullptr) + " " + kept("GaugePanel", "SetPowerLevels", 2, nullptr);
  // The pilot's shares of the three stores as last sent (the first time
  // "SetPowerAssignment", then its changes).
  const char* shares = "SetPowerAssignmentVisible";
  // Once the message for changes has been sent it is the newer one, so the first assignment is
  // read only while that one is missing.
  if (sui::Value call; !callOf("GaugePanel", shares, &call)) shares = "SetPowerAssignment";
  line += " shares " + kept("GaugePanel", shares, 0, nullptr) + " " + kept("GaugePanel", shares, 1, nullptr) + " " +
          kept("GaugePanel", shares, 2, nullptr);
  std::string indicated;
  for (const auto& [method, name] :
       {std::pair{"IndicateSystemPowerInput", "systems"}, std::pair{"IndicateWeaponPowerInput", "weapons"},
        std::pair{"IndicateEnginePowerInput", "engines"}, std::pair{"IndicateResetPowerInput", "reset"}}) {
    sui::Value call;
    // The variable's presence alone counts, so a name tells that the input was indicated, not how
    // often. After systems and reset the text is "systems,reset".
    if (callOf("GaugePanel", method, &call)) {
      indicated += (indicated.empty() ? "" : ",") + std::string(name);
    }
  }
  line += " indicated " + (indicated.empty() ? std::string("-") : indicated);
  line += " cargo " + kept("InternalDataPanel", "SetCargoData", 0, "capacity");
  sui::Value cargo, rows;
  // True only if each step down to the list worked. Below, it guards all reading of rows, which
  // would otherwise hold no array.
  const bool listed =
      argumentOf("InternalDataPanel", "SetCargoData", 0, &cargo) && cargo.GetMember("cargo", &rows) && rows.IsArray();
  line += " rows " + (listed ? std::to_string(rows.GetArraySize()) : std::string("-"));
  // The units those rows list.
  int32_t units = 0;
  for (uint32_t i = 0; listed && i < rows.GetArraySize(); ++i) {
    sui::Value row, quantity;
    // A row without a quantity adds nothing. Rows of 4 and 2 units give "rows 2 units 6".
    if (rows.GetElement(i, &row) && row.GetMember("quantity", &quantity)) units += quantity.GetInt();
  }
  line += " units " + (listed ? std::to_string(units) : std::string("-"));
  line += " scoop " + kept("GaugePanel", "ShowCargoScoopMessage", 0, nullptr);
  // While the scoop display is up, where the scoop's target last lay: its
  // distance as a share of the scoop's reach.
  const bool scoopShown = status != nullptr && status->ScoopStep().Shown();
  line += " scoopdata " + (scoopShown ? kept("GaugePanel", "SetScoopData", 0, "distance") : std::string("-"));
  line += " fuelusage " + kept("GaugePanel", "SetFuelLevels", 5, nullptr);
  line += " options " + count("InternalDataPanel", "SetOptionsList");
  // The left panel's missions tab: the rows of its list (missions, fines
  // and vouchers with their separators).
  line += " missions " + count("ExternalDataPanel", "SetMissionList");
  // The lights row (row 4): as last sent alone, else as in the list.
  std::string lights = kept("InternalDataPanel", "UpdateOptionsListLights", 0, "curValue");
  sui::Value list, row, value;
  // Index 4 is the fifth row. When neither the single message nor the list has a value, the "-"
  // stays.
  if (lights == "-" && argumentOf("InternalDataPanel", "SetOptionsList", 0, &list) && list.IsArray() &&
      list.GetElement(4, &row) && row.GetMember("curValue", &value)) {
    lights = flight_hud::Describe(value);
  }
  line += " lights " + lights;
  line += " location " + kept("GaugePanel", "SetLocationInfo", 0, "locationName");
  return line;
}

// Unlike Report, this resets what it counts: full updates, draws, the glitch peak and the reboot
// line all run from the previous call. A second call straight after shows them at zero. With no
// cockpit it returns early and resets nothing.
std::string FlightHud::CockpitReport(double t) {
  char line[512];
  GameObject* object = parts_ != nullptr ? GameObject::FromHandle(parts_->cockpit) : nullptr;
  auto* ui = systemrender::ComponentOf<CockpitUIComponent>(object);
  auto* hud = systemrender::ComponentOf<CockpitHudComponent>(object);
  if (ui == nullptr || hud == nullptr) {
    std::snprintf(line, sizeof line, "cockpit %.3f -", t);
    return line;
  }
  // The HUD's full updates, each reaching every full-HUD panel.
  const uint32_t fullUpdates = hud->FullUpdates();
  const uint32_t since = fullUpdates - parts_->fullUpdatesReported;
  parts_->fullUpdatesReported = fullUpdates;
  // Below any value expected of the parameter, so that -1 means no screen is booting and prints as
  // "-". With several booting screens the highest value is printed.
  float mosaic = -1.0f;
  for (CockpitScreen& screen : ui->Screens().All()) {
    if (screen.Booting()) {
      if (const ScreenParam* value = screen.blocks[0].Find("pMosaicPercentage")) {
        mosaic = std::max(mosaic, value->value[0]);
      }
    }
  }
  const float glitch = std::exchange(parts_->glitchPeak, 0.0f);
  // The screens' draws into the cockpit view since the previous report.
  const uint32_t draws = ui->ScreenDrawCount() - std::exchange(parts_->drawsReported, ui->ScreenDrawCount());
  char mosaicText[32] = "-";
  // A reboot that finished since the previous report comes first.
  std::string before;
  // Placed on a line of its own ahead of the report, so the result can hold two lines. Taking it
  // empties it, and a reboot is told once.
  if (!parts_->bootLine.empty()) before = "cockpit " + std::exchange(parts_->bootLine, std::string()) + "\n";
  if (mosaic >= 0.0f) std::snprintf(mosaicText, sizeof mosaicText, "%.6f", mosaic);
  std::snprintf(line, sizeof line,
                "cockpit %.3f state \"%s\" mode %d power %d hud %u screens %u heard %zu mosaic %s glitch %.4f draws %u",
                t, ui->GetStateName(), ui->GetDisplayMode(), ui->ArePanelsPowered() ? 1 : 0, since,
                ui->Screens().Count(), parts_->audio.screens.size(), mosaicText, glitch, draws);
  // The pilot figure: its graph started with the pilot's drivers bound,
  // and the throttle and stick deflection in the graph's variables.
  auto* graph = systemrender::ComponentOf<oMotionGraph>(object);
  auto* pilot = systemrender::ComponentOf<PilotAnimationComponent>(object);
  const MotionGraphInstance* instance = graph != nullptr ? graph->Instance() : nullptr;
  MotionGraphVariableStore* store = instance != nullptr ? instance->Store() : nullptr;
  // A store that is not null implies an instance, so IsStarted is reached only with a valid
  // pointer.
  const bool piloted = pilot != nullptr && pilot->HasDrivers() && store != nullptr && instance->IsStarted();
  char figure[96] = " pilot 0";
  if (piloted) {
    std::snprintf(figure, sizeof figure, " pilot 1 throttle %.2f stick %.2f",
                  store->GetFloat(store->Find("PilotThrottle")), store->GetFloat(store->Find("PilotStickMagnitude")));
  }
  return before + line + figure;
}

// Undoes Start in reverse order, skipping steps that never happened, so it also cleans up after a
// failed Start. A second call finds parts_ null and returns; the destructor relies on that.
void FlightHud::Stop() {
  if (parts_ == nullptr) return;
  Parts& p = *parts_;
  p.pictures.Close();
  for (auto& [name, binding] : p.bindings) {
    // Close comes before Release, because the release may end the binding.
    binding->Close();
    binding->Release();
  }
  p.bindings.clear();
  if (p.ui != nullptr) {
    // One more frame lets the UI services run after the panels have closed and before they are
    // destroyed. It has to come before the reset, as Frame returns at once without them.
    Frame(1.0f / 60.0f);
    p.ui.reset();
  }
  // The pool goes after the UI services, which use its values, and before the kit it was made on.
  if (p.pool) UIValuePool::Destroy();
  if (p.kit) sui::System::Shutdown();
  if (p.watching) sui::Install(nullptr);
  // Comes last: the allocator and the recorder are members of Parts, and the kit used both until
  // the lines above.
  parts_.reset();
}

}  // namespace flighttest
