// What the script fuzz targets share: an allocator capped at 16 MB of live
// blocks (beyond it an allocation fails, as a script's memory limit would)
// and a count hook that ends a run whose instruction budget is spent.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"

namespace script_fuzz {

struct Budget {
  size_t used = 0;
};

inline void* CappedAlloc(lua_State*, void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* budget = static_cast<Budget*>(ud);
  const size_t old = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    budget->used -= old;
    return nullptr;
  }
  if (budget->used - old + newSize > (16u << 20)) return nullptr;
  void* result = std::realloc(block, newSize);
  if (result != nullptr) budget->used = budget->used - old + newSize;
  return result;
}

inline void StopHook(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

}  // namespace script_fuzz
