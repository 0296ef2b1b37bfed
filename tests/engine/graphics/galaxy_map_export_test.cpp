// The galaxy-map settings export: the element order and the value texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/galaxy_map_export.h"
#include "graphics_test_support.h"

namespace graphics_test {
namespace {

// The base supplies PathA, Read and Write, which work on files by their short names.
class GalaxyMapExportTest : public FilesTest {};

TEST_F(GalaxyMapExportTest, ElementsFollowTheOrderAndSwitchesAreOneOrZero) {
  GalaxyMapRenderSettings settings;
  settings.nebulaSizeScale = 1.5f;
  // A switch is written as 1 for any nonzero value, so the 7 here and the 3 in renderY both come
  // out as 1. The hover switch is not set and comes out as 0.
  settings.focusSectorMask = 7;
  settings.importantSystemPopulationThreshold = -3;
  settings.planeStdMapScale[2] = 2.0f;
  settings.glowFade.radiusFar = 9.0f;
  // A value that marks the route line's block, since a PageIndex element appears in the other line
  // blocks too.
  settings.routeLine.pageIndex = 255;
  settings.routeLine.colourCorrection.hue = 0.25f;
  settings.grid.renderY = 3;
  settings.grid.numCells = 12;
  settings.avoidPoints.alpha = 0.5f;
  // Made with new and given up through Release, not delete. The settings are passed by address and
  // have to stay alive until the save is done.
  auto* exporter = new ExportSettings(&settings, PathA("GalMapStars.xml"));
  exporter->SaveAction();
  exporter->Release();
  const std::string text = Read("GalMapStars.xml");
  const char* const order[] = {"<IGNORE_THIS_TAG_COPY_ONLY_WHAT_IS_INSIDE>",
                               "<NebulaSizeScale>1.500000</NebulaSizeScale>",
                               "<ImportantSystemPopulationThreshold>-3</ImportantSystemPopulationThreshold>",
                               "<FocusSectorMaskEnable>1</FocusSectorMaskEnable>",
                               "<hoverSectorMaskEnable>0</hoverSectorMaskEnable>",
                               "<PlaneStdMapScale_Z>2.000000</PlaneStdMapScale_Z>",
                               "<CamAlphaFadeStar>",
                               "<CamAlphaFadeGlow>",
                               "<RadiusFar>9.000000</RadiusFar>",
                               "<CamAlphaFadeLine>",
                               "<InfoLineRenderData>",
                               "<RouteLineRenderData>",
                               "<PageIndex>255</PageIndex>",
                               "<Hue>0.250000</Hue>",
                               "<VisibleRouteLineRenderData>",
                               "<SectorLocationLineRenderData>",
                               "<FocusSectorLineRenderData>",
                               "<HoverSectorLineRenderData>",
                               "<WayPointSectorLineRenderData>",
                               "<GridLineRenderData>",
                               "<LineData>",
                               "<RenderY>1</RenderY>",
                               "<NumCells>12</NumCells>",
                               "<WayPointParams>",
                               "<AvoidPointParams>",
                               "<Alpha>0.500000</Alpha>"};
  size_t at = 0;
  for (const char* piece : order) {
    // Each search starts at the piece found before, which is what checks the order. It also ties
    // values to their blocks: PageIndex 255 must come after the route line's tag and before the
    // visible route line's, or the next search would fail.
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
    at = found;
  }
  // Line data: colours, scale, width, page, then the colour correction.
  const size_t line = text.find("<InfoLineRenderData>");
  // All these searches start at the info line's tag, the first of the line blocks, so they meet
  // its elements before the same names in later blocks.
  EXPECT_LT(text.find("<Red>", line), text.find("<Scale>", line));
  EXPECT_LT(text.find("<Width>", line), text.find("<PageIndex>", line));
  EXPECT_LT(text.find("<PageIndex>", line), text.find("<ColourCorrection>", line));
}

TEST_F(GalaxyMapExportTest, AnUnwritablePathDoesNothing) {
  GalaxyMapRenderSettings settings;
  // A plain file stands where the path needs a folder, so the export cannot open its target,
  // whatever rights the test runs with.
  Write("blocked", "a file, not a folder");
  ExportSettings* exporter = new ExportSettings(&settings, PathA("blocked/GalMapStars.xml"));
  exporter->Save();
  exporter->Release();
  // Save has to give up quietly and leave the file that is in the way unchanged.
  EXPECT_EQ(Read("blocked"), "a file, not a folder");
}

}  // namespace
}  // namespace graphics_test
