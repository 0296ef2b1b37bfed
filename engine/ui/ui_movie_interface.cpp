/*
 * Carries calls, input, viewport changes, game events and sounds between the game and one UI
 * movie. Calls travel as pooled requests: Dispatch puts them in a run list, and Advance executes
 * them once the movie has advanced once and its bridge is ready. Calls made while that list runs
 * go to a second list and wait for the next advance. Key and pointer events are collected apart
 * and applied after the calls, just before the view advances. Where both are held, lockA_ is taken
 * before lockB_, and neither is held while requests execute. Sounds wait for EndFrame, game events
 * for DeliverGameEvents.
 */
#include "engine/ui/ui_movie_interface.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_translator.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/text/string.h"

namespace {

// Holds a critical section for the length of a scope, so early returns release it too. Two guards
// in one scope unlock in reverse order, which keeps lockB_ inside lockA_.
class Locked {
 public:
  explicit Locked(oCriticalSection& section) : section_(section) { section_.Lock(); }
  ~Locked() { section_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  oCriticalSection& section_;
};

// Gives the key form of a sound event name, so that lookups in sounds_ ignore case. Null becomes
// the empty string. The cast to unsigned char is needed because std::tolower is undefined for
// negative char values.
std::string Lower(const char* text) {
  std::string s(text != nullptr ? text : "");
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The calls and events of the movies, at log level 2: a value as text,
// texts quoted (with their translation when they hold a token), objects as
// {name: value, ...}, arrays as [a, b]; past kValueTextLimit characters
// the rest is cut to "..." (room for a screen's rows with their
// translations).
constexpr uint32_t kCallLogLevel = 2;
// The limit is tested before text is appended, so one long string can run past it. CutAtLimit then
// brings the result to 4000 bytes plus "...", at most 4003.
constexpr size_t kValueTextLimit = 4000;

// A text with a localisation token is followed by what the movie's text
// field shows for it: ' = "' translation '"' (empty when a key is missing).
// A text shown literally ("&" first) or without a token is left alone.
void AppendTranslation(const UIValue* value, std::string* out) {
  oStringW text = value->AsStringW();
  if (text.IsEmpty()) text = oStringW::FromUtf8(value->AsStringA());
  // Any '$' in the text counts as a token: "$OK" gets its translation appended, "&$OK" does not.
  if (text.IsEmpty() || text[0] == u'&' || UITextView(text).find(u'$') == std::u16string_view::npos) return;
  const UIKitSystem* kit = UIKitSystem::Get();
  UITranslator* translator = kit != nullptr ? kit->Translator() : nullptr;
  // Without a kit or translator the log line keeps the raw text only.
  if (translator == nullptr) return;
  oStringW shown;
  translator->TranslateText(text, &shown);
  *out += " = \"";
  *out += shown.ToUtf8().Text();
  *out += "\"";
}

// Calls itself for array elements and object members. Each nested level adds at least a bracket or
// brace, so even an object that contains itself stops once the text has passed the limit.
void AppendValue(const UIValue* value, std::string* out) {
  if (out->size() > kValueTextLimit) return;
  if (value == nullptr) {
    *out += "null";
    return;
  }
  char number[32];
  switch (value->Type()) {
    case kUIValueString:
      *out += "\"";
      *out += value->AsStringA().Text();
      *out += "\"";
      AppendTranslation(value, out);
      return;
    case kUIValueFloat:
    case kUIValueNumber:
      // %g keeps six significant digits: 1234567 is logged as 1.23457e+06.
      std::snprintf(number, sizeof number, "%g", value->AsDouble());
      *out += number;
      return;
    case kUIValueInt:
      *out += std::to_string(value->AsInt());
      return;
    case kUIValueUInt:
      *out += std::to_string(value->AsUInt());
      return;
    case kUIValueBool:
      *out += value->AsBool() ? "true" : "false";
      return;
    case kUIValueArrayType: {
      const UIRef<UIValueArray> list = value->AsArray();
      *out += "[";
      for (uint32_t i = 0; list && i < list->Count() && out->size() <= kValueTextLimit; ++i) {
        if (i > 0) *out += ", ";
        AppendValue(list->At(i).Get(), out);
      }
      *out += "]";
      return;
    }
    case kUIValueObjectType: {
      *out += "{";
      // Data objects are read field by field through their index; other objects can only be walked
      // with ForEach.
      if (const auto* data = dynamic_cast<const UIDataObject*>(value)) {
        for (uint32_t i = 0; i < data->FieldCount() && out->size() <= kValueTextLimit; ++i) {
          if (i > 0) *out += ", ";
          *out += data->FieldName(i);
          *out += ": ";
          AppendValue(data->FieldValue(i).Get(), out);
        }
      } else if (const UIRef<UIValueObject> object = value->AsObject()) {
        bool first = true;
        object->ForEach([&](const oStringA& name, const UIValueRef& member) {
          // The walk is not stopped from in here, so members past the limit are skipped one at a
          // time.
          if (out->size() > kValueTextLimit) return;
          if (!first) *out += ", ";
          first = false;
          *out += name.Text();
          *out += ": ";
          AppendValue(member.Get(), out);
        });
      }
      *out += "}";
      return;
    }
    default:
      *out += "undefined";
  }
}

// Past the limit the text ends in "...".
void CutAtLimit(std::string* text) {
  if (text->size() > kValueTextLimit) text->replace(kValueTextLimit, std::string::npos, "...");
}

// The arguments one after another, cut at the limit.
std::string ArgumentsText(const UIValueArray* arguments, const char* separator) {
  // Null arguments give an empty text, which Invoke uses to leave out the space after the method
  // name.
  std::string text;
  for (uint32_t i = 0; arguments != nullptr && i < arguments->Count() && text.size() <= kValueTextLimit; ++i) {
    if (i > 0) text += separator;
    AppendValue(arguments->At(i).Get(), &text);
  }
  CutAtLimit(&text);
  return text;
}

// Callers ask this before they build any text, so formatting costs nothing when the level is
// lower. A true result also means that LogFile::Instance() is not null, which they rely on when
// they write.
bool CallLogEnabled() {
  const LogFile* log = LogFile::Instance();
  return log != nullptr && log->Level() >= kCallLogLevel;
}

}  // namespace

// Runs one request on the movie's advance, with no queue lock held. A message goes to the bridge
// by name and is dropped when there is no bridge; a callback request goes straight to a script
// value and is dropped when there is no movie.
void UIInvokeRequest::Execute(UIMovieInterface* target) {
  if (!callback_) {
    if (UICommunicationBridge* bridge = target->Bridge()) bridge->Deliver(name_, arguments_.Get());
    return;
  }
  UIMovieView* view = target->View();
  sui::Movie* movie = view != nullptr ? view->Movie() : nullptr;
  if (movie == nullptr) return;
  // Arguments are converted only now because ToKitValue needs the movie they are made for. Null
  // arguments_ means a call with none.
  std::vector<sui::Value> args(arguments_ ? arguments_->Count() : 0);
  for (uint32_t i = 0; i < args.size(); ++i) {
    UIValueRef value = arguments_->At(i);
    if (value) {
      value->ToKitValue(&args[i], movie);
    } else {
      // A missing element is passed as a script null, so the arguments after it keep their
      // positions.
      args[i] = sui::Value::Null();
    }
  }
  sui::Value result;
  // DispatchCall leaves method_ empty, so function_ itself is called. InvokeOnObject sets it, and
  // function_ is then the object that owns the method.
  if (method_.empty()) {
    function_.Call(&result, args.data(), static_cast<uint32_t>(args.size()));
  } else {
    function_.Invoke(method_.c_str(), &result, args.data(), static_cast<uint32_t>(args.size()));
  }
}

// ---- pool ----

UIRequestPool::UIRequestPool(bool callbackKind) : callbackKind_(callbackKind) {
  // Counting down puts the last element in first, so the free list starts at prebuilt_[0] and runs
  // upward through the array.
  for (uint32_t i = kPrebuilt; i-- > 0;) {
    prebuilt_[i].callback_ = callbackKind;
    prebuilt_[i].next_ = free_;
    free_ = &prebuilt_[i];
  }
  freeCount_ = kPrebuilt;
}

// Frees the prebuilt requests with the array. Overflow requests are not tracked here and are
// deleted only by Release, so the pool's user must return them first.
UIRequestPool::~UIRequestPool() = default;

// Hands out a prebuilt request while one is free and allocates one otherwise, so running out of
// prebuilt requests is no failure. The caller owns the result until it passes it to Release on the
// same pool.
UIInvokeRequest* UIRequestPool::Acquire() {
  Locked hold(lock_);
  if (free_ != nullptr) {
    UIInvokeRequest* request = free_;
    free_ = request->next_;
    request->next_ = nullptr;
    --freeCount_;
    return request;
  }
  auto* request = new UIInvokeRequest();
  request->overflow_ = true;
  request->callback_ = callbackKind_;
  ++overflowCount_;
  return request;
}

void UIRequestPool::Release(UIInvokeRequest* request) {
  if (request == nullptr) return;
  // Clear has to leave overflow_ and callback_ alone: the first is read just below, and a prebuilt
  // request gets the second only in the pool's constructor. It runs before the lock is taken, so
  // the arguments are let go outside it.
  request->Clear();
  Locked hold(lock_);
  if (request->overflow_) {
    --overflowCount_;
    delete request;
    return;
  }
  request->next_ = free_;
  free_ = request;
  ++freeCount_;
}

uint32_t UIRequestPool::FreeCount() const {
  Locked hold(lock_);
  return freeCount_;
}

// Counts the allocated requests now in use, not all ever made: Release lowers it again.
uint32_t UIRequestPool::OverflowCount() const {
  Locked hold(lock_);
  return overflowCount_;
}

// ---- interface ----

UIMovieInterface::UIMovieInterface(uint32_t id, const UIMovieDefinition* definition, uint32_t movieOptions,
                                   IUIMovieAudio* audio)
    : id_(id),
      definition_(definition),
      movieOptions_(movieOptions),
      audio_(audio),
      name_(oStringA(definition->name.c_str())),
      movieKey_(HashStringNoCase(definition->name.c_str())),
      catchUp_(definition->Has(UIMovieDefinition::kCatchUp)),
      onInputButton_(oStringA("OnInputButton")),
      receivingButtons_(oStringA("ReceivingButtons")),
      receivingMouse_(oStringA("ReceivingMouse")) {
  // The definition is kept by pointer and read again for logs, routing flags and viewport rules,
  // so it must outlive this object.
  SetNodeName(definition_->name.c_str());
  loadRequested_.store(definition->Has(UIMovieDefinition::kLoadAtStart) ||
                       definition->Has(UIMovieDefinition::kLoadAtStartToo));
  for (uint32_t list = 0; list < UIMovieDefinition::kListCount; ++list) {
    for (const std::string& n : definition->lists[list]) lists_[list].emplace_back(oStringA(n.c_str()));
  }
  // The sound record by position (16 and 17 kept under their own names),
  // then the further pairs: a later pair of a name replaces the earlier.
  for (uint32_t i = 0; i < UIMovieDefinition::kSoundCount; ++i) {
    // A position without an event name is keyed by its own sound name: "Foo" at position 16 is
    // found under "foo".
    const char* event = UIMovieDefinition::SoundEvent(i);
    if (definition->sounds[i].empty()) continue;
    sounds_[Lower(event != nullptr ? event : definition->sounds[i].c_str())] = definition->sounds[i];
  }
  for (const auto& pair : definition->extraSounds) sounds_[Lower(pair.first.c_str())] = pair.second;
  mappingMesh_.Build(*definition, nullptr);
}

// Unload drops the callback requests but keeps queued messages, so those are released here. They
// must go back through ReleaseRequest, since overflow requests are freed nowhere else.
UIMovieInterface::~UIMovieInterface() {
  Unload();
  Locked a(lockA_);
  Locked b(lockB_);
  for (UIInvokeRequest* request : runList_) ReleaseRequest(request);
  for (UIInvokeRequest* request : pending_) ReleaseRequest(request);
  runList_.clear();
  pending_.clear();
}

bool UIMovieInterface::InList(uint32_t list, const oSymbol& name) const {
  return std::find(lists_[list].begin(), lists_[list].end(), name) != lists_[list].end();
}

// Wraps a named message in a request and passes it on. False means that the movie is closed or
// that the run list has reached its limit; in the second case the call is still queued.
bool UIMovieInterface::Invoke(const oSymbol& method, UIRef<UIValueArray> arguments) {
  // The navigation buttons are not logged: the movie's answers are.
  if (method != onInputButton_ && CallLogEnabled()) {
    const std::string text = ArgumentsText(arguments.Get(), ", ");
    LogFile::Instance()->Write(kCallLogLevel,
                               oStringA::FromFormat("UI %s.%s%s%s", definition_->name.c_str(), method.Text(),
                                                    text.empty() ? "" : " ", text.c_str()));
  }
  // From here on Dispatch owns the request and either queues or releases it, so it must not be
  // touched after that call.
  UIInvokeRequest* request = messages_.Acquire();
  request->name_ = method;
  request->arguments_ = std::move(arguments);
  return Dispatch(request);
}

bool UIMovieInterface::Invoke(const char* method, UIRef<UIValueArray> arguments) {
  return Invoke(oSymbol(oStringA(method)), std::move(arguments));
}

// Sends a button name and a state text to the movie as "OnInputButton". A state of 3 or more is
// sent as state 0.
bool UIMovieInterface::SendInputButton(const oSymbol& button, uint32_t state) {
  UIRef<UIValueArray> args = UIValueArray::Create(2);
  if (!args) return false;
  args->Append(UIValue::MakeText(button.Text()));
  args->Append(UIValue::MakeText(state < 3 ? kButtonStates[state] : kButtonStates[0]));
  return Invoke(onInputButton_, std::move(args));
}

// Queues key events for the next advance that gets as far as input. False means there is no movie
// to take them; an empty list still returns true.
bool UIMovieInterface::SendKeyEvents(const std::vector<UITextEvent>& events) {
  if (view_ == nullptr || view_->Movie() == nullptr) return false;
  Locked a(lockA_);
  for (const UITextEvent& e : events) {
    // Type 0 is a full press and becomes two entries, down then up. Types 1, 2 and 3 give one
    // entry each, and other types are ignored.
    switch (e.type) {
      case 0:
        kitInput_.push_back({KitInput::kKeyDown, e.value, 0, 0, 0});
        kitInput_.push_back({KitInput::kKeyUp, e.value, 0, 0, 0});
        break;
      case 1:
        kitInput_.push_back({KitInput::kKeyDown, e.value, 0, 0, 0});
        break;
      case 2:
        kitInput_.push_back({KitInput::kKeyUp, e.value, 0, 0, 0});
        break;
      case 3:
        kitInput_.push_back({KitInput::kChar, e.value, 0, 0, 0});
        break;
      default:
        break;
    }
  }
  return true;
}

bool UIMovieInterface::SendPointerEvents(const std::vector<UIPointerState>& states) {
  if (view_ == nullptr || view_->Movie() == nullptr) return false;
  // Positions are scaled to the view when they are sent, at the advance.
  Locked a(lockA_);
  for (const UIPointerState& state : states) {
    // A pointer that is not present adds nothing, not even its button changes.
    if (!state.present) continue;
    const float x = state.x, y = state.y;
    for (uint32_t i = 0; i < UIPointerState::kButtonCount; ++i) {
      // A button value of 1 queues a press and 2 a release; other values mean no event. Each entry
      // carries its own position, so it does not depend on the move queued after it.
      if (state.buttons[i] == 1) kitInput_.push_back({KitInput::kMouseDown, 0, static_cast<int32_t>(i), x, y});
      if (state.buttons[i] == 2) kitInput_.push_back({KitInput::kMouseUp, 0, static_cast<int32_t>(i), x, y});
    }
    if (state.moved) kitInput_.push_back({KitInput::kMouseMove, 0, 0, x, y});
    if (state.wheelPresent) {
      // The wheel step travels in the button field, rounded to the nearest whole number with
      // halves away from zero: 0.4 becomes 0 and -1.5 becomes -2.
      kitInput_.push_back({KitInput::kMouseWheel, 0, static_cast<int32_t>(std::lround(state.wheelDelta)), x, y});
    }
  }
  return true;
}

size_t UIMovieInterface::PendingInputEventCount() const {
  Locked a(lockA_);
  return kitInput_.size();
}

// Sends the collected input to the view. Advance calls it after checking that the view and its
// movie exist, and it relies on that.
void UIMovieInterface::ApplyKitInput() {
  std::vector<KitInput> input;
  {
    Locked a(lockA_);
    // Taking the whole list under the lock lets the handlers below run without it. Events sent
    // meanwhile land in the emptied list and wait for the next advance.
    input.swap(kitInput_);
  }
  if (input.empty()) return;
  const sui::Viewport viewport = view_->Movie()->GetViewport();
  const float width = static_cast<float>(viewport.width), height = static_cast<float>(viewport.height);
  for (KitInput& e : input) {
    // Positions are stored as fractions of the view: x 0.5 in a viewport 1280 wide becomes 640.
    // Key entries hold 0 and stay 0.
    e.x *= width;
    e.y *= height;
  }
  for (const KitInput& e : input) {
    switch (e.kind) {
      case KitInput::kKeyDown:
        view_->OnKeyDown(e.code);
        break;
      case KitInput::kKeyUp:
        view_->OnKeyUp(e.code);
        break;
      case KitInput::kChar:
        view_->OnChar(e.code);
        break;
      case KitInput::kMouseDown:
        view_->OnMouseDown(0, e.button, e.x, e.y);
        break;
      case KitInput::kMouseUp:
        view_->OnMouseUp(0, e.button, e.x, e.y);
        break;
      case KitInput::kMouseMove:
        view_->OnMouseMove(0, e.x, e.y);
        break;
      case KitInput::kMouseWheel:
        view_->OnMouseWheel(0, e.button, e.x, e.y);
        break;
    }
  }
}

// Goes through the same queue as other calls and so keeps its place among them. If the argument
// array cannot be made, the call is sent without arguments.
bool UIMovieInterface::SetReceivingButtons(bool receiving) {
  UIRef<UIValueArray> args = UIValueArray::Create(1);
  if (args) args->Append(UIValue::MakeBool(receiving));
  return Invoke(receivingButtons_, std::move(args));
}

bool UIMovieInterface::SetReceivingMouse(bool receiving) {
  UIRef<UIValueArray> args = UIValueArray::Create(1);
  if (args) args->Append(UIValue::MakeBool(receiving));
  return Invoke(receivingMouse_, std::move(args));
}

bool UIMovieInterface::HasMember(const oSymbol& name) const { return bridge_ != nullptr && bridge_->HasMember(name); }

bool UIMovieInterface::IsReadyForInvokes() const { return bridge_ != nullptr && bridge_->IsReadyForInvokes(); }

// Returns a request to the pool it came from. Its kind tells which one, because each pool stamps
// its own kind on the requests it makes; the wrong pool would upset both free lists and counts.
void UIMovieInterface::ReleaseRequest(UIInvokeRequest* request) {
  if (request == nullptr) return;
  (request->IsCallbackKind() ? calls_ : messages_).Release(request);
}

// Queues a call of a script function. Requests of this kind are neither suppressed during a pause
// nor coalesced, as both rules look at messages only.
bool UIMovieInterface::DispatchCall(const sui::Value& function, UIRef<UIValueArray> arguments) {
  UIInvokeRequest* request = calls_.Acquire();
  request->function_ = function;
  request->arguments_ = std::move(arguments);
  return Dispatch(request);
}

bool UIMovieInterface::InvokeOnObject(const sui::Value& object, const char* method, UIRef<UIValueArray> arguments) {
  UIInvokeRequest* request = calls_.Acquire();
  request->function_ = object;
  // A null method becomes empty, and Execute then calls the object itself as a function.
  request->method_ = method != nullptr ? method : "";
  request->arguments_ = std::move(arguments);
  return Dispatch(request);
}

// Decides what becomes of a request and takes ownership of it on every path: it is released, set
// aside in pending_ or put in the run list.
bool UIMovieInterface::Dispatch(UIInvokeRequest* request) {
  if (!open_.load()) {
    ReleaseRequest(request);
    return false;
  }
  // A suppressed message is dropped but reported as true, so the caller does not take it for a
  // closed movie.
  if (!request->IsCallbackKind() && pauseRequested_.load() &&
      InList(UIMovieDefinition::kSuppressedNames, request->GetMethodName())) {
    ReleaseRequest(request);
    return true;
  }
  Locked a(lockA_);
  // busy_ is set while Advance executes requests. A call made then, perhaps by the script being
  // run, must wait its turn in pending_.
  if (busy_) {
    pending_.push_back(request);
    return true;
  }
  Locked b(lockB_);
  return QueueForRun(request);
}

// Removes earlier queued calls of a coalesced name; the caller must hold both locks. The newest
// call then goes to the end, not into the old place: with A, X, B queued and X coalesced, another
// X gives A, B, X.
void UIMovieInterface::Coalesce(const oSymbol& name) {
  if (!InList(UIMovieDefinition::kCoalescedNames, name)) return;
  for (auto it = runList_.begin(); it != runList_.end();) {
    if ((*it)->MatchesName(name)) {
      ReleaseRequest(*it);
      it = runList_.erase(it);
    } else {
      ++it;
    }
  }
}

// Appends to the run list; both locks must be held. The request is in the list even when the
// result is false, which only reports that the limit is reached, so the caller must not release
// it.
bool UIMovieInterface::QueueForRun(UIInvokeRequest* request) {
  if (!request->IsCallbackKind()) Coalesce(request->GetMethodName());
  runList_.push_back(request);
  if (runList_.size() > kRunListReport && !runListReported_) {
    // Set with the first report, so a long wait does not write a line for every further call.
    runListReported_ = true;
    if (LogFile* log = LogFile::Instance()) {
      log->Write(0, oStringA("UI movie '") + oStringA(definition_->name.c_str()) +
                        oStringA("': more than 1000 calls wait for the movie to become ready"));
    }
  }
  return runList_.size() < kQueueLimit;
}

bool UIMovieInterface::Open() {
  // The exchange lets only one of several callers open the movie; the others get false and send
  // nothing. open_ must be true before the Invoke below, because Dispatch rejects calls to a
  // closed movie.
  if (open_.exchange(true)) return false;
  if (routing_ != nullptr) routing_->Open(this, definition_->flags);
  return Invoke("Open", nullptr);
}

bool UIMovieInterface::Close(UIRef<UIValueArray> argument) {
  if (!open_.load()) return false;
  // "Close" has to be queued before open_ is cleared, or Dispatch would drop it. Calls already
  // queued stay, and Advance still runs them, since it does not look at open_.
  const bool result = Invoke("Close", std::move(argument));
  open_.store(false);
  if (routing_ != nullptr) routing_->Close(this);
  return result;
}

void UIMovieInterface::SetWantsPointer(bool wants) {
  if (routing_ != nullptr) routing_->SetWantsPointer(this, wants);
}

void UIMovieInterface::SetCapturingButtons(bool capturing) {
  // The second argument picks what is captured: true for buttons, false for the mouse.
  if (routing_ != nullptr) routing_->Capture(this, true, capturing);
}

void UIMovieInterface::SetCapturingMouse(bool capturing) {
  if (routing_ != nullptr) routing_->Capture(this, false, capturing);
}

void UIMovieInterface::Load(std::unique_ptr<UIMovieView> view, std::unique_ptr<UICommunicationBridge> bridge) {
  // A movie loaded before: its companions let its values go before it goes.
  companions_.Release();
  // The old bridge is replaced before the old view, so it lets go of script values while their
  // movie still exists.
  bridge_ = std::move(bridge);
  view_ = std::move(view);
  companions_.Finish();
  if (view_ != nullptr) companions_.Begin(*definition_, bridge_.get());
  // Advance compares this with the requested pause, so a pause still wanted is applied afresh to
  // the new view.
  pauseApplied_ = false;
  // Calls queued so far wait until the new movie has advanced once.
  advancedOnce_.store(false);
}

// Takes the movie down but leaves this object usable for another Load. Messages stay queued and
// can reach the next movie; callback requests and collected input are dropped.
void UIMovieInterface::Unload() {
  if (routing_ != nullptr) routing_->Withdraw(this);
  ReleaseRenderTexture();
  {
    // Function calls hold the script's values: they go with the movie.
    Locked a(lockA_);
    Locked b(lockB_);
    auto drop = [this](std::deque<UIInvokeRequest*>& list) {
      for (auto it = list.begin(); it != list.end();) {
        if ((*it)->IsCallbackKind()) {
          ReleaseRequest(*it);
          it = list.erase(it);
        } else {
          ++it;
        }
      }
    };
    drop(runList_);
    drop(pending_);
    kitInput_.clear();
  }
  // The companions and the bridge hold the script's values: they go before
  // the movie; the hook after it (the movie holds its listener until then).
  companions_.Release();
  bridge_.reset();
  drawnOnScreen_.store(false);
  view_.reset();
  companions_.Finish();
  // Load leaves a requested pause in force, but unloading cancels it.
  pauseRequested_.store(false);
  pauseApplied_ = false;
  advancedOnce_.store(false);
}

bool UIMovieInterface::LoadCompanions() {
  if (view_ == nullptr || view_->Movie() == nullptr) return false;
  return companions_.Load(view_->Movie());
}

void UIMovieInterface::AdvanceCompanions(float seconds) { companions_.Advance(seconds); }

void UIMovieInterface::PublishRenderTexture(o3dTexture* texture) {
  if (resources_ == nullptr) return;
  resources_->Publish(name_, texture);
  // Set for a null texture as well, so that ReleaseRenderTexture withdraws that entry too.
  texturePublished_.store(true);
  drawnOffscreen_.store(texture != nullptr);
}

void UIMovieInterface::ReleaseRenderTexture() {
  drawnOffscreen_.store(false);
  // The exchange makes a repeated call harmless: one publication is withdrawn once.
  if (!texturePublished_.exchange(false) || resources_ == nullptr) return;
  resources_->Withdraw(name_);
}

UIViewportSize UIViewportPixelSize(uint32_t frameWidth, uint32_t frameHeight, int32_t viewportHeight) {
  // 1/1080 as a 32-bit float.
  const float scale = static_cast<float>(viewportHeight) * 0.0009259259f;
  UIViewportSize size;
  // Both sides scale by the viewport's height alone, and fractions are cut off: a 1280x720 frame
  // at height 1000 gives 1185x666.
  size.width = static_cast<int32_t>(static_cast<float>(frameWidth) * scale);
  size.height = static_cast<int32_t>(static_cast<float>(frameHeight) * scale);
  return size;
}

oStringA UIMovieInterface::DebugName() const {
  return oStringA("Movie '") + oStringA(definition_->name.c_str()) + oStringA("'");
}

UIViewport UIAppliedViewport(const UIMovieDefinition& definition, const UIViewport& stored) {
  if (!definition.Has(UIMovieDefinition::kOwnSize)) return stored;
  // A movie shown at its own size fills its own window from the origin and
  // is not scaled again: only the window's extent is kept.
  UIViewport full;
  full.width = stored.width;
  full.height = stored.height;
  return full;
}

void UIMovieInterface::SetViewport(const UIViewport& viewport) {
  viewportLock_.Lock();
  // An equal viewport raises no change, which spares the view a resize. Several changes between
  // two advances collapse into the last one.
  if (!(viewport == viewport_)) {
    viewport_ = viewport;
    viewportChanged_ = true;
  }
  viewportLock_.Unlock();
}

// Gives the viewport Advance last took up, which lags behind SetViewport until the next advance
// that gets that far.
UIViewport UIMovieInterface::AppliedViewport() const {
  viewportLock_.Lock();
  const UIViewport applied = appliedViewport_;
  viewportLock_.Unlock();
  return applied;
}

// Moves the movie on by one frame in a fixed order: resource check, pause, viewport, queued calls,
// input, the view's own advance, capture.
void UIMovieInterface::Advance(float seconds) {
  if (view_ == nullptr) return;
  // Until the named resources are ready the movie stands still and its calls stay queued. Once
  // they are, the answer is kept and not asked for again.
  if (dependenciesNeeded_.load() && !dependenciesReady_.load()) {
    if (resources_ == nullptr || !resources_->IsReady(name_)) return;
    dependenciesReady_.store(true);
  }
  if (view_->Movie() == nullptr) return;
  view_->BindToCurrentThread();
  const bool pause = pauseRequested_.load();
  if (pause != pauseApplied_) {
    view_->Pause(pause);
    pauseApplied_ = pause;
  }
  // The lock covers only the copying, so SetViewport never waits for the view's work below.
  viewportLock_.Lock();
  const bool viewportChanged = viewportChanged_;
  const UIViewport viewport = UIAppliedViewport(*definition_, viewport_);
  viewportChanged_ = false;
  if (viewportChanged) appliedViewport_ = viewport;
  viewportLock_.Unlock();
  if (viewportChanged) {
    if (viewport.width > 0 && viewport.height > 0) {
      // The movie's frame scaled by the height it is shown at.
      const sui::MovieDef* def = view_->Movie()->GetMovieDef();
      const UIViewportSize size = UIViewportPixelSize(def->GetWidth(), def->GetHeight(), viewport.height);
      // A very small viewport can cut a side to 0: a 1280x720 frame at height 1 gives 1x0. The
      // view then keeps its old size, though the scale below is still set.
      if (size.width > 0 && size.height > 0) view_->SetViewport(size.width, size.height);
    }
    view_->SetViewportScale(viewport.scale);
    if (pauseApplied_) {
      // A paused movie returns before the normal advance, so a step of zero seconds is needed for
      // the new viewport to show.
      view_->Advance(0, true, 0);
      if (CapturesForRenderSide()) view_->Capture();
    }
  }
  // Calls and input stay queued during a pause and are delivered when it ends.
  if (pauseApplied_) return;
  if (advancedOnce_.load() && IsReadyForInvokes()) {
    std::deque<UIInvokeRequest*> run;
    {
      Locked a(lockA_);
      Locked b(lockB_);
      if (!runList_.empty()) {
        busy_ = true;
        // The batch is moved out so it can run without locks; busy_ sends new calls to pending_
        // instead of the run list.
        run.swap(runList_);
      }
    }
    if (!run.empty()) {
      for (UIInvokeRequest* request : run) {
        request->Execute(this);
        ReleaseRequest(request);
      }
      Locked a(lockA_);
      Locked b(lockB_);
      // Requeued in the order they came, with coalescing applied now, to run at the next advance.
      // busy_ is cleared under the same locks, so no newer call can get in ahead of them.
      for (UIInvokeRequest* request : pending_) QueueForRun(request);
      pending_.clear();
      busy_ = false;
    }
  }
  // Input after the calls queued with it ("ReceivingMouse" before the
  // releases that follow it).
  ApplyKitInput();
  view_->Advance(seconds, false, catchUp_ ? 2u : 0u);
  // A movie drawn off-screen or on a screen layer: the frame the render
  // side draws (read after the advance fence).
  if (CapturesForRenderSide()) view_->Capture();
  advancedOnce_.store(true);
}

// Events are kept without a lock, unlike calls and sounds, so queueing and delivery must not
// overlap between threads.
void UIMovieInterface::QueueGameEvent(const oSymbol& message, UIValueRef value) {
  events_.emplace_back(message, std::move(value));
}

// Delivers events in the order they were queued. The loop runs until the queue is empty, so an
// event that a handler queues is delivered in this same call.
void UIMovieInterface::DeliverGameEvents() {
  while (!events_.empty()) {
    const std::pair<oSymbol, UIValueRef> event = events_.front();
    if (CallLogEnabled()) {
      // An array value is logged as a plain argument list without brackets, any other value as a
      // single argument.
      const UIRef<UIValueArray> list = event.second ? event.second->AsArray() : UIRef<UIValueArray>();
      std::string text;
      if (list) {
        text = ArgumentsText(list.Get(), ", ");
      } else if (event.second) {
        AppendValue(event.second.Get(), &text);
        CutAtLimit(&text);
      }
      LogFile::Instance()->Write(kCallLogLevel, oStringA::FromFormat("UI %s <- %s(%s)", definition_->name.c_str(),
                                                                     event.first.Text(), text.c_str()));
    }
    // Listeners without a handler table, or without a handler for this name, are passed over.
    ForEachListener([&event](UIInterfaceListener* listener) {
      const UIHandlerTable* table = listener->Handlers();
      if (table == nullptr) return;
      if (UIEventHandler handler = table->Find(event.first)) handler(listener->HandlerOwner(), event.second);
    });
    events_.pop_front();
  }
}

// Looks up the sound for an event and holds it until EndFrame. An event without a sound is
// ignored; null data is sent as empty text.
void UIMovieInterface::PlaySound(const char* event, const char* data) {
  auto it = sounds_.find(Lower(event));
  if (it == sounds_.end()) return;
  soundLock_.Lock();
  frameSounds_.emplace_back(oStringA(it->second.c_str()), oStringA(data != nullptr ? data : ""));
  soundLock_.Unlock();
}

oStringA UIMovieInterface::SoundFor(const char* event) const {
  auto it = sounds_.find(Lower(event));
  return it == sounds_.end() ? oStringA("") : oStringA(it->second.c_str());
}

void UIMovieInterface::EndFrame() {
  std::vector<std::pair<oStringA, oStringA>> sounds;
  soundLock_.Lock();
  // The list is emptied before the audio check, so sounds do not pile up when there is no audio.
  // Posting then happens outside the lock.
  sounds.swap(frameSounds_);
  soundLock_.Unlock();
  if (audio_ == nullptr) return;
  for (const auto& sound : sounds) audio_->PostEvent(sound.first, sound.second);
}

void UIMovieInterface::SetGenericParam(const oSymbol& name, float value) {
  if (name.IsEmpty() || !name.IsValid()) return;
  paramLock_.Lock();
  auto& slot = params_[name.Handle()];
  slot.first = name;
  slot.second = value;
  paramLock_.Unlock();
}

// Leaves *value untouched when the name is unknown; a null value only asks whether it is set.
bool UIMovieInterface::GetGenericParam(const oSymbol& name, float* value) const {
  paramLock_.Lock();
  auto it = params_.find(name.Handle());
  const bool found = it != params_.end();
  if (found && value != nullptr) *value = it->second.second;
  paramLock_.Unlock();
  return found;
}

size_t UIMovieInterface::RunListLength() const {
  // Taking the lock needs a non-const section, hence the cast; the object itself is not changed.
  auto* self = const_cast<UIMovieInterface*>(this);
  Locked b(self->lockB_);
  return runList_.size();
}

size_t UIMovieInterface::PendingLength() const {
  auto* self = const_cast<UIMovieInterface*>(this);
  Locked a(self->lockA_);
  return pending_.size();
}
