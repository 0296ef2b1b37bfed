// The galaxy map's shader parameter blocks: the star block (32 cells that
// shape star sprites and glows) and the volume block (the density volume's
// textures and sample count). A cell keeps its value with a version that
// only a change of the value bumps; binding a block into a material
// parameter registry puts a reference to every cell in the registry's set
// for the block's effect name, one version behind so that the first use
// always uploads. From then on the owner only sets values and the sets pick
// up what changed.
//
// A block is written by its owner's per-frame pass and read when its
// fragment is recorded, never at the same time; it takes no lock. Symbols
// need the global symbol table.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class o3dTexture;

enum class MapParameterKind : uint8_t { kFloat, kInteger, kSwitch, kTexture };

struct MapParameterCell {
  union {
    o3dTexture* texture;  // first, so that zeroing covers every member
    float f;
    int32_t i;
    uint8_t flag;
  } value{};
  uint32_t version = 1;   // bumped by every change of the value
  uint32_t bindings = 0;  // sets that refer to the cell
  oSymbol name;

  // The compare-and-bump rule: an equal value leaves the version alone.
  void SetFloat(float v) {
    if (value.f != v) {
      ++version;
      value.f = v;
    }
  }
  void SetInt(int32_t v) {
    if (value.i != v) {
      ++version;
      value.i = v;
    }
  }
  void SetSwitch(bool on) {
    const uint8_t v = on ? 1 : 0;
    if (value.flag != v) {
      ++version;
      value.flag = v;
    }
  }
  void SetTexture(o3dTexture* t) {
    if (value.texture != t) {
      ++version;
      value.texture = t;
    }
  }
};

// A shared four-float parameter (the map's scales): its value, two words
// (1, 0), its name and a change counter its writer bumps.
struct MapVectorRecord {
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t first = 1;
  int32_t second = 0;
  oSymbol name;
  uint32_t changes = 1;
};

// A material's references to live cells, by kind, each with its material
// slot and the version it last applied.
class MapParameterSet {
 public:
  struct Reference {
    MapParameterCell* cell;
    uint16_t slot;
    uint32_t applied;
  };

  void Add(MapParameterKind kind, MapParameterCell* cell);
  // Every list of `other` appended to this set's lists.
  void Merge(const MapParameterSet& other);
  const std::vector<Reference>& List(MapParameterKind kind) const { return lists_[static_cast<int>(kind)]; }
  // Vector records shared by reference (the owner keeps them alive).
  void AddVector(const MapVectorRecord* record) { vectors_.push_back(record); }
  const std::vector<const MapVectorRecord*>& Vectors() const { return vectors_; }
  // The slot the set gives a name (the same for every reference to it).
  uint16_t SlotOf(const oSymbol& name);
  // Calls apply(kind, reference) for every reference whose cell changed
  // since it was last applied, and records the cell's version.
  template <class Apply>
  uint32_t ApplyChanges(Apply&& apply) {
    uint32_t applied = 0;
    for (int k = 0; k < 4; ++k) {
      for (Reference& reference : lists_[k]) {
        if (reference.applied == reference.cell->version) continue;
        apply(static_cast<MapParameterKind>(k), reference);
        reference.applied = reference.cell->version;
        ++applied;
      }
    }
    return applied;
  }

 private:
  std::vector<Reference> lists_[4];
  std::vector<const MapVectorRecord*> vectors_;
  std::vector<uint16_t> slotNames_;  // symbol handle per slot
};

// Sets by block name, and the default set new sets start from.
class MapParameterRegistry {
 public:
  MapParameterSet& Defaults() { return defaults_; }
  // The set of the name; made from the defaults when missing.
  MapParameterSet& SetFor(const oSymbol& name);
  MapParameterSet* Find(const oSymbol& name);
  // Adds the record to the default set, then to every named set (table
  // order).
  void AddVectorToAll(const MapVectorRecord* record);
  size_t NamedSets() const { return sets_.size(); }

 private:
  struct Named {
    oSymbol name;
    MapParameterSet set;
  };
  std::unordered_map<uint16_t, Named> sets_;
  MapParameterSet defaults_;
};

// A counted block of cells for one effect.
class MapParameterBlock {
 public:
  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  const oStringA& EffectName() const { return effectName_; }
  // Adds a reference to every cell to the registry's set for the effect
  // name, in the block's binding order.
  virtual void Bind(MapParameterRegistry& registry) = 0;

 protected:
  explicit MapParameterBlock(const oStringA& effectName) : effectName_(effectName) {}
  virtual ~MapParameterBlock() = default;
  void BindCells(MapParameterRegistry& registry, MapParameterCell* cells, const uint8_t* order, uint32_t count,
                 MapParameterKind (*kindOf)(uint32_t));

 private:
  std::atomic<int32_t> references_{1};
  oStringA effectName_;
};

class StarParameterBlock final : public MapParameterBlock {
 public:
  enum Cell : uint8_t {
    gAlphaFadeRange,
    gAlphaFadeRadius,
    gAlphaFadeRangeFar,
    gAlphaFadeRadiusFar,
    pDimmestMag,
    pCappedMag,
    pSuperBrightMag,
    pSizeDimmestMag,
    pSizeCappedMag,
    pSizeSuperBright,
    pStarAlphaPow,
    pStarRadPow,
    pSuperBrightPow,
    pGlowX,
    pGlowY,
    pGlowZ,
    pInternalGlowParamsX,
    pInternalGlowParamsY,
    pInternalGlowParamsZ,
    pGlowMult,
    pHaloStart,
    pHaloStrength,
    pSpikeStart,
    pSpikeStrength,
    pRingStart,
    pRingStrength,
    vISMDensityPower,
    pBlendOp,
    pSrcBlend,
    pDestBlend,
    pRenderLayer,
    pDepthEnable,
    kCellCount
  };
  static const char* const kNames[kCellCount];
  // The binding order (cell numbers).
  static const uint8_t kBindOrder[kCellCount];
  static MapParameterKind KindOf(uint32_t cell);

  // Made with one reference; the cells hold their defaults.
  static StarParameterBlock* Create(const oStringA& effectName) { return new StarParameterBlock(effectName); }
  MapParameterCell& operator[](Cell cell) { return cells_[cell]; }
  const MapParameterCell& operator[](Cell cell) const { return cells_[cell]; }
  void Bind(MapParameterRegistry& registry) override;

 private:
  explicit StarParameterBlock(const oStringA& effectName);
  MapParameterCell cells_[kCellCount];
};

class VolumeParameterBlock final : public MapParameterBlock {
 public:
  enum Cell : uint8_t { pVolumeTexture, pTransferFunctionTexture, pSamplesCount, kCellCount };
  static const char* const kNames[kCellCount];
  static MapParameterKind KindOf(uint32_t cell) {
    return cell == pSamplesCount ? MapParameterKind::kInteger : MapParameterKind::kTexture;
  }

  static VolumeParameterBlock* Create(const oStringA& effectName) { return new VolumeParameterBlock(effectName); }
  MapParameterCell& operator[](Cell cell) { return cells_[cell]; }
  void Bind(MapParameterRegistry& registry) override;

 private:
  explicit VolumeParameterBlock(const oStringA& effectName);
  MapParameterCell cells_[kCellCount];
};
