// The location schematic: a location (station, ship, structure) shown as
// one holographic element of the cockpit's schematic display.
//   ILocationSchematic      what a location's schematic display offers the
//                           code that owns the schematic: the element's
//                           transform, the mode, each layer's scale, and
//                           the draw parameter, marker and shown switches;
//   ISchematicOwnerService  the owner of the schematic (resolved in the
//                           displays' parents): the location's item, the
//                           SchematicDisplay with one element state counter
//                           per mode (0 to 3), the register of the
//                           displays, the impact view the hits go to and
//                           each element's axis factors;
//   ISchematicDisplayMode   the cockpit's view of the schematic (in the
//                           displays' parents): the direction from which
//                           the camera sees an element.
// Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class SchematicDisplay;
class SchematicImpactView;

class ILocationSchematic {
 public:
  static constexpr const char* kInterfaceName = "ILocationSchematic";
  static constexpr uint32_t kModeCount = 4;

  // The transform the display last placed its element with.
  virtual const oMatrix44& GetElementTransform() const = 0;
  virtual void SetDrawParameter(uint32_t value) = 0;
  virtual uint32_t GetMode() const = 0;
  // The element's transform for the current mode, computed now.
  virtual oMatrix44 ComputeElementTransform() const = 0;
  // The scale factor of a layer (1 for a layer the display does not have).
  virtual float GetLayerScale(uint32_t layer) const = 0;
  virtual void SetMarker(bool on) = 0;
  virtual void SetShown(bool on) = 0;

 protected:
  ~ILocationSchematic() = default;
};

class ISchematicOwnerService {
 public:
  static constexpr const char* kInterfaceName = "ISchematicOwnerService";

  virtual ItemHandle GetLocationItem() const = 0;
  // Null while the schematic has no display.
  virtual SchematicDisplay* GetSchematicDisplay() = 0;
  // ILocationSchematic::kModeCount counters, one per mode.
  virtual uint32_t* GetElementStateCounters() = 0;
  virtual void RegisterSchematic(ILocationSchematic* schematic) = 0;
  virtual void UnregisterSchematic(ILocationSchematic* schematic) = 0;
  // Where the hits on the shown locations are drawn (null: nowhere).
  virtual SchematicImpactView* GetImpactView() { return nullptr; }
  // The factors by which an element follows its location item's turn, per
  // axis (x, y, z used); all zero while the element holds still.
  virtual oVector4 GetElementAxisFactors(uint32_t element) const {
    (void)element;
    return oVector4(1.0f, 1.0f, 1.0f, 0.0f);
  }

 protected:
  ~ISchematicOwnerService() = default;
};

class ISchematicDisplayMode {
 public:
  static constexpr const char* kInterfaceName = "ISchematicDisplayMode";

  // The direction in which the camera sees the element, in the camera's
  // frame (x, y, z used).
  virtual oVector4 GetElementDirection(uint32_t element) const = 0;

 protected:
  ~ISchematicDisplayMode() = default;
};
