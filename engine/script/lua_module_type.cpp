#include "engine/script/lua_module_type.h"

#include <mutex>

#include "src/core/platform/engine_assert.h"

namespace {

std::mutex gRegistrationLock;
LuaModuleType* gRegistration = nullptr;
int32_t gRegistrationCount = 0;

}  // namespace

LuaModuleType* LuaModuleType::Acquire() {
  std::lock_guard<std::mutex> guard(gRegistrationLock);
  if (gRegistrationCount++ == 0) {
    gRegistration = new LuaModuleType();
  }
  return gRegistration;
}

void LuaModuleType::Release() {
  // Under the lock, so a registration made by the next Acquire never meets
  // the old one in the type map.
  std::lock_guard<std::mutex> guard(gRegistrationLock);
  ENGINE_ASSERT(gRegistrationCount > 0);
  if (--gRegistrationCount == 0) {
    delete gRegistration;
    gRegistration = nullptr;
  }
}
