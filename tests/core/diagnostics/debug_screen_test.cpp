/*
 * Tests the debug screens, the groups of debug lines and the panel's formatted text output.
 * Screens enter a shared list when constructed and leave it when destroyed, so the first test
 * compares that list after each change. A line group presents its children as one run of lines and
 * turns a group line into a child and a line within it. Small recording classes stand at the
 * receiving end, so the tests can see which call arrived and with which values.
 */
#include "src/core/diagnostics/debug_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/diagnostics/debug_line_group.h"
#include "src/core/diagnostics/debug_panel.h"
#include "src/core/platform/scoped_lock.h"

namespace {

// The screens from the newest to the oldest.
std::vector<DebugScreen*> ListedScreens() {
  std::vector<DebugScreen*> screens;
  // Held for the whole walk, since a screen created or destroyed on another thread would change
  // the links being followed.
  oScopedLock<oCriticalSection> guard(DebugScreen::ScreenListLock());
  for (DebugScreen* s = DebugScreen::First(); s != DebugScreen::End(); s = s->Next()) screens.push_back(s);
  return screens;
}

TEST(DebugScreenTest, NewestFirstAndUnlinkKeepsTheOthersLinked) {
  // The list is shared by the whole process, so a screen left over from elsewhere would upset each
  // comparison below.
  ASSERT_TRUE(ListedScreens().empty());
  // Made with new so that it can be destroyed before b, although it was constructed first. Two
  // locals would always go in reverse order.
  auto* a = new DebugScreen(false);
  DebugScreen b(false);
  EXPECT_EQ(ListedScreens(), (std::vector<DebugScreen*>{&b, a}));
  delete a;
  EXPECT_EQ(ListedScreens(), (std::vector<DebugScreen*>{&b}));
  // With a single screen left, both neighbours are the end marker, so the links to a are gone.
  EXPECT_EQ(b.Next(), DebugScreen::End());
  EXPECT_EQ(b.Previous(), DebugScreen::End());
  {
    DebugScreen c(true);
    EXPECT_TRUE(c.GetInitialFlag());
    EXPECT_EQ(ListedScreens(), (std::vector<DebugScreen*>{&c, &b}));
  }
  EXPECT_EQ(ListedScreens(), (std::vector<DebugScreen*>{&b}));
}

TEST(DebugScreenTest, BaseNameActiveFlagAndBinding) {
  struct Source final : DebugBindSource {
    InterfaceId asked = -2;
    int thing = 0;
    void* QueryInterface(InterfaceId id) override {
      asked = id;
      return &thing;
    }
  };
  struct Screen final : DebugScreen {
    Screen() : DebugScreen(false) {}
    void* bound = nullptr;
    void OnBind(void* boundInterface) override { bound = boundInterface; }
  };
  Screen screen;
  oStringA name;
  screen.GetName(name);
  EXPECT_STREQ(name.Text(), "DEBUGSCREEN");
  EXPECT_FALSE(screen.IsActive());
  screen.SetActive(true);
  EXPECT_TRUE(screen.IsActive());

  Source source;
  // Bind asks the source for the interface with the screens' id and passes the returned pointer on
  // to OnBind.
  screen.Bind(&source);
  EXPECT_EQ(source.asked, DebugScreen::InterfaceIdOfScreens());
  EXPECT_EQ(screen.bound, &source.thing);
}

// A child of a fixed number of lines "<name><i>", which records its actions.
class Child final : public DebugLineSource {
 public:
  Child(const char* label, const char* name, uint32_t lines) : label_(label), name_(name), lines_(lines) {}
  void GetTypeId(int32_t& out) const override { out = 0; }
  oStringA GetFirstString() const override { return oStringA(); }
  oStringA GetLabel() const override { return label_; }
  uint32_t GetLineCount() override { return lines_; }
  void GetLineText(oStringA& out, uint32_t line) override { out = oStringA::FromFormat("%s%u", name_.Text(), line); }
  void OnLineAction(uint32_t line, void* argument) override {
    actions.push_back(line);
    lastArgument = argument;
  }
  void ForwardA() override { ++forwardA; }
  void QueryLine(uint32_t line, void*& outObject, uint32_t& outIndex) override {
    outObject = this;
    outIndex = line;
  }
  std::vector<uint32_t> actions;
  void* lastArgument = nullptr;
  int forwardA = 0;

 private:
  oStringA label_;
  oStringA name_;
  uint32_t lines_;
};

TEST(DebugLineGroupTest, LinesMapToChildrenInIdentityOrder) {
  // Children are ordered by identity: take them from one array so the
  // order is known.
  Child children[3] = {Child("A", "a", 3), Child("", "b", 0), Child("C", "c", 2)};
  DebugLineGroup group(oStringA("Resource"), oStringA("Streaming"));
  // Added out of order on purpose: the group must order the children itself, not keep the order of
  // the calls.
  group.AddChild(&children[2]);
  group.AddChild(&children[0]);
  group.AddChild(&children[1]);
  group.AddChild(&children[0]);  // kept once
  EXPECT_EQ(group.ChildCount(), 3u);
  // The total over the children is 3 + 0 + 2.
  EXPECT_EQ(group.GetLineCount(), 5u);
  EXPECT_STREQ(group.GetLabel().Text(), "Streaming");
  EXPECT_STREQ(group.GetFirstString().Text(), "Resource");

  struct Case {
    uint32_t line;
    const Child* child;
    uint32_t local;
    const char* text;
  };
  const Case cases[] = {
      {0, &children[0], 0, "A : a0"}, {2, &children[0], 2, "A : a2"}, {3, &children[2], 0, "C : c0"},
      {4, &children[2], 1, "C : c1"}, {7, &children[2], 4, "C : c4"},  // past the end: the last child
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(group.FindChildForLine(c.line), c.child);
    oStringA text;
    group.GetLineText(text, c.line);
    EXPECT_STREQ(text.Text(), c.text);
    void* object = nullptr;
    // Starts at a value that no case expects, so an index left unwritten would show.
    uint32_t index = 99;
    group.QueryLine(c.line, object, index);
    EXPECT_EQ(object, c.child);
    EXPECT_EQ(index, c.local);
  }
  int argument = 0;
  group.OnLineAction(3, &argument);
  EXPECT_EQ(children[2].actions, std::vector<uint32_t>{0});
  EXPECT_EQ(children[2].lastArgument, &argument);
}

TEST(DebugLineGroupTest, EmptyLabelEmptyGroupAndForwards) {
  Child unlabelled("", "x", 2);
  DebugLineGroup group(oStringA("Resource"), oStringA("Streaming"));
  group.AddChild(&unlabelled);
  oStringA text;
  group.GetLineText(text, 1);
  // A child with an empty label gets no " : " in front of its text.
  EXPECT_STREQ(text.Text(), "x1");

  group.ForwardA();  // no current child: nothing
  group.SetCurrentChild(&unlabelled);
  group.ForwardA();
  // Child does not override ForwardB, so the count below stays at 1 and also shows that ForwardB
  // is not routed to ForwardA.
  group.ForwardB();
  EXPECT_EQ(unlabelled.forwardA, 1);

  group.Clear();
  EXPECT_EQ(group.GetLineCount(), 0u);
  EXPECT_EQ(group.FindChildForLine(0), nullptr);
  // Clear also drops the current child; otherwise this call would raise the count to 2.
  group.ForwardA();
  EXPECT_EQ(unlabelled.forwardA, 1);
  group.GetLineText(text, 0);
  EXPECT_TRUE(text.IsEmpty());
  // Both outputs start with other values, to show that an empty group resets them to null and 0
  // and does not leave them alone.
  void* object = &text;
  uint32_t index = 5;
  group.QueryLine(0, object, index);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(index, 0u);
  group.OnLineAction(0, nullptr);
  EXPECT_TRUE(unlabelled.actions.empty());
}

struct RecordingPanel final : DebugPanel {
  std::vector<std::pair<uint64_t, std::string>> lines;
  bool EditFloat2(const char*, float*) override { return false; }
  // Copies the text into a std::string, so the recorded lines do not depend on the caller's
  // string.
  void AddText(uint64_t context, const oStringA& text) override { lines.emplace_back(context, text.Text()); }
};

TEST(DebugPanelTest, PrintfCutsAt1023AndKeepsEmptyLines) {
  RecordingPanel panel;
  const std::string long1500(1500, 'q');
  // Printf returns the context it was given, and the panel receives the same value with the text.
  EXPECT_EQ(DebugPanel::Printf(&panel, 7, "%s", long1500.c_str()), 7u);
  EXPECT_EQ(DebugPanel::Printf(&panel, 8, "%s", ""), 8u);
  EXPECT_EQ(DebugPanel::Printf(&panel, 9, "n=%d", 42), 9u);
  ASSERT_EQ(panel.lines.size(), 3u);
  EXPECT_EQ(panel.lines[0].first, 7u);
  // The text is cut to its first 1023 characters, not dropped.
  EXPECT_EQ(panel.lines[0].second, std::string(1023, 'q'));
  // An empty result still adds a line, so callers can use it for spacing.
  EXPECT_EQ(panel.lines[1].second, "");
  EXPECT_EQ(panel.lines[2].second, "n=42");
}

}  // namespace
