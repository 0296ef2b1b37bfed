// The replicated value type of a docking controller's entrance ticket
// queues, "oDeque<uint32,oAllocator>": the element count in the bit
// stream's compact form, then every ticket from head to tail as 32 bits.
// A read replaces the queue's contents completely. A count that the bits
// left cannot hold, or above kMaxTickets, is refused before any room is
// reserved (reported to the stream's sink, and logged once) and leaves the
// queue as it was. Snapshots compare the contents from the head. Game
// thread, like every replicated variable.
#pragma once

#include <cstdint>

#include "engine/replication/replicated_variable.h"
#include "src/core/containers/deque.h"

using TicketQueue = oDeque<uint32_t>;

inline constexpr uint32_t kMaxTickets = 1024;

ReplRef<ReplicatedVariable> MakeReplicatedVariable(TicketQueue* member);
