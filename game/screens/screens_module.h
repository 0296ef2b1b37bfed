// The front end's screens in the UI module: MakeScreenClass gives the
// registration of a row whose class this library builds (null for the
// others); RegisterScreensModule registers the UI module with them.
//
// The module table's thread (start-up and shutdown).
#pragma once

#include <memory>

#include "game/frontend/ui_module.h"

std::unique_ptr<UiModuleRegistration> MakeScreenClass(const UiModuleRow& row);
// RegisterUiModule with this library's classes.
bool RegisterScreensModule();
