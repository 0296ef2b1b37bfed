// DecalBatchRenderer: the damage decals' batches drawn by the models' decal
// renderer. A batch becomes one run of decal records in the view's decal
// set: each instance's four rows are the record's world transform, its
// rectangle and extra value the record's two parameter vectors.
//
//   Materials: each material instance a batch names takes one entry of a
//   render state of sixteen (the most the four decal kinds hold), which
//   gives it as a model material (per pass-kind slot the variant's effect
//   in its layer, the entry as its material index); the batch draws in the
//   layers of its materials' variants.
//   Single decals draw over the renderer's unit box.
//   Trails: each trail mesh gets a box set of eight boxes (the segments a
//   trail of ten points can have) in a ring of two, rewritten from the
//   mesh once a renderer frame when its batch first begins: segment s is
//   box s, its corners in the box's corner order, its four texture
//   coordinates as the extra values, the face its normal lies on as every
//   corner's face kind (+Y, -Z, -Y, +Z, +X, -X become the box's +y, -z, -y,
//   +z, +x, -x) and its age as the word. A mesh's box set goes once the
//   mesh has gone a whole frame without a batch.
//
// Threads: the game thread, between the renderer's submission and its frame.
// Bad input: no view, no first material or no free material entry begins
// no batch (the last reported once); a trail set whose lock fails draws
// nothing that frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/effects/damage_decals_component.h"

class DamageDecalRenderer;
class DecalBoxSet;
class MaterialRenderState;
struct DecalWriter;
struct Model2Material;

class DecalBatchRenderer final : public IDecalBatchRenderer {
 public:
  static constexpr uint32_t kMaterials = 16;
  static constexpr uint32_t kTrailBoxes = DecalTrail::kCapacity - 2;
  static constexpr uint32_t kTrailRing = 2;

  explicit DecalBatchRenderer(DamageDecalRenderer* renderer);
  ~DecalBatchRenderer();
  DecalBatchRenderer(const DecalBatchRenderer&) = delete;
  DecalBatchRenderer& operator=(const DecalBatchRenderer&) = delete;

  Writer* Begin(DecalSet* view, uint32_t zero, MaterialInstance* first, MaterialInstance* second, uint32_t layer,
                int32_t minusOne, const DecalTrailMesh* mesh) override;
  void End(Writer* writer) override;

  // Lets every material entry go (the materials were given back).
  void ReleaseMaterials();
  // The box set of a trail mesh (null before its first batch or after it
  // went).
  const DecalBoxSet* BoxSetOf(const DecalTrailMesh* mesh) const;
  uint32_t TrailSets() const { return static_cast<uint32_t>(trails_.size()); }

 private:
  class BatchWriter;
  struct TrailBoxes {
    const DecalTrailMesh* mesh;
    std::unique_ptr<DecalBoxSet> set;
    uint32_t frame;
  };
  // The model material of an instance (null when it has no entry and none
  // is free).
  const Model2Material* MaterialOf(MaterialInstance* instance);
  // The index of the mesh's box set in the trail list, written for this
  // frame; -1 when it could not be made.
  int32_t TrailSetOf(const DecalTrailMesh& mesh);

  DamageDecalRenderer* renderer_;
  MaterialRenderState* state_ = nullptr;
  bool fullSaid_ = false;
  std::vector<TrailBoxes> trails_;
  std::vector<DecalBoxSet*> trailSets_;
  uint32_t frame_ = 0;
  uint32_t previousFrame_ = 0;
};
