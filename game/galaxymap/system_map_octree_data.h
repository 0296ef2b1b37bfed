// SystemMapOctreeData: the system map's working data on the map object: its
// own galaxy octree over the galaxy service's cells, result lists, a record
// map and an output file with its buffered text. The system map fills and
// reads them while the object is enabled; disabling writes the buffered
// text to the output file (when one is open), closes it and empties
// everything. Ready once its octree has a job queue; stopping stops the
// octree.
//
// Game thread (the octree's jobs run on its queue's workers).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/galaxymap/galaxy_octree.h"
#include "src/core/text/string.h"

class oFile;

// Identity only: the system map finds the component by this interface.
class ISystemMapOctreeData {
 public:
  static constexpr const char* kInterfaceName = "ISystemMapOctreeData";

 protected:
  ~ISystemMapOctreeData() = default;
};

class SystemMapOctreeData final : public ComponentBase, public ISystemMapOctreeData {
 public:
  static constexpr const char* kClassName = "SystemMapOctreeData";
  static constexpr uint32_t kClassKey = 0x4E138005u;
  static constexpr size_t kRecordBuckets = 17;

  SystemMapOctreeData(GameObject* owner, const void* data);
  ~SystemMapOctreeData() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISystemMapOctreeData>(registry, this, clearing);
  }
  // Start check 2: the octree is ready (no reason while it waits).
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Stop check 2: stops the octree.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnDeactivated() override;

  GalaxyOctree* Octree() { return octree_.get(); }
  std::vector<std::pair<uint32_t, uint32_t>>& Pairs() { return pairs_; }
  std::vector<std::array<uint32_t, 4>>& Entries() { return entries_; }
  std::vector<uint64_t>& Records() { return records_; }
  std::unordered_map<uint64_t, uint32_t>& RecordMap() { return recordMap_; }
  // The output file (taken over; null closes nothing) and its text.
  void SetOutput(std::unique_ptr<oFile> file);
  bool HasOutput() const { return output_ != nullptr; }
  oStringA& OutputText() { return outputText_; }
  oStringA& FirstText() { return texts_[0]; }
  oStringA& SecondText() { return texts_[1]; }

 private:
  bool MakeOctree();
  void StopOctree();

  std::unique_ptr<GalaxyOctree> octree_;
  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
  std::vector<std::array<uint32_t, 4>> entries_;
  std::vector<uint64_t> records_;
  std::unordered_map<uint64_t, uint32_t> recordMap_;
  std::unique_ptr<oFile> output_;
  oStringA outputText_;
  oStringA texts_[2];
};
