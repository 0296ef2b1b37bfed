// ILocation and ILocationControl: where a game object of a star system is
// and how its place is set. The body location component implements both;
// ships, stations, the scene, the customisation commands and the physics
// ask them. Transforms are single-precision rows of four floats (row
// vectors) in scene space, relative to the scene's frame-of-reference
// origin; frames are double-precision records relative to the location's
// body.
//
// ILocation's operations beyond GetTransform and GetVelocity have plain
// answers for implementers that only place an object (fakes, simple
// objects): not valid, identity transforms, zero vectors, the unset
// location, an empty reference object.
//
// Game thread, or the physics stepping thread for GetTransform during
// contact reports. GameObjectHandle is only declared here: callers of
// GetReferenceObject and of the handle-taking operations include
// engine/replication/game_object_handle.h.
#pragma once

#include <cstdint>

#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class GameObjectHandle;

class ILocation {
 public:
  static constexpr const char* kInterfaceName = "ILocation";

  // A reference body is bound and the transform is valid.
  virtual bool IsValid() const { return false; }
  // The transform to draw and collide with: the scene transform for the
  // authority, else the smoothed transform of a remote object.
  virtual void GetTransform(oMatrix44* out) const = 0;
  // The kind of location the object is in (0: an ordinary star-system
  // location).
  virtual uint32_t GetLocationKind() const { return 0; }
  // The double frame relative to the location's body (the smoothed one of
  // a remote object).
  virtual void GetFrame(oMatrix44d* out) const { *out = oMatrix44d::Identity(); }
  virtual void GetSceneTransform(oMatrix44* out) const { GetTransform(out); }
  virtual void GetRawFrame(oMatrix44d* out) const { GetFrame(out); }
  virtual void GetVelocity(oVector4* out) const = 0;
  virtual void GetAngularVelocity(oVector4* out) const { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  virtual void GetRenderTransform(oMatrix44* out) const { GetTransform(out); }
  virtual BodyFrameLocation GetLocation() const { return BodyFrameLocation(); }
  virtual uint64_t GetBodyAddress() const { return GetLocation().bodyAddress; }
  // The body address with its top 9 bits cleared.
  virtual uint64_t GetSystemAddress() const { return GetBodyAddress() & BodyAddress::kSystemMask; }
  // The object the location was set from (a counted handle into *out);
  // false, leaving *out, when there is none.
  virtual bool GetReferenceObject(GameObjectHandle* out) const {
    (void)out;
    return false;
  }

 protected:
  ~ILocation() = default;
};

class ILocationControl {
 public:
  static constexpr const char* kInterfaceName = "ILocationControl";

  // This object triggers the scene's frame-of-reference shifts.
  virtual void MakeFORAnchor() = 0;
  // Stores the reference object and the location, binds the body when the
  // system runs and rebuilds the transforms.
  virtual void SetLocationFrom(const GameObjectHandle& reference, const BodyFrameLocation& location) = 0;
  // A scene-space transform expressed relative to the scene origin's body.
  virtual void SetTransformInScene(const GameObjectHandle& sceneObject, const oMatrix44& transform) = 0;
  virtual void SetMotion(const oVector4& velocity, const oVector4& angularVelocity, const oMatrix44& transform,
                         float frameTime, bool smoothingAllowed) = 0;
  // Applied by the next per-frame update.
  virtual void SetPendingTransform(const oVector4& velocity, const oVector4& angularVelocity,
                                   const oMatrix44& transform) = 0;
  virtual void SetTransformAndSmooth(const oMatrix44& transform, float frameTime, bool smoothingAllowed) = 0;
  virtual void SetVelocity(const oVector4& velocity) = 0;
  virtual void SetAngularVelocity(const oVector4& angularVelocity) = 0;
  virtual void SetRenderTransform(const oMatrix44& transform) = 0;
  virtual void SetLocation(const BodyFrameLocation& location) = 0;
  virtual void SetCallerFlag(bool value) = 0;
  virtual bool GetCallerFlag() const = 0;

 protected:
  ~ILocationControl() = default;
};
