#include "engine/replication/net_object_record.h"

#include <algorithm>
#include <cinttypes>

#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "src/core/platform/scoped_lock.h"

AdvancingObject::~AdvancingObject() {
  if (inList_ && context_ != nullptr) context_->LinkAdvancing(this, false);
}

void AdvancingObject::SetAdvancingLink(bool advancing) {
  if (context_ != nullptr) context_->LinkAdvancing(this, advancing);
}

// Only records derive from CountedRecord.
void CountedRecord::FreeLoose() { delete static_cast<NetObjectRecord*>(this); }

NetObjectRecord::NetObjectRecord(oNetObjectContext* context, ObjectId id) : AdvancingObject(context), id_(id) {}

NetObjectRecord::~NetObjectRecord() {
  ResetForReuse();
  SetAdvancingLink(false);
}

NetObjectRecord* NetObjectRecord::TopLevel() { return parent_.IsSet() ? parent_.Record() : this; }

bool NetObjectRecord::HasLocalAuthority() const {
  return parent_.IsSet() ? parent_.Record()->authorityLocal_ : authorityLocal_;
}

bool NetObjectRecord::HasSubsidiaries() const {
  oScopedLock<oSpinLock> guard(subsidiaryLock_);
  return !subsidiaries_.empty();
}

std::vector<GameObjectHandle> NetObjectRecord::CollectSubsidiaries() const {
  oScopedLock<oSpinLock> guard(subsidiaryLock_);
  return subsidiaries_;
}

void NetObjectRecord::Advance(float seconds) {
  (void)seconds;
  bool more = false;
  if (!parent_.IsSet() && lifeState_ == kReadyToGoLive) {
    TryGoLive();
    more = lifeState_ == kReadyToGoLive;
  }
  SetAdvancingLink(more);
}

void NetObjectRecord::AttachObject(oNetObject* object) {
  incarnation_ = NextIncarnation(incarnation_);
  object_ = object;
  lifeState_ = kConstructing;
}

void NetObjectRecord::SetAssigningVariables() {
  if (lifeState_ == kConstructing) lifeState_ = kAssigningVariables;
}

void NetObjectRecord::SetAwaitingReadyToGoLive() {
  if (lifeState_ < kConstructing || lifeState_ >= kAwaitingReadyToGoLive) return;
  lifeState_ = kAwaitingReadyToGoLive;
  if (parent_.IsSet()) {
    NetObjectRecord* parent = parent_.Record();
    oScopedLock<oSpinLock> guard(parent->subsidiaryLock_);
    if (parent->subsidiariesNotAwaiting_ > 0) --parent->subsidiariesNotAwaiting_;
  }
}

void NetObjectRecord::ReportReady() {
  if (lifeState_ != kAwaitingReadyToGoLive) return;
  lifeState_ = kReadyToGoLive;
  TryGoLive();
  if (!parent_.IsSet() && lifeState_ == kReadyToGoLive) SetAdvancingLink(true);
}

void NetObjectRecord::ReportLive() {
  if (lifeState_ != kGoingLive) return;
  lifeState_ = kLive;
  SetAdvancingLink(false);
}

void NetObjectRecord::SetGoLiveFlag(bool value) {
  if (goLiveFlag_ != 0 && lifeState_ != kConstructing && lifeState_ != kAssigningVariables) return;
  goLiveFlag_ = value ? 1 : 0;
  if (value) TryGoLive();
}

namespace {
void GoLiveOne(oNetObject* object) {
  if (object != nullptr) object->GoLiveNow();
}
}  // namespace

void NetObjectRecord::TryGoLive() {
  NetObjectRecord* record = this;
  for (;;) {
    if (record->goLiveFlag_ == 0 || record->lifeState_ != kReadyToGoLive) return;
    if (record->parent_.IsSet()) {
      NetObjectRecord* parent = record->parent_.Record();
      if (parent->lifeState_ > kReadyToGoLive) {
        record->lifeState_ = kGoingLive;
        GoLiveOne(record->object_);
        return;
      }
      record = parent;
      continue;
    }
    // Top level: every subsidiary must be ready with its flag.
    std::vector<GameObjectHandle> subsidiaries = record->CollectSubsidiaries();
    for (const GameObjectHandle& handle : subsidiaries) {
      const NetObjectRecord* sub = handle.Record();
      if (sub->lifeState_ < kReadyToGoLive || (sub->lifeState_ == kReadyToGoLive && sub->goLiveFlag_ == 0)) return;
    }
    // The states change before any object's go-live runs, so that the
    // relatives go live in one step.
    std::vector<NetObjectRecord*> going;
    for (const GameObjectHandle& handle : subsidiaries) {
      NetObjectRecord* sub = handle.Record();
      if (sub->lifeState_ == kReadyToGoLive) {
        sub->lifeState_ = kGoingLive;
        going.push_back(sub);
      }
    }
    record->lifeState_ = kGoingLive;
    for (NetObjectRecord* sub : going) GoLiveOne(sub->object_);
    GoLiveOne(record->object_);
    return;
  }
}

void NetObjectRecord::KillObject(int32_t reason) {
  if (lifeState_ == kDying || lifeState_ == kNoObject) return;
  ObjectLogWrite(2, oStringA("KillObject ") + Describe());
  DetachSubsidiaries();
  lifeState_ = kDying;
  if (object_ != nullptr) {
    object_->Kill(reason);
  } else {
    ResetForReuse();
  }
}

uint32_t NetObjectRecord::ResetForReuse() {
  const uint32_t old = incarnation_;
  SetAdvancingLink(false);
  roleThird_ = 1;
  roleOther_ = 1;
  lifeState_ = kNoObject;
  claimState_ = kAuthStatic;
  stateTimer_ = 0.0f;
  claimDelay_ = 0.0f;
  authorityLocal_ = false;
  goLiveFlag_ = 0;
  DetachSubsidiaries();
  if (object_ != nullptr) {
    object_ = nullptr;
    incarnation_ = NextIncarnation(incarnation_);
  }
  return old;
}

void NetObjectRecord::SetParent(const GameObjectHandle& handle) {
  if (!handle.IsSet() || handle == parent_) return;
  NetObjectRecord* parent = handle.Record();
  if (parent->parent_.IsSet()) parent = parent->parent_.Record();
  // Records whose context has ended take no parent: nothing would ever
  // break the link, and the two would hold each other forever.
  if (parent == this || parent->context_ != context_ || context_ == nullptr) {
    ObjectLogFormat(0, "SetParent of %s refused: %s", GetDebugName().Text(),
                    parent == this                 ? "a record cannot be its own parent"
                    : parent->context_ != context_ ? "the parent belongs to another context"
                                                   : "the context has ended");
    return;
  }
  if (parent_.Record() == parent) return;
  // A record moving from one parent to another leaves the first one's set.
  if (parent_.IsSet()) DetachSubsidiaries();
  parent_ = GameObjectHandle(parent);
  authorityLocal_ = false;
  oScopedLock<oSpinLock> guard(parent->subsidiaryLock_);
  GameObjectHandle self(this);
  auto at = std::lower_bound(parent->subsidiaries_.begin(), parent->subsidiaries_.end(), self);
  parent->subsidiaries_.insert(at, self);
  if (lifeState_ < kAwaitingReadyToGoLive) ++parent->subsidiariesNotAwaiting_;
}

void NetObjectRecord::DetachSubsidiaries() {
  if (!parent_.IsSet()) {
    std::vector<GameObjectHandle> detached;
    {
      oScopedLock<oSpinLock> guard(subsidiaryLock_);
      detached.swap(subsidiaries_);
      subsidiariesNotAwaiting_ = 0;
    }
    for (GameObjectHandle& handle : detached) {
      NetObjectRecord* sub = handle.Record();
      sub->authorityLocal_ = authorityLocal_;
      sub->parent_.Release();
    }
    return;
  }
  NetObjectRecord* parent = parent_.Record();
  authorityLocal_ = parent->authorityLocal_;
  GameObjectHandle keep = parent_;
  {
    oScopedLock<oSpinLock> guard(parent->subsidiaryLock_);
    auto& set = parent->subsidiaries_;
    for (auto it = set.begin(); it != set.end(); ++it) {
      if (it->Record() == this) {
        set.erase(it);
        break;
      }
    }
    if (lifeState_ < kAwaitingReadyToGoLive && parent->subsidiariesNotAwaiting_ > 0) {
      --parent->subsidiariesNotAwaiting_;
    }
  }
  parent_.Release();
  parent->TryGoLive();
}

const char* NetObjectRecord::LifeStateName(int32_t state) {
  static const char* const kNames[] = {
      "Dying",         "NoObject",  "Constructing", "AssigningVariables", "FinaliseVariables", "AwaitingReadyToGoLive",
      "ReadyToGoLive", "GoingLive", "Live"};
  return state >= 0 && state <= 8 ? kNames[state] : "unknown state";
}

const char* NetObjectRecord::ClaimStateName(int32_t state) {
  static const char* const kNames[] = {"AuthStatic", "TxAuthEnsureTarget", "TxAuthWaitTargetPrimed"};
  return state >= 0 && state <= 2 ? kNames[state] : "unknown claim state";
}

oStringA NetObjectRecord::GetDebugName() const {
  if (object_ != nullptr && object_->GetFactory() != nullptr) {
    return oStringA::FromFormat("%s_0x%016" PRIx64, object_->GetFactory()->TypeName().Text(), id_);
  }
  return oStringA::FromFormat("NoObject_0x%08x%08x", HighWordOf(id_), LowWordOf(id_));
}

oStringA NetObjectRecord::Describe() const {
  const char* kind = "unknown state";
  oStringA typeName;
  if (lifeState_ == kNoObject) {
    kind = "[no object]";
  } else if (lifeState_ == kConstructing) {
    kind = "[type known by caller]";
  } else if (lifeState_ >= kAssigningVariables && lifeState_ <= kLive) {
    typeName = object_ != nullptr && object_->GetFactory() != nullptr ? object_->GetFactory()->TypeName()
                                                                      : oStringA("unknown state");
    kind = typeName.Text();
  }
  return oStringA::FromFormat("%s 0x%016" PRIx64 " State=%s", kind, id_, GetStateText().Text());
}

oStringA NetObjectRecord::GetStateText() const {
  oStringA text(LifeStateName(lifeState_));
  const NetObjectRecord* top = parent_.IsSet() ? parent_.Record() : this;
  if (top->claimState_ != kAuthStatic) {
    text.AppendChar('(');
    text.AppendCString(ClaimStateName(top->claimState_));
    text.AppendChar(')');
  }
  return text;
}

oStringA NetObjectRecord::GetIdText() const {
  return oStringA::FromFormat("%08x%08x", HighWordOf(id_), LowWordOf(id_));
}
