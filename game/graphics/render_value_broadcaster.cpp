/*
 * Keeps one integer and passes each change of it to two lists of registered callbacks. SetValue
 * works from copies of the lists but checks the live ones before each call, which lets callbacks
 * add and remove entries during a round. The lists hold plain pointers and own nothing, so a
 * callback has to be removed before it is destroyed.
 */
#include "game/graphics/render_value_broadcaster.h"

#include <algorithm>
#include <cstring>

namespace render_value_detail {

// Removes the first match without shifting the rest, at the cost of order: taking a from a, b, c
// leaves c, b.
void RemoveBySwap(std::vector<IRenderValueCallback*>& list, IRenderValueCallback* callback) {
  const auto found = std::find(list.begin(), list.end(), callback);
  if (found == list.end()) return;
  *found = list.back();
  list.pop_back();
}

bool Contains(const std::vector<IRenderValueCallback*>& list, IRenderValueCallback* callback) {
  return std::find(list.begin(), list.end(), callback) != list.end();
}

}  // namespace render_value_detail

RenderValueBroadcaster::RenderValueBroadcaster(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void RenderValueBroadcaster::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRenderValue>(registry, this, clearing);
}

bool RenderValueBroadcaster::ReadinessPhase1(ReadinessReporter&) {
  // A block shorter than four bytes is ignored and the value stays as it was. The value is set
  // directly, so no callback hears of it.
  if (Data() != nullptr && DataBytes() >= sizeof(int32_t)) std::memcpy(&value_, Data(), sizeof(int32_t));
  return true;
}

bool RenderValueBroadcaster::ReadinessPhase3(ReadinessReporter& reporter) {
  // The lists are reported one at a time: infrastructure callbacks are named once the other list
  // is empty.
  if (!callbacks_.empty()) return reporter.AppendArrayWait("m_callbacks", callbacks_);
  if (!infrastructureCallbacks_.empty()) {
    return reporter.AppendArrayWait("m_infrastructureCallbacks", infrastructureCallbacks_);
  }
  return true;
}

void RenderValueBroadcaster::SetValue(int32_t value) {
  if (value == value_) return;
  // Stored before the calls, so a callback that asks GetValue already sees the new value.
  value_ = value;
  const std::vector<IRenderValueCallback*> infrastructure = infrastructureCallbacks_;
  const std::vector<IRenderValueCallback*> others = callbacks_;
  for (IRenderValueCallback* c : infrastructure) {
    if (render_value_detail::Contains(infrastructureCallbacks_, c)) c->OnRenderValue(value);
  }
  for (IRenderValueCallback* c : others) {
    if (render_value_detail::Contains(callbacks_, c)) c->OnRenderValue(value);
  }
}

void RenderValueBroadcaster::AddInfrastructureCallback(IRenderValueCallback* callback) {
  // Duplicates are kept: a callback added twice is called twice per change and needs two removals.
  if (callback != nullptr) infrastructureCallbacks_.push_back(callback);
}

void RenderValueBroadcaster::RemoveInfrastructureCallback(IRenderValueCallback* callback) {
  render_value_detail::RemoveBySwap(infrastructureCallbacks_, callback);
}

void RenderValueBroadcaster::AddCallback(IRenderValueCallback* callback) {
  if (callback != nullptr) callbacks_.push_back(callback);
}

void RenderValueBroadcaster::RemoveCallback(IRenderValueCallback* callback) {
  render_value_detail::RemoveBySwap(callbacks_, callback);
}
