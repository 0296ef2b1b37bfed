// The UI module: RegisterUiModule acquires the UI's member-name table and
// registers the front end's classes in order, each under its class key
// with its pool capacity, the screen activities in the activity registry
// and the two UI components in the component registry. A row whose class
// has not been built yet gets a factory that creates nothing and says once
// "front-end class <name> not built". UnregisterUiModule removes every
// registration again, in the same order (no object of these classes may
// outlive it).
//
// The module table's thread (start-up and shutdown).
#pragma once

#include <cstdint>

struct UiModuleRow {
  const char* className;
  bool component;
  uint32_t classKey;
  uint32_t capacity;
};

// The rows in registration order (kUiModuleRowCount of them).
constexpr uint32_t kUiModuleRowCount = 35;
const UiModuleRow* UiModuleRows();

// False when a registration could not be made (the others stand).
bool RegisterUiModule();
void UnregisterUiModule();
bool IsUiModuleRegistered();
// Whether the row's class is built (its factory creates objects).
bool IsUiModuleClassBuilt(const char* className);
