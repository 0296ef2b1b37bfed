/*
 * Drives a movie interface through opening, calls, frames, pauses, viewports and unloading, with a
 * recording bridge in place of the script. A call made with Invoke is queued as a pooled request
 * and reaches the bridge in a later Advance, once the movie has advanced before and the bridge
 * says it is ready. That is why many tests advance twice, clear the recorded calls and only then
 * start on their subject. Game events and sounds take separate queues, emptied by
 * DeliverGameEvents and EndFrame. The last fixture adds a log file to the same setup and compares
 * its lines.
 */
#include "engine/ui/ui_movie_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/ui_comms_channels.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_named_resources.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/file/file_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"

namespace {

class InterfaceKitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become (20 + 15) & ~15 = 32. The mask works for powers of two.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  // Hands back no block, so code running on this allocator cannot grow a block through Realloc.
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// A movie's bridge that records what reaches the script.
class RecordingBridge final : public UICommunicationBridge {
 public:
  // The vector is borrowed and must outlive the bridge, which the movie owns after loading.
  explicit RecordingBridge(std::vector<std::string>* calls) : calls_(calls) {}
  bool IsReadyForInvokes() const override { return ready; }
  // Deliver does not consult this answer, so names such as "SetStatus" are recorded although
  // HasMember denies them.
  bool HasMember(const oSymbol& name) const override { return std::string(name.Text()) == "SetTitle"; }
  // Writes a call as its name with the arguments in parentheses, for example
  // "OnInputButton(Select,buttonDown)". A call with a null or empty argument array is the bare
  // name, as in "Open", and a null argument is written as "null".
  void Deliver(const oSymbol& name, const UIValueArray* arguments) override {
    std::string call = name.Text();
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      UIValueRef v = arguments->At(i);
      std::string text = !v                          ? "null"
                         : v->Type() == kUIValueBool ? (v->AsBool() ? "true" : "false")
                                                     : v->AsStringA().Text();
      call += std::string(i ? "," : "(") + text;
    }
    if (arguments != nullptr && arguments->Count() > 0) call += ")";
    calls_->push_back(call);
    // The hooks run after the call has been recorded, so a hook that makes new calls finds the
    // current one already in the list. onArguments comes first and onDeliver second.
    if (onArguments) onArguments(name.Text(), arguments);
    if (onDeliver) onDeliver();
  }
  // Starts out false, so queued calls stay where they are until a test sets it.
  bool ready = false;
  std::function<void()> onDeliver;
  // Tests leave lambdas here that capture their locals by reference, and the bridge outlives the
  // test body. Nothing may therefore be delivered between the end of the body and the destruction
  // of the movie.
  std::function<void(const std::string&, const UIValueArray*)> onArguments;

 private:
  std::vector<std::string>* calls_;
};

struct RecordingAudio final : IUIMovieAudio {
  // The colon is written even when there is no data, so a sound played with null data reads
  // "ui_blip:".
  void PostEvent(const oStringA& sound, const oStringA& data) override {
    posted.push_back(std::string(sound.Text()) + ":" + data.Text());
  }
  std::vector<std::string> posted;
};

UIRef<UIValueArray> TextArgs(std::initializer_list<const char*> texts) {
  UIRef<UIValueArray> args = UIValueArray::Create(static_cast<uint32_t>(texts.size()));
  for (const char* t : texts) args->Append(UIValue::MakeText(t));
  return args;
}

class UIMovieInterfaceTest : public ::testing::Test {
 protected:
  // The recorder goes in first so that it also watches the kit start. The symbol table, the kit
  // and the value pool follow, and all of them must be up before a test makes an interface or a
  // value.
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    definition.name = "StandInHello";
    definition.lists[UIMovieDefinition::kSuppressedNames] = {"SetTime"};
    definition.lists[UIMovieDefinition::kCoalescedNames] = {"SetStatus"};
    definition.sounds[19] = "ui_select";
    // This position has no event name, so its sound is found under the sound's own name instead.
    definition.sounds[16] = "ui_further";
    // "Select" differs from the event name "select" in case on purpose: the lookup ignores case,
    // and this pair takes the place of the earlier sound.
    definition.extraSounds = {{"blip", "ui_blip"}, {"Select", "ui_select_2"}};
  }
  void TearDown() override {
    // The movie goes first because its queues may still hold values, which would otherwise count
    // as live in the next check and outlast their pool.
    movie.reset();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    // Asked after the kit has shut down, so violations during the shutdown count as well. The
    // recorder is uninstalled last, before the fixture destroys it.
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }
  // The interface with a loaded one-frame movie and a recording bridge.
  void Make(bool load = true) {
    // The interface gets the address of the definition, so a test that wants other flags sets them
    // before calling Make. When a movie exists already, the new one is built before the assignment
    // destroys the old one.
    movie = std::make_unique<UIMovieInterface>(7, &definition, 0, &audio);
    if (!load) return;
    sui::MovieData data;
    data.width = 64;
    data.height = 32;
    auto* def = new sui::MovieDef(std::move(data), "hello.suim", sui::LoaderStates{});
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up the reference held since construction; the view keeps the definition alive from
    // here. Doing this ahead of the null check releases it even when no view was made.
    def->Release();
    // A failed ASSERT leaves Make but not the test that called it, so bridge would then keep its
    // earlier value.
    ASSERT_NE(view, nullptr);
    auto owned = std::make_unique<RecordingBridge>(&calls);
    // The raw pointer has to be taken before the bridge is moved into the movie. It is borrowed
    // from then on and must not be used once that movie is gone.
    bridge = owned.get();
    movie->Load(std::move(view), std::move(owned));
  }

  sui::Recorder recorder;
  InterfaceKitAllocator allocator;
  UIMovieDefinition definition;
  RecordingAudio audio;
  std::vector<std::string> calls;
  RecordingBridge* bridge = nullptr;
  // Declared last so that it is destroyed first, while the definition, audio and call list it
  // refers to still exist.
  std::unique_ptr<UIMovieInterface> movie;
};

TEST_F(UIMovieInterfaceTest, CallsWaitUntilTheMovieIsReadyAndArriveInOrder) {
  Make();
  EXPECT_STREQ(movie->DebugName().Text(), "Movie 'StandInHello'");
  EXPECT_FALSE(movie->Invoke("SetTitle", TextArgs({"dropped"})));  // not open yet
  // A call refused because the movie is closed leaves no request checked out of the pool.
  EXPECT_EQ(movie->Pool().FreeCount(), UIRequestPool::kPrebuilt);
  EXPECT_TRUE(movie->Open());
  EXPECT_FALSE(movie->Open());  // "Open" once
  EXPECT_TRUE(movie->Invoke("SetTitle", TextArgs({"Hello"})));
  EXPECT_TRUE(movie->Invoke("SetTitle", TextArgs({"again"})));
  // Advanced but not ready, then ready but the flush waits for the next
  // advance after the first: nothing arrives before both.
  movie->Advance(1 / 60.0f);
  EXPECT_TRUE(calls.empty());
  bridge->ready = true;
  movie->Advance(1 / 60.0f);
  // "Open" is itself a queued call, made by Open(), which is why it comes ahead of the titles.
  EXPECT_EQ(calls, (std::vector<std::string>{"Open", "SetTitle(Hello)", "SetTitle(again)"}));
  EXPECT_EQ(movie->RunListLength(), 0u);
  EXPECT_EQ(movie->Pool().FreeCount(), UIRequestPool::kPrebuilt);

  // Close while open is queued like any call; a second Close does nothing.
  EXPECT_TRUE(movie->Close(TextArgs({"why"})));
  EXPECT_FALSE(movie->Close(TextArgs({"twice"})));
  // The state changes as soon as Close is called, although the script hears of it at the next
  // advance. The second Close is refused for that reason.
  EXPECT_FALSE(movie->IsOpen());
  movie->Advance(1 / 60.0f);
  EXPECT_EQ(calls.back(), "Close(why)");
  // Three calls from the first flush and one Close; the refused second Close queued nothing.
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(UIMovieInterfaceTest, DispatchRulesForSuppressedCoalescedAndPlainNames) {
  struct Case {
    const char* what;
    bool pause;
    std::vector<const char*> sent;  // method and one text argument: "Name=arg"
    std::vector<std::string> delivered;
  };
  const Case cases[] = {
      {"plain names all arrive", false, {"SetTitle=a", "SetTitle=b"}, {"SetTitle(a)", "SetTitle(b)"}},
      {"coalesced names keep the newest",
       false,
       {"SetStatus=a", "SetTitle=x", "SetStatus=b"},
       {"SetTitle(x)", "SetStatus(b)"}},
      {"suppressed names are dropped while a pause is requested", true, {"SetTime=1", "SetTitle=t"}, {"SetTitle(t)"}},
      {"suppressed names arrive without a pause", false, {"SetTime=1"}, {"SetTime(1)"}},
  };
  // A coalesced call does not take over the place of the older one. With SetStatus=a, SetTitle=x,
  // SetStatus=b, the first status is removed and the new one joins at the end, so the title
  // arrives before "b".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    Make();
    movie->Open();
    bridge->ready = true;
    movie->Advance(0.01f);  // advanced once
    movie->Advance(0.01f);  // "Open" delivered
    calls.clear();
    // Suppression is decided when Invoke is called and not at delivery: the pause is lifted again
    // before the advance, yet the "SetTime" sent under it does not arrive.
    movie->SetPauseRequested(c.pause);
    for (const char* s : c.sent) {
      const std::string text(s);
      const size_t eq = text.find('=');
      // Invoke returns true for a suppressed call as well, so its result does not tell whether the
      // call will be delivered.
      EXPECT_TRUE(movie->Invoke(text.substr(0, eq).c_str(), TextArgs({text.substr(eq + 1).c_str()})));
    }
    movie->SetPauseRequested(false);
    movie->Advance(0.01f);  // the pause is lifted first: this advance delivers
    EXPECT_EQ(calls, c.delivered);
  }
}

TEST_F(UIMovieInterfaceTest, QueueOverItsLimitSaysSoButKeepsEveryCall) {
  Make();
  movie->Open();  // "Open" is the first queued request
  std::vector<bool> results;
  for (int i = 0; i < 31; ++i) results.push_back(movie->Invoke("SetTitle", TextArgs({std::to_string(i).c_str()})));
  // Request 29 makes the list 30 long (with "Open"): false from there on.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(results[i], i < 28) << i;
  // "Open" and the 31 titles are all there, so a false result means that the list has reached its
  // limit and not that the call was lost. The first false comes at i = 28, when "Open" and 29
  // titles make 30.
  EXPECT_EQ(movie->RunListLength(), 32u);
  EXPECT_EQ(movie->Pool().FreeCount(), 0u);
  // 32 requests are out at once and the pool has 30 ready made, so the last two come from the
  // heap.
  EXPECT_EQ(movie->Pool().OverflowCount(), 2u);
  bridge->ready = true;
  // This advance delivers nothing, because the flush requires an earlier advance. The whole queue
  // goes out in the next one.
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  ASSERT_EQ(calls.size(), 32u);
  // "Open" takes index 0, which moves each title up by one.
  EXPECT_EQ(calls[31], "SetTitle(30)");
  // Heap requests are destroyed on their way back; the pool is whole again.
  EXPECT_EQ(movie->Pool().OverflowCount(), 0u);
  EXPECT_EQ(movie->Pool().FreeCount(), UIRequestPool::kPrebuilt);
}

TEST_F(UIMovieInterfaceTest, CallsMadeDuringTheFlushWaitForTheNextFrame) {
  Make();
  movie->Open();
  bridge->ready = true;
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  calls.clear();
  movie->Invoke("SetStatus", TextArgs({"first"}));
  bool once = false;
  bridge->onDeliver = [&] {
    // The call queued here runs this hook again when it is delivered. Without the guard each flush
    // would queue two more calls.
    if (once) return;
    once = true;
    // Two coalesced calls during the flush: the pending list keeps both,
    // the move into the run list keeps the newer.
    EXPECT_TRUE(movie->Invoke("SetStatus", TextArgs({"during1"})));
    EXPECT_TRUE(movie->Invoke("SetStatus", TextArgs({"during2"})));
    // Calls made while the flush runs go to the pending list, so the run list does not change
    // while it is being walked. Both are kept, as coalescing is not applied on this list.
    EXPECT_EQ(movie->PendingLength(), 2u);
  };
  movie->Advance(0.01f);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetStatus(first)"}));
  // By the end of the advance the pending calls have moved to the run list, where "during2"
  // displaced "during1".
  EXPECT_EQ(movie->RunListLength(), 1u);
  movie->Advance(0.01f);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetStatus(first)", "SetStatus(during2)"}));
}

TEST_F(UIMovieInterfaceTest, UnloadedOrPausedMoviesDeliverNothing) {
  Make(false);
  movie->Open();
  movie->Invoke("SetTitle", TextArgs({"a"}));
  movie->Advance(0.01f);  // not loaded: returns at once
  EXPECT_FALSE(movie->AdvancedOnce());
  // An interface without a movie still accepts calls: "Open" and "SetTitle" wait in its run list.
  EXPECT_EQ(movie->RunListLength(), 2u);

  // Replaces the first interface, and the two calls queued in it go with it.
  Make();
  movie->Open();
  bridge->ready = true;
  movie->SetPauseRequested(true);
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  EXPECT_TRUE(movie->IsPaused());
  EXPECT_TRUE(movie->View()->IsPaused());
  // Paused advances do not count as the required earlier advance. After the pause is lifted it
  // therefore takes two more before "Open" arrives.
  EXPECT_FALSE(movie->AdvancedOnce());
  EXPECT_TRUE(calls.empty());
  movie->SetPauseRequested(false);
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  EXPECT_EQ(calls, (std::vector<std::string>{"Open"}));
  // Unloading clears the pause request.
  movie->SetPauseRequested(true);
  movie->Unload();
  // If the request survived unloading, the next movie loaded into this interface would start out
  // paused.
  EXPECT_FALSE(movie->IsPauseRequested());
  EXPECT_FALSE(movie->IsLoaded());
}

TEST_F(UIMovieInterfaceTest, InputCallsCarryTheirNamesAndStates) {
  Make();
  movie->Open();
  bridge->ready = true;
  // One advance is enough here: it meets the need for an earlier advance, and "Open" then leaves
  // together with the input calls below.
  movie->Advance(0.01f);
  // The number is turned into a word for the script: 1 becomes "buttonDown", 2 becomes "buttonUp",
  // and the unknown 9 falls back to "buttonNone" instead of being refused.
  movie->SendInputButton(oSymbol(oStringA("Select")), 1);
  movie->SendInputButton(oSymbol(oStringA("Back")), 2);
  movie->SendInputButton(oSymbol(oStringA("Back")), 9);  // unknown state: "buttonNone"
  movie->SetReceivingButtons(true);
  movie->SetReceivingMouse(false);
  movie->Advance(0.01f);
  EXPECT_EQ(calls, (std::vector<std::string>{"Open", "OnInputButton(Select,buttonDown)", "OnInputButton(Back,buttonUp)",
                                             "OnInputButton(Back,buttonNone)", "ReceivingButtons(true)",
                                             "ReceivingMouse(false)"}));
  EXPECT_TRUE(movie->HasMember(oSymbol(oStringA("SetTitle"))));
  EXPECT_FALSE(movie->HasMember(oSymbol(oStringA("Missing"))));
}

// A screen that takes "TitleShown" events.
struct EventScreen final : UIInterfaceListener {
  EventScreen(const char* n, bool takes) : name(n) {
    // A screen made with takes set to false keeps an empty table, which stands for a listener that
    // is attached but does not handle the event.
    if (takes) table.Register("TitleShown", &EventScreen::OnTitleShown);
  }
  const UIHandlerTable* Handlers() const override { return &table; }
  static void OnTitleShown(void* owner, const UIValueRef& value) {
    // The table stores plain functions, so the screen comes back as an untyped owner and must be
    // exactly the type cast to here.
    auto* self = static_cast<EventScreen*>(owner);
    self->log->push_back(self->name + ":" + (value ? value->AsStringA().Text() : "null"));
  }
  std::string name;
  UIHandlerTable table;
  // Has to be set before an event is delivered, because the handler writes through it unchecked.
  std::vector<std::string>* log = nullptr;
};

TEST_F(UIMovieInterfaceTest, GameEventsReachEveryHandlerInOrderAtTheFrameEnd) {
  Make();
  std::vector<std::string> log;
  EventScreen a("a", true), b("b", false), c("c", true);
  a.log = b.log = c.log = &log;
  movie->AttachListener(&a);
  movie->AttachListener(&b);
  movie->AttachListener(&c);
  const oSymbol shown(oStringA("TitleShown")), other(oStringA("Other"));
  movie->QueueGameEvent(shown, UIValue::MakeText("one"));
  movie->QueueGameEvent(other, UIValue::MakeText("ignored"));
  movie->QueueGameEvent(shown, UIValue::MakeText("two"));
  movie->DeliverGameEvents();
  // Events form the outer order and listeners the inner one, so both screens hear "one" before
  // either hears "two". Screen b and the event without a handler add nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"a:one", "c:one", "a:two", "c:two"}));
  EXPECT_EQ(movie->QueuedGameEvents(), 0u);
  // The screens are locals and end with this body, while the movie lives on until TearDown, so
  // they must be detached here.
  movie->DetachListener(&a);
  movie->DetachListener(&b);
  movie->DetachListener(&c);
}

TEST_F(UIMovieInterfaceTest, SoundsOfTheFrameGoToTheAudioAtTheFrameEnd) {
  Make();
  EXPECT_EQ(std::string(movie->SoundFor("select").Text()), "ui_select_2");  // a later pair replaces
  EXPECT_EQ(std::string(movie->SoundFor("ui_further").Text()), "ui_further");
  movie->PlaySound("SELECT", "row 3");
  movie->PlaySound("blip", nullptr);
  // A name without a sound is dropped silently; the frame's two other sounds are still posted.
  movie->PlaySound("unknown", "x");
  EXPECT_TRUE(audio.posted.empty());
  movie->EndFrame();
  EXPECT_EQ(audio.posted, (std::vector<std::string>{"ui_select_2:row 3", "ui_blip:"}));
  // The first EndFrame emptied the queue, so a second one has nothing to repeat.
  movie->EndFrame();
  EXPECT_EQ(audio.posted.size(), 2u);
}

TEST_F(UIMovieInterfaceTest, AProxyShowsHidesAndRemovesTheIndicatorsOfAListButMinusOne) {
  Make();
  movie->Open();
  bridge->ready = true;
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  calls.clear();
  std::vector<uint32_t> one, listed;
  bridge->onArguments = [&](const std::string& name, const UIValueArray* arguments) {
    // Show and Hide carry no arguments and are skipped here; they are checked through the call
    // list instead.
    if (arguments == nullptr || arguments->Count() != 1) return;
    UIValueRef argument = arguments->At(0);
    if (name == "RemoveIndicator") one.push_back(argument->AsUInt());
    if (name != "RemoveIndicatorsList") return;
    const auto* list = dynamic_cast<const UIValueArray*>(argument.Get());
    // Inside a lambda a failed ASSERT ends just the lambda. The failure is still reported and the
    // test goes on.
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 0; i < list->Count(); ++i) listed.push_back(list->At(i)->AsUInt());
  };
  UIMovieProxy proxy(movie.get());
  EXPECT_TRUE(proxy.Show());
  EXPECT_TRUE(proxy.Hide());
  EXPECT_TRUE(proxy.RemoveIndicator(12));
  // -1 is left out when the array is built, so {4, -1, 9} is sent as {4, 9}.
  EXPECT_TRUE(proxy.RemoveIndicatorsList({4, -1, 9}));
  movie->Advance(0.01f);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "Show");
  EXPECT_EQ(calls[1], "Hide");
  EXPECT_EQ(one, (std::vector<uint32_t>{12}));
  EXPECT_EQ(listed, (std::vector<uint32_t>{4, 9}));
  // A proxy without a movie answers false and does not touch the null pointer.
  EXPECT_FALSE(UIMovieProxy(nullptr).Show());
}

// The screens' text and countdown calls: each method with its arguments in
// order and of the kinds the callers made (a token is sent unresolved).
TEST_F(UIMovieInterfaceTest, TheScreenCallsSendTheirArgumentsInOrderWithTheirKinds) {
  Make();
  movie->Open();
  bridge->ready = true;
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  calls.clear();
  std::vector<std::string> received;
  bridge->onArguments = [&](const std::string& name, const UIValueArray* arguments) {
    std::string call = name + "(";
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      const UIValueRef v = arguments->At(i);
      // Indexed by the numeric value of the type, so the order must match the enumeration. A type
      // inserted in the middle would shift the letters after it.
      static const char* const kKinds[] = {"s", "f", "i", "u", "n", "b", "undefined", "array", "object"};
      std::ostringstream value;
      switch (v->Type()) {
        case kUIValueInt:
          value << v->AsInt();
          break;
        case kUIValueUInt:
          value << v->AsUInt();
          break;
        case kUIValueNumber:
          // The stream's default format drops trailing zeros: 0.25 stays "0.25" and 1.0 is written
          // as "1".
          value << v->AsDouble();
          break;
        case kUIValueBool:
          value << (v->AsBool() ? "true" : "false");
          break;
        default:
          value << v->AsStringA().Text();
      }
      call += std::string(i ? "," : "") + kKinds[v->Type()] + ":" + value.str();
    }
    received.push_back(call + ")");
  };
  UIMovieProxy proxy(movie.get());
  // One value object is shared by several queued calls, so none of them may change it or end its
  // life for the others.
  const UIValueRef area = UIValue::MakeUInt(3);
  EXPECT_TRUE(proxy.SetCountdownTime(UIValue::MakeInt(9)));
  EXPECT_TRUE(proxy.SetItemSelectability(UIValue::MakeInt(1), UIValue::MakeBool(true)));
  EXPECT_TRUE(proxy.SetLeaderField(UIValue::MakeText("$CHAT_message_prompt;")));
  EXPECT_TRUE(proxy.SetText(area, UIValue::MakeText("$Tutorial_Desc_Docking;")));
  EXPECT_TRUE(proxy.SetTransform(area, UIValue::MakeNumber(0.25), UIValue::MakeNumber(0.5), UIValue::MakeNumber(1),
                                 UIValue::MakeNumber(2)));
  EXPECT_TRUE(proxy.SetAlign(area, UIValue::MakeUInt(1), UIValue::MakeUInt(2)));
  EXPECT_TRUE(proxy.ShowText(UIValue::MakeText("Loading"), UIValue::MakeBool(false)));
  // The caller passes just the text. The proxy adds a second argument, true, as the expected list
  // shows.
  EXPECT_TRUE(proxy.RemoveTextFromInputField(UIValue::MakeText("/help")));
  movie->Advance(0.01f);
  EXPECT_EQ(received, (std::vector<std::string>{
                          "SetCountdownTime(i:9)",
                          "SetItemSelectability(i:1,b:true)",
                          "SetLeaderField(s:$CHAT_message_prompt;)",
                          "SetText(u:3,s:$Tutorial_Desc_Docking;)",
                          "SetTransform(u:3,n:0.25,n:0.5,n:1,n:2)",
                          "SetAlign(u:3,u:1,u:2)",
                          "ShowText(s:Loading,b:false)",
                          "RemoveTextFromInputField(s:/help,b:true)",
                      }));
  EXPECT_FALSE(UIMovieProxy(nullptr).SetText(area, UIValue::MakeText("x")));
}

TEST_F(UIMovieInterfaceTest, ThreadsInvokingDuringAdvancesLoseNothing) {
  Make();
  movie->Open();
  bridge->ready = true;
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  calls.clear();
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  std::atomic<int> started{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      started.fetch_add(1);
      // Each text is a number of its own: thread 3 at i = 5 sends 3 * 200 + 5 = 605. The result is
      // ignored because a full queue answers false but still keeps the call.
      for (int i = 0; i < kEach; ++i) movie->Invoke("SetTitle", TextArgs({std::to_string(t * kEach + i).c_str()}));
    });
  }
  // Advance on another thread while they invoke, then until the lists are empty.
  std::thread advancer([&] {
    while (started.load() < kThreads) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) movie->Advance(0.001f);
  });
  for (std::thread& t : threads) t.join();
  // The call list has no lock. It is written during Advance alone, by this thread until the join
  // and by the main thread afterwards, so the join must come before the loop that empties the
  // queues.
  advancer.join();
  while (movie->RunListLength() + movie->PendingLength() > 0) movie->Advance(0.001f);
  // 8 * 200 = 1600 calls. The count is checked but not the order, which depends on how the threads
  // interleave.
  EXPECT_EQ(calls.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(movie->Pool().FreeCount(), UIRequestPool::kPrebuilt);
}

TEST_F(UIMovieInterfaceTest, AMovieThatNeedsItsResourcesWaitsForThemOnceAndItsTextureLeavesWithIt) {
  Make();
  UINamedResourceRegistry registry;
  movie->SetResourceRegistry(&registry);
  movie->SetDependenciesNeeded(true);
  movie->Advance(1 / 60.0f);
  // An advance that finds the resources missing stops before it counts as one, so queued calls
  // would be held back as well.
  EXPECT_FALSE(movie->AdvancedOnce());
  EXPECT_FALSE(movie->DependenciesReady());
  registry.Publish(movie->Name(), nullptr);
  // Being published under the movie's name is what counts; a null texture is enough to make it
  // ready.
  movie->Advance(1 / 60.0f);
  EXPECT_TRUE(movie->AdvancedOnce());
  EXPECT_TRUE(movie->DependenciesReady());
  // Once ready, never asked again.
  registry.Withdraw(movie->Name());
  const uint32_t frames = movie->View()->Movie()->FramesRun();
  movie->Advance(1 / 60.0f);
  // The name is withdrawn by now, yet frames still run, since the earlier answer is remembered.
  EXPECT_GT(movie->View()->Movie()->FramesRun(), frames);

  // The movie's own render texture: published under its name, withdrawn on
  // unloading; a second release does nothing.
  movie->PublishRenderTexture(nullptr);
  EXPECT_TRUE(movie->RenderTexturePublished());
  EXPECT_TRUE(registry.IsReady(movie->Name()));
  movie->Unload();
  EXPECT_FALSE(movie->RenderTexturePublished());
  EXPECT_FALSE(registry.IsReady(movie->Name()));
  movie->ReleaseRenderTexture();
  // The registry is a local, while the fixture would keep the movie until TearDown. Dropping the
  // movie here keeps its pointer to the registry from outliving it.
  movie.reset();
}

TEST_F(UIMovieInterfaceTest, AViewportChangeReachesTheMovieAtItsNextAdvanceAlsoWhilePaused) {
  Make();
  UIViewport viewport;
  viewport.width = 320;
  viewport.height = 200;
  viewport.scale = 0.5f;
  movie->SetViewport(viewport);
  // SetViewport just stores the value; it is applied at the start of a later Advance.
  EXPECT_EQ(movie->AppliedViewport().width, 0);
  movie->Advance(1 / 60.0f);
  EXPECT_TRUE(movie->AppliedViewport() == viewport);
  EXPECT_EQ(movie->View()->ViewportScale(), 0.5f);
  // The 64 x 32 frame scaled by 200 / 1080.
  EXPECT_EQ(movie->View()->Movie()->GetViewport().width, 11);
  // Results are cut and not rounded: 64 * 200 / 1080 is 11.85 and gives 11, and 32 * 200 / 1080 is
  // 5.93 and gives 5. The viewport's width and scale play no part.
  EXPECT_EQ(movie->View()->Movie()->GetViewport().height, 5);
  movie->SetPauseRequested(true);
  movie->Advance(1 / 60.0f);
  ASSERT_TRUE(movie->IsPaused());
  viewport.width = 640;
  viewport.scale = 2.0f;
  movie->SetViewport(viewport);
  movie->Advance(1 / 60.0f);
  EXPECT_TRUE(movie->AppliedViewport() == viewport);
  EXPECT_EQ(movie->View()->ViewportScale(), 2.0f);
}

TEST_F(UIMovieInterfaceTest, AMovieShownAtItsOwnSizeTakesTheFullWindowAtScaleOne) {
  struct Case {
    uint32_t flags;
    bool paused;
    UIViewport applied;  // what the movie takes from the stored viewport below
  };
  UIViewport stored;
  stored.x = 40;
  stored.y = 30;
  stored.width = 1280;
  stored.height = 540;
  stored.value = 3.0f;
  stored.scaleMode = 2;
  stored.scale = 0.5f;
  // Takes the size alone from the stored viewport; position, value, scale mode and scale keep
  // their defaults.
  UIViewport full;
  full.width = 1280;
  full.height = 540;
  const Case cases[] = {
      {0, false, stored},
      {UIMovieDefinition::kOwnSize, false, full},
      {UIMovieDefinition::kOwnSize, true, full},
      // Other bits (catch-up, exclusive pointer) leave the stored viewport.
      {(1u << 5) | (1u << 9), false, stored},
      {UIMovieDefinition::kOwnSize | (1u << 5), false, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << (c.paused ? " paused" : ""));
    definition.flags = c.flags;
    // The rule is checked by itself first and then through the movie, so a failure shows whether
    // the rule or its use in Advance is at fault.
    EXPECT_TRUE(UIAppliedViewport(definition, stored) == c.applied);
    Make();
    if (c.paused) {
      movie->SetPauseRequested(true);
      // The pause takes effect during an advance, so one is needed before the viewport arrives.
      // The case then exercises the paused path.
      movie->Advance(1 / 60.0f);
      ASSERT_TRUE(movie->IsPaused());
    }
    movie->SetViewport(stored);
    movie->Advance(1 / 60.0f);
    EXPECT_TRUE(movie->AppliedViewport() == c.applied);
    EXPECT_EQ(movie->View()->ViewportScale(), c.applied.scale);
    // Either way the 64 x 32 frame is scaled by the 540 rows it is shown at.
    EXPECT_EQ(movie->View()->Movie()->GetViewport().width, 32);
    EXPECT_EQ(movie->View()->Movie()->GetViewport().height, 16);
    // The stored x of 40 is not passed on to the kit's viewport in either case.
    EXPECT_EQ(movie->View()->Movie()->GetViewport().left, 0);
    // The interface holds a pointer to the definition, so it goes before the next round changes
    // the flags.
    movie.reset();
  }
}

TEST(UIViewportPixelSizeTest, AMovieIsScaledByTheHeightItIsShownAtOverTheAuthoredHeight) {
  struct Case {
    int32_t height;
    int32_t width, shownHeight;
  };
  // 1/1080 is a 32-bit float: 720 lands a hair below two thirds.
  const Case cases[] = {{540, 960, 540}, {720, 1279, 719}, {1080, 1920, 1080}, {2160, 3840, 2160}, {0, 0, 0}};
  for (const Case& c : cases) {
    // Both sides are multiplied by the shown height times 1/1080 and cut to whole pixels: 540
    // halves 1920 x 1080 to 960 x 540, 2160 doubles it, and 0 gives an empty size without failing.
    const UIViewportSize size = UIViewportPixelSize(1920, 1080, c.height);
    EXPECT_EQ(size.width, c.width) << c.height;
    EXPECT_EQ(size.height, c.shownHeight) << c.height;
  }
}

// A script function: records its calls as "tag(arg,arg)".
class TaggedFunction final : public sui::FunctionHandler {
 public:
  TaggedFunction(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void Call(const sui::CallParams& params) override {
    std::string call = tag_ + "(";
    // ToText puts quotes around strings, so these entries read fn("paused"), while the bridge
    // writes its texts bare.
    for (uint32_t i = 0; i < params.argCount; ++i) call += (i ? "," : "") + params.args[i].ToText();
    log_->push_back(call + ")");
  }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

TEST_F(UIMovieInterfaceTest, FunctionCallsQueueAsMessagesDoButAreNeverSuppressedOrCoalesced) {
  Make();
  sui::Movie* kit = movie->View()->Movie();
  auto* handler = new TaggedFunction(&calls, "fn");
  sui::Value function, object;
  kit->CreateFunction(&function, handler);
  // The function value holds its own reference by now, so the one from construction can go.
  handler->Release();
  kit->CreateObject(&object);
  object.SetMember("Show", function);
  // A closed movie refuses function calls just as it refuses messages, and no request stays out of
  // the call pool.
  EXPECT_FALSE(movie->DispatchCall(function, TextArgs({"closed"})));
  EXPECT_EQ(movie->CallPool().FreeCount(), UIRequestPool::kPrebuilt);
  EXPECT_TRUE(movie->Open());
  // While a pause is requested the suppressed message is dropped, the call
  // is not; of the coalesced messages only the last is left, the call
  // between them stays.
  movie->SetPauseRequested(true);
  EXPECT_TRUE(movie->Invoke("SetTime", TextArgs({"dropped"})));
  EXPECT_TRUE(movie->DispatchCall(function, TextArgs({"paused"})));
  movie->SetPauseRequested(false);
  EXPECT_TRUE(movie->Invoke("SetStatus", TextArgs({"first"})));
  EXPECT_TRUE(movie->InvokeOnObject(object, "Show", TextArgs({"method"})));
  EXPECT_TRUE(movie->Invoke("SetStatus", TextArgs({"last"})));
  // Six requests were made including "Open". The suppressed "SetTime" was dropped and
  // "SetStatus(first)" was displaced, which leaves "Open", the two function calls and the last
  // status.
  EXPECT_EQ(movie->RunListLength(), 4u);
  // Function calls have a pool of their own, so the two of them do not reduce the free messages.
  EXPECT_EQ(movie->CallPool().FreeCount(), UIRequestPool::kPrebuilt - 2);
  movie->Advance(1 / 60.0f);
  bridge->ready = true;
  movie->Advance(1 / 60.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"Open", "fn(\"paused\")", "fn(\"method\")", "SetStatus(last)"}));
  EXPECT_EQ(movie->CallPool().FreeCount(), UIRequestPool::kPrebuilt);
  EXPECT_EQ(movie->Pool().FreeCount(), UIRequestPool::kPrebuilt);

  // Calls still queued when the movie unloads go with it (their values
  // belong to it); messages stay queued.
  EXPECT_TRUE(movie->DispatchCall(function, nullptr));
  EXPECT_TRUE(movie->Invoke("SetTitle", nullptr));
  // Kit values belong to the movie and must be let go before it unloads. The queued call still
  // holds the function, and Unload itself has to clear that.
  function = sui::Value();
  object = sui::Value();
  movie->Unload();
  // Just the "SetTitle" message is left, since it holds no values of the unloaded movie.
  EXPECT_EQ(movie->RunListLength(), 1u);
  EXPECT_EQ(movie->CallPool().FreeCount(), UIRequestPool::kPrebuilt);
}

TEST_F(UIMovieInterfaceTest, TheFrameHookHearsEveryFrameOfTheMovieAndCallsItsCallbacksInOrder) {
  Make();
  struct Counter final : UIFrameCallback {
    Counter(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
    bool OnFrame() override {
      log_->push_back(name_);
      return true;
    }
    std::vector<std::string>* log_;
    const char* name_;
  };
  std::vector<std::string> frames;
  Counter a(&frames, "a"), b(&frames, "b");
  ASSERT_NE(movie->FrameHook(), nullptr);
  EXPECT_TRUE(movie->LoadCompanions());
  movie->FrameHook()->AddCallback(&a);
  movie->FrameHook()->AddCallback(&b);
  movie->Advance(1 / 60.0f);
  movie->Advance(1 / 60.0f);
  // Lower bounds are used so that the test does not depend on one advance running exactly one
  // movie frame.
  EXPECT_GE(movie->FrameHook()->Frames(), 2u);
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0], "a");
  EXPECT_EQ(frames[1], "b");
  movie->FrameHook()->RemoveCallback(&a);
  frames.clear();
  movie->Advance(1 / 60.0f);
  // Compares against as many "b" entries as were recorded, which shows that "a" is silent whatever
  // the count. An empty list would pass too, hence the check after it.
  EXPECT_EQ(frames, std::vector<std::string>(frames.size(), "b"));
  EXPECT_FALSE(frames.empty());
  // Unloading takes the hook with the movie.
  movie->Unload();
  // Callback b was never removed. The hook goes away here, before b leaves scope, so no pointer to
  // it is left behind.
  EXPECT_EQ(movie->FrameHook(), nullptr);
}

TEST_F(UIMovieInterfaceTest, BuildersSendIndicatorsTextAreasAndChangedSelectability) {
  Make();
  movie->Open();
  bridge->ready = true;
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  calls.clear();
  std::vector<std::string> sent;
  // Turns the single argument into one line: a list as its rows with field names, an object as the
  // word "object", and anything else as a number. The list is tried first because a null AsArray
  // result is what separates it from the other kinds.
  bridge->onArguments = [&](const std::string& name, const UIValueArray* arguments) {
    if (arguments == nullptr || arguments->Count() != 1) return;
    const UIValueRef argument = arguments->At(0);
    std::string text = name + ":";
    if (const UIRef<UIValueArray> list = argument->AsArray()) {
      for (uint32_t i = 0; i < list->Count(); ++i) {
        const auto* row = dynamic_cast<const UIDataObject*>(list->At(i).Get());
        ASSERT_NE(row, nullptr);
        text += " {";
        for (uint32_t f = 0; f < row->FieldCount(); ++f) {
          const UIValueRef value = row->FieldValue(f);
          const int64_t number = value->Type() == kUIValueUInt   ? value->AsUInt()
                                 : value->Type() == kUIValueBool ? value->AsBool()
                                                                 : value->AsInt();
          text += std::string(f > 0 ? "," : "") + row->FieldName(f) + "=" + std::to_string(number);
        }
        text += "}";
      }
    } else if (dynamic_cast<const UIDataObject*>(argument.Get()) != nullptr) {
      text += " object";
    } else {
      text += " " + std::to_string(argument->AsUInt());
    }
    sent.push_back(text);
  };
  UIMovieProxy proxy(movie.get());
  // The middle entry has id -1 and is left out, so rows 4 and 9 are sent.
  EXPECT_TRUE(UIData::SendIndicatorsList(&proxy, {{4, 1}, {-1, 7}, {9, 2}}));
  EXPECT_TRUE(UIData::SendIndicatorsList(&proxy, {{-1, 1}, {-1, 2}}));  // only free slots: an empty list
  EXPECT_TRUE(UIData::SendIndicator(&proxy, UIData::MakeIndicator(1, 0, 10.0f, 3)));
  std::shared_ptr<UIData::TextAreaIds> ids = UIData::TextAreaIds::Share();
  const int32_t area = UIData::CreateTextArea(&proxy, *ids);
  // The id made by the create call is the one sent to destroy the area, and both messages are
  // compared with it below.
  EXPECT_TRUE(UIData::DestroyTextArea(&proxy, *ids, area));
  std::vector<UIData::SelectableItem> items(3);
  items[0].mayChange = true;
  items[1].mayChange = false;  // never asked
  // Item 0 starts unselectable, so the rule's true is a change. Item 2 is asked as well but is
  // selectable already, so two items are asked and one row is sent, for index 0.
  items[2].mayChange = true;
  items[2].selectable = true;
  int asked = 0;
  auto rule = [&](uintptr_t, uintptr_t) {
    ++asked;
    return true;
  };
  EXPECT_TRUE(UIData::UpdateItemSelectability(&proxy, items, rule));
  EXPECT_EQ(asked, 2);
  // The first update stored its answer in the items, so the same rule now brings nothing new, and
  // the result is false.
  EXPECT_FALSE(UIData::UpdateItemSelectability(&proxy, items, rule));  // nothing changed: no call
  movie->Advance(0.01f);
  const std::string id = std::to_string(area);
  EXPECT_EQ(sent, (std::vector<std::string>{"AddIndicatorsList: {uid=4,type=1} {uid=9,type=2}",
                                            "AddIndicatorsList:", "AddIndicator: object", "CreateTextArea: " + id,
                                            "DestroyTextArea: " + id, "SetItemSelectability: {index=0,selectable=1}"}));
}

TEST_F(UIMovieInterfaceTest, RequestsNameThemselvesForTheLog) {
  UIRequestPool named;
  // The flag makes this pool hand out requests for function calls, which have no method name and
  // show a fixed label in the log.
  UIRequestPool functions(true);
  UIInvokeRequest* message = named.Acquire();
  UIInvokeRequest* closure = functions.Acquire();
  ASSERT_NE(message, nullptr);
  ASSERT_NE(closure, nullptr);
  EXPECT_STREQ(closure->DisplayName().Text(), "<ActionScript Closure>");
  EXPECT_TRUE(closure->GetMethodName().IsEmpty());
  EXPECT_STREQ(message->DisplayName().Text(), "");
  // Each request goes back to the pool it came from, while both pools still exist.
  named.Release(message);
  functions.Release(closure);
}

TEST_F(UIMovieInterfaceTest, TheChannelListGoesToBothCommsMovies) {
  Make();
  movie->Open();
  bridge->ready = true;
  movie->Advance(0.01f);
  movie->Advance(0.01f);
  calls.clear();
  std::vector<uint32_t> rows;
  bridge->onArguments = [&](const std::string& name, const UIValueArray* arguments) {
    if (name == "SetGroupList" && arguments != nullptr && arguments->Count() == 1) {
      rows.push_back(arguments->At(0)->AsArray()->Count());
    }
  };
  UIChannelList list;
  list.BeginUpdate();
  UIChannelEntry friendly;
  friendly.playerId = 4;
  friendly.label = "&Ann";
  friendly.isFriend = true;
  list.Offer(friendly);
  ASSERT_TRUE(list.EndUpdate());
  // Both proxies lead to the same movie, so one Send to two targets is recorded twice. With the
  // Send to a single target that makes three lists of two rows each.
  UIMovieProxy cockpit(movie.get()), second(movie.get());
  EXPECT_TRUE(list.Send(&cockpit, &second));
  // A missing second target is skipped, and the call still succeeds through the first.
  EXPECT_TRUE(list.Send(&cockpit, nullptr));
  movie->Advance(0.01f);
  EXPECT_EQ(rows, (std::vector<uint32_t>{2, 2, 2}));  // the friends separator and Ann
}

TEST_F(UIMovieInterfaceTest, HintTextOpensTheHintMovieShowsTheFirstHintAndClosesWhatItOpened) {
  Make();
  bridge->ready = true;
  std::vector<std::string> shown;
  bridge->onArguments = [&](const std::string& name, const UIValueArray* arguments) {
    if (name == "ShowText" && arguments != nullptr && arguments->Count() == 2) {
      // The exclamation mark shows that the second argument was true, so text and flag are checked
      // together.
      shown.push_back(std::string(arguments->At(0)->AsStringA().Text()) + (arguments->At(1)->AsBool() ? "!" : ""));
    }
  };
  UIData::HintText hints;
  // The movie is closed at this point, so Update opens it first; otherwise the text would be
  // refused. It also remembers having opened it, which decides whether it closes it later.
  EXPECT_TRUE(hints.Update(movie.get(), {{"Boost with Tab", true}, {"later", false}}));
  EXPECT_TRUE(movie->IsOpen());
  EXPECT_TRUE(hints.OpenedMovie());
  movie->Advance(0.01f);
  // The second advance is the one that delivers "Open" and the text.
  movie->Advance(0.01f);
  EXPECT_TRUE(hints.Update(movie.get(), {}));
  EXPECT_FALSE(hints.OpenedMovie());
  EXPECT_FALSE(movie->IsOpen());  // closed, as this opened it
  movie->Advance(0.01f);
  EXPECT_EQ(shown, (std::vector<std::string>{"Boost with Tab!"}));
  ASSERT_FALSE(calls.empty());
  // The hide call is delivered although the movie counts as closed by now, since calls queued
  // before the close are still sent.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "HideText"), calls.end());

  // A movie that was open already stays open.
  EXPECT_TRUE(movie->Open());
  UIData::HintText others;
  others.Update(movie.get(), {{"x", false}});
  // Having found the movie open, this object does not claim it, so its empty update below must
  // leave it open.
  EXPECT_FALSE(others.OpenedMovie());
  others.Update(movie.get(), {});
  EXPECT_TRUE(movie->IsOpen());
}

}  // namespace

namespace {

// The call log at level 2: each call and each event as one line with its
// values written out, cut to "..." past 4,000 characters however large the
// value (a long text, a long array, an event's single value).
class UIMovieCallLogTest : public UIMovieInterfaceTest {
 protected:
  void SetUp() override {
    UIMovieInterfaceTest::SetUp();
    ASSERT_TRUE(folder_.Made());
    // The file system has to run before the log can open its file. The name is given without an
    // ending; the file read back is "calls.log".
    ASSERT_TRUE(oFileSystem::StartUp(true));
    LogFile::Instance()->Open(oStringA(folder_.PathOf("calls").c_str()), false, 0, 2);
    ASSERT_TRUE(LogFile::Instance()->HasFile());
  }
  void TearDown() override {
    LogFile::Instance()->Close();
    // The log is shared by the whole process, so it is set back to level 0 and does not carry
    // level 2 into other tests. This and the close come before the file system stops.
    LogFile::Instance()->Open(oStringA(), false, 0, 0);
    oFileSystem::ShutDown();
    UIMovieInterfaceTest::TearDown();
  }
  // The log's lines without their time stamps (the header line left out).
  std::vector<std::string> Lines() {
    // Closing makes sure that all lines are in the file before it is read. Nothing logged
    // afterwards would be seen, so this is called once, after the last event.
    LogFile::Instance()->Close();
    const std::string bytes = test_support::ReadWholeFile(folder_.PathOf("calls.log"));
    std::vector<std::string> lines;
    size_t start = bytes.find("\r\n");
    // start points at a line break each time round, and the loop stops when no bytes follow it. If
    // the last line has no break, end is npos: substr takes the rest and the loop ends.
    while (start != std::string::npos && start + 2 < bytes.size()) {
      start += 2;
      const size_t end = bytes.find("\r\n", start);
      const std::string line = bytes.substr(start, end - start);
      // The stamp has eleven characters: two braces, eight for the time and one space. A line no
      // longer than that is kept as it is.
      lines.push_back(line.size() > 11 ? line.substr(11) : line);  // "{HH:MM:SS} "
      start = end;
    }
    return lines;
  }

  test_support::TempFolder folder_{"ui_call_log_"};
};

TEST_F(UIMovieCallLogTest, CallsAndEventsAreWrittenOutAndCutPastTheLimit) {
  Make();
  const std::string prefix = "UI StandInHello.SetTitle ";
  struct Case {
    const char* name;
    UIRef<UIValueArray> arguments;
    std::string expected;
  };
  std::vector<Case> cases;
  {
    UIRef<UIDataObject> data = UIDataObject4::Create();
    data->SetStringField(0, "title", "$MENU_title;");
    UIRef<UIValueArray> items = UIValueArray::Create(2);
    items->Append(UIValue::MakeInt(3));
    items->Append(UIValue::MakeText("b"));
    data->SetObjectField(1, "items", UIValueRef(items));
    data->SetBoolField(2, "hasBack", false);
    data->SetFloatField(3, "scale", 0.5f);
    UIRef<UIValueArray> args = UIValueArray::Create(2);
    args->Append(UIValueRef(data));
    args->Append(UIValue::MakeInt(-4));
    cases.push_back({"an object and a number", args,
                     prefix + "{title: \"$MENU_title;\", items: [3, \"b\"], hasBack: false, scale: 0.5}, -4"});
  }
  // A text of 3,998 characters is 4,000 with its quotes: kept whole; one
  // more and the last quote gives way to "...".
  const std::string exact(3998, 'x');
  cases.push_back({"exactly at the limit", TextArgs({exact.c_str()}), prefix + "\"" + exact + "\""});
  const std::string over(3999, 'x');
  cases.push_back({"one past the limit", TextArgs({over.c_str()}), prefix + "\"" + over + "..."});
  {
    // The list is far past the limit on purpose, as the cut must hold however large the value is.
    UIRef<UIValueArray> many = UIValueArray::Create(100000);
    const UIValueRef seven = UIValue::MakeInt(7);
    for (int i = 0; i < 100000; ++i) many->Append(seven);
    UIRef<UIValueArray> args = UIValueArray::Create(1);
    args->Append(UIValueRef(many));
    // Builds the start of the written list. After "[7" each step adds three characters, so 1333
    // steps give 2 + 3999 = 4001. Cutting to 4000 removes the last 7, and the expected line ends
    // in a comma and a space before the dots.
    std::string shown = "[7";
    while (shown.size() < 4000) shown += ", 7";
    cases.push_back({"a long array", args, prefix + shown.substr(0, 4000) + "..."});
  }
  // The movie has not been opened, so these calls are refused, yet each of them is still written
  // to the log.
  for (Case& c : cases) movie->Invoke("SetTitle", std::move(c.arguments));

  const std::string long_text(5000, 'y');
  // The array is taken as the event's argument list, so it is written as ("1") without brackets.
  // The next event passes a single text instead.
  movie->QueueGameEvent(oSymbol(oStringA("ItemSelected")), UIValueRef(TextArgs({"1"})));
  movie->QueueGameEvent(oSymbol(oStringA("Said")), UIValue::MakeText(long_text.c_str()));
  movie->DeliverGameEvents();

  const std::vector<std::string> lines = Lines();
  // One line for each call and one for each of the two events. A fatal check is needed because the
  // lines are indexed below.
  ASSERT_EQ(lines.size(), cases.size() + 2);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].name;
  EXPECT_EQ(lines[cases.size()], "UI StandInHello <- ItemSelected(\"1\")");
  // The opening quote and 3999 letters fill the 4,000 characters. The closing parenthesis belongs
  // to the event and not to the value, so it still follows the dots.
  EXPECT_EQ(lines[cases.size() + 1], "UI StandInHello <- Said(\"" + long_text.substr(0, 3999) + "...)");
}

}  // namespace
