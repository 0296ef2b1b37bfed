/*
 * Stateless choices behind a ship or station label: which string an item shows, which icon a
 * station has and where that icon lies in the atlas. IconFor takes the indices that
 * StationIconIndex gives.
 */
#include "game/graphics/station_label_items.h"

#include <strings.h>

bool StationLabelItems::TextOfItem(MeshKind mesh, uint8_t kind, const oStringA& own, const LabelTexts& texts,
                                   oStringA* out) {
  if (mesh == MeshKind::kPlain || kind == 0) {
    *out = own;
    return true;
  }
  if (mesh == MeshKind::kShip) {
    // Ship meshes know only kind 1 besides an item's own text; a refusal leaves the output as it
    // was.
    if (kind != 1 || texts.shipLabel == nullptr || texts.shipLabel->IsEmpty()) return false;
    *out = *texts.shipLabel;
    return true;
  }
  // The flag alone decides here, so a flagged name is shown even when it is empty.
  if (kind == 1 && (texts.stationFlags & 1) != 0) {
    *out = texts.stationFirst;
    return true;
  }
  if (kind == 2 && (texts.stationFlags & 2) != 0) {
    *out = texts.stationSecond;
    return true;
  }
  return false;
}

int32_t StationLabelItems::StationIconIndex(const char* typeName, int32_t category) {
  // Indexed by category: 0 gives icon 4, while 3 and 5 share icon 7.
  static const int32_t kByCategory[6] = {4, 6, 5, 7, 8, 7};
  if (category >= 0 && category < 6) return kByCategory[category];
  if (category != kNamedCategory) return 0;
  if (typeName == nullptr) return 0;
  struct Named {
    const char* name;
    int32_t icon;
  };
  static const Named kNames[] = {{"Tessaline", 0},
                                 {"ONeill", 1},
                                 {"Bernal", 2},
                                 {"Ringhold", 3},
                                 {"OutpostScientific", 4},
                                 {"OutpostCivilian", 5},
                                 {"OutpostCommercial", 6},
                                 {"OutpostIndustrial", 7},
                                 {"OutpostMining", 7},
                                 {"OutpostMilitary", 8},
                                 {"Outpost", 12}};
  // Whole names are compared without regard to case, so "Outpost" does not catch "outpostmining",
  // which gives 7.
  for (const Named& n : kNames) {
    if (strcasecmp(typeName, n.name) == 0) return n.icon;
  }
  return 0;
}

StationLabelItems::IconOutput StationLabelItems::IconFor(int32_t icon) {
  IconOutput out;
  out.material = kIconMaterial;
  out.uScale = 0.25f;
  out.vScale = 0.25f;
  // Icon 6 is column 2, row 1, so its offsets are 0.5 and 0.25.
  out.uOffset = static_cast<float>(icon % 4) * 0.25f;
  out.vOffset = static_cast<float>(icon / 4) * 0.25f;
  return out;
}
