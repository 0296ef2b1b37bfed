// LightingTestActivity ("debugLightingTest"): a developer activity that
// spawns test objects in the current location at given places and lights
// them with a bright white directional light turning about the vertical
// axis.
//
// Definition (byte offsets): 4 the test object records (28 bytes each: the
// prototype name, null for no object; the position, three floats; the
// orientation as Euler angles in degrees, three floats), 8 their count, 12
// nonzero: add the test light, 20 the light's turning speed in degrees per
// second. A record shorter than 24 bytes, or whose table or names leave
// the activity's data, is refused: logged as "debugLightingTest '<name>':
// <reason>"; it spawns nothing and makes no light.
//
// Ready to start once the location manager has a current location (slot
// 0). Starting spawns each named object under it and starts it; every
// frame the light's frame turns (X' = X cos a - Z sin a, Z' = Z cos a +
// X sin a with a = speed x dt), each live spawned object's rig is placed
// at its record, and once the location object is live the light is made
// (for objects, colour (30, 30, 30, 1)) and pointed along the X row.
// Stopping releases the light and kills the spawned objects.
//
// Threads: the kernel thread (the class's update list).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/bodyrender/directional_light_entry.h"
#include "galaxy/bodyrender/light_entries.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class ILocationManager;
class IPrototypeSpawner;

struct LightingTestObjectRecord {
  Ptr32<const char> prototype;
  float position[3];
  float eulerDegrees[3];
};
static_assert(sizeof(LightingTestObjectRecord) == 28, "test object record layout");

struct LightingTestDefinition {
  uint32_t classKey;
  Ptr32<const LightingTestObjectRecord> objects;
  uint32_t objectCount;
  uint32_t addLight;
  uint32_t reserved;
  float turnSpeed;
};
static_assert(sizeof(LightingTestDefinition) == 24, "lighting test definition layout");

class LightingTestActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "debugLightingTest";
  static constexpr uint32_t kClassKey = 0x1F56DB82u;
  static constexpr uint32_t kPoolElements = 20;

  LightingTestActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LightingTestActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  bool Update(float dt);

  bool Refused() const { return definition_ == nullptr; }
  DirectionalLightEntry* Light() const { return light_.Get(); }
  const std::vector<GameObjectHandle>& Spawned() const { return spawned_; }
  // The light's frame: rows X, Y, Z of three floats.
  const float (&Rows() const)[3][3] { return rows_; }

 private:
  static const UpdatePassInvoker& UpdatePassKey();

  const LightingTestDefinition* definition_ = nullptr;
  const LightingTestObjectRecord* records_ = nullptr;
  ILocationManager* locations_ = nullptr;
  IPrototypeSpawner* spawner_ = nullptr;
  GameObjectHandle location_;
  std::vector<GameObjectHandle> spawned_;
  LightHandle<DirectionalLightEntry> light_;
  float rows_[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  UpdateSlot updateSlot_;
};
