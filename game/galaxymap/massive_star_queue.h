// MassiveStarQueue: the map component that holds the galaxy's massive
// stars, the bright stars the map always draws whatever their distance. It
// asks for the galaxy's "MassiveStars/MassiveStars" list when the map
// object is placed; start check 1 waits for it and then keeps one 64-byte
// star record per list record, in list order, and marks the list loaded
// and changed. The renderer reads the records through IMassiveStarQueue and
// clears the changed flag once it has drawn them. It also owns the job
// queue "MassiveStarQueue": batches of star records made by its jobs are
// posted to the component (PostBatch), and while any is pending its frame
// pass appends the records of every finished batch, in posting order, to
// the stars; once none is left the list is loaded and changed and the pass
// is left.
//
// Threads: hooks, checks, posting and the frame pass on the game thread; a
// batch's job fills its records on a worker, then marks it finished; the
// renderer reads the records on the map's update thread once loaded. The
// flags are plain bytes. Bad input: a list whose data cannot hold its records gives no
// stars (logged once), the list still counts as loaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "game/galaxymap/massive_star_list.h"
#include "src/core/app/subscriber_hub.h"

class IGalaxy;
class JobQueue;

class IMassiveStarQueue {
 public:
  static constexpr const char* kInterfaceName = "IMassiveStarQueue";
  virtual bool IsLoaded() const = 0;
  virtual const MassiveStarRecord* RecordsBegin() const = 0;
  virtual const MassiveStarRecord* RecordsEnd() const = 0;
  virtual bool IsChanged() const = 0;
  virtual void ClearChanged() = 0;
  virtual void SetChanged() = 0;
  virtual std::vector<MassiveStarRecord>& Stars() = 0;
  virtual void SetLoaded(bool loaded) = 0;

 protected:
  ~IMassiveStarQueue() = default;
};

// A counted batch of star records one job of the queue makes: the job
// fills the records, then marks the batch finished (after which it no
// longer touches them).
class MassiveStarBatch {
 public:
  // Counted from 1, the creator's reference.
  MassiveStarBatch() = default;
  MassiveStarBatch(const MassiveStarBatch&) = delete;
  MassiveStarBatch& operator=(const MassiveStarBatch&) = delete;
  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  std::vector<MassiveStarRecord>& Records() { return records_; }
  void Finish() { finished_.store(true, std::memory_order_release); }
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }

 private:
  ~MassiveStarBatch() = default;
  std::atomic<int32_t> references_{1};
  std::atomic<bool> finished_{false};
  std::vector<MassiveStarRecord> records_;
};

class MassiveStarQueue final : public ComponentBase, public IMassiveStarQueue {
 public:
  static constexpr const char* kClassName = "MassiveStarQueue";
  static constexpr uint32_t kClassKey = 0x2009DFACu;
  static constexpr const char* kFileName = "MassiveStars/MassiveStars";
  static constexpr const char* kItemName = "MassiveStars:str";
  static constexpr const char* kQueueName = "MassiveStarQueue";
  static constexpr uint32_t kQueueCapacity = 2097152;
  static constexpr uint32_t kQueueLevel = 1;

  // The galaxy service; left null, it is looked up on the owner.
  struct Services {
    IGalaxy* galaxy = nullptr;
  };

  MassiveStarQueue(GameObject* owner, const void* data);
  ~MassiveStarQueue() override;

  void UseServices(const Services& services) { services_ = services; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMassiveStarQueue>(registry, this, clearing);
  }
  // Placement: asks for the galaxy's massive-star list.
  void OnAttached() override { OpenFile(); }
  // Start check 1 waits for the list, then takes its records.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Stop check 1 releases the list and empties the records.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  // Leaves the frame pass, waits for the work posted to the queue and lets
  // the pending batches go.
  void OnDeactivated() override;

  // Keeps a batch (counted) until its records are taken, and joins the
  // frame pass.
  void PostBatch(MassiveStarBatch* batch);
  // The frame pass: the records of every finished batch, walking the
  // pending list in posting order, go to the stars and the batch is let go;
  // with none left the list is loaded and changed and the pass is left
  // (true).
  bool Update(float frameTime);
  size_t PendingBatches() const { return pending_.size(); }
  bool InFramePass() const;

  // The list's data has arrived: one record per list record (none when the
  // data does not read whole); loaded and changed either way.
  void OnListArrived(const uint8_t* data, size_t size);

  // IMassiveStarQueue.
  bool IsLoaded() const override { return loaded_; }
  const MassiveStarRecord* RecordsBegin() const override { return stars_.data(); }
  const MassiveStarRecord* RecordsEnd() const override { return stars_.data() + stars_.size(); }
  bool IsChanged() const override { return changed_; }
  void ClearChanged() override { changed_ = false; }
  void SetChanged() override { changed_ = true; }
  std::vector<MassiveStarRecord>& Stars() override { return stars_; }
  void SetLoaded(bool loaded) override { loaded_ = loaded; }

  const GalaxyResourceFile& File() const { return file_; }
  const std::string& LoadError() const { return loadError_; }
  JobQueue* Queue() const { return queue_; }

 private:
  void OpenFile();
  IGalaxy* Galaxy();

  Services services_;
  JobQueue* queue_ = nullptr;
  GalaxyResourceFile file_;
  std::vector<MassiveStarRecord> stars_;
  std::string loadError_;
  bool loaded_ = false;
  bool changed_ = false;
  std::vector<MassiveStarBatch*> pending_;

  SubscriberSlot frameSlot_;
  static const UpdatePass<MassiveStarQueue, &MassiveStarQueue::frameSlot_, float, &MassiveStarQueue::Update> kFramePass;
};
