/*
 * Loads two floats from the data block, hands their addresses to the message dispatcher, and
 * reports later writes as changes. The setters only store and raise the flag;
 * GatherChangesAsAuthority turns that flag into change marks, so several writes between two
 * gatherings cost one round of marking.
 */
#include "game/ai_groups/replicated_scalar_pair.h"

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"

bool ReplicatedScalarPair::GetOwnerFlag() const { return GetOwner() != nullptr && GetOwner()->IsActive(); }

// There is no comparison with the old value: writing the same number again still raises the flag.
void ReplicatedScalarPair::SetFirst(float value) {
  first_ = value;
  dirty_ = true;
}

void ReplicatedScalarPair::SetSecond(float value) {
  second_ = value;
  dirty_ = true;
}

void ReplicatedScalarPair::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IScalarPairRead>(registry, this, clearing);
  RegisterInterface<IScalarPairWrite>(registry, this, clearing);
}

void ReplicatedScalarPair::RegisterVariables(MessageDispatcher& dispatcher) {
  const auto* data = static_cast<const ScalarPairData*>(Data());
  if (data != nullptr && DataBytes() >= sizeof(ScalarPairData)) {
    first_ = data->first;
    second_ = data->second;
  } else {
    ObjectLogFormat(0, "ReplicatedScalarPair '%s': the block is shorter than its 16 bytes", Name().Text());
  }
  // The dispatcher gets member addresses, and GatherChangesAsAuthority must pass the same ones to
  // name a variable.
  dispatcher.AddVariable(&first_);
  dispatcher.AddVariable(&second_);
}

void ReplicatedScalarPair::GatherChangesAsAuthority() {
  if (!dirty_) return;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    dispatcher->MarkChanged(&first_);
    dispatcher->MarkChanged(&second_);
  }
  dirty_ = false;
}
