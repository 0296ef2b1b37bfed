// The present hook: through the manager's presenter while one is named,
// else the swap chain with the description's sync interval; every hook of
// a factory shares its control record, and a device that renews its
// presenter asks the installed factory.
#include "engine/graphics/present_hook.h"

#include <gtest/gtest.h>

#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// Counts the calls and keeps the last width and swap chain, so a test can tell both that the
// presenter was reached and what was handed to it.
class CountingPresenter final : public IFramePresenter {
 public:
  int32_t PresentFrame(const o3dDisplayDesc& parameters, const o3dPresentRecord& record) override {
    ++calls;
    lastWidth = parameters.width;
    lastSwapChain = record.swapChain;
    return 0;
  }
  int calls = 0;
  uint32_t lastWidth = 0;
  const void* lastSwapChain = nullptr;
};

class PresentHookTest : public o3d_test::DeviceTest {};

TEST_F(PresentHookTest, HooksPresentThroughThePresenterElseWithTheSyncIntervalRule) {
  ASSERT_TRUE(MakeDevice());
  PresentHookFactory factory;
  CountingPresenter presenter;
  device->SetPresenterFactory(&factory);
  // One reference is the factory's own and at least one more belongs to the hook that the device
  // asked for during installation.
  EXPECT_GE(factory.Control().use_count(), 2) << "the device holds a hook";
  sd3d::SwapChain* swapChain = device->GetSwapChain();
  ASSERT_NE(swapChain, nullptr);
  const o3dPresentRecord record{nullptr, nullptr, swapChain, nullptr};

  struct Case {
    const char* name;
    bool withPresenter;
    uint8_t vsync, interval;
    uint32_t expectedInterval;
  };
  // The interval counts only when the vertical-sync byte is exactly 1, and is then raised to at
  // least 1: 0 gives 1, 2 stays 2. Other byte values give 0. The presenter row's expected interval
  // is not compared, as the swap chain is not used there.
  const Case cases[] = {
      {"no vertical sync", false, 0, 3, 0},          {"vertical sync, interval 0", false, 1, 0, 1},
      {"vertical sync, interval 2", false, 1, 2, 2}, {"a vertical-sync byte of 2 is off", false, 2, 2, 0},
      {"through the presenter", true, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    factory.SetPresenter(c.withPresenter ? &presenter : nullptr);
    o3dDisplayDesc parameters = Windowed();
    parameters.vsync = c.vsync;
    parameters.presentInterval = c.interval;
    // The caller owns the hook that Create returns.
    std::unique_ptr<o3dPresenter> hook(factory.Create(device, nullptr));
    ASSERT_NE(hook, nullptr);
    const uint32_t presents = swapChain->PresentCount();
    const int before = presenter.calls;
    hook->Present(parameters, record);
    EXPECT_EQ(presenter.calls, before + (c.withPresenter ? 1 : 0));
    EXPECT_EQ(swapChain->PresentCount(), presents + (c.withPresenter ? 0 : 1));
    if (!c.withPresenter) {
      EXPECT_EQ(swapChain->LastSyncInterval(), c.expectedInterval);
    }
  }
  EXPECT_EQ(presenter.lastSwapChain, swapChain);

  // The device's own frames go through the installed factory's hook.
  factory.SetPresenter(&presenter);
  const int before = presenter.calls;
  // The device's hook was made before a presenter was named, yet this frame reaches it: the hook
  // looks in the shared control record when it presents.
  device->PresentFrame();
  EXPECT_EQ(presenter.calls, before + 1);
  EXPECT_EQ(presenter.lastWidth, device->GetRequestedDesc().width);
  // Taken out again: the built-in presenter, and the device holds no hook.
  device->SetPresenterFactory(nullptr);
  EXPECT_EQ(factory.Control().use_count(), 1);
  const uint32_t presents = swapChain->PresentCount();
  device->PresentFrame();
  EXPECT_EQ(swapChain->PresentCount(), presents + 1);
  EXPECT_EQ(presenter.calls, before + 1);
}

TEST_F(PresentHookTest, AFactoryThatMakesNoPresenterLeavesTheBuiltInOne) {
  ASSERT_TRUE(MakeDevice());
  class NoPresenters final : public o3dPresenterFactory {
   public:
    o3dPresenter* Create(o3dDevice*, o3dSurface*) override {
      // A null answer is allowed and makes the device present through its built-in presenter, as
      // the swap chain's count shows below.
      ++asked;
      return nullptr;
    }
    int asked = 0;
  } none;
  device->SetPresenterFactory(&none);
  EXPECT_EQ(none.asked, 1);
  sd3d::SwapChain* swapChain = device->GetSwapChain();
  ASSERT_NE(swapChain, nullptr);
  const uint32_t presents = swapChain->PresentCount();
  device->PresentFrame();
  EXPECT_EQ(swapChain->PresentCount(), presents + 1);
  // The factory is a local object, so the device must let go of it before the test returns.
  device->SetPresenterFactory(nullptr);
}

}  // namespace
