// The full-screen overlay: how long an enabled overlay stays on, which
// writer's colour it keeps, which pass kinds draw it, how its material
// binding is made and configured, and the clip-to-world matrix it hands
// its material.
#include "game/lighting/full_screen_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The effect and quad renderer are null, so these tests judge the overlay by its state and by the
// calls its binding logs, not by anything drawn.
struct FakeNode final : FullScreenOverlayNode {
  bool twice = false;
  oMatrix44 first = oMatrix44::Identity();
  oMatrix44 second = oMatrix44::Identity();
  bool DrawsFrameTwice() const override { return twice; }
  void GetCameraMatrices(oMatrix44* a, oMatrix44* b) const override {
    *a = first;
    *b = second;
  }
  o3dxEffect* GetOverlayEffect() const override { return nullptr; }
  QuadRenderer* GetQuadRenderer() const override { return nullptr; }
};

// Lives in the factory rather than in the binding, so a test can read the calls and set changed
// without access to the binding the overlay owns.
struct BindingLog {
  std::vector<std::string> calls;
  bool changed = false;
  int32_t technique = 3;
};

struct FakeBinding final : FullScreenOverlayBinding {
  // The log is borrowed. Tests declare the factory before the overlay, so the log is destroyed
  // after the binding that writes to it.
  explicit FakeBinding(BindingLog* into) : log(into) {}
  void Configure(const char* name, const void* context) override {
    log->calls.push_back(std::string("configure ") + name + (context != nullptr ? " +context" : ""));
  }
  bool HasChanged() const override { return log->changed; }
  void Rebuild() override {
    log->calls.push_back("rebuild");
    // Clearing the flag here means one change leads to one rebuild, not one on every later draw.
    log->changed = false;
  }
  void UpdateParameterBindings() override { log->calls.push_back("parameters"); }
  int32_t TechniqueFor(uint32_t passIndex) const override {
    // Pass 7 has no technique; the others give 3 plus the index, so pass 0 gives 3 and pass 1
    // gives 4. The sum shows in the log which pass index reached the binding.
    return passIndex == 7 ? kNoTechnique : log->technique + static_cast<int32_t>(passIndex);
  }
  bool Apply(int32_t technique) override {
    log->calls.push_back("apply " + std::to_string(technique));
    return true;
  }
  BindingLog* log;
};

struct FakeFactory final : FullScreenOverlayMaterialFactory {
  std::unique_ptr<FullScreenOverlayBinding> MakeBinding() override {
    ++made;
    return std::make_unique<FakeBinding>(&log);
  }
  BindingLog log;
  int made = 0;
};

TEST(FullScreenOverlayTest, StartsOutWithNoColourAndOneShot) {
  FakeNode node;
  // With a null factory no binding can be made. The state and the countdown must work without one.
  FullScreenOverlay overlay(&node, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
  EXPECT_EQ(overlay.IsEnabled(), 0);
  EXPECT_EQ(overlay.IsOneShot(), 1);
  EXPECT_EQ(overlay.Colour().Lane(3), 0.0f);
  EXPECT_EQ(overlay.MaterialName(), "FullScreenColourOverlay");
}

// How many drawn passes an enabled overlay stays on for.
TEST(FullScreenOverlayTest, OneShotGoesOutAfterTheFramesOfOneDrawnFrame) {
  struct Case {
    bool twice;
    uint8_t oneShot;
    int framesLeft;  // after Enable
    int passesLit;   // passes after which it is still enabled
  } cases[] = {
      {false, 1, 1, 0}, {true, 1, 2, 1}, {false, 0, 1, 5},  // not one-shot: on until disabled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "twice " << c.twice << " one-shot " << int(c.oneShot));
    FakeNode node;
    node.twice = c.twice;
    FullScreenOverlay overlay(&node, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
    overlay.Enable(1, c.oneShot);
    EXPECT_EQ(overlay.FramesLeft(), c.framesLeft);
    int lit = 0;
    // With two draws per frame, a one-shot starts at 2: the first pass leaves 1 and counts as lit,
    // the second leaves 0 and ends the loop, so lit is 1. With a single draw the first pass
    // already puts it out and lit stays 0. The limit of 5 ends the loop for an overlay that is not
    // one-shot.
    for (int pass = 0; pass < 5 && overlay.IsEnabled() != 0; ++pass) {
      overlay.DrawSecondKind(0);
      if (overlay.IsEnabled() != 0) ++lit;
    }
    EXPECT_EQ(lit, c.passesLit);
  }
  // A non-one-shot overlay goes out when disabled.
  FakeNode node;
  FullScreenOverlay overlay(&node, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
  overlay.Enable(1, 0);
  overlay.DrawSecondKind(0);
  overlay.Enable(0, 0);
  EXPECT_EQ(overlay.IsEnabled(), 0);
}

TEST(FullScreenOverlayTest, ColourWithoutForceIsIgnoredWhileEnabled) {
  FakeNode node;
  FullScreenOverlay overlay(&node, nullptr, nullptr, FullScreenOverlay::kColourOverlayMaterial, 2);
  overlay.SetColour(oVector4(1.0f, 0.0f, 0.0f, 0.8f), 0);
  EXPECT_EQ(overlay.Colour().Lane(0), 1.0f);
  overlay.Enable(1, 1);
  // The whole write is dropped, alpha included, so the first writer's red and 0.8 stay until the
  // overlay goes out or a write is forced.
  overlay.SetColour(oVector4(0.0f, 0.0f, 0.0f, 0.4f), 0);
  EXPECT_EQ(overlay.Colour().Lane(0), 1.0f);
  EXPECT_EQ(overlay.Colour().Lane(3), 0.8f);
  // The last argument of 1 forces the write, which replaces the colour even though the overlay is
  // still enabled.
  overlay.SetColour(oVector4(0.0f, 1.0f, 0.0f, 0.5f), 1);
  EXPECT_EQ(overlay.Colour().Lane(1), 1.0f);
  EXPECT_EQ(overlay.Colour().Lane(3), 0.5f);
  // Once it has gone out, a plain write takes again.
  overlay.DrawSecondKind(0);
  overlay.SetColour(oVector4(0.0f, 0.0f, 1.0f, 0.25f), 0);
  EXPECT_EQ(overlay.Colour().Lane(2), 1.0f);
}

// Bit value 1 stands for the first pass kind and 2 for the second. Each overlay is a one-shot on a
// node that draws once per frame, so having gone out is the sign that a pass drew it.
TEST(FullScreenOverlayTest, DrawsOnlyInThePassKindsOfItsMask) {
  struct Case {
    uint32_t mask;
    bool firstDraws;
    bool secondDraws;
  } cases[] = {{2, false, true}, {1, true, false}, {3, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask);
    FakeNode node;
    FakeFactory factory;
    FullScreenOverlay overlay(&node, &factory, nullptr, FullScreenOverlay::kColourOverlayMaterial, c.mask);
    overlay.Enable(1, 1);
    overlay.DrawFirstKind(0);
    EXPECT_EQ(overlay.IsEnabled() == 0, c.firstDraws);
    // Enabled afresh, since the first kind may have put it out; the second check then depends on
    // the second pass alone.
    overlay.Enable(1, 1);
    overlay.DrawSecondKind(0);
    EXPECT_EQ(overlay.IsEnabled() == 0, c.secondDraws);
    // Mask 3 draws twice but still makes one binding, and mask 0 never asks the factory for one.
    EXPECT_EQ(factory.made, c.firstDraws || c.secondDraws ? 1 : 0);
  }
}

TEST(FullScreenOverlayTest, BindingIsMadeOnFirstUseAndConfiguredAgainForANewContext) {
  FakeNode node;
  FakeFactory factory;
  int context = 0;
  FullScreenOverlay overlay(&node, &factory, &context, FullScreenOverlay::kBreathingMaskMaterial, 2);
  // Disabled: nothing is made.
  overlay.DrawSecondKind(0);
  EXPECT_EQ(factory.made, 0);

  // Not one-shot, so the overlay stays enabled through all the draws below without another Enable.
  overlay.Enable(1, 0);
  overlay.DrawSecondKind(1);
  EXPECT_EQ(factory.made, 1);
  EXPECT_TRUE(overlay.IsBindingConfigured());
  EXPECT_EQ(overlay.Technique(), 4);
  EXPECT_EQ(factory.log.calls, (std::vector<std::string>{"configure FullScreenEnvMapBreathingMaskOverlay +context",
                                                         "parameters", "apply 4"}));

  factory.log.calls.clear();
  // A changed material is rebuilt, not configured again, and the rebuild has to come before the
  // parameters are updated.
  factory.log.changed = true;
  overlay.DrawSecondKind(0);
  EXPECT_EQ(factory.log.calls, (std::vector<std::string>{"rebuild", "parameters", "apply 3"}));

  factory.log.calls.clear();
  // A new context only clears the configured state. The next draw configures the same binding
  // again, now without a context, which is why made is still 1 at the end.
  overlay.SetMaterialContext(nullptr);
  EXPECT_FALSE(overlay.IsBindingConfigured());
  overlay.DrawSecondKind(7);  // a pass index without a technique: nothing applied
  EXPECT_EQ(factory.log.calls,
            (std::vector<std::string>{"configure FullScreenEnvMapBreathingMaskOverlay", "parameters"}));
  EXPECT_EQ(factory.made, 1);
}

TEST(FullScreenOverlayTest, ClipToWorldUndoesTheNodesWorldToClip) {
  // First: a move by (10, -4, 2); second: a scale by (2, 0.5, 4).
  oMatrix44 first = oMatrix44::Identity();
  first.translation = oVector4(10.0f, -4.0f, 2.0f, 1.0f);
  oMatrix44 second = oMatrix44::Identity();
  second.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  second.rows[1] = oVector4(0.0f, 0.5f, 0.0f, 0.0f);
  second.rows[2] = oVector4(0.0f, 0.0f, 4.0f, 0.0f);
  const oMatrix44 inverse = FullScreenOverlay::ClipToWorld(first, second);
  // World-to-clip scales the rows of the second by the first's rotation and
  // carries the first's move: (x, y, z) -> (2x, 0.5y, 4z) + (10, -4, 2).
  const oVector4 clip(12.0f, -3.5f, 6.0f, 1.0f);
  const oVector4 world = inverse.TransformVector4(clip);
  EXPECT_NEAR(world.Lane(0), 1.0f, 1e-5f);
  EXPECT_NEAR(world.Lane(1), 1.0f, 1e-5f);
  EXPECT_NEAR(world.Lane(2), 1.0f, 1e-5f);
  EXPECT_NEAR(world.Lane(3), 1.0f, 1e-5f);
}

}  // namespace
