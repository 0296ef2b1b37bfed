// StandInCockpitSchematic: stands in for the cockpit's schematic, the owner
// that shows location schematics and tells them how the cockpit sees them,
// until the cockpit's own is built. It sits on the location's object (with
// the location's SchematicOwnerComponent), where the location's schematic
// displays, its child objects, find it in their parents:
//   shown          while it is live, every frame, the schematic of each
//                  child object that has one (ILocationSchematic) is shown;
//                  once it is no longer live they are all hidden again;
//   display mode   ISchematicDisplayMode: the mode its record gives (0
//                  without one) and, for every element, the direction its
//                  record gives (straight ahead, 0 0 1, without one).
//
// Data record (optional; a shorter one reads the missing fields as their
// defaults): displayMode (u32 at 0), direction x, y, z (f32 at 4, 8, 12).
// Registered by its class name. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/location_schematic.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

struct StandInCockpitSchematicRecord {
  uint32_t displayMode;
  float direction[3];
};
static_assert(sizeof(StandInCockpitSchematicRecord) == 16);

class StandInCockpitSchematic final : public ComponentBase, public ISchematicDisplayMode {
 public:
  static constexpr const char* kClassName = "StandInCockpitSchematic";
  static constexpr uint32_t kClassKey = ClassKeyOf("StandInCockpitSchematic");
  static constexpr uint32_t kPoolElements = 20;

  StandInCockpitSchematic(GameObject* owner, const void* data);
  ~StandInCockpitSchematic() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The showing step joins the frame update; leaving it hides the child
  // objects' schematics.
  void OnActivated() override;
  void OnDeactivated() override;

  // ISchematicDisplayMode.
  oVector4 GetElementDirection(uint32_t element) const override;
  uint32_t GetDisplayMode() const override;

  // Shows (or hides) the schematic of each child object that has one.
  void ShowChildren(bool shown) const;

 private:
  bool ShowUpdate(float dt);
  // The record's word at the offset, when the record holds it.
  bool ReadWord(uint32_t offset, uint32_t* out) const;

  SubscriberSlot showSlot_;
  bool subscribed_ = false;

  static const UpdatePass<StandInCockpitSchematic, &StandInCockpitSchematic::showSlot_, float,
                          &StandInCockpitSchematic::ShowUpdate>
      kShowPass;
};
