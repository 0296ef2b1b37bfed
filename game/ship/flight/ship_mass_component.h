// ShipMassComponent: the ship's registry of mass contributions (IShipMass).
// Entries are keyed by ids counted from 3000; each map node holds a weak
// count of its entry's ticket, so an entry whose contributor let go adds
// nothing and leaves the map as soon as its last strong reference goes. No
// update, no readiness waits, no replicated state: every machine keeps its
// own registry from its own contributors. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_mass.h"
#include "src/core/containers/hash_map.h"

class ShipMassComponent final : public ComponentBase, public IShipMass {
 public:
  static constexpr const char* kClassName = "ShipMassComponent";
  static constexpr uint32_t kClassKey = 0xAAB9E340u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr int32_t kFirstEntryId = 3000;

  ShipMassComponent(GameObject* owner, const void* data);
  ~ShipMassComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  float GetMass(int32_t mask) const override;
  MassTicketRef AddMassEntry(float mass, int32_t mask) override;
  bool RemoveMassEntry(int32_t id) override;

  uint32_t EntryCount() const { return entries_.Count(); }
  int32_t NextId() const { return nextId_; }

 private:
  struct Node {
    MassTicket* ticket = MassTicket::Empty();
    MassEntry* entry = nullptr;
  };
  static void DropNode(Node& node);

  oHashMap<uint32_t, Node> entries_;
  // GetMass's copy of the map's nodes in walking order; taken again when
  // an entry is added or removed.
  mutable std::vector<Node> nodes_;
  mutable bool nodesStale_ = true;
  int32_t nextId_ = kFirstEntryId;
};
