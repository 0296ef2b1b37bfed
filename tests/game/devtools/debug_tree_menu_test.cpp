// The debug tree menu: navigation over levels (with its cancelling pairs
// and its ends), each node kind's line and what selecting it does, and the
// drawn lines with the selection's colour.
#include "game/devtools/debug_tree_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// The node is handed out as an owning pointer because AddRoot and AddChild take it over; the raw
// pointer they return is what the tests keep for comparing.
std::unique_ptr<DebugMenuNode> Text(const char* text) { return std::make_unique<DebugMenuTextNode>(oStringA(text)); }

// Roots A (children A1, A2 (child A2a)) and B.
struct Tree {
  // The menu owns the nodes, so the five pointers below only refer into it and are of use as long
  // as the tree stands.
  DebugTreeMenu menu;
  DebugMenuNode *a, *a1, *a2, *a2a, *b;
  Tree() {
    a = menu.AddRoot(Text("A"));
    a1 = DebugMenuNode::AddChild(a, Text("A1"));
    a2 = DebugMenuNode::AddChild(a, Text("A2"));
    a2a = DebugMenuNode::AddChild(a2, Text("A2a"));
    b = menu.AddRoot(Text("B"));
  }
  // Finds a node by comparing its text, so the names in a tree must differ. A name that is not in
  // the tree gives null, and the cases below dereference the result without checking.
  DebugMenuNode* Node(const char* name) {
    for (DebugMenuNode* n : {a, a1, a2, a2a, b}) {
      if (std::strcmp(n->Text().Text(), name) == 0) return n;
    }
    return nullptr;
  }
};

TEST(DebugTreeMenu, NavigationMovesWithinALevelAndBetweenLevels) {
  struct Case {
    const char* name;
    // Each entry is a mask of keys, so two keys joined with | arrive in the same update, while two
    // entries are two updates one after the other.
    std::vector<uint8_t> presses;  // one update each
    const char* selected;
    const char* open;  // "" for the root level
  } cases[] = {
      {"the first root is selected", {}, "A", ""},
      {"down", {DebugTreeMenu::kDown}, "B", ""},
      {"down on the last stays", {DebugTreeMenu::kDown, DebugTreeMenu::kDown}, "B", ""},
      {"up on the first stays", {DebugTreeMenu::kUp}, "A", ""},
      {"up and down together cancel", {DebugTreeMenu::kUp | DebugTreeMenu::kDown}, "A", ""},
      {"expand opens at the first child", {DebugTreeMenu::kExpand}, "A1", "A"},
      {"expand without children does nothing", {DebugTreeMenu::kDown, DebugTreeMenu::kExpand}, "B", ""},
      {"expand and collapse together cancel", {DebugTreeMenu::kExpand | DebugTreeMenu::kCollapse}, "A", ""},
      {"two levels down", {DebugTreeMenu::kExpand, DebugTreeMenu::kDown, DebugTreeMenu::kExpand}, "A2a", "A2"},
      {"collapse selects the first of the level above",
       {DebugTreeMenu::kExpand, DebugTreeMenu::kDown, DebugTreeMenu::kExpand, DebugTreeMenu::kCollapse},
       "A1",
       "A"},
      {"collapse at the root level does nothing", {DebugTreeMenu::kDown, DebugTreeMenu::kCollapse}, "B", ""},
      {"back to the roots", {DebugTreeMenu::kExpand, DebugTreeMenu::kCollapse, DebugTreeMenu::kDown}, "B", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a new tree, since both the selection and the open level carry over
    // from one update to the next.
    Tree tree;
    for (uint8_t press : c.presses) {
      // Press only notes the keys; the move happens in Update. For "two levels down" the selection
      // goes A, A1, A2, A2a, one step for each pair of calls.
      tree.menu.Press(press);
      tree.menu.Update();
    }
    // Update uses up the noted keys even when they cancel or lead nowhere, so no press leaks into
    // the next frame.
    EXPECT_EQ(tree.menu.Pending(), 0);
    ASSERT_NE(tree.menu.Selected(), nullptr);
    EXPECT_STREQ(tree.menu.Selected()->Text().Text(), c.selected);
    // An empty name stands for the root level, where no node is open and Open gives null.
    EXPECT_EQ(tree.menu.Open(), *c.open != '\0' ? tree.Node(c.open) : nullptr);
    // Only the selected node carries the flag.
    for (const char* name : {"A", "A1", "A2", "A2a", "B"}) {
      // All five nodes are checked, not just the selected one, so a move that forgets to clear the
      // flag on the node it leaves is noticed.
      EXPECT_EQ(tree.Node(name)->Selected(), std::strcmp(name, c.selected) == 0) << name;
    }
  }
}

// Each kind's line, before and after selecting it.
TEST(DebugTreeMenu, EachKindWritesItsLineAndSelectingItDoesItsPart) {
  // The nodes below are given the addresses of these variables, reading them when a line is
  // written and changing them when selected. They are declared ahead of the cases so that they
  // outlive the nodes.
  float factor = 1.0f, time = 2.5f;
  uint32_t count = 7;
  uint64_t seed = 1;
  bool shown = false, regenerate = false, markers = false, dirty = false;
  struct Case {
    std::unique_ptr<DebugMenuNode> node;
    const char* before;
    const char* after;  // null: the line depends on a random value
  };
  Case cases[] = {
      {Text("Profilers"), "0 Profilers", "0 Profilers"},
      {std::make_unique<DebugMenuFloatNode>(oStringA("SysGenTime [ms]"), &time), "0 SysGenTime [ms]2.500000",
       "0 SysGenTime [ms]2.500000"},
      {std::make_unique<DebugMenuUIntNode>(oStringA("Jovians = "), &count), "0 Jovians = 7", "0 Jovians = 7"},
      {std::make_unique<DebugMenuToggleNode>(oStringA("Show AU Ranges"), &shown, nullptr), "0 Show AU Ranges",
       "0 Show AU Ranges [ENABLED]"},
      {std::make_unique<DebugMenuToggleNode>(oStringA("DrawGalaxyMarkers"), &markers, &dirty), "0 DrawGalaxyMarkers",
       "0 DrawGalaxyMarkers [ENABLED]"},
      {std::make_unique<DebugMenuBodyNode>(oStringA("Sol"), 1u), "0 Sol [v]", "0 Sol [v]"},
      {std::make_unique<DebugMenuBodyNode>(oStringA("Earth"), 2u), "0 Earth", "0 Earth"},
      {std::make_unique<DebugMenuTimeLapseNode>(100.0f, &factor), "0 Set Timelapse to: 100.000000",
       "0 Set Timelapse to: 100.000000"},
      {std::make_unique<DebugMenuSeedNode>(oStringA("System Seed: "), &seed, &regenerate), "0 System Seed: 1", nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_STREQ(c.node->Line().Text(), c.before);
    // Selecting changes the line only where the line shows the value: a toggle gains [ENABLED],
    // while the time lapse node writes its 100 to factor and keeps its text.
    c.node->Activate();
    // The seed's new line cannot be foretold, so that case is checked by its effects after the
    // loop.
    if (c.after != nullptr) {
      EXPECT_STREQ(c.node->Line().Text(), c.after);
    }
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(markers);
  EXPECT_TRUE(dirty);  // only the toggle bound to it set it
  EXPECT_FLOAT_EQ(factor, 100.0f);
  EXPECT_TRUE(regenerate);  // the seed node always asks for regeneration
  // The variable is 64 bits wide but the new seed must fit in the lower 32, so shifting those out
  // has to leave 0.
  EXPECT_EQ(seed >> 32, 0u);
  // A node with children is marked "+".
  auto parent = Text("Orbit data");
  // AddChild needs only a raw parent pointer, so it also works on a node that no menu holds;
  // parent stays owned by this test.
  DebugMenuNode::AddChild(parent.get(), Text("Orbital Eccentricity: 0.0"));
  EXPECT_STREQ(parent->Line().Text(), "+ Orbit data");
  EXPECT_EQ(parent->Children().front()->Parent(), parent.get());
}

TEST(DebugTreeMenu, ClearEmptiesTheMenuAndANewRootIsSelectedAgain) {
  Tree tree;
  tree.menu.Press(DebugTreeMenu::kExpand);
  tree.menu.Update();
  // This press gets no Update, so a key is still pending when Clear runs. Without it the check
  // that nothing is pending would hold even if Clear ignored the keys.
  tree.menu.Press(DebugTreeMenu::kDown);
  tree.menu.Clear();
  EXPECT_TRUE(tree.menu.Roots().empty());
  EXPECT_EQ(tree.menu.Open(), nullptr);
  EXPECT_EQ(tree.menu.Selected(), nullptr);
  EXPECT_EQ(tree.menu.Pending(), 0);
  DebugMenuNode* root = tree.menu.AddRoot(Text("TimeLapseControls"));
  // AddRoot selects the new node because the menu had no selection; a second root, such as B in
  // Tree, leaves the first one selected.
  EXPECT_EQ(tree.menu.Selected(), root);
}

// A debug renderer on the recording device that keeps its screen texts.
class MenuRecordingDraw final : public DebugDraw {
 public:
  // The font is marked ready by hand, as FontTexture below has no texture to offer.
  explicit MenuRecordingDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 256, 64, 640, 480) { SetFontReady(true); }
  struct Line {
    std::string text;
    float y;
    uint32_t colour;
  };
  std::vector<Line> lines;

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  // Every character counts as 10 wide and every line as 20 high, so the layout does not depend on
  // a real font.
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = 10.0f * static_cast<float>(length);
    *line = 20.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {
    // The caller's buffer is filled with zeros, 144 bytes a character, so no unset bytes are left
    // in it; world texts are not recorded.
    std::memset(vertices, 0, 6 * 24 * length);
  }
  void EmitScreenGlyphs(uint8_t* vertices, const char* text, uint32_t length, float, const DebugVector& position,
                        uint32_t colour, const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
    // The text comes with a length, so exactly that many characters are copied without relying on
    // a terminator. Lines are kept in the order they are drawn.
    lines.push_back(Line{std::string(text, length), position.y, colour});
  }
};

class DebugTreeMenuDrawn : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    // The base class goes first, then the device, then the effect system, which is created on that
    // device.
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
  }
  void TearDown() override {
    // The effects go before the base class tears down the device they were made on. The pointer is
    // still null when SetUp stopped at a failed assertion.
    if (effects != nullptr) effects->Release();
    DeviceTest::TearDown();
  }
  o3dxEffectSystem* effects = nullptr;
};

// The open level is drawn line by line, the selection in yellow.
TEST_F(DebugTreeMenuDrawn, TheOpenLevelIsDrawnWithTheSelectionInYellow) {
  // The renderer uses the fixture's effects, and as a local it is gone before TearDown releases
  // them.
  MenuRecordingDraw draw(effects);
  Tree tree;
  // Expand opens A with A1 selected, and the later down moves to A2, so the selected line is the
  // second one.
  tree.menu.Press(DebugTreeMenu::kExpand);
  tree.menu.Update();
  tree.menu.Press(DebugTreeMenu::kDown);
  tree.menu.Update();
  tree.menu.DrawLevel(draw, DebugVector{8.0f, 8.0f, 0.0f, 1.0f}, 1.0f, 20.0f);
  ASSERT_EQ(draw.lines.size(), 2u);
  EXPECT_EQ(draw.lines[0].text, "0 A1");
  EXPECT_EQ(draw.lines[0].colour, DebugMenuNode::kColour);
  // A2 has the child A2a and is marked "+", while A1 has none and is marked "0".
  EXPECT_EQ(draw.lines[1].text, "+ A2");
  EXPECT_EQ(draw.lines[1].colour, DebugMenuNode::kSelectedColour);
  // Only the distance between the lines is checked, which is the line step of 20 passed to
  // DrawLevel, not where the first one lands.
  EXPECT_FLOAT_EQ(draw.lines[1].y - draw.lines[0].y, 20.0f);
}

}  // namespace
