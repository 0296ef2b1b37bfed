// The galaxy map's tweak sets: their defaults, the fifteen sets the map
// holds with their flags and names, and what the render-settings export
// writes of each.
#include "engine/devtools/galaxy_map_tweaks.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/xml/xml_document.h"

namespace {

// Only the address matters: it is handed to each set as its owner and compared by pointer, so the
// value is never read.
const int kOwner = 0;

// Takes the grid as well as a plain line, so both are held to one list of defaults. It uses only
// EXPECT checks, so one wrong field does not hide the others, and the caller's SCOPED_TRACE says
// which line failed.
void ExpectDefaultLine(const LineOptions& line) {
  EXPECT_FLOAT_EQ(line.Width(), 0.01f);
  EXPECT_FLOAT_EQ(line.Scale(), 2.5f);
  EXPECT_EQ(line.PageIndex(), 0);
  const float colour[4] = {line.Red(), line.Green(), line.Blue(), line.Alpha()};
  for (float c : colour) EXPECT_FLOAT_EQ(c, 1.0f);
  // Paired by index with the expected values below: hue 0, saturation and lightness 0.5,
  // brightness and its exponent 1. A new correction value has to go into both arrays at the same
  // place.
  const float correction[5] = {line.Hue(), line.Saturation(), line.Lightness(), line.Brightness(),
                               line.BrightnessExp()};
  const float expected[5] = {0.0f, 0.5f, 0.5f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(correction[i], expected[i]) << i;
  EXPECT_STREQ(line.Name().Text(), "NONAME");
  EXPECT_EQ(line.Owner(), &kOwner);
}

TEST(GalaxyMapTweaks, TheMapsSetsStartFromTheirDefaultsAndKeepThemWhenRegistered) {
  // Three different numbers, so that a star which swaps or repeats its constructor values fails
  // the check on Value(v) below.
  const float values[3] = {3.0f, 4.0f, 5.0f};
  GalaxyMapTweakSets sets(&kOwner, values);
  // Runs before the checks, so the defaults below are those left after registration, not only
  // those the constructor set.
  sets.RegisterTweaks();  // builds names only
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kLines; ++i) {
    SCOPED_TRACE(i);
    const LineOptions& line = *sets.Line(i);
    ExpectDefaultLine(line);
    // Indexes 0 to 3 expect 1 in both flags, and from index 4 on both are 0.
    const uint8_t flag = i < 4 ? 1 : 0;  // the sector lines take 0, 0
    EXPECT_EQ(line.FirstFlag(), flag);
    EXPECT_EQ(line.SecondFlag(), flag);
    // The sets hold the one reference; registering a line must not take another.
    EXPECT_EQ(line.ReferenceCount(), 1);
  }
  ExpectDefaultLine(*sets.Grid());
  EXPECT_EQ(sets.Grid()->FirstFlag(), 1);
  EXPECT_TRUE(sets.Grid()->RenderX() && sets.Grid()->RenderY() && sets.Grid()->RenderZ());
  EXPECT_EQ(sets.Grid()->NumCells(), 2);
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kFades; ++i) {
    const CameraAlphaFadeOptions& fade = *sets.Fade(i);
    EXPECT_STREQ(fade.Name().Text(), "NONAME");
    EXPECT_EQ(fade.RangeNear() + fade.RangeFar() + fade.RadiusNear() + fade.RadiusFar(), 0.0f);
  }
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kWayPoints; ++i) {
    EXPECT_FLOAT_EQ(sets.WayPoint(i)->Alpha(), 1.0f);
    EXPECT_FLOAT_EQ(sets.WayPoint(i)->Saturation(), 0.5f);
  }
  // The stars differ from the other sets: each gets its name from kStarNames and its three values
  // from the constructor's array, while the eight words start at zero.
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kStars; ++i) {
    const RealStarAdjustment& star = *sets.Star(i);
    EXPECT_STREQ(star.Name().Text(), GalaxyMapTweakSets::kStarNames[i]);
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(star.Word(w), 0u);
    for (uint32_t v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(star.Value(v), values[v]);
    EXPECT_FLOAT_EQ(star.Factor(), 1.3f);
  }
}

// A star adjustment given two names holds the second (the same counted
// text, not a copy) and keeps nothing of the first.
TEST(GalaxyMapTweaks, AStarAdjustmentKeepsOnlyItsLastName) {
  RealStarAdjustment* star = new RealStarAdjustment(&kOwner, 0.0f, 0.0f, 0.0f);
  star->AddRef();
  // The star's placeholder has an underscore, unlike the NONAME of the lines and fades, so the two
  // texts cannot be merged into one constant.
  EXPECT_STREQ(star->Name().Text(), "NO_NAME");
  oStringA first("First"), second("Second");
  star->SetName(first);
  // EXPECT_EQ on two character pointers compares addresses, so this passes only if the star shares
  // the counted text. EXPECT_STREQ would accept a copy.
  EXPECT_EQ(star->Name().Text(), first.Text());
  star->SetName(second);
  EXPECT_EQ(star->Name().Text(), second.Text());
  // The star has let go of this text by now; the local still holds its own reference, so the text
  // must remain readable. The same is checked for the second name once the star is released.
  EXPECT_STREQ(first.Text(), "First");
  star->Release();
  EXPECT_STREQ(second.Text(), "Second");
}

// The export: one element per exported set in slot order (the star
// adjustments are not exported), each with its values in the order given.
TEST(GalaxyMapTweaks, TheExportWritesEachSetUnderItsElement) {
  const float values[3] = {0.0f, 0.0f, 0.0f};
  GalaxyMapTweakSets sets(&kOwner, values);
  XmlDocument document;
  ASSERT_TRUE(sets.Export(document.Root()));
  const XmlElement* root = document.Root();
  // Three fades, seven lines, the grid and two point sets make 13 elements; the two stars bring
  // the sets to fifteen but are absent here. Children are compared by position, so reordering the
  // export breaks this list.
  const char* const order[] = {"CamAlphaFadeStar",
                               "CamAlphaFadeGlow",
                               "CamAlphaFadeLine",
                               "InfoLineRenderData",
                               "RouteLineRenderData",
                               "VisibleRouteLineRenderData",
                               "SectorLocationLineRenderData",
                               "FocusSectorLineRenderData",
                               "HoverSectorLineRenderData",
                               "WayPointSectorLineRenderData",
                               "GridLineRenderData",
                               "WayPointParams",
                               "AvoidPointParams"};
  // Has to stop the test on a mismatch, because the loop below indexes order by the number of
  // children and a fourteenth child would read past its end.
  ASSERT_EQ(root->Children().Count(), sizeof order / sizeof order[0]);
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    EXPECT_STREQ(root->Children().At(i)->GetNameField().Text(), order[i]);
  }
  // Joins the attribute names with a space after each, so one string comparison covers which
  // attributes exist, their order and their number. That is why the expected texts end in a space.
  auto names = [](const XmlElement* element) {
    std::string text;
    for (uint32_t i = 0; i < element->Attributes().Count(); ++i) {
      text += std::string(element->Attributes().At(i)->Name().Text()) + " ";
    }
    return text;
  };
  const XmlElement* fade = root->FindChild("CamAlphaFadeGlow");
  EXPECT_EQ(names(fade), "RangeNear RadiusNear RangeFar RadiusFar ");
  const XmlElement* line = root->FindChild("RouteLineRenderData");
  EXPECT_EQ(names(line), "Red Green Blue Alpha Scale Width PageIndex ");
  // Each fallback differs from the expected value, so a missing attribute fails instead of passing
  // by default. PageIndex is expected to be 0 and therefore falls back to -1.
  EXPECT_FLOAT_EQ(line->GetAttributeFloat("Width", 0.0f), 0.01f);
  EXPECT_FLOAT_EQ(line->GetAttributeFloat("Scale", 0.0f), 2.5f);
  EXPECT_EQ(line->GetAttributeInt("PageIndex", -1), 0);
  const XmlElement* correction = line->FindChild("ColourCorrection");
  ASSERT_NE(correction, nullptr);
  EXPECT_EQ(names(correction), "Hue Saturation Lightness Brightness BrightnessExp ");
  EXPECT_FLOAT_EQ(correction->GetAttributeFloat("Saturation", 0.0f), 0.5f);

  // The grid's element carries just the axes and the cell count. Its line values sit one level
  // deeper, in LineData, which has a ColourCorrection child of its own.
  const XmlElement* grid = root->FindChild("GridLineRenderData");
  EXPECT_EQ(names(grid), "RenderX RenderY RenderZ NumCells ");
  EXPECT_TRUE(grid->GetAttributeBool("RenderX", false) && grid->GetAttributeBool("RenderZ", false));
  EXPECT_EQ(grid->GetAttributeInt("NumCells", 0), 2);
  const XmlElement* lineData = grid->FindChild("LineData");
  ASSERT_NE(lineData, nullptr);
  EXPECT_FLOAT_EQ(lineData->GetAttributeFloat("Width", 0.0f), 0.01f);
  EXPECT_NE(lineData->FindChild("ColourCorrection"), nullptr);

  const XmlElement* wayPoint = root->FindChild("AvoidPointParams");
  EXPECT_EQ(names(wayPoint), "Red Green Blue Alpha ");
  EXPECT_NE(wayPoint->FindChild("ColourCorrection"), nullptr);
}

TEST(GalaxyMapTweaks, ReleasedFadesLeaveTheOtherSetsAndDropOutOfTheExport) {
  const float values[3] = {0.0f, 0.0f, 0.0f};
  GalaxyMapTweakSets sets(&kOwner, values);
  // The count goes from 1 to 2 with the AddRef and back to 1 in ReleaseFades. Without the extra
  // reference, reading held after the release would touch a destroyed object.
  CameraAlphaFadeOptions* held = sets.Fade(1);
  held->AddRef();  // a second holder keeps it alive past the release
  sets.ReleaseFades();
  EXPECT_EQ(held->ReferenceCount(), 1) << "the sets' reference went";
  // The slots are cleared as well as released, which is what lets the second ReleaseFades and the
  // later RegisterTweaks and Export meet them again.
  for (uint32_t i = 0; i < GalaxyMapTweakSets::kFades; ++i) EXPECT_EQ(sets.Fade(i), nullptr) << i;
  held->Release();
  sets.ReleaseFades();  // again: nothing left to release
  sets.RegisterTweaks();
  EXPECT_EQ(sets.Line(0)->ReferenceCount(), 1);
  XmlDocument document;
  ASSERT_TRUE(sets.Export(document.Root()));
  EXPECT_EQ(document.Root()->FindChild("CamAlphaFadeStar"), nullptr);
  ASSERT_GT(document.Root()->Children().Count(), 0u);
  // An empty slot is skipped, not written as an empty element, so the first line moves up to
  // position 0.
  EXPECT_STREQ(document.Root()->Children().At(0)->GetNameField().Text(), "InfoLineRenderData");
}

}  // namespace
