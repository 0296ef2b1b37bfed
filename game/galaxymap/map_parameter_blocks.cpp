/*
 * Parameter cells held by blocks are bound by pointer into per-effect sets, which a registry keeps
 * by name. A block's Bind goes through BindCells, which gets or creates the effect's set and adds
 * one reference per cell to the list of its kind. A new set starts from the registry's defaults,
 * so vectors meant for every set are stored there as well. Since the sets point at the cells, a
 * block must stay in place for as long as its references are used.
 */
#include "game/galaxymap/map_parameter_blocks.h"

// The stored version is one behind the cell's (3 is kept as 2), so a new reference starts out
// different from its cell. Adding the same cell twice appends a second reference and counts a
// second binding, though both share one slot.
void MapParameterSet::Add(MapParameterKind kind, MapParameterCell* cell) {
  ++cell->bindings;
  lists_[static_cast<int>(kind)].push_back({cell, SlotOf(cell->name), cell->version - 1u});
}

// References are added anew rather than copied: each gets a slot from this set's own names and a
// version one behind, and the cell's binding count rises again. The other set must not be this
// one, since Add grows the lists being walked.
void MapParameterSet::Merge(const MapParameterSet& other) {
  for (int k = 0; k < 4; ++k) {
    for (const Reference& reference : other.lists_[k]) Add(static_cast<MapParameterKind>(k), reference.cell);
  }
  vectors_.insert(vectors_.end(), other.vectors_.begin(), other.vectors_.end());
}

// A slot is the place at which this set first saw the name, counted across the kinds. A set that
// knows A and B answers 1 for B and gives a new name 2. The result has 16 bits, so slots stay
// distinct only up to 65,536 names.
uint16_t MapParameterSet::SlotOf(const oSymbol& name) {
  for (size_t i = 0; i < slotNames_.size(); ++i) {
    if (slotNames_[i] == name.Handle()) return static_cast<uint16_t>(i);
  }
  slotNames_.push_back(name.Handle());
  return static_cast<uint16_t>(slotNames_.size() - 1);
}

MapParameterSet& MapParameterRegistry::SetFor(const oSymbol& name) {
  auto found = sets_.find(name.Handle());
  if (found != sets_.end()) return found->second.set;
  Named& named = sets_[name.Handle()];
  named.name = name;
  // Happens only when the set is first made, so a later change to the defaults does not reach it
  // through here.
  named.set.Merge(defaults_);
  return named.set;
}

// Sets made later get the record by merging the defaults, and the loop reaches those that exist
// already; without either step some sets would miss it.
void MapParameterRegistry::AddVectorToAll(const MapVectorRecord* record) {
  defaults_.AddVector(record);
  for (auto& [handle, named] : sets_) named.set.AddVector(record);
}

MapParameterSet* MapParameterRegistry::Find(const oSymbol& name) {
  auto found = sets_.find(name.Handle());
  return found != sets_.end() ? &found->second.set : nullptr;
}

// The order array holds cell indices, and the kind is asked for the index, not for the place in
// the order. With order {2, 0}, cells[2] is added first and then cells[0]. A count of 0 creates no
// set.
void MapParameterBlock::BindCells(MapParameterRegistry& registry, MapParameterCell* cells, const uint8_t* order,
                                  uint32_t count, MapParameterKind (*kindOf)(uint32_t)) {
  const oSymbol name(effectName_);
  for (uint32_t i = 0; i < count; ++i) registry.SetFor(name).Add(kindOf(order[i]), &cells[order[i]]);
}

// --- Star block -------------------------------------------------------------

const char* const StarParameterBlock::kNames[kCellCount] = {"gAlphaFadeRange",
                                                            "gAlphaFadeRadius",
                                                            "gAlphaFadeRangeFar",
                                                            "gAlphaFadeRadiusFar",
                                                            "pDimmestMag",
                                                            "pCappedMag",
                                                            "pSuperBrightMag",
                                                            "pSizeDimmestMag",
                                                            "pSizeCappedMag",
                                                            "pSizeSuperBright",
                                                            "pStarAlphaPow",
                                                            "pStarRadPow",
                                                            "pSuperBrightPow",
                                                            "pGlowX",
                                                            "pGlowY",
                                                            "pGlowZ",
                                                            "pInternalGlowParamsX",
                                                            "pInternalGlowParamsY",
                                                            "pInternalGlowParamsZ",
                                                            "pGlowMult",
                                                            "pHaloStart",
                                                            "pHaloStrength",
                                                            "pSpikeStart",
                                                            "pSpikeStrength",
                                                            "pRingStart",
                                                            "pRingStrength",
                                                            "vISMDensityPower",
                                                            "pBlendOp",
                                                            "pSrcBlend",
                                                            "pDestBlend",
                                                            "pRenderLayer",
                                                            "pDepthEnable"};

// Binding order decides slot numbers: in a set with no names yet, pBlendOp is fifth and gets slot
// 4, although its cell comes after the floats. Each cell has to appear once; leaving one out would
// put a zero at the end and bind cell 0 again.
const uint8_t StarParameterBlock::kBindOrder[kCellCount] = {gAlphaFadeRange,
                                                            gAlphaFadeRadius,
                                                            gAlphaFadeRangeFar,
                                                            gAlphaFadeRadiusFar,
                                                            pBlendOp,
                                                            pSrcBlend,
                                                            pDestBlend,
                                                            pRenderLayer,
                                                            pDimmestMag,
                                                            pCappedMag,
                                                            pSizeDimmestMag,
                                                            pSizeCappedMag,
                                                            pStarAlphaPow,
                                                            pStarRadPow,
                                                            pSuperBrightPow,
                                                            pGlowX,
                                                            pGlowY,
                                                            pGlowZ,
                                                            pInternalGlowParamsX,
                                                            pInternalGlowParamsY,
                                                            pInternalGlowParamsZ,
                                                            pDepthEnable,
                                                            pSizeSuperBright,
                                                            pSuperBrightMag,
                                                            vISMDensityPower,
                                                            pGlowMult,
                                                            pHaloStart,
                                                            pHaloStrength,
                                                            pSpikeStart,
                                                            pSpikeStrength,
                                                            pRingStart,
                                                            pRingStrength};

// Relies on the cell order: floats lie before pBlendOp and integers from it on. pDepthEnable is
// also above pBlendOp, so it has to be tested first.
MapParameterKind StarParameterBlock::KindOf(uint32_t cell) {
  if (cell == pDepthEnable) return MapParameterKind::kSwitch;
  return cell >= pBlendOp ? MapParameterKind::kInteger : MapParameterKind::kFloat;
}

StarParameterBlock::StarParameterBlock(const oStringA& effectName) : MapParameterBlock(effectName) {
  static const float kFloatDefaults[pBlendOp] = {
      0.725f, 2.0f,  0.725f, 2.0f, 8.000002f, 2.0f, 0.0f, 0.1f,    0.2f,     0.2881f, 1.838f,    1.357f, 1.0f, 2.356f,
      1.0f,   13.3f, 1.17f,  1.0f, 1.2f,      3.0f, 0.0f, 0.0548f, 0.33333f, 0.2497f, 0.666667f, 0.0f,   1.3f};
  static const int32_t kIntDefaults[4] = {0, 4, 1, 7};  // add, source alpha, one, layer 7
  for (uint32_t i = 0; i < kCellCount; ++i) {
    cells_[i].name = oSymbol(oStringA(kNames[i]));
    // The member of value written here has to agree with KindOf, which decides the list the cell
    // is bound in.
    if (i < pBlendOp) {
      cells_[i].value.f = kFloatDefaults[i];
    } else if (i < pDepthEnable) {
      // Integer defaults count from pBlendOp: pRenderLayer is three after it and takes
      // kIntDefaults[3], which is 7.
      cells_[i].value.i = kIntDefaults[i - pBlendOp];
    } else {
      cells_[i].value.flag = 0;
    }
  }
}

// A second Bind to the same registry would append every reference again and raise each cell's
// binding count once more.
void StarParameterBlock::Bind(MapParameterRegistry& registry) {
  BindCells(registry, cells_, kBindOrder, kCellCount, &StarParameterBlock::KindOf);
}

// --- Volume block -----------------------------------------------------------

const char* const VolumeParameterBlock::kNames[kCellCount] = {"pVolumeTexture", "pTransferFunctionTexture",
                                                              "pSamplesCount"};

// The names are set here because binding takes each cell's slot from its name; the textures start
// null and the sample count at 0.
VolumeParameterBlock::VolumeParameterBlock(const oStringA& effectName) : MapParameterBlock(effectName) {
  for (uint32_t i = 0; i < kCellCount; ++i) cells_[i].name = oSymbol(oStringA(kNames[i]));
  cells_[pVolumeTexture].value.texture = nullptr;
  cells_[pTransferFunctionTexture].value.texture = nullptr;
  cells_[pSamplesCount].value.i = 0;
}

void VolumeParameterBlock::Bind(MapParameterRegistry& registry) {
  static const uint8_t kOrder[kCellCount] = {pVolumeTexture, pTransferFunctionTexture, pSamplesCount};
  BindCells(registry, cells_, kOrder, kCellCount, &VolumeParameterBlock::KindOf);
}
