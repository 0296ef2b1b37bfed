// The cockpit's focus activities over recording fakes: the focus keys in
// hold and toggle mode with the entry table's checks, the panel looked at
// (head angles, travel, latches, hotspots, docked services) with its
// binding sets and UI mouse, the headlook sets, the shown panels, the state
// motivator, the station services start and the cursor trap on the
// headless window layer. Instance data lies in a resource arena, as loaded
// data does.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/input/control_bindings.h"
#include "engine/input/input_manager_interface.h"
#include "engine/ui/ui_interface_ref.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/cockpit_focus_activities.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/cockpit_focus.h"
#include "game/interfaces/cockpit_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/fuel_scoop.h"
#include "game/interfaces/game_window.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/supercruise.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/window/cursor.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "tests/engine/objects/object_fixture.h"

namespace cockpit_focus_test {
namespace {

// Named controls set by hand and the binding sets asked for (each request
// counted by its group).
class Input final : public IInputManager, public InputControlOwner {
 public:
  // The records were made with this object as their owner, so the handles are dropped in the
  // destructor's body, while the object is still whole.
  ~Input() override {
    for (auto& [name, ref] : refs) ref.Reset();
  }
  void Update(float) override {}
  // Counts every call, even for a set that is already held, so Asked shows whether an activity
  // repeats its request. The returned handle is what keeps the set held.
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    ++asked[name];
    return groups.FindOrInsert(name)->Request(priority, true);
  }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // A control is made at its first use and shared from then on. An activity that looks up a name
  // and a test that holds it therefore work on the same record, whichever comes first.
  InputControlRef GetControl(const char* name) override {
    InputControlRef& ref = refs[name];
    if (!ref) ref = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    return ref;
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}

  void Hold(const char* name, bool on = true) { GetControl(name)->down = on ? 1 : 0; }
  // Whether a set is held by anyone now.
  bool Holds(const char* name) const {
    // A set nobody has asked for has no entry, which counts as not held. One that was asked for
    // stays in the table with a count that falls back to 0.
    const ControlGroupEntry* entry = groups.Find(name);
    return entry != nullptr && entry->RequestCount() > 0;
  }
  int Asked(const char* name) const {
    auto it = asked.find(name);
    return it != asked.end() ? it->second : 0;
  }

  std::map<std::string, InputControlRef> refs;
  std::map<std::string, int> asked;
  ControlGroupTable groups;
};

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char*) override { return false; }
  // The request is noted and accepted, but no state is entered. What a test checks is the order of
  // the requests.
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  std::vector<const StateRecord*> went;
};

class Panel final : public CockpitPanel {
 public:
  explicit Panel(const char* name) : CockpitPanel(name, nullptr, false) {}
};

// The cockpit: its panels by name, its display mode, the focus lock and the
// show brackets.
class Cockpit final : public ICockpitUI {
 public:
  bool IsPowered() const override { return true; }
  UIMovieProxy* GetExternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInfoPanel() override { return nullptr; }
  UIMovieProxy* GetFuelScoopGauge() override { return nullptr; }
  UIMovieProxy* GetGaugePanel() override { return nullptr; }
  UIMovieProxy* GetHUDRing() override { return nullptr; }
  UIMovieProxy* GetServicesPanel() override { return nullptr; }
  int32_t GetDisplayMode() const override { return mode; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return true; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  // Searches by name at each call and gives null for a panel that is missing, so tests can add or
  // remove panels while an activity runs.
  CockpitPanel* FindPanel(const oSymbol& name) const override {
    for (const auto& panel : panels) {
      if (std::strcmp(panel->GetName(), name.Text()) == 0) return panel.get();
    }
    return nullptr;
  }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return ""; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  bool IsFocusLocked() const override { return locked; }
  // Counts open brackets: 1 while one activity shows its panels, and back to 0 once the calls are
  // paired.
  void BeginShow() override { ++shows; }
  void EndShow() override { --shows; }

  // The returned pointer is not owned by the caller. It stays valid while panels grows, because
  // each panel has its own allocation, and dangles once its entry is erased.
  CockpitPanel* Add(const char* name) {
    panels.push_back(std::make_unique<Panel>(name));
    return panels.back().get();
  }
  std::vector<std::unique_ptr<Panel>> panels;
  int32_t mode = 1;
  bool locked = false;
  int shows = 0;
};

class Status final : public IShipStatus {
 public:
  int32_t GetStatusState() const override { return state; }
  bool IsServicesSuppressed() const override { return suppressed; }
  void SetServicesFocus(bool focused) override { focus.push_back(focused); }
  void SetPanelsVisible(bool on) override { visible.push_back(on); }
  void ActivateStationServices(int32_t mode) override { activated.push_back(mode); }
  int32_t state = 1;
  bool suppressed = false;
  // One entry per call, so the lists show the order of the calls and also how often a value was
  // repeated.
  std::vector<bool> focus, visible;
  std::vector<int32_t> activated;
};

class Hotspots final : public ICockpitHotspots {
 public:
  std::shared_ptr<const CockpitHotspot> GetHotspot(uint32_t index) const override {
    return index < 3 ? spots[index] : nullptr;
  }
  // The order matters: 0 is the external zone, 1 the internal one and 2 the comms zone.
  std::shared_ptr<CockpitHotspot> spots[3] = {std::make_shared<CockpitHotspot>(), std::make_shared<CockpitHotspot>(),
                                              std::make_shared<CockpitHotspot>()};
};

class Suspension final : public IInputSuspension {
 public:
  bool IsInputSuspended() const override { return on; }
  bool on = false;
};

class Window final : public IGameWindow {
 public:
  oWindow* GetWindow() const override { return window; }
  bool HasFocus() const override { return focus; }
  int32_t GetWindowMode() const override { return mode; }
  oWindow* window = nullptr;
  bool focus = true;
  int32_t mode = 0;
};

class Ui final : public IUserInterface {
 public:
  ScaleformManager* Manager() override { return nullptr; }
  UIMovieInterface* AcquireInterface(const char*) override { return nullptr; }
  void ReleaseInterface(const char*) override {}
  bool IsUiReady() const override { return ready; }
  bool IsUiMissing() const override { return false; }
  // Requests minus releases, so 1 means the cursor is held once and 0 that each request was given
  // back.
  void RequestMouseCursor() override { ++cursors; }
  void ReleaseMouseCursor() override { --cursors; }
  bool ready = true;
  int cursors = 0;
};

class Location final : public ILocation {
 public:
  uint32_t GetLocationKind() const override { return kind; }
  void GetTransform(oMatrix44*) const override {}
  void GetVelocity(oVector4*) const override {}
  uint32_t kind = 0;
};

class Flight final : public IShipDocking {
 public:
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsFlightStateBusy() const override { return busy; }
  bool IsFlightStateReady() const override { return ready; }
  // By default the flight state blocks nothing. A test has to set busy or clear ready to hold an
  // entry back.
  bool busy = false, ready = true;
};

class Cruise final : public ISupercruise {
 public:
  bool IsSupercruising() const override { return cruising; }
  bool IsInterdicted() const override { return interdicted; }
  bool cruising = false, interdicted = false;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsPaused() const override { return paused; }
  bool paused = false;
};

// Only the options the focus activities read: text 20 and bool 8.
class Options final : public IControlBindings {
 public:
  // The kinds are the numbers the activities ask by, and every other kind gives an empty text. The
  // member is returned by reference, so a test's change is seen at the next call.
  const oStringA& GetTextByKind(uint32_t kind) const override { return kind == 20 ? focusMode : empty_; }
  bool GetBoolByKind(uint32_t kind) const override { return kind == 8 && headlookOption; }
  oStringA focusMode{"Bindings_FocusModeHold"};
  bool headlookOption = false;

  void AddListener(BindingsListener*) override {}
  void RemoveListener(BindingsListener*) override {}
  bool FindButton(const oStringA&, ButtonBinding*) const override { return false; }
  bool FindAxis(const oStringA&, AxisBinding*) const override { return false; }
  bool GetToggleState(const oStringA&) const override { return false; }
  void SetToggleState(const oStringA&, bool) override {}
  const oStringA& GetText(const char*) const override { return empty_; }
  float GetFloatByKind(uint32_t) const override { return 0.0f; }
  float GetFloat(const char*) const override { return 0.0f; }
  bool GetBool(const char*) const override { return false; }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 0; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return -1; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  void NotifyListeners() override {}

 private:
  oStringA empty_;
};

// The owner offers the fakes a test puts on it, and names the arena bytes
// the instance data lies in.
class Owner final : public IActivityOwner {
 public:
  template <class I>
  void Offer(I* face) {
    faces_[InterfaceIdFor<I>()] = face;
  }
  GameObject* GetGameObject() const override { return nullptr; }
  // An interface that was not offered gives null. The using line below keeps the base class's
  // other overloads visible, which this override would otherwise hide.
  void* LookupInterface(InterfaceId id) const override {
    auto it = faces_.find(id);
    return it != faces_.end() ? it->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;

 private:
  std::map<InterfaceId, void*> faces_;
};

// Tests share out these bytes by hand: the activity's block from 0, a table from 256, texts from
// 512 and state records from 896. Nothing guards the borders, so longer data in one part would
// overwrite the next.
constexpr uint32_t kDataBytes = 1024;

// The block is made of 32-bit words, so a float goes in as its bit pattern and not as a rounded
// integer.
uint32_t Word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class CockpitFocusTest : public testing::Test {
 protected:
  void SetUp() override {
    // The symbol table and the arena come first, since names and instance data rest on them.
    // TearDown lets them go last.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes, 16));
    // Words and bytes a test does not set are then 0, which the activities read as no table, no
    // name or no state.
    std::memset(data_, 0, kDataBytes);
    // Tells the activities where their data ends, which is what lets them refuse a table or name
    // that runs past it.
    owner_.span = ActivityDataSpan{data_, kDataBytes};
    owner_.Offer<IInputManager>(&input_);
    owner_.Offer<ICodeStateMachine>(&machine_);
    owner_.Offer<ICockpitUI>(&cockpit_);
    owner_.Offer<IShipStatus>(&status_);
    owner_.Offer<ICockpitHotspots>(&hotspots_);
    owner_.Offer<IInputSuspension>(&suspension_);
    owner_.Offer<IGameWindow>(&window_);
    owner_.Offer<IUserInterface>(&ui_);
    owner_.Offer<IControlBindings>(&options_);
    owner_.Offer<HeadlookState>(&headlook_);
    owner_.Offer<ILocation>(&location_);
    owner_.Offer<IShipDocking>(&flight_);
    owner_.Offer<ISupercruise>(&cruise_);
    owner_.Offer<IMainGameFlow>(&flow_);
    // The activity factories are available from here on, and Make depends on them.
    ShipActivityModule::StartUp();
  }
  void TearDown() override {
    // Runs first, while the module, the arena bytes and the fakes the activity may still use are
    // all there.
    if (activity_ != nullptr) Finish();
    ShipActivityModule::ShutDown();
    ResourceArena::Get()->Free(data_);
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }

  // Data refers to data by 32-bit offsets, so an address inside the block has to be turned into
  // one before it is stored in a word.
  uint32_t Offset(uint32_t at) const { return Ptr32<const uint8_t>(data_ + at).Offset(); }
  // Texts from byte 512 on.
  uint32_t Text(const char* text) {
    // Each text goes behind the last one with its terminator and the position is not rewound, so
    // texts made in a loop add up. Together they have to end before byte 896.
    const uint32_t at = textAt_;
    std::strcpy(reinterpret_cast<char*>(data_ + at), text);
    textAt_ += static_cast<uint32_t>(std::strlen(text)) + 1;
    return Offset(at);
  }
  // State records at bytes 896 on, 8 apart (only their addresses count).
  const StateRecord* State(uint32_t n) const { return reinterpret_cast<const StateRecord*>(data_ + 896 + 8 * n); }
  // The same record as State gives, in the form a data word holds.
  uint32_t StateSlot(uint32_t n) const { return Offset(896 + 8 * n); }
  // The block at byte 0: the class key and the words.
  uint32_t* Block(uint32_t key, const std::vector<uint32_t>& words) {
    // The key takes word 0, so words[i] lands in block[i + 1] and words_ counts the key as well:
    // three words give a length of 4. The block is reused, so an earlier activity has to be gone
    // before the next is made.
    auto* block = reinterpret_cast<uint32_t*>(data_);
    block[0] = key;
    for (size_t i = 0; i < words.size(); ++i) block[i + 1] = words[i];
    words_ = static_cast<uint32_t>(words.size() + 1);
    return block;
  }
  template <class T>
  T* Make(uint32_t key, const std::vector<uint32_t>& words) {
    // The cast at the end is unchecked, so T has to be the class made under this key. Keeping the
    // pointer in activity_ lets TearDown end what a test leaves running.
    uint32_t* block = Block(key, words);
    activity_ = FindActivityFactory(key)->Create(&owner_, block, words_);
    EXPECT_NE(activity_, nullptr);
    return static_cast<T*>(activity_);
  }
  bool Ready() {
    // The reason is copied out because the reporter is gone when this returns. Tests look at it
    // after a refusal.
    ReadinessReporter reporter(true);
    const bool ready = activity_->IsReadyToStart(reporter);
    reason_ = reporter.Text().Text();
    return ready;
  }
  void Finish() {
    // Stopping comes first so that held sets, cursors and panels are given back before the object
    // goes. The null then keeps TearDown from ending it a second time.
    activity_->StopAll();
    activity_->Destroy();
    activity_ = nullptr;
  }

  uint8_t* data_ = nullptr;
  uint32_t textAt_ = 512;
  uint32_t words_ = 0;
  std::string reason_;
  Activity* activity_ = nullptr;
  Owner owner_;
  Input input_;
  Machine machine_;
  Cockpit cockpit_;
  Status status_;
  Hotspots hotspots_;
  Suspension suspension_;
  Window window_;
  Ui ui_;
  Options options_;
  HeadlookState headlook_;
  Location location_;
  Flight flight_;
  Cruise cruise_;
  Flow flow_;
};

// --- The focus keys ------------------------------------------------------------------

class FocusInputTest : public CockpitFocusTest {
 protected:
  // Controls A "FocusA", C "FocusC", B "FocusB"; states X 0, Y 1, Z 2, W 3;
  // the entries (at byte 256) given.
  CockpitFocusInputActivity* MakeInput(const std::vector<CockpitFocusInputActivity::Entry>& entries,
                                       uint32_t finish = 0, bool keys = true) {
    // The table has to end before byte 512, where the texts begin.
    std::memcpy(data_ + 256, entries.data(), entries.size() * sizeof(entries[0]));
    // The words are the finish flag, the table and its count, the names of A, C and B in that
    // order, then the states X to W. A 0 stands for an absent table or name.
    auto* a = Make<CockpitFocusInputActivity>(
        CockpitFocusInputActivity::kClassKey,
        {finish, entries.empty() ? 0u : Offset(256), static_cast<uint32_t>(entries.size()), keys ? Text("FocusA") : 0u,
         keys ? Text("FocusC") : 0u, keys ? Text("FocusB") : 0u, StateSlot(0), StateSlot(1), StateSlot(2),
         StateSlot(3)});
    EXPECT_TRUE(Ready()) << reason_;
    activity_->StartAll();
    return a;
  }
  // The state comes second here but last in the record. The checks default to off, so a bare entry
  // fires on its control alone.
  CockpitFocusInputActivity::Entry Entry(const char* control, uint32_t state, uint8_t onRelease = 0,
                                         uint8_t location = 0, uint8_t preflight = 0, uint8_t ready = 0) {
    return {Text(control), onRelease, location, preflight, ready, StateSlot(state)};
  }
  // The state asked for this frame (-1: none) and the frame's answer.
  int Frame(CockpitFocusInputActivity* a, float dt = 0.1f, bool* finished = nullptr) {
    // Cleared first, so a request from an earlier frame cannot be taken for this one's.
    machine_.went.clear();
    const bool done = a->Update(dt);
    if (finished != nullptr) *finished = done;
    if (machine_.went.empty()) return -1;
    // Turns the record's address back into its number: state 2 lies at 896 + 16, and 16 / 8 is 2.
    // If several were asked for, this is the last.
    return static_cast<int>((reinterpret_cast<const uint8_t*>(machine_.went.back()) - (data_ + 896)) / 8);
  }
};

TEST_F(FocusInputTest, HoldModePicksZForAYForBOrCAndWOnceAIsLetGo) {
  struct Case {
    bool a, b, c, locked;
    int state;
  };
  // The rows run on one activity, so each starts from the keys of the row before. W does not need
  // A to have been down just before: in the last row it is C that was let go.
  const Case cases[] = {
      {true, false, false, false, 2},  // A held: Z
      {true, true, false, false, 2},   // A before B
      {false, true, false, false, 1},  // B: Y
      {false, true, false, true, 3},   // B ignored under the focus lock: A let go, W
      {false, false, true, true, 1},   // C counts under the lock
      {false, false, false, false, 3},
  };
  auto* a = MakeInput({});
  for (const Case& c : cases) {
    input_.Hold("FocusA", c.a);
    input_.Hold("FocusB", c.b);
    input_.Hold("FocusC", c.c);
    cockpit_.locked = c.locked;
    EXPECT_EQ(Frame(a), c.state) << c.a << c.b << c.c << c.locked;
  }
  EXPECT_TRUE(a->InUpdateList());
  Finish();
}

TEST_F(FocusInputTest, WithoutAnyFocusKeyNothingIsAsked) {
  auto* a = MakeInput({}, 0, false);
  EXPECT_EQ(Frame(a), -1);  // no A: not even "let go"
}

TEST_F(FocusInputTest, ToggleModeAsksXWithinTwoSecondsOfTheStartAndYLater) {
  // Set before the activity starts, because the two-second timer checked below is already running
  // after the start.
  options_.focusMode = "Bindings_FocusModeToggle";
  auto* a = MakeInput({});
  EXPECT_FLOAT_EQ(a->Timer(), 2.0f);
  input_.Hold("FocusA");
  EXPECT_EQ(Frame(a, 1.0f), 0);
  EXPECT_EQ(Frame(a, 0.9f), 0);  // 0.1 s left
  // The frame's time is taken off before the choice: 0.1 s was left and 0.2 s passes, so this same
  // frame already asks Y.
  EXPECT_EQ(Frame(a, 0.2f), 1);  // the window is over
  input_.Hold("FocusA", false);
  EXPECT_EQ(Frame(a), -1);  // letting go asks nothing in toggle mode
  input_.Hold("FocusB");
  EXPECT_EQ(Frame(a), 1);
  // The mode's name must match whole.
  options_.focusMode = "Bindings_FocusModeToggleX";
  EXPECT_EQ(Frame(a), 1);  // hold mode: B is Y too
  input_.Hold("FocusB", false);
  // This is the check that tells the modes apart, since B gives Y in both. A match on the
  // beginning of the text alone would have kept toggle mode and asked nothing. The option is also
  // shown to be read anew, without a restart.
  EXPECT_EQ(Frame(a), 3);  // hold mode: A let go is W
}

TEST_F(FocusInputTest, TheFirstFiringEntryWinsUnlessItsChecksHoldItBack) {
  // Entries are tried in table order, ahead of the focus keys. With the finish word at 1, Update
  // answers true in a frame that asks for a state.
  auto* a = MakeInput({Entry("Quiet", 4, /*onRelease*/ 0), Entry("Jump", 5, 0, /*location*/ 1),
                       Entry("Ready", 6, 0, 0, 0, /*ready*/ 1), Entry("Let", 7, /*onRelease*/ 1)},
                      /*finish*/ 1);
  bool finished = false;
  // "Let" is not held: its release entry fires ahead of the keys.
  input_.Hold("FocusA");
  EXPECT_EQ(Frame(a, 0.1f, &finished), 7);
  EXPECT_TRUE(finished);
  // Held for the rest of the test, so that the release entry stays silent and does not answer for
  // the others.
  input_.Hold("Let");
  EXPECT_EQ(Frame(a, 0.1f, &finished), 2);  // no entry: A's Z
  EXPECT_TRUE(finished);
  struct Case {
    const char* held;
    uint32_t kind;
    bool busy, ready;
    int state;
  };
  // A is still held throughout. An entry that fires but fails its check therefore ends the frame
  // with -1; if the search went on to the keys, the answer would be 2.
  const Case cases[] = {
      {"Jump", 0, false, true, 5},   // free flight
      {"Jump", 1, false, true, -1},  // another location kind: nothing at all this frame
      {"Jump", 0, true, true, -1},   // the flight state is busy
      {"Ready", 0, true, true, 6},   // no location check
      {"Ready", 0, false, false, -1},
  };
  for (const Case& c : cases) {
    // Both are let go first, so exactly one of the two entries can fire in a row.
    input_.Hold("Jump", false);
    input_.Hold("Ready", false);
    input_.Hold(c.held);
    location_.kind = c.kind;
    flight_.busy = c.busy;
    flight_.ready = c.ready;
    EXPECT_EQ(Frame(a), c.state) << c.held << c.kind << c.busy << c.ready;
  }
  // While input is suspended no state is asked for, and the finish word alone does not end the
  // activity.
  suspension_.on = true;
  EXPECT_EQ(Frame(a, 0.1f, &finished), -1);
  EXPECT_FALSE(finished);
}

TEST_F(FocusInputTest, ALocationCheckWithoutALocationHoldsTheEntryBack) {
  // Null takes the place of what SetUp offered, so both lookups come back empty. The two checks
  // treat that differently: a location that must be checked has to exist, while a missing flight
  // state lets the entry through.
  owner_.Offer<ILocation>(nullptr);
  owner_.Offer<IShipDocking>(nullptr);
  auto* a = MakeInput({Entry("Jump", 5, 0, 1, 0, 1), Entry("Ready", 6, 0, 0, 0, 1)});
  input_.Hold("Jump");
  EXPECT_EQ(Frame(a), -1);
  input_.Hold("Jump", false);
  input_.Hold("Ready");
  EXPECT_EQ(Frame(a), 6);  // no flight state never blocks
}

TEST_F(FocusInputTest, TablesAndNamesOutsideTheDataRefuseToStart) {
  // The data's last four bytes are a name without its end.
  std::memcpy(data_ + kDataBytes - 4, "abcd", 4);
  struct Case {
    uint32_t table, count, name;
    const char* reason;
  };
  // Two entries need more than the 12 bytes left at the end, although the first would fit. 200
  // entries from byte 256 run far past 1024. The name reaches the last byte without a terminator.
  const Case cases[] = {
      {Offset(kDataBytes - 12), 2, 0, "entries"},
      {Offset(256), 200, 0, "entries"},
      {0, 0, Offset(kDataBytes - 4), "name"},
  };
  for (const Case& c : cases) {
    Make<CockpitFocusInputActivity>(CockpitFocusInputActivity::kClassKey, {0, c.table, c.count, c.name});
    EXPECT_FALSE(Ready()) << c.reason;
    EXPECT_NE(reason_.find(c.reason), std::string::npos) << reason_;
    // Nothing was started, so there is nothing to stop and Destroy is enough.
    activity_->Destroy();
    activity_ = nullptr;
  }
}

// --- The panel looked at -------------------------------------------------------------

class FocusPanelTest : public CockpitFocusTest {
 protected:
  void SetUp() override {
    CockpitFocusTest::SetUp();
    // The order fixes the places in panels, which a later test uses to erase the external panel at
    // 0 and the internal one at 1.
    external_ = cockpit_.Add("ExternalDataPanel");
    internal_ = cockpit_.Add("InternalDataPanel");
    services_ = cockpit_.Add("ServicesPanel");
    comms_ = cockpit_.Add("CommsPanel");
  }
  // External zone: yaw [-1, -0.5], pitch [-0.2, 0.2]; internal yaw [0.5,
  // 1]; comms yaw [-0.2, 0.2] pitch [-1, -0.5]; focus values 4, 5, 6;
  // maximum travel 0.1.
  CockpitFocusPanelActivity* MakePanel(int32_t externalMode = 0, int32_t internalMode = 0, int32_t commsMode = 0) {
    // In each zone the pitch range comes before the yaw range, then the mode and the focus value.
    // The last word is the greatest travel at which a new focus is taken.
    auto* a = Make<CockpitFocusPanelActivity>(
        CockpitFocusPanelActivity::kClassKey,
        {Word(-0.2f), Word(0.2f), Word(-1.0f), Word(-0.5f), static_cast<uint32_t>(externalMode), 4, Word(-0.2f),
         Word(0.2f), Word(0.5f), Word(1.0f), static_cast<uint32_t>(internalMode), 5, Word(-1.0f), Word(-0.5f),
         Word(-0.2f), Word(0.2f), static_cast<uint32_t>(commsMode), 6, Word(0.1f)});
    EXPECT_TRUE(Ready()) << reason_;
    activity_->StartAll();
    return a;
  }
  // Leaving the travel out means a head at rest, which passes the speed check.
  void Look(float yaw, float pitch, float travel = 0.0f) {
    headlook_.lastYaw = yaw;
    headlook_.lastPitch = pitch;
    headlook_.angularTravel = travel;
  }
  // shown[0] is the request slot these activities set, put together with the focus value: "on 4"
  // is shown and focused, "on -1" shown without focus.
  static std::string Req(const CockpitPanel* p) {
    return std::string(p->shown[0] ? "on" : "off") + " " + std::to_string(p->focusIndex);
  }

  CockpitPanel *external_, *internal_, *services_, *comms_;
};

TEST_F(FocusPanelTest, ThePanelLookedAtTakesItsFocusValueAndTheInterfaceBindings) {
  struct Case {
    float yaw, pitch, travel;
    const char *external, *internal, *comms;
    bool interfaceSet;
  };
  // Each row builds on the one before. The same head position with a travel of 0.5 fails in the
  // third row and holds in the fifth, because the limit applies to taking a focus and not to
  // keeping one.
  const Case cases[] = {
      {-0.75f, 0.0f, 0.0f, "on 4", "off -1", "off -1", true},
      {-1.0f, 0.2f, 0.1f, "on 4", "off -1", "off -1", true},     // edges count; travel at the maximum
      {0.75f, 0.0f, 0.5f, "off -1", "off -1", "off -1", false},  // too fast for a new focus
      {0.75f, 0.0f, 0.0f, "off -1", "on 5", "off -1", true},
      {0.75f, 0.1f, 0.5f, "off -1", "on 5", "off -1", true},    // a held focus survives the travel
      {0.0f, -0.75f, 0.0f, "off -1", "off -1", "on 6", false},  // comms takes no interface bindings
      {0.0f, 0.0f, 0.0f, "off -1", "off -1", "on -1", false},   // comms is only released
  };
  auto* a = MakePanel();
  for (const Case& c : cases) {
    Look(c.yaw, c.pitch, c.travel);
    a->Update(0.1f);
    EXPECT_EQ(Req(external_), c.external) << c.yaw << "," << c.pitch;
    EXPECT_EQ(Req(internal_), c.internal) << c.yaw << "," << c.pitch;
    EXPECT_EQ(Req(comms_), c.comms) << c.yaw << "," << c.pitch;
    EXPECT_EQ(input_.Holds("Bindings_InterfaceModal"), c.interfaceSet) << c.yaw << "," << c.pitch;
  }
  // The set was asked for once per time it turned on.
  EXPECT_EQ(input_.Asked("Bindings_InterfaceModal"), 2);
  // Without the window's focus the bindings go.
  Look(-0.75f, 0.0f);
  a->Update(0.1f);
  ASSERT_TRUE(input_.Holds("Bindings_InterfaceModal"));
  window_.focus = false;
  // Only the key bindings depend on the window. The panel keeps its focus value, so nothing has to
  // be picked again when the window comes back.
  a->Update(0.1f);
  EXPECT_EQ(Req(external_), "on 4");
  EXPECT_FALSE(input_.Holds("Bindings_InterfaceModal"));
  window_.focus = true;
  a->Update(0.1f);
  Finish();
  EXPECT_EQ(Req(external_), "off -1");
  EXPECT_FALSE(input_.Holds("Bindings_InterfaceModal"));
  EXPECT_TRUE(input_.refs["HeadLookProcessing"]->refCount.load() == 1);  // only the test's own handle
}

TEST_F(FocusPanelTest, AFocusedPanelAtTheStartIsNotFocusedByLookingUntilTheHeadLeftItsZone) {
  // A focus already present when the activity starts sets the latch for that panel.
  internal_->shown[0] = true;
  internal_->focusIndex = 2;
  Look(0.75f, 0.0f);
  auto* a = MakePanel();
  EXPECT_TRUE(a->InternalLatched());
  EXPECT_FALSE(a->ExternalLatched());
  // The old focus is cleared although the head is in the zone. Without the latch, looking there
  // would focus the panel again in this frame.
  a->Update(0.1f);
  EXPECT_EQ(Req(internal_), "off -1");
  a->Update(0.1f);
  EXPECT_EQ(Req(internal_), "off -1");
  // Leaving the zone releases the latch, and from then on the same look focuses as usual.
  Look(0.0f, 0.0f);
  a->Update(0.1f);
  EXPECT_FALSE(a->InternalLatched());
  Look(0.75f, 0.0f);
  a->Update(0.1f);
  EXPECT_EQ(Req(internal_), "on 5");
}

TEST_F(FocusPanelTest, OnlyAHeadTestedZoneLatches) {
  internal_->focusIndex = 2;
  // Mode 2 counts as hit without looking at the head, so there is no leaving of the zone that
  // could release a latch, and none is set.
  MakePanel(0, /*internal always*/ 2);
  EXPECT_FALSE(static_cast<CockpitFocusPanelActivity*>(activity_)->InternalLatched());
}

TEST_F(FocusPanelTest, InModeThreeOrWhileInputIsSuspendedNothingChangesNotEvenTheLatches) {
  internal_->focusIndex = 2;
  Look(0.0f, 0.0f);  // the head is out of the internal zone
  auto* a = MakePanel();
  // The first round blocks by display mode 3 alone and the second by suspension alone, so each is
  // shown to be enough by itself.
  for (int round = 0; round < 2; ++round) {
    cockpit_.mode = round == 0 ? 3 : 1;
    suspension_.on = round == 1;
    a->Update(0.1f);
    EXPECT_TRUE(a->InternalLatched());
    EXPECT_EQ(internal_->focusIndex, 2);
    EXPECT_TRUE(status_.focus.empty());
  }
  cockpit_.mode = 1;
  suspension_.on = false;
  // The head was outside the zone all along, so one ordinary frame drops the latch. That it
  // survived both rounds shows those frames were skipped before the latches were looked at.
  a->Update(0.1f);
  EXPECT_FALSE(a->InternalLatched());
}

TEST_F(FocusPanelTest, DockedLookingAtNoPanelFocusesTheServicesAndSuppressedServicesTakeTheUiMouse) {
  auto* a = MakePanel();
  // State 3 is docked. With no panel looked at, the services panel becomes the target and takes
  // focus value 0.
  status_.state = 3;
  Look(0.0f, 0.0f);
  a->Update(0.1f);
  EXPECT_EQ(Req(services_), "on 0");
  EXPECT_EQ(status_.focus, std::vector<bool>{false});
  EXPECT_TRUE(input_.Holds("Bindings_InterfaceModal"));
  EXPECT_FALSE(input_.Holds("UIMouse"));
  // The services have the input: the request is released, the services
  // focused, the UI mouse taken with its cursor.
  status_.suppressed = true;
  a->Update(0.1f);
  // The second frame repeats the focus call, hence two true entries, but asks for the mouse no
  // second time.
  a->Update(0.1f);
  EXPECT_EQ(services_->focusIndex, -1);
  EXPECT_EQ(status_.focus, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(input_.Holds("UIMouse"));
  EXPECT_EQ(input_.Asked("UIMouse"), 1);
  EXPECT_EQ(ui_.cursors, 1);
  EXPECT_TRUE(a->HoldsUiMouse());
  // Headlook processing held with option 8 gives the mouse back.
  input_.Hold("HeadLookProcessing");
  a->Update(0.1f);
  EXPECT_TRUE(input_.Holds("UIMouse"));  // option 8 off: the hold does not count
  // Both parts are needed: the key has been down since the frame before, and the option alone now
  // makes it count. The set and the cursor are given back together.
  options_.headlookOption = true;
  a->Update(0.1f);
  EXPECT_FALSE(input_.Holds("UIMouse"));
  EXPECT_EQ(ui_.cursors, 0);
  input_.Hold("HeadLookProcessing", false);
  a->Update(0.1f);
  EXPECT_EQ(ui_.cursors, 1);
  // Suppressed services also keep the comms panel from the focus.
  Look(0.0f, -0.75f);
  a->Update(0.1f);
  EXPECT_EQ(comms_->focusIndex, -1);
  Look(0.0f, 0.0f);
  a->Update(0.1f);
  // Stopping while the mouse is held has to return the cursor and both sets, and take the focus
  // from the services, or they would outlast the activity.
  Finish();
  EXPECT_EQ(ui_.cursors, 0);
  EXPECT_FALSE(input_.Holds("UIMouse"));
  EXPECT_FALSE(input_.Holds("Bindings_InterfaceModal"));
  EXPECT_EQ(status_.focus.back(), false);
}

TEST_F(FocusPanelTest, TrackedHotspotsDecideTheHitsInsteadOfTheHead) {
  // Modes: external by hit test, internal 2 and so on in every frame, comms 1 and so off in every
  // frame.
  auto* a = MakePanel(0, 2, 1);
  Look(-0.75f, 0.0f);  // the head would pick the external panel
  hotspots_.spots[0]->tracking = true;
  hotspots_.spots[1]->hit = false;  // an always-zone ignores its hotspot
  hotspots_.spots[2]->hit = true;   // comms mode 1 never hits
  a->Update(0.1f);
  // The head is inside the external zone, but a tracking hotspot without a hit overrules it.
  EXPECT_EQ(Req(external_), "off -1");
  EXPECT_EQ(Req(internal_), "on 5");
  EXPECT_EQ(comms_->focusIndex, -1);
  hotspots_.spots[0]->hit = true;
  a->Update(0.1f);
  EXPECT_EQ(Req(external_), "on 4");
  // Not tracking: the head again.
  hotspots_.spots[0]->tracking = false;
  Look(0.0f, 0.0f);
  a->Update(0.1f);
  EXPECT_EQ(Req(external_), "off -1");
  EXPECT_EQ(Req(internal_), "on 5");
}

TEST_F(FocusPanelTest, APanelRegisteredAfterTheStartIsFocusedAndOneThatWentIsLeftAlone) {
  // Erasing destroys the panel, so internal_ is cleared as well and set again once the new panel
  // exists.
  cockpit_.panels.erase(cockpit_.panels.begin() + 1);  // no internal panel yet
  internal_ = nullptr;
  auto* a = MakePanel();
  Look(0.75f, 0.0f);
  a->Update(0.1f);
  internal_ = cockpit_.Add("InternalDataPanel");
  // Panels are found by name while running, so a late one needs no restart.
  a->Update(0.1f);
  EXPECT_EQ(Req(internal_), "on 5");
  // The external panel goes while it has the focus: nothing reaches it.
  Look(-0.75f, 0.0f);
  a->Update(0.1f);
  ASSERT_EQ(Req(external_), "on 4");
  // external_ dangles from here on and is not used again. The frame and the Finish below must get
  // by without the panel, which rules out a pointer kept from an earlier frame.
  cockpit_.panels.erase(cockpit_.panels.begin());
  a->Update(0.1f);
  EXPECT_EQ(Req(internal_), "off -1");
  Finish();
  EXPECT_EQ(Req(internal_), "off -1");
}

TEST_F(FocusPanelTest, AUiThatIsNotReadyHoldsTheStartWithItsReason) {
  ui_.ready = false;
  // An empty word list leaves a block of just the key. The refusal comes from the user interface
  // and not from the data, as the later success with the same block shows.
  Make<CockpitFocusPanelActivity>(CockpitFocusPanelActivity::kClassKey, {});
  EXPECT_FALSE(Ready());
  EXPECT_EQ(reason_, "Delayed by the user interface (Loading)");
  ui_.ready = true;
  EXPECT_TRUE(Ready());
  activity_->Destroy();
  activity_ = nullptr;
}

// --- Headlook, shown panels, motivator, station services ---------------------------------

TEST_F(CockpitFocusTest, HeadlookHoldsTheProcessingSetWhileLookingAndTheCameraSetOnlyWithFocusAndData) {
  struct Case {
    uint32_t enable;
    bool focus, looking, processing, camera;
  };
  // Looking alone decides the processing set. The camera set needs looking, the window's focus and
  // a non-zero low byte; 0x100 has the low byte 0 and so counts as off.
  const Case cases[] = {
      {1, true, true, true, true},    {1, false, true, true, false},    {0, true, true, true, false},
      {1, true, false, false, false}, {0x100, true, true, true, false},  // only the low byte counts
  };
  for (const Case& c : cases) {
    window_.focus = c.focus;
    input_.Hold("HeadLookActive", c.looking);
    auto* a = Make<CockpitHeadlookActivity>(CockpitHeadlookActivity::kClassKey, {c.enable});
    activity_->StartAll();  // the start runs one update
    EXPECT_EQ(input_.Holds("Processing_Camera"), c.processing) << c.enable << c.focus << c.looking;
    EXPECT_EQ(input_.Holds("Bindings_Camera"), c.camera) << c.enable << c.focus << c.looking;
    // Two more frames in an unchanged situation, which must not add requests to the totals below.
    a->Update(0.1f);
    a->Update(0.1f);
    Finish();
    EXPECT_FALSE(input_.Holds("Processing_Camera"));
    EXPECT_FALSE(input_.Holds("Bindings_Camera"));
  }
  // One request per change only.
  EXPECT_EQ(input_.Asked("Processing_Camera"), 4);
  EXPECT_EQ(input_.Asked("Bindings_Camera"), 1);
}

TEST_F(CockpitFocusTest, ShownPanelsFollowTheDockingTheInterdictionAndAMissingScoop) {
  CockpitPanel* services = cockpit_.Add("ServicesPanel");
  CockpitPanel* gauge = cockpit_.Add("FuelScoopGauge");
  CockpitPanel* interdiction = cockpit_.Add("Interdiction");
  // Slot 1 is a different one from the slot the activity sets, so the gauge counts as on screen
  // without the activity having asked for it.
  gauge->shown[1] = true;  // on screen from before
  gauge->focusIndex = 1;
  auto* a = Make<CockpitShowPanelActivity>(CockpitShowPanelActivity::kClassKey, {});
  activity_->StartAll();
  EXPECT_EQ(cockpit_.shows, 1);
  struct Case {
    int32_t state;
    bool cruising, interdicted, services, interdictionShown;
  };
  // The services follow docking state 3. The interdiction panel needs both flags: the last row is
  // interdicted but not cruising, so it stays hidden.
  const Case cases[] = {
      {3, false, false, true, false},
      {2, true, false, false, false},
      {1, true, true, false, true},
      {3, false, true, true, false},
  };
  for (const Case& c : cases) {
    status_.state = c.state;
    cruise_.cruising = c.cruising;
    cruise_.interdicted = c.interdicted;
    a->Update(0.1f);
    EXPECT_EQ(services->shown[0], c.services) << c.state;
    EXPECT_EQ(interdiction->shown[0], c.interdictionShown) << c.cruising << c.interdicted;
    EXPECT_FALSE(gauge->shown[0]);
    EXPECT_EQ(gauge->focusIndex, -1);  // no scoop module: cleared while it shows
  }
  // One call with true for each of the four updates. The start itself adds none.
  EXPECT_EQ(status_.visible, std::vector<bool>(4, true));
  EXPECT_FALSE(a->ScoopModule().IsSet());
  Finish();
  EXPECT_EQ(cockpit_.shows, 0);
  EXPECT_EQ(status_.visible.back(), false);
  EXPECT_FALSE(services->shown[0]);
}

TEST_F(CockpitFocusTest, TheMotivatorAsksEveryMatchingPairInOrderAndThenTheFallbackWhilePaused) {
  // Mode 2 appears twice, so both its states are asked for in one frame, first 0 and then 2. The
  // search does not end at the first match.
  const CockpitStateMotivator::Pair pairs[] = {{2, StateSlot(0)}, {1, StateSlot(1)}, {2, StateSlot(2)}};
  std::memcpy(data_ + 256, pairs, sizeof(pairs));
  auto* a = Make<CockpitStateMotivator>(CockpitStateMotivator::kClassKey, {Offset(256), 3, StateSlot(3)});
  ASSERT_TRUE(Ready());
  activity_->StartAll();
  cockpit_.mode = 2;
  EXPECT_FALSE(a->Update(0.1f));
  EXPECT_EQ(machine_.went, (std::vector<const StateRecord*>{State(0), State(2)}));
  machine_.went.clear();
  flow_.paused = true;
  // No pair has mode 5, so the single request can come from nothing but the fallback, which was
  // silent in the frame before while the game was not paused.
  cockpit_.mode = 5;
  a->Update(0.1f);
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(3)});
  Finish();
  // A table that leaves the data refuses to start.
  Make<CockpitStateMotivator>(CockpitStateMotivator::kClassKey, {Offset(kDataBytes - 8), 3, 0});
  // Three pairs were announced with only 8 bytes left before the end of the data.
  EXPECT_FALSE(Ready());
  EXPECT_NE(reason_.find("pairs"), std::string::npos);
  activity_->Destroy();
  activity_ = nullptr;
}

TEST_F(CockpitFocusTest, TheStationServicesActivityOpensThemWithModeZeroAtItsStart) {
  Make<CockpitActivateStationServicesActivity>(CockpitActivateStationServicesActivity::kClassKey, {});
  // Creating the activity does nothing yet. The call belongs to the start, and the last check
  // shows that stopping does not repeat it.
  EXPECT_TRUE(status_.activated.empty());
  activity_->StartAll();
  EXPECT_EQ(status_.activated, std::vector<int32_t>{0});
  Finish();
  EXPECT_EQ(status_.activated.size(), 1u);
}

// --- The cursor trap -----------------------------------------------------------------

const DisplayMode kModes[] = {{1920, 1080}};
const MonitorConfig kMonitor[] = {{{0, 1920, 0, 1080}, true, kModes, 1}};

class TrapMouseTest : public CockpitFocusTest {
 protected:
  void SetUp() override {
    CockpitFocusTest::SetUp();
    // The window layer is built in this order and taken down in reverse: requests open, then the
    // system, then the window.
    MainThreadRequests::Open();
    const DisplayConfiguration config = {kMonitor, 1};
    WindowSystem::Init(&config);
    WindowSystem::Create();
    WindowDesc desc;
    // Away from the corner of the monitor, so client coordinates and screen coordinates differ and
    // a mix-up between them would show in the clip.
    desc.x = 100;
    desc.y = 50;
    int32_t status = -1;
    game_ = oWindow::Create(desc, &status);
    ASSERT_EQ(status, kWindowCreated);
    ASSERT_TRUE(HeadlessDisplay::GetClientRectOnScreen(game_->Handle(), &client_));
    window_.window = game_;
  }
  void TearDown() override {
    // Has to be done here and not left to the base class, whose TearDown runs after the window is
    // deleted.
    if (activity_ != nullptr) Finish();
    game_->Destroy();
    delete game_;
    WindowSystem::Destroy();
    WindowSystem::Shutdown();
    MainThreadRequests::Close();
    // The clip belongs to the display and not to the window, so it is released by hand and cannot
    // reach the next test.
    ClipCursorToRect(nullptr, nullptr);
    CockpitFocusTest::TearDown();
  }
  TrapMouse* MakeTrap(uint32_t flags) {
    auto* a = Make<TrapMouse>(TrapMouse::kClassKey, {flags, 3, Text("TrapTheMouse")});
    EXPECT_TRUE(Ready());
    activity_->StartAll();
    return a;
  }
  // "none", "centre" or "client" for the clip now.
  std::string Clip() const {
    // Names the rectangle so that cases can compare words. An exact match with the client area is
    // tried first, then the centre, and anything else is "other", which no case expects.
    ClientRect clip;
    if (!HeadlessDisplay::GetCursorClip(&clip)) return "none";
    if (clip.left == client_.left && clip.right == client_.right && clip.top == client_.top &&
        clip.bottom == client_.bottom)
      return "client";
    // The same halving as for a point: left plus half the width, rounded down. A box of at most
    // one pixel at that corner counts as the centre.
    const int32_t cx = client_.left + (client_.right - client_.left) / 2;
    const int32_t cy = client_.top + (client_.bottom - client_.top) / 2;
    if (clip.left == cx && clip.top == cy && clip.right - clip.left <= 1 && clip.bottom - clip.top <= 1)
      return "centre";
    return "other";
  }

  oWindow* game_ = nullptr;
  ClientRect client_{};
};

TEST_F(TrapMouseTest, TheHeldControlOrTheFullWindowConfinesTheCursorToTheClientOrItsCentre) {
  struct Case {
    uint32_t flags;
    bool held;
    int32_t mode;
    const char* clip;
  };
  // Bit 0 traps the cursor without the key while the window mode is 1. Bit 1 picks the centre over
  // the client area and traps nothing by itself, as the last row shows.
  const Case cases[] = {
      {0, true, 0, "client"},  {2, true, 0, "centre"}, {1, false, 1, "client"},
      {3, false, 1, "centre"}, {0, false, 1, "none"},  // full window without bit 0
      {1, false, 0, "none"},   {2, false, 2, "none"},
  };
  for (const Case& c : cases) {
    window_.mode = c.mode;
    input_.Hold("TrapTheMouse", c.held);
    auto* a = MakeTrap(c.flags);
    EXPECT_TRUE(a->InUpdateList());
    a->Update(0.1f);
    EXPECT_EQ(Clip(), c.clip) << c.flags << c.held << c.mode;
    // Ends each case, so a clip cannot carry over into the next row. The stop must release it even
    // while the control is still held.
    Finish();
    EXPECT_EQ(Clip(), "none");
  }
}

TEST_F(TrapMouseTest, WithoutFocusOrWindowTheClipStaysAsItWasAndLettingGoReleasesIt) {
  input_.Hold("TrapTheMouse");
  auto* a = MakeTrap(0);
  a->Update(0.1f);
  ASSERT_EQ(Clip(), "client");
  // Losing the focus with the key still down is not a release: the clip is left as it stands.
  window_.focus = false;
  window_.window = nullptr;
  a->Update(0.1f);
  EXPECT_EQ(Clip(), "client");
  window_.focus = true;
  a->Update(0.1f);  // no window to confine to
  EXPECT_EQ(Clip(), "client");
  // Letting go needs no window, as there is still none here.
  input_.Hold("TrapTheMouse", false);
  a->Update(0.1f);
  EXPECT_EQ(Clip(), "none");
}

TEST_F(TrapMouseTest, AnOwnerWithoutAWindowFaceUsesTheMainWindowWhoseFocusIsTheInputDevices) {
  // With no window face on the owner, Display falls back to an object of its own that speaks for
  // the main window.
  owner_.Offer<IGameWindow>(nullptr);
  const IGameWindow* display = cockpit_focus::Display(&owner_);
  ASSERT_NE(display, &window_);
  EXPECT_EQ(display->GetWindow(), game_);
  EXPECT_EQ(display->GetWindowMode(), game_->Desc().mode);
  EXPECT_FALSE(display->HasFocus());  // no input devices here
  input_.Hold("TrapTheMouse");
  auto* a = MakeTrap(0);
  // The key is held and there is a window, but this display reports no focus, so no clip is set.
  a->Update(0.1f);
  EXPECT_EQ(Clip(), "none");
}

TEST(CockpitFocusModule, EachClassIsMadeUnderItsKey) {
  struct Case {
    uint32_t key;
    const char* name;
  };
  const Case cases[] = {
      {0xc0170cf6u, "CockpitActivateStationServicesActivity"},
      {0x281ea86fu, "CockpitFocusInputActivity"},
      {0xe816286fu, "CockpitFocusPanelActivity"},
      {0xb42e7106u, "CockpitHeadlookActivity"},
      {0x19318a70u, "CockpitShowPanelActivity"},
      {0x7166a618u, "CockpitStateMotivator"},
      {0x27d6a4c5u, "TrapMouse"},
  };
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  ShipActivityModule::StartUp();
  Owner owner;
  for (const Case& c : cases) {
    // The block is the key alone, with no words behind it. It lives on the stack for one round,
    // which is long enough because the activity is destroyed before the round ends.
    const uint32_t block[1] = {c.key};
    ActivityFactory* factory = FindActivityFactory(c.key);
    ASSERT_NE(factory, nullptr) << c.name;
    Activity* a = factory->Create(&owner, block, 1);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_STREQ(a->TypeName(), c.name);
    // With nothing on the owner every class starts, runs and stops.
    ReadinessReporter reporter;
    // Each class has to cope with missing faces and missing words: absent interfaces are no reason
    // to wait, and start and stop must get by without them.
    EXPECT_TRUE(a->IsReadyToStart(reporter)) << c.name;
    a->StartAll();
    a->StopAll();
    a->Destroy();
  }
  ShipActivityModule::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

// --- Live objects: the pilot's pre-flight check and the ship's scoop module ----------------

// A module that is a fuel scoop (active while the flag is set).
class ScoopModule final : public ComponentBase, public IFuelScoop {
 public:
  ScoopModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFuelScoop>(registry, this, clearing);
  }
  bool IsActive() const override { return active; }
  // Static, so a test can change it for an object that is reached only through a handle.
  static inline bool active = false;
};

// A pilot whose pre-flight check runs while the flag is set.
class CheckedPilot final : public ComponentBase, public IPreflightCheck {
 public:
  CheckedPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPreflightCheck>(registry, this, clearing);
  }
  bool IsStartComplete() const override { return true; }
  // The running check is signalled by this answer alone. The handle below stays empty even while
  // the flag is set.
  bool HasPreflightObject() const override { return running; }
  GameObjectHandle GetPreflightObject() const override { return GameObjectHandle(); }
  void StartPreflight() override {}
  void FinishPreflight(bool) override {}
  int32_t GetStage() const override { return 0; }
  void SetStage(int32_t) override {}
  void RaiseStage(int32_t) override {}
  static inline bool running = false;
};

class Modules final : public IModuleProvider {
 public:
  int32_t GetFirstModuleIndex() const override { return 0; }
  // The last index is inclusive, so an empty list gives -1, which is below the first index 0, and
  // a loop over the range does nothing.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(handles.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && index < static_cast<int32_t>(handles.size()) ? handles[index] : GameObjectHandle();
  }
  std::vector<GameObjectHandle> handles;
};

class Ship final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

class LiveFocusTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The arena is already running after the base SetUp, so it is used here without being started.
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes, 16));
    std::memset(data_, 0, kDataBytes);
    owner_.span = ActivityDataSpan{data_, kDataBytes};
    owner_.Offer<IInputManager>(&input_);
    owner_.Offer<ICodeStateMachine>(&machine_);
    owner_.Offer<IShipControl>(&ship_);
    owner_.Offer<ICockpitUI>(&cockpit_);
    owner_.Offer<IModuleProvider>(&modules_);
    // Both flags are static and keep their value from one test to the next.
    ScoopModule::active = false;
    CheckedPilot::running = false;
    ShipActivityModule::StartUp();
  }
  void TearDown() override {
    // The activity goes before the objects and the data it refers to.
    if (activity_ != nullptr) {
      activity_->StopAll();
      activity_->Destroy();
    }
    ShipActivityModule::ShutDown();
    // The handles are dropped before the world that made the objects is taken down.
    ship_.pilot = GameObjectHandle();
    modules_.handles.clear();
    ResourceArena::Get()->Free(data_);
    oSymbolTable::ReleaseGlobal();
    ObjectWorld::TearDown();
  }
  uint32_t Offset(uint32_t at) const { return Ptr32<const uint8_t>(data_ + at).Offset(); }
  // An object of one component of the class (none: a probe).
  GameObjectHandle LiveObject(const char* name, const char* className) {
    // With no class name the object gets a probe component, which makes a live module that is not
    // a scoop.
    ObjectPrototype& prototype = Prototype(name, {});
    const uint32_t none = 0;
    const object_test::ProbeData probe = object_test::MakeProbe("m");
    EXPECT_TRUE(className != nullptr ? prototype.AddComponent(className, &none, sizeof(none))
                                     : prototype.AddComponent("Probe", &probe, sizeof(probe)));
    GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    // Going live takes some passes, so the helper waits. The handles it returns can be used by an
    // activity at once.
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  Activity* Make(uint32_t key, const std::vector<uint32_t>& words) {
    auto* block = reinterpret_cast<uint32_t*>(data_);
    block[0] = key;
    for (size_t i = 0; i < words.size(); ++i) block[i + 1] = words[i];
    activity_ = FindActivityFactory(key)->Create(&owner_, block, static_cast<uint32_t>(words.size() + 1));
    EXPECT_NE(activity_, nullptr);
    return activity_;
  }

  ComponentType<ScoopModule> scoopType_{"StandInScoopModule", 4};
  ComponentType<CheckedPilot> pilotType_{"StandInCheckedPilot", 4};
  uint8_t* data_ = nullptr;
  Activity* activity_ = nullptr;
  Owner owner_;
  Input input_;
  Machine machine_;
  Ship ship_;
  Cockpit cockpit_;
  Modules modules_;
};

TEST_F(LiveFocusTest, APreflightCheckOfTheLivePilotHoldsBackAnEntryThatChecksIt) {
  std::strcpy(reinterpret_cast<char*>(data_ + 512), "Launch");
  // Of the four check bytes only the third, for the pre-flight check, is set. All focus keys are
  // 0, so this entry is the one possible source of a request.
  const CockpitFocusInputActivity::Entry entry = {Offset(512), 0, 0, 1, 0, Offset(896)};
  std::memcpy(data_ + 256, &entry, sizeof(entry));
  auto* a = static_cast<CockpitFocusInputActivity*>(
      Make(CockpitFocusInputActivity::kClassKey, {0, Offset(256), 1, 0, 0, 0, 0, 0, 0, 0}));
  a->StartAll();
  input_.Hold("Launch");
  // Counts the requests of one frame alone: 1 when the entry fires, 0 when it is held back.
  const auto asked = [&] {
    machine_.went.clear();
    a->Update(0.1f);
    return machine_.went.size();
  };
  EXPECT_EQ(asked(), 1u);  // no pilot
  ship_.pilot = LiveObject("Pilot", "StandInCheckedPilot");
  EXPECT_EQ(asked(), 1u);  // a pilot without a running check
  CheckedPilot::running = true;
  EXPECT_EQ(asked(), 0u);
  // The running flag is still set, so the entry fires again because there is no longer a pilot to
  // ask.
  ship_.pilot = GameObjectHandle();
  EXPECT_EQ(asked(), 1u);
}

TEST_F(LiveFocusTest, TheScoopGaugeFollowsTheFirstLiveScoopModuleAndSearchesAgainOnceItIsGone) {
  CockpitPanel* gauge = cockpit_.Add("FuelScoopGauge");
  // The plain module comes first, so the search has to pass over a live module without the scoop
  // interface to reach index 1.
  modules_.handles.push_back(LiveObject("Plain", nullptr));
  modules_.handles.push_back(LiveObject("Scoop", "StandInScoopModule"));
  auto* a = static_cast<CockpitShowPanelActivity*>(Make(CockpitShowPanelActivity::kClassKey, {}));
  a->StartAll();
  ScoopModule::active = true;
  // The search takes up this frame, so the gauge follows one update later although the scoop is
  // already active.
  a->Update(0.1f);  // found this frame
  EXPECT_EQ(a->ScoopModule(), modules_.handles[1]);
  EXPECT_FALSE(gauge->shown[0]);
  a->Update(0.1f);
  EXPECT_TRUE(gauge->shown[0]);
  // A scoop that goes inactive takes both the request and the focus away, but the module is kept,
  // so the gauge returns with the very next active frame.
  gauge->focusIndex = 3;
  ScoopModule::active = false;
  a->Update(0.1f);
  EXPECT_FALSE(gauge->shown[0]);
  EXPECT_EQ(gauge->focusIndex, -1);
  ScoopModule::active = true;
  a->Update(0.1f);
  EXPECT_TRUE(gauge->shown[0]);
  // The module goes: the search finds none and the shown gauge is cleared.
  modules_.handles[1].KillObject(0);
  // The kill does not take effect at once, so passes run until the handle is dead. Only then is it
  // removed from the list.
  PassUntil([&] { return !modules_.handles[1].IsLive(); });
  modules_.handles.pop_back();
  // The active flag is still set, so what hides the gauge here is the lost module and not an idle
  // scoop.
  a->Update(0.1f);
  EXPECT_FALSE(a->ScoopModule().IsSet());
  EXPECT_FALSE(gauge->shown[0]);
}

}  // namespace
}  // namespace cockpit_focus_test
