// The renderer of one model entry of a ring or cluster cell: it draws the
// instances of the entry's rock model with the materials of the cell's
// band. A cell makes one per model entry once it is populated, through
// the IRockRendererFactory of its owner chain (offered by the program
// above the bodies layer that owns the instanced model renderer); the
// owner's batch sets then record each entry's instances through its
// renderer's batch. Without a factory (or where it makes none) the
// entry's instances go through the ring renderer's rock batch.
//
// The thread that submits the owner's views.
#pragma once

#include <cstdint>
#include <memory>

class BandMaterialSet;
class RingRockModel;
class omInstancedModelBatch;

class IRockEntryRenderer {
 public:
  virtual ~IRockEntryRenderer() = default;
  // The levels of detail the renderer draws of its model.
  virtual uint32_t LodCount() const = 0;
  // What the entry's instances are recorded through (bound per view, then
  // Begin with the model's LOD table, the instances, End).
  virtual omInstancedModelBatch* Batch() = 0;
};

class IRockRendererFactory {
 public:
  static constexpr const char* kInterfaceName = "IRockRendererFactory";
  // A renderer of the model drawn with the band's materials (read when
  // drawing: the band may be built later; null: none yet); null when none
  // can be made. The model and the band must outlive the renderer.
  virtual std::unique_ptr<IRockEntryRenderer> CreateRockRenderer(const RingRockModel& model,
                                                                 const BandMaterialSet* band) = 0;

 protected:
  ~IRockRendererFactory() = default;
};
