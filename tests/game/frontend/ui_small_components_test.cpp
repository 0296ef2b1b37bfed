/*
 * Drives four small front-end classes (notice list, scrolling background, window presentation and
 * hit test view) through fakes of the interfaces they depend on. Each test builds its own fakes
 * and component, feeds in posts, elapsed seconds or flags, then checks both the component's state
 * and the calls the fakes recorded. No real window or renderer takes part: windows are bare
 * addresses or null, and the graphics manager returns fixed matrices. The tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/frontend/ui_background_component.h"
#include "game/frontend/ui_notice_list.h"
#include "game/frontend/ui_window_component.h"

namespace ui_small_components_test {

// Keeps copies of the texts instead of the record pointers, so the checks do not depend on a
// record that has already left its list.
struct RecordingDisplayList final : IUiNoticeDisplayList {
  bool Attach(UiNoticeRecord* record) override {
    shown.push_back(record->displayText);
    return answer;
  }
  void Detach(UiNoticeRecord* record) override { detached.push_back(record->displayText); }
  bool answer = true;
  std::vector<std::string> shown;
  std::vector<std::string> detached;
};

// The display list is a plain pointer that starts as null, which lets a test take it away between
// two posts.
struct RecordingNoticeOwner final : IUiNoticeOwner {
  void RegisterNoticeText(const char* text) override { registered.push_back(text); }
  IUiNoticeDisplayList* NoticeDisplayList() override { return list; }
  IUiNoticeDisplayList* list = nullptr;
  std::vector<std::string> registered;
};

TEST(UiNoticeListTest, APostedNoticeShowsItsLiteralTextForFiveSecondsThenLeavesItsList) {
  RecordingDisplayList display;
  RecordingNoticeOwner owner;
  owner.list = &display;
  UiNoticeList notices(&owner);

  EXPECT_TRUE(notices.Post("Docking granted"));
  EXPECT_EQ(owner.registered, std::vector<std::string>{"Docking granted"});
  ASSERT_NE(notices.Front(), nullptr);
  // The owner is given the text as posted, while the displayed text carries a leading '&'.
  EXPECT_EQ(notices.Front()->displayText, "&Docking granted");
  EXPECT_EQ(notices.Front()->kind, 2);
  EXPECT_EQ(notices.Front()->owner, nullptr);
  EXPECT_FLOAT_EQ(notices.FrontSecondsLeft(), 5.0f);

  notices.Advance(4.5f);
  EXPECT_EQ(notices.Count(), 1u);
  EXPECT_TRUE(display.detached.empty());
  // 4.5 and 0.5 add up to exactly 5 in binary floating point, so this checks that a notice leaves
  // when its time reaches 0, not one update later.
  notices.Advance(0.5f);
  EXPECT_EQ(notices.Count(), 0u);
  EXPECT_EQ(display.detached, std::vector<std::string>{"&Docking granted"});

  // The display list's refusal is the answer; nothing without a text or a list.
  display.answer = false;
  EXPECT_FALSE(notices.Post("Refused"));
  EXPECT_FALSE(notices.Post(nullptr));
  owner.list = nullptr;
  EXPECT_FALSE(notices.Post("No list"));
  // The two are "Docking granted" and "Refused": a refused post has still registered its text,
  // while a null text or a missing display list ends the post before registration.
  EXPECT_EQ(owner.registered.size(), 2u);
  notices.Advance(std::numeric_limits<float>::quiet_NaN());  // ignored
  // The one left is "Refused", which stays counted although Post answered false. The NaN step must
  // not disturb its remaining time.
  EXPECT_EQ(notices.Count(), 1u);
}

TEST(UiNoticeListTest, NoticesStillShownAreTakenOffTheirListWhenTheListGoes) {
  RecordingDisplayList display;
  RecordingNoticeOwner owner;
  owner.list = &display;
  {
    // The inner scope destroys the list while the display and owner still exist, since its
    // destructor calls Detach for the remaining notices, in posting order.
    UiNoticeList notices(&owner);
    notices.Post("One");
    notices.Post("Two");
  }
  EXPECT_EQ(display.detached, (std::vector<std::string>{"&One", "&Two"}));
}

// A negative value wraps upwards, so -0.25 gives 0.75 and not -0.25. 8388608 is 2 to the 23rd,
// from where a float has no fractional bits left. Infinity and NaN have to give 0, because an
// offset that became NaN would stay NaN in every later sum.
TEST(UiBackgroundTest, FractionalPartsKeepLanesInUnitRangeAndHugeValuesCountAsWhole) {
  struct Row {
    float in;
    float out;
  };
  const Row rows[] = {
      {2.25f, 0.25f},
      {-0.25f, 0.75f},
      {0.0f, 0.0f},
      {8388608.0f, 0.0f},
      {-8388608.0f, 0.0f},
      {std::numeric_limits<float>::infinity(), 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Row& row : rows) {
    EXPECT_FLOAT_EQ(UiBackgroundComponent::FractionalPart(row.in), row.out) << row.in;
  }
}

struct FakeRenderObject final : IUiBackgroundRenderObject {
  bool HasCurrentMaterial() const override { return hasMaterial; }
  void SetMaterialValue(int32_t value) override { materialValues.push_back(value); }
  float StateA() const override { return 2.0f; }
  float StateB() const override { return 3.0f; }
  // The weights 100, 10 and 1 keep the inputs apart in the sum, so a swapped or dropped argument
  // changes the expected value.
  float Evaluate(float a, float b, int32_t stored, const float first[4], const float second[4]) const override {
    return a * 100 + b * 10 + static_cast<float>(stored) + first[0] + second[1];
  }
  bool hasMaterial = false;
  std::vector<int32_t> materialValues;
};

struct ValueListener final : IUiBackgroundListener {
  void OnBackgroundValue(float value) override { values.push_back(value); }
  std::vector<float> values;
};

TEST(UiBackgroundTest, OffsetsScrollByTheirVelocitiesAndListenersHearTheRenderObjectsValue) {
  FakeRenderObject render;
  UiBackgroundComponent background(&render);
  const float first[2] = {0.75f, 0.0f};
  const float second[2] = {0.0f, 0.5f};
  background.SetVelocities(first, second);
  background.SetStoredValue(4);
  ValueListener listener;
  background.AddListener(&listener);
  background.AddListener(&listener);  // heard once

  EXPECT_FALSE(background.Update(1.0f));       // first offset 0.75, second (0, 0.5)
  EXPECT_TRUE(render.materialValues.empty());  // no material yet
  ASSERT_EQ(listener.values.size(), 1u);
  // The offsets have already moved when the value is computed: 0 + 0.75 * 1 and 0 + 0.5 * 1. The
  // listener hears the value even though there is no material.
  EXPECT_FLOAT_EQ(listener.values[0], 200 + 30 + 4 + 0.75f + 0.5f);

  // (0.5, 0) for 3 s moves 0.75 to 0.25; lanes 2 and 3 stay 0.
  const float slow[2] = {0.5f, 0.0f};
  const float none[2] = {0.0f, 0.0f};
  background.SetVelocities(slow, none);
  render.hasMaterial = true;
  // 0.75 + 0.5 * 3 is 2.25, which wraps to 0.25.
  EXPECT_FALSE(background.Update(3.0f));
  EXPECT_FLOAT_EQ(background.FirstOffset()[0], 0.25f);
  EXPECT_FLOAT_EQ(background.FirstOffset()[2], 0.0f);
  EXPECT_FLOAT_EQ(background.FirstOffset()[3], 0.0f);
  // A single 4: the update made without a material was not saved up and sent later.
  EXPECT_EQ(render.materialValues, std::vector<int32_t>{4});
  ASSERT_EQ(listener.values.size(), 2u);

  // One removal is enough although the listener was added twice. The listener is declared after
  // the background and so destroyed before it, which is why it must not stay registered.
  background.RemoveListener(&listener);
  background.Update(1.0f);
  EXPECT_EQ(listener.values.size(), 2u);
}

struct RecordingRequests final : IUiWindowRequests {
  void Request(oWindow* window, int32_t kind, uint32_t flags, uintptr_t setting) override {
    calls.push_back({window, kind, flags, setting});
  }
  struct Call {
    oWindow* window;
    int32_t kind;
    uint32_t flags;
    uintptr_t setting;
  };
  std::vector<Call> calls;
};

struct FixedProvider final : IUiWindowProvider {
  oWindow* ProviderWindow() const override { return window; }
  uintptr_t ProviderSetting() const override { return 42; }
  oWindow* window = nullptr;
};

TEST(UiWindowTest, ThePresentationSwitchesOnlyWhenTheDesiredFlagDisagrees) {
  // Only the addresses matter. No oWindow is constructed in this storage, so nothing the test
  // reaches may read through these pointers.
  alignas(16) char ownStorage[16];
  alignas(16) char providerStorage[16];
  auto* own = reinterpret_cast<oWindow*>(ownStorage);
  FixedProvider provider;
  provider.window = reinterpret_cast<oWindow*>(providerStorage);
  RecordingRequests requests;
  UiWindowComponent window(own, &provider, nullptr, &requests);

  EXPECT_FALSE(window.UpdatePresentation());  // native, as desired
  EXPECT_TRUE(requests.calls.empty());
  EXPECT_FALSE(window.Changed());

  window.SetDesired(false);
  EXPECT_FALSE(window.UpdatePresentation());
  EXPECT_EQ(window.Presentation(), UiWindowComponent::kMovie);
  EXPECT_TRUE(window.Changed());
  ASSERT_EQ(requests.calls.size(), 1u);
  // Taking away goes to the component's own window, while bringing up, further down, goes to the
  // provider's window with the provider's setting of 42.
  EXPECT_EQ(requests.calls[0].window, own);
  EXPECT_EQ(requests.calls[0].kind, IUiWindowRequests::kTakeAway);
  EXPECT_EQ(requests.calls[0].flags, 0u);

  window.UpdatePresentation();  // the movie stays
  EXPECT_EQ(requests.calls.size(), 1u);

  window.SetDesired(true);
  window.UpdatePresentation();
  EXPECT_EQ(window.Presentation(), UiWindowComponent::kNative);
  ASSERT_EQ(requests.calls.size(), 2u);
  EXPECT_EQ(requests.calls[1].window, provider.window);
  EXPECT_EQ(requests.calls[1].kind, IUiWindowRequests::kBringUp);
  EXPECT_EQ(requests.calls[1].setting, 42u);
}

}  // namespace ui_small_components_test

#include "game/frontend/ui_hit_test_view.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace ui_hit_test_view_test {

// Only index 0 gets a camera and a scale, and any other index yields the identity, so the expected
// numbers appear only if the main view is asked for.
struct PlacedGraphics final : graphics_test::NullGraphicsManager {
  float GetAspectRatio() const override { return 1.5f; }
  void GetViewMatrix(oMatrix44* out, int32_t index) const override {
    *out = oMatrix44::Identity();
    if (index == 0) out->translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);  // the camera at z 10
  }
  void GetProjectionMatrix(oMatrix44* out, int32_t index) const override {
    *out = oMatrix44::Identity();
    if (index == 0) out->Row(0) = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  }
};

struct NoWindow final : IUiWindowProvider {
  oWindow* ProviderWindow() const override { return nullptr; }
  uintptr_t ProviderSetting() const override { return 0; }
};

TEST(UiHitTestViewTest, TheMainViewMapsWindowPointsInAndHitsBackOutAndNothingWithoutItsParts) {
  NoWindow window;
  const PlacedGraphics graphics;
  const UiHitTestView placed([&graphics] { return static_cast<const IGraphicsManager*>(&graphics); }, &window);
  int32_t width = 0, height = 0;
  EXPECT_FALSE(placed.WindowSize(&width, &height));  // headless: no window, no hit test
  EXPECT_FLOAT_EQ(placed.Aspect(), 1.5f);
  // The 16-byte alignment is for StoreAligned, which writes four floats at once.
  alignas(16) float p[4];
  placed.ViewTransform().TransformPoint(oVector4(1.0f, 1.0f, 1.0f, 1.0f)).StoreAligned(p);
  EXPECT_FLOAT_EQ(p[0], 0.5f);  // the projection's x scale undone
  EXPECT_FLOAT_EQ(p[1], 1.0f);
  const UIVector3 world = placed.FromView(UIVector3{1.0f, 2.0f, 3.0f});
  EXPECT_FLOAT_EQ(world.x, 1.0f);
  // The view matrix subtracts 10 from z, so its inverse takes 3 to 13.
  EXPECT_FLOAT_EQ(world.z, 13.0f);  // back through the view: the camera's place added

  const UiHitTestView bare([] { return static_cast<const IGraphicsManager*>(nullptr); }, nullptr);
  EXPECT_FALSE(bare.WindowSize(&width, &height));
  EXPECT_FLOAT_EQ(bare.Aspect(), 0.0f);  // the hit test refuses an aspect of 0
  // Without a graphics manager the point comes back unchanged, z still 3.
  EXPECT_FLOAT_EQ(bare.FromView(UIVector3{1.0f, 2.0f, 3.0f}).z, 3.0f);
}

}  // namespace ui_hit_test_view_test
