#include "game/galaxymap/dark_nebula_pieces.h"

#include <cstring>

namespace dark_nebulae {

namespace {

const PieceValue kTable0[] = {{0.8092f}, {0.4131f}, {1.0540f}, {0.6579f}, {0.2618f}, {0.9027f}, {0.5066f},
                              {1.1475f}, {0.7514f}, {0.3553f}, {0.9962f}, {0.6001f}, {0.2040f}, {0.8449f},
                              {0.4488f}, {1.0897f}, {0.6936f}, {0.2975f}, {0.9384f}, {0.5423f}, {1.1832f},
                              {0.7871f}, {0.3910f}, {1.0319f}, {0.6358f}, {0.2397f}};
const PieceValue kTable1[] = {{0.8806f}, {0.4845f}, {1.1254f}, {0.7293f}, {0.3332f}, {0.9741f}, {0.5780f}, {0.1819f},
                              {0.8228f}, {0.4267f}, {1.0676f}, {0.6715f}, {0.2754f}, {0.9163f}, {0.5203f}, {1.1612f},
                              {0.7651f}, {0.3690f}, {1.0099f}, {0.6138f}, {0.2177f}, {0.8586f}, {0.4625f}, {1.1034f},
                              {0.7073f}, {0.3112f}, {0.9521f}, {0.5560f}, {1.1969f}, {0.8008f}};
const PieceValue kTable2[] = {{0.4047f}, {1.0456f}, {0.6495f}, {0.2534f}, {0.8943f}, {0.4982f}, {1.1391f},
                              {0.7430f}, {0.3469f}, {0.9878f}, {0.5917f}, {0.1956f}, {0.8365f}, {0.4404f},
                              {1.0813f}, {0.6852f}, {0.2891f}, {0.9300f}, {0.5339f}};
const PieceValue kTable3[] = {{0.1683f}, {1.2053f}, {0.3826f}, {1.0235f}, {0.6274f}, {0.2313f}, {0.8722f}, {0.4761f},
                              {1.1170f}, {0.7209f}, {0.3248f}, {0.9657f}, {0.5696f}, {0.1735f}, {0.8144f}, {0.4183f},
                              {1.0592f}, {0.6631f}, {0.2670f}, {0.9079f}, {0.5118f}, {1.1527f}, {0.7566f}, {0.3605f},
                              {1.0014f}, {0.6053f}, {0.2092f}, {0.8501f}, {0.4540f}, {1.0949f}, {0.6988f}, {0.3027f},
                              {0.9436f}, {0.5475f}, {1.1884f}, {0.7923f}, {0.3962f}, {1.0371f}, {0.6410f}};
const PieceValue kTable4[] = {{0.2449f}, {0.8858f}, {0.4897f}, {1.1306f}, {0.7345f}, {0.3384f}, {0.9794f}};
const PieceValue kTable5[] = {{0.5833f}, {0.1872f}, {0.8281f}, {0.4320f}, {1.0729f},
                              {0.6768f}, {0.2807f}, {0.9216f}, {0.5255f}, {1.1664f}};
const PieceValue kTable6[] = {{0.7703f}, {0.3742f}, {1.0151f}, {0.6190f}, {0.2229f}, {0.8638f}, {0.4677f}};
const PieceValue kTable7[] = {{1.1086f}, {0.7125f}, {0.3164f}, {0.9573f}, {0.5612f}, {1.2021f}, {0.8060f},
                              {0.4099f}, {1.0508f}, {0.6547f}, {0.2586f}, {0.8995f}, {0.5034f}, {1.1443f}};
const PieceValue kTable8[] = {{0.7482f}, {0.3521f}, {0.9930f}, {0.5969f}, {0.2008f}, {0.8417f},
                              {0.4456f}, {1.0865f}, {0.6904f}, {0.2943f}, {0.9352f}, {0.5391f}};
const PieceValue kTable9[] = {{1.1800f}, {0.7839f}, {0.3878f}, {1.0287f}, {0.6326f}, {0.2365f}, {0.8774f}, {0.4813f},
                              {1.1222f}, {0.7261f}, {0.3300f}, {0.9709f}, {0.5748f}, {0.1787f}, {0.8196f}};
const PieceValue kTable10[] = {{0.4235f}, {1.0644f}, {0.6683f}, {0.2722f}, {0.9131f},
                               {0.5170f}, {1.1579f}, {0.7618f}, {0.3657f}, {1.0066f}};
const PieceValue kTable11[] = {{0.6105f}, {0.2144f}, {0.8553f}, {0.4592f}, {1.1001f}, {0.7040f}, {0.3079f},
                               {0.9488f}, {0.5527f}, {1.1936f}, {0.7975f}, {0.4015f}, {1.0424f}, {0.6463f},
                               {0.2502f}, {0.8911f}, {0.4950f}, {1.1359f}, {0.7398f}, {0.3437f}};

const std::span<const PieceValue> kAll[kTables] = {kTable0, kTable1, kTable2, kTable3, kTable4,  kTable5,
                                                   kTable6, kTable7, kTable8, kTable9, kTable10, kTable11};

// Table index per shape and mode: "DarkNebulaThick" takes the tables of 7,
// 10 and 19 pieces, "DarkNebulaFlat" those of 7, 12 and 26.
constexpr size_t kPairing[4][kModes] = {
    {10, 9, 1},  // tall: 10, 15, 30 pieces
    {7, 11, 3},  // arch: 14, 20, 39
    {6, 8, 0},   // flat: 7, 12, 26
    {4, 5, 2},   // thick: 7, 10, 19
};

constexpr const char* kShapeNames[4] = {"DarkNebulaTall", "DarkNebula_Artch", "DarkNebulaFlat", "DarkNebulaThick"};

}  // namespace

std::span<const PieceValue> Table(size_t index) {
  return index < kTables ? kAll[index] : std::span<const PieceValue>();
}

std::span<const PieceValue> PieceTable(Shape shape, uint32_t mode) {
  if (mode >= kModes) return {};
  return kAll[kPairing[static_cast<size_t>(shape)][mode]];
}

bool ShapeFromName(const char* name, Shape* shape) {
  if (name == nullptr) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::strcmp(name, kShapeNames[i]) == 0) {
      if (shape != nullptr) *shape = static_cast<Shape>(i);
      return true;
    }
  }
  return false;
}

}  // namespace dark_nebulae
