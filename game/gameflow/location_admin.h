// LocationAdmin: the main component of a "LocationContainer" object, the
// object under which each location the client holds lives. It knows the
// location's place (a body address with a double frame), keeps the star
// system of that place loaded while the location exists (a counted hold
// that registers with the star-system manager), creates the location's
// shared objects by prototype name, at once or queued by object id, and
// carries the container state that the game flow sets and reads (4 after
// construction). It answers ISpaceLocationAdmin and, for the scene and the
// anchors, ILocationContainer (the current place is the location record).
//
// FixedLocationContainer: the passive implementation of the same interface
// for objects that only report a fixed place: every set place is kept in a
// list and its system requested; it creates nothing and its state is 4.
//
// Game thread: component hooks and interface calls. The hold and the
// requests are counted objects; the queue has no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"

class StarSystemSimulationRef;

class LocationAdmin final : public ComponentBase, public ISpaceLocationAdmin, public ILocationContainer {
 public:
  static constexpr const char* kClassName = "LocationAdmin";
  static constexpr uint32_t kClassKey = 0x55033847u;
  static constexpr int32_t kInitialState = 4;

  // One queued object: what CreateObject is handed when the queue is
  // emptied.
  struct QueuedObject {
    oStringA prototypeName;
    uint32_t bitCount = 0;
    std::vector<uint32_t> words;
    uint32_t a = 0;
    uint32_t b = 0;
  };

  LocationAdmin(GameObject* owner, const void* data);
  ~LocationAdmin() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The object-started hook: the system request for the location's address.
  void OnAttached() override;

  // ISpaceLocationAdmin.
  void SetLocation(const BodyFrameLocation& location) override;
  BodyFrameLocation GetLocation() const override { return location_; }
  GameObjectHandle CreateObject(uint64_t objectId, const char* prototypeName, const ObjectParamBits& params, uint32_t a,
                                uint32_t b) override;
  void QueueObject(uint64_t objectId, const char* prototypeName, const ObjectParamBits& params, uint32_t a,
                   uint32_t b) override;
  void CreateQueuedObjects() override;
  const SystemRequestRef* GetSystemRequest() const override { return &request_; }
  int32_t GetState() const override { return state_; }
  void SetState(int32_t state) override { state_ = state; }
  // The local player and its ship, while the ship is live.
  void GetPlayers(std::vector<LocationPlayerEntry>& out) const override;

  // ILocationContainer.
  BodyFrameLocation GetCurrentLocation() const override { return location_; }

  bool HoldsStarSystem() const { return hold_ != nullptr; }
  uint32_t QueuedCount() const { return queue_.Count(); }

 private:
  void RequestSystem();

  BodyFrameLocation location_;
  SystemRequestRef request_;
  std::shared_ptr<StarSystemSimulationRef> hold_;
  oHashMapU64<QueuedObject> queue_;
  int32_t state_ = kInitialState;
};

class FixedLocationContainer final : public ComponentBase, public ISpaceLocationAdmin, public ILocationContainer {
 public:
  static constexpr const char* kClassName = "FixedLocationContainer";
  static constexpr uint32_t kClassKey = 0x750E7825u;

  FixedLocationContainer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // ISpaceLocationAdmin.
  void SetLocation(const BodyFrameLocation& location) override;
  BodyFrameLocation GetLocation() const override { return location_; }
  GameObjectHandle CreateObject(uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override;
  const SystemRequestRef* GetSystemRequest() const override { return &request_; }
  uint32_t GetKindCode() const override { return 1; }
  int32_t GetState() const override { return LocationAdmin::kInitialState; }
  bool IsFixed() const override { return true; }

  // ILocationContainer.
  BodyFrameLocation GetCurrentLocation() const override { return location_; }

  const std::vector<BodyFrameLocation>& Records() const { return records_; }

 private:
  BodyFrameLocation location_;
  std::vector<BodyFrameLocation> records_;
  SystemRequestRef request_;
};
