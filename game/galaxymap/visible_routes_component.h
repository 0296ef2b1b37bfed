// VisibleRoutesComponent: turns the galaxy's visible-routes file into routes
// the map shows: chains of star systems, either listed system by system in
// the file (direct definitions) or found by the route search through the
// listed systems. The file is asked for when the map object is placed; its
// definitions arrive once it has loaded. The update pass then prepares one
// definition a frame (a searched one takes a few frames) and leaves once all
// are handled. The map's view reads the routes, their count and the jump
// ranges through IVisibleRoutes.
//
// The description block holds four words: two the map keeps, then jump
// range B and jump range A (floats, light years). A block shorter than that
// reads as ranges of 0.
//
// Threads: hooks, checks and the pass on the game thread; the searches run
// as jobs of the galaxy's queue and are only polled. A file whose data does
// not read whole gives no definitions (LoadError says why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "game/galaxymap/visible_route_database.h"
#include "src/core/app/subscriber_hub.h"

class RouteSearch;
class TrackedObject;

class IVisibleRoutes {
 public:
  static constexpr const char* kInterfaceName = "IVisibleRoutes";
  using Route = std::vector<SystemRequestRef>;
  // Every definition handled and the file loaded.
  virtual bool IsReady() const = 0;
  virtual const std::vector<Route>& Routes() const = 0;
  virtual void GetStats(uint32_t* routes, uint32_t* failedSearches, float* jumpRangeB, float* jumpRangeA) const = 0;

 protected:
  ~IVisibleRoutes() = default;
};

class VisibleRoutesComponent final : public ComponentBase, public IVisibleRoutes {
 public:
  static constexpr const char* kClassName = "VisibleRoutesComponent";
  static constexpr uint32_t kClassKey = 0x40DB8B97u;
  static constexpr const char* kFileName = "VisibleRoutes/VisibleRoutes";
  static constexpr const char* kItemName = "VisibleRoutes:vrl";
  // The route search's kind masks (every kind below 32; 32 to 43 and 46).
  static constexpr uint32_t kKindMaskLow = 0xFFFFFFFFu;
  static constexpr uint32_t kKindMaskHigh = 0x4FFFu;

  enum State : uint32_t { kTakeNext = 0, kResolve = 1, kSearching = 2, kDone = 3 };

  VisibleRoutesComponent(GameObject* owner, const void* data);
  ~VisibleRoutesComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IVisibleRoutes>(registry, this, clearing);
  }
  // Placement: asks for the routes file of the galaxy.
  void OnAttached() override;
  // Start check 1 waits for the file; start check 2 for ISystemAccess and
  // IGalacticRegion's naming, then joins the update pass.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Stop check 1 releases the file and its definitions.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  // Drops the planner, the routes and the scratch systems; leaves the pass.
  void OnDeactivated() override;

  // The file's items have arrived: its definitions are taken in file order
  // (none when the data does not read whole) and the file counts as loaded.
  void OnItemsArrived(const uint8_t* data, size_t size);

  // IVisibleRoutes.
  bool IsReady() const override { return state_ == kDone && loaded_; }
  const std::vector<Route>& Routes() const override { return routes_; }
  void GetStats(uint32_t* routes, uint32_t* failedSearches, float* jumpRangeB, float* jumpRangeA) const override;

  // The pass's update (true leaves it).
  bool Update(float frameTime);

  uint32_t BuildState() const { return state_; }
  size_t Definitions() const { return definitions_.size(); }
  const std::string& LoadError() const { return loadError_; }
  bool InPass() const;
  const GalaxyResourceFile& File() const { return file_; }

 private:
  void OpenFile();
  void AppendRoute(const std::vector<SystemRequestRef>& systems);

  SubscriberSlot slot_;
  static const UpdatePass<VisibleRoutesComponent, &VisibleRoutesComponent::slot_, float,
                          &VisibleRoutesComponent::Update>
      kPass;

  GalaxyResourceFile file_;
  std::vector<VisibleRouteDefinition> definitions_;
  std::string loadError_;
  bool loaded_ = false;
  float jumpRangeA_ = 0.0f;
  float jumpRangeB_ = 0.0f;
  uint32_t state_ = kTakeNext;
  size_t next_ = 0;
  uint32_t failed_ = 0;
  std::vector<SystemRequestRef> scratch_;
  std::unique_ptr<RouteSearch> planner_;
  TrackedObject* queueHolder_ = nullptr;
  std::vector<Route> routes_;
};
