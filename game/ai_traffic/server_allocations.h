// ServerShipAllocations: the traffic's ship allocations asked of the game
// servers through the server admin register's pre-allocations. A request
// (owner id, group, ship count, room left under the group's cap) becomes
// RequestPreallocation(owner id, group, ships, room, 0, not on the local
// machine, offline): offline it takes one of the register's local slots
// for the group, online the server admin answers it. Its answer is the
// allocation the population polls: pending (1) while the register's
// record waits, granted (2, with the granted id) or refused (0).
//
// The register's record stays held while its allocation is (the ship's
// creation record keeps it for the ship's life), so that the server's id
// is not given back before the ship goes; Update lets go of the records
// of allocations no longer held.
//
// A request of more ships than its room (or of none) is refused without
// asking, and a grant with id 0 is a refusal. A refusal is logged once per
// owner
// ("Traffic: the servers refused <n> ships of '<group>' for #<owner>",
// level 1).
//
// Without a register every request is refused (logged the same way).
//
// ServerShipAllocationsComponent ("ServerShipAllocations", no record) is
// the adapter on the object that holds the game servers' register (the
// client's root): it offers IShipAllocations over the register it finds
// through its object when asked, and runs Update in the frame-update pass
// while it is attached.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/ship_allocations.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class ServerShipAllocations final : public IShipAllocations {
 public:
  explicit ServerShipAllocations(ServerAdminRegister* admins) : admins_(admins) {}
  void SetRegister(ServerAdminRegister* admins) { admins_ = admins; }

  ServerAllocationRef RequestAllocation(uint64_t owner, const oStringA& group, uint32_t ships, uint32_t room,
                                        bool offline) override;

  // Once a frame: each waiting allocation takes its record's answer, and
  // the records of allocations no longer held go.
  void Update();

  // Requests waiting for the server's answer; records held for grants.
  uint32_t Waiting() const;
  uint32_t Held() const { return static_cast<uint32_t>(asked_.size()); }

 private:
  struct Asked {
    std::weak_ptr<ServerAllocation> allocation;
    ResourceRecordRef record;
    uint64_t owner = 0;
    oStringA group;
    uint32_t ships = 0;
    uint32_t room = 0;
    bool answered = false;
  };

  // The record's answer into the allocation; true once answered.
  bool Answer(Asked& asked, ServerAllocation& allocation);
  void Refused(uint64_t owner, const oStringA& group, uint32_t ships);

  ServerAdminRegister* admins_;
  std::vector<Asked> asked_;
  std::set<uint64_t> refusedOwners_;
};

class ServerShipAllocationsComponent final : public ComponentBase, public IShipAllocations {
 public:
  static constexpr const char* kClassName = "ServerShipAllocations";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolElements = 2;

  ServerShipAllocationsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ServerShipAllocationsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  ServerAllocationRef RequestAllocation(uint64_t owner, const oStringA& group, uint32_t ships, uint32_t room,
                                        bool offline) override;
  const ServerShipAllocations& Allocations() const { return allocations_; }

  bool FrameUpdate(float dt);

  SubscriberSlot frameSlot_;
  static const UpdatePass<ServerShipAllocationsComponent, &ServerShipAllocationsComponent::frameSlot_, float,
                          &ServerShipAllocationsComponent::FrameUpdate>
      kFramePass;

 private:
  ServerShipAllocations allocations_{nullptr};
  bool subscribed_ = false;
};
