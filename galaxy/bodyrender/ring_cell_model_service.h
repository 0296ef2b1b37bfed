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
// The directory may be given later (BindDirectory): the render module owns
// the service from start-up, before the client's directory exists, and the
// first ring or cluster object made binds the directory its owner finds.
//
// Each rock entry of a loaded model takes its model from the rock models'
// source when one is bound (BindRockModels, bound like the directory): the
// record, LOD table and light word the source has for the entry's item.
// Without a source, or for an item it does not know, the entry has no
// model (its rocks get no instances and are not drawn).
//
// Threads: any thread that may read the directory; the directory and the
// rock models' source must outlive the service (or be unbound first).
#pragma once

#include <atomic>

#include "galaxy/bodyrender/ring_cell_model.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_rock_model.h"

class IResourceDirectory;

class RingCellModelService final : public IRingCellModelSource {
 public:
  // A null directory files nothing.
  explicit RingCellModelService(const IResourceDirectory* directory) : directory_(directory) {}

  // The directory read from now on (null: none). A directory other than the
  // current one clears the once-said missing report.
  void BindDirectory(const IResourceDirectory* directory);
  const IResourceDirectory* Directory() const { return directory_.load(std::memory_order_acquire); }

  // The rock models' source read from now on (null: none).
  void BindRockModels(const IRingRockModelSource* rocks) { rocks_.store(rocks, std::memory_order_release); }
  const IRingRockModelSource* RockModels() const { return rocks_.load(std::memory_order_acquire); }

  bool LoadCellModel(const char* name, RingCellModelEntry* entry) override;

  // The checked contents of the model filed under name; false (out
  // untouched, the reason in error when given) when it is not filed or is
  // refused.
  bool ReadModel(const char* name, RingCellModelContents* out, oStringA* error) const;

  // Whether the service has said that no model could be loaded.
  bool ReportedMissing() const { return missingReported_.load(std::memory_order_relaxed); }

 private:
  std::atomic<const IResourceDirectory*> directory_;
  std::atomic<const IRingRockModelSource*> rocks_{nullptr};
  std::atomic<bool> missingReported_{false};
};
