// The density volume caches: which volumes are resident in the GPU slots of
// a cache, and their streaming state. A gather marks every slot stale, keeps
// the slots of the names still wanted, continues loads in progress and
// loads the other names into the remaining stale slots, nearest names
// first, as far as the slots reach. A name whose slot is taken while its
// data still streams is marked superseded and dropped once its data has
// arrived.
//
// The streaming service and the building of a volume from its atlas are the
// renderer's (IVolumeStreams). VolumePreparation keeps the renderer's
// prepared list and chooses which volumes the two caches must hold.
// Renderer's update thread only.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/galaxymap/nebula_volumes.h"
#include "src/core/maths/vector.h"

class ReadinessReporter;

namespace density_volumes {

struct VolumeEntry {
  int32_t slot = 0;
  float priority = FLT_MAX;  // squared distance from the camera
  uint64_t stream = 0;       // the streamed data's handle, 0 none
  bool loaded = false;
  bool loading = false;
  bool superseded = false;
};

struct VolumeSlot {
  std::string name;  // empty when never used
  bool stale = false;
};

struct VolumeCache {
  uint32_t edge = 0;
  std::vector<VolumeSlot> slots;
};

class IVolumeStreams {
 public:
  // Starts streaming a volume's data; its handle.
  virtual uint64_t Request(const std::string& name) = 0;
  // The data and every unit it depends on are loaded.
  virtual bool IsLoaded(uint64_t stream) const = 0;
  virtual void Release(uint64_t stream) = 0;
  // Builds the slot's volume from the loaded atlas and transfer function.
  virtual void BuildVolume(VolumeCache& cache, uint32_t slot, const std::string& name) = 0;
  // The wait reason of data still streaming.
  virtual void ReportWait(ReadinessReporter& reporter, uint64_t stream) = 0;

 protected:
  ~IVolumeStreams() = default;
};

class VolumeEntries {
 public:
  explicit VolumeEntries(IVolumeStreams& streams) : streams_(streams) {}

  // The entry of a name (inserted with all fields zero when missing).
  VolumeEntry& Lookup(const std::string& name);
  const VolumeEntry* Find(const std::string& name) const;
  size_t Count() const { return entries_.size(); }
  // A name's priority becomes the smaller of its own and d2 (inserted with
  // d2 when missing).
  void UpdatePriority(const std::string& name, float d2);

  // Makes `cache` hold the names, in order; true when every kept name is
  // resident.
  bool Gather(VolumeCache& cache, const std::vector<std::string>& names, ReadinessReporter* report = nullptr);
  // Loads a name into a slot; true once its volume is built.
  bool Load(const std::string& name, VolumeCache& cache, uint32_t slot, ReadinessReporter* report = nullptr);
  // Drops superseded entries whose data has arrived.
  void Reset();

 private:
  void ResetEntry(VolumeEntry& entry);

  IVolumeStreams& streams_;
  std::map<std::string, VolumeEntry> entries_;
};

// The view the choice is made for: the camera in the map frame, the view's
// field of view in degrees and its pixel size.
struct PrepareView {
  oVector4 camera = oVector4::Zero();
  float fovDegrees = 0.0f;
  float pixels = 0.0f;
};

// The renderer's prepared list of volume nebulae (its density nodes) and
// the choice of the resident volumes. The list is taken once (while it is
// empty: every class 0 to 3 nebula of the loaded region) and kept until
// Clear: then both caches are reset (`reset`: the slots' instance lists and
// the superseded entries whose data arrived), the list sorted nearest first
// by the nebula sort (which brings each volume name's priority down to its
// nebulae's squared distance and sets the near limit), the nebula of the
// largest projected size chosen (its radius the raw size) and the count on
// the camera's side of the plane taken. Each Prepare then makes set A hold
// the chosen nebula's high-resolution volume and set B the low-resolution
// volumes of the nebulae before it and then from it on (`gather`); true
// when every needed volume is resident (an empty list needs none). Names a
// nebula's record does not give are not asked for.
class VolumePreparation {
 public:
  using Nebula = nebula_volumes::Nebula;
  using Collect = std::function<void(std::vector<Nebula>* nebulae)>;
  // Makes the set hold the names, in order; true when all are resident.
  using Gather = std::function<bool(nebula_volumes::VolumeSet set, const std::vector<std::string>& names)>;
  bool Prepare(const Collect& collect, const PrepareView& view, nebula_volumes::INebulaSortHost& host,
               const std::function<void()>& reset, const Gather& gather);
  // The renderer empties the list; the next Prepare takes it again.
  void Clear() { list_.clear(); }
  // A list made elsewhere, already sorted, with its choice and count.
  void Set(std::vector<Nebula> list, size_t chosen, size_t planeSide);

  const std::vector<Nebula>& List() const { return list_; }
  size_t Chosen() const { return chosen_; }
  // The leading nebulae on the camera's side of the galactic plane.
  size_t PlaneSide() const { return planeSide_; }

 private:
  std::vector<Nebula> list_;
  size_t chosen_ = 0;
  size_t planeSide_ = 0;
};

}  // namespace density_volumes
