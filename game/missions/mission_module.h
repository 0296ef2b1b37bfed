// The mission module: RegisterMissionModule makes the twelve element
// creators, then registers, each with a pool of 20, MissionRegistryComponent
// (component key 0x1A1385A2), MissionObjectComponent (0x5D079355),
// WebDatabaseStableFlagComponent (0xD832D96E) and the activities
// SendWebDatabaseStableIfFlagged (0x41A4C196) and FlagWebDatabaseAsStable
// (0x54CD1741), and the station's mission board host StationMissionBoard
// (the key of its name). UnregisterMissionModule destroys the creators in
// the order they were made (the last takes the element registry), then the
// six classes in their order.
//
// The web database flag: a component holding one flag that says the
// server's mission web database may be told it is stable; one activity
// sets it, the other passes it on to the server admin and clears it.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/mission_services.h"

class WebDatabaseStableFlagComponent final : public ComponentBase, public IWebDatabaseStableFlag {
 public:
  static constexpr const char* kClassName = "WebDatabaseStableFlagComponent";
  static constexpr uint32_t kClassKey = 0xD832D96Eu;
  WebDatabaseStableFlagComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void SetFlag(bool flag) override { flag_ = flag; }
  bool IsFlagged() const override { return flag_; }

 private:
  bool flag_ = false;
};

// Sets the flag when it starts.
class FlagWebDatabaseAsStable final : public Activity {
 public:
  static constexpr const char* kClassName = "FlagWebDatabaseAsStable";
  static constexpr uint32_t kClassKey = 0x54CD1741u;
  FlagWebDatabaseAsStable(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IWebDatabaseStableFlag* flag_ = nullptr;
};

// When it starts with the flag set: tells the server admin and clears it.
class SendWebDatabaseStableIfFlagged final : public Activity {
 public:
  static constexpr const char* kClassName = "SendWebDatabaseStableIfFlagged";
  static constexpr uint32_t kClassKey = 0x41A4C196u;
  SendWebDatabaseStableIfFlagged(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IWebDatabaseStableFlag* flag_ = nullptr;
};

void RegisterMissionModule();
void UnregisterMissionModule();
// True between the two (the classes' factories exist).
bool MissionModuleRegistered();
