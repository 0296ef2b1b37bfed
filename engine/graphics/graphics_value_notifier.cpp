/*
 * Holds one value and passes each change of it on to the registered listeners. The lists hold bare
 * pointers and own nothing, so a listener must be removed before it is destroyed.
 */
#include "engine/graphics/graphics_value_notifier.h"

#include <algorithm>

void GraphicsValueNotifier::AddListener(uint32_t list, IGraphicsValueListener* listener) {
  if (list >= kLists || listener == nullptr) return;
  std::vector<IGraphicsValueListener*>& listeners = lists_[list];
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

void GraphicsValueNotifier::RemoveListener(uint32_t list, IGraphicsValueListener* listener) {
  if (list >= kLists) return;
  std::vector<IGraphicsValueListener*>& listeners = lists_[list];
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void GraphicsValueNotifier::SetValue(uint32_t value) {
  if (value == value_) return;
  // Stored before anyone is told, so a listener that calls Value() already gets the new value.
  value_ = value;
  for (std::vector<IGraphicsValueListener*>& listeners : lists_) {
    // A copy is walked: a listener may add or remove listeners.
    const std::vector<IGraphicsValueListener*> told = listeners;
    for (IGraphicsValueListener* listener : told) {
      // The copy may still name a listener removed during this round, perhaps already destroyed,
      // so the live list decides whether it is called.
      if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) listener->OnGraphicsValue(value);
    }
  }
}
