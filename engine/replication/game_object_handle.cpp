/*
 * Lets callers use a reference to a replicated object without testing it first. Queries pass
 * through to the record, or answer a fixed default when the handle is empty; actions on an empty
 * handle do nothing. A set handle can still have no object, because the record and its object are
 * separate, so GetObject may be null on either account.
 */
#include "engine/replication/game_object_handle.h"

#include <atomic>

#include "engine/replication/net_object.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"

namespace {

// An operation that needs a set handle was asked of an empty one: the empty
// result is answered and the first such call of each operation is logged.
void ReportEmptyHandle(std::atomic<bool>& reported, const char* operation) {
  // exchange hands the old value to exactly one first caller, even with several threads. Relaxed
  // order is enough because the flag guards no other data.
  if (!reported.exchange(true, std::memory_order_relaxed)) {
    ObjectLogFormat(0, "GameObjectHandle::%s called on an empty handle", operation);
  }
}
// One flag per operation, so a report about one does not silence the other.
std::atomic<bool> gReportedSetGoLiveFlag{false};
std::atomic<bool> gReportedGetHandleCount{false};

}  // namespace

GameObjectHandle::GameObjectHandle(NetObjectRecord* record) : record_(record) {
  if (record_ != nullptr) record_->AddHandle();
}

// The cast is unchecked and relies on record_ pointing to a NetObjectRecord, the type the
// constructor takes.
NetObjectRecord* GameObjectHandle::Record() const { return static_cast<NetObjectRecord*>(record_); }

// Empty handles sort before all set ones and are equal to each other, which keeps the order valid
// for sorted containers. Set handles compare by id, not by address.
bool GameObjectHandle::operator<(const GameObjectHandle& other) const {
  if (record_ == nullptr) return other.record_ != nullptr;
  if (other.record_ == nullptr) return false;
  return Record()->Id() < other.Record()->Id();
}

// Agrees with operator<: an empty handle is at or below everything, and a set one is never at or
// below an empty one.
bool GameObjectHandle::LessOrEqual(const GameObjectHandle& other) const {
  if (record_ == nullptr) return true;
  if (other.record_ == nullptr) return false;
  return Record()->Id() <= other.Record()->Id();
}

int32_t GameObjectHandle::GetState() const { return record_ ? Record()->LifeState() : NetObjectRecord::kNoObject; }
// The record must still have a context; a late enough life state alone does not count.
bool GameObjectHandle::IsGoingLiveOrLater() const {
  return record_ != nullptr && Record()->Context() != nullptr &&
         Record()->LifeState() > NetObjectRecord::kFinaliseVariables;
}
bool GameObjectHandle::IsLive() const {
  return record_ != nullptr && Record()->Context() != nullptr && Record()->LifeState() == NetObjectRecord::kLive;
}
// An empty handle counts as local only, so a false answer also means there is a record.
bool GameObjectHandle::IsNullOrLocalOnly() const { return record_ == nullptr || IsLocalOnlyId(Record()->Id()); }
oNetObject* GameObjectHandle::GetObject() const { return record_ ? Record()->Object() : nullptr; }
oNetObjectContext* GameObjectHandle::GetContextLink() const { return record_ ? Record()->Context() : nullptr; }
bool GameObjectHandle::GetGoLiveFlag() const { return record_ != nullptr && Record()->GoLiveFlag(); }

void GameObjectHandle::SetGoLiveFlag(bool value) const {
  if (record_ == nullptr) {
    ReportEmptyHandle(gReportedSetGoLiveFlag, "SetGoLiveFlag");
    return;
  }
  Record()->SetGoLiveFlag(value);
}

bool GameObjectHandle::HasLocalAuthority() const { return record_ != nullptr && Record()->HasLocalAuthority(); }
oStringA GameObjectHandle::GetDebugName() const { return record_ ? Record()->GetDebugName() : oStringA("NoObject"); }
oStringA GameObjectHandle::GetName() const { return record_ ? Record()->Describe() : oStringA("NoObject"); }
oStringA GameObjectHandle::GetIdText() const { return record_ ? Record()->GetIdText() : oStringA("0-NULL-0"); }

// Unlike SetGoLiveFlag, an empty handle is passed over here without a log entry.
void GameObjectHandle::KillObject(int32_t reason) const {
  if (record_ != nullptr) Record()->KillObject(reason);
}

void GameObjectHandle::SetParent(const GameObjectHandle& parent) const {
  if (record_ != nullptr) Record()->SetParent(parent);
}

uint32_t GameObjectHandle::GetIncarnation() const { return record_ ? Record()->Incarnation() : 0; }

uint32_t GameObjectHandle::GetHandleCount() const {
  if (record_ == nullptr) {
    ReportEmptyHandle(gReportedGetHandleCount, "GetHandleCount");
    return 0;
  }
  return record_->HandleCount();
}

bool GameObjectHandle::HasSubsidiaries() const { return record_ != nullptr && Record()->HasSubsidiaries(); }

std::vector<GameObjectHandle> GameObjectHandle::CollectSubsidiaries() const {
  return record_ ? Record()->CollectSubsidiaries() : std::vector<GameObjectHandle>();
}

// Asks the object and not the record, so a set handle whose record has no object also answers
// null.
void* GameObjectHandle::QueryInterface(InterfaceId id) const {
  oNetObject* object = GetObject();
  return object != nullptr ? object->QueryInterface(id) : nullptr;
}
