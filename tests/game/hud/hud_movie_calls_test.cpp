/*
 * Checks the calls the HUD makes into its panel movies: when a panel's proxy becomes available,
 * which movie each proxy talks to, and the exact text a movie receives. Each test opens panels on
 * the fixture first, then fetches proxies through GetHudPanelProxies. The loader's member list
 * decides which names a movie offers, and Calls reads back what was sent.
 */
#include "game/hud/hud_movie_calls.h"

#include <gtest/gtest.h>

#include "tests/game/hud/hud_fixture.h"

namespace hud_movie_calls_test {

using hud_test::HudTest;

TEST_F(HudTest, APanelGetsItsProxyOnlyOnceItsMovieOffersEveryName) {
  Open("GaugePanel");
  // One missing name is enough to withhold the whole proxy. Putting it back below makes the next
  // request succeed, so an earlier refusal must not be remembered.
  loader.log.members.erase("SetThrottle");
  EXPECT_EQ(GetHudPanelProxies(*this).gauge, nullptr);
  EXPECT_EQ(GetHudPanelProxies(*this).gauge, nullptr);  // asked again, still missing
  loader.log.members.insert("SetThrottle");
  GaugePanelProxy* gauge = GetHudPanelProxies(*this).gauge;
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(GetHudPanelProxies(*this).gauge, gauge);  // the same proxy for every request
  // Panels without a binding have none.
  EXPECT_EQ(GetHudPanelProxies(*this).info, nullptr);
}

TEST_F(HudTest, EachPanelKindHasItsOwnProxyFromItsOwnMovie) {
  for (const char* name : hud_test::kPanelNames) Open(name);
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  // Keep this in the order of hud_test::kPanelNames: index i picks both the proxy and the panel
  // whose interface it must target.
  const UIMovieProxy* all[] = {proxies.external, proxies.internal, proxies.info,     proxies.fuelScoop,
                               proxies.gauge,    proxies.ring,     proxies.services, proxies.comms};
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(hud_test::kPanelNames[i]);
    ASSERT_NE(all[i], nullptr);
    EXPECT_EQ(all[i]->Target(), FindPanel(hud_test::kPanelNames[i])->Interface());
  }
  EXPECT_NE(ExternalDataPanelProxy::TypeId(), InternalDataPanelProxy::TypeId());
}

TEST_F(HudTest, TypedCallsSendTheirValuesInOrderAndTheTargetReachesBothMovies) {
  Open("GaugePanel");
  Open("ExternalDataPanel");
  Open("HUDRing");
  Open("InfoPanel");
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  ASSERT_NE(proxies.gauge, nullptr);
  ASSERT_NE(proxies.external, nullptr);
  ASSERT_NE(proxies.ring, nullptr);
  ASSERT_NE(proxies.info, nullptr);

  UIRef<UIDataObject> target = UIDataObject2::Create();
  target->SetStringField(0, "name", "Jarrett");
  target->SetIntField(1, "legalStatusEnum", 2);
  SendTargetToPanels(proxies.gauge, proxies.external, target);
  proxies.gauge->SetDockingInfoText(UIValue::MakeBool(true), UIValue::MakeText("$DOCKING;"), UIValue::MakeInt(3));
  proxies.info->SetCentralWarning(UIValue::MakeInt(0), UIValue::MakeFloat(0.0f), UIValue::MakeText(""));
  // The weapon lists go only when they hold something.
  EXPECT_FALSE(proxies.ring->UpdateWeapons(UIValueArray::Create(0)));
  // A null list counts as an empty one: the call returns false and sends nothing.
  EXPECT_FALSE(proxies.ring->UpdateWeaponAmmos(nullptr));
  UIRef<UIValueArray> weapons = UIValueArray::Create(1);
  // The value type shows in the expected text: an unsigned 7 is written 7u, while the int 3 above
  // is written plain.
  weapons->Append(UIValue::MakeUInt(7));
  EXPECT_TRUE(proxies.ring->UpdateWeapons(weapons));

  // Five calls: SendTargetToPanels accounts for two, then docking text, warning and weapons add
  // one each. The two refused lists add none.
  const std::vector<std::string> calls = Calls(5);
  const std::vector<std::string> expected = {
      "GaugePanel.SetTarget({name: \"Jarrett\", legalStatusEnum: 2})",
      "ExternalDataPanel.SetTarget({name: \"Jarrett\", legalStatusEnum: 2})",
      "GaugePanel.SetDockingInfoText(true, \"$DOCKING;\", 3)",
      "InfoPanel.SetCentralWarning(0, 0, \"\")",
      "HUDRing.UpdateWeapons([7u])",
  };
  // Movies advance in their own jobs: compare per movie, in order.
  for (const char* movie : {"GaugePanel.", "ExternalDataPanel.", "InfoPanel.", "HUDRing."}) {
    std::vector<std::string> got, want;
    for (const std::string& c : calls) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (c.rfind(movie, 0) == 0) got.push_back(c);
    }
    for (const std::string& c : expected) {
      if (c.rfind(movie, 0) == 0) want.push_back(c);
    }
    EXPECT_EQ(got, want) << movie;
  }
}

}  // namespace hud_movie_calls_test
