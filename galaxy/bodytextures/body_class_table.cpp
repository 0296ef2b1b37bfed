/*
 * Holds the constant record of each class and the lookups that turn a name or a hash into an index
 * into those records. The index is how the rest of the code names a class: generators store it and
 * index the table with it, and the kernels put it into their registered names. Both lookups walk
 * the table from the start and answer -1 when nothing matches, so a caller must test the result
 * before using it as an unsigned index. Everything here is constant, so calls need no order.
 */
#include "galaxy/bodytextures/body_class_table.h"

#include <cstring>

namespace {

using L = BodyClassLayout;
using F = BodyClassFamily;
// Bit masks over output kinds: 0x7 answers for kinds 0, 1 and 2, 0x3 for kinds 0 and 1 only.
// HasOutput(2) on a k01 class computes (0x3 >> 2) & 1 = 0.
constexpr uint8_t k012 = 0x7, k01 = 0x3;

// The order is by byte value, so "EarthLike_..." precedes "Earth_Master" ('L' sorts before '_').
// The searches do not rely on it, but a row's position does matter: inserting one shifts the index
// of each later class and with it the kernel names built from that index. Too few rows would still
// compile and leave null keys, which strcmp must not receive.
const BodyClassInfo kTable[kBodyClassCount] = {
    {"AmmoniaWorld_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"BlackHole", L::kCommon, k012, F::kBlackHole, false, nullptr},
    {"Clouds_Normal_Master", L::kCommon, k01, F::kClouds, false, nullptr},
    {"Clouds_Thick_Master", L::kCommon, k01, F::kClouds, false, nullptr},
    {"Clouds_Thin_Master", L::kCommon, k01, F::kClouds, false, nullptr},
    {"EarthLike_Cold_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"EarthLike_Hot_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"EarthLike_Temperate_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"Earth_Master", L::kReference, k012, F::kReference, false, "Earth"},
    {"Icy_ColdGeyser_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"Icy_ColdMagma_Master", L::kCommon, k012, F::kTerrestrial, true, nullptr},
    {"Icy_None_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"Jovian_Jupiter_Master", L::kCommon, k012, F::kJovian, false, nullptr},
    {"Jovian_Master", L::kJovian, k012, F::kJovian, false, nullptr},
    {"Mars_Master", L::kReference, k012, F::kReference, false, "Mars"},
    {"MetalRich_HotMagma_Master", L::kCommon, k012, F::kTerrestrial, true, nullptr},
    {"MetalRich_None_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"MetalRich_SilicateGeysers_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"MissedNoise", L::kCommon, k01, F::kMissedNoise, false, nullptr},
    {"Moon_Master", L::kReference, k01, F::kReference, false, "Moon"},
    {"RockyIce_ColdGeyser_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"RockyIce_None_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"Rocky_HotMagma_Master", L::kCommon, k012, F::kTerrestrial, true, nullptr},
    {"Rocky_None_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"Rocky_SilicateVapour_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
    {"Rocky_VolcanicNoAtmosphere_Master", L::kCommon, k01, F::kTerrestrial, true, nullptr},
    {"Star", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_A", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_B", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_D", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_DA", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_F", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_G", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_K", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_L", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_M", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_T", L::kCommon, k012, F::kStar, false, nullptr},
    {"Star_Y", L::kCommon, k012, F::kStar, false, nullptr},
    {"Waterworld_Master", L::kCommon, k012, F::kTerrestrial, false, nullptr},
};

}  // namespace

// Holds the same 39 names as the table in another order. The strings are separate copies that
// nothing here compares, so renaming a class means changing both lists.
const char* const kGeneratorClassList[kBodyClassCount] = {
    "EarthLike_Cold_Master",
    "EarthLike_Temperate_Master",
    "EarthLike_Hot_Master",
    "Waterworld_Master",
    "AmmoniaWorld_Master",
    "MetalRich_None_Master",
    "MetalRich_HotMagma_Master",
    "MetalRich_SilicateGeysers_Master",
    "Rocky_None_Master",
    "Rocky_HotMagma_Master",
    "Rocky_SilicateVapour_Master",
    "Rocky_VolcanicNoAtmosphere_Master",
    "Icy_None_Master",
    "Icy_ColdMagma_Master",
    "Icy_ColdGeyser_Master",
    "RockyIce_None_Master",
    "RockyIce_ColdGeyser_Master",
    "Jovian_Master",
    "Jovian_Jupiter_Master",
    "Earth_Master",
    "Moon_Master",
    "Mars_Master",
    "Clouds_Thin_Master",
    "Clouds_Normal_Master",
    "Clouds_Thick_Master",
    "Star",
    "Star_B",
    "Star_F",
    "Star_G",
    "Star_K",
    "Star_M",
    "Star_Y",
    "Star_DA",
    "Star_A",
    "Star_D",
    "Star_L",
    "Star_T",
    "BlackHole",
    "MissedNoise",
};

const BodyClassInfo* BodyClassTable() { return kTable; }

// Null hashes like the empty string, to 5381. "A" gives 5381 * 33 + 65 = 177638.
uint32_t BodyClassHash(const char* text) {
  uint32_t h = 5381u;
  if (text == nullptr) return h;
  // Going through signed char makes bytes above 127 count as negative on every platform, whether
  // plain char is signed or not.
  for (const char* p = text; *p != '\0'; ++p)
    h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return h;
}

// Rehashes the keys on each call; if two keys shared a hash, the lower index would win.
int32_t FindBodyClassByHash(uint32_t hash) {
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    if (BodyClassHash(kTable[i].key) == hash) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t FindBodyClass(const char* name) {
  if (name == nullptr) return -1;
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    if (std::strcmp(kTable[i].key, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}
