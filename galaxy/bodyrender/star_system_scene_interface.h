// IStarSystemScene: the in-flight scene of the current star system as its
// objects and the game see it (the scene component implements it). The six
// phase hubs the scene offers are registered on its game object under the
// interface ids of the hub tags below; the scene's four frame updates and
// the render objects' frame lists find the application's hubs under the
// frame-hub tags. A hub found under a tag is a SubscriberHub.
//
// A frame-of-reference shift hands its hubs the address of one
// ForShiftMatrix: rows 0-2 the rotation of the new origin's frame, row 3
// its position (fourth values 0), in single precision; every subscriber
// multiplies its transforms by it (row vectors: r' = r.x M0 + r.y M1 +
// r.z M2, plus M3 for positions).
//
// Game thread (the scene's frame updates and the hub passes it runs).
#pragma once

#include <cstdint>

#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/system_body.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class BodyRenderObject;
class ComponentBase;
class LooseOctree;
class StarSystem;

using ForShiftMatrix = oMatrix44;

// A star's light: the star and its colour.
struct StarLightRecord {
  SystemBody* star = nullptr;
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
};

// Receives each body of the system (ForEachBody).
class IBodyVisitor {
 public:
  virtual void VisitBody(SystemBody* body) = 0;

 protected:
  ~IBodyVisitor() = default;
};

class IStarSystemScene {
 public:
  static constexpr const char* kInterfaceName = "IStarSystemScene";

  virtual bool IsTornDown() const = 0;
  // The origin's address with the body bits cleared.
  virtual uint64_t GetSystemAddress() const = 0;
  // Unlinks the object of the address, hands it to the new owner (its
  // driving component) and returns it; null when there is none.
  virtual BodyRenderObject* RemoveBodyObject(uint64_t address, ComponentBase* newOwner) = 0;
  // Inserts an entry {null, reserved} for the address.
  virtual void ReserveBodyObject(uint64_t address) = 0;
  // Makes the scene the object's owner and stores it under the address.
  virtual bool AddBodyObject(uint64_t address, BodyRenderObject* object) = 0;
  // The order value of the scene's shift update.
  virtual int32_t GetUpdateOrder() const = 0;
  virtual BodyFrameLocation GetOrigin() const = 0;
  virtual SystemBodyRef GetOriginBody() const = 0;
  virtual oStringA GetOriginBodyName() const = 0;
  // The shift happens in the next shift update (the last request wins).
  virtual void RequestFORShift(const BodyFrameLocation& location) = 0;
  // Distance in metres and unit direction (optional) to another system, in
  // the current system's orientation.
  virtual double GetSystemOffset(const StarSystem* other, oVector3d* direction) const = 0;
  // Distance in light years and unit direction (optional) to the galactic
  // core.
  virtual double GetGalacticCoreDirection(oVector3d* direction) const = 0;
  // How much a view (its row 2) faces the galactic core or the galactic
  // plane: 0 .. 1.
  virtual float GetGalacticPlaneFactor(const oMatrix44& transform) const = 0;
  // Stores the object in the (possibly reserved) entry of the address.
  virtual void SetBodyObject(uint64_t address, BodyRenderObject* object) = 0;
  virtual BodyRenderObject* FindBodyObject(uint64_t address) const = 0;
  virtual BodyRenderObject* FindBodyObjectOf(const SystemBody* body) const = 0;
  virtual void SetSimulationTime(float seconds) = 0;
  virtual double GetSimulationTime() const = 0;
  // Every body of the system, once the system runs.
  virtual void ForEachBody(IBodyVisitor& visitor) = 0;
  virtual LooseOctree* GetOctree() = 0;
  // The colour of the first parameter-table entry with the key, else
  // (1, 1, 1, 1).
  virtual oVector4 GetColour(uint32_t key) const = 0;
  // The rotation rows of the system's reference frame.
  virtual void GetSystemOrientation(oMatrix44d* out) const = 0;
  virtual void AddStarLight(const StarLightRecord& record) = 0;

 protected:
  ~IStarSystemScene() = default;
};

// The scene's six phase hubs, by member order.
struct KilnstarObjectAdvanceHub {
  static constexpr const char* kInterfaceName = "KilnstarObjectAdvance";
};
struct ObjectViewAdvanceHub {
  static constexpr const char* kInterfaceName = "ObjectViewAdvance";
};
struct LocationFORShiftHub {
  static constexpr const char* kInterfaceName = "LocationFORShift";
};
struct ObjectFORShiftNotificationHub {
  static constexpr const char* kInterfaceName = "ObjectFORShiftNotification";
};
struct ObjectFORShiftHub {
  static constexpr const char* kInterfaceName = "ObjectFORShift";
};
struct ObjectProcessFORShiftHub {
  static constexpr const char* kInterfaceName = "ObjectProcessFORShift";
};

// The application's frame hubs the scene and the render objects use
// (each runs once a frame; the framework fixes their order).
struct SceneSpeedUpdateHub {  // frame time
  static constexpr const char* kInterfaceName = "SceneSpeedUpdateHub";
};
struct SceneMainViewUpdateHub {  // frame time
  static constexpr const char* kInterfaceName = "SceneMainViewUpdateHub";
};
struct SceneRenderSubmissionHub {  // the render context of a view
  static constexpr const char* kInterfaceName = "SceneRenderSubmissionHub";
};
struct SceneShiftUpdateHub {  // frame time
  static constexpr const char* kInterfaceName = "SceneShiftUpdateHub";
};
struct RenderFrameUpdateHub {  // frame time
  static constexpr const char* kInterfaceName = "RenderFrameUpdateHub";
};
struct RenderViewSubmissionHub {  // the view being drawn
  static constexpr const char* kInterfaceName = "RenderViewSubmissionHub";
};
struct RenderVisibilityHub {  // the view's culling data
  static constexpr const char* kInterfaceName = "RenderVisibilityHub";
};
struct RenderCellQueryHub {  // frame time
  static constexpr const char* kInterfaceName = "RenderCellQueryHub";
};
struct RenderCellContentHub {  // frame time
  static constexpr const char* kInterfaceName = "RenderCellContentHub";
};
