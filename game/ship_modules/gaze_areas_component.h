// GazeAreasComponent: the cockpit's gaze areas. Its definition, after two
// words it does not read, names the area list (slot, then count) and the
// gaze volume's width, height and depth. Each area entry (48 bytes) holds
// its slot (0-2; larger ones are skipped), the name of the node of the
// cockpit's rig it hangs on, its rectangle (x, y, width, height), the yaw
// and pitch of its plane (radians) and its scale record (enter scale
// first, leave scale third).
//
// Every frame the gaze volume, a box width x height x depth rotated like
// the eye and centred depth/2 ahead of it along its z axis, is tested
// against each area: an area that was not visible (or never tested) must
// overlap it with its enter box, a visible one stays visible while its
// leave box does (hysteresis). The eye is the view's eye 0 (IViewEyes),
// the midpoint of both eyes while stereo runs; a frame without an eye
// transform tests nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/gaze_areas.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/app/subscriber_hub.h"

// The definition's area entry.
struct GazeAreaEntry {
  uint32_t index;
  uint32_t nodeName;  // text slot
  float rectangle[4];
  float yaw, pitch;
  float scale[4];
};
static_assert(sizeof(GazeAreaEntry) == 48);

// Two boxes (centre, three unit axes as rows, half extents) overlap: the
// separating-axis test over their 15 axes.
bool GazeBoxesOverlap(const oMatrix44& a, const oVector4& halfA, const oMatrix44& b, const oVector4& halfB);

class GazeAreasComponent final : public ComponentBase, public IGazeAreas {
 public:
  static constexpr const char* kClassName = "GazeAreasComponent";
  static constexpr uint32_t kClassKey = 0xCF380F25u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr int32_t kListId = -1;
  // The flat boxes' half thickness.
  static constexpr float kAreaHalfDepth = 0.0005f;

  GazeAreasComponent(GameObject* owner, const void* data);
  ~GazeAreasComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IGazeAreas.
  GazeArea* GetArea(uint32_t index) override;

  // One frame's gaze test.
  bool Update(float dt);
  // Tests the areas against the gaze volume of an eye transform.
  void TestAreas(const oMatrix44& eye);
  // The area in a slot, without a reference (null when empty).
  const GazeArea* Area(uint32_t index) const { return index < kAreaCount ? areas_[index] : nullptr; }

  UpdateSlot slot_;

 private:
  void ReleaseAreas();
  void BuildAreas();

  InterfaceRef<IKinematicRig> rig_;
  GazeArea* areas_[kAreaCount] = {nullptr, nullptr, nullptr};
  float volume_[3] = {0.0f, 0.0f, 0.0f};
};
