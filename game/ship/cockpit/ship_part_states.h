// ShipPartStatesComponent: the registry of an object's named parts and
// their counted on/off requests (IShipPartStates). Its reconcile pass (on
// GamePhaseHubH, order key 0) drives every settled part towards the level
// its requests give: the part's own highest active level when it is at
// least the registry's, else the registry's, else the part's default.
//
// Entries keep their index while the registry has parts: unregistering
// leaves a hole that the index forms treat like an index outside the
// entries; the array empties once the last part goes.
//
// Pool block 32. Game thread; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_part_states.h"
#include "src/core/app/subscriber_hub.h"

class ShipPartStatesComponent;

// A request while it lives: for the whole registry (index -1) or one part.
class ShipPartRequest {
 public:
  ShipPartRequest(ShipPartStatesComponent* owner, int32_t index, int32_t level)
      : owner_(owner), index_(index), level_(level) {}
  ~ShipPartRequest();
  ShipPartRequest(const ShipPartRequest&) = delete;
  ShipPartRequest& operator=(const ShipPartRequest&) = delete;

  int32_t Index() const { return index_; }
  int32_t Level() const { return level_; }

 private:
  friend class ShipPartStatesComponent;
  ShipPartStatesComponent* owner_;
  int32_t index_;
  int32_t level_;
};

class ShipPartStatesComponent final : public ComponentBase, public IShipPartStates {
 public:
  static constexpr const char* kClassName = "ShipPartStatesComponent";
  static constexpr uint32_t kPoolElements = 32;

  ShipPartStatesComponent(GameObject* owner, const void* data);
  ~ShipPartStatesComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // A part token for the named part; an unregistered name gives a token
  // for the whole registry.
  ShipPartRequestRef RequestByName(const char* name, int32_t level);

  // IShipPartStates.
  oSymbol GetPartStateName(int32_t index) const override;
  ShipPartRequestRef MakeRequest(int32_t level) override;
  ShipPartRequestRef MakePartRequest(int32_t index, int32_t level) override;
  GameObjectHandle GetPartHandle(int32_t index) const override;
  bool RegisterPart(ShipPartRecord* part) override;
  bool UnregisterPartByName(const char* name) override;
  bool UnregisterPart(ShipPartRecord* part) override;
  GameObjectHandle FindNearestHandle(const oMatrix44& transform, int32_t kind) const override;
  int32_t FindNearestIndex(const oMatrix44& transform, int32_t kind) const override;
  oStringA GetNearestPartName(const oMatrix44& transform, int32_t kind) const override;
  void RequestKindOff(int32_t kind, ShipPartRequestList& tokens) override;
  void RequestKindOn(int32_t kind, ShipPartRequestList& tokens) override;
  void DropPartRequests(ShipPartRecord* part) override;
  GameObjectHandle GetPartHandleByName(const char* name) const override;
  int32_t FindPartIndex(const char* name) const override;
  bool IsKindBusy(int32_t kind) override;
  bool IsPartBusyByName(const char* name) override;
  bool IsPartBusy(int32_t index) override;
  ShipPartRequestRef RequestPartOffByName(const char* name) override;
  ShipPartRequestRef RequestPartOff(int32_t index) override;
  ShipPartRequestRef RequestPartOnByName(const char* name) override;
  ShipPartRequestRef RequestPartOn(int32_t index) override;
  int32_t GetPartCount() const override;
  oStringA GetPartName(int32_t index) const override;
  std::shared_ptr<void> GetPartAttachment(int32_t index) const override;
  void SetPartAttachment(int32_t index, std::shared_ptr<void> object) override;
  void ClearPartAttachment(int32_t index) override;
  int32_t GetPartRequestedState(int32_t index) const override;

  // The reconcile pass.
  bool Reconcile(float dt);

  UpdateSlot slot_;

 private:
  friend class ShipPartRequest;
  using RequestSet = std::unordered_set<const ShipPartRequest*>;
  struct Entry {
    ShipPartRecord* part = nullptr;
    RequestSet requests[2];
  };

  // The live entry at the index; null (logged once) outside the entries.
  Entry* At(int32_t index) const;
  Entry* Named(const char* name) const;
  // The nearest entry of the kind; -1 when none qualifies.
  int32_t Nearest(const oMatrix44& transform, int32_t kind) const;
  ShipPartRequestRef NewToken(int32_t index, int32_t level);
  ShipPartRequestRef RequestPart(int32_t index, int32_t level);
  void RequestKind(int32_t kind, int32_t level, ShipPartRequestList& tokens);
  void Forget(const ShipPartRequest* token);
  bool IsBusy(Entry& entry);

  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<uint16_t, int32_t> byName_;
  RequestSet requests_[2];
  std::unordered_set<ShipPartRequest*> tokens_;
  mutable bool badIndexLogged_ = false;
  bool subscribed_ = false;
};
