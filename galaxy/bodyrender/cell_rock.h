// CellRock: one rock that a ring cell or an asteroid cluster places. Other
// systems ask it for its place like any game object (ILocation), for its
// model, light data and minerals (IModelInstanceObject, interface name
// "IModelInstance"), and the light-emitter service may take it as a light
// (ILightEmitter). Cells hold their rocks by value in an array, so a rock
// copies: a copy shares the rock's model instance, which is deleted with
// the last rock that holds it.
//
// A new rock has the identity rotation at the origin, no spin, an empty box
// (every minimum above its maximum), colour 0 and no minerals; the placing
// code fills the rest.
//
// The thread that owns the cell.
#pragma once

#include <cstdint>
#include <memory>

#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodydata/model_instance_object.h"
#include "galaxy/bodyrender/light_emitter.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/serialisation/service_registry.h"

class omModelInstance;
class omModelRecord;
namespace oPhysics {
class Body;
}

class CellRock final : public ILocation, public IModelInstanceObject, public ILightEmitter {
 public:
  // The largest finite float: the corners of an empty box.
  static constexpr float kEmptyBoxCorner = 3.4028235e38f;

  CellRock();
  // Copies the box, the transform with its translation and spin row, the
  // colour, the physics body, the model instance (shared), the model
  // record, the owner, the minerals and the model entry index; the copy is
  // not registered with the light-emitter service.
  CellRock(const CellRock& other);
  // Used when the rock array closes a gap: takes the other rock's
  // transform, spin row, box, minerals and model entry index, and keeps its
  // own colour, physics body, model instance, model record, owner and
  // registration.
  CellRock& operator=(const CellRock& other);
  virtual ~CellRock();

  // The ILocation or IModelInstanceObject part for their ids; null for any
  // other id.
  void* QueryInterface(InterfaceId id);
  // The rock's local frame: the identity rotation with a zero fourth row.
  static oMatrix44 LocalFrame();

  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform_; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // The colour premultiplied by its fourth lane: (x w, y w, z w, w w).
  oVector4 PremultipliedColour() const;

  // IModelInstanceObject.
  omModelInstance* GetModelInstance() const override { return instance_.get(); }
  const omModelRecord* GetModelRecord() const override { return modelRecord_; }
  uint16_t GetLightTypeBits() const override;
  const omModelLightDescription* GetLightDescription() const override;
  const MineralPair* GetMineralPair() const override { return &minerals_; }

  // ILightEmitter. Light type 0 gives kind 1, 1 gives 2, 2 gives 3, any
  // other type 1.
  uint32_t GetLightKind() const override;
  uint32_t* EmitterSlot() override { return &emitterSlot_; }
  void MarkRegistered() override { registered_ = 1; }
  bool IsRegistered() const { return registered_ != 0; }

  // Rows 0 to 2 the rotation, row 3 the translation.
  oMatrix44& Transform() { return transform_; }
  const oMatrix44& Transform() const { return transform_; }
  // The unit spin axis with the rate in turns per minute in lane 3.
  oVector4& Spin() { return spin_; }
  const oVector4& Spin() const { return spin_; }
  oVector4& BoundsMin() { return boundsMin_; }
  oVector4& BoundsMax() { return boundsMax_; }
  const oVector4& BoundsMin() const { return boundsMin_; }
  const oVector4& BoundsMax() const { return boundsMax_; }
  bool HasBounds() const;
  oVector4& Colour() { return colour_; }
  const oVector4& Colour() const { return colour_; }

  MineralPair& Minerals() { return minerals_; }
  const MineralPair& Minerals() const { return minerals_; }
  // Takes ownership (shared with later copies); replaces an earlier one.
  void SetModelInstance(omModelInstance* instance);
  void SetModelRecord(const omModelRecord* record) { modelRecord_ = record; }
  // The record of the model batch or cell that made the rock; not read here.
  void SetOwner(const void* owner) { owner_ = owner; }
  const void* Owner() const { return owner_; }
  void SetModelEntryIndex(uint32_t index) { modelEntryIndex_ = index; }
  uint32_t ModelEntryIndex() const { return modelEntryIndex_; }
  // The first physics body of the model instance (not owned: it goes with
  // the instance); null until the placing code sets it.
  void SetBody(oPhysics::Body* body) { body_ = body; }
  oPhysics::Body* Body() const { return body_; }

 private:
  oVector4 boundsMin_;
  oVector4 boundsMax_;
  oMatrix44 transform_;
  oVector4 spin_;
  oVector4 colour_;
  oPhysics::Body* body_ = nullptr;
  std::shared_ptr<omModelInstance> instance_;
  const omModelRecord* modelRecord_ = nullptr;
  const void* owner_ = nullptr;
  MineralPair minerals_;
  uint8_t registered_ = 0;
  uint32_t modelEntryIndex_ = 0;
  uint32_t emitterSlot_ = 0;
};
