// UserInterfaceComponent (class key 0x2B947D08, a pool of one): the game
// object component that gives its owner IUserInterface, on the root. Its
// first readiness phase waits for the UI start-up resources (the
// "StandInUI" overlay, handed to the UI kit system, with the start-up
// resource manager's main and localised groups once it has started), for a
// non-zero display token (the graphics manager's once its pipeline is
// built; headless the client's root set-up passes 1) and for the movie
// definitions; then it makes the movie manager over the UI kit system,
// joins its frame pass and acquires the start-up interfaces its record
// names. Its teardown phase waits until the manager holds no named or
// closing interface and then destroys it; when the UI kit shuts down
// first, its shutdown hook drains the manager so the movies go before the
// kit does.
//
// Without the start-up overlay (a run that ships no UI) the component is
// ready without a manager: IsUiMissing answers true, and it says so once.
//
// Log: "UI: waiting for the display token", "UI: no start-up resource
// groups: localised texts find no strings" (a root without the start-up
// resource manager), "UI: formatter installed, blank texture
// 'NullTexture'" (or "no blank texture"), "UI: ready, N start-up
// interfaces", each movie loaded ("UI: movie 'MouseCursor' id 0, 1920x1080
// shown at 640x360"), and the drain at shutdown.
//
// Record: {interface count, interface names (a block of texts), background
// scroll rates (two pairs of floats)}; an empty or cut record means no
// start-up interfaces and no scroll.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/frontend/ui_hit_test_view.h"
#include "game/frontend/user_interface_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/memory/ptr32.h"

class ResourceOverlay;
class UINumberFormatter;
class UIResourceSet;
class UIStandInDefinitionSource;
class XmlDocument;

// The settings store's "HardwareCursor" (true when absent or unreadable):
// true shows the system cursor, false the "MouseCursor" movie.
bool ReadHardwareCursorSetting(const XmlDocument* store);

struct UserInterfaceComponentData {
  uint32_t interfaceCount;
  Ptr32<Ptr32<char>> interfaceNames;
  float scrollRates[4];
};
static_assert(sizeof(UserInterfaceComponentData) == 24);

class UserInterfaceComponent final : public ComponentBase, public UserInterfaceServices {
 public:
  static constexpr const char* kClassName = "UserInterfaceComponent";
  static constexpr uint32_t kClassKey = 0x2B947D08u;
  static constexpr uint32_t kPoolElements = 1;
  static constexpr const char* kOverlay = "StandInUI";
  // The UI's textures, "NullTexture" among them; a run without them shows
  // nothing for a movie image whose texture is missing.
  static constexpr const char* kTextureOverlay = "StandInUITextures";
  static constexpr const char* kDebugToggleGUIRender = "Debug_ToggleGUIRender";
  // The display size headless (no monitor).
  static constexpr int32_t kHeadlessWidth = 1280, kHeadlessHeight = 720;
  // At most this many start-up interfaces are taken from a record.
  static constexpr uint32_t kMaxStartupInterfaces = 64;

  UserInterfaceComponent(GameObject* owner, const void* data);
  ~UserInterfaceComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // True once the start-up resources turned out not to be there (the UI
  // will not come); false while they may still load.
  bool IsUiMissing() const override { return missing_; }
  // Reads the "HardwareCursor" setting the cursor mode follows.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // The teardown phase (TearDown).
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  // The owner's shutdown hooks, in this order. ReleaseRegistration lets go
  // of the component's counted named registration with the input manager
  // (the "Debug_ToggleGUIRender" control: its last reference makes the
  // manager forget the control under its name); CloseBindings (the
  // services') closes the cursor, spinner and background bindings.
  void ReleaseRegistration() { debugToggle_.Reset(); }
  // The readiness phase that tears the UI down: not yet (false, with the
  // reason) while the manager has pending work (an advance or collection
  // job) or still holds a named or closing interface; then the kept movies
  // go, the frame pass is left and the manager is shut down and destroyed.
  // True ever after.
  bool TearDown(ReadinessReporter& reporter);
  bool Update(float dt);

  UIMovieInterface* AcquireInterface(const char* name) override;
  const std::vector<std::string>& StartupNames() const { return startupNames_; }
  // The debug control held while the owner is active.
  const InputControlRef& DebugToggleControl() const { return debugToggle_; }

  SubscriberSlot slot_;

 private:
  class SoundLog final : public IUIMovieAudio {
   public:
    void PostEvent(const oStringA& sound, const oStringA& data) override;
  };
  // The application's main window and the window system's arrow: where the
  // system cursor shows (no window headless: nothing is sent).
  class MainWindowCursor final : public IUiWindowProvider {
   public:
    oWindow* ProviderWindow() const override;
    uintptr_t ProviderSetting() const override;
  };
  // 0 waiting, 1 loaded, -1 no start-up resources.
  int32_t LoadStartupResources(ReadinessReporter& reporter);
  void LogLoadedMovies();
  void Drain();
  void ReleaseOverlay();

  std::vector<std::string> startupNames_;
  // 0 waiting, 1 loaded or given up (said once).
  int32_t LoadTextures(ReadinessReporter& reporter);
  ResourceOverlay* overlay_ = nullptr;
  ResourceOverlay* textures_ = nullptr;
  bool texturesSettled_ = false;
  bool overlayAdded_ = false;
  // The number formatter (the UI kit system's services) and the UI's
  // resource set it installs; both live until the movies are drained.
  std::unique_ptr<UINumberFormatter> formatter_;
  std::unique_ptr<UIResourceSet> resources_;
  bool missing_ = false;
  bool tokenLogged_ = false;
  bool subscribed_ = false;
  bool hooked_ = false;
  bool drained_ = false;
  std::unique_ptr<UIStandInDefinitionSource> definitions_;
  std::unique_ptr<IUIControlSource> controls_;
  SoundLog sounds_;
  MainWindowCursor mainWindowCursor_;
  std::unique_ptr<UiHitTestView> hitTestView_;
  std::set<std::string> unlogged_;
  int32_t displayWidth_ = kHeadlessWidth, displayHeight_ = kHeadlessHeight;
  bool hardwareCursor_ = true;
  InputControlRef debugToggle_;
};
