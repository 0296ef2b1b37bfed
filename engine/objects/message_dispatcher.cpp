#include "engine/objects/message_dispatcher.h"

uint32_t MessageDispatcher::AddVariable(const oStringA& kind, const void* address, uint32_t bytes) {
  auto found = byAddress_.find(address);
  if (found != byAddress_.end()) return found->second;
  const uint32_t index = static_cast<uint32_t>(variables_.size());
  variables_.push_back({kind, address, bytes, false, nullptr});
  byAddress_.emplace(address, index);
  return index;
}

uint32_t MessageDispatcher::AddVariable(const ReplicatedValueType& type, void* address) {
  const uint32_t index = static_cast<uint32_t>(variables_.size());
  variables_.push_back({oStringA(type.TypeName()), address, (type.SizeInBits() + 7) / 8, false, &type});
  byAddress_.emplace(address, index);  // keeps an earlier registration
  return index;
}

int32_t MessageDispatcher::IndexOf(const void* address) const {
  auto found = byAddress_.find(address);
  return found != byAddress_.end() ? static_cast<int32_t>(found->second) : -1;
}

uint32_t MessageDispatcher::AddRemoteHandler(uint32_t method, RemoteHandler handler, void* target) {
  handlers_.push_back({method, handler, target});
  return static_cast<uint32_t>(handlers_.size() - 1);
}

bool MessageDispatcher::MarkChanged(const void* address) {
  auto found = byAddress_.find(address);
  if (found == byAddress_.end()) return false;
  variables_[found->second].changed = true;
  return true;
}

std::vector<uint32_t> MessageDispatcher::TakeChanges() {
  std::vector<uint32_t> changed;
  for (uint32_t i = 0; i < variables_.size(); ++i) {
    if (variables_[i].changed) {
      changed.push_back(i);
      variables_[i].changed = false;
    }
  }
  return changed;
}
