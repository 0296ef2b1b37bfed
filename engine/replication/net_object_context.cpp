#include "engine/replication/net_object_context.h"

#include <algorithm>
#include <cinttypes>
#include <functional>

#include "engine/replication/object_log.h"
#include "src/core/platform/scoped_lock.h"

namespace {

// The head of the advance list and the cursor of a walk: entries that do
// nothing.
class AdvanceMarker final : public AdvancingObject {
 public:
  AdvanceMarker() : AdvancingObject(nullptr) {}
  void Advance(float) override {}
  void AddReference() override {}
  void ReleaseReference() override {}
};

}  // namespace

oNetObjectContext::oNetObjectContext() {
  head_ = new AdvanceMarker;
  head_->next_ = head_->previous_ = head_;
  head_->inList_ = true;
  registry_.Register(oNetObject::ContextInterfaceId(), this);
  idProvider_.RequestBlock();
}

oNetObjectContext::~oNetObjectContext() {
  // A parent and its subsidiaries hold handles to each other; at shutdown
  // the links go, so records no one else holds are deleted too.
  std::vector<GameObjectHandle> held;
  {
    oScopedLock<oSpinLock> guard(lock_);
    for (auto& entry : records_) held.emplace_back(entry.second);
    for (NetObjectRecord* record : setAside_) held.emplace_back(record);
  }
  for (GameObjectHandle& handle : held) {
    if (!handle.Record()->Parent().IsSet()) handle.Record()->DetachSubsidiaries();
  }
  held.clear();
  std::vector<NetObjectRecord*> doomed;
  for (;;) {
    doomed.clear();
    CollectSweep(doomed, true);
    if (doomed.empty()) break;
    for (NetObjectRecord* record : doomed) delete record;
  }
  // Records still held stay with their holders; they no longer advance.
  {
    oScopedLock<oSpinLock> guard(advanceLock_);
    for (AdvancingObject* entry = head_->next_; entry != head_;) {
      AdvancingObject* next = entry->next_;
      entry->inList_ = false;
      entry->next_ = entry->previous_ = nullptr;
      entry->context_ = nullptr;
      entry = next;
    }
    head_->next_ = head_->previous_ = head_;
  }
  // They are cut loose: the release of the last handle deletes each one.
  // The count taken here keeps a handle released on another thread in the
  // meantime from finding the record unmarked at 0.
  std::vector<NetObjectRecord*> loose;
  {
    oScopedLock<oSpinLock> guard(lock_);
    for (auto& entry : records_) loose.push_back(entry.second);
    loose.insert(loose.end(), setAside_.begin(), setAside_.end());
    records_.clear();
    setAside_.clear();
  }
  for (NetObjectRecord* record : loose) {
    record->AddHandle();
    record->context_ = nullptr;
    record->MarkLoose();
    record->ReleaseHandle();
  }
  delete head_;
}

InterfaceId oNetObjectContext::TypeId() const { return oNetObject::ContextInterfaceId(); }

GameObjectHandle oNetObjectContext::FindOrCreateRecord(ObjectId id, bool cloneIfDying) {
  if (id == 0) return GameObjectHandle();
  oScopedLock<oSpinLock> guard(lock_);
  auto found = records_.find(id);
  if (found != records_.end()) {
    NetObjectRecord* record = found->second;
    if (!cloneIfDying || record->LifeState() != NetObjectRecord::kDying) return GameObjectHandle(record);
    records_.erase(found);
    setAside_.insert(record);
    ObjectLogFormat(0, "Cloning dying object #%016" PRIx64, id);
  }
  NetObjectRecord* record = new NetObjectRecord(this, id);
  records_.emplace(id, record);
  return GameObjectHandle(record);
}

GameObjectHandle oNetObjectContext::FindRecord(ObjectId id) {
  oScopedLock<oSpinLock> guard(lock_);
  auto found = records_.find(id);
  return found != records_.end() ? GameObjectHandle(found->second) : GameObjectHandle();
}

void oNetObjectContext::CollectSweep(std::vector<NetObjectRecord*>& doomed, bool logSetAside) {
  oScopedLock<oSpinLock> guard(lock_);
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second->HandleCount() == 0) {
      doomed.push_back(it->second);
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = setAside_.begin(); it != setAside_.end();) {
    NetObjectRecord* record = *it;
    if (record->HandleCount() == 0) {
      if (logSetAside) {
        ObjectLogFormat(0, "Deleting original dying object after clone  #%016" PRIx64, record->Id());
      }
      record->ClearId();
      doomed.push_back(record);
      it = setAside_.erase(it);
    } else {
      ++it;
    }
  }
}

void oNetObjectContext::Update(float seconds) {
  // 1. Sweep.
  std::vector<NetObjectRecord*> doomed;
  CollectSweep(doomed, true);
  for (NetObjectRecord* record : doomed) delete record;
  // 2. Index marks.
  {
    oScopedLock<oCriticalSection> guard(indexLock_);
    std::fill(indexMarks_.begin(), indexMarks_.end(), 0);
  }
  // 3. Id provider.
  idProvider_.Update();
  // 4. Advance list, walked once behind a cursor so entries may leave or
  // join during the walk.
  AdvanceMarker cursor;
  {
    oScopedLock<oSpinLock> guard(advanceLock_);
    cursor.next_ = head_->next_;
    cursor.previous_ = head_;
    head_->next_->previous_ = &cursor;
    head_->next_ = &cursor;
    cursor.inList_ = true;
  }
  for (;;) {
    AdvancingObject* entry;
    {
      oScopedLock<oSpinLock> guard(advanceLock_);
      entry = cursor.next_;
      if (entry == head_) {
        cursor.previous_->next_ = cursor.next_;
        cursor.next_->previous_ = cursor.previous_;
        cursor.inList_ = false;
        break;
      }
      // Step the cursor past the entry.
      cursor.previous_->next_ = entry;
      entry->previous_ = cursor.previous_;
      cursor.next_ = entry->next_;
      entry->next_->previous_ = &cursor;
      entry->next_ = &cursor;
      cursor.previous_ = entry;
      entry->AddReference();
    }
    entry->Advance(seconds);
    entry->ReleaseReference();
  }
}

void oNetObjectContext::LinkAdvancing(AdvancingObject* entry, bool advancing) {
  oScopedLock<oSpinLock> guard(advanceLock_);
  if (entry->inList_ == advancing) return;
  if (advancing) {
    entry->previous_ = head_->previous_;
    entry->next_ = head_;
    head_->previous_->next_ = entry;
    head_->previous_ = entry;
  } else {
    entry->previous_->next_ = entry->next_;
    entry->next_->previous_ = entry->previous_;
    entry->next_ = entry->previous_ = nullptr;
  }
  entry->inList_ = advancing;
}

uint32_t oNetObjectContext::AcquireObjectIndex() {
  oScopedLock<oCriticalSection> guard(indexLock_);
  if (!releasedIndices_.empty()) {
    std::pop_heap(releasedIndices_.begin(), releasedIndices_.end(), std::greater<uint32_t>());
    const uint32_t index = releasedIndices_.back();
    releasedIndices_.pop_back();
    return index;
  }
  const uint32_t index = nextIndex_++;
  if (index / 64 >= indexMarks_.size()) indexMarks_.resize(index / 64 + 1, 0);
  return index;
}

void oNetObjectContext::ReleaseObjectIndex(uint32_t index) {
  oScopedLock<oCriticalSection> guard(indexLock_);
  releasedIndices_.push_back(index);
  std::push_heap(releasedIndices_.begin(), releasedIndices_.end(), std::greater<uint32_t>());
}

void oNetObjectContext::MarkObjectIndex(uint32_t index) {
  oScopedLock<oCriticalSection> guard(indexLock_);
  if (index / 64 < indexMarks_.size()) indexMarks_[index / 64] |= static_cast<uint64_t>(1) << (index % 64);
}

bool oNetObjectContext::IsObjectIndexMarked(uint32_t index) {
  oScopedLock<oCriticalSection> guard(indexLock_);
  return index / 64 < indexMarks_.size() && (indexMarks_[index / 64] >> (index % 64)) & 1;
}

uint32_t oNetObjectContext::AddFactory(oNetObject::Factory* factory) {
  factories_.push_back(factory);
  factoryNames_[factory->TypeName().Text()] = factory;
  return static_cast<uint32_t>(factories_.size() - 1);
}

void oNetObjectContext::RemoveFactory(oNetObject::Factory* factory) {
  if (factory->Index() < factories_.size() && factories_[factory->Index()] == factory) {
    factories_[factory->Index()] = nullptr;
  }
  auto named = factoryNames_.find(factory->TypeName().Text());
  if (named != factoryNames_.end() && named->second == factory) factoryNames_.erase(named);
}

oNetObject::Factory* oNetObjectContext::FactoryAt(uint32_t index) const {
  return index < factories_.size() ? factories_[index] : nullptr;
}

oNetObject::Factory* oNetObjectContext::FindFactory(const oStringA& typeName) const {
  auto named = factoryNames_.find(typeName.Text());
  return named != factoryNames_.end() ? named->second : nullptr;
}

uint32_t oNetObjectContext::RecordCount() {
  oScopedLock<oSpinLock> guard(lock_);
  return static_cast<uint32_t>(records_.size());
}

uint32_t oNetObjectContext::SetAsideCount() {
  oScopedLock<oSpinLock> guard(lock_);
  return static_cast<uint32_t>(setAside_.size());
}
