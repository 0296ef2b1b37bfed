/*
 * Serves the native calls of one movie's script and passes messages to the script functions
 * registered for them. A native call enters at Natives::Call, which reads the function's index
 * from its user word, and DispatchNativeCall picks the work by that index. Messages come from the
 * game through Deliver or from script through HandleMessage, and both end in CallListeners. Cases
 * 2 and 3 maintain the listener table that CallListeners reads. The lock guards that table, the
 * current message name and the last translation, and it is let go before a listener runs.
 */
#include "engine/ui/ui_communication_manager.h"

#include <string>

#include "engine/ui/ui_component_loader.h"
#include "engine/ui/ui_item_data.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_services.h"
#include "engine/ui/ui_translator.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/diagnostics/log_file.h"

namespace {

// A name's position is its index: InstallNativeInterface passes it as the user word and
// DispatchNativeCall switches on it. "GetData" stands at position 17 and so reaches case 17;
// moving a name without its case would bind it to other work.
const char* const kNativeNames[UICommunicationManager::kNativeCount] = {
    "HandleMessage",
    "SetReadyForInvokes",
    "AddListener",
    "RemoveListener",
    "SendEventToGame",
    "PlaySound",
    "PlayNarration",
    "Translate",
    "Assert",
    "Break",
    "LocaliseNumber",
    "GetDatabaseItemData",
    "LoadImage",
    "LoadMovie",
    "Unload",
    "DoesIconDataResourceExist",
    "CloseMovie",
    "GetData",
    "DoAction",
    "UIOpened",
    "UIClosed",
    "CapturingButtons",
    "CapturingMouse",
    "OptionsFlag",
    "SetGenericParam",
    "GetGenericParam",
    "GetMappedFontName",
};

// A value translated for "Translate": texts by the translator's value rule,
// arrays element by element, objects member by member, anything else (and
// texts without a translator) undefined.
UIValueRef TranslatedValue(const UIValueRef& value, UITranslator* translator, uint32_t depth) {
  // The depth bound ends the recursion for deeply nested values. The outermost value has depth 0
  // and its elements depth 1, so a value 65 levels down becomes undefined.
  if (!value || depth > 64) return UIValue::MakeUndefined();
  if (value->Type() == kUIValueString) {
    if (translator == nullptr) return UIValue::MakeUndefined();
    return UIValue::MakeWideString(translator->TranslateValue(value->AsStringW()));
  }
  if (value->Type() == kUIValueArrayType) {
    UIRef<UIValueArray> in = value->AsArray();
    UIRef<UIValueArray> out = UIValueArray::Create(in ? in->Count() : 0);
    // A null list on either side ends the loop at once, so a failed Create answers null rather
    // than a partial array.
    for (uint32_t i = 0; out && in && i < in->Count(); ++i)
      out->Append(TranslatedValue(in->At(i), translator, depth + 1));
    return out;
  }
  if (UIRef<UIValueObject> in = value->AsObject()) {
    UIRef<UIValueObject> out = UIValueObject::Create();
    if (out) {
      in->ForEach([&](const oStringA& name, const UIValueRef& member) {
        out->Set(name, TranslatedValue(member, translator, depth + 1));
      });
    }
    return out;
  }
  return UIValue::MakeUndefined();
}

// Compares identity, not behaviour: two functions with the same body but different data words
// count as different. RemoveListener finds its entry this way.
bool SameFunction(const sui::Value& a, const sui::Value& b) {
  return a.Type() == b.Type() && a.DataWord() == b.DataWord() && a.DataWord2() == b.DataWord2();
}

}  // namespace

const char* UICommunicationManager::NativeName(uint32_t index) {
  return index < kNativeCount ? kNativeNames[index] : nullptr;
}

// The poller's test captures the target itself, so the target must outlive this object. With no
// target or no registry, no name is ever ready. images_ keeps a pointer to poller_ and is declared
// after it, so it is destroyed first.
UICommunicationManager::UICommunicationManager(UIMovieInterface* target)
    : target_(target), natives_(new Natives(this)), poller_([target](const oSymbol& name) {
        UINamedResourceRegistry* resources = target != nullptr ? target->ResourceRegistry() : nullptr;
        return resources != nullptr && resources->IsReady(name);
      }) {
  // Icons of stream groups wait for their group with the movie's names.
  images_.SetPoller(&poller_);
}

// The owner pointer is cleared before the reference is released, because functions created from
// the handler may outlast this object. A call arriving through one of them then finds a null owner
// in Natives::Call and does nothing.
UICommunicationManager::~UICommunicationManager() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    listeners_.clear();
  }
  images_.Clear();
  natives_->owner_ = nullptr;
  natives_->Release();
}

void UICommunicationManager::Natives::Call(const sui::CallParams& params) {
  if (owner_ != nullptr)
    owner_->DispatchNativeCall(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(params.userData)), params);
}

// The reference points into the call's own arguments or to the shared undefined value, so callers
// may hold it for the length of the call and test its type without first checking argCount.
const sui::Value& UICommunicationManager::Arg(const sui::CallParams& params, uint32_t index) {
  static const sui::Value kUndefined;
  return params.args != nullptr && index < params.argCount ? params.args[index] : kUndefined;
}

// Without a result slot, a movie or a value, the slot is left as it was. Values that are not text
// need no copy and are assigned directly.
void UICommunicationManager::SetResult(const sui::CallParams& params, const UIValueRef& value) {
  if (params.result == nullptr || params.movie == nullptr || !value) return;
  sui::Value converted;
  value->ToKitValue(&converted, params.movie);
  // A converted text points into the value, which goes when the call
  // returns: the script gets a copy of its own.
  if (const char* text = converted.StringPointer()) {
    params.movie->CreateString(params.result, text);
  } else if (const char16_t* wide = converted.StringPointerW()) {
    params.movie->CreateStringW(params.result, wide);
  } else {
    *params.result = converted;
  }
}

// Removing the last listener leaves the name in the table with an empty list, so finding the entry
// is not enough and the list must be checked too.
bool UICommunicationManager::HasMember(const oSymbol& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = listeners_.find(name.Handle());
  return it != listeners_.end() && it->second.second != nullptr && !it->second.second->empty();
}

size_t UICommunicationManager::ListenerCount(const char* name) const {
  const oSymbol symbol{oStringA(name)};
  std::lock_guard<std::mutex> hold(lock_);
  auto it = listeners_.find(symbol.Handle());
  return it == listeners_.end() || it->second.second == nullptr ? 0 : it->second.second->size();
}

oSymbol UICommunicationManager::CurrentMessage() const {
  std::lock_guard<std::mutex> hold(lock_);
  return current_;
}

// Only the shared pointer is copied under the lock. The list behind it is not modified afterwards,
// since cases 2 and 3 put a new vector in its place, so the caller can walk it unlocked. Null
// means the name was never registered.
UICommunicationManager::FunctionList UICommunicationManager::ListenersOf(const oSymbol& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = listeners_.find(name.Handle());
  return it == listeners_.end() ? nullptr : it->second.second;
}

void UICommunicationManager::CallListeners(const oSymbol& name, const sui::Value* args, uint32_t count) {
  const FunctionList functions = ListenersOf(name);
  if (functions == nullptr || functions->empty()) return;
  // The depth is tested before it is raised, so 32 nested calls run and the 33rd is dropped.
  if (depth_ >= kMaxMessageDepth) {
    // Each dropped call raises the counter, but only the one that finds it at 0 writes to the log.
    if (depthReports_.fetch_add(1) == 0) {
      if (LogFile* log = LogFile::Instance()) {
        log->Write(0, oStringA("UI movie message '") + oStringA(name.Text()) +
                          oStringA("' calls itself more than 32 deep; the deeper calls are dropped"));
      }
    }
    return;
  }
  ++depth_;
  oSymbol previous;
  {
    std::lock_guard<std::mutex> hold(lock_);
    previous = current_;
    current_ = name;
  }
  // This walks the list taken at the start. A listener that removes a later one does not stop that
  // one from being called this time, and one added now is first called with the next message.
  for (const sui::Value& function : *functions) {
    sui::Value result;
    function.Call(&result, args, count);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A nested call puts back the name of the message that was interrupted; the outermost one, at
    // depth 1, leaves the name empty.
    current_ = depth_ > 1 ? previous : oSymbol();
  }
  --depth_;
}

// Converts the game's arguments to kit values and calls the listeners before returning. Without a
// view or a movie the message is dropped, not queued. The caller's array must keep its values
// until then, since converted texts point into them.
void UICommunicationManager::Deliver(const oSymbol& name, const UIValueArray* arguments) {
  UIMovieView* view = target_ != nullptr ? target_->View() : nullptr;
  sui::Movie* movie = view != nullptr ? view->Movie() : nullptr;
  if (movie == nullptr) return;
  std::vector<sui::Value> own;
  // A listener can cause another Deliver while this one runs. Resizing the shared list then would
  // invalidate the pointer the outer call handed to its listeners, so the inner call fills a local
  // list.
  std::vector<sui::Value>& args = argumentsInUse_ ? own : arguments_;
  const bool kept = !argumentsInUse_;
  argumentsInUse_ = true;
  // This also keeps the capacity above zero, which the doubling below needs in order to end. From
  // a capacity of 20, a call with 45 arguments goes to 40 and then 80.
  if (args.capacity() < kFirstArgumentRoom) args.reserve(kFirstArgumentRoom);
  const uint32_t count = arguments != nullptr ? arguments->Count() : 0;
  // Growing by doubling until the call fits (a call of any length arrives
  // whole).
  size_t room = args.capacity();
  while (room < count) room *= 2;
  args.reserve(room);
  args.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    UIValueRef value = arguments->At(i);
    if (value) {
      value->ToKitValue(&args[i], movie);
    } else {
      // A missing value reaches script as null, while an argument that script itself leaves out
      // reads as undefined.
      args[i] = sui::Value::Null();
    }
  }
  CallListeners(name, args.data(), count);
  // The values go (their objects may be collected); the room stays.
  args.clear();
  // Only the delivery that took the shared list gives it back. If a nested one cleared the flag,
  // the next nested delivery would overwrite arguments still in use.
  if (kept) argumentsInUse_ = false;
}

// The first argument is the message name and the rest go on unconverted, straight from the call's
// own array: three arguments give the listeners two.
void UICommunicationManager::HandleMessage(const sui::CallParams& params) {
  const sui::Value& nameValue = Arg(params, 0);
  if (!nameValue.IsString()) return;
  const oSymbol name{oStringA(nameValue.GetString())};
  const uint32_t count = params.argCount > 1 ? params.argCount - 1 : 0;
  CallListeners(name, count > 0 ? params.args + 1 : nullptr, count);
}

// Every member shares the one handler and differs only in its user word. Each call fills `out`
// with a new object.
void UICommunicationManager::InstallNativeInterface(sui::Movie* movie, sui::Value* out) {
  if (movie == nullptr || out == nullptr) return;
  movie->CreateObject(out);
  for (uint32_t i = 0; i < kNativeCount; ++i) {
    sui::Value function;
    movie->CreateFunction(&function, natives_, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    out->SetMember(kNativeNames[i], function);
  }
}

bool UICommunicationManager::Initialise(sui::Movie* movie) {
  return GetAsObjectFromFactory(movie, kPackage, kClass, natives_, kNativeCount);
}

// Cases that answer a value leave the result slot untouched when the input is unusable, except 15,
// which writes false, and 25, which writes null.
void UICommunicationManager::DispatchNativeCall(uint32_t index, const sui::CallParams& params) {
  switch (index) {
    case 0:
      HandleMessage(params);
      break;
    case 1:
      ready_.store(true);
      break;
    case 2:
    case 3: {
      const sui::Value& nameValue = Arg(params, 0);
      const sui::Value& function = Arg(params, 1);
      if (!nameValue.IsString() || !function.IsClosure()) break;
      const oSymbol name{oStringA(nameValue.GetString())};
      if (!name.IsValid() || name.IsEmpty()) break;
      // Held to the end of the case, so copying a list and replacing it is one step and two
      // registrations cannot lose each other's change.
      std::lock_guard<std::mutex> hold(lock_);
      if (index == 2) {
        auto& entry = listeners_[name.Handle()];
        entry.first = name;
        // The list is copied, not extended, because a delivery may be walking the old one. A
        // function added twice is listed twice and called twice.
        auto list = entry.second != nullptr ? std::make_shared<std::vector<sui::Value>>(*entry.second)
                                            : std::make_shared<std::vector<sui::Value>>();
        list->push_back(function);
        entry.second = std::move(list);
        break;
      }
      auto it = listeners_.find(name.Handle());
      if (it == listeners_.end() || it->second.second == nullptr) break;
      const std::vector<sui::Value>& old = *it->second.second;
      for (size_t f = 0; f < old.size(); ++f) {
        // Only the first match is removed, so a function registered twice needs two removals.
        if (!SameFunction(old[f], function)) continue;
        auto list = std::make_shared<std::vector<sui::Value>>(old);
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(f));
        it->second.second = std::move(list);
        break;
      }
      break;
    }
    case 4: {
      const sui::Value& nameValue = Arg(params, 0);
      if (!nameValue.IsString() || target_ == nullptr) break;
      UIRef<UIValueArray> list;
      // Only a call with exactly two arguments carries a list; otherwise the event is queued with
      // a null one. A second argument that is not an array gives an empty list instead.
      if (params.argCount == 2) {
        const sui::Value& array = Arg(params, 1);
        const uint32_t count = array.IsArray() ? array.GetArraySize() : 0;
        list = UIValueArray::Create(count);
        for (uint32_t i = 0; list && i < count; ++i) {
          sui::Value element;
          array.GetElement(i, &element);
          list->Append(UIValue::FromKitValue(element));
        }
      }
      target_->QueueGameEvent(oSymbol(oStringA(nameValue.GetString())), std::move(list));
      break;
    }
    case 5: {
      const sui::Value& action = Arg(params, 0);
      if (!action.IsString() || target_ == nullptr) break;
      const sui::Value& data = Arg(params, 1);
      target_->PlaySound(action.GetString(), data.IsString() ? data.GetString() : nullptr);
      break;
    }
    case 7: {
      UIKitSystem* kit = UIKitSystem::Get();
      // The arguments are translated as one array, so the script gets an array back even for a
      // single text.
      UIRef<UIValueArray> args = UIValueArray::FromNativeArguments(params);
      UIValueRef translated = TranslatedValue(args, kit != nullptr ? kit->Translator() : nullptr, 0);
      {
        std::lock_guard<std::mutex> hold(lock_);
        lastTranslation_ = translated;
      }
      SetResult(params, translated);
      break;
    }
    case 10: {
      // The number in the form the option text names.
      UIKitSystem* kit = UIKitSystem::Get();
      IUIServices* services = kit != nullptr ? kit->Services() : nullptr;
      const sui::Value& options = Arg(params, 1);
      // The text is made either way, but the service gets a null pointer when no option was given,
      // which keeps "no option" apart from an empty one.
      const oStringW optionText = options.IsString() ? oStringW::FromUtf8(oStringA(options.GetString())) : oStringW();
      oStringW text;
      if (services == nullptr || params.result == nullptr || params.movie == nullptr ||
          !services->LocaliseNumber(KitValue::ToNumber(Arg(params, 0)), options.IsString() ? &optionText : nullptr,
                                    &text)) {
        break;
      }
      SetResult(params, UIValue::MakeWideString(text));
      break;
    }
    case 11: {
      // The item's object; nothing for a name no item has.
      const sui::Value& nameValue = Arg(params, 0);
      IUIDataProviders* providers = target_ != nullptr ? target_->DataProviders() : nullptr;
      UIItemData item;
      if (!nameValue.IsString() || providers == nullptr || params.result == nullptr || params.movie == nullptr ||
          !providers->DescribeItem(nameValue.GetString(), &item)) {
        break;
      }
      WriteItemDataObject(item, params.movie, params.result);
      break;
    }
    case 12:
    case 13: {
      // The image of a path (or the movie clip of a movie file) into the
      // script's loader; what follows the loader goes along.
      const sui::Value& path = Arg(params, 0);
      if (!path.IsString()) break;
      if (index == 12) {
        images_.LoadImage(params.movie, path.GetString(), Arg(params, 1), Arg(params, 2));
      } else {
        images_.LoadMovie(params.movie, path.GetString(), Arg(params, 1), Arg(params, 2));
      }
      break;
    }
    case 14:
      // What was loaded into each of the loaders given.
      for (uint32_t i = 0; i < params.argCount; ++i) images_.Unload(params.args[i]);
      break;
    case 15: {
      const sui::Value& name = Arg(params, 0);
      // The lookup fills in both names, but only whether it succeeded is answered.
      std::string texture, group;
      if (params.result != nullptr) {
        *params.result = sui::Value(name.IsString() && UIIconData::Find(nullptr, name.GetString(), &texture, &group));
      }
      break;
    }
    case 16:
      // Closes this movie with the arguments (queued like any call).
      if (target_ != nullptr) target_->Close(UIValueArray::FromNativeArguments(params));
      break;
    case 17: {
      const sui::Value& nameValue = Arg(params, 0);
      IUIDataProviders* providers = target_ != nullptr ? target_->DataProviders() : nullptr;
      if (!nameValue.IsString() || providers == nullptr || params.result == nullptr || params.movie == nullptr) break;
      UIValueRef result;
      // When the provider declines, or leaves the result null, the slot stays as it was.
      if (providers->ProvideData(nameValue.GetString(), target_, UIValue::FromKitValue(Arg(params, 1)), &result)) {
        SetResult(params, result);
      }
      break;
    }
    case 18: {
      // The values after the action's name go along.
      const sui::Value& nameValue = Arg(params, 0);
      IUIDataProviders* providers = target_ != nullptr ? target_->DataProviders() : nullptr;
      if (!nameValue.IsString() || providers == nullptr) break;
      const uint32_t count = params.argCount > 1 ? params.argCount - 1 : 0;
      // An action called with its name alone gets an empty array, not a null one.
      UIRef<UIValueArray> values = UIValueArray::Create(count);
      for (uint32_t i = 0; values && i < count; ++i) values->Append(UIValue::FromKitValue(params.args[i + 1]));
      providers->RunAction(nameValue.GetString(), target_, values.Get());
      break;
    }
    case 19:
    case 20:
      if (target_ != nullptr) target_->SetShown(index == 19);
      break;
    case 23: {
      const sui::Value& flagName = Arg(params, 0);
      IUIDataProviders* providers = target_ != nullptr ? target_->DataProviders() : nullptr;
      bool value = false;
      if (!flagName.IsString() || providers == nullptr || params.result == nullptr) break;
      if (providers->OptionFlag(flagName.GetString(), &value)) *params.result = sui::Value(value);
      break;
    }
    case 21:
    case 22: {
      const sui::Value& capturing = Arg(params, 0);
      // Only a real boolean counts: a number such as 1 is ignored, not read as true.
      if (capturing.Type() != sui::kValueBoolean || target_ == nullptr) break;
      if (index == 21) {
        target_->SetCapturingButtons(capturing.GetBool());
      } else {
        target_->SetCapturingMouse(capturing.GetBool());
      }
      break;
    }
    case 24: {
      const sui::Value& nameValue = Arg(params, 0);
      const sui::Value& number = Arg(params, 1);
      if (!nameValue.IsString() || !number.IsNumeric() || target_ == nullptr) break;
      // The number is read with the getter of its stored type, then narrowed to float, so large
      // integers lose precision: 16777217 is kept as 16777216.
      const double value = number.Type() == sui::kValueNumber ? number.GetNumber()
                           : number.Type() == sui::kValueInt  ? number.GetInt()
                                                              : number.GetUInt();
      target_->SetGenericParam(oSymbol(oStringA(nameValue.GetString())), static_cast<float>(value));
      break;
    }
    case 25: {
      const sui::Value& nameValue = Arg(params, 0);
      if (params.result == nullptr) break;
      float value = 0;
      // Null tells the script that the parameter was not found, which 0 could not. A value found
      // is a float widened to double, so a stored 0.1 reads back as about 0.10000000149.
      if (nameValue.IsString() && target_ != nullptr &&
          target_->GetGenericParam(oSymbol(oStringA(nameValue.GetString())), &value)) {
        *params.result = sui::Value(static_cast<double>(value));
      } else {
        *params.result = sui::Value::Null();
      }
      break;
    }
    case 26: {
      const sui::Value& font = Arg(params, 0);
      UIKitSystem* kit = UIKitSystem::Get();
      if (!font.IsString() || params.result == nullptr || params.movie == nullptr) break;
      // Without a kit system the font keeps its own name. CreateString gives the movie its own
      // text, as `mapped` ends with this case.
      const oStringA mapped = kit != nullptr ? kit->GetMappedFontName(font.GetString()) : oStringA(font.GetString());
      params.movie->CreateString(params.result, mapped.Text());
      break;
    }
    case 27:
      InstallNativeInterface(params.movie, params.result);
      break;
    default:  // 6 "PlayNarration", 8 "Assert", 9 "Break" and indices outside 0-27: nothing
      break;
  }
}
