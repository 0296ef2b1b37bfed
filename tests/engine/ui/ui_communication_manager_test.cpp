/*
 * Drives the communication manager's native functions in a real kit movie and checks what reaches
 * the game and what reaches the script. The fixture loads a movie view and the manager into a
 * UIMovieInterface and fetches the native object, on which Call invokes functions by name; Native
 * goes straight to the dispatcher by index. Script functions write their calls into a shared log,
 * which the tests compare as text. Calls from the game are queued in the interface and reach the
 * script in Advance, once the script has said it is ready. Teardown then checks for leftover
 * values and misuse of the kit.
 */
#include "engine/ui/ui_communication_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_item_data.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_script.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"

namespace {

// The kit's system gets its memory from the C heap, so blocks can be freed in any order.
class NativesKitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become 32. The mask works only for alignments that are powers of
    // two.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  // Resizing is always refused with null and the old block stays as it was.
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// A script function: records its calls as "tag(arg, arg)" and may act.
class ScriptFunction final : public sui::FunctionHandler {
 public:
  // The log is borrowed, not owned, and must outlive the function; the fixture's log does.
  ScriptFunction(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void Call(const sui::CallParams& params) override {
    std::string call = tag_ + "(";
    for (uint32_t i = 0; i < params.argCount; ++i) call += (i ? ", " : "") + params.args[i].ToText();
    // The call is logged before onCall runs, so when a listener sends a message itself, the outer
    // call stands before the inner ones.
    log_->push_back(call + ")");
    if (onCall) onCall();
  }
  std::function<void()> onCall;

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

struct SoundLog final : IUIMovieAudio {
  void PostEvent(const oStringA& sound, const oStringA& data) override {
    // An empty data text still leaves the colon, so a sound without data reads "ui_select:".
    posted.push_back(std::string(sound.Text()) + ":" + data.Text());
  }
  std::vector<std::string> posted;
};

class UICommunicationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder goes in before the kit starts and comes out after it has shut down, so misuse
    // during either step is recorded too.
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    definition.name = "StandInHello";
    // The one sound this definition has; the sounds test reaches it under the name "select".
    definition.sounds[19] = "ui_select";
    target = std::make_unique<UIMovieInterface>(1, &definition, 0, &sounds);
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), "natives.suim", sui::LoaderStates{});
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // SetUp gives back its own reference before the assertion below, which could leave the
    // function early.
    def->Release();
    ASSERT_NE(view, nullptr);
    // The movie and the manager are kept as plain pointers, taken before ownership moves into the
    // target. They are good until the target is reset.
    movie = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(target.get());
    bridge = owned.get();
    target->Load(std::move(view), std::move(owned));
    // Index 27 hands out the native object itself. It has no name to invoke it by, so it has to be
    // called by index.
    Native(27, {}, &natives);
    ASSERT_TRUE(natives.IsObject());
  }
  void TearDown() override {
    // The native object belongs to the movie, so this value lets go of it before the target takes
    // the movie down. The pointers in functions own nothing and are just forgotten.
    natives = sui::Value();
    functions.clear();
    // The target goes before the count below, because values still waiting in its queues would
    // otherwise be counted as leaks.
    target.reset();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }
  // A native call by index, as the kit makes it.
  void Native(uint32_t index, std::vector<sui::Value> args, sui::Value* result = nullptr) {
    // Takes the result when the test doesn't ask for one, so that the native always has a place to
    // write to.
    sui::Value ignored;
    // The last member carries the index once more, stored as a pointer, beside the one passed to
    // DispatchNativeCall.
    sui::CallParams params{movie,
                           sui::Value(),
                           args.data(),
                           static_cast<uint32_t>(args.size()),
                           result != nullptr ? result : &ignored,
                           reinterpret_cast<void*>(uintptr_t{index})};
    bridge->DispatchNativeCall(index, params);
  }
  // A call through the native object, as the script makes it.
  void Call(const char* name, std::vector<sui::Value> args, sui::Value* result = nullptr) {
    sui::Value ignored;
    // ASSERT_TRUE leaves only this helper when it fails. The test goes on after it and may then
    // report further failures.
    ASSERT_TRUE(
        natives.Invoke(name, result != nullptr ? result : &ignored, args.data(), static_cast<uint32_t>(args.size())))
        << name;
  }
  // Makes a new closure at each call, so two functions with the same tag are still different
  // listeners. The handler given back is borrowed and lives only as long as its closure does.
  sui::Value Function(const std::string& tag, ScriptFunction** handler = nullptr) {
    auto* f = new ScriptFunction(&log, tag);
    functions.push_back(f);
    sui::Value value;
    movie->CreateFunction(&value, f);
    f->Release();  // the closure keeps it
    if (handler != nullptr) *handler = f;
    return value;
  }
  sui::Value Text(const char* text) { return sui::Value::MakeString(text); }

  sui::Recorder recorder;
  NativesKitAllocator allocator;
  UIMovieDefinition definition;
  SoundLog sounds;
  // Declared after the definition and the sounds, whose addresses it is given. Members are
  // destroyed in reverse order, so both outlive it even if SetUp stops halfway.
  std::unique_ptr<UIMovieInterface> target;
  sui::Movie* movie = nullptr;
  UICommunicationManager* bridge = nullptr;
  sui::Value natives;
  std::vector<ScriptFunction*> functions;
  std::vector<std::string> log;
};

TEST_F(UICommunicationManagerTest, TheNativeObjectCarriesEveryNative) {
  // Walks the manager's own name table, so a native added there is checked here without a change
  // to the test.
  for (uint32_t i = 0; i < UICommunicationManager::kNativeCount; ++i) {
    sui::Value member;
    EXPECT_TRUE(natives.GetMember(UICommunicationManager::NativeName(i), &member)) << i;
    EXPECT_TRUE(member.IsClosure()) << i;
  }
  EXPECT_EQ(UICommunicationManager::NativeName(27), nullptr);
}

TEST_F(UICommunicationManagerTest, ListenersHearMessagesInRegistrationOrder) {
  ScriptFunction* first = nullptr;
  const sui::Value a = Function("a", &first), b = Function("b");
  std::string during;
  // The message name is read while the listener runs, because it is empty again once HandleMessage
  // has returned.
  first->onCall = [&] { during = bridge->CurrentMessage().Text(); };
  Call("AddListener", {Text("Ping"), a});
  Call("AddListener", {Text("Ping"), b});
  Call("AddListener", {Text("Ping"), a});  // twice: called twice
  EXPECT_EQ(bridge->ListenerCount("Ping"), 3u);
  // The message name selects the listeners and is not passed on to them: they get 5 and "x" only.
  Call("HandleMessage", {Text("Ping"), sui::Value(int32_t{5}), Text("x")});
  EXPECT_EQ(log, (std::vector<std::string>{"a(5, \"x\")", "b(5, \"x\")", "a(5, \"x\")"}));
  EXPECT_EQ(during, "Ping");
  EXPECT_TRUE(bridge->CurrentMessage().IsEmpty());

  log.clear();
  // The list is a, b, a. Taking out the first a leaves b, a, which is the order the next message
  // is heard in.
  Call("RemoveListener", {Text("Ping"), a});  // the first registration only
  // This closure was never registered, so nothing matches and nothing is removed. The same goes
  // for a message name without listeners.
  Call("RemoveListener", {Text("Ping"), Function("stranger")});
  Call("RemoveListener", {Text("Nobody"), a});
  Call("HandleMessage", {Text("Ping")});
  EXPECT_EQ(log, (std::vector<std::string>{"b()", "a()"}));
  log.clear();
  Call("HandleMessage", {Text("Nobody")});
  EXPECT_TRUE(log.empty());
}

TEST_F(UICommunicationManagerTest, GameCallsReachTheScriptOnceItSaysItIsReady) {
  const sui::Value title = Function("title");
  // HasMember follows the listeners: "SetTitle" is unknown until a script function is registered
  // for it.
  EXPECT_FALSE(target->HasMember(oSymbol(oStringA("SetTitle"))));
  Call("AddListener", {Text("SetTitle"), title});
  EXPECT_TRUE(target->HasMember(oSymbol(oStringA("SetTitle"))));
  target->Open();
  UIRef<UIValueObject> data = UIValueObject::Create();
  data->Set(oStringA("text"), UIValue::MakeText("Hello"));
  UIRef<UIValueArray> args = UIValueArray::Create(1);
  args->Append(data);
  // The call is only queued here. Two advances with the movie open don't deliver it, because the
  // script has not yet said that it is ready.
  target->Invoke("SetTitle", std::move(args));
  target->Advance(0.01f);
  target->Advance(0.01f);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(target->IsReadyForInvokes());
  Call("SetReadyForInvokes", {});
  EXPECT_TRUE(target->IsReadyForInvokes());
  target->Advance(0.01f);
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the text
  // and leaves open how the object is written after it.
  EXPECT_EQ(log[0].rfind("title([object", 0), 0u) << log[0];
}

TEST_F(UICommunicationManagerTest, EventsToTheGameTakeTheirArgumentListFromExactlyTwoArguments) {
  struct Case {
    const char* what;
    // A function rather than a finished list, so the kit values are made when the case runs and
    // are gone again after the call.
    std::function<std::vector<sui::Value>()> args;
    int listLength;  // -1: no list; -2: nothing posted
  };
  const Case cases[] = {
      {"name only", [&] { return std::vector<sui::Value>{Text("Shown")}; }, -1},
      {"name and array",
       [&] {
         sui::Value array;
         movie->CreateArray(&array);
         array.PushBack(sui::Value(int32_t{1}));
         array.PushBack(Text("two"));
         return std::vector<sui::Value>{Text("Shown"), array};
       },
       2},
      {"name and a number",
       [&] {
         return std::vector<sui::Value>{Text("Shown"), sui::Value(1.0)};
       },
       0},
      {"three arguments",
       [&] {
         return std::vector<sui::Value>{Text("Shown"), sui::Value(1.0), sui::Value(2.0)};
       },
       -1},
      {"no name", [&] { return std::vector<sui::Value>{sui::Value(1.0)}; }, -2},
      {"nothing", [&] { return std::vector<sui::Value>{}; }, -2},
  };
  struct Screen final : UIInterfaceListener {
    // The handler is static and gets the listener back as an untyped owner pointer, which OnShown
    // casts to Screen.
    Screen() { table.Register("Shown", &Screen::OnShown); }
    const UIHandlerTable* Handlers() const override { return &table; }
    static void OnShown(void* owner, const UIValueRef& value) {
      auto* self = static_cast<Screen*>(owner);
      // A missing list and an empty one are told apart: null gives -1, an empty array 0. A second
      // argument that is no array, such as 1.0, arrives as an empty list, while three arguments
      // give no list.
      self->lengths.push_back(value ? static_cast<int>(value->AsArray()->Count()) : -1);
      if (value && value->AsArray()->Count() == 2) self->second = value->AsArray()->At(1)->AsStringA().Text();
    }
    UIHandlerTable table;
    std::vector<int> lengths;
    std::string second;
  } screen;
  target->AttachListener(&screen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen.lengths.clear();
    Call("SendEventToGame", c.args());
    // SendEventToGame only queues the event, and the handler runs here. Each case delivers its own
    // event, so one left over would show up in the next case.
    target->DeliverGameEvents();
    if (c.listLength == -2) {
      EXPECT_TRUE(screen.lengths.empty());
    } else {
      EXPECT_EQ(screen.lengths, std::vector<int>{c.listLength});
    }
  }
  EXPECT_EQ(screen.second, "two");
  // The screen is a local of this test and the target outlives it, so it has to be detached before
  // the test ends.
  target->DetachListener(&screen);
}

TEST_F(UICommunicationManagerTest, BadCallsDoNothingAndSelfCallsStopAtDepth32) {
  // Unknown indices and missing arguments.
  Native(99, {Text("x")});
  Native(28, {});
  Native(2, {});                                // AddListener without arguments
  Native(2, {Text("Ping")});                    // without the function
  Native(2, {sui::Value(1.0), Function("f")});  // a name that is not a text
  Native(0, {});                                // HandleMessage without a name
  Native(4, {});
  Native(24, {Text("Speed")});  // SetGenericParam without the number
  // Index 2 was called three times, each time with something missing or of the wrong type, and
  // none of the calls registered a listener.
  EXPECT_EQ(bridge->ListenerCount("Ping"), 0u);
  // The null pointer means that only the presence of the parameter is asked for, not its value.
  EXPECT_FALSE(target->GetGenericParam(oSymbol(oStringA("Speed")), nullptr));
  EXPECT_EQ(target->QueuedGameEvents(), 0u);

  // A listener that sends its own message again.
  ScriptFunction* echo = nullptr;
  const sui::Value f = Function("echo", &echo);
  // (The native is called directly so that only the listener calls count
  // against the kit's own nesting bound.)
  echo->onCall = [&] { Native(0, {Text("Echo")}); };
  Call("AddListener", {Text("Echo"), f});
  Call("HandleMessage", {Text("Echo")});
  EXPECT_EQ(log.size(), UICommunicationManager::kMaxMessageDepth);
  EXPECT_EQ(bridge->DepthReports(), 1u);
  EXPECT_TRUE(bridge->CurrentMessage().IsEmpty());
  // The second run reaches the full depth again, which shows that the depth count went back to
  // zero after the first.
  log.clear();
  Call("HandleMessage", {Text("Echo")});  // works again, reported once only
  EXPECT_EQ(log.size(), UICommunicationManager::kMaxMessageDepth);
}

TEST_F(UICommunicationManagerTest, ParametersShownStateAndSounds) {
  sui::Value result;
  Call("GetGenericParam", {Text("Speed")}, &result);
  // A parameter that was never set reads as null, not as undefined.
  EXPECT_TRUE(result.IsNull());
  Call("SetGenericParam", {Text("Speed"), sui::Value(0.1)});
  Call("GetGenericParam", {Text("Speed")}, &result);
  // The parameter is stored as a float, so 0.1 comes back as about 0.1000000015. A comparison with
  // the double 0.1 would fail; 3 is exact in both.
  EXPECT_EQ(result.GetNumber(), static_cast<double>(0.1f));
  Call("SetGenericParam", {Text("Count"), sui::Value(int32_t{3})});
  Call("GetGenericParam", {Text("Count")}, &result);
  EXPECT_EQ(result.GetNumber(), 3.0);

  Call("UIOpened", {});
  EXPECT_TRUE(target->IsShown());
  Call("UIClosed", {});
  EXPECT_FALSE(target->IsShown());

  Call("PlaySound", {Text("select"), Text("row")});
  Call("PlaySound", {Text("select")});
  Call("PlaySound", {sui::Value(1.0)});  // not a text: nothing
  // Narration posts nothing here, even with a sound name that exists. The two texts expected below
  // come from the first two calls.
  Call("PlayNarration", {Text("select")});
  target->EndFrame();
  EXPECT_EQ(sounds.posted, (std::vector<std::string>{"ui_select:row", "ui_select:"}));
}

TEST_F(UICommunicationManagerTest, DataProvidersAndCaptureFollowTheirArguments) {
  // Answers two data names, one option and any action. Returning false means not answered, and the
  // script's result then stays undefined.
  struct Providers final : IUIDataProviders {
    bool ProvideData(const char* name, UIMovieInterface*, const UIValueRef& value, UIValueRef* result) override {
      if (std::string(name) == "DragThreshold") {
        *result = UIValue::MakeNumber(4.0);
        return true;
      }
      if (std::string(name) == "Echo") {
        *result = value;
        return true;
      }
      return false;
    }
    bool OptionFlag(const char* name, bool* value) override {
      if (std::string(name) != "DisableGuiEffects") return false;
      *value = true;
      return true;
    }
    bool RunAction(const char* name, UIMovieInterface*, const UIValueArray* values) override {
      std::string run = name;
      // The list may be null when an action has no further values, and a single value may be null
      // as well. "Jump" with "high" and "far" is recorded as "Jump high far", "Sit" alone as
      // "Sit".
      for (uint32_t i = 0; values != nullptr && i < values->Count(); ++i) {
        UIValueRef v = values->At(i);
        run += " " + std::string(v ? v->AsStringA().Text() : "null");
      }
      actions.push_back(run);
      return true;
    }
    std::vector<std::string> actions;
  } providers;
  struct Case {
    const char* what;
    std::vector<sui::Value> args;
    bool withProviders;
    const char* result;  // the result's text form
  };
  const Case cases[] = {
      {"drag threshold", {Text("DragThreshold")}, true, "4"},
      {"the value passed along", {Text("Echo"), sui::Value(int32_t{7})}, true, "7"},
      {"unknown provider", {Text("Nobody")}, true, "undefined"},
      {"name not a text", {sui::Value(1.0)}, true, "undefined"},
      {"no providers", {Text("DragThreshold")}, false, "undefined"},
      {"a text passed along", {Text("Echo"), Text("seven")}, true, "u\"seven\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, since one case in the middle runs without providers and the next
    // needs them again.
    target->SetDataProviders(c.withProviders ? &providers : nullptr);
    sui::Value result;
    Call("GetData", c.args, &result);
    EXPECT_EQ(result.ToText(), c.result);
    // A text answer is the script's own string, not one pointing into the
    // provider's value, which goes when the call returns.
    if (result.IsString()) {
      EXPECT_TRUE(result.IsManaged());
    }
  }
  {
    target->SetDataProviders(&providers);
    // Both start undefined, so a flag that is still undefined afterwards was not written to.
    sui::Value flag, other;
    Call("OptionsFlag", {Text("DisableGuiEffects")}, &flag);
    Call("OptionsFlag", {Text("Bloom")}, &other);  // not answered: unset
    EXPECT_EQ(flag.ToText(), "true");
    EXPECT_TRUE(other.IsUndefined());
    // "DoAction": the name, then every further value; a name that is not a
    // text runs nothing.
    Call("DoAction", {Text("Jump"), Text("high"), Text("far")});
    Call("DoAction", {Text("Sit")});
    Call("DoAction", {sui::Value(2.0), Text("ignored")});
    EXPECT_EQ(providers.actions, (std::vector<std::string>{"Jump high far", "Sit"}));
  }
  // The providers are a local of this test, so the target must let go of them before it ends.
  target->SetDataProviders(nullptr);
  Call("DoAction", {Text("Jump")});  // no providers: nothing

  UIInputRouting routing;
  target->SetInputRouting(&routing);
  target->Open();
  Call("CapturingButtons", {sui::Value(true)});
  Call("CapturingMouse", {sui::Value(int32_t{1})});  // not a Boolean: nothing
  // The buttons act on the navigation source and the mouse on the pointer source, each by itself.
  // The 1 passed for the mouse was not taken as true.
  EXPECT_TRUE(routing.navigation.Exclusive(target.get()));
  EXPECT_FALSE(routing.pointer.Exclusive(target.get()));
  Call("CapturingMouse", {sui::Value(true)});
  Call("CapturingButtons", {sui::Value(false)});
  EXPECT_TRUE(routing.pointer.Exclusive(target.get()));
  EXPECT_FALSE(routing.navigation.Exclusive(target.get()));
  // The routing is a local too: the target is taken out of it while it still exists, and then its
  // pointer is cleared.
  routing.Withdraw(target.get());
  target->SetInputRouting(nullptr);
}

// "GetDatabaseItemData": an object with a member for each figure the item
// has, nothing for a name no item has.
TEST_F(UICommunicationManagerTest, ItemObjectsCarryOnlyWhatTheItemHas) {
  // Fills in a few figures per item and leaves the others at their defaults, which then must not
  // appear as members of the script's object.
  struct Items final : IUIDataProviders {
    bool ProvideData(const char*, UIMovieInterface*, const UIValueRef&, UIValueRef*) override { return false; }
    bool DescribeItem(const char* name, UIItemData* out) override {
      const std::string n = name;
      if (n == "Gold") {
        out->name = "$Gold_name;";
        out->longName = "$Gold_longname;";
        out->info = "$Gold_info;";
        // One category gives three members: "Metals" becomes the name "$Metals_name;", the icon
        // "Metals" and the abbreviation "$Metals_abbrev;".
        out->marketCategory = "Metals";
        out->basePrice = 9401;
        out->mass = 1.0;
        return true;
      }
      if (n == "Int_PowerPlant_Size2") {
        out->name = "$Int_PowerPlant_Size2_name;";
        out->moduleSize = 2;
        out->moduleClass = 5;
        // A mode of -1 is a figure like any other and is passed on as weaponMode=-1. Gold leaves
        // the mode unset and gets no such member, so -1 must not be used to mean absent.
        out->weaponMode = -1;
        out->mass = 2.5;
        return true;
      }
      if (n == "Hpt_PulseLaser") {
        out->name = "$Hpt_PulseLaser_name;";
        out->modulePowerConsumption = 0.39;
        out->weaponMode = 1;
        return true;
      }
      return false;
    }
  } items;
  // The members are asked for in this order, so the expected texts must follow it too. A member
  // under a name not listed here would go unnoticed.
  const char* const members[] = {
      "name",      "longName",   "info",        "marketCategoryName",     "marketCategoryIcon", "marketCategoryAbbrev",
      "basePrice", "moduleSize", "moduleClass", "modulePowerConsumption", "weaponMode",         "moduleMass"};
  struct Case {
    const char* item;
    std::vector<std::string> expected;  // "member=text" in the order above (texts quoted)
  };
  const Case cases[] = {
      {"Gold",
       {R"(name="$Gold_name;")", R"(longName="$Gold_longname;")", R"(info="$Gold_info;")",
        R"(marketCategoryName="$Metals_name;")", R"(marketCategoryIcon="Metals")",
        R"(marketCategoryAbbrev="$Metals_abbrev;")", "basePrice=9401", "moduleMass=1"}},
      {"Int_PowerPlant_Size2",
       {R"(name="$Int_PowerPlant_Size2_name;")", "moduleSize=2", "moduleClass=5", "weaponMode=-1", "moduleMass=2.5"}},
      {"Hpt_PulseLaser", {R"(name="$Hpt_PulseLaser_name;")", "modulePowerConsumption=0.39", "weaponMode=1"}},
  };
  target->SetDataProviders(&items);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    sui::Value result;
    Call("GetDatabaseItemData", {Text(c.item)}, &result);
    ASSERT_TRUE(result.IsObject());
    std::vector<std::string> found;
    for (const char* member : members) {
      sui::Value value;
      // A member that exists but is undefined counts as absent.
      if (result.GetMember(member, &value) && !value.IsUndefined()) found.push_back(member + ("=" + value.ToText()));
    }
    EXPECT_EQ(found, c.expected);
  }
  // The text form can't tell an integer from a number, as 1.0 is also written "1" in moduleMass,
  // so the type of the mode is checked separately.
  sui::Value weapon;
  Call("GetDatabaseItemData", {Text("Hpt_PulseLaser")}, &weapon);
  sui::Value mode;
  ASSERT_TRUE(weapon.GetMember("weaponMode", &mode));
  EXPECT_EQ(mode.Type(), sui::kValueInt);
  // No item, a name that is not a text, no providers: the result stays.
  for (bool withItems : {true, false}) {
    target->SetDataProviders(withItems ? &items : nullptr);
    // New values for each round, so a result written in the first round can't hide in the second.
    sui::Value none, number;
    Call("GetDatabaseItemData", {Text("Unobtainium")}, &none);
    Call("GetDatabaseItemData", {sui::Value(3.0)}, &number);
    EXPECT_TRUE(none.IsUndefined());
    EXPECT_TRUE(number.IsUndefined());
  }
  target->SetDataProviders(nullptr);
}

TEST_F(UICommunicationManagerTest, CallsOfManyArgumentsArriveWhole) {
  // Far more arguments than any first buffer would hold.
  Call("AddListener", {Text("SetRows"), Function("rows")});
  Call("SetReadyForInvokes", {});
  target->Open();
  target->Advance(0.01f);
  target->Advance(0.01f);
  // 0 and 1 are the smallest lists, 20 and 21 lie next to each other, and 45 is well beyond them.
  // Each call is queued, and the values count up from 0 so that a lost or swapped one can be seen.
  for (uint32_t count : {0u, 1u, 20u, 21u, 45u}) {
    UIRef<UIValueArray> args = UIValueArray::Create(count);
    for (uint32_t i = 0; i < count; ++i) args->Append(UIValue::MakeInt(static_cast<int32_t>(i)));
    target->Invoke("SetRows", std::move(args));
  }
  log.clear();
  // One advance delivers the five queued calls in the order they were made, so log[3] is the one
  // with 21 arguments and log[4] the one with 45.
  target->Advance(0.01f);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "rows()");
  EXPECT_EQ(log[1], "rows(0)");
  EXPECT_EQ(log[4].substr(log[4].size() - 7), "43, 44)");
  // Commas stand only between arguments: 45 arguments have 44 commas and 21 have 20.
  EXPECT_EQ(std::count(log[4].begin(), log[4].end(), ','), 44);
  EXPECT_EQ(std::count(log[3].begin(), log[3].end(), ','), 20);
}

TEST_F(UICommunicationManagerTest, CloseMovieClosesWithItsArguments) {
  const sui::Value close = Function("close");
  Call("AddListener", {Text("Close"), close});
  Call("SetReadyForInvokes", {});
  Call("CloseMovie", {});  // not open: nothing
  EXPECT_EQ(target->RunListLength(), 0u);
  target->Open();
  target->Advance(0.01f);
  target->Advance(0.01f);
  // The target counts as closed at once, while the script hears "Close" at the next advance, with
  // both arguments passed on.
  Call("CloseMovie", {Text("fade"), sui::Value(int32_t{2})});
  EXPECT_FALSE(target->IsOpen());
  target->Advance(0.01f);  // the "Close" call was queued while still open
  EXPECT_EQ(log, (std::vector<std::string>{"close(u\"fade\", 2)"}));
}

TEST_F(UICommunicationManagerTest, TheScriptFindsTheNativesThroughItsFactory) {
  // A movie whose every frame asks its factory for the manager and says it
  // is ready: f = getDefinitionByName(...); n = f.instance.getCommunicationManagerObject();
  // n.SetReadyForInvokes().
  sui::MovieData d;
  d.width = d.height = 16;
  d.frameCount = 1;
  sui::ScriptBuilder s(&d);
  const uint32_t onFrame = s.Begin("onFrame", 1, 3);
  // Register 1 holds the factory class first and is then overwritten with its instance; register 2
  // holds the manager object. The names looked up here must match the classes declared further
  // down.
  s.Call(1, sui::Operand::Path("flash.utils.getDefinitionByName"), "",
         {sui::Operand::String("core.managers.CommunicationManagerFactory")});
  s.Get(1, sui::Operand::Reg(1), "instance");
  s.Call(2, sui::Operand::Reg(1), "getCommunicationManagerObject");
  s.Call(0, sui::Operand::Reg(2), "SetReadyForInvokes");
  const uint32_t init = s.Begin("init", 0, 1);
  // The init function runs as a frame action and hooks onFrame to the root's enterFrame, so the
  // lookup happens when a frame is played.
  s.AddListener(sui::Operand::Path("_root"), "enterFrame", onFrame);
  s.FrameAction(init);
  s.Class("core.managers.CommunicationManagerFactory", true);
  s.Class("core.managers.CommunicationManager");
  // The same size but without scripts or classes, so there is no factory to install the natives
  // in.
  sui::MovieData plain;
  plain.width = plain.height = 16;

  struct Case {
    const char* what;
    sui::MovieData* data;
    bool installs;
  };
  const Case cases[] = {{"movie with the factory", &d, true}, {"movie without it", &plain, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(*c.data, "factory.suim", states);
    // A fresh interface for each case, so one that became ready in the first can't make the second
    // look ready.
    UIMovieInterface other(2, &definition, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    ASSERT_NE(view, nullptr);
    sui::Movie* kit = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(&other);
    UICommunicationManager* manager = owned.get();
    other.Load(std::move(view), std::move(owned));
    // Initialise tells whether the movie had the factory and the natives were put into it. A movie
    // without it is no error, it just never becomes ready.
    EXPECT_EQ(manager->Initialise(kit), c.installs);
    // One frame is enough for the script to find the manager and call it; the interface has not
    // been opened.
    other.Advance(1 / 60.0f);
    EXPECT_EQ(other.IsReadyForInvokes(), c.installs);
    other.Unload();
  }
}

TEST_F(UICommunicationManagerTest, ItsAdvanceTellsNameListenersOnceTheNamedResourceIsReady) {
  struct Waiting final : UINamePoller::Listener {
    void OnNameReady(const oSymbol& name) override { told.push_back(name.Text()); }
    std::vector<std::string> told;
  } waiting;
  UINamedResourceRegistry registry;
  target->SetResourceRegistry(&registry);
  const oSymbol other{oStringA("OtherMovie")};
  // The manager looks names up in the registry that was given to the target, so this has to be set
  // before the advances.
  bridge->NamePoller().Register(other, &waiting);
  // Three steps of 0.03 seconds, 0.09 in all, run before and after publishing, so the same time
  // passes with and without the resource.
  for (int i = 0; i < 3; ++i) bridge->Advance(0.03f);
  EXPECT_TRUE(waiting.told.empty());
  // The name is published with null, and that is enough for its listeners to be told.
  registry.Publish(other, nullptr);
  for (int i = 0; i < 3; ++i) bridge->Advance(0.03f);
  // Told once, although the manager advanced three times after the name was published.
  EXPECT_EQ(waiting.told, std::vector<std::string>{"OtherMovie"});
  // The listener and the registry are locals of this test, so both are taken out before they go.
  bridge->NamePoller().Unregister(other, &waiting);
  target->SetResourceRegistry(nullptr);
}

}  // namespace
