// AnchorRegistry: the component beside a location container's LocationAdmin
// that knows the location's anchors (IAnchorRegistry). An object is anchored
// when it lies near a planetary ring (within h + max(h, 2200) m of the
// ring's nearest point, h half the ring's thickness) or inside the anchor
// sphere of a live anchor object; hard anchors always count, a soft anchor
// counts when the object's own soft value is not greater than the anchor's
// and raises the soft factor to that value. ClampOutsideAnchors moves a
// point out of every live anchor's exclusion sphere along its ray (+z for a
// point at a centre).
//
// Game thread; the map has no lock.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/anchor.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class StarSystem;

class AnchorRegistry final : public ComponentBase, public IAnchorRegistry {
 public:
  static constexpr const char* kClassName = "AnchorRegistry";
  static constexpr uint32_t kClassKey = 0x59FAEA07u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr double kRingMinimum = 2200.0;

  AnchorRegistry(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~AnchorRegistry() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  bool TestAnchored(GameObjectHandle object, float* softFactor, oStringA* explanation) override;
  oVector3d ClampOutsideAnchors(const oVector3d& point) override;
  void AddAnchor(GameObjectHandle anchor) override;
  void RemoveAnchor(GameObjectHandle anchor) override;

  // The ring threshold for half a ring's thickness: h + max(h, 2200).
  static double RingThreshold(double halfThickness);
  size_t AnchorCount() const { return anchors_.size(); }

 private:
  StarSystem* system_ = nullptr;  // counted while held
  std::unordered_map<const void*, GameObjectHandle> anchors_;
};
