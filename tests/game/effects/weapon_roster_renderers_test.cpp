#include "game/effects/weapon_roster_renderers.h"

#include <gtest/gtest.h>

namespace weapon_roster_test {

TEST(WeaponRosterTest, TrailsBeamsAndProjectilesTakeTheirPositionsAndAreReadyAfterAPoll) {
  WeaponRoster::Register(true);
  int resource = 0;
  RosterContext context;
  context.resourceContext = &resource;
  RendererRoster roster;
  roster.Create(context);
  struct Case {
    uint32_t position;
  };
  for (const Case c : {Case{9}, Case{13}, Case{14}}) EXPECT_FALSE(roster.IsPlaceholder(c.position)) << c.position;
  auto* trails = dynamic_cast<TrailsRosterRenderer*>(roster.At(9));
  ASSERT_NE(trails, nullptr);
  EXPECT_EQ(trails->PolyTrails(), nullptr);
  auto* beams = dynamic_cast<BeamsRosterRenderer*>(roster.At(13));
  auto* projectiles = dynamic_cast<ProjectilesRosterRenderer*>(roster.At(14));
  ASSERT_NE(beams, nullptr);
  ASSERT_NE(projectiles, nullptr);
  EXPECT_EQ(beams->Status(), 0u);
  EXPECT_EQ(projectiles->Status(), 0u);
  const RendererRoster::PollResult poll = roster.Poll();
  EXPECT_EQ(poll.result, 1u) << (poll.reason != nullptr ? poll.reason : "");
  EXPECT_EQ(beams->Status(), 1u);
  EXPECT_EQ(projectiles->Status(), 1u);
  // Without a fragment render manager: a poly trail renderer with no
  // material (its trails are kept, never drawn), and no scene handed out,
  // since nothing would ever draw or clear what is submitted there.
  ASSERT_NE(trails->PolyTrails(), nullptr);
  EXPECT_EQ(trails->PolyTrails()->Material(), nullptr);
  FragmentScene* scene = reinterpret_cast<FragmentScene*>(&resource);
  EXPECT_EQ(trails->SceneFor(scene), nullptr);
  EXPECT_EQ(trails->PolySceneFor(scene), nullptr);
  EXPECT_EQ(projectiles->Projectiles()->Resource(), &resource);  // kept for the renderer's life
  EXPECT_EQ(beams->Beams()->CommonVertices().size(), 20u);
  roster.Release();
  WeaponRoster::Register(false);
  for (uint32_t position : {9u, 13u, 14u}) EXPECT_EQ(RendererRoster::Factory(position), nullptr);
}

}  // namespace weapon_roster_test
