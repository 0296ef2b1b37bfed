#include "game/screens/screens_module.h"

#include <cstring>

#include "engine/activities/activity_type.h"
#include "game/screens/menu_screens.h"

namespace {

template <class T>
bool Is(const UiModuleRow& row) {
  return std::strcmp(row.className, T::kClassName) == 0;
}

}  // namespace

std::unique_ptr<UiModuleRegistration> MakeScreenClass(const UiModuleRow& row) {
  if (Is<BasicMenuActivity>(row)) return MakeUiModuleRegistration<ActivityType<BasicMenuActivity>>(row);
  if (Is<CreditsActivity>(row)) return MakeUiModuleRegistration<ActivityType<CreditsActivity>>(row);
  return nullptr;
}

bool RegisterScreensModule() { return RegisterUiModule(&MakeScreenClass); }
