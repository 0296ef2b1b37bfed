/*
 * Serves the UI's requests over one UIHost: counted cursor and menu background requests, a
 * priority list for the loading spinner, held interfaces, and ray tests against the cursor movie.
 * Frame then advances the manager, brings the background and the cursor mode in line with the
 * requests, calls the listeners and ends the manager's frame. Shutdown runs in two stages:
 * CloseBindings drops the bindings, then ShutdownStep is repeated, with frames in between, until
 * nothing is held, closing or pending. Calls that need the host do nothing while there is none.
 */
#include "game/frontend/user_interface_services.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/quad_copy_node.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_render_node.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/ui_item_resources.h"

namespace {

const UpdatePass<UserInterfaceServices::GuiPass, &UserInterfaceServices::GuiPass::slot, const o3dDeviceContext&,
                 &UserInterfaceServices::GuiPass::Run>
    kUiGuiPass;

// The spinner movie's two methods.
class SpinnerProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    // The static local draws the number on the first call only, so this proxy class keeps one id
    // of its own for the whole run.
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const names[] = {"ShowText", "HideText", nullptr};
    return names;
  }
  bool ShowText(const oStringA& text, bool flag) {
    return Invoke2("ShowText", UIValue::MakeString(text), UIValue::MakeBool(flag));
  }
  bool HideText() {
    // HideText takes no arguments, which is passed on as an array of length 0.
    UIRef<UIValueArray> none = UIValueArray::Create(0);
    return Target() != nullptr && Target()->Invoke("HideText", std::move(none));
  }
};

// The menu background's picture.
class BackgroundProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const names[] = {"SetImage", nullptr};
    return names;
  }
};

}  // namespace

UserInterfaceServices::UserInterfaceServices() = default;

UserInterfaceServices::~UserInterfaceServices() {
  CloseBindings();
  // A manager that still holds a closing movie: frames until it lets go
  // (a movie that never finishes closing is given up after 10 s).
  for (int frames = 0; !ShutdownStep() && frames < 600; ++frames) {
    // host_ needs no check here, because ShutdownStep answers true for a null host and the loop
    // then never runs its body.
    host_->Update(1.0f / 60);
    host_->EndFrame();
    WaitForUiJobs();
  }
  // Needed again for a manager that was given up above, where ShutdownStep never got as far as
  // this. The companion was built on the manager's named resources, so it goes before host_.
  DestroyCompanion();
  if (inGuiPass_) SubscriberSlot::Unsubscribe(guiPass_.slot, QuadCopyNode::GuiPassHub(), kUiGuiPass);
  inGuiPass_ = false;
  host_.reset();
}

void UserInterfaceServices::SetRenderNode(UIRenderNode* node) {
  // The old node lets go of the movies drawn off-screen (their targets go)
  // before the new one takes them.
  if (ScaleformManager* manager = Manager()) manager->SetRenderSide(node);
  renderNode_ = node;
  guiPass_.owner = this;
  // Replacing one node by another keeps the subscription, since Run reads renderNode_ anew on each
  // pass; only the change from or to null enters or leaves the hub.
  if (node != nullptr && !inGuiPass_) {
    inGuiPass_ = SubscriberSlot::Subscribe(guiPass_.slot, QuadCopyNode::GuiPassHub(), kUiGuiPass) != nullptr;
  } else if (node == nullptr && inGuiPass_) {
    SubscriberSlot::Unsubscribe(guiPass_.slot, QuadCopyNode::GuiPassHub(), kUiGuiPass);
    inGuiPass_ = false;
  }
}

// Manager and node are both checked on each pass, because the node can be set, and the pass
// entered, before Setup has made a manager.
bool UserInterfaceServices::GuiPass::Run(const o3dDeviceContext&) {
  ScaleformManager* manager = owner != nullptr ? owner->Manager() : nullptr;
  if (manager == nullptr || owner->renderNode_ == nullptr) return false;
  const std::vector<UIMovieView*> views = manager->ShownOffscreenViews();
  if (!views.empty()) owner->renderNode_->DrawOnScreen(views.data(), static_cast<uint32_t>(views.size()));
  return false;
}

void UserInterfaceServices::DestroyCompanion() {
  if (companion_ == nullptr) return;
  // Withdrawn while the pointer still names a live object, so the render node is not left with a
  // draw that is gone.
  if (renderNode_ != nullptr) renderNode_->WithdrawBackground(companion_.get());
  companion_.reset();
}

bool UserInterfaceServices::Setup(IUIMovieDefinitionSource* definitions, IUIMovieAudio* audio, int32_t displayWidth,
                                  int32_t displayHeight, const std::vector<std::string>& startupNames,
                                  IUIMovieLoader* loader, UINumberFormatter* formatter) {
  // A second call changes nothing and just tells whether the UI is ready; after the shutdown no
  // new host is made.
  if (host_ != nullptr || shutDown_) return IsUiReady();
  // The member names of movie data come first.
  if (!namesAcquired_) {
    if (!UIFieldNameTable::Acquire()) return false;
    // Remembers the name table across a failed try, so the retry does not acquire it a second
    // time.
    namesAcquired_ = true;
  }
  host_ = std::make_unique<UIHost>(definitions, audio, displayWidth, displayHeight, loader);
  // A host without its manager is dropped at once; host_ being null again is what lets the next
  // call try afresh.
  if (!host_->InitScaleformManager(0, formatter)) {
    host_.reset();
    return false;
  }
  companion_ = std::make_unique<UIMenuBackgroundDraw>(&host_->Manager()->NamedResources());
  // The own-size movies are drawn off-screen in the UI render node.
  host_->Manager()->SetRenderSide(renderNode_);
  host_->Manager()->InputRouting().pointer.SetPointerRays(&pointerRays_);
  // The start-up references come last, when the companion, the render side and the pointer rays
  // are in place. startup_ owns them until CloseBindings releases them.
  for (const std::string& name : startupNames) startup_.push_back(new UIInterfaceRef(this, name.c_str()));
  return true;
}

bool UserInterfaceServices::UseItemDatabase(const IItemDatabase* database) {
  if (host_ == nullptr) return false;
  auto items = std::make_unique<UIItemResources>(database);
  if (!host_->Manager()->ResourceRecords().SetItems(items.get())) return false;
  // The old items are destroyed only here, after the manager has accepted the new ones. If it
  // refuses, the new object dies with the local pointer and the old one stays in use.
  itemResources_ = std::move(items);
  return true;
}

void UserInterfaceServices::SetScrollRates(const float rates[4]) {
  // A NaN or infinite rate from the record becomes 0, which leaves that offset standing still.
  for (int i = 0; i < 4; ++i) rates_[i] = std::isfinite(rates[i]) ? rates[i] : 0.0f;
}

UIMovieInterface* UserInterfaceServices::AcquireInterface(const char* name) {
  return host_ != nullptr ? host_->AcquireInterface(name) : nullptr;
}

void UserInterfaceServices::ReleaseInterface(const char* name) {
  if (host_ == nullptr) return;
  // An unbalanced release stops here and does not reach the host. Only the first one is logged,
  // whatever its name.
  if (host_->HeldCount(name) <= 0) {
    if (!interfaceReleaseLogged_) {
      ObjectLogFormat(0, "UI: interface '%s' released without being acquired", name != nullptr ? name : "");
    }
    interfaceReleaseLogged_ = true;
    return;
  }
  host_->ReleaseInterface(name);
}

bool UserInterfaceServices::IsInterfaceAcquired(const char* name) const {
  return host_ != nullptr && host_->HeldCount(name) > 0;
}

// Takes one request off a counter that must not go below 0. At 0 it answers false and leaves the
// count alone; the caller's flag limits the message to the first time.
bool UserInterfaceServices::CountDown(int32_t& count, bool& logged, const char* what) {
  if (count <= 0) {
    if (!logged) ObjectLogFormat(0, "UI: %s released without a request", what);
    logged = true;
    return false;
  }
  --count;
  return true;
}

// Takes the pointer by reference and nulls it, so dropping twice does nothing. An open binding is
// closed before the release, which may give up its last reference.
void UserInterfaceServices::Drop(UIInterfaceRef*& ref, bool close) {
  if (ref == nullptr) return;
  if (close && ref->IsOpen()) ref->Close();
  ref->Release();
  ref = nullptr;
}

// Makes the binding without opening it. Before the UI is ready the pointer stays null, and a later
// call tries again.
void UserInterfaceServices::ShowMouseCursorMovie() {
  if (mouseCursor_ == nullptr && IsUiReady()) mouseCursor_ = new UIInterfaceRef(this, kMouseCursor);
}

void UserInterfaceServices::ShowLoadingSpinner() {
  if (loadingSpinner_ == nullptr && IsUiReady()) loadingSpinner_ = new UIInterfaceRef(this, kLoadingSpinner);
}

void UserInterfaceServices::ShowCursor() {
  if (cursorMode_ == 0) {
    if (cursorWindow_ != nullptr) {
      SendWindowRequest(cursorRequestSink_, cursorWindow_->ProviderWindow(), IUiWindowRequests::kBringUp,
                        cursorWindow_->ProviderSetting());
    }
    systemCursorShown_ = true;
  } else {
    ShowMouseCursorMovie();
    if (mouseCursor_ != nullptr && !mouseCursor_->IsOpen()) mouseCursor_->Open();
  }
  // Records that the cursor is wanted, even if no window or movie was there to show it; Frame
  // relies on this when the mode changes.
  cursorShown_ = true;
}

void UserInterfaceServices::HideCursor() {
  if (cursorMode_ == 0) {
    if (cursorWindow_ != nullptr) {
      SendWindowRequest(cursorRequestSink_, cursorWindow_->ProviderWindow(), IUiWindowRequests::kTakeAway, 0);
    }
    systemCursorShown_ = false;
  } else if (mouseCursor_ != nullptr && mouseCursor_->IsOpen()) {
    mouseCursor_->Close();
  }
  cursorShown_ = false;
}

// Only the step from 0 to 1 shows the cursor. Two requests and one release count 1, 2, 1 and leave
// it up; the second release hides it.
void UserInterfaceServices::RequestMouseCursor() {
  if (++cursorRequests_ == 1) ShowCursor();
}

void UserInterfaceServices::ReleaseMouseCursor() {
  // A refused release must end here: the count is 0 then too, and the test below would hide the
  // cursor without need.
  if (!CountDown(cursorRequests_, cursorReleaseLogged_, "mouse cursor")) return;
  if (cursorRequests_ == 0) HideCursor();
}

// Only counts. Frame compares the count with the binding, so a release followed by a new request
// before the next frame leaves the movie open.
void UserInterfaceServices::ReleaseMenuBackground() {
  CountDown(menuBackgroundRequests_, backgroundReleaseLogged_, "menu background");
}

// Keeps the list sorted by falling priority, with equal priorities in order of arrival: a new 5
// put into {9, 5, 2} lands third, before the 2. A request already in the list is ignored. The list
// holds plain pointers, so a request must stay alive until it is removed.
void UserInterfaceServices::AddSpinnerRequest(SpinnerRequest* request) {
  if (request == nullptr || std::find(spinner_.begin(), spinner_.end(), request) != spinner_.end()) return;
  auto at = std::find_if(spinner_.begin(), spinner_.end(),
                         [request](const SpinnerRequest* r) { return r->priority < request->priority; });
  spinner_.insert(at, request);
  // The movie shows just the front request, so an entry that lands further back changes nothing on
  // screen.
  if (spinner_.front() == request) UpdateSpinnerText();
}

void UserInterfaceServices::RemoveSpinnerRequest(SpinnerRequest* request) {
  auto it = std::find(spinner_.begin(), spinner_.end(), request);
  if (it == spinner_.end()) return;
  const bool first = it == spinner_.begin();
  spinner_.erase(it);
  // Losing the front brings up the next request or, if there is none, closes the spinner.
  if (first) UpdateSpinnerText();
}

void UserInterfaceServices::RemoveNotice(int32_t id) {
  // Finds the first entry with this id, which is the one of highest priority if several share it.
  auto it = std::find_if(spinner_.begin(), spinner_.end(), [id](const SpinnerRequest* r) { return r->id == id; });
  if (it != spinner_.end()) RemoveSpinnerRequest(*it);
}

void UserInterfaceServices::RenameEntry(uint32_t id, const char* name) {
  ScaleformManager* manager = Manager();
  if (manager == nullptr || name == nullptr) return;
  const oSymbol held{oStringA(name)};
  manager->RenameMovie(id, held);
}

void UserInterfaceServices::RegisterName(uint32_t id, const char* name) {
  ScaleformManager* manager = Manager();
  if (manager == nullptr || name == nullptr) return;
  const oSymbol held{oStringA(name)};
  manager->RegisterName(id, held);
}

// Brings the spinner movie in line with the front of the list. With an empty list the movie is
// closed but its binding is kept, so the next request opens the same one; CloseBindings drops it.
void UserInterfaceServices::UpdateSpinnerText() {
  if (spinner_.empty()) {
    if (loadingSpinner_ != nullptr) {
      // The text is hidden before the close, while the binding is still open.
      if (auto* proxy = loadingSpinner_->GetProxy<SpinnerProxy>()) proxy->HideText();
      if (loadingSpinner_->IsOpen()) loadingSpinner_->Close();
    }
    spinnerShown_ = nullptr;
    return;
  }
  ShowLoadingSpinner();
  spinnerShown_ = spinner_.front();
  if (loadingSpinner_ == nullptr) return;
  if (!loadingSpinner_->IsOpen()) loadingSpinner_->Open();
  if (auto* proxy = loadingSpinner_->GetProxy<SpinnerProxy>())
    proxy->ShowText(spinnerShown_->text, spinnerShown_->flag);
}

bool UserInterfaceServices::SetMenuBackgroundImage(const char* text) { return SendImage(UIValue::MakeText(text)); }

bool UserInterfaceServices::SendImage(UIValueRef path) {
  // The binding is made by Frame, so an image sent between the first background request and the
  // next frame is refused and not stored.
  if (menuBackground_ == nullptr) return false;
  BackgroundProxy* proxy = menuBackground_->GetProxy<BackgroundProxy>();
  return proxy != nullptr && proxy->Invoke("SetImage", path);
}

bool UserInterfaceServices::WaitForUiJobs() {
  if (!IsUiReady()) return false;
  Manager()->WaitForJobs();
  return true;
}

void UserInterfaceServices::AddFrameListener(IUIFrameListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void UserInterfaceServices::RemoveFrameListener(IUIFrameListener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void UserInterfaceServices::KeepMovie(UIMovieInterface* movie) {
  if (movie == nullptr || host_ == nullptr) return;
  // Each movie is kept once, however many of its bindings hand it over.
  const std::string name = movie->Name().Text();
  // kept_ stands for one acquired count per name, which ShutdownStep gives back; a second acquire
  // for the same name would never be released.
  if (std::find(kept_.begin(), kept_.end(), name) != kept_.end()) return;
  if (host_->AcquireInterface(name.c_str()) != nullptr) kept_.push_back(name);
}

void UserInterfaceServices::RegisterMovie(IUIMovieHolder* holder) {
  if (holder != nullptr && std::find(holders_.begin(), holders_.end(), holder) == holders_.end()) {
    holders_.push_back(holder);
  }
}

void UserInterfaceServices::UnregisterMovie(IUIMovieHolder* holder) {
  auto it = std::find(holders_.begin(), holders_.end(), holder);
  if (it != holders_.end()) holders_.erase(it);
}

void UserInterfaceServices::ReleaseHolders() {
  // Works on a copy with the member list already empty, because LetGo may lead back to
  // UnregisterMovie, which would otherwise erase from the list being walked.
  const std::vector<IUIMovieHolder*> holders = holders_;
  holders_.clear();
  for (IUIMovieHolder* holder : holders) holder->LetGo();
}

void UserInterfaceServices::Frame(float seconds) {
  if (!IsUiReady()) return;
  // 1. Named-interface collection: the host drops names at 0 at its frame
  //    end (below), unless their movie is still closing.
  // 2. The manager's frame.
  host_->Update(seconds);
  // 3. Menu background (none once the owner shuts down).
  if (menuBackgroundRequests_ >= 1 && menuBackground_ == nullptr && !ownerShutDown_) {
    menuBackground_ = new UIInterfaceRef(this, kMenuBackground);
    menuBackground_->Open();
  } else if (menuBackgroundRequests_ < 1 && menuBackground_ != nullptr) {
    Drop(menuBackground_, true);
  }
  // 4. Frame listeners, in list order (a listener may leave during its call).
  const std::vector<IUIFrameListener*> listeners = listeners_;
  for (IUIFrameListener* listener : listeners) {
    // The copy keeps the loop valid while the list changes. Looking in the real list again skips a
    // listener that an earlier one removed, and a listener added during the pass waits for the
    // next frame.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) listener->OnUIFrame(seconds);
  }
  // 5. Cursor mode follows the hardware-cursor setting.
  // The owner's shutdown has left this pass.
  const int32_t mode = hardwareCursorSetting_ == nullptr || *hardwareCursorSetting_ ? 0 : 1;
  // No setting counts as true, so null or true gives mode 0, the system cursor, and false gives
  // mode 1, the movie.
  if (mode != cursorMode_ && !ownerShutDown_) {
    const bool shown = cursorShown_;
    // HideCursor and ShowCursor both act on cursorMode_, so the old cursor must be hidden before
    // the mode changes and the new one shown after it.
    if (shown) HideCursor();
    cursorMode_ = mode;
    if (shown) ShowCursor();
  }
  // 6. Kit upkeep: the manager's frame end (events, sounds, collection).
  host_->EndFrame();
  // 7. Background scroll, wrapped into [0, 1); the offsets and the menu
  //    background draw go to the graphics manager.
  for (int i = 0; i < 4; ++i) {
    // Subtracting the floor wraps both directions: 0.9 + 0.5 s * 0.4 = 1.1 becomes 0.1, and 0.1 -
    // 0.2 = -0.1 becomes 0.9. A sum that is not finite restarts at 0.
    const float v = offsets_[i] + seconds * rates_[i];
    offsets_[i] = std::isfinite(v) ? v - std::floor(v) : 0.0f;
  }
  if (companion_ != nullptr && graphics_) {
    if (IGraphicsManager* graphics = graphics_()) graphics->SubmitMenuBackgroundDraw(companion_.get(), offsets_);
  }
  // 8. The render-side lists are flushed by the manager's frame end.
}

void UserInterfaceServices::CloseBindings() {
  // Set before the bindings go, so that frames run during the drain do not create the menu
  // background again. The method can be called repeatedly, as dropped bindings are null and the
  // lists empty.
  ownerShutDown_ = true;
  if (loadingSpinner_ != nullptr && spinnerShown_ != nullptr) {
    if (auto* proxy = loadingSpinner_->GetProxy<SpinnerProxy>()) proxy->HideText();
  }
  spinnerShown_ = nullptr;
  spinner_.clear();
  Drop(menuBackground_, true);
  Drop(loadingSpinner_, true);
  // The cursor closes with its binding: shown no more, back to mode 0.
  if (cursorShown_) {
    // The system cursor needs an explicit request to the window. The movie cursor needs only its
    // flag cleared, since dropping the binding below closes it.
    if (cursorMode_ == 0) {
      HideCursor();
    } else {
      cursorShown_ = false;
    }
    cursorMode_ = 0;
  }
  Drop(mouseCursor_, true);
  for (UIInterfaceRef* ref : startup_) ref->Release();
  startup_.clear();
}

// One attempt at the shutdown. False means that the caller has to run another frame and call
// again; true is also the answer when there is no host.
bool UserInterfaceServices::ShutdownStep() {
  if (host_ == nullptr) return true;
  if (!kept_.empty() && host_->Manager() != nullptr) {
    // The list is cleared right after, so repeated attempts release each kept name once.
    for (const std::string& name : kept_) host_->ReleaseInterface(name.c_str());
    kept_.clear();
  }
  // Nothing is destroyed while a movie is still held or closing, or while a job may still be
  // working on one.
  if (IsClosingMovies() || HasPendingJobs()) return false;
  DestroyCompanion();
  if (!host_->ShutdownStep()) return false;
  // From here on Setup refuses to make a new host.
  shutDown_ = true;
  // The flag makes repeated calls after success release the name table just once.
  if (namesAcquired_) UIFieldNameTable::Release();
  namesAcquired_ = false;
  return true;
}

void UserInterfaceServices::RegisterSceneTexture(const oSymbol& name, ISceneTextureSource* source) {
  if (source == nullptr) return;
  // One source per name: registering a known name replaces its source. The sources are not owned
  // and have to unregister before they go.
  for (auto& entry : sceneTextures_) {
    if (entry.first == name) {
      entry.second = source;
      return;
    }
  }
  sceneTextures_.emplace_back(name, source);
}

void UserInterfaceServices::UnregisterSceneTexture(ISceneTextureSource* source) {
  // A source may stand under several names, and all of its entries go at once.
  std::erase_if(sceneTextures_, [source](const auto& entry) { return entry.second == source; });
}

ISceneTextureSource* UserInterfaceServices::SceneTexture(const oSymbol& name) const {
  for (const auto& entry : sceneTextures_) {
    if (entry.first == name) return entry.second;
  }
  return nullptr;
}

bool UserInterfaceServices::IsClosingMovies() const {
  const ScaleformManager* manager = host_ != nullptr ? host_->Manager() : nullptr;
  return manager != nullptr && (manager->InterfaceCount() != 0 || manager->ClosingCount() != 0);
}

bool UserInterfaceServices::HasPendingJobs() const {
  const ScaleformManager* manager = host_ != nullptr ? host_->Manager() : nullptr;
  return manager != nullptr && manager->HasPendingJobs();
}

void UserInterfaceServices::RegisterMovieMaterial(const oSymbol& interfaceName, UIMovieMaterial* material) {
  if (host_ != nullptr) host_->RegisterMovieMaterial(interfaceName, material);
}

void UserInterfaceServices::UnregisterMovieMaterial(UIMovieMaterial* material) {
  if (host_ != nullptr) host_->UnregisterMovieMaterial(material);
}

void UserInterfaceServices::AddBindingListener(UIMovieBindingListener* listener) {
  if (host_ != nullptr) host_->AddBindingListener(listener);
}

void UserInterfaceServices::RemoveBindingListener(UIMovieBindingListener* listener) {
  if (host_ != nullptr) host_->RemoveBindingListener(listener);
}

void UserInterfaceServices::DeferRelease(UIMovie* movie) {
  if (host_ != nullptr) {
    host_->DeferRelease(movie);
  } else {
    // Without a host to take the movie, the interface's own default handles the release.
    IUserInterface::DeferRelease(movie);
  }
}

uint32_t UserInterfaceServices::SetMovieViewport(const char* movieName, const UIViewport& viewport) {
  return host_ != nullptr ? host_->SetMovieViewport(movieName, viewport) : 0;
}

void UserInterfaceServices::BroadcastToMovies(const UIViewport& viewport) {
  if (!IsUiReady()) return;
  Manager()->ForEachInterface([&](UIMovieInterface* movie) { movie->SetViewport(viewport); });
}

// Turns a pixel of the window into a direction through the given matrix. A missing view, an empty
// window or a number that is not finite gives false and leaves the direction unwritten.
bool UserInterfaceServices::ViewRay(float x, float y, const oMatrix44& transform, UIVector3* direction) const {
  int32_t width = 0, height = 0;
  if (hitTestView_ == nullptr || !hitTestView_->WindowSize(&width, &height) || width <= 0 || height <= 0) {
    return false;
  }
  // An aspect of 0 (or none at all) would put the point at infinity.
  const float aspect = hitTestView_->Aspect();
  if (!std::isfinite(aspect) || aspect == 0.0f || !std::isfinite(x) || !std::isfinite(y)) return false;
  // Maps x to -1..1 and turns y to point up, scaled by the aspect. In a 1280x720 window with
  // aspect 16/9, pixel (960, 180) gives cx = 0.5 and cy = 0.5 / (16/9) = 0.28125.
  const float cx = 2.0f * x / static_cast<float>(width) - 1.0f;
  const float cy = (1.0f - 2.0f * y / static_cast<float>(height)) / aspect;
  // The aligned store below writes four floats, hence the 16-byte alignment.
  alignas(16) float p[4];
  transform.TransformVector4(oVector4(cx, cy, 1.0f, 1.0f)).StoreAligned(p);
  // The perspective divide is left out when the fourth component is 0 or not finite, as it would
  // spoil the other three.
  if (p[3] != 0.0f && std::isfinite(p[3])) {
    for (int i = 0; i < 3; ++i) p[i] /= p[3];
  }
  *direction = UIVector3{p[0], p[1], p[2]};
  return true;
}

// Takes pixels and tests only the cursor movie, with a ray from the view's origin. The result is
// optional and is written only on a hit.
bool UserInterfaceServices::HitTestMovie(float x, float y, const oMatrix44& transform, UIVector3* result) {
  UIVector3 direction;
  if (!ViewRay(x, y, transform, &direction)) return false;
  UIMovieInterface* movie = IsUiReady() ? Manager()->Find(kMouseCursor) : nullptr;
  if (movie == nullptr) return false;
  UIVector3 hit;
  if (!movie->HitTest(UIVector3{}, direction, &hit)) return false;
  // ViewRay has succeeded, so hitTestView_ is not null here. The hit is in view space and is
  // converted for the caller.
  if (result != nullptr) *result = hitTestView_->FromView(hit);
  return true;
}

// Takes fractions of the window, unlike the hit tests: x = 0.75 in a 1280 wide window becomes
// pixel 960. The origin is written only when the direction could be computed.
bool UserInterfaceServices::PointerRayAt(float x, float y, UIVector3* origin, UIVector3* direction) const {
  int32_t width = 0, height = 0;
  if (hitTestView_ == nullptr || !hitTestView_->WindowSize(&width, &height)) return false;
  if (!ViewRay(x * static_cast<float>(width), y * static_cast<float>(height), hitTestView_->ViewTransform(),
               direction)) {
    return false;
  }
  *origin = UIVector3{};
  return true;
}

// Passes x and y on unscaled, so they are pixels, and uses the hit-test view's own transform.
bool UserInterfaceServices::HitTestMovieAt(float x, float y, UIVector3* result) {
  if (hitTestView_ == nullptr) return false;
  return HitTestMovie(x, y, hitTestView_->ViewTransform(), result);
}
