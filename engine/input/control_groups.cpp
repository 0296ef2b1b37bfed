/*
 * Keeps a table of named control groups and decides from live request tokens whether each should
 * run. Request files a token in the entry under its index, the token's last Release takes it out
 * again, and WantsToRun reads the highest index left. The instance of a running group passes its
 * nodes' bindings and captures on to the arbiter it was given. Entries and tokens hold raw
 * pointers to each other, so each side breaks the link before it goes.
 */
#include "engine/input/control_groups.h"

#include "engine/objects/interface_names.h"

// --- Requests ---------------------------------------------------------------------------

void ControlGroupRequest::Release() {
  if (--refs_ > 0) return;
  // entry_ is null once Detach has run, so a late release only frees the token.
  if (entry_ != nullptr) entry_->Withdraw(this);
  delete this;
}

// --- Instances --------------------------------------------------------------------------

ControlGroupInstance::ControlGroupInstance(IActivityOwner* owner, uint32_t priority, IBindingArbiter* arbiter)
    : ActivityContainer(owner), priority_(priority), arbiter_(arbiter) {
  Registry().Register(InterfaceIdFor<IControlGroupArbiter>(), static_cast<IControlGroupArbiter*>(this));
}

ControlGroupInstance::~ControlGroupInstance() {
  // The nodes go while the arbiter they unregister from is still there.
  StopAll();
  PollDestroying();
}

void ControlGroupInstance::RegisterBinding(const KeyCombo& combo, BindingListener* listener) {
  if (arbiter_ != nullptr) arbiter_->Register(combo, listener, priority_);
}

void ControlGroupInstance::UnregisterBinding(const KeyCombo& combo, BindingListener* listener) {
  if (arbiter_ != nullptr) arbiter_->Unregister(combo, listener);
}

void ControlGroupInstance::CaptureDeviceClass(const CaptureKey* key) {
  if (arbiter_ != nullptr) arbiter_->CaptureDeviceClass(key, priority_);
}

void ControlGroupInstance::ReleaseDeviceClass(const CaptureKey* key) {
  if (arbiter_ != nullptr) arbiter_->ReleaseDeviceClass(key);
}

// --- Entries ----------------------------------------------------------------------------

ControlGroupEntry::~ControlGroupEntry() { Detach(); }

void ControlGroupEntry::SetData(uint32_t priority, std::vector<ControlGroupDefinition> definitions) {
  if (hasData_) return;
  hasData_ = true;
  priority_ = priority;
  definitions_ = std::move(definitions);
}

ControlGroupRequestRef ControlGroupEntry::Request(uint32_t priority, bool run) {
  // Priority 3 gives index 6 to run and 7 not to run. Widening to 64 bits first keeps the doubling
  // from overflowing for large priorities.
  const uint64_t index = uint64_t{priority} * 2u + (run ? 0u : 1u);
  auto* request = new ControlGroupRequest(this, index);
  requests_[index].insert(request);
  return ControlGroupRequestRef(request);
}

void ControlGroupEntry::Withdraw(ControlGroupRequest* request) {
  auto it = requests_.find(request->Index());
  if (it == requests_.end()) return;
  it->second.erase(request);
  // An empty slot must not stay, or WantsToRun would read its index as a live request.
  if (it->second.empty()) requests_.erase(it);
}

bool ControlGroupEntry::WantsToRun() const {
  if (requests_.empty()) return false;
  // The map is ordered, so its last key is the highest. With 6 and 7 live, 7 is odd and the group
  // stops; a request with index 8 would make it run again.
  return (requests_.rbegin()->first & 1u) == 0;
}

uint32_t ControlGroupEntry::RequestCount() const {
  uint32_t n = 0;
  for (const auto& slot : requests_) n += static_cast<uint32_t>(slot.second.size());
  return n;
}

void ControlGroupEntry::Detach() {
  for (auto& slot : requests_) {
    // Handles may still hold these tokens after the entry is gone; the null entry_ keeps their
    // last Release from calling Withdraw on it.
    for (ControlGroupRequest* request : slot.second) request->entry_ = nullptr;
  }
  requests_.clear();
  instance_.reset();
}

// --- The table --------------------------------------------------------------------------

ControlGroupEntry* ControlGroupTable::Find(const char* name) const {
  auto it = entries_.find(oStringA(name != nullptr ? name : ""));
  return it != entries_.end() ? it->second.get() : nullptr;
}

ControlGroupEntry* ControlGroupTable::FindOrInsert(const char* name) {
  const oStringA key(name != nullptr ? name : "");
  auto it = entries_.find(key);
  if (it != entries_.end()) return it->second.get();
  auto entry = std::make_unique<ControlGroupEntry>(key);
  ControlGroupEntry* raw = entry.get();
  entries_.emplace(key, std::move(entry));
  return raw;
}

void ControlGroupTable::Clear() {
  for (auto& entry : entries_) entry.second->Detach();
  entries_.clear();
}
