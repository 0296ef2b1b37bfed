// ISceneServices: what the scene of a ship's location lends the ship's
// sensors and radar display: the physics world its line-of-sight rays are
// cast in, the render pipeline's radar display renderer its display source
// attaches to, and the view state whose flag word chooses how the display
// is placed (ViewStateRecord::Flags: zero, the display's own frame in the
// location; else the cockpit frame). The locations' schematics take the
// pipeline's schematic display and the impact view their hits are drawn
// by from it as well.
//
// The client's graphics manager answers it; each answer is null while
// there is none (no location in use, no pipeline built, headless).
// Game thread.
#pragma once

class RadarDisplayRenderer;
class SchematicDisplay;
class SchematicImpactView;
struct ViewStateRecord;

namespace oPhysics {
class World;
}  // namespace oPhysics

class ISceneServices {
 public:
  static constexpr const char* kInterfaceName = "ISceneServices";
  virtual oPhysics::World* GetPhysicsWorld() const = 0;
  virtual RadarDisplayRenderer* GetRadarDisplayRenderer() const = 0;
  virtual const ViewStateRecord* GetViewState() const = 0;
  virtual SchematicDisplay* GetSchematicDisplay() const { return nullptr; }
  virtual SchematicImpactView* GetSchematicImpactView() const { return nullptr; }

 protected:
  ~ISceneServices() = default;
};
