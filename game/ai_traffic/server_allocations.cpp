/*
 * Turns ship requests into shared allocation objects whose state the caller polls, and keeps the
 * register's record beside each. RequestAllocation takes an answer at once if there is one;
 * otherwise Update tries again through the same Answer. The list refers to allocations weakly, so
 * the last holder letting go is what allows the record to be released. The component supplies the
 * register at each request and drives Update from its frame subscription.
 */
#include "game/ai_traffic/server_allocations.h"

#include <algorithm>

#include "engine/replication/object_log.h"

ServerAllocationRef ServerShipAllocations::RequestAllocation(uint64_t owner, const oStringA& group, uint32_t ships,
                                                             uint32_t room, bool offline) {
  auto allocation = std::make_shared<ServerAllocation>();
  ResourceRecordRef record;
  // A request for 3 ships with room for 2 leaves the record null and falls into the refusal below.
  if (admins_ != nullptr && ships != 0 && ships <= room) {
    record = admins_->RequestPreallocation(owner, group, ships, room, 0, false, offline);
  }
  if (record == nullptr || record->state == ResourceRecord::kFailed) {
    allocation->state = 0;
    Refused(owner, group, ships);
    return allocation;
  }
  Asked asked;
  asked.allocation = allocation;
  asked.record = std::move(record);
  asked.owner = owner;
  asked.group = group;
  asked.ships = ships;
  asked.room = room;
  asked.answered = Answer(asked, *allocation);
  // Answer may already have refused, and a refusal needs no record, so only pending and granted
  // requests are listed.
  if (allocation->state != 0) asked_.push_back(std::move(asked));
  return allocation;
}

bool ServerShipAllocations::Answer(Asked& asked, ServerAllocation& allocation) {
  const ResourceRecord& record = *asked.record;
  // The allocation is left untouched, so Update asks again on its next pass.
  if (record.state == ResourceRecord::kRequested) return false;
  if (record.state == ResourceRecord::kGranted && record.grantedId != 0) {
    allocation.grantedId = record.grantedId;
    allocation.state = 2;
  } else {
    allocation.state = 0;
    Refused(asked.owner, asked.group, asked.ships);
  }
  return true;
}

void ServerShipAllocations::Update() {
  for (Asked& asked : asked_) {
    // The lock keeps the allocation alive while Answer writes to it; an expired entry is left for
    // the erase below.
    const std::shared_ptr<ServerAllocation> allocation = asked.allocation.lock();
    if (allocation == nullptr || asked.answered) continue;
    asked.answered = Answer(asked, *allocation);
  }
  // A refused allocation holds nothing; a granted one its record while
  // the allocation is held.
  asked_.erase(std::remove_if(asked_.begin(), asked_.end(),
                              [](const Asked& asked) {
                                const std::shared_ptr<ServerAllocation> allocation = asked.allocation.lock();
                                return allocation == nullptr || (asked.answered && allocation->state == 0);
                              }),
               asked_.end());
}

uint32_t ServerShipAllocations::Waiting() const {
  return static_cast<uint32_t>(
      std::count_if(asked_.begin(), asked_.end(), [](const Asked& asked) { return !asked.answered; }));
}

void ServerShipAllocations::Refused(uint64_t owner, const oStringA& group, uint32_t ships) {
  // The insert fails for an owner already in the set, so later refusals for that owner stay
  // silent, even for another group.
  if (!refusedOwners_.insert(owner).second) return;
  ObjectLogFormat(1, "Traffic: the servers refused %u ships of '%s' for #%016llx", ships, group.Text(),
                  static_cast<unsigned long long>(owner));
}

const UpdatePass<ServerShipAllocationsComponent, &ServerShipAllocationsComponent::frameSlot_, float,
                 &ServerShipAllocationsComponent::FrameUpdate>
    ServerShipAllocationsComponent::kFramePass;

ServerShipAllocationsComponent::~ServerShipAllocationsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
}

void ServerShipAllocationsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipAllocations>(registry, this, clearing);
}

void ServerShipAllocationsComponent::OnAttached() {
  // A repeated attach must not subscribe the slot again; the flag also tells the destructor
  // whether there is a subscription to undo.
  if (subscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
  subscribed_ = true;
}

ServerAllocationRef ServerShipAllocationsComponent::RequestAllocation(uint64_t owner, const oStringA& group,
                                                                      uint32_t ships, uint32_t room, bool offline) {
  // Looked up at each request, so a register that appears or changes later is picked up. Entries
  // already listed go on with their own records.
  allocations_.SetRegister(LookupInterface<ServerAdminRegister>());
  return allocations_.RequestAllocation(owner, group, ships, room, offline);
}

bool ServerShipAllocationsComponent::FrameUpdate(float) {
  allocations_.Update();
  return false;
}
