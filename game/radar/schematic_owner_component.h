// SchematicOwnerComponent: the owner of the schematics of a location (a
// station, a ship, another structure), on the location's object, where its
// location schematic displays find it in their parents
// (ISchematicOwnerService). It answers:
//   the location's item     the item of the object's kinematic rig (empty
//                           while the object has no rig or the rig no item);
//   the schematic display   the pipeline's, as the scene's services give it
//                           (null while there is none: headless, before the
//                           pipeline's build);
//   the impact view         the pipeline's schematic impact view, the same
//                           way;
//   the element counters    one per mode (ILocationSchematic::kModeCount),
//                           starting at 0, counted by the displays;
//   the register            the displays that joined, in joining order; a
//                           display joins once, and leaving removes it;
//   an element's render     the element's index as its id and the quad
//   data                    the display fitted it to (its corners and
//                           texture coordinates); none without a display
//                           or for an element outside it;
//   the element ids         the id each element's displays last drew it
//                           with (0 until one does).
// The element axis factors and the display's scale are the interface's
// defaults.
//
// Game thread. Registered by its class name (no data record).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/location_schematic.h"
#include "src/core/app/factory_registry.h"

struct SchematicElement;

class SchematicOwnerComponent final : public ComponentBase, public ISchematicOwnerService {
 public:
  static constexpr const char* kClassName = "SchematicOwnerComponent";
  static constexpr uint32_t kClassKey = ClassKeyOf("SchematicOwnerComponent");
  static constexpr uint32_t kPoolElements = 20;

  SchematicOwnerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  ItemHandle GetLocationItem() const override;
  SchematicDisplay* GetSchematicDisplay() override;
  uint32_t* GetElementStateCounters() override { return counters_; }
  void RegisterSchematic(ILocationSchematic* schematic) override;
  void UnregisterSchematic(ILocationSchematic* schematic) override;
  SchematicImpactView* GetImpactView() override;
  bool GetElementRenderData(uint32_t element, SchematicElementRenderData* out) const override;
  void OnElementIdChanged(uint32_t element, uint32_t id) override;

  const std::vector<ILocationSchematic*>& Schematics() const { return schematics_; }
  uint32_t ElementId(uint32_t element) const { return element < ids_.size() ? ids_[element] : 0; }

 private:
  const SchematicElement* ElementOf(uint32_t element) const;

  uint32_t counters_[ILocationSchematic::kModeCount] = {};
  std::vector<ILocationSchematic*> schematics_;
  std::vector<uint32_t> ids_;
};
