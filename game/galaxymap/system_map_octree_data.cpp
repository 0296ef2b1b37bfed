/*
 * Keeps one octree for the life of the object: it is made on first need from three looked-up
 * services, and stopping only resets it, so a later start check binds the same octree again. The
 * lists and the record map are plain storage that deactivation empties. Buffered text reaches the
 * output file at deactivation alone.
 */
#include "game/galaxymap/system_map_octree_data.h"

#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/system_access.h"
#include "src/core/file/buffered_file.h"
#include "src/core/jobs/job_queue_provider.h"

SystemMapOctreeData::SystemMapOctreeData(GameObject* owner, const void* data)
    : ComponentBase(owner, data), recordMap_(kRecordBuckets) {}

SystemMapOctreeData::~SystemMapOctreeData() {
  StopOctree();
  if (output_ != nullptr) output_->Close();
}

// With any of the three services missing it returns false and stores nothing, so a later call can
// try again.
bool SystemMapOctreeData::MakeOctree() {
  if (octree_ != nullptr) return true;
  auto* sectors = LookupInterface<IGalaxySectors>();
  auto* access = LookupInterface<SystemAccess>();
  auto* queues = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
  if (sectors == nullptr || access == nullptr || queues == nullptr) return false;
  GalaxyOctreeServices services;
  services.cells = sectors->SectorCells();
  services.access = access;
  services.queues = queues;
  octree_ = std::make_unique<GalaxyOctree>(services);
  return true;
}

bool SystemMapOctreeData::ReadinessPhase2(ReadinessReporter&) { return MakeOctree() && octree_->Bind(); }

void SystemMapOctreeData::StopOctree() {
  if (octree_ != nullptr) octree_->Reset();
}

bool SystemMapOctreeData::ReadinessPhase4(ReadinessReporter&) {
  StopOctree();
  return true;
}

void SystemMapOctreeData::SetOutput(std::unique_ptr<oFile> file) {
  if (output_ != nullptr) output_->Close();
  output_ = std::move(file);
}

void SystemMapOctreeData::OnDeactivated() {
  pairs_.clear();
  entries_.clear();
  // The text must be written before the close; SetOutput and the destructor close a file without
  // writing it.
  if (output_ != nullptr) {
    const oStringA text = oStringA::FromFormat("%s", outputText_.IsEmpty() ? "" : outputText_.Text());
    output_->Write(text.Text(), text.Length());
    output_->Flush();
    output_->Close();
    output_.reset();
  }
  records_.clear();
  recordMap_.clear();
  texts_[0] = oStringA();
  texts_[1] = oStringA();
  StopOctree();
}
