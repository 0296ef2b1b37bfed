// RingCellModelService: the ring-cell model service the ring and cluster
// render objects load their cell models through. It finds a
// "RingCellModel" by name in the resource directory, checks it against the
// loaded block that holds it (ReadRingCellModel) and fills the cell model
// entry from it. A name that is not filed, or whose model is refused (the
// reason logged), loads "BasicAsteroidPocket" instead; when that is missing
// or refused as well there is no model: the entry is left untouched, the
// answer is false and the service says so once.
//
// A record that lies in no loaded block of an overlay is refused: only
// loaded models carry the block their slots are checked against.
//
// Threads: any thread that may read the directory; the directory must
// outlive the service.
#pragma once

#include <atomic>

#include "galaxy/bodyrender/ring_cell_model.h"
#include "galaxy/bodyrender/ring_cell_objects.h"

class IResourceDirectory;

class RingCellModelService final : public IRingCellModelSource {
 public:
  // A null directory files nothing.
  explicit RingCellModelService(const IResourceDirectory* directory) : directory_(directory) {}

  bool LoadCellModel(const char* name, RingCellModelEntry* entry) override;

  // The checked contents of the model filed under name; false (out
  // untouched, the reason in error when given) when it is not filed or is
  // refused.
  bool ReadModel(const char* name, RingCellModelContents* out, oStringA* error) const;

  // Whether the service has said that no model could be loaded.
  bool ReportedMissing() const { return missingReported_.load(std::memory_order_relaxed); }

 private:
  const IResourceDirectory* directory_;
  std::atomic<bool> missingReported_{false};
};
