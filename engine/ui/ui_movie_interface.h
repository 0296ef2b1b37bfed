// A movie interface stands for one named UI movie inside the movie manager.
// Game code never touches the kit movie: every call into the movie's script
// becomes an invoke request that the interface drops (movie not open, or a
// suppressed name while a pause is requested), holds back (while the run
// list is being delivered) or appends to its run list; the run list is
// delivered on the movie's own advance once the movie has advanced once and
// told its bridge "SetReadyForInvokes". The interface also keeps the
// movie's open, loaded and pause states, the game events the movie sent
// during the frame, and the sounds it played.
//
// Threads: Invoke, InvokeOnObject and the other request operations from any
// thread, also while the movie advances in its job (lock A guards the busy
// decision and the pending list, lock B the run list, taken in that order;
// each pool has its own lock). Advance runs in one job per movie per frame.
// Open, Close, DeliverGameEvents and EndFrame run on the game thread.
// Bad input: a run list past 1,000 requests (a movie that never becomes
// ready) is logged once; requests are still accepted.
// Log, at level 2: every call but "OnInputButton" ("UI BasicMenu.Show") and
// every event ("UI BasicMenu <- ItemSelected(1)") with its values; a text
// holding a localisation token is followed by what the movie shows for it
// ("$MENU_title;" = "Main Menu").
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_component_loader.h"
#include "engine/ui/ui_delayed_sound.h"
#include "engine/ui/ui_enter_frame_hook.h"
#include "engine/ui/ui_hit_mesh.h"
#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_mapping_mesh.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_value.h"
#include "src/core/platform/locks.h"
#include "src/core/text/symbol.h"

class UIMovieInterface;
class UIMovieView;
namespace sui {
class Movie;
}  // namespace sui

// The movie's bridge object: what its script registered under method
// names, and whether it has said it is ready for invokes.
class UICommunicationBridge {
 public:
  virtual ~UICommunicationBridge() = default;
  virtual bool IsReadyForInvokes() const = 0;
  // True when the script registered at least one listener under the name.
  virtual bool HasMember(const oSymbol& name) const = 0;
  // Calls every listener registered under the name, in registration order,
  // with the arguments (null: none). Runs on the thread advancing the movie.
  virtual void Deliver(const oSymbol& name, const UIValueArray* arguments) = 0;
  // Binds to the script's counterpart of the loaded movie; false while the
  // movie does not offer it yet (asked again on the next frame).
  virtual bool Bind(sui::Movie* movie) {
    (void)movie;
    return true;
  }
  // Once a frame on the game thread before the movie's advance, while the
  // movie is loaded and not paused.
  virtual void Advance(float seconds) { (void)seconds; }
};

// Where a movie's sounds go at the frame end.
class IUIMovieAudio {
 public:
  virtual ~IUIMovieAudio() = default;
  virtual void PostEvent(const oStringA& sound, const oStringA& data) = 0;
};

// One call into a movie: a named message with its arguments (sent through
// the movie's bridge to every listener of the name), or a function call: a
// function of the movie's script, or a method of one of its objects, called
// with the arguments. A function call has no name (it matches no name).
class UIInvokeRequest {
 public:
  // Performs the call on the thread advancing the movie.
  void Execute(UIMovieInterface* target);
  const oSymbol& GetMethodName() const { return name_; }
  // What logs show for the call: the method's name, or "<ActionScript
  // Closure>" for a function call.
  oStringA DisplayName() const { return callback_ ? oStringA("<ActionScript Closure>") : oStringA(name_.Text()); }
  bool MatchesName(const oSymbol& name) const { return !callback_ && !name.IsEmpty() && name == name_; }
  bool IsCallbackKind() const { return callback_; }

 private:
  friend class UIRequestPool;
  friend class UIMovieInterface;
  void Clear() {
    name_ = oSymbol();
    arguments_ = nullptr;
    function_ = sui::Value();
    method_.clear();
  }
  oSymbol name_;
  UIRef<UIValueArray> arguments_;
  // The function kind: the function, or the object and its method.
  sui::Value function_;
  std::string method_;
  UIInvokeRequest* next_ = nullptr;
  bool overflow_ = false;
  bool callback_ = false;
};

// Requests of one kind made up front; more from the heap when the free
// list is empty, destroyed again when they come back.
class UIRequestPool {
 public:
  static constexpr uint32_t kPrebuilt = 30;
  explicit UIRequestPool(bool callbackKind = false);
  ~UIRequestPool();
  UIRequestPool(const UIRequestPool&) = delete;
  UIRequestPool& operator=(const UIRequestPool&) = delete;
  UIInvokeRequest* Acquire();
  void Release(UIInvokeRequest* request);
  uint32_t FreeCount() const;
  uint32_t OverflowCount() const;

 private:
  mutable oCriticalSection lock_;
  UIInvokeRequest prebuilt_[kPrebuilt];
  UIInvokeRequest* free_ = nullptr;
  uint32_t freeCount_ = 0;
  uint32_t overflowCount_ = 0;
  bool callbackKind_;
};

class UIInputRouting;
struct UIItemData;
class UINamedResourceRegistry;
class o3dTexture;

// Where and how large a movie is shown: the rectangle, a further value
// the render side keeps and the scale mode; the scale starts at 1.0.
struct UIViewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float value = 0;
  uint32_t scaleMode = 0;
  float scale = 1.0f;
  bool operator==(const UIViewport& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && value == o.value &&
           scaleMode == o.scaleMode && scale == o.scale;
  }
};

// Movies are authored for a screen 1080 pixels high and scaled uniformly
// by the height they are shown at: the size in pixels of a movie of this
// frame size shown at this height, each side truncated toward zero.
struct UIViewportSize {
  int32_t width = 0, height = 0;
};
UIViewportSize UIViewportPixelSize(uint32_t frameWidth, uint32_t frameHeight, int32_t viewportHeight);

// The viewport a movie takes from a stored one: the stored viewport, or,
// for a movie shown at its own size (definition flag bit 17), the full
// window (origin 0, 0, the stored width and height, the further value and
// scale mode 0) at scale 1.
UIViewport UIAppliedViewport(const UIMovieDefinition& definition, const UIViewport& stored);

// The generic UI data a movie asks for with "GetData" (provider name,
// value): the movie manager's providers ("DragThreshold": 4.0).
class IUIDataProviders {
 public:
  virtual ~IUIDataProviders() = default;
  // False (the result left as it is) when no provider has the name.
  virtual bool ProvideData(const char* name, UIMovieInterface* movie, const UIValueRef& value, UIValueRef* result) = 0;
  // "OptionsFlag": false (the result left unset) for a flag it does not
  // answer.
  virtual bool OptionFlag(const char* name, bool* value) {
    (void)name;
    (void)value;
    return false;
  }
  // "DoAction": runs the action of that name for the movie with the
  // values (on the thread advancing the movie); false when none has it.
  virtual bool RunAction(const char* name, UIMovieInterface* movie, const UIValueArray* values) {
    (void)name;
    (void)movie;
    (void)values;
    return false;
  }
  // "GetDatabaseItemData": the named item's record; false when no item
  // has the name.
  virtual bool DescribeItem(const char* name, UIItemData* out) {
    (void)name;
    (void)out;
    return false;
  }
};

class UIMovieInterface : public UIInterfaceNode {
 public:
  // The run-list length above which Invoke answers false (requests are
  // still queued), and the pool size.
  static constexpr uint32_t kQueueLimit = 30;
  // A run list this long is logged once per movie.
  static constexpr uint32_t kRunListReport = 1000;
  static constexpr const char* kButtonStates[3] = {"buttonNone", "buttonDown", "buttonUp"};

  // `definition` outlives the interface.
  UIMovieInterface(uint32_t id, const UIMovieDefinition* definition, uint32_t movieOptions, IUIMovieAudio* audio);
  ~UIMovieInterface() override;

  uint32_t Id() const { return id_; }
  const UIMovieDefinition& Definition() const { return *definition_; }
  const oSymbol& Name() const { return name_; }
  // How the resource and streaming tools name it: "Movie '<name>'".
  oStringA DebugName() const;
  uint32_t MovieKey() const { return movieKey_; }
  uint32_t MovieOptions() const { return movieOptions_; }
  int32_t RefCount() const { return refs_.load(); }
  void AddRef() { refs_.fetch_add(1); }
  // The count after the release (the manager destroys at 0).
  int32_t ReleaseRef() { return refs_.fetch_sub(1) - 1; }

  // ---- requests ----
  // False when the movie is not open (the call is dropped) or the run list
  // holds 30 or more requests (the call is still queued).
  bool Invoke(const oSymbol& method, UIRef<UIValueArray> arguments);
  bool Invoke(const char* method, UIRef<UIValueArray> arguments);
  // A function of the movie's script called with the arguments, or (with
  // a method name) a method of one of its objects; dispatched as Invoke
  // dispatches (dropped while closed, never suppressed or coalesced). The
  // value must belong to the movie; calls still queued when it unloads are
  // dropped with it.
  bool DispatchCall(const sui::Value& function, UIRef<UIValueArray> arguments);
  bool InvokeOnObject(const sui::Value& object, const char* method, UIRef<UIValueArray> arguments);
  // "OnInputButton" with the button's name and the state's name (0-2).
  bool SendInputButton(const oSymbol& button, uint32_t state);
  // Text entry for the kit movie: type 0 a key press (key down, then key
  // up), 1 a key down, 2 a key up, 3 a character; other types are ignored.
  // The events wait for the movie's next advance, which sends them before
  // it runs the queued calls, on the thread that advances it. False (and
  // nothing kept) without a loaded movie; what waits is dropped when the
  // movie unloads.
  bool SendKeyEvents(const std::vector<UITextEvent>& events);
  // Pointer input for the kit movie: for each present state the position is
  // scaled by the view's width and height, each button transition becomes a
  // button down (1) or up (2) at it, a move a mouse move, a wheel step a
  // wheel event (rounded to whole steps). Sent as key events are.
  bool SendPointerEvents(const std::vector<UIPointerState>& states);
  // Kit input events waiting for the next advance.
  size_t PendingInputEventCount() const;
  // The manager's input routing, set when the manager makes the
  // interface: Open registers with it, Close stops wanting it, Unload and
  // destruction withdraw.
  void SetInputRouting(UIInputRouting* routing) { routing_ = routing; }
  // The manager's data providers, set when the manager makes the interface.
  void SetDataProviders(IUIDataProviders* providers) { providers_ = providers; }
  IUIDataProviders* DataProviders() const { return providers_; }
  // The manager's named resources, set when the manager makes the
  // interface: the render texture of a movie drawn at its own size
  // (definition flag bit 17) is published there while it is loaded, and a
  // movie whose dependencies are needed waits there.
  void SetResourceRegistry(UINamedResourceRegistry* registry) { resources_ = registry; }
  UINamedResourceRegistry* ResourceRegistry() const { return resources_; }
  // The manager's resource records and model-instance factory, which the
  // movie's world model makes its models' instances through.
  void SetWorldModelServices(UIResourceRegistry* records, IModelInstanceFactory* factory) {
    companions_.SetWorldModelServices(records, factory);
  }
  // Advance does nothing until the resources named after the movie are
  // ready (asked until they are once, then never again).
  void SetDependenciesNeeded(bool needed) { dependenciesNeeded_.store(needed); }
  bool DependenciesReady() const { return dependenciesReady_.load(); }
  // Publishes the movie's render texture under its name (null: the blank
  // texture) and marks it published. While a texture (not the blank one)
  // is published, every advance captures the movie's frame for the render
  // side that draws it; otherwise whoever draws the view captures it.
  void PublishRenderTexture(o3dTexture* texture);
  // When published: withdraws it (the listeners of the name are handed the
  // blank texture) and clears the mark.
  void ReleaseRenderTexture();
  bool RenderTexturePublished() const { return texturePublished_.load(); }
  // While set, the movie is drawn on the screen by the render pipeline's
  // layer drawing (the manager puts its view on a kit layer), so every
  // advance captures its frame, as for a movie drawn off-screen.
  void SetDrawnOnScreen(bool drawn) { drawnOnScreen_.store(drawn); }
  bool IsDrawnOnScreen() const { return drawnOnScreen_.load(); }
  // A movie seen only through its render texture (the cells of map labels,
  // a screen in the world): the manager never lays it over the frame,
  // whatever its size, however it is displayed, and its bindings' materials
  // take its texture at every frame end rather than at a draw.
  void SetTextureOnly(bool only) { textureOnly_.store(only); }
  bool IsTextureOnly() const { return textureOnly_.load(); }
  // A new viewport, applied to the kit movie at the next advance (a paused
  // movie is then advanced by zero seconds so that it is drawn anew).
  void SetViewport(const UIViewport& viewport);
  UIViewport AppliedViewport() const;
  // Whether the movie takes the pointer (the pointer handling sets it).
  void SetWantsPointer(bool wants);
  // The movie's "CapturingButtons" and "CapturingMouse".
  void SetCapturingButtons(bool capturing);
  void SetCapturingMouse(bool capturing);
  bool SetReceivingButtons(bool receiving);
  bool SetReceivingMouse(bool receiving);
  bool HasMember(const oSymbol& name) const;

  // ---- pointer input on a movie drawn in the scene ----
  // The mesh the movie is drawn on (empty for a movie on the screen).
  UIHitMesh& HitMesh() { return hitMesh_; }
  const UIHitMesh& HitMesh() const { return hitMesh_; }
  bool HitTest(const UIVector3& origin, const UIVector3& direction, UIVector3* point) const {
    return hitMesh_.HitTest(origin, direction, point);
  }
  bool HitTestCoordinates(const UIVector3& origin, const UIVector3& direction, float* u, float* v) const {
    return hitMesh_.HitTestCoordinates(origin, direction, u, v);
  }

  // ---- pointer input through the definition's mapping mesh ----
  // The triangles of the definition's corner table (empty when it has
  // none), placed on the display the manager hands over.
  const UIMappingMesh& MappingMesh() const { return mappingMesh_; }
  void SetDisplay(const IUIDisplay* display) { mappingMesh_.SetDisplay(display); }
  // The movie coordinates (0 to 1 across the view) of a display point
  // (pixels) through the first mapping triangle that holds it; false
  // (outputs untouched) when none does.
  bool MapPoint(float x, float y, float* u, float* v) const { return mappingMesh_.MapPoint(x, y, u, v); }
  // True when a mapping triangle holds the display point.
  bool HitTest(float x, float y) const { return mappingMesh_.HitTest(x, y); }

  // ---- states ----
  // Invokes "Open" once; false when already open.
  bool Open();
  // Invokes "Close" with the argument (or none) while still open, then
  // clears open; false when it was not open.
  bool Close(UIRef<UIValueArray> argument = nullptr);
  bool IsOpen() const { return open_.load(); }
  bool IsLoaded() const { return view_ != nullptr; }
  bool IsReadyForInvokes() const;
  void SetPauseRequested(bool paused) { pauseRequested_.store(paused); }
  bool IsPauseRequested() const { return pauseRequested_.load(); }
  bool IsPaused() const { return pauseApplied_; }
  bool LoadRequested() const { return loadRequested_.load(); }
  // The movie's "UIOpened" and "UIClosed" calls.
  void SetShown(bool shown) { shown_.store(shown); }
  bool IsShown() const { return shown_.load(); }
  // Its movie is shown: open, or closing (closed while the movie still
  // shows, until it reports "UIClosed").
  bool IsDisplayed() const { return IsOpen() || IsShown(); }
  // Generic parameters by name (set by game code and the movie).
  void SetGenericParam(const oSymbol& name, float value);
  // False when the name has none.
  bool GetGenericParam(const oSymbol& name, float* value) const;
  void SetLoadRequested(bool requested) { loadRequested_.store(requested); }

  // The loaded kit movie and its bridge (both kept by the interface); a
  // null view unloads.
  void Load(std::unique_ptr<UIMovieView> view, std::unique_ptr<UICommunicationBridge> bridge);
  void Unload();
  UIMovieView* View() const { return view_.get(); }
  UICommunicationBridge* Bridge() const { return bridge_.get(); }
  // The loaded movie's companions (the frame hook, the bridge and those its
  // definition asks for), each tried until it succeeds; true once all are.
  bool LoadCompanions();
  // The companions' advance, on the game thread before the movie's.
  void AdvanceCompanions(float seconds);
  const UIComponentLoader& Companions() const { return companions_; }
  // The movie's scene, from the render side while the movie is not
  // advancing: the world model's prepare step, then its models' draw.
  void PrepareScene() { companions_.PrepareRender(); }
  void RenderScene(ModelRenderContext* context) { companions_.Render(context); }
  // The loaded movie's frame hook (null while not loaded).
  UIEnterFrameHook* FrameHook() const { return companions_.FrameHook(); }
  bool CompanionsReady() const { return companions_.IsAllReadyFlagSet(); }

  // Once a frame on the advancing thread.
  void Advance(float seconds);
  bool AdvancedOnce() const { return advancedOnce_.load(); }

  // ---- events and sounds ----
  // Appends to the frame's event ring (the movie's "SendEventToGame").
  void QueueGameEvent(const oSymbol& message, UIValueRef value);
  // Hands every queued event, in order, to every listener whose handler
  // table has a callback for its name; empties the ring.
  void DeliverGameEvents();
  size_t QueuedGameEvents() const { return events_.size(); }
  // The sound of a UI sound event joins the frame's list; unknown events
  // play nothing.
  void PlaySound(const char* event, const char* data);
  // The frame end: the frame's sounds go to the audio interface.
  void EndFrame();
  // The movie's delayed sound, stepped by the manager before each advance.
  UIDelayedSound& DelayedSound() { return delayedSound_; }
  // The sound name of an event ("" when none).
  oStringA SoundFor(const char* event) const;

  // ---- inspection ----
  size_t RunListLength() const;
  size_t PendingLength() const;
  const UIRequestPool& Pool() const { return messages_; }
  const UIRequestPool& CallPool() const { return calls_; }
  // Collection bookkeeping of the manager.
  uint32_t framesSinceCollection = 0;
  uint32_t pendingCollectionFence = 0;

 private:
  bool Dispatch(UIInvokeRequest* request);
  // Back into the pool of its kind.
  void ReleaseRequest(UIInvokeRequest* request);
  // Under lock B.
  void Coalesce(const oSymbol& name);
  bool QueueForRun(UIInvokeRequest* request);
  bool InList(uint32_t list, const oSymbol& name) const;

  uint32_t id_;
  const UIMovieDefinition* definition_;
  uint32_t movieOptions_;
  IUIMovieAudio* audio_;
  oSymbol name_;
  uint32_t movieKey_;
  std::atomic<int32_t> refs_{1};

  mutable oCriticalSection lockA_;  // busy decision, pending list and key events
  oCriticalSection lockB_;          // run list
  std::deque<UIInvokeRequest*> runList_;
  std::deque<UIInvokeRequest*> pending_;
  // Kit input waiting for the next advance (under lock A).
  struct KitInput {
    enum Kind : uint8_t { kKeyDown, kKeyUp, kChar, kMouseDown, kMouseUp, kMouseMove, kMouseWheel };
    Kind kind;
    uint32_t code;
    int32_t button;
    float x, y;
  };
  void ApplyKitInput();
  bool CapturesForRenderSide() const { return drawnOffscreen_.load() || drawnOnScreen_.load(); }
  std::vector<KitInput> kitInput_;
  bool busy_ = false;
  bool runListReported_ = false;
  UIRequestPool messages_;
  UIRequestPool calls_{true};

  std::unique_ptr<UIMovieView> view_;
  std::unique_ptr<UICommunicationBridge> bridge_;
  UIComponentLoader companions_;
  std::atomic<bool> open_{false};
  std::atomic<bool> loadRequested_{false};
  std::atomic<bool> pauseRequested_{false};
  bool pauseApplied_ = false;
  std::atomic<bool> advancedOnce_{false};
  std::atomic<bool> shown_{false};
  mutable oSpinLock paramLock_;
  std::map<uint16_t, std::pair<oSymbol, float>> params_;
  bool catchUp_;

  std::vector<oSymbol> lists_[UIMovieDefinition::kListCount];
  oSymbol onInputButton_, receivingButtons_, receivingMouse_;

  std::deque<std::pair<oSymbol, UIValueRef>> events_;
  UIHitMesh hitMesh_;
  UIMappingMesh mappingMesh_;
  UIInputRouting* routing_ = nullptr;
  IUIDataProviders* providers_ = nullptr;
  UINamedResourceRegistry* resources_ = nullptr;
  std::atomic<bool> dependenciesNeeded_{false};
  std::atomic<bool> dependenciesReady_{false};
  std::atomic<bool> texturePublished_{false};
  std::atomic<bool> drawnOffscreen_{false};
  std::atomic<bool> drawnOnScreen_{false};
  std::atomic<bool> textureOnly_{false};
  mutable oSpinLock viewportLock_;
  bool viewportChanged_ = false;
  UIViewport viewport_, appliedViewport_;
  std::map<std::string, std::string> sounds_;  // lower-case event name to sound
  std::vector<std::pair<oStringA, oStringA>> frameSounds_;
  UIDelayedSound delayedSound_;
  oSpinLock soundLock_;
};
