#include "platform/uikit/sui_movie.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/uikit/sui_recorder.h"

namespace sui {
namespace {

constexpr uint32_t kMaxCallDepth = 64;
constexpr uint32_t kMaxSteps = 100000;

double NumberOf(const Value& v) {
  switch (v.Type()) {
    case kValueBoolean:
      return v.GetBool() ? 1 : 0;
    case kValueInt:
      return v.GetInt();
    case kValueUInt:
      return v.GetUInt();
    case kValueNumber:
      return v.GetNumber();
    case kValueString:
      return std::strtod(v.GetString(), nullptr);
    default:
      return 0;
  }
}

std::u16string Utf16Of(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < text.size()) {
      cp = (c & 0x1Fu) << 6 | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < text.size()) {
      cp = (c & 0x0Fu) << 12 | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu) << 6 |
           (static_cast<uint8_t>(text[i + 2]) & 0x3Fu);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < text.size()) {
      cp = (c & 0x07u) << 18 | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu) << 12 |
           (static_cast<uint8_t>(text[i + 2]) & 0x3Fu) << 6 | (static_cast<uint8_t>(text[i + 3]) & 0x3Fu);
      n = 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

std::string TextOf(const Value& v) {
  if (v.Type() == kValueString) return v.GetString();
  if (v.Type() == kValueStringW) {
    std::string out;
    for (const char16_t* p = v.GetStringW(); *p != 0; ++p) out += *p < 0x80 ? static_cast<char>(*p) : '?';
    return out;
  }
  if (v.IsNumeric()) return NumberText(NumberOf(v));
  if (v.Type() == kValueBoolean) return v.GetBool() ? "true" : "false";
  if (v.IsNull()) return "null";
  return "undefined";
}

// A value's text in UTF-16 units, as the string methods count them.
std::u16string UnitsOf(const Value& v) {
  if (v.Type() == kValueStringW) return v.GetStringW();
  if (v.Type() == kValueString) return Utf16Of(v.GetString());
  return Utf16Of(TextOf(v));
}

Value StringOfUnits(const std::u16string& units) { return Value::MakeString(Utf8Text(units.c_str())); }

// A string's methods: concat(texts...), slice(begin[, end]) (a negative
// position counts from the end) and indexOf(text[, from]) (-1 when it is
// not there), over UTF-16 units. False for any other name.
bool StringMethod(const Value& self, const std::string& name, const Value* args, uint32_t count, Value* out) {
  const std::u16string text = UnitsOf(self);
  const auto length = static_cast<double>(text.size());
  // A position argument: whole units, inside the text.
  auto position = [&](uint32_t i, double absent, bool fromEnd) {
    double n = i < count && !args[i].IsUndefined() ? NumberOf(args[i]) : absent;
    if (std::isnan(n)) n = 0;
    n = std::trunc(n);
    if (n < 0) n = fromEnd ? length + n : 0;
    return static_cast<size_t>(std::clamp(n, 0.0, length));
  };
  if (name == "concat") {
    std::u16string joined = text;
    for (uint32_t i = 0; i < count; ++i) joined += UnitsOf(args[i]);
    *out = StringOfUnits(joined);
    return true;
  }
  if (name == "slice") {
    const size_t begin = position(0, 0, true), end = position(1, length, true);
    *out = StringOfUnits(begin < end ? text.substr(begin, end - begin) : std::u16string());
    return true;
  }
  if (name == "indexOf") {
    const size_t at = text.find(count > 0 ? UnitsOf(args[0]) : u"undefined", position(1, 0, false));
    *out = Value(at == std::u16string::npos ? int32_t{-1} : static_cast<int32_t>(at));
    return true;
  }
  return false;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

std::string ArgsText(const Value* args, uint32_t count) {
  std::string text = "(";
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) text += ", ";
    text += args[i].ToText();
  }
  return text + ")";
}

// An arithmetic step's result: a + b or a - b, kept in [lowest, highest]
// by its range. Ints (and uints) stay ints while the result is a whole
// number that fits; anything else is a Number. False for an empty range.
bool Arithmetic(bool subtract, const Value& a, const Value& b, StepRange range, const Value& lowest,
                const Value& highest, Value* out) {
  double r = subtract ? NumberOf(a) - NumberOf(b) : NumberOf(a) + NumberOf(b);
  bool whole = a.Type() != kValueNumber && b.Type() != kValueNumber;
  if (range != StepRange::None) {
    const double lo = NumberOf(lowest), hi = NumberOf(highest);
    if (!(lo <= hi)) return false;
    whole = whole && lowest.Type() != kValueNumber && highest.Type() != kValueNumber;
    if (range == StepRange::Clamp) {
      r = std::min(std::max(r, lo), hi);
    } else if (r < lo || r > hi) {
      // Whole steps around the range: one past the highest is the lowest.
      const double span = hi - lo + 1;
      r = lo + std::fmod(std::fmod(r - lo, span) + span, span);
    }
  }
  if (whole && r >= INT32_MIN && r <= INT32_MAX && r == std::floor(r)) {
    *out = Value(static_cast<int32_t>(r));
  } else {
    *out = Value(r);
  }
  return true;
}

// Values equal as the script's branch compares them: same type and value;
// numbers across int, uint and Number by value; strings by text; objects
// by identity.
bool ScriptEquals(const Value& a, const Value& b) {
  if (a.IsNumeric() && b.IsNumeric()) return NumberOf(a) == NumberOf(b);
  if (a.IsString() && b.IsString()) return TextOf(a) == TextOf(b);
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case kValueUndefined:
    case kValueNull:
      return true;
    case kValueBoolean:
      return a.GetBool() == b.GetBool();
    default:
      return a.GetObject() == b.GetObject();
  }
}

Matrix2x4 LocalMatrix(const DisplayInfo& info) {
  const double r = info.rotation * M_PI / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  const double sx = info.xscale / 100.0, sy = info.yscale / 100.0;
  Matrix2x4 m;
  m.m[0][0] = static_cast<float>(c * sx);
  m.m[0][1] = static_cast<float>(-s * sy);
  m.m[0][3] = static_cast<float>(info.x);
  m.m[1][0] = static_cast<float>(s * sx);
  m.m[1][1] = static_cast<float>(c * sy);
  m.m[1][3] = static_cast<float>(info.y);
  return m;
}

void Grow(RectF* r, bool* any, float x, float y) {
  if (!*any) {
    *r = RectF{x, y, x, y};
    *any = true;
    return;
  }
  r->x1 = std::min(r->x1, x);
  r->y1 = std::min(r->y1, y);
  r->x2 = std::max(r->x2, x);
  r->y2 = std::max(r->y2, y);
}

}  // namespace

// ---------------------------------------------------------------------------
// Member access.

bool ReadMember(Object* o, const std::string& name, Value* out) {
  *out = Value();
  if (o == nullptr || o->movie == nullptr) return false;
  Movie& movie = *o->movie;
  if (o->kind == ObjectKind::Array) {
    if (name == "length") {
      *out = Value(static_cast<uint32_t>(o->elements.size()));
      return true;
    }
    if (!name.empty() && name.size() < 9 && std::all_of(name.begin(), name.end(), ::isdigit)) {
      const auto index = static_cast<size_t>(std::stoul(name));
      if (index >= o->elements.size()) return false;
      *out = o->elements[index].ToValue();
      return true;
    }
  }
  if (o->display != nullptr) {
    DisplayData& d = *o->display;
    const DisplayInfo& i = d.info;
    if (name == "x") return *out = Value(i.x), true;
    if (name == "y") return *out = Value(i.y), true;
    if (name == "z") return *out = Value(i.z), true;
    if (name == "rotation") return *out = Value(i.rotation), true;
    if (name == "scaleX") return *out = Value(i.xscale / 100.0), true;
    if (name == "scaleY") return *out = Value(i.yscale / 100.0), true;
    if (name == "alpha") return *out = Value(i.alpha / 100.0), true;
    if (name == "visible") return *out = Value(i.visible), true;
    if (name == "name") return *out = Value::MakeString(d.name), true;
    if (name == "currentFrame") return *out = Value(static_cast<int32_t>(d.frame)), true;
    if (name == "totalFrames") return *out = Value(static_cast<int32_t>(d.totalFrames)), true;
    if (name == "numChildren") return *out = Value(static_cast<int32_t>(d.children.size())), true;
    if (d.kind == DisplayKind::Text && name == "text") return *out = Value::MakeStringW(d.shownText), true;
    if (Object* child = o->Child(name)) return *out = Value::FromObject(child, kValueDisplayObject), true;
  }
  if (const RawValue* member = o->FindMember(name)) {
    *out = member->ToValue();
    return true;
  }
  if (o->display != nullptr || o->kind == ObjectKind::Plain) {
    Value function;
    const char* builtin = nullptr;
    if (name == "addEventListener") builtin = "addEventListener";
    if (name == "removeEventListener") builtin = "removeEventListener";
    if (o->display != nullptr && name == "gotoAndStop") builtin = "gotoAndStop";
    if (o->display != nullptr && name == "getChildAt") builtin = "getChildAt";
    if (builtin != nullptr && movie.Resolve(builtin, nullptr, &function)) {
      // Bound to the object it was read from.
      *out = Value::FromObject(function.GetObject(), kValueClosure, o);
      return true;
    }
  }
  return false;
}

bool WriteMember(Object* o, const std::string& name, const Value& value) {
  if (o == nullptr || o->movie == nullptr) return false;
  Movie& movie = *o->movie;
  if (!movie.Accepts(value)) return false;
  movie.MarkTextDirty();
  if (o->kind == ObjectKind::Array) {
    if (name == "length") {
      o->elements.resize(std::min<size_t>(static_cast<size_t>(std::max(0.0, NumberOf(value))), 1u << 24));
      return true;
    }
    if (!name.empty() && name.size() < 9 && std::all_of(name.begin(), name.end(), ::isdigit)) {
      const auto index = static_cast<size_t>(std::stoul(name));
      if (index >= (1u << 24)) return false;
      if (index >= o->elements.size()) o->elements.resize(index + 1);
      o->elements[index] = RawValue::Of(value);
      return true;
    }
  }
  if (o->display != nullptr) {
    DisplayData& d = *o->display;
    DisplayInfo& i = d.info;
    const double n = NumberOf(value);
    const bool finite = std::isfinite(n);
    if (name == "x") return finite && (i.x = n, true);
    if (name == "y") return finite && (i.y = n, true);
    if (name == "z") return finite && (i.z = n, true);
    if (name == "rotation") return finite && (i.rotation = n, true);
    if (name == "scaleX") return finite && (i.xscale = n * 100.0, true);
    if (name == "scaleY") return finite && (i.yscale = n * 100.0, true);
    if (name == "alpha") return finite && (i.alpha = std::clamp(n, 0.0, 1.0) * 100.0, true);
    if (name == "visible") return (i.visible = value.Type() == kValueBoolean ? value.GetBool() : n != 0), true;
    if (name == "currentFrame") {
      if (!finite || n < 1) return false;
      d.frame = std::min<uint32_t>(static_cast<uint32_t>(n), d.totalFrames);
      return true;
    }
    if (d.kind == DisplayKind::Text && name == "text") {
      d.text = TextOf(value);
      d.textDirty = true;
      return true;
    }
  }
  o->SetMember(name, RawValue::Of(value));
  return true;
}

// ---------------------------------------------------------------------------
// Definitions.

void LoaderStates::AddRefAll() {
  State* states[] = {translator, fileOpener, imageCreator, externalInterface, fontLib, fontMap};
  for (State* s : states) {
    if (s != nullptr) s->AddRef();
  }
}

void LoaderStates::ReleaseAll() {
  SafeRelease(translator);
  SafeRelease(fileOpener);
  SafeRelease(imageCreator);
  SafeRelease(externalInterface);
  SafeRelease(fontLib);
  SafeRelease(fontMap);
}

void ImageResource::SetImage(Image* image) {
  std::lock_guard<std::mutex> guard(lock_);
  if (image != nullptr) image->AddRef();
  SafeRelease(image_);
  image_ = image;
}

ImageResource::~ImageResource() { SafeRelease(image_); }

MovieDef::MovieDef(MovieData data, std::string url, const LoaderStates& states)
    : data_(std::move(data)), url_(std::move(url)), states_(states) {
  static std::atomic<uint32_t> serials{0};
  serial_ = ++serials;
  states_.AddRefAll();
  for (uint32_t i = 0; i < data_.images.size(); ++i) {
    const ImageRecord& record = data_.images[i];
    auto resource = std::make_unique<ImageResource>();
    resource->kind_ = kResourceImageFirst + (record.format & 0xFFu);
    resource->name_ = record.name != kNone ? data_.strings[record.name] : std::string();
    resource->image_ = Image::FromPixels(record.format, record.width, record.height, record.pixels, resource->name_);
    images_.push_back(std::move(resource));
  }
}

MovieDef::~MovieDef() {
  images_.clear();
  states_.ReleaseAll();
}

void MovieDef::VisitResources(ResourceVisitor* visitor, uint32_t mask) {
  if (visitor == nullptr || !System::Enter("MovieDef::VisitResources")) return;
  CurrentRecorder().Log(Entry::Kit, Format("MovieDef::VisitResources(%s, 0x%x)", url_.c_str(), mask));
  if ((mask & kVisitFonts) != 0) {
    for (const FontRecord& f : data_.fonts) visitor->Visit(this, nullptr, kResourceFont, data_.String(f.name));
  }
  if ((mask & kVisitImages) != 0) {
    for (auto& resource : images_) {
      if ((mask & kVisitExportedOnly) != 0 && resource->name_.empty()) continue;
      visitor->Visit(this, resource.get(), resource->kind_, resource->name_.c_str());
    }
  }
}

Image* MovieDef::GetImage(uint32_t index) const {
  if (index >= images_.size()) return nullptr;
  std::lock_guard<std::mutex> guard(images_[index]->lock_);
  Image* image = images_[index]->image_;
  if (image != nullptr) image->AddRef();
  return image;
}

Movie* MovieDef::CreateInstance(const MemoryParams& params, bool initFirstFrame) {
  if (!System::Enter("MovieDef::CreateInstance")) return nullptr;
  auto* movie = new Movie(this, params);
  if (!movie->Build(initFirstFrame)) {
    movie->Release();
    CurrentRecorder().Log(Entry::Kit, "MovieDef::CreateInstance(" + url_ + ") failed");
    return nullptr;
  }
  CurrentRecorder().Log(Entry::Kit,
                        Format("MovieDef::CreateInstance(%s, align %zu, granularity %zu, limit %g)", url_.c_str(),
                               params.minAlign, params.granularity, static_cast<double>(params.limitMultiplier)));
  return movie;
}

// ---------------------------------------------------------------------------
// Captured frames.

CapturedFrame::~CapturedFrame() {
  for (DrawItem& item : items) SafeRelease(item.image);
  SafeRelease(def);
}

bool DisplayHandle::NeedsDrawing() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frame_ != nullptr && shows_;
}

bool DisplayHandle::Changed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return changed_;
}

std::shared_ptr<const CapturedFrame> DisplayHandle::Frame() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frame_;
}

// ---------------------------------------------------------------------------
// Movies.

Movie::Use::Use(const Movie& movie) : movie_(movie) {
  const uintptr_t me = ThreadToken();
  // Only this thread stores its own token: a movie it holds already needs
  // no exchange.
  if (movie_.enteredBy_.load(std::memory_order_relaxed) == me) {
    nested_ = true;
    return;
  }
  uintptr_t expected = 0;
  if (movie_.enteredBy_.compare_exchange_strong(expected, me, std::memory_order_acquire)) return;
  nested_ = true;
  if (expected != me) {
    CurrentRecorder().Report(Rule::MovieEnteredTwice,
                             "movie " + std::string(movie_.Name()) + " entered by a second thread");
  }
}

Movie::Use::~Use() {
  if (!nested_) movie_.enteredBy_.store(0, std::memory_order_release);
}

Movie::Movie(MovieDef* def, const MemoryParams& params) : def_(def), params_(params) {
  def_->AddRef();
  handle_ = new DisplayHandle();
  viewport_.bufferWidth = viewport_.width = def->GetWidth();
  viewport_.bufferHeight = viewport_.height = def->GetHeight();
}

Movie::~Movie() {
  FreeAll();
  SafeRelease(handle_);
  SafeRelease(def_);
}

const char* Movie::Name() const { return def_->GetFileURL().c_str(); }

void Movie::Log(Entry kind, const std::string& text) const { CurrentRecorder().Log(kind, text); }

Object* Movie::NewObject(ObjectKind kind, const char* className) {
  void* block = nullptr;
  if (!recycled_.empty()) {
    block = recycled_.back();
    recycled_.pop_back();
  } else {
    block = System::Alloc(sizeof(Object));
  }
  if (block == nullptr) return nullptr;
  auto* object = new (block) Object(this, kind);
  if (className != nullptr) object->MutableExtra().className = className;
  heap_.push_back(object);
  ++madeSinceCollection_;
  return object;
}

bool Movie::Build(bool /*initFirstFrame*/) {
  Use use(*this);
  global_ = NewObject(ObjectKind::Plain);
  root_ = NewObject(ObjectKind::Display);
  if (global_ == nullptr || root_ == nullptr) return false;
  root_->display->name = "_root";
  root_->display->totalFrames = def_->GetFrameCount();
  const MovieData& d = def_->Data();
  displays_.assign(d.displays.size(), nullptr);
  for (uint32_t i = 0; i < d.displays.size(); ++i) {
    Object* parent = d.displays[i].parent == kNone ? root_ : displays_[d.displays[i].parent];
    displays_[i] = BuildDisplay(i, parent);
    if (displays_[i] == nullptr) return false;
  }
  for (uint32_t i = 0; i < d.displays.size(); ++i) {
    if (d.displays[i].mask != kNone) {
      displays_[i]->display->mask = displays_[d.displays[i].mask];
      displays_[d.displays[i].mask]->display->isMask = true;
    }
  }
  return true;
}

Object* Movie::BuildDisplay(uint32_t index, Object* parent) {
  const MovieData& d = def_->Data();
  const DisplayRecord& r = d.displays[index];
  Object* o = NewObject(ObjectKind::Display, r.className != kNone ? d.String(r.className) : nullptr);
  if (o == nullptr) return nullptr;
  DisplayData& x = *o->display;
  x.kind = static_cast<DisplayKind>(r.kind);
  x.name = r.name != kNone ? d.String(r.name) : Format("instance%u", index + 1);
  x.parent = parent;
  x.info.x = r.x;
  x.info.y = r.y;
  x.info.rotation = r.rotation;
  x.info.xscale = r.xscale;
  x.info.yscale = r.yscale;
  x.info.alpha = r.alpha;
  x.info.visible = (r.flags & 1) != 0;
  x.cacheAsBitmap = (r.flags & 4) != 0;
  x.blendMode = r.blend;
  x.totalFrames = r.frames;
  x.font = r.font == 0xFF ? -1 : r.font;
  x.fontSize = r.fontSize;
  x.textColour = r.textColour;
  x.record = static_cast<int32_t>(index);
  if (x.kind == DisplayKind::Shape) x.shape = static_cast<int32_t>(r.content);
  if (x.kind == DisplayKind::Image) x.image = static_cast<int32_t>(r.content);
  if (x.kind == DisplayKind::Text) x.text = d.String(r.content);
  parent->display->children.push_back(o);
  return o;
}

bool Movie::Accepts(const Value& value) const {
  Object* o = value.GetObject();
  if (o == nullptr || o->movie == this) return true;
  CurrentRecorder().Report(Rule::ForeignValue, "a value of movie " +
                                                   std::string(o->movie != nullptr ? o->movie->Name() : "(released)") +
                                                   " stored in movie " + Name());
  return false;
}

bool Movie::GetVariable(Value* out, const char* path) {
  *out = Value();
  if (path == nullptr || !System::Enter("Movie::GetVariable")) return false;
  Use use(*this);
  return Resolve(path, nullptr, out);
}

bool Movie::SetVariable(const char* path, const Value& value) {
  if (path == nullptr || !System::Enter("Movie::SetVariable") || !Accepts(value)) return false;
  Use use(*this);
  const std::string p = path;
  const size_t dot = p.rfind('.');
  Log(Entry::Kit, Format("Movie::SetVariable(%s, %s)", path, value.ToText().c_str()));
  if (dot == std::string::npos) {
    global_->SetMember(p, RawValue::Of(value));
    return true;
  }
  Value owner;
  if (!Resolve(p.substr(0, dot).c_str(), nullptr, &owner) || owner.GetObject() == nullptr) return false;
  return WriteMember(owner.GetObject(), p.substr(dot + 1), value);
}

bool Movie::Invoke(const char* path, Value* result, const Value* args, uint32_t count) {
  if (result != nullptr) *result = Value();
  if (path == nullptr || !System::Enter("Movie::Invoke")) return false;
  Use use(*this);
  Log(Entry::Kit, std::string("Movie::Invoke(") + path + ArgsText(args, count) + ")");
  Value function;
  if (!Resolve(path, nullptr, &function) || function.GetObject() == nullptr ||
      function.GetObject()->kind != ObjectKind::Function) {
    return false;
  }
  // A method path calls with its owner as this.
  Object* self = function.BoundThis();
  const std::string p = path;
  const size_t dot = p.rfind('.');
  Value owner;
  if (self == nullptr && dot != std::string::npos && Resolve(p.substr(0, dot).c_str(), nullptr, &owner)) {
    self = owner.GetObject();
  }
  Value ignored;
  return CallFunction(function.GetObject(), self, args, count, result != nullptr ? result : &ignored);
}

void Movie::CreateObject(Value* out, const char* className, const Value* args, uint32_t count) {
  *out = Value();
  if (!System::Enter("Movie::CreateObject")) return;
  Use use(*this);
  if (className == nullptr) {
    Object* o = NewObject(ObjectKind::Plain);
    if (o != nullptr) *out = Value::FromObject(o, kValueObject);
    return;
  }
  Log(Entry::Kit, std::string("Movie::CreateObject(") + className + ArgsText(args, count) + ")");
  *out = Construct(className, args, count);
}

void Movie::CreateArray(Value* out) {
  *out = Value();
  if (!System::Enter("Movie::CreateArray")) return;
  Use use(*this);
  Object* o = NewObject(ObjectKind::Array);
  if (o != nullptr) *out = Value::FromObject(o, kValueArray);
}

void Movie::CreateString(Value* out, const char* text) {
  *out = System::Enter("Movie::CreateString") ? Value::MakeString(text != nullptr ? text : "") : Value();
}

void Movie::CreateStringW(Value* out, const char16_t* text) {
  *out = System::Enter("Movie::CreateStringW") ? Value::MakeStringW(text != nullptr ? text : u"") : Value();
}

void Movie::CreateFunction(Value* out, FunctionHandler* handler, void* userData) {
  *out = Value();
  if (handler == nullptr || !System::Enter("Movie::CreateFunction")) return;
  Use use(*this);
  Object* f = NewObject(ObjectKind::Function);
  if (f == nullptr) return;
  f->function = FunctionKind::Native;
  handler->AddRef();
  f->MutableExtra().handler = handler;
  f->MutableExtra().userData = userData;
  *out = Value::FromObject(f, kValueClosure);
}

void Movie::QueueAction(std::function<void(Movie&)> action) {
  std::lock_guard<std::mutex> guard(actionLock_);
  actions_.push_back(std::move(action));
}

float Movie::Advance(float dt, uint32_t catchUpFrames, bool capture) {
  if (!System::Enter("Movie::Advance")) return 0.0f;
  Use use(*this);
  if (CurrentRecorder().Logging(Entry::Kit)) {
    Log(Entry::Kit,
        Format("Movie::Advance(%s, %s, %u, %d)", Name(), NumberText(dt).c_str(), catchUpFrames, capture ? 1 : 0));
  }
  advancing_.store(true);
  std::vector<std::function<void(Movie&)>> actions;
  {
    std::lock_guard<std::mutex> guard(actionLock_);
    actions.swap(actions_);
  }
  for (auto& action : actions) action(*this);
  const double frameTime = 1.0 / def_->GetFrameRate();
  if (!paused_.load()) {
    if (!started_) {
      started_ = true;
      RunFrame();
    }
    if (std::isfinite(dt) && dt > 0) accumulated_ += dt;
    uint32_t due = static_cast<uint32_t>(std::min(accumulated_ / frameTime, 1e6));
    const uint32_t most = std::max<uint32_t>(1, catchUpFrames);
    if (due > most) {
      due = most;
      accumulated_ = 0;
    } else {
      accumulated_ -= due * frameTime;
    }
    for (uint32_t i = 0; i < due; ++i) {
      frame_ = frame_ % def_->GetFrameCount() + 1;
      RunFrame();
    }
  }
  if (textDirty_) TranslateTexts(root_);
  advancing_.store(false);
  if (capture) Capture(false);
  return static_cast<float>(std::max(0.0, frameTime - accumulated_));
}

void Movie::RunFrame() {
  ++framesRun_;
  changed_ = true;
  if (framesRun_ == 1) {
    // The first frame: every clip's frame-1 actions, root first.
    RunFrameActions(root_, 1);
    for (Object* o : displays_) RunFrameActions(o, 1);
  } else if (def_->GetFrameCount() > 1) {
    RunFrameActions(root_, frame_);
  }
  // "enterFrame" to every display object that listens, root first.
  std::vector<Object*> order{root_};
  for (size_t i = 0; i < order.size(); ++i) {
    for (Object* c : order[i]->display->children) order.push_back(c);
  }
  for (Object* o : order) {
    if (!o->Extra().listeners.empty()) Dispatch(o, "enterFrame", nullptr, 0);
  }
}

void Movie::RunFrameActions(Object* clip, uint32_t frame) {
  if (clip == nullptr || clip->display == nullptr) return;
  const MovieData& d = def_->Data();
  const uint32_t record = clip == root_ ? kNone : static_cast<uint32_t>(clip->display->record);
  for (const FrameActionRecord& a : d.frameActions) {
    if (a.display != record || a.frame != frame) continue;
    Value ignored;
    if (CurrentRecorder().Logging(Entry::Listener)) {
      Log(Entry::Listener,
          Format("frame %u of %s: %s()", frame, clip->display->name.c_str(), d.String(d.handlers[a.handler].name)));
    }
    RunHandler(a.handler, clip, nullptr, 0, &ignored);
  }
}

void Movie::Dispatch(Object* target, const char* event, const Value* args, uint32_t count) {
  std::vector<RawValue> listeners;
  for (const auto& l : target->Extra().listeners) {
    if (l.first == event) listeners.push_back(l.second);
  }
  for (const RawValue& l : listeners) {
    Object* function = l.ObjectOrNull();
    if (function == nullptr || function->kind != ObjectKind::Function) continue;
    if (CurrentRecorder().Logging(Entry::Listener)) {
      const std::string who = target->display != nullptr ? target->display->name : target->TypeName();
      Log(Entry::Listener, "listener " + who + "." + event + ArgsText(args, count));
    }
    Value ignored;
    CallFunction(function, l.bound != nullptr ? l.bound : target, args, count, &ignored);
  }
}

void Movie::TranslateTexts(Object* node) {
  textDirty_ = false;
  std::vector<Object*> order{node};
  for (size_t i = 0; i < order.size(); ++i) {
    Object* o = order[i];
    DisplayData& d = *o->display;
    for (Object* c : d.children) order.push_back(c);
    if (d.kind != DisplayKind::Text || !d.textDirty) continue;
    d.textDirty = false;
    changed_ = true;
    const std::u16string key = Utf16Of(d.text);
    Translator* translator = def_->States().translator;
    if (translator == nullptr) {
      d.shownText = key;
      d.textHtml = false;
      continue;
    }
    TranslateInfo info(key.c_str(), d.name.c_str());
    translator->Translate(&info);
    d.shownText = info.HasResult() ? info.Result() : key;
    d.textHtml = (info.Flags() & 2) != 0;
    if (CurrentRecorder().Logging(Entry::Hook)) {
      Log(Entry::Hook, "Translate(" + Value(key.c_str()).ToText() + ") -> " +
                           (info.HasResult() ? Value(d.shownText.c_str()).ToText() : std::string("(kept)")) +
                           (d.textHtml ? " html" : ""));
    }
  }
}

void Movie::SetPause(bool paused) {
  if (!System::Enter("Movie::SetPause")) return;
  Log(Entry::Kit, Format("Movie::SetPause(%s, %d)", Name(), paused ? 1 : 0));
  paused_.store(paused);
}

void Movie::SetViewport(const Viewport& viewport) {
  if (!System::Enter("Movie::SetViewport")) return;
  Use use(*this);
  Log(Entry::Kit,
      Format("Movie::SetViewport(%s, %d x %d, %d %d %d %d, flags %u)", Name(), viewport.bufferWidth,
             viewport.bufferHeight, viewport.left, viewport.top, viewport.width, viewport.height, viewport.flags));
  viewport_ = viewport;
  changed_ = true;
}

Viewport Movie::GetViewport() const {
  Use use(*this);
  return viewport_;
}

void Movie::SetViewScaleMode(uint32_t mode) {
  if (!System::Enter("Movie::SetViewScaleMode")) return;
  Use use(*this);
  Log(Entry::Kit, Format("Movie::SetViewScaleMode(%s, %u)", Name(), mode));
  scaleMode_ = mode;
  changed_ = true;
}

void Movie::SetViewAlignment(uint32_t alignment) {
  if (!System::Enter("Movie::SetViewAlignment")) return;
  Use use(*this);
  Log(Entry::Kit, Format("Movie::SetViewAlignment(%s, %u)", Name(), alignment));
  alignment_ = alignment;
  changed_ = true;
}

void Movie::SetBackgroundColor(uint32_t argb) {
  if (!System::Enter("Movie::SetBackgroundColor")) return;
  Use use(*this);
  Log(Entry::Kit, Format("Movie::SetBackgroundColor(%s, 0x%08x)", Name(), argb));
  background_ = argb;
  changed_ = true;
}

void Movie::SetBackgroundAlpha(float alpha) {
  if (!System::Enter("Movie::SetBackgroundAlpha")) return;
  Use use(*this);
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  background_ = (background_ & 0x00FFFFFFu) | a << 24;
  changed_ = true;
}

void Movie::SetCaptureThread(uintptr_t token) {
  Log(Entry::Kit, Format("Movie::SetCaptureThread(%s)", Name()));
  boundThread_.store(token);
}

void Movie::Capture(bool onChangeOnly) {
  if (!System::Enter("Movie::Capture")) return;
  Use use(*this);
  if (onChangeOnly && !changed_ && handle_->Frame() != nullptr) {
    std::lock_guard<std::mutex> guard(handle_->lock_);
    handle_->changed_ = false;
    return;
  }
  auto frame = std::make_shared<CapturedFrame>();
  CaptureInto(frame.get());
  std::lock_guard<std::mutex> guard(handle_->lock_);
  handle_->changed_ = changed_;
  handle_->shows_ = root_->display->info.visible && viewport_.width > 0 && viewport_.height > 0;
  handle_->frame_ = std::move(frame);
  changed_ = false;
}

void Movie::CaptureInto(CapturedFrame* frame) {
  frame->def = def_;
  def_->AddRef();
  frame->width = def_->GetWidth();
  frame->height = def_->GetHeight();
  frame->background = background_;
  frame->viewport = viewport_;
  frame->scaleMode = scaleMode_;
  frame->alignment = alignment_;
  frame->serial = ++captureSerial_;
  CaptureNode(root_, HMatrix(), frame, false);
}

namespace {

// Stage bounds of a node and everything under it.
void NodeBounds(const Object* node, const Matrix2x4& m, const MovieData& d, RectF* r, bool* any) {
  const DisplayData& x = *node->display;
  const Matrix2x4 local = m.Append(LocalMatrix(x.info));
  auto add = [&](float px, float py) {
    float ox, oy;
    local.Transform(px, py, &ox, &oy);
    Grow(r, any, ox, oy);
  };
  if (x.kind == DisplayKind::Shape && x.shape >= 0) {
    const ShapeRecord& s = d.shapes[static_cast<size_t>(x.shape)];
    for (uint32_t f = 0; f < s.fillCount; ++f) {
      const FillRecord& fill = d.fills[s.firstFill + f];
      for (uint32_t p = 0; p < fill.pointCount; ++p) {
        const PointRecord& pt = d.points[fill.firstPoint + p];
        if (fill.geometry == 0) {
          const PointRecord& a = d.points[fill.firstPoint];
          const PointRecord& b = d.points[fill.firstPoint + 1];
          add(a.x, a.y), add(b.x, a.y), add(a.x, b.y), add(b.x, b.y);
          break;
        }
        add(pt.x, pt.y);
      }
    }
  } else if (x.kind == DisplayKind::Image) {
    float w = 0, h = 0;
    if (x.loadedImage != nullptr) {
      w = static_cast<float>(x.loadedImage->GetSize().width), h = static_cast<float>(x.loadedImage->GetSize().height);
    } else if (x.image >= 0) {
      w = d.images[static_cast<size_t>(x.image)].width, h = d.images[static_cast<size_t>(x.image)].height;
    }
    add(0, 0), add(w, h), add(w, 0), add(0, h);
  } else if (x.kind == DisplayKind::Text) {
    const float scale = x.fontSize;
    add(0, 0);
    add(6.0f * scale * static_cast<float>(std::max<size_t>(1, x.shownText.size())), 8.0f * scale);
  }
  for (const Object* c : x.children) {
    if (c->display->info.visible && !c->display->isMask) NodeBounds(c, local, d, r, any);
  }
}

}  // namespace

void Movie::CaptureNode(Object* node, const HMatrix& parent, CapturedFrame* frame, bool asMask) {
  DisplayData& x = *node->display;
  if (!asMask && (!x.info.visible || x.isMask)) return;
  HMatrix here;
  here.matrix = parent.matrix.Append(LocalMatrix(x.info));
  here.cxform = parent.cxform;
  here.cxform.mul[3] *= static_cast<float>(std::clamp(x.info.alpha / 100.0, 0.0, 1.0));
  const MovieData& d = def_->Data();
  const bool masked = !asMask && x.mask != nullptr;
  const bool blended = !asMask && x.blendMode > 1;
  const bool cached = !asMask && x.cacheAsBitmap;
  if (masked) {
    // The mask draws where it stands in its own parent.
    Matrix2x4 maskParent;
    std::vector<const Object*> chain;
    for (const Object* p = x.mask->display->parent; p != nullptr; p = p->display->parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      maskParent = maskParent.Append(LocalMatrix((*it)->display->info));
    }
    DrawItem begin;
    begin.kind = DrawItem::BeginMask;
    bool any = false;
    NodeBounds(x.mask, maskParent, d, &begin.bounds, &any);
    begin.clipped = true;
    frame->items.push_back(begin);
    HMatrix maskTransform;
    maskTransform.matrix = maskParent;
    CaptureNode(x.mask, maskTransform, frame, true);
    DrawItem end;
    end.kind = DrawItem::EndMaskSubmit;
    frame->items.push_back(end);
  }
  if (blended) {
    DrawItem push;
    push.kind = DrawItem::PushBlend;
    push.blend = x.blendMode;
    frame->items.push_back(push);
  }
  if (cached) {
    DrawItem begin;
    begin.kind = DrawItem::BeginCache;
    bool any = false;
    NodeBounds(node, parent.matrix, d, &begin.bounds, &any);
    begin.index = x.record;
    frame->items.push_back(begin);
  }
  switch (x.kind) {
    case DisplayKind::Shape: {
      DrawItem item;
      item.kind = DrawItem::Shape;
      item.transform = here;
      item.index = x.shape;
      frame->items.push_back(item);
      break;
    }
    case DisplayKind::Text: {
      DrawItem item;
      item.kind = DrawItem::Text;
      item.transform = here;
      item.text = x.shownText;
      item.textColour = x.textColour;
      uint32_t scale = static_cast<uint32_t>(std::max(1.0f, x.fontSize));
      if (x.font >= 0) {
        // A font the font map renames, found in a font library, draws with
        // the library's glyph scale.
        const FontRecord& font = d.fonts[static_cast<size_t>(x.font)];
        FontMap::Entry mapping;
        std::string name = d.String(font.name);
        if (def_->States().fontMap != nullptr && def_->States().fontMap->GetFontMapping(name.c_str(), &mapping)) {
          name = mapping.mapped;
        }
        const uint32_t library = def_->States().fontLib != nullptr ? def_->States().fontLib->FindFont(name) : 0;
        scale *= library != 0 ? library : font.scale;
      }
      item.glyphScale = std::min<uint32_t>(scale, 16);
      if (!item.text.empty()) frame->items.push_back(item);
      break;
    }
    case DisplayKind::Image: {
      DrawItem item;
      item.kind = DrawItem::Image;
      item.transform = here;
      if (x.loadedImage != nullptr) {
        x.loadedImage->AddRef();
        item.image = x.loadedImage;
      } else if (x.image >= 0) {
        item.image = def_->GetImage(static_cast<uint32_t>(x.image));
        item.index = x.image;
      }
      if (item.image != nullptr) frame->items.push_back(item);
      break;
    }
    case DisplayKind::Sprite:
      break;
  }
  for (Object* c : x.children) CaptureNode(c, here, frame, asMask);
  if (cached) {
    DrawItem end;
    end.kind = DrawItem::EndCache;
    frame->items.push_back(end);
  }
  if (blended) {
    DrawItem pop;
    pop.kind = DrawItem::PopBlend;
    frame->items.push_back(pop);
  }
  if (masked) {
    DrawItem pop;
    pop.kind = DrawItem::PopMask;
    frame->items.push_back(pop);
  }
}

uint32_t Movie::HandleEvent(const Event& event) {
  if (!System::Enter("Movie::HandleEvent")) return 0;
  Use use(*this);
  const char* name = nullptr;
  switch (event.type) {
    case kEventMouseMove:
      name = "mouseMove";
      break;
    case kEventMouseDown:
      name = "mouseDown";
      break;
    case kEventMouseUp:
      name = "mouseUp";
      break;
    case kEventMouseWheel:
      name = "mouseWheel";
      break;
    case kEventKeyDown:
      name = "keyDown";
      break;
    case kEventKeyUp:
      name = "keyUp";
      break;
    case kEventChar:
      name = "textInput";
      break;
    default:
      return 0;
  }
  Log(Entry::Kit, Format("Movie::HandleEvent(%s, %s, %u, %u, %d, %s, %s)", Name(), name, event.code, event.mouseIndex,
                         event.button, NumberText(event.x).c_str(), NumberText(event.y).c_str()));
  Object* e = NewObject(ObjectKind::Plain, "flash.events.Event");
  if (e == nullptr) return 0;
  e->SetMember("type", RawValue::Of(Value::MakeString(name)));
  if (event.type >= kEventMouseMove && event.type <= kEventMouseWheel) {
    e->SetMember("stageX", RawValue::Of(Value(static_cast<double>(event.x))));
    e->SetMember("stageY", RawValue::Of(Value(static_cast<double>(event.y))));
    e->SetMember("mouseIdx", RawValue::Of(Value(event.mouseIndex)));
    e->SetMember(event.type == kEventMouseWheel ? "delta" : "buttonIdx", RawValue::Of(Value(event.button)));
  } else if (event.type == kEventChar) {
    e->SetMember("charCode", RawValue::Of(Value(event.code)));
  } else {
    e->SetMember("keyCode", RawValue::Of(Value(event.code)));
  }
  const Value arg = Value::FromObject(e, kValueObject);
  uint32_t ran = 0;
  for (const auto& l : root_->Extra().listeners) ran += l.first == name ? 1 : 0;
  Dispatch(root_, name, &arg, 1);
  return ran;
}

// ---------------------------------------------------------------------------
// Collection.

void Movie::Mark(Object* first) {
  std::vector<Object*> stack{first};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (o == nullptr || o->marked || o->movie != this) continue;
    o->marked = true;
    // Members and elements that are not objects refer to nothing; an
    // object that never held an object member needs no look at its list.
    if (o->MembersMayReferToObjects()) {
      for (const auto& m : o->members) {
        if (m.second.IsObjectKind()) stack.push_back(m.second.data.o), stack.push_back(m.second.bound);
      }
    }
    for (const RawValue& e : o->elements) {
      if (e.IsObjectKind()) stack.push_back(e.data.o), stack.push_back(e.bound);
    }
    for (const auto& l : o->Extra().listeners)
      stack.push_back(l.second.ObjectOrNull()), stack.push_back(l.second.bound);
    if (o->display != nullptr) {
      for (Object* c : o->display->children) stack.push_back(c);
      stack.push_back(o->display->parent);
      stack.push_back(o->display->mask);
    }
  }
}

void Movie::CollectGarbage() {
  if (!System::Enter("Movie::CollectGarbage")) return;
  if (advancing_.load()) {
    CurrentRecorder().Report(Rule::CollectDuringAdvance, std::string("collection of ") + Name() + " while it advances");
    return;
  }
  Use use(*this);
  // Every object is unmarked here: objects are made unmarked and each
  // collection unmarks those it keeps.
  Mark(root_);
  Mark(global_);
  for (Object* o : classes_) Mark(o);
  for (Object* o : heap_) {
    if (o->extRefs.load() > 0) Mark(o);
  }
  size_t kept = 0, freed = 0;
  const size_t recycleLimit = std::max(kRecycledObjects, madeSinceCollection_);
  madeSinceCollection_ = 0;
  if (recycled_.size() > recycleLimit) {
    for (size_t i = recycleLimit; i < recycled_.size(); ++i) System::Free(recycled_[i], sizeof(Object));
    recycled_.resize(recycleLimit);
  }
  // The objects and member lists ahead are fetched while the current one
  // is swept: a collection mostly meets objects the program let go of
  // frames ago.
  constexpr size_t kObjectsAhead = 16, kListsAhead = 8;
  const size_t count = heap_.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kObjectsAhead < count) __builtin_prefetch(heap_[i + kObjectsAhead]);
    if (i + kListsAhead < count) {
      const Object::MemberList& list = heap_[i + kListsAhead]->members;
      const char* first = reinterpret_cast<const char*>(list.data());
      const size_t bytes = list.size() * sizeof(Object::MemberList::value_type);
      for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at);
    }
    Object* o = heap_[i];
    if (o->marked) {
      o->marked = false;
      heap_[kept++] = o;
    } else {
      o->~Object();
      if (recycled_.size() < recycleLimit) {
        recycled_.push_back(o);
      } else {
        System::Free(o, sizeof(Object));
      }
      ++freed;
    }
  }
  heap_.resize(kept);
  Log(Entry::Kit, Format("Movie::CollectGarbage(%s) freed %zu, kept %zu", Name(), freed, kept));
}

uint32_t Movie::HeapObjects() const {
  Use use(*this);
  return static_cast<uint32_t>(heap_.size());
}

void Movie::FreeAll() {
  size_t alive = 0;
  for (Object* o : heap_) alive += o->extRefs.load() > 0 ? 1 : 0;
  if (alive != 0) {
    CurrentRecorder().Report(Rule::ReferenceAtRelease,
                             Format("movie %s released with %zu of its objects still referenced", Name(), alive));
  }
  for (Object* o : heap_) {
    if (o->extRefs.load() > 0) {
      // Left to the values that hold it, empty and without a movie (its
      // member list's storage goes back to this movie's store now).
      o->members = Object::MemberList(MemberAllocator<Object::MemberList::value_type>(nullptr));
      o->elements.clear();
      o->ClearListeners();
      if (o->display != nullptr) {
        o->display->children.clear();
        o->display->parent = o->display->mask = nullptr;
      }
      o->movie = nullptr;
    } else {
      o->~Object();
      System::Free(o, sizeof(Object));
    }
  }
  heap_.clear();
  for (void* block : recycled_) System::Free(block, sizeof(Object));
  recycled_.clear();
  classes_.clear();
  displays_.clear();
  root_ = global_ = nullptr;
}

// ---------------------------------------------------------------------------
// Paths, classes and calls.

bool Movie::Resolve(const char* path, Object* thisObject, Value* out) {
  *out = Value();
  std::string p = path;
  if (p.empty()) return false;
  static const struct {
    const char* path;
    Builtin builtin;
  } kBuiltins[] = {
      {"flash.utils.getDefinitionByName", Builtin::GetDefinitionByName},
      {"flash.external.ExternalInterface.call", Builtin::ExternalCall},
      {"trace", Builtin::Trace},
      {"addEventListener", Builtin::AddEventListener},
      {"removeEventListener", Builtin::RemoveEventListener},
      {"gotoAndStop", Builtin::GotoAndStop},
      {"getChildAt", Builtin::GetChildAt},
      {"String.fromCharCode", Builtin::FromCharCode},
  };
  for (const auto& b : kBuiltins) {
    if (p != b.path) continue;
    const std::string key = std::string("__builtin ") + b.path;
    RawValue* cached = global_->FindMember(key);
    if (cached == nullptr) {
      Object* f = NewObject(ObjectKind::Function);
      if (f == nullptr) return false;
      f->builtin = b.builtin;
      RawValue r;
      r.type = kValueClosure;
      r.data.o = f;
      global_->SetMember(key, r);
      cached = global_->FindMember(key);
    }
    *out = cached->ToValue();
    return true;
  }
  size_t start = 0;
  size_t dot = p.find('.');
  std::string first = p.substr(0, dot);
  Value current;
  if (first == "this") {
    if (thisObject == nullptr) return false;
    current = Value::FromObject(thisObject, thisObject->display != nullptr ? kValueDisplayObject : kValueObject);
  } else if (first == "_root" || first == "root" || first == "stage") {
    current = Value::FromObject(root_, kValueDisplayObject);
  } else if (!ReadMember(global_, first, &current) && !ReadMember(root_, first, &current)) {
    return false;
  }
  while (dot != std::string::npos) {
    start = dot + 1;
    dot = p.find('.', start);
    const std::string part = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    Object* o = current.GetObject();
    if (o == nullptr) return false;
    Value next;
    if (!ReadMember(o, part, &next)) return false;
    current = std::move(next);
  }
  *out = std::move(current);
  return true;
}

Object* Movie::ClassObject(const std::string& name) {
  for (Object* c : classes_) {
    if (c->Extra().className == name) return c;
  }
  const MovieData& d = def_->Data();
  int32_t index = -1;
  for (uint32_t i = 0; i < d.classes.size(); ++i) {
    if (name == d.String(d.classes[i].name)) index = static_cast<int32_t>(i);
  }
  const bool builtin = name == "flash.net.URLRequest" || name == "flash.display.Loader";
  if (index < 0 && !builtin) return nullptr;
  Object* c = NewObject(ObjectKind::Class, name.c_str());
  if (c == nullptr) return nullptr;
  c->MutableExtra().classIndex = index;
  classes_.push_back(c);
  if (index >= 0 && d.classes[static_cast<size_t>(index)].kind == 1) {
    // A factory: "instance" with "get<Class>Object".
    const std::string created = name.substr(0, name.size() - 7);
    const size_t dotAt = created.rfind('.');
    const std::string shortName = dotAt == std::string::npos ? created : created.substr(dotAt + 1);
    Object* instance = NewObject(ObjectKind::Plain, name.c_str());
    Object* get = NewObject(ObjectKind::Function);
    if (instance == nullptr || get == nullptr) return c;
    get->builtin = Builtin::FactoryGet;
    get->MutableExtra().createdClass = created;
    RawValue g;
    g.type = kValueClosure;
    g.data.o = get;
    instance->SetMember("get" + shortName + "Object", g);
    RawValue i;
    i.type = kValueObject;
    i.data.o = instance;
    c->SetMember("instance", i);
  }
  return c;
}

Value Movie::Construct(const std::string& className, const Value* args, uint32_t count) {
  if (className == "flash.net.URLRequest") {
    Object* o = NewObject(ObjectKind::Plain, className.c_str());
    if (o == nullptr) return Value();
    o->SetMember("url", RawValue::Of(count > 0 ? Value::MakeString(TextOf(args[0])) : Value::MakeString("")));
    return Value::FromObject(o, kValueObject);
  }
  if (className == "flash.display.Loader") {
    Object* o = NewObject(ObjectKind::Display, className.c_str());
    Object* load = NewObject(ObjectKind::Function);
    if (o == nullptr || load == nullptr) return Value();
    o->display->name = Format("loader%zu", heap_.size());
    load->builtin = Builtin::LoaderLoad;
    RawValue l;
    l.type = kValueClosure;
    l.data.o = load;
    o->SetMember("load", l);
    return Value::FromObject(o, kValueDisplayObject);
  }
  Object* c = ClassObject(className);
  if (c == nullptr) {
    Log(Entry::Kit, "no class " + className);
    return Value();
  }
  Object* o = NewObject(ObjectKind::Plain, className.c_str());
  if (o == nullptr) return Value();
  Value result = Value::FromObject(o, kValueObject);
  const MovieData& d = def_->Data();
  const int32_t classIndex = c->Extra().classIndex;
  if (classIndex >= 0 && d.classes[static_cast<size_t>(classIndex)].constructor != kNone) {
    Value ignored;
    RunHandler(d.classes[static_cast<size_t>(classIndex)].constructor, o, args, count, &ignored);
  }
  return result;
}

bool Movie::CallFunction(Object* function, Object* thisObject, const Value* args, uint32_t count, Value* result) {
  *result = Value();
  if (function == nullptr) return false;
  if (function->kind == ObjectKind::Class) {
    *result = Construct(function->Extra().className, args, count);
    return true;
  }
  if (function->kind != ObjectKind::Function) return false;
  // Natives and script handlers count the nesting (frame actions, listeners
  // and constructors reach handlers without a call).
  if (function->function == FunctionKind::Native && !EnterCall()) return false;
  bool ok = true;
  switch (function->function) {
    case FunctionKind::Native: {
      if (CurrentRecorder().Logging(Entry::Native)) {
        Log(Entry::Native,
            Format("native %zu", reinterpret_cast<uintptr_t>(function->Extra().userData)) + ArgsText(args, count));
      }
      const Value self =
          thisObject != nullptr
              ? Value::FromObject(thisObject, thisObject->display != nullptr ? kValueDisplayObject : kValueObject)
              : Value();
      CallParams params{this, self, args, count, result, function->Extra().userData};
      function->Extra().handler->Call(params);
      --callDepth_;
      break;
    }
    case FunctionKind::Script:
      ok = RunHandler(static_cast<uint32_t>(function->Extra().scriptHandler), thisObject, args, count, result);
      break;
    case FunctionKind::Builtin:
      ok = CallBuiltin(function, thisObject, args, count, result);
      break;
  }
  return ok;
}

bool Movie::CallBuiltin(Object* function, Object* self, const Value* args, uint32_t count, Value* result) {
  switch (function->builtin) {
    case Builtin::GetDefinitionByName: {
      const std::string name = count > 0 ? TextOf(args[0]) : std::string();
      Object* c = ClassObject(name);
      *result = c != nullptr ? Value::FromObject(c, kValueObject) : Value::Null();
      Log(Entry::Kit, "getDefinitionByName(\"" + name + "\") -> " + result->ToText());
      return c != nullptr;
    }
    case Builtin::AddEventListener:
      if (self == nullptr || count < 2 || !args[1].IsClosure() || !Accepts(args[1])) return false;
      self->MutableExtra().listeners.emplace_back(TextOf(args[0]), RawValue::Of(args[1]));
      return true;
    case Builtin::RemoveEventListener: {
      if (self == nullptr || count < 2) return false;
      const std::string event = TextOf(args[0]);
      auto& ls = self->MutableExtra().listeners;
      ls.erase(std::remove_if(
                   ls.begin(), ls.end(),
                   [&](const auto& l) { return l.first == event && l.second.ObjectOrNull() == args[1].GetObject(); }),
               ls.end());
      return true;
    }
    case Builtin::GotoAndStop: {
      if (self == nullptr || self->display == nullptr || count < 1) return false;
      const double n = NumberOf(args[0]);
      if (!(n >= 1)) return false;
      self->display->frame =
          std::min<uint32_t>(static_cast<uint32_t>(std::min(n, 65535.0)), self->display->totalFrames);
      changed_ = true;
      RunFrameActions(self, self->display->frame);
      return true;
    }
    case Builtin::GetChildAt: {
      if (self == nullptr || self->display == nullptr || count < 1) return false;
      const double n = NumberOf(args[0]);
      const std::vector<Object*>& children = self->display->children;
      if (!(n >= 0) || n >= static_cast<double>(children.size())) return false;
      *result = Value::FromObject(children[static_cast<size_t>(n)], kValueDisplayObject);
      return true;
    }
    case Builtin::LoaderLoad: {
      if (self == nullptr || self->display == nullptr || count < 1) return false;
      Value url;
      if (args[0].GetObject() != nullptr) ReadMember(args[0].GetObject(), "url", &url);
      const std::string text = url.IsString() ? TextOf(url) : TextOf(args[0]);
      ImageCreator* creator = def_->States().imageCreator;
      Image* image = nullptr;
      if (creator != nullptr) {
        image = StartsWithNoCase(text, "img://") ? creator->LoadProtocolImage(text.c_str())
                                                 : creator->LoadImageFile(text.c_str());
      }
      Log(Entry::Hook,
          "ImageCreator::" + std::string(StartsWithNoCase(text, "img://") ? "LoadProtocolImage" : "LoadImageFile") +
              "(\"" + text + "\") -> " + (image != nullptr ? image->Name() : std::string("null")));
      SafeRelease(self->display->loadedImage);
      self->display->loadedImage = image;
      if (image != nullptr) self->display->kind = DisplayKind::Image;
      changed_ = true;
      Dispatch(self, image != nullptr ? "complete" : "ioError", nullptr, 0);
      *result = Value(image != nullptr);
      return true;
    }
    case Builtin::ExternalCall: {
      ExternalInterface* external = def_->States().externalInterface;
      const std::string name = count > 0 ? TextOf(args[0]) : std::string();
      Log(Entry::Hook, "ExternalInterface::Callback(\"" + name + "\"" +
                           (count > 1 ? ", " + ArgsText(args + 1, count - 1).substr(1) : std::string(")")));
      if (external == nullptr) return false;
      external->Callback(this, name.c_str(), count > 1 ? args + 1 : nullptr, count > 1 ? count - 1 : 0);
      return true;
    }
    case Builtin::FactoryGet:
      *result = Construct(function->Extra().createdClass, args, count);
      return !result->IsUndefined();
    case Builtin::Construct:
      *result = Construct(function->Extra().className, args, count);
      return !result->IsUndefined();
    case Builtin::Trace:
      Log(Entry::Kit, "trace" + ArgsText(args, count));
      return true;
    case Builtin::FromCharCode: {
      // Each code as one UTF-16 unit (taken modulo 65536); a 0 would end
      // the kit's text, so it is left out.
      std::u16string units;
      for (uint32_t i = 0; i < count; ++i) {
        const double n = NumberOf(args[i]);
        const auto unit = static_cast<char16_t>(std::isfinite(n) ? static_cast<int64_t>(std::trunc(n)) & 0xFFFF : 0);
        if (unit != 0) units += unit;
      }
      *result = StringOfUnits(units);
      return true;
    }
    case Builtin::None:
      return false;
  }
  return false;
}

bool Movie::EnterCall() {
  if (callDepth_ >= kMaxCallDepth) {
    Log(Entry::Kit, "call depth limit reached");
    return false;
  }
  ++callDepth_;
  return true;
}

bool Movie::RunHandler(uint32_t index, Object* self, const Value* args, uint32_t count, Value* result) {
  *result = Value();
  const MovieData& d = def_->Data();
  if (!ScriptsEnabled() || index >= d.handlers.size() || !EnterCall()) return false;
  const bool ok = RunSteps(index, self, args, count, result);
  --callDepth_;
  return ok;
}

bool Movie::RunSteps(uint32_t index, Object* self, const Value* args, uint32_t count, Value* result) {
  const MovieData& d = def_->Data();
  const HandlerRecord& h = d.handlers[index];
  std::vector<Value> registers(h.registers);
  auto eval = [&](const OperandRecord& o) -> Value {
    switch (static_cast<OperandKind>(o.kind)) {
      case OperandKind::Undefined:
        return Value();
      case OperandKind::Null:
        return Value::Null();
      case OperandKind::Bool:
        return Value(o.value != 0);
      case OperandKind::Int:
        return Value(static_cast<int32_t>(o.value));
      case OperandKind::Number: {
        float f;
        std::memcpy(&f, &o.value, 4);
        return Value(static_cast<double>(f));
      }
      case OperandKind::String:
        return Value::MakeString(d.String(o.value));
      case OperandKind::Argument:
        return o.value < count ? args[o.value] : Value();
      case OperandKind::Register:
        return registers[o.value];
      case OperandKind::Path: {
        Value v;
        Resolve(d.String(o.value), self, &v);
        return v;
      }
      case OperandKind::This:
        return self != nullptr ? Value::FromObject(self, self->display != nullptr ? kValueDisplayObject : kValueObject)
                               : Value();
      case OperandKind::Handler: {
        Object* f = NewObject(ObjectKind::Function);
        if (f == nullptr) return Value();
        f->function = FunctionKind::Script;
        f->MutableExtra().scriptHandler = static_cast<int32_t>(o.value);
        RawValue r;
        r.type = kValueClosure;
        r.data.o = f;
        r.bound = self;
        return r.ToValue();
      }
    }
    return Value();
  };
  auto fault = [&](uint32_t step, const char* what) {
    Log(Entry::Kit, Format("script %s step %u: %s", d.String(h.name), step, what));
    return false;
  };
  uint32_t pc = 0, budget = kMaxSteps;
  while (pc < h.stepCount) {
    if (budget-- == 0) return fault(pc, "step limit reached");
    const StepRecord& s = d.steps[h.firstStep + pc];
    const OperandRecord* ops = d.operands.data() + s.firstOperand;
    const char* name = s.name != kNone ? d.String(s.name) : nullptr;
    uint32_t next = pc + 1;
    switch (static_cast<StepOp>(s.op)) {
      case StepOp::Get: {
        Value base = eval(ops[0]);
        if (name == nullptr) {
          registers[s.dst] = base;
        } else {
          Value v;
          if (base.GetObject() != nullptr) {
            ReadMember(base.GetObject(), name, &v);
          } else if (base.IsString() && std::strcmp(name, "length") == 0) {
            v = Value(static_cast<int32_t>(UnitsOf(base).size()));
          }
          registers[s.dst] = v;
        }
        break;
      }
      case StepOp::Set: {
        const Value target = eval(ops[0]);
        if (target.GetObject() == nullptr) return fault(pc, "set on a value that is not an object");
        WriteMember(target.GetObject(), name, eval(ops[1]));
        break;
      }
      case StepOp::NewObject: {
        std::vector<Value> values;
        for (uint32_t i = 0; i < s.operandCount; ++i) values.push_back(eval(ops[i]));
        if (name == nullptr) {
          Object* o = NewObject(ObjectKind::Plain);
          registers[s.dst] = o != nullptr ? Value::FromObject(o, kValueObject) : Value();
        } else {
          registers[s.dst] = Construct(name, values.data(), static_cast<uint32_t>(values.size()));
        }
        break;
      }
      case StepOp::NewArray: {
        Object* o = NewObject(ObjectKind::Array);
        if (o != nullptr) {
          for (uint32_t i = 0; i < s.operandCount; ++i) o->elements.push_back(RawValue::Of(eval(ops[i])));
        }
        registers[s.dst] = o != nullptr ? Value::FromObject(o, kValueArray) : Value();
        break;
      }
      case StepOp::Call: {
        const Value target = eval(ops[0]);
        std::vector<Value> values;
        for (uint32_t i = 1; i < s.operandCount; ++i) values.push_back(eval(ops[i]));
        if (name != nullptr && target.IsString()) {
          Value r;
          if (!StringMethod(target, name, values.data(), static_cast<uint32_t>(values.size()), &r)) {
            return fault(pc, "call of a missing method");
          }
          registers[s.dst] = r;
          break;
        }
        Value function = target;
        Object* callThis = target.BoundThis();
        if (name != nullptr) {
          if (target.GetObject() == nullptr || !ReadMember(target.GetObject(), name, &function)) {
            return fault(pc, "call of a missing method");
          }
          callThis = function.BoundThis() != nullptr ? function.BoundThis() : target.GetObject();
        }
        Object* f = function.GetObject();
        if (f == nullptr || (f->kind != ObjectKind::Function && f->kind != ObjectKind::Class)) {
          return fault(pc, "call of a value that is not a function");
        }
        Value r;
        CallFunction(f, callThis, values.data(), static_cast<uint32_t>(values.size()), &r);
        registers[s.dst] = r;
        break;
      }
      case StepOp::AddListener: {
        const Value target = eval(ops[0]);
        if (target.GetObject() == nullptr) return fault(pc, "listener on a value that is not an object");
        Object* f = NewObject(ObjectKind::Function);
        if (f == nullptr) return false;
        f->function = FunctionKind::Script;
        f->MutableExtra().scriptHandler = static_cast<int32_t>(s.target);
        RawValue r;
        r.type = kValueClosure;
        r.data.o = f;
        r.bound = target.GetObject();
        target.GetObject()->MutableExtra().listeners.emplace_back(name, r);
        break;
      }
      case StepOp::BranchEqual:
        if (ScriptEquals(eval(ops[0]), eval(ops[1]))) next = s.target;
        break;
      case StepOp::Jump:
        next = s.target;
        break;
      case StepOp::GotoFrame: {
        const Value target = eval(ops[0]);
        const Value frame = eval(ops[1]);
        Object* o = target.GetObject();
        if (o == nullptr || o->display == nullptr) return fault(pc, "go to a frame of a value that is not a clip");
        Object* gotoFunction = nullptr;
        Value f;
        if (Resolve("gotoAndStop", nullptr, &f)) gotoFunction = f.GetObject();
        Value ignored;
        CallBuiltin(gotoFunction, o, &frame, 1, &ignored);
        break;
      }
      case StepOp::LoadUrl: {
        const Value holder = eval(ops[0]);
        const Value url = eval(ops[1]);
        Object* parent = holder.GetObject();
        if (parent == nullptr || parent->display == nullptr) return fault(pc, "load into a value that is not a clip");
        Value loader = Construct("flash.display.Loader", nullptr, 0);
        Value request = Construct("flash.net.URLRequest", &url, 1);
        Object* l = loader.GetObject();
        if (l == nullptr) return false;
        l->display->parent = parent;
        parent->display->children.push_back(l);
        Value ignored;
        Object* load = l->FindMember("load") != nullptr ? l->FindMember("load")->ObjectOrNull() : nullptr;
        CallBuiltin(load, l, &request, 1, &ignored);
        registers[s.dst] = loader;
        break;
      }
      case StepOp::Return:
        *result = eval(ops[0]);
        return true;
      case StepOp::Add:
      case StepOp::Subtract: {
        const Value a = eval(ops[0]), b = eval(ops[1]);
        const auto range = static_cast<StepRange>(s.range);
        const Value lowest = range != StepRange::None ? eval(ops[2]) : Value();
        const Value highest = range != StepRange::None ? eval(ops[3]) : Value();
        if (!a.IsNumeric() || !b.IsNumeric() ||
            (range != StepRange::None && (!lowest.IsNumeric() || !highest.IsNumeric()))) {
          return fault(pc, "arithmetic on a value that is not a number");
        }
        if (!Arithmetic(static_cast<StepOp>(s.op) == StepOp::Subtract, a, b, range, lowest, highest,
                        &registers[s.dst])) {
          return fault(pc, "arithmetic into an empty range");
        }
        break;
      }
      case StepOp::GetIndex: {
        const Value array = eval(ops[0]), element = eval(ops[1]);
        Object* o = array.GetObject();
        if (o == nullptr || o->kind != ObjectKind::Array) return fault(pc, "index of a value that is not an array");
        const double at = element.IsNumeric() ? NumberOf(element) : -1;
        registers[s.dst] = at >= 0 && at < static_cast<double>(o->elements.size()) && at == std::floor(at)
                               ? o->elements[static_cast<size_t>(at)].ToValue()
                               : Value();
        break;
      }
    }
    pc = next;
  }
  return true;
}

}  // namespace sui
