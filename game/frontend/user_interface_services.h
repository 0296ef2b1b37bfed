// UserInterfaceServices: what the UI component answers as IUserInterface,
// apart from its life as a component. It owns the UI host (the movie
// manager with its named interfaces, dropped at the frame end after their
// count reaches 0 unless their movie is still closing), the start-up
// interfaces, the mouse cursor (counted requests, system cursor or the
// "MouseCursor" movie by the hardware-cursor setting), the loading spinner
// (requests ordered by priority, highest first, the first one's text
// shown on "LoadingSpinner"), the menu background (counted requests; the
// "MenuBackground" movie opens the frame after the first and closes the
// frame after the last), the frame listeners and the kept movies.
//
// Set-up waits for a non-zero display token; then Setup makes the manager.
// Frame runs the component's eight passes in order: named-interface
// collection, manager frame, menu background, frame listeners, cursor
// mode, kit upkeep, background scroll (the offsets and the companion, the
// menu background draw, to the graphics manager), render-side flush.
// ShutdownStep answers false while the manager still holds a named or
// closing interface or an unfinished advance or collection job (it never
// waits), then empties the kept movies, destroys the companion (withdrawn
// from the UI render node first) and destroys the manager.
//
// Releases without a matching request stop at 0 (logged once per kind).
//
// Threads: the game thread (the passes run in the frame-update hub).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_hit_mesh.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/ui_interface_ref.h"
#include "game/frontend/ui_window_requests.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class IGraphicsManager;
class IItemDatabase;
class UIItemResources;
class UIMenuBackgroundDraw;

// The game window and the graphics manager's view, as a hit test at a
// window point sees them.
class IUIHitTestView {
 public:
  // The window's size; false when there is no window.
  virtual bool WindowSize(int32_t* width, int32_t* height) const = 0;
  // The graphics manager's aspect value.
  virtual float Aspect() const = 0;
  // The view's transform of a centred window point.
  virtual oMatrix44 ViewTransform() const = 0;
  // A hit point of the view's space where the caller wants it.
  virtual UIVector3 FromView(const UIVector3& point) const = 0;

 protected:
  ~IUIHitTestView() = default;
};

class o3dDeviceContext;

class UserInterfaceServices : public IUserInterface {
 public:
  static constexpr const char* kMouseCursor = "MouseCursor";
  static constexpr const char* kLoadingSpinner = "LoadingSpinner";
  static constexpr const char* kMenuBackground = "MenuBackground";

  UserInterfaceServices();
  ~UserInterfaceServices() override;
  UserInterfaceServices(const UserInterfaceServices&) = delete;
  UserInterfaceServices& operator=(const UserInterfaceServices&) = delete;

  uint32_t DisplayToken() const { return displayToken_; }
  // Makes the manager over the sources (loader null: the UI kit system's)
  // and its job queue, then the start-up interfaces of `names`; false when
  // the queue cannot be had (the manager is then dropped).
  // The manager keeps the formatter (null: none) the component installed.
  bool Setup(IUIMovieDefinitionSource* definitions, IUIMovieAudio* audio, int32_t displayWidth, int32_t displayHeight,
             const std::vector<std::string>& startupNames, IUIMovieLoader* loader = nullptr,
             UINumberFormatter* formatter = nullptr);
  // The item database the UI's resource records look their items up in;
  // false without a manager or while records exist (the database is then
  // unchanged).
  bool UseItemDatabase(const IItemDatabase* database);
  // The background scroll: two pairs of rates (offsets per second).
  void SetScrollRates(const float rates[4]);
  const float* ScrollOffsets() const { return offsets_; }
  // Where the background scroll pass finds the graphics manager it hands
  // the offsets and the menu background draw to (looked up every frame;
  // none: nothing is handed over).
  void SetGraphicsManagerLookup(std::function<IGraphicsManager*()> lookup) { graphics_ = std::move(lookup); }
  // The companion of the UI kit layer: the menu background draw, made with
  // the manager and destroyed before it (null before and after).
  UIMenuBackgroundDraw* Companion() const { return companion_.get(); }
  // The hardware-cursor setting (null: true, the setting's default).
  void SetHardwareCursorSetting(const bool* setting) { hardwareCursorSetting_ = setting; }
  // The game window the system cursor is shown over and the cursor it
  // shows (null: none; the cursor then only counts as shown), and where its
  // requests go (null: the window system).
  void SetCursorWindow(const IUiWindowProvider* window, IUiWindowRequests* requests = nullptr) {
    cursorWindow_ = window;
    cursorRequestSink_ = requests;
  }
  int32_t CursorMode() const { return cursorMode_; }
  bool SystemCursorShown() const { return systemCursorShown_; }

  // The eight passes of a frame.
  void Frame(float seconds);
  // One step of the shutdown (see above); true ever after once done.
  bool ShutdownStep();
  // The owner's shutdown hook that closes the bindings (the second, after
  // the component lets go of its registration): the spinner's text and binding,
  // the menu background, the cursor (no longer shown, mode 0; the cursor
  // mode no longer follows the setting) and the start-up interfaces.
  // The frames after it (while the movies close) make no menu background
  // again, though an activity still holds its request.
  void CloseBindings();

  UIHost* Host() const { return host_.get(); }
  size_t StartupInterfaceCount() const { return startup_.size(); }
  const std::vector<SpinnerRequest*>& SpinnerRequests() const { return spinner_; }
  const SpinnerRequest* ShownSpinnerRequest() const { return spinnerShown_; }
  int32_t CursorRequests() const { return cursorRequests_; }
  int32_t MenuBackgroundRequests() const { return menuBackgroundRequests_; }
  UIInterfaceRef* MenuBackground() const { return menuBackground_; }
  UIInterfaceRef* MouseCursorMovie() const { return mouseCursor_; }
  UIInterfaceRef* LoadingSpinner() const { return loadingSpinner_; }

  // IUserInterface.
  ScaleformManager* Manager() override { return host_ != nullptr ? host_->Manager() : nullptr; }
  // The movie bindings' materials, listeners, deferred releases and
  // viewports go to the host (none is kept without one).
  void RegisterMovieMaterial(const oSymbol& interfaceName, UIMovieMaterial* material) override;
  void UnregisterMovieMaterial(UIMovieMaterial* material) override;
  void AddBindingListener(UIMovieBindingListener* listener) override;
  void RemoveBindingListener(UIMovieBindingListener* listener) override;
  void DeferRelease(UIMovie* movie) override;
  uint32_t SetMovieViewport(const char* movieName, const UIViewport& viewport) override;
  UIMovieInterface* AcquireInterface(const char* name) override;
  void ReleaseInterface(const char* name) override;
  // Through the host's display; false without a host.
  bool TranslatePointer(int32_t x, int32_t y, float* outX, float* outY) const override {
    return host_ != nullptr && host_->TranslatePointer(x, y, outX, outY);
  }
  void SetDisplayToken(uint32_t token) override { displayToken_ = token; }
  bool IsUiReady() const override { return host_ != nullptr && host_->Manager() != nullptr; }
  bool IsUiMissing() const override { return !IsUiReady(); }
  bool IsInterfaceAcquired(const char* name) const override;
  void RequestMouseCursor() override;
  void ReleaseMouseCursor() override;
  bool IsCursorShown() const override { return cursorShown_; }
  void AddSpinnerRequest(SpinnerRequest* request) override;
  void RemoveSpinnerRequest(SpinnerRequest* request) override;
  void RemoveNotice(int32_t id) override;
  void AddId(int32_t id) override { ids_.push_back(id); }
  const std::vector<int32_t>& Ids() const { return ids_; }
  void RenameEntry(uint32_t id, const char* name) override;
  void RegisterName(uint32_t id, const char* name) override;
  void SetListener(uint32_t key, UIInterfaceListener* listener) override { listenersByKey_[key] = listener; }
  UIInterfaceListener* ListenerOf(uint32_t key) const {
    auto it = listenersByKey_.find(key);
    return it == listenersByKey_.end() ? nullptr : it->second;
  }
  void RequestMenuBackground() override { ++menuBackgroundRequests_; }
  void ReleaseMenuBackground() override;
  void AddFrameListener(IUIFrameListener* listener) override;
  void RemoveFrameListener(IUIFrameListener* listener) override;
  void KeepMovie(UIMovieInterface* movie) override;
  bool HasKeptMovies() const override { return !kept_.empty(); }
  void RegisterMovie(IUIMovieHolder* holder) override;
  void UnregisterMovie(IUIMovieHolder* holder) override;
  // Makes every registered holder let go of its movie (the UI goes first).
  void ReleaseHolders();
  void ShowMouseCursorMovie() override;
  bool IsMouseCursorMovieReady() const override { return mouseCursor_ != nullptr && mouseCursor_->IsReady(); }
  void ShowLoadingSpinner() override;
  bool IsLoadingSpinnerReady() const override { return loadingSpinner_ != nullptr && loadingSpinner_->IsReady(); }
  bool IsMenuBackgroundReady() const override { return menuBackground_ != nullptr && menuBackground_->IsReady(); }
  // "SetImage" on the menu background once it and its proxy exist; false
  // otherwise.
  bool SetMenuBackgroundImage(const char* text);
  void SetImage(const oStringA& path) override { SendImage(UIValue::MakeString(path)); }
  void BroadcastToMovies(const UIViewport& viewport) override;
  void SetStoredValue(int32_t value) override { storedValue_ = value; }
  int32_t StoredValue() const override { return storedValue_; }
  // Waits until the manager's queued jobs have run (false without one).
  bool WaitForUiJobs();
  bool HasCurrentRegistryEntry() const override { return !holders_.empty(); }
  // The window and view hit tests go through (null: no window).
  void SetHitTestView(const IUIHitTestView* view) { hitTestView_ = view; }
  bool HitTestMovie(float x, float y, const oMatrix44& transform, UIVector3* result) override;
  bool HitTestMovieAt(float x, float y, UIVector3* result) override;
  // The pointer's ray at a window point (0 to 1 across the window) through
  // the hit test's view: from the view's origin through the point, in the
  // space HitTestMovie tests in; the manager's pointer source places the
  // pointer on movies drawn in the scene with it. False without a window,
  // a window of some size or an aspect.
  bool PointerRayAt(float x, float y, UIVector3* origin, UIVector3* direction) const;
  // The pipeline's pictures by name (not owned; a name registered again
  // takes the new source); null for a name without one.
  void RegisterSceneTexture(const oSymbol& name, ISceneTextureSource* source) override;
  void UnregisterSceneTexture(ISceneTextureSource* source) override;
  ISceneTextureSource* SceneTexture(const oSymbol& name) const;
  // The Aux view's viewport and the display's aspect, as last given.
  void SetAuxViewport(const uint32_t viewport[6], float aspect) override {
    std::copy(viewport, viewport + 6, auxViewport_);
    auxAspect_ = aspect;
  }
  const uint32_t* AuxViewport() const { return auxViewport_; }
  float AuxAspect() const { return auxAspect_; }
  // The graphics manager's UI render node (not owned; null once it goes):
  // the manager's render side, where the own-size movies are drawn.
  // While a node is set, the UI is a member of the GUI pass hub that the
  // pass drawing the UI's screen layer runs: there the node lays the
  // targets of the displayed movies drawn off-screen over the frame.
  void SetRenderNode(UIRenderNode* node) override;
  UIRenderNode* RenderNode() const { return renderNode_; }
  struct GuiPass {
    SubscriberSlot slot;
    UserInterfaceServices* owner = nullptr;
    bool Run(const o3dDeviceContext& context);
  };
  // The shutdown's two waits (see ShutdownStep), as the graphics manager's
  // teardown asks them.
  bool IsClosingMovies() const override;
  bool HasPendingJobs() const override;

 private:
  void ShowCursor();
  void HideCursor();
  void UpdateSpinnerText();
  void DestroyCompanion();
  bool SendImage(UIValueRef path);
  static void Drop(UIInterfaceRef*& ref, bool close);
  bool CountDown(int32_t& count, bool& logged, const char* what);

  // Declared before the host, which its records use until they go.
  std::unique_ptr<UIItemResources> itemResources_;
  std::unique_ptr<UIHost> host_;
  // Listens in the manager's named resources: goes before the host.
  std::unique_ptr<UIMenuBackgroundDraw> companion_;
  std::function<IGraphicsManager*()> graphics_;
  bool shutDown_ = false;
  bool ownerShutDown_ = false;
  bool namesAcquired_ = false;
  uint32_t displayToken_ = 0;
  std::vector<UIInterfaceRef*> startup_;
  UIInterfaceRef* mouseCursor_ = nullptr;
  UIInterfaceRef* loadingSpinner_ = nullptr;
  UIInterfaceRef* menuBackground_ = nullptr;
  const SpinnerRequest* spinnerShown_ = nullptr;
  const bool* hardwareCursorSetting_ = nullptr;
  int32_t cursorMode_ = 0;
  bool cursorShown_ = false;
  bool systemCursorShown_ = false;
  int32_t cursorRequests_ = 0;
  int32_t menuBackgroundRequests_ = 0;
  int32_t storedValue_ = 0;
  std::vector<SpinnerRequest*> spinner_;
  std::vector<int32_t> ids_;
  std::map<uint32_t, UIInterfaceListener*> listenersByKey_;
  std::vector<IUIFrameListener*> listeners_;
  std::vector<std::string> kept_;
  std::vector<IUIMovieHolder*> holders_;
  const IUIHitTestView* hitTestView_ = nullptr;
  // The pointer source's rays: PointerRayAt.
  struct PointerRays final : IUIPointerRays {
    explicit PointerRays(const UserInterfaceServices* services) : owner(services) {}
    bool RayAt(float x, float y, UIVector3* origin, UIVector3* direction) const override {
      return owner->PointerRayAt(x, y, origin, direction);
    }
    const UserInterfaceServices* owner;
  };
  PointerRays pointerRays_{this};
  // The direction through a window point (pixels) by the transform.
  bool ViewRay(float x, float y, const oMatrix44& transform, UIVector3* direction) const;
  const IUiWindowProvider* cursorWindow_ = nullptr;
  IUiWindowRequests* cursorRequestSink_ = nullptr;
  UIRenderNode* renderNode_ = nullptr;
  GuiPass guiPass_;
  bool inGuiPass_ = false;
  uint32_t auxViewport_[6] = {0, 0, 0, 0, 0, 0};
  float auxAspect_ = 1.0f;
  std::vector<std::pair<oSymbol, ISceneTextureSource*>> sceneTextures_;
  float rates_[4] = {0, 0, 0, 0};
  float offsets_[4] = {0, 0, 0, 0};
  bool cursorReleaseLogged_ = false;
  bool backgroundReleaseLogged_ = false;
  bool interfaceReleaseLogged_ = false;
};
