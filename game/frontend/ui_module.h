// The UI module: RegisterUiModule acquires the UI's member-name table and
// registers the front end's classes in order, each under its class key
// with its pool capacity, the screen activities in the activity registry
// and the two UI components in the component registry. The classes of
// this library register themselves; those built above it (the screens)
// come from the maker the caller hands over. A row whose class has not
// been built yet gets a factory that creates nothing and says once
// "front-end class <name> not built". UnregisterUiModule removes every
// registration again, in the same order (no object of these classes may
// outlive it).
//
// The module table's thread (start-up and shutdown).
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "src/core/memory/fixed_pool.h"

struct UiModuleRow {
  const char* className;
  bool component;
  uint32_t classKey;
  uint32_t capacity;
};

// The rows in registration order (kUiModuleRowCount of them).
constexpr uint32_t kUiModuleRowCount = 35;
const UiModuleRow* UiModuleRows();

// One row's registration: a built class's type, or the stub of one not
// built.
class UiModuleRegistration {
 public:
  virtual ~UiModuleRegistration() = default;
  virtual bool IsRegistered() const = 0;
  virtual bool IsBuilt() const { return true; }
};

// The registration of a built class's type (an ActivityType or a
// ComponentType) on its row.
template <class Type>
class UiModuleTypeRegistration final : public UiModuleRegistration {
 public:
  explicit UiModuleTypeRegistration(const UiModuleRow& row)
      : type_(row.className, row.capacity, FixedPool::kUnlimitedBlocks, row.classKey) {}
  bool IsRegistered() const override { return type_.IsRegistered(); }

 private:
  Type type_;
};

template <class Type>
std::unique_ptr<UiModuleRegistration> MakeUiModuleRegistration(const UiModuleRow& row) {
  return std::unique_ptr<UiModuleRegistration>(new (std::nothrow) UiModuleTypeRegistration<Type>(row));
}

// The registration of the row's class when the caller's library builds it,
// else null.
using UiModuleClassMaker = std::unique_ptr<UiModuleRegistration> (*)(const UiModuleRow& row);

// False when a registration could not be made (the others stand).
bool RegisterUiModule(UiModuleClassMaker upperClasses = nullptr);
void UnregisterUiModule();
bool IsUiModuleRegistered();
// Whether the row's class is built (its factory creates objects); false
// while the module is not registered.
bool IsUiModuleClassBuilt(const char* className);
