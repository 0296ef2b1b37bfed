// Control groups: named sets of input-node definitions from the controls
// overlay, each run or stopped by prioritised requests.
//
// A request is a counted token for a group with a 64-bit request index:
// 2 x priority asks the group to run, 2 x priority + 1 asks it not to run.
// A group runs while the highest index among its live requests is even: a
// higher priority wins, at equal priority "do not run" wins, a group nobody
// asks for does not run. Releasing the last reference of a request
// withdraws it. Requests are kept in an ordered map by index (an index from
// data costs no more than its entry).
//
// A running group has an instance: an activity container holding the
// group's nodes, with the group's IControlGroupArbiter in its own registry
// so the nodes find it.
//
// Update thread only (the input manager's).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/activities/activity_container.h"
#include "engine/input/binding_arbiter.h"
#include "engine/input/control_group_item.h"
#include "src/core/text/string.h"

class ControlGroupEntry;

class ControlGroupRequest {
 public:
  void AddRef() { ++refs_; }
  // The last release withdraws the request.
  void Release();
  uint64_t Index() const { return index_; }
  bool AsksToRun() const { return (index_ & 1u) == 0; }
  // Null once the group table was emptied.
  ControlGroupEntry* Entry() const { return entry_; }

 private:
  friend class ControlGroupEntry;
  ControlGroupRequest(ControlGroupEntry* entry, uint64_t index) : entry_(entry), index_(index) {}
  ~ControlGroupRequest() = default;
  int32_t refs_ = 1;
  ControlGroupEntry* entry_;
  uint64_t index_;
};

// A counted handle to a request (null: no such group).
class ControlGroupRequestRef {
 public:
  ControlGroupRequestRef() = default;
  explicit ControlGroupRequestRef(ControlGroupRequest* request) : request_(request) {}  // adopts one reference
  ControlGroupRequestRef(const ControlGroupRequestRef& other) : request_(other.request_) {
    if (request_ != nullptr) request_->AddRef();
  }
  ControlGroupRequestRef(ControlGroupRequestRef&& other) noexcept : request_(other.request_) {
    other.request_ = nullptr;
  }
  ~ControlGroupRequestRef() { Reset(); }
  ControlGroupRequestRef& operator=(ControlGroupRequestRef other) noexcept {
    std::swap(request_, other.request_);
    return *this;
  }
  void Reset() {
    if (request_ != nullptr) request_->Release();
    request_ = nullptr;
  }
  ControlGroupRequest* Get() const { return request_; }
  explicit operator bool() const { return request_ != nullptr; }

 private:
  ControlGroupRequest* request_ = nullptr;
};

// A running group: its nodes' container and its arbiter.
class ControlGroupInstance final : public ActivityContainer, public IControlGroupArbiter {
 public:
  ControlGroupInstance(IActivityOwner* owner, uint32_t priority, IBindingArbiter* arbiter);
  ~ControlGroupInstance() override;

  // IControlGroupArbiter.
  uint32_t GetPriority() const override { return priority_; }
  void RegisterBinding(const KeyCombo& combo, BindingListener* listener) override;
  void UnregisterBinding(const KeyCombo& combo, BindingListener* listener) override;
  void CaptureDeviceClass(const CaptureKey* key) override;
  void ReleaseDeviceClass(const CaptureKey* key) override;

 private:
  uint32_t priority_;
  IBindingArbiter* arbiter_;
};

// One node definition of a group: its record and its size in words.
struct ControlGroupDefinition {
  const uint32_t* record;
  uint32_t words;
};

class ControlGroupEntry {
 public:
  explicit ControlGroupEntry(const oStringA& name) : name_(name) {}
  ~ControlGroupEntry();

  const oStringA& Name() const { return name_; }
  bool HasData() const { return hasData_; }
  uint32_t Priority() const { return priority_; }
  const std::vector<ControlGroupDefinition>& Definitions() const { return definitions_; }
  // Keeps the first data it is given.
  void SetData(uint32_t priority, std::vector<ControlGroupDefinition> definitions);

  // A new request (one reference for the caller).
  ControlGroupRequestRef Request(uint32_t priority, bool run);
  // The request rule.
  bool WantsToRun() const;
  uint32_t RequestCount() const;
  // Every request loses its group; the instance is released.
  void Detach();

  const std::shared_ptr<ControlGroupInstance>& Instance() const { return instance_; }
  void SetInstance(std::shared_ptr<ControlGroupInstance> instance) { instance_ = std::move(instance); }

 private:
  friend class ControlGroupRequest;
  void Withdraw(ControlGroupRequest* request);

  oStringA name_;
  bool hasData_ = false;
  uint32_t priority_ = 0;
  std::vector<ControlGroupDefinition> definitions_;
  std::map<uint64_t, std::set<ControlGroupRequest*>> requests_;
  std::shared_ptr<ControlGroupInstance> instance_;
};

// m_controlGroups: group name (case ignored) -> entry.
class ControlGroupTable {
 public:
  ControlGroupTable() = default;
  ~ControlGroupTable() { Clear(); }
  ControlGroupTable(const ControlGroupTable&) = delete;
  ControlGroupTable& operator=(const ControlGroupTable&) = delete;

  ControlGroupEntry* Find(const char* name) const;
  ControlGroupEntry* FindOrInsert(const char* name);
  bool IsEmpty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  // Every entry detaches its requests and releases its instance.
  void Clear();

  struct NoCaseHash {
    size_t operator()(const oStringA& s) const { return HashStringNoCase(s.Text()); }
  };
  struct NoCaseEqual {
    bool operator()(const oStringA& a, const oStringA& b) const { return oStringA::EqualsNoCase(a, b); }
  };
  using Map = std::unordered_map<oStringA, std::unique_ptr<ControlGroupEntry>, NoCaseHash, NoCaseEqual>;
  Map::const_iterator begin() const { return entries_.begin(); }
  Map::const_iterator end() const { return entries_.end(); }

 private:
  Map entries_;
};
