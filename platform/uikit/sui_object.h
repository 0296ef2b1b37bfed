// Objects of a movie's heap: plain objects with ordered members, arrays,
// display objects (properties, named children, frame, what they show),
// functions (bound to a program handler with a user word, to a script
// handler of the movie, or built in) and classes. Inside the heap objects
// refer to each other without counting; values handed out of the kit count
// as outside references (`extRefs`). The movie's collection marks from its
// roots and from every object with outside references and frees the rest,
// cycles included.
//
// Threads: objects are changed only by the movie's current thread (the
// movie's one-thread rule); outside reference counts are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/uikit/sui_base.h"
#include "platform/uikit/sui_value.h"

namespace sui {

class Image;
class Movie;
class Object;

// What a program function receives when a movie calls it.
struct CallParams {
  Movie* movie;
  Value thisValue;
  const Value* args;
  uint32_t argCount;
  Value* result;  // undefined unless the function sets it
  void* userData;
};

// A program function a movie can call (a native): counted; its Call runs on
// the movie's advancing thread.
class FunctionHandler : public RefCounted {
 public:
  virtual void Call(const CallParams& params) = 0;
};

// A value as the heap stores it: objects are not counted here. A string's
// characters are in `text`; a wide string's UTF-16 units are there too, two
// bytes each, so a member takes one string's room, not two.
struct RawValue {
  uint8_t type = kValueUndefined;
  union {
    bool b;
    int32_t i;
    uint32_t u;
    double n;
    Object* o;
  } data = {};
  Object* bound = nullptr;
  std::string text;

  static RawValue Of(const Value& value);
  Value ToValue() const;
  bool IsObjectKind() const { return (type & kValueTypeMask) >= kValueObject; }
  Object* ObjectOrNull() const { return IsObjectKind() ? data.o : nullptr; }
};

enum class ObjectKind : uint8_t { Plain, Array, Display, Function, Class };
enum class DisplayKind : uint8_t { Sprite, Shape, Text, Image };
enum class FunctionKind : uint8_t { Native, Script, Builtin };

// Built-in functions of the stand-in's player.
enum class Builtin : uint8_t {
  None,
  GetDefinitionByName,  // flash.utils.getDefinitionByName(name)
  AddEventListener,     // object.addEventListener(event, function)
  RemoveEventListener,
  LoaderLoad,    // loader.load(urlRequest)
  ExternalCall,  // flash.external.ExternalInterface.call(name, ...)
  GotoAndStop,   // clip.gotoAndStop(frame)
  GetChildAt,    // clip.getChildAt(index): the display child at that index
  FactoryGet,    // factory.get<Class>Object(): a new object of the class
  Construct,     // a class object called as a function
  Trace,         // trace(...)
  FromCharCode,  // String.fromCharCode(code, ...)
};

struct DisplayData {
  DisplayKind kind = DisplayKind::Sprite;
  std::string name;
  Object* parent = nullptr;
  std::vector<Object*> children;
  DisplayInfo info;
  uint32_t frame = 1, totalFrames = 1;
  int32_t shape = -1;            // shape index of the definition
  int32_t image = -1;            // image index of the definition
  Image* loadedImage = nullptr;  // counted: content of a loader
  std::string text;              // a text field's source text
  std::u16string shownText;      // after translation
  bool textHtml = false;
  bool textDirty = true;
  uint32_t textColour = 0xFFFFFFFF;
  int32_t font = -1;
  float fontSize = 1.0f;  // glyph pixel scale
  Object* mask = nullptr;
  bool isMask = false;
  uint8_t blendMode = 0;
  bool cacheAsBitmap = false;
  int32_t record = -1;  // display record of the definition
};

// Storage for objects' member lists, kept by the movie that owns the
// objects. Lists of up to 2 KiB, in eleven size classes (64, 96, 128, 192,
// ..., 1536, 2048 bytes: powers of two and the halfway steps between, so a
// list wastes at most a third of its block), are cut from slabs of
// kSlabBytes, one class a slab, so converting many small objects a frame
// takes a trip to the global heap per slab, not per list. A list freed by
// one of the objects (when the collection frees it) serves the next list
// of its class; a slab whose lists are all free goes back to the heap once
// kEmptySlabsKept of its class are empty already. Larger lists come from
// the global heap. Guarded by the movie's one-thread rule, like the
// objects.
class MemberListStore {
 public:
  static constexpr size_t kSlabBytes = 64 * 1024;
  static constexpr size_t kEmptySlabsKept = 2;
  static constexpr int kSizes = 11;
  MemberListStore() = default;
  ~MemberListStore();
  MemberListStore(const MemberListStore&) = delete;
  MemberListStore& operator=(const MemberListStore&) = delete;
  void* Take(size_t bytes);
  void Give(void* block, size_t bytes);
  // Free lists ready in the slabs, of all sizes.
  size_t Kept() const;
  // Slabs held, of all sizes.
  size_t Slabs() const { return slabs_.size(); }

 private:
  struct Slab;
  Slab* NewSlab(int sizeClass);
  void DropSlab(Slab* slab);
  // Puts the slab in, or takes it out of, its class's open slabs.
  void Open(Slab* slab);
  void Close(Slab* slab);
  // The slab a block was cut from (null: none).
  Slab* SlabOf(const void* block) const;
  // Slabs with a free list, by class.
  std::vector<Slab*> open_[kSizes];
  size_t empty_[kSizes] = {};
  // Every slab, by its address.
  std::vector<Slab*> slabs_;
};

// A member list's allocator: the movie's store, or the global heap for an
// object without a movie.
template <typename T>
struct MemberAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using propagate_on_container_copy_assignment = std::true_type;
  using is_always_equal = std::false_type;
  MemberAllocator() = default;
  explicit MemberAllocator(MemberListStore* owner) : store(owner) {}
  template <typename U>
  MemberAllocator(const MemberAllocator<U>& other) : store(other.store) {}  // NOLINT: rebinding is implicit
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    return static_cast<T*>(store != nullptr ? store->Take(bytes) : ::operator new(bytes));
  }
  void deallocate(T* block, size_t n) {
    if (store != nullptr) {
      store->Give(block, n * sizeof(T));
    } else {
      ::operator delete(block);
    }
  }
  template <typename U>
  bool operator==(const MemberAllocator<U>& other) const {
    return store == other.store;
  }
  template <typename U>
  bool operator!=(const MemberAllocator<U>& other) const {
    return store != other.store;
  }
  MemberListStore* store = nullptr;
};

// What only some objects have: a class name, event listeners, and for
// functions and classes what they call or make. Kept apart so the many
// plain objects a program converts stay small.
struct ObjectExtra {
  std::string className;
  std::vector<std::pair<std::string, RawValue>> listeners;  // event name, function
  // Functions.
  FunctionHandler* handler = nullptr;  // counted
  void* userData = nullptr;
  int32_t scriptHandler = -1;
  // Classes: the class's record index and, for a factory, the created class.
  int32_t classIndex = -1;
  std::string createdClass;
};

class Object {
 public:
  ObjectKind kind;
  bool marked = false;
  FunctionKind function = FunctionKind::Builtin;  // functions
  Builtin builtin = Builtin::None;                // built-in functions
  std::atomic<int32_t> extRefs{0};
  Movie* movie;
  using MemberList = std::vector<std::pair<std::string, RawValue>, MemberAllocator<std::pair<std::string, RawValue>>>;
  // Changed only through SetMember and RemoveMember (or a pointer from the
  // changing FindMember): the collection trusts MembersMayReferToObjects.
  MemberList members;
  std::vector<RawValue> elements;
  DisplayData* display = nullptr;

  Object(Movie* owner, ObjectKind k);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The object's class name, listeners and function or class data (all
  // empty when it has none).
  const ObjectExtra& Extra() const { return extra_ != nullptr ? *extra_ : kNoExtra; }
  // The same to change (made on first use).
  ObjectExtra& MutableExtra();
  // Drops the listeners (kept objects of a released movie).
  void ClearListeners();

  // False while no member has held an object: setting one, or asking for
  // a member to change, makes it true for good.
  bool MembersMayReferToObjects() const { return memberObjects_; }
  RawValue* FindMember(const std::string& name);
  const RawValue* FindMember(const std::string& name) const;
  void SetMember(const std::string& name, RawValue value);
  // The same for a name of `length` characters not held in a string.
  void SetMember(const char* name, size_t length, RawValue value);
  bool RemoveMember(const std::string& name);
  Object* Child(const std::string& name) const;
  const char* TypeName() const;

 private:
  static const ObjectExtra kNoExtra;
  ObjectExtra* extra_ = nullptr;
  bool memberObjects_ = false;
};

// Member access as scripts and the program see it: display objects answer
// their properties ("x", "y", "z", "rotation", "scaleX", "scaleY" (1 =
// 100 %), "alpha" (0-1), "visible", "name", "text", "currentFrame",
// "totalFrames", "numChildren") and their named children besides their
// members; arrays
// answer "length" and element numbers. The caller holds the movie.
bool ReadMember(Object* object, const std::string& name, Value* out);
bool WriteMember(Object* object, const std::string& name, const Value& value);

}  // namespace sui
