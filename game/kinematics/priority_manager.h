// PriorityManager: the game-object component that rates the registered
// locations for the current camera. Once a frame it reads the camera
// position of the view "MainView", re-reads each location's position from
// its IPriorityLocation (looked up again when the object's identity
// changes), computes a priority between 0 and 1 from the distance to the
// location's surface and its size, and calls the record's callback.
//
// The priority, with s the distance from the location's surface:
//   f1 = clamp((range - s) / range), f2 = 1 for s <= 1, else
//   clamp(max(radius, minimum radius) * size factor / s), priority =
//   clamp(weight * f1 * f2); the distance and 1 / s use the processor's
//   12-bit estimates (the root is approximate).
//
// Threads: the main thread. Bad input: no view service or no "MainView"
// leaves every record as it was (no callbacks); records of objects that
// are not going live are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/priority_location.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class DebugPanel;

struct PriorityParameters {
  float camera[4] = {0, 0, 0, 0};
  float range = 8000.0f;
  float minimumRadius = 1.0f;
  float sizeFactor = 20.0f;
};

// The priority of a location at `position` of that radius and weight.
float LocationPriority(const float position[4], float radius, float weight, const PriorityParameters& parameters);

class PriorityManager final : public ComponentBase, public IPriorityManager {
 public:
  static constexpr const char* kClassName = "PriorityManager";
  static constexpr uint32_t kClassKey = 0x626C12C2u;
  static constexpr const char* kPageName = "PriorityManager";

  PriorityManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~PriorityManager() override;

  PriorityLocationRecord* AddLocation(const GameObjectHandle& object) override;
  void RemoveLocation(PriorityLocationRecord** record) override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  // Shutdown waits until every location was removed.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // One frame's update; false when no camera was found (nothing changed).
  bool Update(float frameTime);
  // The update with a camera given (the view lookup done).
  void UpdateFrom(const float camera[4]);

  // The debug page: 2 tabs, "Priorities" and "Locations".
  static uint32_t TabCount() { return 2; }
  static const char* TabName(uint32_t tab);
  void PrintTab(uint32_t tab, DebugPanel* panel) const;
  // Filter flags (bit 0 drops priorities below the threshold, bit 1 above
  // it, bit 4 keeps names containing one of the filters), sort mode (1 by
  // priority, else by name) and the descending flag.
  uint32_t filterFlags = 0;
  uint32_t sortMode = 0;
  float threshold = 0.0f;
  bool descending = false;
  std::vector<oStringA> nameFilters;

  uint32_t LocationCount() const { return static_cast<uint32_t>(records_.size()); }
  const PriorityParameters& Parameters() const { return parameters_; }
  const float* LastCamera() const { return parameters_.camera; }

 private:
  bool Pass(const PriorityLocationRecord& record) const;
  static oStringA NameOf(const PriorityLocationRecord& record);

  SubscriberSlot slot_;
  std::vector<std::unique_ptr<PriorityLocationRecord>> records_;
  PriorityParameters parameters_;
  friend struct PriorityManagerPassAccess;
  bool UpdatePassEntry(const float& frameTime) {
    Update(frameTime);
    return false;  // stays on the list
  }
};
