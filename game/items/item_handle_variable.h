// The replicated value type "ItemHandle": an item handle member travels as
// its item key (32 bits, 0xFFFFFFFF for none) and is read back through the
// item database the stream reaches (ItemHandle::ReadKey). A key that names
// no item reads as the empty handle.
//
// Game thread, like every replicated variable.
#pragma once

#include "engine/replication/replicated_variable.h"
#include "game/interfaces/item_database.h"

ReplRef<ReplicatedVariable> MakeReplicatedVariable(ItemHandle* member);
