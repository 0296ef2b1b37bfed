// The density volume caches: which volumes are resident in the GPU slots of
// a cache, and their streaming state. A gather marks every slot stale, keeps
// the slots of the names still wanted, continues loads in progress and
// loads the other names into the remaining stale slots, nearest names
// first, as far as the slots reach. A name whose slot is taken while its
// data still streams is marked superseded and dropped once its data has
// arrived.
//
// The streaming service and the building of a volume from its atlas are the
// renderer's (IVolumeStreams). Renderer's update thread only.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

}  // namespace density_volumes
