/*
 * Runs the window layer against HeadlessDisplay, a display without a real screen, so that
 * monitors, focus, messages and cursor state can be set up and read back exactly. Most tests
 * configure two monitors, create windows from a WindowDesc, inject messages and compare what the
 * listeners, hooks or filters recorded. A message passes the filters first, then the window
 * procedure with its hooks, which raises the window's events. The display and the hook lists are
 * shared by the whole process, so each test frees its windows and takes its hooks and filters out
 * again. Creation from another thread works only while the main thread serves requests.
 */
#include "src/core/window/window_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "src/core/app/platform_main_services.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/text/string.h"
#include "src/core/window/clipboard.h"
#include "src/core/window/cursor.h"
#include "src/core/window/headless_display.h"

namespace {

// Two monitors: a primary one at the origin and one to its right.
const DisplayMode kModesA[] = {{1920, 1080}, {1280, 720}, {1280, 720}, {800, 600}};
// 1024x768 is listed here and not in kModesA, which lets the tests tell whether a mode was looked
// up on the right monitor.
const DisplayMode kModesB[] = {{1024, 768}};
// The rectangles read left, right, top, bottom. The primary monitor is deliberately the second
// entry, so code that takes index 0 for the primary one fails.
const MonitorConfig kTwoMonitors[] = {
    {{1920, 3200, 0, 1024}, false, kModesB, 1},
    {{0, 1920, 0, 1080}, true, kModesA, 4},
};

// Records every event a set delivers.
struct EventLog {
  // One delivery to one set. words[0] is the window, and the other two depend on the event. detach
  // is true for the plain Notify call, which carries the window alone.
  struct Entry {
    int32_t set;
    uintptr_t words[3];
    bool detach;
  };
  std::vector<Entry> entries;
  // When not zero, a close request is answered by writing 1 to the cancel byte the event points
  // at.
  uint8_t cancelWith = 0;
};

// Writes what it receives to a log it does not own. Destroying the window notifies the listeners
// once more as they are detached, so the log must outlive the window's Destroy.
class LoggingListener final : public ListenerSet::Listener {
 public:
  LoggingListener(EventLog* log, int32_t set) : log_(log), set_(set) {}
  void Notify(uintptr_t window) override { log_->entries.push_back({set_, {window, 0, 0}, true}); }
  void NotifyWith(const ListenerSet::Arguments& a) override {
    log_->entries.push_back({set_, {a.words[0], a.words[1], a.words[2]}, false});
    // For a close request the second word is the address of a byte that the window reads back
    // after the event, so setting it here is how a listener keeps the window open.
    if (set_ == oWindow::kCloseRequested && log_->cancelWith != 0) *reinterpret_cast<uint8_t*>(a.words[1]) = 1;
  }

 private:
  EventLog* log_;
  int32_t set_;
};

// The test thread is the main thread; the layer has the two monitors.
class WindowSystemTest : public ::testing::Test {
 protected:
  // Opening the request queue comes before Init, and TearDown closes it after Shutdown, so the
  // queue is available for as long as the window system is.
  void SetUp() override {
    MainThreadRequests::Open();
    const DisplayConfiguration config = {kTwoMonitors, 2};
    WindowSystem::Init(&config);
  }
  void TearDown() override {
    WindowSystem::Destroy();
    WindowSystem::Shutdown();
    MainThreadRequests::Close();
    // The clip belongs to the display and not to a window, so it is lifted here lest it hold the
    // cursor in the next test.
    ClipCursorToRect(nullptr, nullptr);
  }

  // Creates a window that is expected to succeed. A failure is recorded with EXPECT, which does
  // not stop the test, so the result can still be null. The caller hands it to Free.
  oWindow* Make(WindowDesc desc) {
    int32_t status = -1;
    oWindow* window = oWindow::Create(desc, &status);
    EXPECT_EQ(status, kWindowCreated);
    return window;
  }
  // Puts one listener on each of the window's sets, all writing to the same log, so the order of
  // entries is the order of events across sets.
  static void Listen(oWindow* window, EventLog* log) {
    for (int32_t set = 0; set < oWindow::kEventCount; ++set) window->Listeners(set).Add(new LoggingListener(log, set));
  }
  // Destroy closes the native window and detaches the listeners, and delete then frees the object.
  // Tests that look at the object after it is destroyed call the two steps themselves.
  static void Free(oWindow* window) {
    window->Destroy();
    delete window;
  }
};

TEST_F(WindowSystemTest, MonitorsAndModesComeFromTheConfiguration) {
  EXPECT_EQ(WindowSystem::MonitorCount(), 2u);
  EXPECT_EQ(WindowSystem::PrimaryMonitorIndex(), 1);
  // A default description picks the primary monitor, so it has to be made after Init has read the
  // configuration.
  EXPECT_EQ(WindowDesc().monitor, 1);
  EXPECT_TRUE(WindowSystem::IsDisplayModeSupported(1, 1280, 720));
  EXPECT_FALSE(WindowSystem::IsDisplayModeSupported(1, 1024, 768));
  EXPECT_TRUE(WindowSystem::IsDisplayModeSupported(0, 1024, 768));
  // An index past the last monitor is answered with false, as for GetMonitorRect below, and is not
  // an error for the caller to avoid.
  EXPECT_FALSE(WindowSystem::IsDisplayModeSupported(2, 1024, 768));
  // Enumerating again keeps the count at the number of monitors.
  WindowSystem::UpdateMonitors();
  WindowSystem::UpdateMonitors();
  EXPECT_EQ(WindowSystem::MonitorCount(), 2u);
  MonitorRect rect;
  ASSERT_TRUE(WindowSystem::GetMonitorRect(0, &rect));
  EXPECT_EQ(rect.left, 1920);
  EXPECT_EQ(rect.right, 3200);
  EXPECT_FALSE(WindowSystem::GetMonitorRect(2, &rect));
}

// Stands outside the fixture because it needs Init without a configuration, so it opens and closes
// the request queue itself.
TEST(WindowSystemNoDisplay, WithoutMonitorsNoWindowCanBeCreated) {
  MainThreadRequests::Open();
  WindowSystem::Init(nullptr);
  EXPECT_EQ(WindowSystem::MonitorCount(), 0u);
  int32_t status = -1;
  EXPECT_EQ(oWindow::Create(WindowDesc(), &status), nullptr);
  EXPECT_EQ(status, kWindowBadMonitor);
  WindowDesc desc;
  desc.CentreOnMonitor();  // nothing without monitors
  EXPECT_EQ(desc.x, 0);
  WindowSystem::Shutdown();
  MainThreadRequests::Close();
}

// The middle monitor has an empty rectangle. Enumeration ends there, so the valid third one is not
// counted either. The primary flag sits on the unreadable entry, which leaves index 0 as the
// primary monitor.
TEST(WindowSystemNoDisplay, EnumerationStopsAtAnUnreadableMonitor) {
  const MonitorConfig monitors[] = {{{0, 800, 0, 600}, false, kModesA, 4},
                                    {{0, 0, 0, 0}, true, kModesB, 1},
                                    {{800, 1600, 0, 600}, false, kModesB, 1}};
  const DisplayConfiguration config = {monitors, 3};
  WindowSystem::Init(&config);
  EXPECT_EQ(WindowSystem::MonitorCount(), 1u);
  EXPECT_EQ(WindowSystem::PrimaryMonitorIndex(), 0);
  WindowSystem::Shutdown();
}

TEST_F(WindowSystemTest, CreationStatusCodes) {
  struct Case {
    const char* name;
    int32_t monitor;
    int32_t mode;
    int32_t width;
    int32_t height;
    WindowHandle parent;
    int32_t status;
  };
  // The rows cover each refusal and one success. 1024x768 is asked of monitor 1 while only monitor
  // 0 lists it, so a search over every monitor's modes would wrongly accept it.
  const Case cases[] = {
      {"monitor out of range", 2, 0, 640, 480, nullptr, kWindowBadMonitor},
      {"negative monitor", -1, 0, 640, 480, nullptr, kWindowBadMonitor},
      {"fullscreen, size not listed", 1, 1, 1024, 768, nullptr, kWindowModeNotListed},
      {"parent that is no window", 1, 0, 640, 480, reinterpret_cast<WindowHandle>(uintptr_t{12}), kWindowSystemRefused},
      {"fullscreen, listed size", 1, 1, 800, 600, nullptr, kWindowCreated},
  };
  for (const Case& c : cases) {
    WindowDesc desc;
    desc.monitor = c.monitor;
    desc.mode = c.mode;
    desc.width = c.width;
    desc.height = c.height;
    desc.parent = c.parent;
    // Reset for each row to a value that no row expects, so a status that Create failed to write
    // cannot pass as the last row's.
    int32_t status = -1;
    oWindow* window = oWindow::Create(desc, &status);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(window != nullptr, c.status == kWindowCreated) << c.name;
    if (window != nullptr) Free(window);
    EXPECT_EQ(WindowSystem::WindowCount(), 0u) << c.name;  // no partial window
  }
}

TEST_F(WindowSystemTest, FindExistingRefusesASecondWindowWithTheSameTitle) {
  WindowDesc desc;
  desc.title = "Game";
  oWindow* first = Make(desc);
  desc.findExisting = 1;
  int32_t status = -1;
  EXPECT_EQ(oWindow::Create(desc, &status), nullptr);
  EXPECT_EQ(status, kWindowAlreadyExists);
  desc.title = "Other";
  // findExisting is still set here. The call succeeds because no window carries the new title.
  oWindow* second = Make(desc);
  char name[64];
  ASSERT_TRUE(HeadlessDisplay::GetWindowClassName(first->Handle(), name, sizeof(name)));
  EXPECT_STREQ(name, "CorvaneWorksAppWinClass");
  Free(second);
  Free(first);
}

TEST_F(WindowSystemTest, PlacementStyleAndDefaults) {
  WindowDesc desc;
  EXPECT_STREQ(desc.title, "CorvaneWorksApp");
  EXPECT_EQ(desc.width, 640);
  EXPECT_EQ(desc.height, 480);
  EXPECT_EQ(desc.Style(), kStyleCaption | kStyleSysMenu | kStyleVisible);
  desc.resizable = 1;
  EXPECT_EQ(desc.Style(),
            kStyleCaption | kStyleSysMenu | kStyleThickFrame | kStyleMinimizeBox | kStyleMaximizeBox | kStyleVisible);
  desc.monitor = 0;
  desc.x = 10;
  desc.y = 20;
  oWindow* window = Make(desc);
  // The frame is what the style adds around the client area. The description gives the client
  // size, so the outer width is 640 plus the left and right borders.
  const ClientRect frame = HeadlessDisplay::FrameFor(desc.Style());
  ClientRect rect;
  ASSERT_TRUE(HeadlessDisplay::GetWindowRect(window->Handle(), &rect));
  EXPECT_EQ(rect.left, 1920 + 10);  // relative to its monitor
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right - rect.left, 640 + frame.left + frame.right);
  EXPECT_TRUE(window->ContainsScreenPoint(rect.right, rect.bottom));  // edges included
  // The right and bottom edges still count as inside, so one pixel further is the first point
  // outside.
  EXPECT_FALSE(window->ContainsScreenPoint(rect.right + 1, rect.bottom));

  // The system places x; y is kept as given.
  WindowDesc placed;
  placed.monitor = 0;
  placed.x = kWindowDefaultPosition;
  placed.y = 77;
  oWindow* second = Make(placed);
  ASSERT_TRUE(HeadlessDisplay::GetWindowRect(second->Handle(), &rect));
  EXPECT_EQ(rect.top, 77);
  EXPECT_EQ(rect.left, 0);  // the primary monitor's left edge

  // Borderless covers its monitor.
  WindowDesc borderless;
  borderless.mode = WindowDesc::kBorderless;
  borderless.monitor = 0;
  oWindow* third = Make(borderless);
  // A borderless window takes its place and size from the monitor rectangle, so the default 640 by
  // 480 and position are ignored: left 1920, right 3200, bottom 1024.
  ASSERT_TRUE(HeadlessDisplay::GetWindowRect(third->Handle(), &rect));
  EXPECT_EQ(rect.left, 1920);
  EXPECT_EQ(rect.right, 3200);
  EXPECT_EQ(rect.bottom, 1024);
  EXPECT_EQ(HeadlessDisplay::GetWindowStyle(third->Handle()), kStylePopup | kStyleMinimizeBox | kStyleVisible);

  // The first window made stays the main and root window while later ones exist.
  EXPECT_EQ(WindowSystem::GetMainWindowHandle(), window->Handle());
  EXPECT_EQ(WindowSystem::GetRootWindow(), window->Handle());
  Free(third);
  Free(second);
  Free(window);
  EXPECT_EQ(WindowSystem::GetMainWindowHandle(), nullptr);
}

// A visible top-level window is shown as it is made: it takes the
// foreground and the focus from the window that held them, which is told
// it lost them. A hidden window and a child leave both where they are.
TEST_F(WindowSystemTest, AVisibleTopLevelWindowIsActiveOnceMade) {
  oWindow* first = Make(WindowDesc());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(HeadlessDisplay::GetForegroundWindow(), first->Handle());
  EXPECT_EQ(HeadlessDisplay::GetFocusWindow(), first->Handle());
  EXPECT_TRUE(first->IsActive());
  EventLog log;
  // Attached after creation, so the first window's own activation is not in the log.
  Listen(first, &log);
  struct Case {
    const char* what;
    bool visible, child, takes;
  } cases[] = {
      {"hidden", false, false, false},
      {"child", true, true, false},
      {"visible top-level", true, false, true},
  };
  oWindow* taker = nullptr;
  for (const Case& c : cases) {
    // Read before each creation, because a window that takes nothing must leave exactly this
    // handle in place.
    const WindowHandle foreground = HeadlessDisplay::GetForegroundWindow();
    log.entries.clear();
    WindowDesc desc;
    desc.title = c.what;
    desc.visible = c.visible ? 1 : 0;
    if (c.child) desc.parent = first->Handle();
    oWindow* made = Make(desc);
    ASSERT_NE(made, nullptr) << c.what;
    const WindowHandle expected = c.takes ? made->Handle() : foreground;
    EXPECT_EQ(HeadlessDisplay::GetForegroundWindow(), expected) << c.what;
    EXPECT_EQ(HeadlessDisplay::GetFocusWindow(), expected) << c.what;
    EXPECT_EQ(made->IsActive(), c.takes) << c.what;
    std::vector<int32_t> sets;
    for (const EventLog::Entry& e : log.entries) sets.push_back(e.set);
    // The order is checked as well: the old window hears that it lost the focus before it hears
    // that it was deactivated.
    const std::vector<int32_t> told =
        c.takes ? std::vector<int32_t>{oWindow::kFocusLost, oWindow::kDeactivated} : std::vector<int32_t>{};
    EXPECT_EQ(sets, told) << c.what;
    if (c.takes) {
      // Kept open until after the loop so that the first window is still inactive when that is
      // checked. The hidden window and the child are freed at once, the child thus before its
      // parent.
      taker = made;
    } else {
      Free(made);
    }
  }
  EXPECT_FALSE(first->IsActive());
  if (taker != nullptr) Free(taker);
  Free(first);
}

TEST_F(WindowSystemTest, ShowAndHideLeaveFocusAndForegroundWhereTheyAre) {
  WindowDesc first;
  first.monitor = 0;
  oWindow* active = Make(first);
  WindowDesc hiddenDesc;
  hiddenDesc.monitor = 1;
  // Created hidden, so the first window keeps focus and foreground and every later change must
  // come from Show.
  hiddenDesc.visible = 0;
  oWindow* other = Make(hiddenDesc);
  const WindowHandle focus = HeadlessDisplay::GetFocusWindow();
  const WindowHandle foreground = HeadlessDisplay::GetForegroundWindow();
  ASSERT_FALSE(HeadlessDisplay::IsVisible(other->Handle()));
  struct Step {
    int32_t command;
    bool accepted;
    // Repeating a command that is already in effect is still accepted. The unknown command returns
    // false and leaves the window visible, as the step before it did.
    bool visible;
  } steps[] = {
      {oWindow::kShowNoActivate, true, true},
      {oWindow::kShowNoActivate, true, true},
      {5, false, true},  // another command changes nothing
      {oWindow::kHide, true, false},
      {oWindow::kShowNoActivate, true, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(other->Show(step.command), step.accepted) << step.command;
    EXPECT_EQ(HeadlessDisplay::IsVisible(other->Handle()), step.visible) << step.command;
    EXPECT_EQ(HeadlessDisplay::GetFocusWindow(), focus);
    EXPECT_EQ(HeadlessDisplay::GetForegroundWindow(), foreground);
  }
  Free(other);
  Free(active);
}

TEST_F(WindowSystemTest, CentreOnMonitorUsesTheOuterSize) {
  WindowDesc desc;
  desc.monitor = 1;  // 1920 x 1080
  desc.CentreOnMonitor();
  const ClientRect f = HeadlessDisplay::FrameFor(desc.Style());
  // Half the monitor less half the outer size. Without a frame x would be 960 - 320 = 640, and the
  // borders shift it left by half their sum.
  EXPECT_EQ(desc.x, 1920 / 2 - (640 + f.left + f.right) / 2);
  EXPECT_EQ(desc.y, 1080 / 2 - (480 + f.top + f.bottom) / 2);
}

// One description is changed from call to call, so each step adds to the last. The refused calls
// return the same codes as Create.
TEST_F(WindowSystemTest, ReconfigureKeepsTheStatusCodesAndCopiesTheDescription) {
  oWindow* window = Make(WindowDesc());
  WindowDesc desc;
  desc.monitor = 5;
  EXPECT_EQ(window->Reconfigure(desc), kWindowBadMonitor);
  desc.monitor = 1;
  desc.mode = WindowDesc::kFullscreen;
  // With the default height this asks for 333x480, which monitor 1 does not list.
  desc.width = 333;
  EXPECT_EQ(window->Reconfigure(desc), kWindowModeNotListed);
  desc.mode = WindowDesc::kBorderless;
  desc.title = "Renamed";
  EXPECT_EQ(window->Reconfigure(desc), kWindowCreated);
  // Borderless replaces the requested size, so the 333 left from the refused call ends up as the
  // monitor's 1920.
  EXPECT_EQ(window->Desc().width, 1920);
  EXPECT_EQ(window->Desc().height, 1080);
  char title[32];
  ASSERT_TRUE(HeadlessDisplay::GetWindowTitle(window->Handle(), title, sizeof(title)));
  EXPECT_STREQ(title, "Renamed");
  desc.visible = 0;
  EXPECT_EQ(window->Reconfigure(desc), kWindowCreated);
  EXPECT_FALSE(HeadlessDisplay::IsVisible(window->Handle()));
  Free(window);
}

TEST_F(WindowSystemTest, InjectedMessagesRaiseTheirEvents) {
  oWindow* window = Make(WindowDesc());
  EventLog log;
  Listen(window, &log);
  const WindowHandle h = window->Handle();
  // Each event carries the window's own pointer as its first word, not its native handle.
  const uintptr_t w = reinterpret_cast<uintptr_t>(window);
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int32_t set;  // -1: no event
    uintptr_t second, third;
  };
  // Each row gives a message and the one event it should raise. A size message packs width and
  // height into lParam, and they come out as the second and third words. Minimising raises
  // nothing, and both composition messages lead to the same event.
  const Case cases[] = {
      {kWmSize, kSizeRestored, PackMessageWords(800, 600), oWindow::kResized, 800, 600},
      {kWmSize, kSizeMaximized, PackMessageWords(1920, 1000), oWindow::kResized, 1920, 1000},
      {kWmSize, kSizeMinimized, 0, -1, 0, 0},
      {kWmShowWindow, 0, kShowParentClosing, oWindow::kOwnerMinimised, 0, 0},
      {kWmShowWindow, 0, kShowParentOpening, oWindow::kOwnerRestored, 0, 0},
      {kWmKillFocus, 0, 0, oWindow::kFocusLost, 0, 0},
      {kWmSetFocus, 0, 0, oWindow::kFocusGained, 0, 0},
      {kWmActivate, kActivateActive, 0, oWindow::kActivated, 0, 0},
      {kWmActivate, kActivateInactive, 0, oWindow::kDeactivated, 0, 0},
      {kWmDisplayChange, 0, 0, oWindow::kDisplayChanged, 0, 0},
      {kWmDwmCompositionChanged, 0, 0, oWindow::kCompositionChanged, 0, 0},
      {kWmDwmNcRenderingChanged, 0, 0, oWindow::kCompositionChanged, 0, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each row so that the size check below proves exactly one event per message.
    log.entries.clear();
    ASSERT_TRUE(HeadlessDisplay::InjectMessage(h, c.message, c.wParam, c.lParam));
    if (c.set < 0) {
      EXPECT_TRUE(log.entries.empty()) << c.message;
      continue;
    }
    ASSERT_EQ(log.entries.size(), 1u) << c.message;
    EXPECT_EQ(log.entries[0].set, c.set) << c.message;
    EXPECT_EQ(log.entries[0].words[0], w);
    EXPECT_EQ(log.entries[0].words[1], c.second) << c.message;
    EXPECT_EQ(log.entries[0].words[2], c.third) << c.message;
  }
  MinMaxInfo info = {};
  // Sent straight to the procedure because lParam points at a structure that it fills in. The huge
  // track size keeps a window from being limited to the size of the screen.
  WindowSystem::WindowProc(h, kWmGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&info));
  EXPECT_EQ(info.maxTrackSize.x, 0x7FFFFFFF);
  EXPECT_EQ(info.maxTrackSize.y, 0x7FFFFFFF);
  // Messages of unknown windows raise nothing.
  log.entries.clear();
  WindowSystem::WindowProc(reinterpret_cast<WindowHandle>(uintptr_t{3}), kWmSetFocus, 0, 0);
  EXPECT_TRUE(log.entries.empty());

  // Destruction: the destroying event, then every set's detach, 10 down to 0.
  log.entries.clear();
  window->Destroy();
  // One destroying event and one detach for each of the 11 sets make 12 entries.
  ASSERT_EQ(log.entries.size(), 12u);
  EXPECT_EQ(log.entries[0].set, oWindow::kDestroying);
  EXPECT_FALSE(log.entries[0].detach);
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(log.entries[1 + i].set, 10 - i);
    EXPECT_TRUE(log.entries[1 + i].detach);
  }
  // The sets can still be read because the object outlives Destroy, and they are empty by now.
  for (int32_t set = 0; set < oWindow::kEventCount; ++set) EXPECT_EQ(window->Listeners(set).Count(), 0u);
  EXPECT_FALSE(HeadlessDisplay::IsWindow(h));
  EXPECT_EQ(WindowSystem::FindWindow(h), nullptr);
  delete window;
}

TEST_F(WindowSystemTest, CloseCanBeCancelledByAListener) {
  oWindow* window = Make(WindowDesc());
  EventLog log;
  // Only the close set has a listener, so the log counts close requests and nothing else.
  window->Listeners(oWindow::kCloseRequested).Add(new LoggingListener(&log, oWindow::kCloseRequested));
  log.cancelWith = 1;
  HeadlessDisplay::InjectMessage(window->Handle(), kWmClose, 0, 0);
  EXPECT_TRUE(HeadlessDisplay::IsWindow(window->Handle()));
  log.cancelWith = 0;
  HeadlessDisplay::InjectMessage(window->Handle(), kWmClose, 0, 0);
  EXPECT_FALSE(HeadlessDisplay::IsWindow(window->Handle()));  // the default handling closed it
  // Still two entries: the native window is gone, but a detach would have added a third. The
  // listener stays attached until Free calls Destroy.
  EXPECT_EQ(log.entries.size(), 2u);
  Free(window);
}

namespace hooks {
// Hooks are plain functions without a context argument, so what they record goes to a variable at
// namespace scope, which the test must clear first.
std::vector<int> calls;
// Returns false for other messages, so stray ones add nothing to the list. Returning true says
// that the result has been set.
bool First(intptr_t* result, WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message != kWmShowWindow) return false;
  calls.push_back(1);
  *result = 11;
  return true;
}
bool Second(intptr_t* result, WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message != kWmShowWindow) return false;
  calls.push_back(2);
  *result = 22;
  return true;
}
}  // namespace hooks

// The same hook may be added more than once and then runs once per entry. Each entry runs even
// after an earlier one has handled the message, so the third one overwrites 22 with 11.
TEST_F(WindowSystemTest, EveryHookRunsAndTheLaterResultWins) {
  hooks::calls.clear();
  WindowSystem::AddMessageHook(&hooks::First);
  WindowSystem::AddMessageHook(&hooks::Second);
  WindowSystem::AddMessageHook(&hooks::First);
  EXPECT_EQ(WindowSystem::WindowProc(nullptr, kWmShowWindow, 0, 0), 11);
  EXPECT_EQ(hooks::calls, (std::vector<int>{1, 2, 1}));
  WindowSystem::RemoveMessageHook(&hooks::First);  // every entry
  EXPECT_EQ(WindowSystem::MessageHookCount(), 1u);
  // With both entries of First gone, Second alone sets the result.
  EXPECT_EQ(WindowSystem::WindowProc(nullptr, kWmShowWindow, 0, 0), 22);
  WindowSystem::RemoveMessageHook(&hooks::Second);
}

namespace filters {
std::vector<std::string> seen;
// Handles message 0x0102, which is logged in decimal as 258, unless wParam is 13. That exception
// lets the test send the same message once to be stopped here and once to pass through.
bool Text(intptr_t* result, WindowHandle, uint32_t message, uintptr_t wParam, intptr_t) {
  seen.push_back("text " + std::to_string(message));
  if (message != 0x0102 || wParam == 13) return false;
  *result = 7;
  return true;
}
// Only records and passes on, so its entry shows that the filter before it did not end the
// delivery.
bool Later(intptr_t*, WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  seen.push_back("later " + std::to_string(message));
  return false;
}
// Added as a hook and not as a filter, so its entry marks the point where the message reached the
// window procedure.
bool Hook(intptr_t*, WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  seen.push_back("procedure " + std::to_string(message));
  return false;
}
}  // namespace filters

TEST_F(WindowSystemTest, FiltersRunBeforeTheWindowProcedureAndTheFirstThatHandlesEndsTheDelivery) {
  filters::seen.clear();
  WindowSystem::AddMessageFilter(&filters::Text);
  WindowSystem::AddMessageFilter(&filters::Later);
  WindowSystem::AddMessageFilter(nullptr);  // refused
  WindowSystem::AddMessageHook(&filters::Hook);
  EXPECT_EQ(WindowSystem::MessageFilterCount(), 2u);
  // The first filter handles this one, so its 7 is the result and neither the second filter nor
  // the procedure sees the message.
  EXPECT_EQ(WindowSystem::DeliverMessage(nullptr, 0x0102, 'a', 0), 7);
  EXPECT_EQ(filters::seen, std::vector<std::string>{"text 258"});
  filters::seen.clear();
  // Through the display (the main thread is this thread here).
  // The activation a visible window is made with passes through them too.
  oWindow* window = Make(WindowDesc());
  // Making the window sends two messages, and each passes both filters and the procedure before
  // the next one starts.
  EXPECT_EQ(filters::seen,
            (std::vector<std::string>{"text 6", "later 6", "procedure 6", "text 7", "later 7", "procedure 7"}));
  filters::seen.clear();
  // With 13 the first filter declines, so all three record the message.
  EXPECT_TRUE(HeadlessDisplay::InjectMessage(window->Handle(), 0x0102, 13, 0));
  EXPECT_EQ(filters::seen, (std::vector<std::string>{"text 258", "later 258", "procedure 258"}));
  WindowSystem::RemoveMessageFilter(&filters::Text);
  WindowSystem::RemoveMessageFilter(&filters::Later);
  WindowSystem::RemoveMessageHook(&filters::Hook);
  EXPECT_EQ(WindowSystem::MessageFilterCount(), 0u);
  Free(window);
}

// Create on another thread waits for the main thread to do the work, so this thread has to keep
// serving requests or both would hang.
TEST_F(WindowSystemTest, WindowsAreCreatedOnTheMainThreadForOtherThreads) {
  std::atomic<bool> done{false};
  oWindow* made = nullptr;
  int32_t status = -1;
  std::thread runLoop([&]() {
    made = oWindow::Create(WindowDesc(), &status);
    // Destroy also runs on the other thread, and done is set only after it, so the loop below
    // keeps serving until both calls have finished.
    if (made != nullptr) made->Destroy();
    done.store(true);
  });
  // Setting done posts no request, so the loop has to come back by itself to read the flag.
  while (!done.load()) {
    MainThreadRequests::Serve();
    MainThreadRequests::WaitForRequests(10);
  }
  // made and status are plain variables written by the other thread. Joining it first makes
  // reading them here well defined.
  runLoop.join();
  EXPECT_EQ(status, kWindowCreated);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(HeadlessDisplay::IsWindow(made->Handle()));
  delete made;
  // Once the pump has ended, creation is refused instead of waiting.
  MainThreadRequests::Close();
  std::thread late([&]() { made = oWindow::Create(WindowDesc(), &status); });
  late.join();
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(status, kWindowSystemRefused);
}

// --- Cursor ------------------------------------------------------------------------

TEST_F(WindowSystemTest, HiddenCursorFollowsFocusAndTheClientArea) {
  WindowSystem* cursor = WindowSystem::Create();
  // Creating the cursor object adds its message hook, through which it sees the cursor messages.
  // The fixture's Destroy takes the object away again.
  EXPECT_EQ(WindowSystem::MessageHookCount(), 1u);
  oWindow* window = Make(WindowDesc());
  const WindowHandle h = window->Handle();
  // Made visible, the window is active: it starts here without the focus
  // and out of the foreground.
  HeadlessDisplay::InjectMessage(h, kWmKillFocus, 0, 0);
  HeadlessDisplay::InjectMessage(h, kWmActivate, kActivateInactive, 0);
  ASSERT_FALSE(window->IsActive());
  ClientRect client;
  ASSERT_TRUE(HeadlessDisplay::GetClientRectOnScreen(h, &client));
  // Placed inside the client area before any mode is set, because a new controller looks at the
  // position at once to decide whether it is over the client.
  cursor->SetCursorPos(nullptr, client.left + 5, client.top + 5);

  // The display count expected while the window is inactive. The system cursor shows at 0 and is
  // hidden at -1.
  struct Case {
    uint32_t flags;
    int32_t countWhenInactive;
  };
  // Flags bit 0 clear: an inactive window under the cursor keeps the system
  // cursor; set: the cursor is hidden all the same.
  for (const Case c : {Case{0, 0}, Case{WindowSystem::kCursorHideWhenInactive, -1}}) {
    // The second pass sets the mode on a window that already has a controller. It starts from the
    // same state because each pass ends by taking the focus away.
    CursorController* controller = cursor->SetCursorMode(window, CursorController::kModeHidden, c.flags, nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsOverClient());  // over the main window at creation
    EXPECT_EQ(HeadlessDisplay::CursorDisplayCount(), c.countWhenInactive) << c.flags;
    // The low word of lParam is the hit-test code, which is how the hook learns whether the cursor
    // is over the client area or the frame.
    HeadlessDisplay::InjectMessage(h, kWmSetCursor, reinterpret_cast<uintptr_t>(h),
                                   PackMessageWords(kHitTestClient, 0));
    EXPECT_TRUE(cursor->IsCursorInClientArea());
    EXPECT_EQ(HeadlessDisplay::CursorDisplayCount(), c.countWhenInactive) << c.flags;
    HeadlessDisplay::InjectMessage(h, kWmSetFocus, 0, 0);
    EXPECT_TRUE(controller->IsActive());
    // With the focus the cursor is hidden whatever the flags are. The count must be exactly -1, as
    // a second decrement would need two steps to show it again.
    EXPECT_EQ(HeadlessDisplay::CursorDisplayCount(), -1) << c.flags;
    HeadlessDisplay::InjectMessage(h, kWmKillFocus, 0, 0);
    // Losing the focus restores 0 when the flag is clear and leaves -1 when it is set.
    EXPECT_EQ(HeadlessDisplay::CursorDisplayCount(), c.countWhenInactive) << c.flags;
    HeadlessDisplay::InjectMessage(h, kWmSetFocus, 0, 0);
    // Leaving the client area shows the system cursor.
    HeadlessDisplay::InjectMessage(h, kWmSetCursor, reinterpret_cast<uintptr_t>(h),
                                   PackMessageWords(kHitTestCaption, 0));
    EXPECT_FALSE(cursor->IsCursorInClientArea());
    // The flag covers only the client area, so over the caption the cursor shows in both passes.
    EXPECT_EQ(HeadlessDisplay::CursorDisplayCount(), 0);
    HeadlessDisplay::InjectMessage(h, kWmKillFocus, 0, 0);
  }
  // Mode 0 removes the controller (and its listeners).
  EXPECT_EQ(cursor->SetCursorMode(window, 0, 0, nullptr), nullptr);
  EXPECT_EQ(cursor->FindController(h), nullptr);
  // A listener left behind would still refer to a controller that is gone.
  EXPECT_EQ(window->Listeners(oWindow::kFocusGained).Count(), 0u);
  Free(window);
}

TEST_F(WindowSystemTest, CustomCursorStaysWhileTheHookHandlesTheClientArea) {
  WindowSystem* cursor = WindowSystem::Create();
  oWindow* window = Make(WindowDesc());
  const WindowHandle h = window->Handle();
  // A made-up handle that is only compared, so any value that differs from the arrow cursor would
  // do.
  NativeCursor* custom = reinterpret_cast<NativeCursor*>(uintptr_t{0xC0});
  // The controller is set up while the window has the focus, so the custom cursor applies at once.
  HeadlessDisplay::InjectMessage(h, kWmSetFocus, 0, 0);
  CursorController* controller = cursor->SetCursorMode(window, CursorController::kModeCustom, 0, custom);
  ASSERT_NE(controller, nullptr);
  const intptr_t client = PackMessageWords(kHitTestClient, 0);
  // The hook handles the message, so the default handling that would put the class cursor back
  // does not run.
  EXPECT_EQ(WindowSystem::WindowProc(h, kWmSetCursor, reinterpret_cast<uintptr_t>(h), client), 0);
  EXPECT_TRUE(controller->IsApplied());
  EXPECT_EQ(HeadlessDisplay::CurrentCursor(), custom);  // the class cursor was not set
  // Without a controller the default handling sets the class cursor.
  cursor->SetCursorMode(window, 0, 0, nullptr);
  WindowSystem::WindowProc(h, kWmSetCursor, reinterpret_cast<uintptr_t>(h), client);
  EXPECT_EQ(HeadlessDisplay::CurrentCursor(), cursor->ArrowCursor());
  // A controller goes with its window.
  ASSERT_NE(cursor->SetCursorMode(window, CursorController::kModeHidden, 0, nullptr), nullptr);
  // Destroying the window is enough to remove its controller, with no call to SetCursorMode.
  window->Destroy();
  EXPECT_EQ(cursor->FindController(h), nullptr);
  delete window;
}

TEST_F(WindowSystemTest, CursorPositionAndClipInClientCoordinates) {
  WindowSystem* cursor = WindowSystem::Create();
  WindowDesc desc;
  desc.x = 100;
  desc.y = 50;
  oWindow* window = Make(desc);
  ClientRect client;
  ASSERT_TRUE(HeadlessDisplay::GetClientRectOnScreen(window->Handle(), &client));
  // With a window the position is relative to its client area, and with null it is in screen
  // coordinates. Setting one way and reading back both ways checks the conversion.
  cursor->SetCursorPos(window, 7, 9);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(cursor->GetCursorPos(nullptr, &x, &y));
  EXPECT_EQ(x, client.left + 7);
  EXPECT_EQ(y, client.top + 9);
  ASSERT_TRUE(cursor->GetCursorPos(window, &x, &y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);

  // Narrows the clip to the middle of the 640 by 480 client area, which is 320, 240.
  cursor->ClipCursorToCentre(window);
  ClientRect clip;
  ASSERT_TRUE(HeadlessDisplay::GetCursorClip(&clip));
  EXPECT_EQ(clip.left, client.left + 320);
  EXPECT_EQ(clip.top, client.top + 240);
  // The screen's corner is outside the clip, so the display moves the cursor to the nearest
  // allowed point.
  cursor->SetCursorPos(nullptr, 0, 0);
  ASSERT_TRUE(cursor->GetCursorPos(window, &x, &y));
  EXPECT_EQ(x, 320);  // held at the centre
  EXPECT_EQ(y, 240);

  // Given relative to the client area. ClipCursorToRect adds the client origin, so the display
  // holds screen coordinates.
  const ClientRect box = {10, 10, 20, 20};
  ClipCursorToRect(window, &box);
  ASSERT_TRUE(HeadlessDisplay::GetCursorClip(&clip));
  EXPECT_EQ(clip.left, client.left + 10);
  EXPECT_EQ(clip.bottom, client.top + 20);
  // A window without a rectangle clips to its whole client area.
  ClipCursorToRect(window, nullptr);
  ASSERT_TRUE(HeadlessDisplay::GetCursorClip(&clip));
  EXPECT_EQ(clip.right, client.right);
  // Without a window the clip is lifted, even though a rectangle is given.
  ClipCursorToRect(nullptr, &box);
  EXPECT_FALSE(HeadlessDisplay::GetCursorClip(&clip));

  // Taken before Free, which deletes the object that holds the handle.
  const WindowHandle gone = window->Handle();
  Free(window);
  EXPECT_FALSE(HeadlessDisplay::IsWindow(gone));
}

// --- Clipboard ------------------------------------------------------------------------

TEST(ClipboardTest, KeepsAPrivateCopyOfTheText) {
  oStringW text(u"first line\r\nsecond");
  ASSERT_TRUE(Clipboard::SetText(text));
  EXPECT_TRUE(Clipboard::HasText());
  // Changing the source after SetText must not reach the clipboard, so the read below still gives
  // the first text, line break included.
  text = u"changed";
  oStringW read;
  ASSERT_TRUE(Clipboard::GetText(&read));
  EXPECT_EQ(std::u16string(read.Text()), u"first line\r\nsecond");
  // Empty text is still text: both calls succeed, and the length of zero shows that the earlier
  // content of read was replaced.
  ASSERT_TRUE(Clipboard::SetText(oStringW()));
  ASSERT_TRUE(Clipboard::GetText(&read));
  EXPECT_EQ(read.Length(), 0);
}

// --- Message boxes ------------------------------------------------------------------------

}  // namespace
