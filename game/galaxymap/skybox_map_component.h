// SkyboxMapComponent: the map object's IKilnstarSkyboxMap. Given a centre
// in the galaxy it gathers, over frames and within 1000 us a call, the sky
// seen from there: the named objects of the galaxy's settings, then the
// stars and black holes of its own octree's cells (dim stars from near
// cells only, bright ones from far away), each dimmed and reddened by
// extinction and sorted nearest first into eight direction octants of at
// most 12500 records. It also resolves the outline sets (lines between
// named stars) the map draws.
//
// Two passes: the frame-update pass (joined at enable and by every move of
// the centre, left when the sky is complete) runs the outline sets, the
// named objects and the sky's state machine; the frame-end pass (joined by
// start check 2, left once done) requests the named systems.
//
// The description block: a header {sky enabled, position count} followed by
// that many 24-byte positions in the description's frame, moved into map
// coordinates on attach. A block too short for its header reads as sky
// disabled with no positions; a count the block does not hold gives no
// positions.
//
// Without an owner (a tool's sky) the services come from a finder it is
// given (UseServices) instead of the owner's interfaces. Without a job
// queue provider among them the octree's cells are generated on a queue of
// the component's own ("SkyboxMap"), made on the job system.
//
// Threads: the hooks and checks on the game thread, the passes on their
// hubs' threads; the octant lists and the octree query change only under
// the recursive lock, which readers take through Lock and Unlock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/skybox_sky_rules.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/one_queue_provider.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

struct SkyOctant {
  oVector4 signs;  // the octant's sign per axis (-1 or 1)
  std::vector<skybox_sky::SkyRecord> records;
};

// The head of the component's description block.
struct SkyboxMapDescription {
  uint32_t skyEnabled;
  uint32_t positionCount;
  // SkyboxMapPosition entries follow.
};

class SkyboxMapComponent final : public ComponentBase, public IKilnstarSkyboxMap {
 public:
  static constexpr const char* kClassName = "SkyboxMapComponent";
  static constexpr uint32_t kClassKey = 0x407BAC0Du;
  static constexpr float kOffsetX = 49985.0f, kOffsetY = 40985.0f, kOffsetZ = 24105.0f;
  static constexpr uint32_t kNamedObjectBuckets = 9001;
  static constexpr uint32_t kShownIdBuckets = 17;
  static constexpr uint32_t kShownIdBucketsAfterMove = 8009;
  static constexpr int64_t kBudgetMicroseconds = 1000;
  static constexpr float kSameCentre = 1.1920929e-7f;
  static constexpr float kNoMagnitude = 40.0f;
  static constexpr float kRampStart = 1.3f, kRampDistance = 1500.0f, kRampLength = 2000.0f;
  // The queue the octree's cells are generated on when no job queue
  // provider is found.
  static constexpr const char* kOwnQueueName = "SkyboxMap";
  static constexpr uint32_t kOwnQueueEntries = 1024;

  enum State : uint32_t { kIdle = 0, kNamedObjects = 1, kOctreeQuery = 2, kOctreeStars = 3, kSort = 4 };

  // A named object as the sky keeps it.
  struct NamedObject {
    oStringA name;
    int32_t starId = -1;
    skybox_map::SkySource source{};
  };

  SkyboxMapComponent(GameObject* owner, const void* data);
  ~SkyboxMapComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKilnstarSkyboxMap>(registry, this, clearing);
  }
  // Copies the description's positions into map coordinates.
  void OnAttached() override;
  // Waits for ISystemAccess and the octree; joins the frame-end pass.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Stop check 1 sets stopping; stop check 2 stops the octree and passes.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  // Joins the frame-update pass and asks for the outline sets' systems.
  void OnActivated() override;
  // Stops the octree, leaves both passes and empties everything.
  void OnDeactivated() override;

  // Looks its services up in `services` (kept; null: the owner's again).
  void UseServices(const ServiceFinder* services) { services_ = services; }

  // IKilnstarSkyboxMap.
  void SetCentre(const oVector4& position, bool force) override;
  const SkyOctant* Octants() const override { return octants_; }
  bool IsSkyComplete() const override { return skyComplete_; }
  bool AreNamesResolved() const override { return namesResolved_; }
  const SkyboxMapPosition* PositionsBegin() const override { return positions_.data(); }
  const SkyboxMapPosition* PositionsEnd() const override { return positions_.data() + positions_.size(); }
  bool IsStopping() const override { return stopping_; }
  GalaxyOctree* Octree() override { return octree_.get(); }
  void SetClientFlag(bool on) override {
    if (!stopping_) clientFlag_ = on;
  }
  bool ClientFlag() const override { return clientFlag_ && !stopping_; }
  void GetBasis(oVector4 out[3]) const override;
  void SetBasis(const oVector4 basis[3]) override;
  float ColourMix() const override { return skybox_map::kColourMix; }
  void Lock() override { lock_.Lock(); }
  void Unlock() override { lock_.Unlock(); }

  // The passes' updates (true leaves the pass).
  bool Update(float frameTime);
  bool FrameEndUpdate(float frameTime);

  // Read access for the map and the tests.
  bool SkyEnabled() const { return skyEnabled_; }
  uint32_t UpdateState() const { return state_; }
  const float* QueryRadii() const { return radii_; }
  const std::vector<SkyOutlineSet>& OutlineSets() const { return readyOutlines_; }
  const std::vector<SkyOutlineSet>& ReadyOutlineSets() const override { return readyOutlines_; }
  size_t PendingOutlineSets() const { return pendingOutlines_.size(); }
  const std::unordered_map<std::string, NamedObject>& NamedObjects() const { return namedObjects_; }
  size_t NamedSystemRequests() const { return namedSystems_.size(); }
  // The label of a record (empty for records without one); under the lock.
  const oStringA& Label(const skybox_sky::SkyRecord& record) const;
  // The unit direction of a named object state 1 showed; false when none.
  // Under the lock.
  bool LabelDirection(const char* name, oVector4* out) const;
  bool InFramePass() const;
  bool InFrameEndPass() const;

 private:
  struct PendingPair {
    SystemRequestRef first, second;
  };
  struct PendingOutlineSet {
    uint32_t setId = 0;
    std::vector<PendingPair> pairs;
  };
  using Clock = std::chrono::steady_clock;

  const ServiceFinder* services_ = nullptr;
  static bool OverBudget(Clock::time_point start);
  void* Find(InterfaceId id) const { return services_ != nullptr ? services_->FindNewest(id) : LookupInterface(id); }
  template <class I>
  I* Find() const {
    return static_cast<I*>(Find(InterfaceIdFor<I>()));
  }
  bool MakeOctree();
  void StopOctree();
  void JoinFramePass();
  void LeavePasses();
  void ApplyQuery();
  bool UpdateOutlineSets();
  // False while the named systems are still being requested.
  bool BuildNamedObjects();
  bool RunNamedObjects(Clock::time_point start);
  bool RunOctreeStars(Clock::time_point start);
  void AddRecord(uint32_t octant, const skybox_sky::SkyRecord& record);
  bool SourceOf(const SystemRequestRef& request, const oVector4& position, skybox_map::SkySource* out,
                int32_t* starId) const;

  SubscriberSlot frameSlot_;
  SubscriberSlot frameEndSlot_;
  static const UpdatePass<SkyboxMapComponent, &SkyboxMapComponent::frameSlot_, float, &SkyboxMapComponent::Update>
      kFramePass;
  static const UpdatePass<SkyboxMapComponent, &SkyboxMapComponent::frameEndSlot_, float,
                          &SkyboxMapComponent::FrameEndUpdate>
      kFrameEndPass;

  oCriticalSection lock_;
  std::unique_ptr<OneQueueProvider> ownQueues_;
  std::unique_ptr<GalaxyOctree> octree_;
  SkyOctant octants_[8];
  std::vector<SkyboxMapPosition> positions_;
  std::vector<oStringA> labels_;                               // record label - 1
  std::unordered_map<std::string, NamedObject> namedObjects_;  // lower-case names
  std::unordered_map<std::string, NamedObject>::const_iterator namedWalk_;
  std::unordered_map<std::string, oVector4> labelDirections_;
  std::unordered_set<int32_t> shownIds_;
  std::unordered_map<uint32_t, SystemRequestRef> namedSystems_;
  size_t namedSystemPosition_ = 0;
  std::vector<PendingOutlineSet> pendingOutlines_;
  std::vector<SkyOutlineSet> readyOutlines_;
  oVector4 centre_;
  float radii_[8] = {};
  bool queryApplied_ = false;
  size_t nodeWalk_ = 0;
  size_t entryWalk_ = 0;
  oVector4 basis_[3];
  bool skyEnabled_ = false;
  bool skyComplete_ = false;
  bool namesResolved_ = false;
  bool clientFlag_ = false;
  bool stopping_ = false;
  bool namedPending_ = true;
  bool hasCentre_ = false;
  uint32_t state_ = kIdle;
};
