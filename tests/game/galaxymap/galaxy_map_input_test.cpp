// The galaxy map's input component: navigation hides the pointer and
// blocks selection until the pad takes over, drags become presses and
// releases (never starting over the panels), the pointer and the home
// button reach the view, the near and far tests, and the blend settling on
// the camera's distance, and the front end's item list held while the pad
// cancels the panels' text input.
#include "game/galaxymap/galaxy_map_input.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "game/interfaces/front_end_panels.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "tests/engine/objects/object_fixture.h"

namespace galaxy_map_input_test {

using Log = std::vector<std::string>;

// Doubles as the input manager and as the owner of the records it hands out. A test writes a
// record's value, presses or down count directly, and the component finds them under the same
// control name on its next Update.
class Input final : public IInputManager, public InputControlOwner {
 public:
  // The references go in the body, before any member is destroyed, because each record was made
  // with this object as its owner.
  ~Input() override {
    for (auto& [name, ref] : refs) ref.Reset();
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // Records are made on first request and then shared: whoever asks for a name first, test or
  // component, later requests get the same record. The map's own reference keeps it until the
  // destructor.
  InputControlRef GetControl(const char* name) override {
    InputControlRef& ref = refs[name];
    if (!ref) ref = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    return ref;
  }
  // None of the tests adds a group, so a walk over the table ends at once.
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t* x, int32_t* y, bool) override {
    *x = cursorX;
    *y = cursorY;
    return true;
  }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}
  // Goes through GetControl, so a test may write a control before the component has asked for it.
  InputControl& operator[](const char* name) { return *GetControl(name).Record(); }
  // The next frame: presses and values cleared, held buttons stay down.
  void NextFrame() {
    // Leaves `down` alone on purpose: a drag has to last over several frames, while a press or an
    // activity value counts for one.
    for (auto& [name, ref] : refs) {
      ref->value = 0.0f;
      ref->presses = 0;
    }
  }
  // Sets only the press count, not `down`, so a pressed control does not also look held.
  void Press(const char* name) { (*this)[name].presses = 1; }

  std::map<std::string, InputControlRef> refs;
  int32_t cursorX = 0, cursorY = 0;
  ControlGroupTable groups;
};

struct View final : GalaxyMapView {
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  // Kept apart from the log and overwritten on each call, so that pointer updates do not mix with
  // the actions whose order is compared.
  void SetPointerPosition(int32_t x, int32_t y) override { pointer = std::to_string(x) + " " + std::to_string(y); }
  void SelectCentredSystem() override { log.push_back("select"); }
  void PointerPressed() override { log.push_back("press"); }
  void PointerReleased() override { log.push_back("release"); }
  void GoHome() override { log.push_back("home"); }
  std::string pointer;
  Log log;
};

struct Interface final : IGalaxyMapUI {
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool IsPointerOverPanels() const override { return overPanels; }
  // True for state 4 alone, and only while the flag is set. A component asking about another
  // number would get false and the near and far tests would fail.
  bool IsInState(int32_t state) const override { return state == 4 && mapState; }
  void ShowPointer(bool shown) override { pointerShown = shown; }
  // Counted rather than flagged, so that a second, unwanted cancel shows as well.
  void CancelTextInput() override { ++cancels; }
  int cancels = 0;
  bool overPanels = false;
  bool mapState = true;
  bool pointerShown = false;
};

struct Camera final : IGalaxyMapCamera {
  void FlyTo(const oVector4&) override {}
  oVector4 CurrentFocus() const override { return oVector4::Zero(); }
  bool IsMoving() const override { return false; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  // The one answer the tests vary; the near, far and blend tests all set it through `distance`.
  float CurrentDistance() const override { return distance; }
  float distance = 100.0f;
};

// Answers only its base radius.
struct Renderer final : IGalaxyMapRenderer {
  GalaxyOctree* Octree() override { return nullptr; }
  void SetBaseRadius(float) override {}
  float BaseRadius() const override { return radius; }
  void SetFocusCell(SystemAddress) override {}
  SystemAddress FocusCell() const override { return SystemAddress(); }
  void SetFocusPosition(const oVector4&) override {}
  void SetFocusCellAndPosition(SystemAddress, const oVector4&) override {}
  oVector4 FocusPosition() const override { return oVector4::Zero(); }
  oVector4 SystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 DarkSystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 BaseRadiusVector() const override { return oVector4::Zero(); }
  void MarkRouteSegment(const oVector4&, const oVector4&) override {}
  void MarkSystemCell(const oVector4&) override {}
  void ClearMarkedCells() override {}
  // Returned by reference, so the set has to be a member and outlive the call.
  const std::unordered_set<uint64_t>& MarkedCells() const override { return cells; }
  void SetSwitch(Switch, bool) override {}
  bool GetSwitch(Switch) const override { return false; }
  uint32_t SettingsWord(uint32_t) const override { return 0; }
  void SetMassiveStarPercentage(uint16_t) override {}
  uint16_t MassiveStarPercentage() const override { return 0; }
  void SetSubmissionMode(uint8_t) override {}
  uint8_t SubmissionMode() const override { return 0; }
  float BodyColourMix() const override { return 0.11f; }
  void BeginBackgroundMode(uint8_t) override {}
  bool IsBackgroundMode() const override { return false; }
  o3dTexture* EnvironmentCube() const override { return nullptr; }
  void StoreZoom(float, bool) override {}
  bool IsDirty() const override { return false; }
  // With a radius of 40 the blend runs from 0 at half the radius (20) to 1 at one and a half (60).
  // Changing it invalidates the settled values in the blend test.
  float radius = 40.0f;
  std::unordered_set<uint64_t> cells;
};

// The front end's panel items: two texts.
struct Panels final : IFrontEndPanels {
  // Appends without clearing, so filling the list twice into one vector would give four items, not
  // two.
  void FillItemList(std::vector<UIValueRef>* items) override {
    ++fills;
    items->push_back(UIValue::MakeString("Ships"));
    items->push_back(UIValue::MakeString("Routes"));
  }
  int fills = 0;
};

class MapInputTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    global_.Register(InterfaceIdFor<GalaxyMapView>(), static_cast<GalaxyMapView*>(&view_));
    global_.Register(InterfaceIdFor<IGalaxyMapUI>(), static_cast<IGalaxyMapUI*>(&ui_));
    global_.Register(InterfaceIdFor<IGalaxyMapCamera>(), static_cast<IGalaxyMapCamera*>(&camera_));
    global_.Register(InterfaceIdFor<IGalaxyMapRenderer>(), static_cast<IGalaxyMapRenderer*>(&renderer_));
    global_.Register(InterfaceIdFor<IFrontEndPanels>(), static_cast<IFrontEndPanels*>(&panels_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GalaxyMap"));
    // The component is added by its class key with no configuration; the key is the one given to
    // `type_` below.
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(GalaxyMapInputComponent::kClassKey, nullptr, 0));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    // Two casts are needed: the query answers with the interface, and only from there can the
    // pointer go down to the component.
    map_ = static_cast<GalaxyMapInputComponent*>(
        static_cast<IGalaxyMapInput*>(object->QueryInterface(InterfaceIdFor<IGalaxyMapInput>())));
    ASSERT_NE(map_, nullptr);
    map_->OnActivated();
  }
  void TearDown() override {
    // Pairs with the activation at the end of SetUp and comes before the world, and the component
    // with it, is torn down.
    map_->OnDeactivated();
    ObjectWorld::TearDown();
  }
  // Update runs before the clearing, so whatever a test sets just before the call is seen by
  // exactly one Update. Held buttons carry over into the next.
  void Frame(float dt = 0.016f) {
    map_->Update(dt);
    input_.NextFrame();
  }

  ComponentType<GalaxyMapInputComponent> type_{GalaxyMapInputComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                               GalaxyMapInputComponent::kClassKey};
  Input input_;
  View view_;
  Interface ui_;
  Camera camera_;
  Renderer renderer_;
  Panels panels_;
  GalaxyMapInputComponent* map_ = nullptr;
};

// The steps run on one component and each starts from the state the last one left, so their order
// is part of the test. In the second row the select is refused although the pad becomes active in
// that same frame: the selection is judged before the pad clears the navigation. The third row
// then selects with no new pad activity.
TEST_F(MapInputTest, NavigationHidesThePointerAndBlocksSelectionUntilThePadTakesOver) {
  EXPECT_TRUE(map_->InPass());
  struct Step {
    const char* what;
    const char* press;  // pressed this frame (null: none)
    float pad, mouse;
    bool shown;
    bool selected;
    bool padMode;
  } const steps[] = {
      {"just opened: navigation in use", "UI_Select", 0, 0, false, false, false},
      {"the pad takes over after the frame's select", "UI_Select", 1, 0, true, false, true},
      {"select with the pad", "UI_Select", 0, 0, true, true, true},
      {"a navigation key", "UI_Up", 0, 0, false, false, true},
      {"select while navigating", "UI_Select", 0, 0, false, false, true},
      {"panel cycling", "CycleNextPanel", 0, 0, false, false, true},
      {"the mouse", nullptr, 0, 1, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    view_.log.clear();
    if (s.press != nullptr) input_.Press(s.press);
    // Both values are written in every step, since Frame clears them afterwards; pad mode must
    // outlast that clearing, as the rows with 0 for both show.
    input_["PadControlInputActive"].value = s.pad;
    input_["MouseControlInputActive"].value = s.mouse;
    Frame();
    EXPECT_EQ(ui_.pointerShown, s.shown);
    // The whole log is compared, so an extra call to the view fails the step as much as a missing
    // one.
    EXPECT_EQ(view_.log, s.selected ? Log{"select"} : Log{});
    EXPECT_EQ(map_->IsPadMode(), s.padMode);
  }
  // The mouse step ended pad mode but left the pointer hidden. Clearing the navigation flag by
  // hand, with neither device active, shows that this flag alone holds back the pointer and the
  // selection.
  map_->SetNavigationUsed(false);
  input_.Press("UI_Select");
  Frame();
  EXPECT_TRUE(ui_.pointerShown);
  // The last step left the log empty, so this entry comes from the frame just run.
  EXPECT_EQ(view_.log.back(), "select");
}

// Follows one list through fill, pad takeover, clearing and deactivation. The cancel count rises
// only in a frame where the pad is active while a list is held.
TEST_F(MapInputTest, TheHeldItemListMakesThePadCancelTheTextInputUntilItIsLetGo) {
  // A frame with the pad's or the mouse's activity value.
  auto frame = [this](float pad, float mouse) {
    input_["PadControlInputActive"].value = pad;
    input_["MouseControlInputActive"].value = mouse;
    Frame();
  };
  frame(1, 0);
  EXPECT_EQ(ui_.cancels, 0) << "no list held";
  map_->FillItemList();
  EXPECT_EQ(panels_.fills, 1);
  EXPECT_EQ(map_->Items().size(), 2u);
  EXPECT_TRUE(map_->ListPending());
  // Filling the list marks navigation as used again, after the pad's first frame. That gives the
  // next pad frame something to take over from.
  EXPECT_TRUE(map_->NavigationUsed());
  frame(1, 0);
  EXPECT_EQ(ui_.cancels, 1) << "the pad took over while the list was held";
  EXPECT_FALSE(map_->NavigationUsed());
  frame(0, 1);
  // The list is still held here, so the unchanged count is due to the device and not to a missing
  // list.
  EXPECT_EQ(ui_.cancels, 1) << "the mouse cancels nothing";
  map_->ClearItemList();
  EXPECT_TRUE(map_->Items().empty());
  EXPECT_FALSE(map_->ListPending());
  frame(1, 0);
  EXPECT_EQ(ui_.cancels, 1) << "the list let go";
  // A list still held when the map's input stops goes with it.
  map_->FillItemList();
  map_->OnDeactivated();
  EXPECT_TRUE(map_->Items().empty());
  EXPECT_FALSE(map_->ListPending());
  // Activated again so that TearDown's OnDeactivated has an activation to match.
  map_->OnActivated();
}

// One held button is followed across the panels' edge. The log is compared in full only at the
// end, so it also proves that two held frames off the panels give a single press.
TEST_F(MapInputTest, DragsBecomePressesAndReleasesAndThePointerAndHomeReachTheView) {
  input_.cursorX = 100;
  input_.cursorY = 50;
  Frame();
  EXPECT_EQ(view_.pointer, "100 50");

  ui_.overPanels = true;
  // The button stays down until it is cleared below, because NextFrame does not reset it. The same
  // hold is therefore first refused over the panels and then accepted off them.
  input_["MouseLeft"].down = 1;
  Frame();
  EXPECT_TRUE(view_.log.empty()) << "no drag starts over the panels";
  ui_.overPanels = false;
  Frame();
  Frame();
  input_["MouseLeft"].down = 0;
  Frame();
  input_.Press("HomeButton");
  Frame();
  EXPECT_EQ(view_.log, (Log{"press", "release", "home"}));
}

// Both limits are exclusive: 30.0 is no longer near and 80.0 no longer far. Far includes near, so
// 29.9 passes both. The last row has a distance that would pass both tests and fails them for the
// state alone.
TEST_F(MapInputTest, TheNearAndFarTestsHoldOnlyInTheMapsStateFour) {
  struct Case {
    bool mapState;
    float distance;
    bool nearTest, farTest;
  } const cases[] = {
      {true, 29.9f, true, true},   {true, 30.0f, false, true},  {true, 79.9f, false, true},
      {true, 80.0f, false, false}, {false, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ui_.mapState = c.mapState;
    camera_.distance = c.distance;
    EXPECT_EQ(map_->IsNear(), c.nearTest);
    EXPECT_EQ(map_->IsFar(), c.farTest);
    EXPECT_EQ(map_->IsMapStateActive(), c.mapState);
  }
}

// The settled value is (distance - 20) / 40 held between 0 and 1: 50 gives 30 / 40 = 0.75, and 500
// stops at 1. Each row starts from the blend the row before settled on, so both climbing and
// falling are covered.
TEST_F(MapInputTest, TheBlendSettlesOnTheCameraDistanceAgainstTheBaseRadius) {
  struct Case {
    float distance;
    float settled;
  } const cases[] = {{19.9f, 0.0f}, {40.0f, 0.5f}, {50.0f, 0.75f}, {60.0f, 1.0f}, {500.0f, 1.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    camera_.distance = c.distance;
    // 2000 frames of 0.016 make 32 seconds, ample for the blend to come to rest within the
    // tolerance.
    for (int frame = 0; frame < 2000; ++frame) Frame(0.016f);
    EXPECT_NEAR(map_->Blend(), c.settled, 1e-4f);
  }
  // A long frame lands on the target and never passes it.
  camera_.distance = 60.0f;
  // The last row settled at 0, so this single one-second step has to cross the whole range and
  // stop at 1.
  Frame(1.0f);
  EXPECT_FLOAT_EQ(map_->Blend(), 1.0f);
}

}  // namespace galaxy_map_input_test
