// Movie definitions and movies of the UI kit stand-in.
//
// A MovieDef is a loaded "SUIM" file: its stage, shapes, images, fonts,
// classes and scripts, and the loader states it was loaded with. Its named
// images can be replaced (VisitResources). A Movie is one playing instance:
// its own object heap with the value tree from "_root" down, which its
// script and the program read and write by path; its viewport, scale,
// alignment and background; Advance runs its frames (frame actions,
// "enterFrame" listeners, queued actions, text translation) and captures
// what it shows for the renderer; input events reach its listeners; its
// collection frees unreachable objects, cycles included.
//
// Threads: a movie may be used by one thread at a time (Rule::
// MovieEnteredTwice otherwise); it may be bound to the thread that advances
// it. A collection while it advances is refused (Rule::CollectDuringAdvance).
// Releasing a movie while the program still holds references to its objects
// is reported (Rule::ReferenceAtRelease); those values then refer to
// nothing and answer as undefined objects.
// Bad input: paths that name nothing answer false; script faults (a call of
// something that is not a function, a member of undefined) end the handler
// with a log entry, never a crash.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/uikit/sui_base.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_render.h"
#include "platform/uikit/sui_states.h"
#include "platform/uikit/sui_system.h"
#include "platform/uikit/sui_value.h"

namespace sui {

class Movie;
class MovieDef;

// Resource visit masks and kind codes.
enum : uint32_t { kVisitFonts = 0x2, kVisitImages = 0x4, kVisitExportedOnly = 0x8000 };
constexpr uint32_t kResourceFont = 2;
constexpr uint32_t kResourceImageFirst = 256;  // image resources: 256 + (kit format & 0xFF)
constexpr uint32_t kResourceImageLast = 511;

// A movie's image resource: a named image that can be replaced.
class ImageResource {
 public:
  uint32_t KindCode() const { return kind_; }
  const std::string& Name() const { return name_; }
  // The current image (not counted; null when none).
  Image* GetImage() const { return image_; }
  // Replaces the image (counted; null leaves the resource without one).
  void SetImage(Image* image);
  ~ImageResource();

 private:
  friend class MovieDef;
  uint32_t kind_ = kResourceImageFirst;
  std::string name_;
  Image* image_ = nullptr;
  mutable std::mutex lock_;
};

class ResourceVisitor {
 public:
  virtual ~ResourceVisitor() = default;
  // kind: kResourceFont or an image kind (256-511); image resources carry
  // their resource, fonts null.
  virtual void Visit(MovieDef* def, ImageResource* resource, uint32_t kind, const char* exportName) = 0;
};

// The loader states a definition was made with.
struct LoaderStates {
  Translator* translator = nullptr;
  FileOpener* fileOpener = nullptr;
  ImageCreator* imageCreator = nullptr;
  ExternalInterface* externalInterface = nullptr;
  FontLib* fontLib = nullptr;
  FontMap* fontMap = nullptr;
  bool scripts = false;
  void AddRefAll();
  void ReleaseAll();
};

class MovieDef : public RefCounted {
 public:
  // Takes the data; the states are copied with references.
  MovieDef(MovieData data, std::string url, const LoaderStates& states);
  const MovieData& Data() const { return data_; }
  const std::string& GetFileURL() const { return url_; }
  uint32_t GetWidth() const { return data_.width; }
  uint32_t GetHeight() const { return data_.height; }
  float GetFrameRate() const { return data_.frameRate; }
  uint32_t GetFrameCount() const { return data_.frameCount; }
  const LoaderStates& States() const { return states_; }
  // Unique among the definitions of the process (the renderer's mesh keys).
  uint32_t Serial() const { return serial_; }

  void VisitResources(ResourceVisitor* visitor, uint32_t mask);
  // The current image of an image index (null when replaced by none).
  Image* GetImage(uint32_t index) const;
  uint32_t ImageCount() const { return static_cast<uint32_t>(images_.size()); }

  // A new movie (count 1 for the caller); null when the heap's first
  // objects cannot be made.
  Movie* CreateInstance(const MemoryParams& params, bool initFirstFrame = true);

 protected:
  ~MovieDef() override;

 private:
  MovieData data_;
  std::string url_;
  LoaderStates states_;
  std::vector<std::unique_ptr<ImageResource>> images_;
  uint32_t serial_;
};

// Input events by the kit's type codes.
enum EventType : uint32_t {
  kEventMouseMove = 1,
  kEventMouseDown = 2,
  kEventMouseUp = 3,
  kEventMouseWheel = 4,
  kEventKeyDown = 5,
  kEventKeyUp = 6,
  kEventChar = 26,
};
struct Event {
  uint32_t type = 0;
  uint32_t code = 0;  // key code or character code
  uint32_t mouseIndex = 0;
  int32_t button = 0;  // button or wheel delta
  float x = 0, y = 0;
  float extra = 0;
};

// Scale modes and alignments of a movie's view.
enum : uint32_t { kScaleNoScale = 0, kScaleShowAll = 1, kScaleExactFit = 2, kScaleNoBorder = 3 };
enum : uint32_t { kAlignCenter = 0, kAlignTopCenter = 1, kAlignTopLeft = 2 };

// One drawn item of a captured frame.
struct DrawItem {
  enum Kind : uint8_t {
    Shape,
    Text,
    Image,
    BeginMask,
    EndMaskSubmit,
    PopMask,
    PushBlend,
    PopBlend,
    BeginCache,
    EndCache,
  };
  Kind kind = Shape;
  HMatrix transform;   // shape space to stage pixels
  int32_t index = -1;  // shape or image index, or the cache rectangle's owner
  uint32_t blend = 0;
  RectF bounds;  // masks and caches: stage rectangle
  bool clipped = false;
  std::u16string text;
  uint32_t textColour = 0xFFFFFFFF;
  uint32_t glyphScale = 1;
  ::sui::Image* image = nullptr;  // counted while the frame lives
};

// What a movie showed when it was captured.
struct CapturedFrame {
  MovieDef* def = nullptr;  // counted
  uint32_t width = 0, height = 0;
  uint32_t background = 0;
  Viewport viewport;
  uint32_t scaleMode = 0, alignment = 0;
  std::vector<DrawItem> items;
  uint64_t serial = 0;
  ~CapturedFrame();
};

// The handle through which the renderer reads a movie's captured frames.
class DisplayHandle : public RefCounted {
 public:
  // True when a frame was captured and the movie shows something.
  bool NeedsDrawing() const;
  // True when the last capture changed anything since the one before.
  bool Changed() const;
  std::shared_ptr<const CapturedFrame> Frame() const;

 private:
  friend class Movie;
  mutable std::mutex lock_;
  std::shared_ptr<const CapturedFrame> frame_;
  bool shows_ = false;
  bool changed_ = false;
};

class Movie : public RefCounted {
 public:
  MovieDef* GetMovieDef() const { return def_; }

  // ---- the value tree ----
  bool GetVariable(Value* out, const char* path);
  bool SetVariable(const char* path, const Value& value);
  bool Invoke(const char* path, Value* result, const Value* args, uint32_t count);
  void CreateObject(Value* out, const char* className = nullptr, const Value* args = nullptr, uint32_t count = 0);
  void CreateArray(Value* out);
  void CreateString(Value* out, const char* text);
  void CreateStringW(Value* out, const char16_t* text);
  // A closure bound to a program function with a user word.
  void CreateFunction(Value* out, FunctionHandler* handler, void* userData = nullptr);

  // ---- playback ----
  // Advances by dt seconds: up to max(1, catchUp) frames when whole frames
  // are due; captures the frame when asked. Returns the time to the next
  // frame.
  float Advance(float dt, uint32_t catchUpFrames = 2, bool capture = true);
  void SetPause(bool paused);
  bool IsPaused() const { return paused_.load(); }
  uint32_t GetCurrentFrame() const { return frame_; }
  uint32_t FramesRun() const { return framesRun_; }
  // Runs on the movie's next advance, on the advancing thread, before its
  // frames (tests script the program's side this way).
  void QueueAction(std::function<void(Movie&)> action);

  // ---- view ----
  void SetViewport(const Viewport& viewport);
  Viewport GetViewport() const;
  void SetViewScaleMode(uint32_t mode);
  void SetViewAlignment(uint32_t alignment);
  void SetBackgroundColor(uint32_t argb);
  void SetBackgroundAlpha(float alpha);
  uint32_t GetBackgroundColor() const { return background_; }

  // ---- capture ----
  DisplayHandle* GetDisplayHandle() const { return handle_; }
  void Capture(bool onChangeOnly = true);

  // ---- heap ----
  void CollectGarbage();
  uint32_t HeapObjects() const;

  // ---- threads ----
  void SetCaptureThread(uintptr_t token);
  uintptr_t BoundThread() const { return boundThread_.load(); }

  // ---- input ----
  // Delivers an event to the listeners of the root; answers how many ran.
  uint32_t HandleEvent(const Event& event);

  // ---- for the kit ----
  // Holds the movie for the calling thread as a kit call does.
  class Use {
   public:
    explicit Use(const Movie& movie);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    const Movie& movie_;
    bool nested_ = false;
  };
  Object* NewObject(ObjectKind kind, const char* className = nullptr);
  // Where this movie's objects keep their member lists.
  MemberListStore* MemberLists() { return &memberLists_; }
  Object* Root() const { return root_; }
  Object* Global() const { return global_; }
  // Calls a function object with arguments; false when it is not callable.
  bool CallFunction(Object* function, Object* thisObject, const Value* args, uint32_t count, Value* result);
  bool Resolve(const char* path, Object* thisObject, Value* out);
  // Checks that a value may be stored in this movie (ForeignValue otherwise).
  bool Accepts(const Value& value) const;
  const char* Name() const;
  bool ScriptsEnabled() const { return def_->States().scripts; }
  void Log(Entry kind, const std::string& text) const;
  void MarkTextDirty() { textDirty_ = true; }

 protected:
  ~Movie() override;

 private:
  friend class MovieDef;
  explicit Movie(MovieDef* def, const MemoryParams& params);
  bool Build(bool initFirstFrame);
  Object* BuildDisplay(uint32_t record, Object* parent);
  void RunFrame();
  void RunFrameActions(Object* clip, uint32_t frame);
  void Dispatch(Object* target, const char* event, const Value* args, uint32_t count);
  void TranslateTexts(Object* node);
  void CaptureInto(CapturedFrame* frame);
  void CaptureNode(Object* node, const HMatrix& parent, CapturedFrame* frame, bool asMask);
  void Mark(Object* object);
  void FreeAll();
  Object* ClassObject(const std::string& name);
  Value Construct(const std::string& className, const Value* args, uint32_t count);
  bool RunHandler(uint32_t handler, Object* thisObject, const Value* args, uint32_t count, Value* result);
  bool RunSteps(uint32_t handler, Object* thisObject, const Value* args, uint32_t count, Value* result);
  // Counts one more nested call; false (logged) beyond the depth limit.
  bool EnterCall();
  bool CallBuiltin(Object* function, Object* thisObject, const Value* args, uint32_t count, Value* result);

  MovieDef* def_;
  MemoryParams params_;
  // Declared before the heap: the objects' member lists give their storage
  // back to it while the heap is freed.
  MemberListStore memberLists_;
  std::vector<Object*> heap_;
  // Blocks of collected objects, used again before the allocator is asked:
  // at most as many as the movie made since the collection before
  // (kRecycledObjects at least), so a movie that makes the same objects
  // every frame reuses their blocks; the rest go back to the allocator.
  static constexpr size_t kRecycledObjects = 4096;
  std::vector<void*> recycled_;
  size_t madeSinceCollection_ = 0;
  Object* root_ = nullptr;
  Object* global_ = nullptr;
  std::vector<Object*> classes_;
  std::vector<Object*> displays_;  // by display record
  mutable std::atomic<uintptr_t> enteredBy_{0};
  std::atomic<uintptr_t> boundThread_{0};
  std::atomic<bool> advancing_{false};
  std::atomic<bool> paused_{false};
  std::mutex actionLock_;
  std::vector<std::function<void(Movie&)>> actions_;
  Viewport viewport_;
  uint32_t scaleMode_ = kScaleShowAll, alignment_ = kAlignCenter;
  uint32_t background_ = 0xFF000000;
  DisplayHandle* handle_ = nullptr;
  double accumulated_ = 0;
  uint32_t frame_ = 1;
  uint32_t framesRun_ = 0;
  bool started_ = false;
  bool textDirty_ = true;
  bool changed_ = true;
  uint64_t captureSerial_ = 0;
  uint32_t callDepth_ = 0;
};

}  // namespace sui
