// The radar's places in the renderer roster: positions 15 to 19 made by
// their factories with the pipeline's manager, ready once their device
// objects exist on the recording device, the radar display found through
// the graphics manager and drawing in the main group's cockpit pass, the
// frame's brightness, colour matrix and advance reaching their renderers,
// and placeholders without a manager or once the factories are removed.
#include "game/radar/radar_roster_renderers.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/schematic_impact_view.h"
#include "game/radar/schematic_quad_renderers.h"
#include "game/radar/target_marker_renderer.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/renderer/view_fixture.h"

namespace radar_roster_test {
namespace {

class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  PassKind* GetHdrGroup() const override { return hdr; }
  RosterRenderer* GetRosterEntry(uint32_t position) const override {
    return roster != nullptr ? roster->At(position) : nullptr;
  }
  PassKind* hdr = nullptr;
  const RendererRoster* roster = nullptr;
};

class RadarRosterTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    graphics.hdr = Kind(25, 25);
    RadarRoster::Register(true);
  }
  void Teardown() override {
    RadarRoster::Register(false);
    graphics.roster = nullptr;
    roster.reset();
    scene.reset();
    ViewTest::Teardown();
  }
  void Create(oFragmentRenderManager* with) {
    roster = std::make_unique<RendererRoster>();
    graphics.roster = roster.get();
    RosterContext made;
    made.manager = with;
    made.owner = static_cast<IGraphicsManager*>(&graphics);
    roster->Create(made);
  }

  Graphics graphics;
  std::unique_ptr<RendererRoster> roster;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
};

TEST_F(RadarRosterTest, PositionsFifteenToNineteenHoldTheRadarsRenderersAndTheDisplayDrawsInTheCockpitPass) {
  Create(manager.get());
  for (uint32_t position = 15; position <= 19; ++position) {
    EXPECT_FALSE(roster->IsPlaceholder(position)) << position;
    const auto* entry = dynamic_cast<const RadarRosterEntry*>(roster->At(position));
    ASSERT_NE(entry, nullptr) << position;
    EXPECT_EQ(entry->EntryKind(), position - 15) << position;
    EXPECT_NE(entry->Renderer(), nullptr) << position;
  }
  EXPECT_NE(dynamic_cast<SchematicPanelRenderer*>(roster->At(16)->Renderer()), nullptr);
  EXPECT_NE(dynamic_cast<SchematicItemRenderer*>(roster->At(17)->Renderer()), nullptr);
  EXPECT_NE(dynamic_cast<TargetMarkerRenderer*>(roster->At(18)->Renderer()), nullptr);
  auto* impacts = dynamic_cast<SchematicImpactView*>(roster->At(19)->Renderer());
  ASSERT_NE(impacts, nullptr);

  // Every position is ready after a poll on the recording device.
  const RendererRoster::PollResult poll = roster->Poll();
  EXPECT_EQ(poll.result, 1u);
  EXPECT_EQ(poll.reason, nullptr);
  for (uint32_t position = 15; position <= 19; ++position) EXPECT_EQ(roster->At(position)->Status(), 1u);

  RadarDisplayRenderer* display = RadarRoster::DisplayRenderer(&graphics);
  ASSERT_EQ(display, roster->At(15)->Renderer());
  RenderLayer* cockpit = graphics.hdr->layers[RadarRosterEntry::kCockpitPass];
  ASSERT_NE(cockpit, nullptr);
  EXPECT_EQ(RadarRoster::CockpitLayer(&graphics), cockpit);
  scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
  RadarDisplaySource source;
  display->AttachSource(&source);
  display->Submit(scene.get(), &source);
  EXPECT_EQ(display->PrepareItems(scene.get(), graphics.hdr), cockpit->mask);
  display->DetachSource(&source);

  // The frame's values.
  roster->At(15)->SetGuiBrightness(0.5f);
  EXPECT_EQ(display->Defaults().brightness, 0.5f);
  const oVector4 rows[3] = {oVector4(0.5f, 0, 0, 0), oVector4(0, 0.25f, 0, 0), oVector4(0, 0, 2.0f, 0)};
  roster->At(15)->SetColourMatrix(rows);
  EXPECT_EQ(display->Defaults().colourMatrix[1].y(), 0.25f);
  roster->At(19)->SetGuiBrightness(0.75f);
  EXPECT_EQ(impacts->LuminanceScale(), 0.75f);
  const bool before = impacts->WritesSecond();
  roster->At(19)->AdvanceFrame();
  EXPECT_NE(impacts->WritesSecond(), before);
  // The other entries take none of them.
  roster->At(16)->AdvanceFrame();
  EXPECT_NE(impacts->WritesSecond(), before);
}

TEST_F(RadarRosterTest, WithoutAManagerOrFactoriesThePositionsArePlaceholders) {
  Create(nullptr);
  for (uint32_t position = 15; position <= 19; ++position) EXPECT_TRUE(roster->IsPlaceholder(position)) << position;
  EXPECT_EQ(RadarRoster::DisplayRenderer(&graphics), nullptr);
  EXPECT_EQ(RadarRoster::DisplayRenderer(nullptr), nullptr);

  RadarRoster::Register(false);
  Create(manager.get());
  for (uint32_t position = 15; position <= 19; ++position) EXPECT_TRUE(roster->IsPlaceholder(position)) << position;
  EXPECT_EQ(RadarRoster::DisplayRenderer(&graphics), nullptr);
  // Without a main group the display has no layer to draw in.
  graphics.hdr = nullptr;
  EXPECT_EQ(RadarRoster::CockpitLayer(&graphics), nullptr);
}

}  // namespace
}  // namespace radar_roster_test
