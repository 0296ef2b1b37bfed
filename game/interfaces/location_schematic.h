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

class MaterialBinding;
class ModelInstance;
class SchematicDisplay;
class SchematicImpactView;
struct Model2ViewContext;
struct ViewObjectSet;

// What the schematic gives a display of one of its elements for the
// overlay draw: the element's id (the shaders tell the elements apart by
// it) and the fitted quad the element's picture lies on.
struct SchematicElementRenderData {
  uint32_t id = 0;
  oVector4 corners[4] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  float texcoords[4][2] = {};
};

// An overlay parameter block of mode 2: block A the location model's
// overlay vector and transform; blocks B and C the frame the first and the
// third layer are placed by, the model's transform and the reciprocal of
// its scale.
struct SchematicOverlayBlock {
  oMatrix44 frame = oMatrix44::Identity();
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 vector = oVector4::Zero();
  float inverseScale = 1.0f;
};

// The schematic draw: one overlay material (a binding) drawn over an
// element's stencil, with the element's render data, the transform the
// display placed the element with, the draw flag and the element draw
// transform; block: the overlay's parameter block (null for the main
// overlay).
class ISchematicOverlayDraw {
 public:
  virtual void DrawOverlay(MaterialBinding* binding, const SchematicElementRenderData& data,
                           const oMatrix44& elementTransform, bool drawFlag, const oMatrix44& drawTransform,
                           const SchematicOverlayBlock* block) = 0;

 protected:
  ~ISchematicOverlayDraw() = default;
};

// One view of the overlay draw (the argument of the "SchematicOverlayDraw"
// hub's pass, once per view): bit 0 of the flags lets the view draw the
// overlays; its object set (null: none) chooses the displays; the
// schematic draw; the model context the location's prepared model is
// submitted to.
struct SchematicOverlayView {
  static constexpr uint32_t kDrawsOverlays = 1u;
  uint32_t flags = 0;
  const ViewObjectSet* objects = nullptr;
  ISchematicOverlayDraw* draw = nullptr;
  Model2ViewContext* context = nullptr;
};

struct SchematicOverlayHub {
  static constexpr const char* kInterfaceName = "SchematicOverlayDraw";
};

// The location's model as a mode 2 display shows it, prepared by the
// location's rig: its instance, the frame the first and the third layer
// are placed by (rotation and offset), the overlay vector of block A, the
// model's transform and its scale.
class ISchematicLocationModel {
 public:
  virtual bool IsReady() const = 0;
  virtual ModelInstance* Instance() const = 0;
  virtual oMatrix44 ReferenceFrame() const = 0;
  virtual oVector4 OverlayVector() const = 0;
  virtual oMatrix44 Transform() const = 0;
  virtual float Scale() const = 0;

 protected:
  ~ISchematicLocationModel() = default;
};

// The heading of an object a mode 1 display tracks (radians, about z).
class ISchematicHeading {
 public:
  static constexpr const char* kInterfaceName = "ISchematicHeading";
  virtual float GetHeading() const = 0;

 protected:
  ~ISchematicHeading() = default;
};

// The views of the game's view service, by name.
class ISchematicViewService {
 public:
  static constexpr const char* kInterfaceName = "ISchematicViewService";
  virtual bool HasView(const char* name) const = 0;

 protected:
  ~ISchematicViewService() = default;
};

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
  // The element's render data for the overlay draw (false: none yet) and
  // the display's scale.
  virtual bool GetElementRenderData(uint32_t element, SchematicElementRenderData* out) const {
    (void)element;
    (void)out;
    return false;
  }
  virtual float GetDisplayScale() const { return 1.0f; }
  // A display's element came with a new id.
  virtual void OnElementIdChanged(uint32_t element, uint32_t id) {
    (void)element;
    (void)id;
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
  // The cockpit's schematic mode (2: the location model is shown with the
  // main overlay and blocks B and C).
  virtual uint32_t GetDisplayMode() const { return 0; }

 protected:
  ~ISchematicDisplayMode() = default;
};
