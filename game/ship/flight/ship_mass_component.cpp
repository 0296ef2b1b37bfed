#include "game/ship/flight/ship_mass_component.h"

#include <new>

ShipMassComponent::ShipMassComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ShipMassComponent::~ShipMassComponent() {
  nodes_.clear();
  // Contributors may outlive the registry: their entries forget it, so that
  // letting go later does not reach back into a freed component.
  while (oHashMap<uint32_t, Node>::Node* node = entries_.First()) {
    Node value = node->value;
    entries_.Erase(node->key);
    if (value.entry != nullptr) value.entry->owner = nullptr;
    if (value.ticket == nullptr) delete value.entry;  // an entry without a ticket belongs to the map
    DropNode(value);
  }
}

void ShipMassComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipMass>(registry, this, clearing);
}

float ShipMassComponent::GetMass(int32_t mask) const {
  // The nodes in the map's walking order, taken again after any change, so
  // that the sum adds in the same order as a walk of the map would.
  if (nodesStale_) {
    nodes_.clear();
    for (const auto* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
      nodes_.push_back(node->value);
    }
    nodesStale_ = false;
  }
  float sum = 0.0f;
  for (const Node& node : nodes_) {
    const MassTicket* ticket = node.ticket;
    if (ticket == nullptr) {
      // No ticket could be made: the entry counts for as long as the map holds it.
      const MassEntry* entry = node.entry;
      if (entry != nullptr && (entry->categoryMask & mask) != 0) sum += entry->mass;
      continue;
    }
    // Reading calls out to nothing, so the node's own weak count keeps the
    // ticket for the read: no counts are taken.
    if (ticket->StrongCount() != 0) {
      const MassEntry* entry = ticket->Entry();
      if (entry != nullptr && (entry->categoryMask & mask) != 0) sum += entry->mass;
    }
  }
  return sum;
}

MassTicketRef ShipMassComponent::AddMassEntry(float mass, int32_t mask) {
  nodesStale_ = true;
  MassEntry* entry = new (std::nothrow) MassEntry{this, mask, nextId_, mass};
  if (entry == nullptr) return MassTicketRef();
  ++nextId_;
  MassTicket* ticket = MassTicket::Make(entry);
  auto* node = entries_.FindOrInsert(static_cast<uint32_t>(entry->id));
  if (node == nullptr) {
    // The map could not take it: the entry is the caller's alone.
    entry->owner = nullptr;
    if (ticket == nullptr) {
      delete entry;
      return MassTicketRef();
    }
    return MassTicketRef(ticket, entry);
  }
  if (ticket != nullptr) ticket->AddWeak();
  DropNode(node->value);
  node->value.ticket = ticket;
  node->value.entry = entry;
  return MassTicketRef(ticket, entry);
}

bool ShipMassComponent::RemoveMassEntry(int32_t id) {
  auto* node = entries_.Find(static_cast<uint32_t>(id));
  if (node == nullptr) return false;
  nodesStale_ = true;
  Node value = node->value;
  entries_.Erase(static_cast<uint32_t>(id));
  DropNode(value);
  return true;
}

void ShipMassComponent::DropNode(Node& node) {
  if (node.ticket != nullptr) node.ticket->ReleaseWeak();
  node.ticket = MassTicket::Empty();
  node.entry = nullptr;
}
