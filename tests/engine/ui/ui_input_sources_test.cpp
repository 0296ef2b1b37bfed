#include "engine/ui/ui_input_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/control_code.h"
#include "engine/input/input_device_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/input/sinput_platform.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "src/core/window/clipboard.h"

namespace {

class InputKitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// The scripted fake of the game's controls: one record per name it knows,
// held here; a record's bindings are its references beyond this one.
class FakeControls final : public IUIControlSource, public InputControlOwner {
 public:
  explicit FakeControls(std::vector<std::string> unknown = {}) : unknown_(std::move(unknown)) {}
  InputControlRef GetControl(const char* name) override {
    for (const std::string& u : unknown_) {
      if (u == name) return InputControlRef();
    }
    InputControlRef& held = held_[name];
    if (!held) held = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    InputControlRef::AddRef(held.Record());
    return InputControlRef(held.Record());
  }
  bool GetPointerPosition(float* x, float* y) override {
    *x = pointerX;
    *y = pointerY;
    return windowActive;
  }
  InputControl& Control(const char* name) { return *held_.at(name).Record(); }
  bool windowActive = false;
  float pointerX = 0, pointerY = 0;
  uint32_t Bound() const {
    uint32_t n = 0;
    for (const auto& entry : held_) n += static_cast<uint32_t>(entry.second->refCount.load() - 1);
    return n;
  }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}

 private:
  std::vector<std::string> unknown_;
  std::map<std::string, InputControlRef> held_;
};

// A bridge that records what reaches the movie, always ready.
class Recording final : public UICommunicationBridge {
 public:
  explicit Recording(std::vector<std::string>* calls) : calls_(calls) {}
  bool IsReadyForInvokes() const override { return true; }
  bool HasMember(const oSymbol&) const override { return true; }
  void Deliver(const oSymbol& name, const UIValueArray* arguments) override {
    std::string call = name.Text();
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      UIValueRef v = arguments->At(i);
      call += std::string(i ? "," : "(") +
              (v && v->Type() == kUIValueBool ? (v->AsBool() ? "true" : "false") : std::string(v->AsStringA().Text()));
    }
    if (arguments != nullptr && arguments->Count() > 0) call += ")";
    calls_->push_back(call);
  }

 private:
  std::vector<std::string>* calls_;
};

constexpr uint32_t kNav = UIMovieDefinition::kWantsNavigation;
constexpr uint32_t kText = UIMovieDefinition::kWantsText;
constexpr uint32_t kRaised = UIMovieDefinition::kExclusiveInput;
constexpr uint32_t kPointer = UIMovieDefinition::kExclusivePointer;

// Pointer rays of a view looking straight down onto the plane z = 0: the
// window point (x, y) lies under the ray's origin.
class StraightDownRays final : public IUIPointerRays {
 public:
  bool RayAt(float x, float y, UIVector3* origin, UIVector3* direction) const override {
    *origin = {x, y, 1};
    *direction = {0, 0, -1};
    return true;
  }
};

class UIInputSourcesTest : public ::testing::Test {
 protected:
  struct Movie {
    UIMovieDefinition definition;
    std::unique_ptr<UIMovieInterface> target;
    std::vector<std::string> calls;
  };
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    routing.SetControlSource(&controls);
  }
  void TearDown() override {
    movies.clear();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }
  // A loaded, open movie registered with the routing.
  Movie* Add(const char* name, uint16_t priority, uint32_t flags, const UIMovieDefinition* shape = nullptr) {
    auto m = std::make_unique<Movie>();
    if (shape != nullptr) m->definition = *shape;
    m->definition.name = name;
    m->definition.priority = priority;
    m->definition.flags = flags;
    m->target =
        std::make_unique<UIMovieInterface>(static_cast<uint32_t>(movies.size() + 1), &m->definition, 0, nullptr);
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), "input.suim", sui::LoaderStates{});
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    m->target->Load(std::move(view), std::make_unique<Recording>(&m->calls));
    m->target->SetInputRouting(&routing);
    m->target->Open();
    movies.push_back(std::move(m));
    return movies.back().get();
  }
  // The routing's update, then what each movie received at its advance
  // (after its "Open").
  void Frame(float seconds = 1 / 60.0f) {
    routing.Update(seconds);
    for (auto& m : movies) {
      m->calls.clear();
      m->target->Advance(seconds);
      m->target->Advance(seconds);  // the first advance only marks it advanced
      if (!m->calls.empty() && m->calls.front() == "Open") m->calls.erase(m->calls.begin());
    }
  }

  sui::Recorder recorder;
  InputKitAllocator allocator;
  FakeControls controls;
  UIInputRouting routing;
  // What pointer placement reads, kept until the movies have withdrawn.
  StraightDownRays rays;
  UISizedDisplay display{200, 100};
  std::vector<std::unique_ptr<Movie>> movies;
};

TEST_F(UIInputSourcesTest, AnExclusiveMovieHoldsNavigationUntilItCloses) {
  Movie* front = Add("Front", 10, kNav | kRaised);
  Movie* back = Add("Back", 20, kNav);
  Frame();
  EXPECT_TRUE(routing.navigation.IsActive(front->target.get()));
  EXPECT_FALSE(routing.navigation.IsActive(back->target.get()));
  EXPECT_EQ(front->calls, (std::vector<std::string>{"ReceivingButtons(true)"}));
  EXPECT_TRUE(back->calls.empty());
  front->target->Close();
  Frame();
  EXPECT_FALSE(routing.navigation.IsActive(front->target.get()));
  EXPECT_TRUE(routing.navigation.IsActive(back->target.get()));
  EXPECT_EQ(back->calls, (std::vector<std::string>{"ReceivingButtons(true)"}));
}

TEST_F(UIInputSourcesTest, EqualPrioritiesShareThePointerButNotNavigation) {
  Movie* first = Add("First", 10, kNav | kRaised | kPointer);
  Movie* second = Add("Second", 10, kNav);
  first->target->SetWantsPointer(true);
  second->target->SetWantsPointer(true);
  Frame();
  EXPECT_TRUE(routing.pointer.IsActive(first->target.get()));
  EXPECT_TRUE(routing.pointer.IsActive(second->target.get()));
  EXPECT_TRUE(routing.navigation.IsActive(first->target.get()));
  EXPECT_FALSE(routing.navigation.IsActive(second->target.get()));
  EXPECT_EQ(second->calls, (std::vector<std::string>{"ReceivingMouse(true)"}));
  // Text entry: only the movie that asks for it, with no notice.
  Movie* typist = Add("Typist", 30, kText);
  Frame();
  EXPECT_TRUE(routing.text.IsActive(typist->target.get()));
  EXPECT_FALSE(routing.text.IsActive(first->target.get()));
  typist->target->SetWantsPointer(true);
  Frame();
  // The pointer is cut off behind the exclusive First.
  EXPECT_FALSE(routing.pointer.IsActive(typist->target.get()));
  EXPECT_TRUE(typist->calls.empty());
  first->target->SetCapturingMouse(false);  // no longer exclusive
  Frame();
  EXPECT_TRUE(routing.pointer.IsActive(typist->target.get()));
  EXPECT_EQ(typist->calls, (std::vector<std::string>{"ReceivingMouse(true)"}));
}

TEST_F(UIInputSourcesTest, TheRecentlyRaisedOfEqualsIsServedFirst) {
  Movie* early = Add("Early", 10, kNav);
  Movie* raised = Add("Raised", 10, kNav | kRaised);
  Frame();
  ASSERT_EQ(routing.navigation.Receivers().size(), 2u);
  EXPECT_EQ(routing.navigation.Receivers()[0], raised->target.get());
  EXPECT_TRUE(routing.navigation.IsActive(raised->target.get()));
  EXPECT_FALSE(routing.navigation.IsActive(early->target.get()));
  // Capture moves a movie ahead of its equals from the next update on.
  early->target->SetCapturingButtons(true);
  Frame();
  EXPECT_EQ(routing.navigation.Receivers()[0], early->target.get());
  EXPECT_TRUE(routing.navigation.IsActive(early->target.get()));
  EXPECT_FALSE(routing.navigation.IsActive(raised->target.get()));
}

TEST_F(UIInputSourcesTest, TheElevenControlsAreBoundWhileAMovieHoldsNavigation) {
  EXPECT_EQ(controls.Bound(), 0u);
  Movie* only = Add("Only", 10, kNav);
  Frame();
  EXPECT_TRUE(routing.navigation.Bound());
  EXPECT_EQ(controls.Bound(), 11u);
  EXPECT_FALSE(routing.pointer.Bound());  // no movie wants the pointer
  only->target->SetWantsPointer(true);
  Frame();
  EXPECT_EQ(controls.Bound(), 11u + 4u);  // its wheel and three buttons
  only->target->Close();
  Frame();
  EXPECT_FALSE(routing.navigation.Bound());
  EXPECT_EQ(controls.Bound(), 0u);
  // The notices of losing the sources find the movie closed: dropped.
  EXPECT_EQ(only->calls, (std::vector<std::string>{"Close"}));
  // Opened again and then unloaded: withdrawn, deactivated and unbound.
  only->target->Open();
  Frame();
  EXPECT_EQ(controls.Bound(), 11u);
  only->target->Unload();
  EXPECT_EQ(routing.navigation.Receivers().size(), 0u);
  EXPECT_EQ(controls.Bound(), 0u);
}

TEST_F(UIInputSourcesTest, PressesReleasesAndRepeatsReachTheHolder) {
  Movie* menu = Add("Menu", 10, kNav);
  Frame();
  const float step = 1 / 64.0f;
  // Select: one press, then let go.
  controls.Control("UI_Select").down = 1;
  controls.Control("UI_Select").presses = 1;
  Frame(step);
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"OnInputButton(Select,buttonDown)"}));
  controls.Control("UI_Select").presses = 0;
  Frame(step);  // held, no repeat for Select
  EXPECT_TRUE(menu->calls.empty());
  controls.Control("UI_Select").down = 0;
  Frame(step);
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"OnInputButton(Select,buttonUp)"}));
  // Up held for 60 frames of 1/64 s: the press, then a repeat from the 23rd
  // frame (0.35 s) and every 0.05 s: 13 in all.
  controls.Control("UI_Up").down = 1;
  int downs = 0, firstRepeat = 0;
  for (int frame = 1; frame <= 60; ++frame) {
    Frame(step);
    for (const std::string& c : menu->calls) {
      if (c != "OnInputButton(Up,buttonDown)") continue;
      ++downs;
      if (downs == 2) firstRepeat = frame;
    }
  }
  EXPECT_EQ(downs, 13);
  EXPECT_EQ(firstRepeat, 23);
  controls.Control("UI_Up").down = 0;
  Frame(step);
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"OnInputButton(Up,buttonUp)"}));
  // A movie with a pause requested holds navigation but hears nothing.
  menu->target->SetPauseRequested(true);
  controls.Control("UI_Back").down = 1;
  Frame(step);
  EXPECT_TRUE(routing.navigation.IsActive(menu->target.get()));
  EXPECT_TRUE(menu->calls.empty());
}

// Frames longer than a tap, and the key that opened a menu still held when
// the next menu takes the buttons.
TEST_F(UIInputSourcesTest, ATapInsideOneFrameArrivesAndAKeyHeldIntoTheNextMenuIsNoPress) {
  Movie* title = Add("Title", 10, kNav);
  Frame();
  // Down and up again before the frame reads it: a press and its release.
  controls.Control("UI_Select").presses = 1;
  Frame(0.09f);
  EXPECT_EQ(title->calls,
            (std::vector<std::string>{"OnInputButton(Select,buttonDown)", "OnInputButton(Select,buttonUp)"}));
  controls.Control("UI_Select").presses = 0;
  Frame(0.09f);
  EXPECT_TRUE(title->calls.empty());
  // Select goes down in the title menu, which closes on it; the options
  // menu opens while the key is still down.
  controls.Control("UI_Select").down = 1;
  controls.Control("UI_Select").presses = 1;
  Frame();
  EXPECT_EQ(title->calls, (std::vector<std::string>{"OnInputButton(Select,buttonDown)"}));
  controls.Control("UI_Select").presses = 0;
  title->target->Close();
  Frame();
  ASSERT_FALSE(routing.navigation.Bound());
  Movie* options = Add("Options", 10, kNav);
  Frame();
  EXPECT_TRUE(routing.navigation.IsActive(options->target.get()));
  EXPECT_EQ(options->calls, (std::vector<std::string>{"ReceivingButtons(true)"}));
  Frame();
  EXPECT_TRUE(options->calls.empty());
  // Its release reaches the new menu; the next press is a press.
  controls.Control("UI_Select").down = 0;
  Frame();
  EXPECT_EQ(options->calls, (std::vector<std::string>{"OnInputButton(Select,buttonUp)"}));
  controls.Control("UI_Select").down = 1;
  controls.Control("UI_Select").presses = 1;
  Frame();
  EXPECT_EQ(options->calls, (std::vector<std::string>{"OnInputButton(Select,buttonDown)"}));
}

// What the movies' kit movies were sent since the mark, each as the event's
// name and values without the movie's name.
std::vector<std::string> KitEvents(const sui::Recorder& recorder, uint64_t mark) {
  std::vector<std::string> events;
  for (const std::string& text : recorder.Texts(mark, {sui::Entry::Kit})) {
    if (text.rfind("Movie::HandleEvent(", 0) != 0) continue;
    const size_t comma = text.find(", ");
    events.push_back(comma == std::string::npos ? text : text.substr(comma + 2));
  }
  return events;
}

TEST_F(UIInputSourcesTest, TypedTextReachesTheOpenHolderAsKitKeyEvents) {
  Movie* entry = Add("entry", 10, kText);
  Movie* other = Add("other", 20, 0);
  Frame();
  ASSERT_TRUE(routing.text.IsActive(entry->target.get()));
  ASSERT_FALSE(routing.text.IsActive(other->target.get()));
  for (uint32_t code : {uint32_t{u'a'}, 0x10000u, 0x1000Du, 0x1001Eu}) ASSERT_TRUE(routing.text.TypeKey(code));
  uint64_t mark = recorder.Mark();
  Frame();
  // A press is a key down and a key up; the shift states one each.
  EXPECT_EQ(KitEvents(recorder, mark),
            (std::vector<std::string>{"textInput, 97, 0, 0, 0, 0)", "keyDown, 8, 0, 0, 0, 0)", "keyUp, 8, 0, 0, 0, 0)",
                                      "keyDown, 16, 0, 0, 0, 0)", "keyUp, 16, 0, 0, 0, 0)"}));
  EXPECT_EQ(other->target->PendingInputEventCount(), 0u);

  // A holder with a pause requested is sent nothing; what is typed then is
  // gone when it resumes.
  entry->target->SetPauseRequested(true);
  ASSERT_TRUE(routing.text.TypeKey(u'b'));
  routing.Update(1 / 60.0f);
  EXPECT_TRUE(routing.text.IsActive(entry->target.get()));
  EXPECT_EQ(entry->target->PendingInputEventCount(), 0u);
  entry->target->SetPauseRequested(false);
  mark = recorder.Mark();
  Frame();
  EXPECT_TRUE(KitEvents(recorder, mark).empty());
}

TEST_F(UIInputSourcesTest, KeyEventsWaitForTheAdvanceAndGoWithTheMovie) {
  Movie* entry = Add("entry", 10, 0);
  UIMovieInterface* movie = entry->target.get();
  // Types beyond 3 are not kept.
  ASSERT_TRUE(movie->SendKeyEvents({{0, 37}, {1, 16}, {2, 16}, {3, 0xE9}, {4, 1}, {26, 2}}));
  EXPECT_EQ(movie->PendingInputEventCount(), 5u);  // the press is two
  const uint64_t mark = recorder.Mark();
  movie->Advance(1 / 60.0f);
  EXPECT_EQ(movie->PendingInputEventCount(), 0u);
  EXPECT_EQ(KitEvents(recorder, mark),
            (std::vector<std::string>{"keyDown, 37, 0, 0, 0, 0)", "keyUp, 37, 0, 0, 0, 0)", "keyDown, 16, 0, 0, 0, 0)",
                                      "keyUp, 16, 0, 0, 0, 0)", "textInput, 233, 0, 0, 0, 0)"}));
  // Events still waiting when the movie unloads go with it; without a movie
  // nothing is kept.
  ASSERT_TRUE(movie->SendKeyEvents({{3, u'x'}}));
  movie->Unload();
  EXPECT_EQ(movie->PendingInputEventCount(), 0u);
  EXPECT_FALSE(movie->SendKeyEvents({{3, u'y'}}));
  EXPECT_EQ(movie->PendingInputEventCount(), 0u);
}

TEST_F(UIInputSourcesTest, PointerStatesBecomeKitMouseEventsScaledToTheView) {
  Movie* entry = Add("entry", 10, 0);
  UIMovieInterface* movie = entry->target.get();  // a 16 x 16 view
  UIPointerState pressed;
  pressed.present = true;
  pressed.x = 0.25f;
  pressed.y = 0.5f;
  pressed.buttons[0] = 1;
  pressed.buttons[2] = 2;
  pressed.moved = true;
  pressed.wheelPresent = true;
  pressed.wheelDelta = 2.6f;
  UIPointerState absent = pressed;
  absent.present = false;
  UIPointerState still;
  still.present = true;
  still.x = still.y = 1.0f;
  still.wheelPresent = true;
  still.wheelDelta = -0.4f;
  ASSERT_TRUE(movie->SendPointerEvents({pressed, absent, still}));
  const uint64_t mark = recorder.Mark();
  movie->Advance(1 / 60.0f);
  // Buttons in order, then the move, then the wheel in whole steps.
  EXPECT_EQ(
      KitEvents(recorder, mark),
      (std::vector<std::string>{"mouseDown, 0, 0, 0, 4, 8)", "mouseUp, 0, 0, 2, 4, 8)", "mouseMove, 0, 0, 0, 4, 8)",
                                "mouseWheel, 0, 0, 3, 4, 8)", "mouseWheel, 0, 0, 0, 16, 16)"}));
  movie->Unload();
  EXPECT_FALSE(movie->SendPointerEvents({pressed}));
}

TEST_F(UIInputSourcesTest, AMovieLosingThePointerIsToldAndGetsEveryButtonReleased) {
  Movie* holder = Add("holder", 10, 0);
  holder->target->SetWantsPointer(true);
  Frame();
  ASSERT_TRUE(routing.pointer.IsActive(holder->target.get()));
  holder->target->SetWantsPointer(false);
  const uint64_t mark = recorder.Mark();
  Frame();
  EXPECT_FALSE(routing.pointer.IsActive(holder->target.get()));
  EXPECT_EQ(holder->calls, (std::vector<std::string>{"ReceivingMouse(false)"}));
  // Nothing was sent before: the releases are where no pointer is.
  EXPECT_EQ(KitEvents(recorder, mark),
            (std::vector<std::string>{"mouseUp, 0, 0, 0, -16, -16)", "mouseUp, 0, 0, 1, -16, -16)",
                                      "mouseUp, 0, 0, 2, -16, -16)"}));

  // A source that knows no button control releases nothing.
  FakeControls none({"UI_Mouse_Button0", "UI_Mouse_Button1", "UI_Mouse_Button2"});
  routing.SetControlSource(&none);
  holder->target->SetWantsPointer(true);
  Frame();
  holder->target->SetWantsPointer(false);
  const uint64_t again = recorder.Mark();
  Frame();
  EXPECT_EQ(holder->calls, (std::vector<std::string>{"ReceivingMouse(false)"}));
  EXPECT_TRUE(KitEvents(recorder, again).empty());
}

TEST_F(UIInputSourcesTest, ThePointerIsPolledOnceAFrameAndSentToItsHolders) {
  Movie* holder = Add("holder", 10, 0);  // a 16 x 16 view
  Movie* paused = Add("paused", 10, 0);
  holder->target->SetWantsPointer(true);
  paused->target->SetWantsPointer(true);
  paused->target->SetPauseRequested(true);
  Frame();  // both take the pointer; the window is not active: no update
  ASSERT_TRUE(routing.pointer.IsActive(holder->target.get()));
  controls.windowActive = true;
  // Each frame: the device, then what the holder's kit movie is sent.
  struct Step {
    float x, y;
    bool button0;
    float wheel;
    bool active, hide;
    std::vector<std::string> sent;
  };
  const Step steps[] = {
      // The first update only moves it, a held button notwithstanding.
      {0.5f, 0.25f, true, 0, true, false, {"mouseMove, 0, 0, 0, 8, 4)"}},
      // Still: the button's release and the wheel, no move.
      {0.5f, 0.25f, false, 120, true, false, {"mouseUp, 0, 0, 0, 8, 4)", "mouseWheel, 0, 0, 3, 8, 4)"}},
      {0.5f, 0.25f, true, 0, true, false, {"mouseDown, 0, 0, 0, 8, 4)"}},
      // Past the window's right side: outside the movie.
      {1.5f, 0.5f, true, 0, true, false, {"mouseMove, 0, 0, 0, -16, -16)"}},
      // Below the window, or the window not active: no update.
      {0.5f, 1.2f, true, 0, true, false, {}},
      {0.1f, 0.1f, true, 0, false, false, {}},
      // Hidden for one poll: it sits far off, and stays hidden until it
      // moves or a button changes.
      {1.5f, 0.5f, true, 0, true, true, {"mouseMove, 0, 0, 0, -16, -16)"}},
      {1.5f, 0.5f, true, 0, true, false, {}},
      {0.25f, 0.25f, true, 0, true, false, {"mouseMove, 0, 0, 0, 4, 4)"}},
  };
  for (const Step& step : steps) {
    controls.pointerX = step.x;
    controls.pointerY = step.y;
    controls.windowActive = step.active;
    controls.Control("UI_Mouse_Button0").down = step.button0 ? 1 : 0;
    controls.Control("UI_Mouse_ZAxis").value = step.wheel;
    if (step.hide) routing.pointer.RequestHide();
    const uint64_t mark = recorder.Mark();
    Frame();
    EXPECT_EQ(KitEvents(recorder, mark), step.sent) << "at (" << step.x << ", " << step.y << ")";
    EXPECT_EQ(paused->target->PendingInputEventCount(), 0u);
  }
}

TEST_F(UIInputSourcesTest, ThePointerReachesPanelsInTheSceneAndMappedMoviesAtTheirOwnCoordinates) {
  // A panel in the scene over the window's top middle (x 0.25-0.75, y
  // 0-0.5), the whole movie on it; a movie whose definition maps the left
  // half of a 200 x 100 display onto it; a movie covering the window.
  Movie* panel = Add("panel", 10, 0);
  const float uv00[2] = {0, 0}, uv10[2] = {1, 0}, uv01[2] = {0, 1}, uv11[2] = {1, 1};
  panel->target->HitMesh().SetTriangles(
      {UIHitTriangle::FromCorners({0.25f, 0, 0}, {0.75f, 0, 0}, {0.25f, 0.5f, 0}, uv00, uv10, uv01),
       UIHitTriangle::FromCorners({0.75f, 0, 0}, {0.75f, 0.5f, 0}, {0.25f, 0.5f, 0}, uv10, uv11, uv01)});
  UIMovieDefinition leftHalf;
  leftHalf.corners = {{0, 0}, {0.5f, 0}, {0, 1}, {0.5f, 1}};
  leftHalf.triangles = {{{0, 1, 2}}, {{1, 3, 2}}};
  Movie* mapped = Add("mapped", 10, 0, &leftHalf);
  mapped->target->SetDisplay(&display);  // 200 x 100
  Movie* screen = Add("screen", 10, 0);
  routing.pointer.SetPointerRays(&rays);

  struct Case {
    float x, y;  // the window point
    float panel[2], mapped[2], screen[2];
  };
  const Case cases[] = {
      {0.6f, 0.25f, {0.7f, 0.5f}, {-1, -1}, {0.6f, 0.25f}},
      {0.5f, 0.25f, {0.5f, 0.5f}, {0.5f, 0.25f}, {0.5f, 0.25f}},  // the mapped half's edge
      {0.3f, 0.1f, {0.1f, 0.2f}, {0.3f, 0.1f}, {0.3f, 0.1f}},
      {0.75f, 0.5f, {1, 1}, {-1, -1}, {0.75f, 0.5f}},  // the panel's far corner
      {0.1f, 0.75f, {-1, -1}, {0.1f, 0.75f}, {0.1f, 0.75f}},
      {1.5f, 0.5f, {-1, -1}, {-1, -1}, {-1, -1}},  // off the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
    UIPointerState state;
    state.present = true;
    state.x = c.x;
    state.y = c.y;
    state.buttons[0] = 1;
    const Movie* order[3] = {panel, mapped, screen};
    const float* want[3] = {c.panel, c.mapped, c.screen};
    for (int i = 0; i < 3; ++i) {
      const UIPointerState placed = routing.pointer.PlaceOn(order[i]->target.get(), state);
      EXPECT_NEAR(placed.x, want[i][0], 1e-5f) << order[i]->definition.name;
      EXPECT_NEAR(placed.y, want[i][1], 1e-5f) << order[i]->definition.name;
      EXPECT_EQ(placed.buttons[0], 1);  // buttons and moves go as they came
    }
  }

  // Without rays a panel is never under the pointer; without a display a
  // mapped movie neither.
  routing.pointer.SetPointerRays(nullptr);
  mapped->target->SetDisplay(nullptr);
  UIPointerState over;
  over.present = true;
  over.x = 0.3f;
  over.y = 0.1f;
  EXPECT_EQ(routing.pointer.PlaceOn(panel->target.get(), over).x, -1.0f);
  EXPECT_EQ(routing.pointer.PlaceOn(mapped->target.get(), over).x, -1.0f);

  // Through the frame: the panel's kit movie (16 x 16) gets the press at
  // the movie point under the pointer.
  routing.pointer.SetPointerRays(&rays);
  mapped->target->SetDisplay(&display);
  for (Movie* m : {panel, mapped, screen}) m->target->SetWantsPointer(true);
  controls.windowActive = true;
  controls.pointerX = 0.5f;
  controls.pointerY = 0.25f;
  Frame();  // the first update only moves it
  controls.Control("UI_Mouse_Button0").down = 1;
  controls.pointerX = 0.375f;
  controls.pointerY = 0.125f;
  const uint64_t mark = recorder.Mark();
  Frame();
  // In advance order: the panel at (0.25, 0.25), the mapped movie and the
  // screen movie at (0.375, 0.125) of their views.
  EXPECT_EQ(KitEvents(recorder, mark),
            (std::vector<std::string>{"mouseDown, 0, 0, 0, 4, 4)", "mouseMove, 0, 0, 0, 4, 4)",
                                      "mouseDown, 0, 0, 0, 6, 2)", "mouseMove, 0, 0, 0, 6, 2)",
                                      "mouseDown, 0, 0, 0, 6, 2)", "mouseMove, 0, 0, 0, 6, 2)"}));
  // The panel losing the pointer has its buttons released where the
  // pointer last was on it, not at the window point.
  panel->target->SetWantsPointer(false);
  const uint64_t lost = recorder.Mark();
  Frame();
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"ReceivingMouse(false)"}));
  const std::vector<std::string> events = KitEvents(recorder, lost);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(events.begin(), events.begin() + 3),
      (std::vector<std::string>{"mouseUp, 0, 0, 0, 4, 4)", "mouseUp, 0, 0, 1, 4, 4)", "mouseUp, 0, 0, 2, 4, 4)"}));
}

// The text source over the input device manager's keyboard (scripted).
TEST(UIInputSourcesKeyboard, TheReaderTypesAndAPasteShortcutReadsTheClipboard) {
  UITextInput text;
  // Made before the device manager: the reader and the shortcuts join it
  // at the first poll.
  text.Initialise();
  EXPECT_TRUE(text.IsEnabled());
  auto platform = sinput::CreateScriptedPlatform(
      "wait 5\ntext ab\nwait 20\nkey down LCONTROL\nkey down V\nwait 5\nkey up V\nkey up LCONTROL\n", "");
  ASSERT_TRUE(platform->Error().empty()) << platform->Error();
  InputDeviceManager* manager = InputDeviceManager::Create(std::move(platform));
  ASSERT_NE(manager, nullptr);
  manager->Frame(0.0f);
  text.Update(0.01f);
  ASSERT_EQ(text.PasteShortcuts().RecordCount(), UITextInput::kShortcutCount);
  for (const auto& keys : UITextInput::kPasteShortcuts) {
    EXPECT_TRUE(text.PasteShortcuts().HasCombination(
        KeyCombo::Build(ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, keys[0]),
                        ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, keys[1]))));
  }
  ASSERT_TRUE(Clipboard::SetText(oStringW(u"pasted\u0101!\nsecond")));
  // What each poll read, frame by frame, until the shortcut's frame.
  std::vector<std::u16string> polls;
  for (int frame = 0; frame < 5 && (polls.empty() || polls.back() != u"pasted!"); ++frame) {
    manager->Frame(0.01f);
    text.Update(0.01f);
    if (!text.FrameCharacters().empty()) polls.push_back(text.FrameCharacters());
  }
  // The typed text, then the clipboard's first line with its units below
  // 256 instead of what was typed with the shortcut.
  EXPECT_EQ(polls, (std::vector<std::u16string>{u"ab", u"pasted!"}));

  text.Shutdown();
  EXPECT_FALSE(text.IsEnabled());
  EXPECT_EQ(text.PasteShortcuts().RecordCount(), 0u);
  InputDeviceManager::Destroy();
  Clipboard::SetText(oStringW());
}

TEST(UIInputSourcesWithoutMovies, UnknownControlsAndTheTypedRing) {
  FakeControls controls({"UI_Confirm", "UI_Mouse_Button2"});
  UINavigationInput navigation(&controls);
  navigation.Update(0.01f);
  EXPECT_FALSE(navigation.Bound());  // no receiver, nothing bound
  UITextInput text;
  for (char16_t c = u'a'; c < u'a' + 32; ++c) EXPECT_TRUE(text.TypeCharacter(c));
  EXPECT_FALSE(text.TypeCharacter(u'!'));  // the ring of 32 is full
  text.Update(0.01f);
  ASSERT_EQ(text.FrameCharacters().size(), 32u);
  EXPECT_EQ(text.FrameCharacters()[0], u'a');
  EXPECT_EQ(text.FrameCharacters()[31], static_cast<char16_t>(u'a' + 31));
  EXPECT_TRUE(text.TypeCharacter(u'z'));
  text.Update(0.01f);
  EXPECT_EQ(text.FrameCharacters(), u"z");
}

// The sources' own set-up and tear-down, as a routing stack drives them:
// a restart rebuilds the same entries, and a control the input side does
// not know keeps its place but never counts a press.
TEST(UIInputSourcesWithoutMovies, InitialiseAndShutdownRebuildTheSameEntries) {
  FakeControls controls({"UI_CycleNextPanel", "UI_Mouse_Button2"});
  UINavigationInput navigation(&controls);
  navigation.Initialise();
  navigation.Initialise();  // not doubled
  EXPECT_EQ(navigation.EntryCount(), 11u);
  EXPECT_EQ(controls.Bound(), 10u);  // the unknown one has an empty control
  navigation.Shutdown();
  EXPECT_EQ(navigation.EntryCount(), 0u);
  EXPECT_EQ(controls.Bound(), 0u);
  navigation.Initialise();
  ASSERT_EQ(navigation.EntryCount(), 11u);
  // Every known control pressed: each of its entries counts, the unknown
  // last entry does not.
  for (const UINavigationInput::Control& c : UINavigationInput::kControls) {
    if (std::string(c.control) == "UI_CycleNextPanel") continue;
    controls.Control(c.control).down = 1;
    controls.Control(c.control).presses = 1;
  }
  navigation.Update(0.01f);
  EXPECT_TRUE(navigation.AnyInput());
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(navigation.Presses(i), 1) << UINavigationInput::kControls[i].control;
  EXPECT_EQ(navigation.Presses(10), 0);
  navigation.Shutdown();

  UIMouseInput pointer(&controls);
  pointer.Initialise();
  pointer.Initialise();
  ASSERT_EQ(pointer.Pointers().size(), 1u);
  EXPECT_TRUE(pointer.Pointers()[0].active);
  EXPECT_EQ(pointer.Pointers()[0].x, 0.5f);
  EXPECT_EQ(pointer.Pointers()[0].y, 0.5f);
  EXPECT_EQ(controls.Bound(), 3u);  // the wheel and two of the three buttons
  pointer.Shutdown();
  EXPECT_TRUE(pointer.Pointers().empty());
  EXPECT_EQ(controls.Bound(), 0u);
}

TEST(UIInputSourcesWithoutMovies, ReceiversRankByLayerThenByPreference) {
  struct Case {
    int16_t firstLayer;
    bool firstPreferred;
    int16_t secondLayer;
    bool secondPreferred;
    bool before;
  };
  const Case cases[] = {
      {10, false, 20, true, true},   // the lower layer, preferred or not
      {20, true, 10, false, false},  //
      {-5, false, 3, false, true},   // layers are signed
      {7, true, 7, false, true},     // equal layers: the preferred first
      {7, false, 7, true, false},    //
      {7, true, 7, true, false},     // both preferred: neither before the other
      {7, false, 7, false, false},   //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UIInputReceiver::IsBefore({c.firstLayer, c.firstPreferred}, {c.secondLayer, c.secondPreferred}), c.before)
        << c.firstLayer << "/" << c.firstPreferred << " against " << c.secondLayer << "/" << c.secondPreferred;
  }
}

TEST(UIInputSourcesWithoutMovies, EditingKeysBecomeKeyEventsAndAPasteStopsAtItsFirstLineBreak) {
  UITextInput text;
  const uint32_t typed[] = {u'H',    0x10000, 0x10001, 0x10002, 0x10005, 0x10006,
                            0x10008, 0x10009, 0x1000D, 0x1001E, 0x10003, 0x20000};
  for (uint32_t code : typed) ASSERT_TRUE(text.TypeKey(code));
  text.Update(0.01f);
  const std::vector<UITextEvent> expected = {{3, u'H'}, {0, 8},  {0, 46}, {0, 13}, {0, 37},
                                             {0, 39},   {0, 36}, {0, 35}, {1, 16}, {2, 16}};
  EXPECT_EQ(text.FrameEvents(), expected);  // 0x10003 and 0x20000 dropped
  EXPECT_EQ(text.FrameCharacters(), u"H");

  // A paste reads the clipboard instead of the ring, up to the first line
  // break; characters at or above 256 are skipped. The typed key waits.
  ASSERT_TRUE(Clipboard::SetText(oStringW(u"ab\u00e9\u20ACc\rnext line")));
  ASSERT_TRUE(text.TypeCharacter(u'x'));
  text.RequestPaste();
  text.Update(0.01f);
  EXPECT_EQ(text.FrameCharacters(), u"ab\u00e9c");
  text.Update(0.01f);
  EXPECT_EQ(text.FrameCharacters(), u"x");
  ASSERT_TRUE(Clipboard::SetText(oStringW(u"\nhidden")));
  text.RequestPaste();
  text.Update(0.01f);
  EXPECT_TRUE(text.FrameEvents().empty());
  Clipboard::SetText(oStringW());
}

}  // namespace
