#include "game/ship/flight/ship_mass_component.h"

#include <new>

ShipMassComponent::ShipMassComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ShipMassComponent::~ShipMassComponent() {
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
  float sum = 0.0f;
  for (const auto* node = entries_.First(); node != nullptr; node = entries_.Next(node)) {
    MassTicket* ticket = node->value.ticket;
    if (ticket == nullptr) {
      // No ticket could be made: the entry counts for as long as the map holds it.
      const MassEntry* entry = node->value.entry;
      if (entry != nullptr && (entry->categoryMask & mask) != 0) sum += entry->mass;
      continue;
    }
    ticket->AddWeak();
    if (ticket->StrongCount() != 0) {
      ticket->AddStrong();
      const MassEntry* entry = ticket->Entry();
      if (entry != nullptr && (entry->categoryMask & mask) != 0) sum += entry->mass;
      ticket->ReleaseStrong();
    }
    ticket->ReleaseWeak();
  }
  return sum;
}

MassTicketRef ShipMassComponent::AddMassEntry(float mass, int32_t mask) {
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
