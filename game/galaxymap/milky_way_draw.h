// Drawing the Milky Way layers: the point records of a set's point batch,
// made from its level records once one of them holds new data. Each point
// carries two radii and a blend width so that nested levels cross-fade.
//
// Threads: the map's update thread; each record is read under its lock
// (the layer job swaps the star list under the same lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/galaxymap/milky_way_layers.h"

namespace milky_way {

// The renderer's built-in values for the layers.
struct LayerDrawValues {
  float blendFactor = 100.0f;
  float outerRadius = 200.0f;
  float setAAlpha = 1.0f;
  float setAMinBrightness = 0.0f;
  float setAMaxBrightness = 0.046f;
  float setALevelAlpha = 10.0f;
  float setALevelSize = 31.0f;
  float setBAlpha = 0.5f;
  float setBLevelAlpha[3] = {2.659f, 9.826f, 4.848f};
  float setBLevelSize[3] = {103.566f, 13.726f, 16.692f};
  float pointSize = 32.0f;
  // The enable hook's factors from the "GalaxyMap" graphics entry
  // ("MilkywayInstancesBrightness", "MilkywayInstancesSize").
  void ApplyGraphicsEntry(float brightness, float size) {
    setALevelAlpha *= brightness;
    setALevelSize *= size;
  }
};

// One entry of the settings record's layer colour table.
struct LayerColour {
  uint8_t high = 0;
  uint8_t low = 0;
  uint8_t extra[2] = {0, 0};
};
// Colour indices run to 3 x 2 + 2 (set A) and 9 + 2 (set B); entry 12 is
// the massive stars'.
inline constexpr size_t kLayerColours = 13;
inline constexpr size_t kMassiveStarColour = 12;
using LayerColourTable = std::array<LayerColour, kLayerColours>;

struct LayerPoint {
  float position[3];
  float alpha;
  float angle[4];  // three equal components; the fourth 1 on level 0
  float radius[2];
  float blendWidth;
  float size;
  uint8_t colour[4];  // high, low and the two extra bytes
};

enum class LayerSet { kA, kB };

// When a record of the set holds new data (state 2, set back to 0 here),
// empties `out` and fills it with the points of every record; otherwise
// leaves `out` as it was and returns false.
bool CollectLayerPoints(LayerRecord* records, size_t count, LayerSet set, uint32_t stepBase,
                        const LayerDrawValues& values, const LayerColourTable& colours, std::vector<LayerPoint>& out);

}  // namespace milky_way
