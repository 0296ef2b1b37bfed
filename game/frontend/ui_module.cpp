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
#include "game/frontend/request_activities.h"
#include "game/frontend/user_interface_component.h"
#include "src/core/app/factory_registry.h"

namespace {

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

void SayNotBuilt(const char* name, std::atomic<bool>& said) {
  if (!said.exchange(true)) ObjectLogFormat(0, "front-end class %s not built", name);
}

// The factory of an activity class that has not been built.
class UnbuiltActivityFactory final : public ActivityFactory {
 public:
  explicit UnbuiltActivityFactory(const UiModuleRow& row)
      : row_(row), registration_(gActivityFactoryRegistry, row.classKey, static_cast<ActivityFactory*>(this)) {}
  Activity* Create(IActivityOwner*, const uint32_t*, uint32_t) override {
    SayNotBuilt(row_.className, said_);
    return nullptr;
  }
  void Destroy(Activity*) override {}
  const char* ClassName() const override { return row_.className; }
  bool IsRegistered() const { return registration_.IsRegistered(); }

 private:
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
  int32_t ClassTypeId() const override { return 0; }
  uint32_t ObjectSize() const override { return 0; }
  bool IsRegistered() const { return registration_.IsRegistered(); }

 private:
  const UiModuleRow& row_;
  FactoryRegistration registration_;
  std::atomic<bool> said_{false};
};

// One registration of the module: a built class's type or a stub.
struct Registration {
  virtual ~Registration() = default;
  virtual bool IsRegistered() const = 0;
};

template <class Factory>
struct Held final : Registration {
  template <class... Args>
  explicit Held(Args&&... args) : factory(std::forward<Args>(args)...) {}
  bool IsRegistered() const override { return factory.IsRegistered(); }
  Factory factory;
};

std::vector<std::unique_ptr<Registration>>* gRegistrations = nullptr;

std::unique_ptr<Registration> Make(const UiModuleRow& row) {
  if (std::strcmp(row.className, UserInterfaceComponent::kClassName) == 0) {
    return std::unique_ptr<Registration>(new (std::nothrow) Held<ComponentType<UserInterfaceComponent>>(
        row.className, row.capacity, FixedPool::kUnlimitedBlocks, row.classKey));
  }
  if (std::strcmp(row.className, MenuBackgroundActivity::kClassName) == 0) {
    return std::unique_ptr<Registration>(new (std::nothrow) Held<ActivityType<MenuBackgroundActivity>>(
        row.className, row.capacity, FixedPool::kUnlimitedBlocks, row.classKey));
  }
  if (std::strcmp(row.className, MouseCursorActivity::kClassName) == 0) {
    return std::unique_ptr<Registration>(new (std::nothrow) Held<ActivityType<MouseCursorActivity>>(
        row.className, row.capacity, FixedPool::kUnlimitedBlocks, row.classKey));
  }
  if (std::strcmp(row.className, LoadingSpinnerActivity::kClassName) == 0) {
    return std::unique_ptr<Registration>(new (std::nothrow) Held<ActivityType<LoadingSpinnerActivity>>(
        row.className, row.capacity, FixedPool::kUnlimitedBlocks, row.classKey));
  }
  if (row.component) return std::unique_ptr<Registration>(new (std::nothrow) Held<UnbuiltComponentFactory>(row));
  return std::unique_ptr<Registration>(new (std::nothrow) Held<UnbuiltActivityFactory>(row));
}

}  // namespace

const UiModuleRow* UiModuleRows() { return kRows; }

bool IsUiModuleClassBuilt(const char* className) {
  if (className == nullptr) return false;
  for (const char* built : {UserInterfaceComponent::kClassName, MenuBackgroundActivity::kClassName,
                            MouseCursorActivity::kClassName, LoadingSpinnerActivity::kClassName}) {
    if (std::strcmp(className, built) == 0) return true;
  }
  return false;
}

bool RegisterUiModule() {
  if (gRegistrations != nullptr) return true;
  // The member names of movie data exist before any front-end class.
  bool all = UIFieldNameTable::Acquire();
  gRegistrations = new std::vector<std::unique_ptr<Registration>>();
  gRegistrations->reserve(kUiModuleRowCount);
  for (const UiModuleRow& row : kRows) {
    std::unique_ptr<Registration> made = Make(row);
    if (made == nullptr || !made->IsRegistered()) all = false;
    gRegistrations->push_back(std::move(made));
  }
  return all;
}

void UnregisterUiModule() {
  if (gRegistrations == nullptr) return;
  // In registration order, each factory before its pool (the type's own
  // order).
  UIFieldNameTable::Release();
  for (std::unique_ptr<Registration>& registration : *gRegistrations) registration.reset();
  delete gRegistrations;
  gRegistrations = nullptr;
}

bool IsUiModuleRegistered() { return gRegistrations != nullptr; }
