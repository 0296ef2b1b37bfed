// How game code reaches a UI movie: a UIInterfaceRef names a movie
// interface (acquired by name through the IUserInterface of its game object,
// released the same way) and owns the typed proxies through which the code
// calls the movie's script. A proxy of a class exists only once the movie
// has registered a listener for every method name of the class's list, so a
// setter never reaches a movie that would not understand it.
//
// Threads: the game thread (references are counted by a plain integer).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IUIImageResolver;
class ScaleformManager;
class UIInterfaceListener;
class UINumberFormatter;
class UIMovieInterface;
class UIMovie;
class UIMovieBindingListener;
class UIMovieMaterial;
class ISceneTextureSource;
class UIRenderNode;
struct UIViewport;
struct UIVector3;
struct oMatrix44;

// A loading-spinner request (a text notice): held by its requester while
// it is listed; the highest priority's text shows. A notice with an id can
// be taken off by its id.
struct SpinnerRequest {
  oStringA text;
  int32_t priority = 0;
  bool flag = false;
  int32_t id = -1;
};

// Something that wants a call every frame from the UI component.
class IUIFrameListener {
 public:
  virtual void OnUIFrame(float seconds) = 0;

 protected:
  ~IUIFrameListener() = default;
};

// A holder of a movie (a screen's binding) registered with the UI
// component, which makes it let go when the UI goes first.
class IUIMovieHolder {
 public:
  virtual void LetGo() = 0;

 protected:
  ~IUIMovieHolder() = default;
};

// The game's UI component as the UI sees it.
class IUserInterface {
 public:
  static constexpr const char* kInterfaceName = "IUserInterface";
  virtual ~IUserInterface() = default;
  virtual ScaleformManager* Manager() = 0;
  // Movie bindings: their materials under interface names with the render
  // side (unregistering clears the material's mark and calls its release
  // hook), their listeners, and the movies whose handles are released once
  // the render side no longer draws them. A component without a render
  // side keeps none of them.
  virtual void RegisterMovieMaterial(const oSymbol& interfaceName, UIMovieMaterial* material) {
    (void)interfaceName;
    (void)material;
  }
  virtual void UnregisterMovieMaterial(UIMovieMaterial* material) { (void)material; }
  virtual void AddBindingListener(UIMovieBindingListener* listener) { (void)listener; }
  virtual void RemoveBindingListener(UIMovieBindingListener* listener) { (void)listener; }
  // Takes over the caller's reference.
  virtual void DeferRelease(UIMovie* movie);
  // The manager's number formatter (the one its start-up was given) loses
  // an image resolver, or the text formatter of a name (any case); nothing
  // without a manager or a formatter.
  virtual void RemoveImageResolver(IUIImageResolver* resolver);
  virtual void RemoveTextFormatter(const oStringW& name);
  // The number formatter the manager keeps (null: none) and its settings
  // and text map; without a formatter these do nothing.
  UINumberFormatter* GetNumberFormatter();
  void SetFormatterValue(int32_t value, const oSymbol& name);
  void ResetFormatter();
  void SetTextMapEntry(const oStringA& text, int32_t value);
  void RemoveTextMapEntry(const oStringA& text);
  // Sets the viewport of every interface whose movie name equals the name
  // (without regard to case); answers how many matched.
  virtual uint32_t SetMovieViewport(const char* movieName, const UIViewport& viewport) {
    (void)movieName;
    (void)viewport;
    return 0;
  }
  // The interface of a movie name, counted per name; null when no movie has
  // that name.
  virtual UIMovieInterface* AcquireInterface(const char* name) = 0;
  // The pointer at (x, y) pixels of the display, from its top left, in the
  // screen space that projected points are compared in: pixels from the
  // display's bottom left. False while there is no display to place it on.
  virtual bool TranslatePointer(int32_t x, int32_t y, float* outX, float* outY) const {
    (void)x, (void)y, (void)outX, (void)outY;
    return false;
  }
  // Counts the name down; the component releases it to the manager at the
  // end of the frame.
  virtual void ReleaseInterface(const char* name) = 0;

  // The front end's operations (the component answers them; a plain host
  // has none of them).
  virtual void SetDisplayToken(uint32_t token) { (void)token; }
  virtual bool IsUiReady() const { return false; }
  virtual bool IsUiMissing() const { return true; }
  virtual bool IsInterfaceAcquired(const char* name) const {
    (void)name;
    return false;
  }
  virtual void RequestMouseCursor() {}
  virtual void ReleaseMouseCursor() {}
  // Whether a screen can be shown now: the UI is ready, or this run ships
  // none (nothing to wait for). Otherwise false with the wait's text.
  virtual bool PrepareScreen(oStringA* waitReason) const {
    if (IsUiReady() || IsUiMissing()) return true;
    if (waitReason != nullptr) *waitReason = "Delayed by the user interface (Loading)";
    return false;
  }
  virtual bool IsCursorShown() const { return false; }
  // Makes the "LoadingSpinner" binding when there is none; whether its
  // movie is ready.
  virtual void ShowLoadingSpinner() {}
  virtual bool IsLoadingSpinnerReady() const { return false; }
  // The "MouseCursor" binding made when there is none, and whether its
  // movie is ready; whether the menu background's movie is.
  virtual void ShowMouseCursorMovie() {}
  virtual bool IsMouseCursorMovieReady() const { return false; }
  virtual bool IsMenuBackgroundReady() const { return false; }
  virtual void AddSpinnerRequest(SpinnerRequest* request) { (void)request; }
  virtual void RemoveSpinnerRequest(SpinnerRequest* request) { (void)request; }
  // Takes off the first listed notice of that id (none: nothing changes),
  // as RemoveSpinnerRequest does.
  virtual void RemoveNotice(int32_t id) { (void)id; }
  // Appends an id to the component's id list.
  virtual void AddId(int32_t id) { (void)id; }
  // The manager's name map: the movie of the id filed under a new name.
  virtual void RenameEntry(uint32_t id, const char* name) { (void)id, (void)name; }
  // The manager's second name registry: a name for the id.
  virtual void RegisterName(uint32_t id, const char* name) { (void)id, (void)name; }
  // The listener kept under a key (a later one for the key replaces it;
  // null clears the place).
  virtual void SetListener(uint32_t key, UIInterfaceListener* listener) { (void)key, (void)listener; }
  virtual void RequestMenuBackground() {}
  virtual void ReleaseMenuBackground() {}
  virtual void AddFrameListener(IUIFrameListener* listener) { (void)listener; }
  virtual void RemoveFrameListener(IUIFrameListener* listener) { (void)listener; }
  virtual void KeepMovie(UIMovieInterface* movie) { (void)movie; }
  virtual bool HasKeptMovies() const { return false; }
  virtual void RegisterMovie(IUIMovieHolder* holder) { (void)holder; }
  virtual void UnregisterMovie(IUIMovieHolder* holder) { (void)holder; }
  // The menu background's picture ("SetImage" with the path, once the
  // background movie can take calls; dropped before that).
  virtual void SetImage(const oStringA& path) { (void)path; }
  // The viewport to every movie interface of the manager, in its update
  // order; to those whose movie name equals the name (without regard to
  // case), answering whether one matched.
  virtual void BroadcastToMovies(const UIViewport& viewport) { (void)viewport; }
  bool SendToNamedMovies(const char* movieName, const UIViewport& viewport) {
    return SetMovieViewport(movieName, viewport) != 0;
  }
  // One value kept for callers.
  virtual void SetStoredValue(int32_t value) { (void)value; }
  virtual int32_t StoredValue() const { return 0; }
  // A movie registered with the component is current.
  virtual bool HasCurrentRegistryEntry() const { return false; }
  // The "MouseCursor" movie hit at a window point: the point in centred
  // window coordinates (x -1..1 left to right, y 1..-1 top to bottom over
  // the aspect), at depth 1, through `transform`, as a ray from the view's
  // origin; the hit point through the view into *result. False without
  // the movie, a window of some size or an aspect; HitTestMovieAt uses the
  // view's own transform.
  virtual bool HitTestMovie(float x, float y, const oMatrix44& transform, UIVector3* result) {
    (void)x;
    (void)y;
    (void)transform;
    (void)result;
    return false;
  }
  virtual bool HitTestMovieAt(float x, float y, UIVector3* result) {
    (void)x;
    (void)y;
    (void)result;
    return false;
  }

  // The render side's operations, which the graphics manager calls. A
  // picture the pipeline draws, kept under a name for the movies that show
  // it ("SecondViewSceneTexture": the Aux view's); dropping forgets the
  // source under any name.
  virtual void RegisterSceneTexture(const oSymbol& name, ISceneTextureSource* source) {
    (void)name;
    (void)source;
  }
  virtual void UnregisterSceneTexture(ISceneTextureSource* source) { (void)source; }
  // After each display size change: the Aux view's viewport (x, y, width,
  // height, the view's width and height) and the display's aspect value.
  virtual void SetAuxViewport(const uint32_t viewport[6], float aspect) {
    (void)viewport;
    (void)aspect;
  }
  // The node that draws the off-screen movies into their targets, made with
  // view 0's chain; null when the graphics manager lets it go.
  virtual void SetRenderNode(UIRenderNode* node) { (void)node; }
  // The two busy states the graphics manager's teardown waits for: movies
  // still held or closing, which the render side may still draw, and UI
  // jobs still queued or running.
  virtual bool IsClosingMovies() const { return false; }
  virtual bool HasPendingJobs() const { return false; }
};

// A typed caller of a movie's script methods.
class UIMovieProxy {
 public:
  explicit UIMovieProxy(UIMovieInterface* target) : target_(target) {}
  virtual ~UIMovieProxy() = default;
  UIMovieProxy(const UIMovieProxy&) = delete;
  UIMovieProxy& operator=(const UIMovieProxy&) = delete;

  // The call with one, two or three values in a new array (a null value is
  // sent as a null element); the result of the interface's Invoke.
  bool Invoke(const char* method, const UIValueRef& value);
  bool Invoke2(const char* method, const UIValueRef& a, const UIValueRef& b);
  bool Invoke3(const char* method, const UIValueRef& a, const UIValueRef& b, const UIValueRef& c);
  bool Invoke5(const char* method, const UIValueRef& a, const UIValueRef& b, const UIValueRef& c, const UIValueRef& d,
               const UIValueRef& e);
  // "UpdateOption" with a data object.
  bool UpdateOption(const UIValueRef& data) { return Invoke("UpdateOption", data); }
  // "Show" and "Hide" without arguments.
  bool Show();
  bool Hide();
  // "RemoveIndicator" with the id as uint; "RemoveIndicatorsList" with an
  // array of the ids (as uint, in order) other than -1.
  bool RemoveIndicator(int32_t id) { return Invoke("RemoveIndicator", UIValue::MakeUInt(static_cast<uint32_t>(id))); }
  bool RemoveIndicatorsList(const std::vector<int32_t>& ids);
  // The screens' text, countdown and input-field calls: the callers make
  // the values (the kinds below), which go to the movie in this order.
  //   "SetCountdownTime" (int seconds)
  bool SetCountdownTime(const UIValueRef& seconds) { return Invoke("SetCountdownTime", seconds); }
  //   "SetItemSelectability" (int item, Boolean selectable)
  bool SetItemSelectability(const UIValueRef& item, const UIValueRef& selectable) {
    return Invoke2("SetItemSelectability", item, selectable);
  }
  //   "SetLeaderField" (String leader)
  bool SetLeaderField(const UIValueRef& leader) { return Invoke("SetLeaderField", leader); }
  //   "SetText" (uint text area, String text)
  bool SetText(const UIValueRef& area, const UIValueRef& text) { return Invoke2("SetText", area, text); }
  //   "SetTransform" (uint text area, then the area's four placement Numbers)
  bool SetTransform(const UIValueRef& area, const UIValueRef& a, const UIValueRef& b, const UIValueRef& c,
                    const UIValueRef& d) {
    return Invoke5("SetTransform", area, a, b, c, d);
  }
  //   "SetAlign" (uint text area, two uint alignments)
  bool SetAlign(const UIValueRef& area, const UIValueRef& a, const UIValueRef& b) {
    return Invoke3("SetAlign", area, a, b);
  }
  //   "ShowText" (String text, Boolean flag)
  bool ShowText(const UIValueRef& text, const UIValueRef& flag) { return Invoke2("ShowText", text, flag); }
  //   "RemoveTextFromInputField" (String text, true)
  bool RemoveTextFromInputField(const UIValueRef& text) {
    return Invoke2("RemoveTextFromInputField", text, UIValue::MakeBool(true));
  }
  UIMovieInterface* Target() const { return target_; }

  // A new type id for a proxy class (one per class, from a start-up counter).
  static uint32_t NextTypeId();

 private:
  bool Send(const char* method, std::initializer_list<const UIValueRef*> values);
  UIMovieInterface* target_;
};

// The type id and method list of a proxy class T: T::TypeId() and
// T::Methods() (a null-terminated list of names).
class UIInterfaceRef {
 public:
  UIInterfaceRef(IUserInterface* owner, const char* name);
  virtual ~UIInterfaceRef();
  UIInterfaceRef(const UIInterfaceRef&) = delete;
  UIInterfaceRef& operator=(const UIInterfaceRef&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  // The movie is ready for invokes.
  virtual bool IsReady() const;
  // Marks the reference open and opens its movie: the movie's answer
  // (false when it was open already or there is none).
  bool Open();
  void Close();
  bool IsOpen() const { return open_; }
  bool OpenedOnce() const { return openedOnce_; }
  UIMovieInterface* Interface() const { return interface_; }
  const oSymbol& Name() const { return name_; }

  // True when the movie has a member for every name (an empty list: true).
  bool AreMembersReady(const char* const* names) const;

  // The cached proxy of class T, made once the movie has every member of
  // T's list; null before (nothing is cached, the next call asks again).
  template <typename T>
  T* GetProxy() {
    const uint32_t id = T::TypeId();
    auto it = proxies_.find(id);
    if (it != proxies_.end()) return static_cast<T*>(it->second.get());
    if (interface_ == nullptr || !AreMembersReady(T::Methods())) return nullptr;
    T* proxy = new T(interface_);
    proxies_[id].reset(proxy);
    return proxy;
  }

 protected:
  IUserInterface* Owner() const { return owner_; }

 private:
  int32_t refs_ = 1;
  IUserInterface* owner_;
  oSymbol name_;
  UIMovieInterface* interface_ = nullptr;
  std::map<uint32_t, std::unique_ptr<UIMovieProxy>> proxies_;
  bool open_ = false;
  bool openedOnce_ = false;
};
