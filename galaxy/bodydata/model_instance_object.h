// IModelInstanceObject: the game-object interface of a placed scenery model
// (a ring or cluster rock): its model instance, its model record with the
// model's light data, and the minerals it carries. Objects answer it from
// QueryInterface under the interface name "IModelInstance"; it is not the
// drawable model instance of engine/model.
//
// The thread that owns the object; the pointers live as long as it.
#pragma once

#include <cstdint>

class omModelInstance;
class omModelRecord;
struct omModelLightDescription;
struct MineralPair;

class IModelInstanceObject {
 public:
  static constexpr const char* kInterfaceName = "IModelInstance";

  virtual bool IsValid() const { return true; }
  // Null until the object's instance is made.
  virtual omModelInstance* GetModelInstance() const = 0;
  virtual const omModelRecord* GetModelRecord() const = 0;
  // The model record's light word masked with 0x1FFF (0 without a record).
  virtual uint16_t GetLightTypeBits() const = 0;
  virtual const omModelLightDescription* GetLightDescription() const = 0;
  virtual const MineralPair* GetMineralPair() const = 0;

 protected:
  ~IModelInstanceObject() = default;
};
