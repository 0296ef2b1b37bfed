/*
 * Turns a fixed table of front-end classes into factory registrations and takes them down again.
 * RegisterUiModule walks the rows, and Make finds each a registration: first among this library's
 * classes, then from the caller's maker, and last as a stub factory that creates nothing. The
 * results sit in one global vector whose pointer doubles as the registered flag, so the lookups
 * answer false before RegisterUiModule and after UnregisterUiModule. No lock guards that vector,
 * so the calls must stay on one thread.
 */
#include "game/frontend/ui_module.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/comms_panel_component.h"
#include "game/frontend/request_activities.h"
#include "game/frontend/user_interface_component.h"
#include "src/core/app/factory_registry.h"

namespace {

// The row order is the registration order, and a row's key is what its factory is registered
// under. Keep kUiModuleRowCount equal to the number of rows: a row too many does not compile, but
// a row too few leaves a zeroed one at the end, whose null className MakeOwn would pass to strcmp.
constexpr UiModuleRow kRows[kUiModuleRowCount] = {
    {"AudioOptionsScreenActivity", false, 0xc0d0ea50u, 20},
    {"BackButtonActivity", false, 0xde6f023fu, 20},
    {"BasicMenuActivity", false, 0x758e4309u, 20},
    {"MenuBackgroundActivity", false, 0x62d3cc67u, 20},
    {"CommsComponent", true, 0xfd68a7f6u, 20},
    {"ChatWindowActivity", false, 0x36439f4au, 20},
    {"ControlBindingsScreenActivity", false, 0x4228e141u, 20},
    {"DeathDialogBoxActivity", false, 0x6bdf8211u, 20},
    {"DebugOptionsScreenActivity", false, 0xbc0201e5u, 20},
    {"DialogBoxActivity", false, 0x97d0318bu, 20},
    {"DisconnectDialogBoxActivity", false, 0x78206cd5u, 20},
    {"GenericDialogBoxActivity", false, 0x7eb0ad48u, 20},
    {"GraphicOptionsScreenActivity", false, 0xa131277cu, 20},
    {"HelpActivity", false, 0xe3f7017bu, 20},
    {"KeepMovieLoadedActivity", false, 0x957330c0u, 20},
    {"LoadingSpinnerActivity", false, 0xefc406efu, 20},
    {"LocalisationOptionsScreenActivity", false, 0x5c1f8e00u, 20},
    {"MouseCursorActivity", false, 0xa610d179u, 20},
    {"MultiplayerOptionsActivity", false, 0x9c3f0216u, 20},
    {"MultiplayerStatisticsActivity", false, 0xd9dae795u, 20},
    {"PrivateGroupMenuActivity", false, 0xc852248fu, 20},
    {"ScenarioContextDialogBoxActivity", false, 0xa10edd44u, 20},
    {"ScenarioTextDisplayActivity", false, 0xa2504361u, 20},
    {"SetGenericParamActivity", false, 0xbc81898cu, 20},
    {"TextDisplayActivity", false, 0x04ce648du, 20},
    {"ReportPlayerActivity", false, 0x6c65fa3bu, 20},
    {"GoToReportPlayerActivity", false, 0x4bc24dd4u, 20},
    {"OculusDirectModeMessageActivity", false, 0x0e2b94f2u, 20},
    {"OculusWarningActivity", false, 0xbdec2963u, 20},
    {"UserInterfaceComponent", true, 0x2b947d08u, 1},
    {"VignetteActivity", false, 0x3028afb8u, 20},
    {"SuppressLocationRenderingActivity", false, 0xa5fd9caeu, 20},
    {"QuitDialogBoxActivity", false, 0x004fa8eeu, 1},
    {"CreditsActivity", false, 0xcba08620u, 20},
    {"DetectSettingsActivity", false, 0x66b614fcu, 20},
};

// exchange returns the previous value, so only the first caller sees false and logs, even when
// several threads ask at once. Each factory has its own flag, which gives one line per class and
// not one for the whole module.
void SayNotBuilt(const char* name, std::atomic<bool>& said) {
  if (!said.exchange(true)) ObjectLogFormat(0, "front-end class %s not built", name);
}

// The factory of an activity class that has not been built.
class UnbuiltActivityFactory final : public ActivityFactory {
 public:
  explicit UnbuiltActivityFactory(const UiModuleRow& row)
      : row_(row), registration_(gActivityFactoryRegistry, row.classKey, static_cast<ActivityFactory*>(this)) {}
  // The key is registered, yet the answer is null each time, so whoever creates by key must cope
  // with getting no object.
  Activity* Create(IActivityOwner*, const uint32_t*, uint32_t) override {
    SayNotBuilt(row_.className, said_);
    return nullptr;
  }
  void Destroy(Activity*) override {}
  const char* ClassName() const override { return row_.className; }
  bool IsRegistered() const { return registration_.IsRegistered(); }

 private:
  // Held by reference, so the row must outlive the factory; the rows of kRows do, being static.
  const UiModuleRow& row_;
  FactoryRegistration registration_;
  std::atomic<bool> said_{false};
};

// The factory of a component class that has not been built.
class UnbuiltComponentFactory final : public ClassDescriptor {
 public:
  explicit UnbuiltComponentFactory(const UiModuleRow& row)
      : row_(row), registration_(gComponentFactoryRegistry, row.classKey, static_cast<ClassDescriptor*>(this)) {}
  ComponentBase* Create(GameObject*, const void*) override {
    SayNotBuilt(row_.className, said_);
    return nullptr;
  }
  void Destroy(ComponentBase*) override {}
  const char* ClassName() const override { return row_.className; }
  // Create never makes an object, so there is no type or size to report and both answers are 0.
  int32_t ClassTypeId() const override { return 0; }
  uint32_t ObjectSize() const override { return 0; }
  bool IsRegistered() const { return registration_.IsRegistered(); }

 private:
  const UiModuleRow& row_;
  FactoryRegistration registration_;
  std::atomic<bool> said_{false};
};

// Lets either stub factory stand in the same list as the built classes. It holds the factory by
// value, so the factory and its registry entry live exactly as long as this object. IsBuilt must
// be overridden here because the base class answers true.
template <class Factory>
class StubRegistration final : public UiModuleRegistration {
 public:
  explicit StubRegistration(const UiModuleRow& row) : factory_(row) {}
  bool IsRegistered() const override { return factory_.IsRegistered(); }
  bool IsBuilt() const override { return false; }

 private:
  Factory factory_;
};

// One entry per table row, in table order. The registration is null when there was no memory for
// it, so readers test it before use.
struct Registered {
  const UiModuleRow* row;
  std::unique_ptr<UiModuleRegistration> registration;
};

// Null means not registered. RegisterUiModule sets it and UnregisterUiModule clears it again.
std::vector<Registered>* gRegistrations = nullptr;

// The classes of this library.
std::unique_ptr<UiModuleRegistration> MakeOwn(const UiModuleRow& row) {
  // These tests go by the table's class name, so a renamed row would no longer match here and
  // would fall through to the caller's maker or a stub.
  if (std::strcmp(row.className, UserInterfaceComponent::kClassName) == 0) {
    return MakeUiModuleRegistration<ComponentType<UserInterfaceComponent>>(row);
  }
  // The module table names the comms panel's class after its old name.
  if (row.component && row.classKey == CommsPanelComponent::kClassKey) {
    return MakeUiModuleRegistration<ComponentType<CommsPanelComponent>>(row);
  }
  if (std::strcmp(row.className, MenuBackgroundActivity::kClassName) == 0) {
    return MakeUiModuleRegistration<ActivityType<MenuBackgroundActivity>>(row);
  }
  if (std::strcmp(row.className, MouseCursorActivity::kClassName) == 0) {
    return MakeUiModuleRegistration<ActivityType<MouseCursorActivity>>(row);
  }
  if (std::strcmp(row.className, LoadingSpinnerActivity::kClassName) == 0) {
    return MakeUiModuleRegistration<ActivityType<LoadingSpinnerActivity>>(row);
  }
  // Null is no error here: it tells Make that the class does not belong to this library.
  return nullptr;
}

// This library's own class wins over the caller's maker, which is asked only about rows MakeOwn
// left open. The stub kind follows the row's component flag, since the two kinds register in
// different registries. The result is null only when allocating the stub fails.
std::unique_ptr<UiModuleRegistration> Make(const UiModuleRow& row, UiModuleClassMaker upperClasses) {
  std::unique_ptr<UiModuleRegistration> made = MakeOwn(row);
  if (made == nullptr && upperClasses != nullptr) made = upperClasses(row);
  if (made != nullptr) return made;
  if (row.component) {
    return std::unique_ptr<UiModuleRegistration>(new (std::nothrow) StubRegistration<UnbuiltComponentFactory>(row));
  }
  return std::unique_ptr<UiModuleRegistration>(new (std::nothrow) StubRegistration<UnbuiltActivityFactory>(row));
}

}  // namespace

const UiModuleRow* UiModuleRows() { return kRows; }

// Searches by the name in the table, so the comms panel is found as "CommsComponent". A stubbed
// class and an unknown name both give false.
bool IsUiModuleClassBuilt(const char* className) {
  if (className == nullptr || gRegistrations == nullptr) return false;
  for (const Registered& made : *gRegistrations) {
    if (std::strcmp(made.row->className, className) == 0) {
      return made.registration != nullptr && made.registration->IsBuilt();
    }
  }
  return false;
}

bool RegisterUiModule(UiModuleClassMaker upperClasses) {
  // A repeated call does nothing and answers true, whatever the first call answered, and the maker
  // it brings is ignored.
  if (gRegistrations != nullptr) return true;
  // The member names of movie data exist before any front-end class.
  bool all = UIFieldNameTable::Acquire();
  gRegistrations = new std::vector<Registered>();
  gRegistrations->reserve(kUiModuleRowCount);
  for (const UiModuleRow& row : kRows) {
    std::unique_ptr<UiModuleRegistration> made = Make(row, upperClasses);
    // A failed row only lowers the answer. The loop goes on and still stores the entry, so the
    // remaining classes get registered.
    if (made == nullptr || !made->IsRegistered()) all = false;
    gRegistrations->push_back({&row, std::move(made)});
  }
  return all;
}

void UnregisterUiModule() {
  if (gRegistrations == nullptr) return;
  // In registration order, each factory before its pool (the type's own
  // order).
  UIFieldNameTable::Release();
  // Reset one by one because a vector does not promise the order in which it destroys its
  // elements.
  for (Registered& made : *gRegistrations) made.registration.reset();
  delete gRegistrations;
  // Back to null, so a later RegisterUiModule builds everything anew.
  gRegistrations = nullptr;
}

bool IsUiModuleRegistered() { return gRegistrations != nullptr; }
