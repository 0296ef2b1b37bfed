// Object customisation commands: the handlers that item data applies to a
// game object it sets up (placement, names, chatter, modules, parameters).
// Each is registered in the "objcust" registry under its fixed 32-bit key
// and applied to a set-up record (Execute), two of them also grow a bounds
// box from their arguments (Bounds).
//
// Records from data are checked against their size before use: a short
// record, or a text not terminated inside its record, is refused with a log
// line ("objcust <key>: <reason>") and changes nothing. The place-relative
// command's arguments are counted values made by code (PlacementArguments);
// as a data record it is refused. A command whose interface the object
// lacks does nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/param_value.h"
#include "engine/objects/setup_handler.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"

// An axis-aligned box.
struct CustomisationBox {
  oVector4 minimum;
  oVector4 maximum;
};

class ObjectCustomisationCommand : public ISetupHandler {
 public:
  explicit ObjectCustomisationCommand(uint32_t key) : key_(key) {}
  // The set-up record entry point: checks the record and executes it.
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t bytes) final;
  // False when the record is refused (logged).
  virtual bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) = 0;
  // Grows the box by what the command does (nothing for most).
  virtual void Bounds(const void* record, uint32_t bytes, CustomisationBox* box) {
    (void)record;
    (void)bytes;
    (void)box;
  }
  uint32_t Key() const { return key_; }

 protected:
  bool Refuse(const char* reason) const;

 private:
  uint32_t key_;
};

// Argument records.
struct JitterArguments {
  float extent[3];
  uint8_t randomiseOrientation;
  uint8_t padding[3];
};
static_assert(sizeof(JitterArguments) == 16);

struct ProviderValueArguments {
  uint32_t value;
};

struct LocalTransformArguments {
  float position[3];
  float rotation[3];  // axis times angle
};
static_assert(sizeof(LocalTransformArguments) == 24);

// The system's name follows the record (terminated inside the record).
struct BodyLocationArguments {
  uint32_t bodyIndex;
  uint32_t padding;
  double rotation[3];  // axis times angle
  double position[3];
};
static_assert(sizeof(BodyLocationArguments) == 56);

struct PositionVelocityArguments {
  uint8_t useCurrentOrientation;
  uint8_t padding[3];
  float position[3];
  float positionJitter[3];
  float velocity[3];
  float velocityJitter[3];
};
static_assert(sizeof(PositionVelocityArguments) == 52);

// The place-relative command's arguments: a reference value (an object
// handle) and a location value ("UniversalAddress"), both counted values
// that may be null, and the offset.
struct PlacementArguments {
  ParamValue* reference = nullptr;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  ParamValue* location = nullptr;
};

// The resolved placement: the frame key (body address), the transform and
// the reference object.
struct ResolvedPlacement {
  uint64_t frameKey = 0;
  oMatrix44d transform = oMatrix44d::Identity();
  GameObjectHandle reference;
};

namespace customisation_keys {
constexpr uint32_t kJitterLocation = 0xF314744Fu;
constexpr uint32_t kChatterName = 0x206350F5u;
constexpr uint32_t kModuleProviderValue = 0x62AEB639u;
constexpr uint32_t kFitModule = 0x8173A6C7u;
constexpr uint32_t kShipName = 0xFBA754E2u;
constexpr uint32_t kPlaceRelative = 0xB2FD7C8Cu;
constexpr uint32_t kLocalTransform = 0xE1F75816u;
constexpr uint32_t kPlayerParameters = 0xD898A41Fu;
constexpr uint32_t kPlaceAtBodyLocation = 0x85C6E593u;
constexpr uint32_t kPositionVelocity = 0x0BBA73F0u;
constexpr uint32_t kStoreLocation = 0x1CB1A090u;
}  // namespace customisation_keys

// The placement of the place-relative command and its bounds.
ResolvedPlacement ResolvePlacement(const GameObjectHandle& object, const PlacementArguments& arguments);
// Executes the place-relative command with code-made arguments.
void PlaceRelative(const GameObjectHandle& object, const PlacementArguments& arguments);
void PlaceRelativeBounds(const GameObjectHandle& object, const PlacementArguments& arguments, CustomisationBox* box);

// The eleven commands in registration order (created by the module's
// start-up, deleted at its shutdown); null when they are not registered.
ObjectCustomisationCommand* const* CustomisationCommands(uint32_t* count);
bool RegisterCustomisationCommands();
void UnregisterCustomisationCommands();
