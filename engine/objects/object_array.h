// ObjectArray: helpers over arrays of object handles. Any thread that owns
// the array.
#pragma once

#include <algorithm>

#include "engine/replication/game_object_handle.h"

namespace ObjectArray {
// Removes every element equal to handle, keeping the order; answers the new
// end.
template <class Iterator>
Iterator RemoveHandle(Iterator begin, Iterator end, const GameObjectHandle& handle) {
  return std::remove(begin, end, handle);
}
}  // namespace ObjectArray
