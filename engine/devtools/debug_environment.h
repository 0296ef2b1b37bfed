// The debug-environment flag of an object that hosts a developer scene (the
// asset viewer, a cinematic test environment): code that would wait for the
// objects of a normal game asks the flag and, when it is set, goes on
// without them (the galaxy map stops waiting for the player's ship).
//
//   IDebugEnvironment              IsEnabled / SetEnabled;
//   DebugEnvironmentFlagComponent  holds the flag (false until set) and
//                                  offers the interface (key 0x9BC69D12);
//   DebugEnvironmentActivity       sets the flag from its data when started:
//                                  the byte at offset 4 of its record (the
//                                  first parameter's low byte), non-zero
//                                  meaning enabled; stopping leaves the flag
//                                  as it is (key 0xE1CB1D8E). An owner
//                                  without the interface is left alone
//                                  (logged once);
//   DebugEnvironmentTagComponent,  no state, no interfaces, no update: they
//   DebugModuleTagComponent        exist so that object definitions listing
//                                  them can be built (0x2A2D741A,
//                                  0xCAD50F70).
//
// DebugEnvironmentModule registers the tag (room for 20), the flag
// component (1) and the activity (1), in this order; DebugTagModule the
// module tag (1). Pools grow without a limit. The game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"

class IDebugEnvironment {
 public:
  static constexpr const char* kInterfaceName = "IDebugEnvironment";

  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;

 protected:
  ~IDebugEnvironment() = default;
};

class DebugEnvironmentFlagComponent final : public ComponentBase, public IDebugEnvironment {
 public:
  static constexpr const char* kClassName = "DebugEnvironmentFlagComponent";
  static constexpr uint32_t kClassKey = 0x9BC69D12u;
  static constexpr uint32_t kPoolElements = 1;

  DebugEnvironmentFlagComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool IsEnabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }

 private:
  bool enabled_ = false;
};

class DebugEnvironmentTagComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DebugEnvironmentTagComponent";
  static constexpr uint32_t kClassKey = 0x2A2D741Au;
  static constexpr uint32_t kPoolElements = 20;

  DebugEnvironmentTagComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

class DebugModuleTagComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DebugModuleTagComponent";
  static constexpr uint32_t kClassKey = 0xCAD50F70u;
  static constexpr uint32_t kPoolElements = 1;

  DebugModuleTagComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

class DebugEnvironmentActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "DebugEnvironmentActivity";
  static constexpr uint32_t kClassKey = 0xE1CB1D8Eu;
  static constexpr uint32_t kPoolElements = 1;

  DebugEnvironmentActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IDebugEnvironment* environment_;
};

namespace DebugEnvironmentModule {
void StartUp();
void ShutDown();
bool IsStarted();
}  // namespace DebugEnvironmentModule

namespace DebugTagModule {
void StartUp();
void ShutDown();
bool IsStarted();
}  // namespace DebugTagModule
