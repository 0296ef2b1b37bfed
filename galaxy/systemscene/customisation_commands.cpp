/*
 * Turns small data records into changes on a game object: its place, motion, names, modules and
 * stored parameters. A command is found by its key and entered through Apply, which hands over to
 * the command's own Execute; that checks the record, looks up the interfaces it needs on the
 * object and acts on them. A false result comes only from Refuse, while an object that lacks an
 * interface is passed over with true. Relative placement goes another way, through free functions
 * that first resolve a base frame. Registration fills two global tables that must be emptied again
 * by the matching call.
 */
#include "galaxy/systemscene/customisation_commands.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "src/core/maths/scalar_functions.h"

namespace {

// The id and the cast come from the same type argument, so the two can't drift apart. Callers test
// the result for null before they use it.
template <class I>
I* InterfaceOf(const GameObjectHandle& handle) {
  return static_cast<I*>(handle.QueryInterface(InterfaceIdFor<I>()));
}

// The texts of a record: the first NUL-terminated text at an offset inside
// the record (null when it is not terminated inside).
const char* RecordText(const void* record, uint32_t bytes, uint32_t offset) {
  // The search for the NUL covers only the bytes from the offset to the record's end, so
  // unterminated text is never read past it. A NUL right at the offset gives an empty text, not
  // null.
  if (record == nullptr || offset >= bytes) return nullptr;
  const char* text = static_cast<const char*>(record) + offset;
  return std::memchr(text, 0, bytes - offset) != nullptr ? text : nullptr;
}

template <class T>
bool ReadRecord(const void* record, uint32_t bytes, T* out) {
  // A longer record is accepted, which lets text follow the fixed part. Copying the bytes out also
  // means that the record needs no particular alignment, but T must be a plain data type.
  if (record == nullptr || bytes < sizeof(T)) return false;
  std::memcpy(out, record, sizeof(T));
  return true;
}

oMatrix44d RotationOf(const double rotation[3]) {
  return oQuaternionD::FromRotationVector({rotation[0], rotation[1], rotation[2]}).ToMatrix();
}

// The float quaternion of a rotation vector (identity up to 1.1920929e-7),
// as double rotation rows.
oMatrix44d FloatRotationOf(const float rotation[3]) {
  const float x = rotation[0], y = rotation[1], z = rotation[2];
  const float angle = std::sqrt(x * x + y * y + z * z);
  oQuaternionD q{0.0, 0.0, 0.0, 1.0};
  // The vector's direction is the axis and its length the angle in radians, so one division by the
  // angle both normalises the axis and scales it by the half-angle sine. For (0, 0, pi), s is 1/pi
  // and the quaternion becomes (0, 0, 1, 0), a half turn about z. The threshold keeps a zero
  // vector from dividing by zero.
  if (angle > 1.1920929e-7f) {
    const float s = std::sin(angle * 0.5f) / angle;
    q = {x * s, y * s, z * s, std::cos(angle * 0.5f)};
  }
  return q.ToMatrix();
}

// Translation lives in row 3 of these matrices. The matrix is taken by value, so the caller's copy
// stays as it was.
oMatrix44d WithTranslation(oMatrix44d m, double x, double y, double z) {
  m.rows[3][0] = x;
  m.rows[3][1] = y;
  m.rows[3][2] = z;
  m.rows[3][3] = 1.0;
  return m;
}

// --- The commands --------------------------------------------------------------------------

class JitterLocation final : public ObjectCustomisationCommand {
 public:
  JitterLocation() : ObjectCustomisationCommand(customisation_keys::kJitterLocation) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    JitterArguments a;
    if (!ReadRecord(record, bytes, &a)) return Refuse("the jitter record is too short");
    const oVector4 extent(a.extent[0], a.extent[1], a.extent[2], 0.0f);
    // The extent is a half-width for each axis: (10, 0, 5) moves x by -10 to 10, leaves y alone
    // and moves z by -5 to 5.
    const oVector4 offset = RandomVector3Range(-extent, extent);
    oVector4 quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    if (a.randomiseOrientation != 0) quaternion = RandomQuaternion();
    auto* location = InterfaceOf<ILocation>(object);
    auto* control = InterfaceOf<ILocationControl>(object);
    if (location == nullptr || control == nullptr) return true;
    oMatrix44 transform;
    location->GetTransform(&transform);
    // The offset is added along the axes of the frame that the transform is given in, not along
    // the object's own axes. Its fourth component is 0, so that of the translation is kept.
    transform.translation = transform.translation + oVector4(offset.x(), offset.y(), offset.z(), 0.0f);
    // The random rotation replaces the three axis rows instead of being combined with them, so
    // nothing of the former orientation remains.
    if (a.randomiseOrientation != 0) {
      const oMatrix44d rows = oQuaternionD{quaternion.x(), quaternion.y(), quaternion.z(), quaternion.w()}.ToMatrix();
      for (int r = 0; r < 3; ++r) {
        transform.rows[r] = oVector4(static_cast<float>(rows.rows[r][0]), static_cast<float>(rows.rows[r][1]),
                                     static_cast<float>(rows.rows[r][2]), 0.0f);
      }
    }
    // A frame time of zero with smoothing disallowed asks for a jump to the new place, not a glide
    // towards it.
    control->SetTransformAndSmooth(transform, 0.0f, false);
    return true;
  }
  void Bounds(const void* record, uint32_t bytes, CustomisationBox* box) override {
    JitterArguments a;
    if (!ReadRecord(record, bytes, &a) || box == nullptr) return;
    const oVector4 extent(a.extent[0], a.extent[1], a.extent[2], 0.0f);
    // Widens the box by the largest offset that Execute can draw: with an extent of 10, a side
    // from -1 to 1 becomes -11 to 11. A record that is too short leaves the box untouched.
    box->minimum = box->minimum - extent;
    box->maximum = box->maximum + extent;
  }
};

// An object with IChatter receives the name directly. Otherwise the name goes into the object's
// parameter table under a fixed key, and an object with neither is left alone.
class ChatterName final : public ObjectCustomisationCommand {
 public:
  ChatterName() : ObjectCustomisationCommand(customisation_keys::kChatterName) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    const char* name = RecordText(record, bytes, 0);
    if (name == nullptr) return Refuse("the chatter name is not terminated inside its record");
    if (auto* chatter = InterfaceOf<IChatter>(object)) {
      chatter->SetChatterName(oStringA(name));
      return true;
    }
    auto* table = InterfaceOf<GenericParamTable>(object);
    if (table == nullptr) return true;
    ParamValueRef value = table->GetOrCreate("CustomiseChatterTableName:ChatterName", ParamText::Kind());
    // The payload pointer is tested because the entry may be missing or may not yield a text.
    if (oStringA* text = PayloadOf<ParamText>(value.Get())) *text = oStringA(name);
    return true;
  }
};

class ModuleProviderValue final : public ObjectCustomisationCommand {
 public:
  ModuleProviderValue() : ObjectCustomisationCommand(customisation_keys::kModuleProviderValue) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    ProviderValueArguments a;
    if (!ReadRecord(record, bytes, &a)) return Refuse("the provider value record is too short");
    if (auto* modules = InterfaceOf<IModuleProvider>(object)) modules->SetProviderValue(a.value);
    return true;
  }
};

class FitModule final : public ObjectCustomisationCommand {
 public:
  FitModule() : ObjectCustomisationCommand(customisation_keys::kFitModule) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    const char* slot = RecordText(record, bytes, 0);
    // The two names lie back to back, so the item starts one byte after the slot's NUL. A slot
    // name of 4 characters puts the item at offset 5. The length is measured only once the slot is
    // known to be terminated.
    const char* item =
        slot != nullptr ? RecordText(record, bytes, static_cast<uint32_t>(std::strlen(slot) + 1)) : nullptr;
    if (slot == nullptr || item == nullptr)
      return Refuse("the slot and item names are not terminated inside the record");
    auto* modules = InterfaceOf<IModuleProvider>(object);
    auto* items = InterfaceOf<IItemLookup>(object);
    if (modules == nullptr || items == nullptr) return true;
    const void* found = items->FindItemByName(item);
    const int32_t index = modules->GetSlotIndex(slot);
    // Both lookups must succeed before anything is fitted; -1 means that no slot has this name. An
    // unknown slot or item still counts as handled and returns true.
    if (found != nullptr && index != -1) modules->FitItem(index, found);
    return true;
  }
};

class ShipName final : public ObjectCustomisationCommand {
 public:
  ShipName() : ObjectCustomisationCommand(customisation_keys::kShipName) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    const char* name = RecordText(record, bytes, 0);
    if (name == nullptr) return Refuse("the ship name is not terminated inside its record");
    if (auto* ship = InterfaceOf<IShipControl>(object)) ship->SetName(oStringA(name));
    return true;
  }
};

// Holds the key's place among the commands but refuses any record. Code that has the counted
// values calls PlaceRelative directly.
class PlaceRelativeCommand final : public ObjectCustomisationCommand {
 public:
  PlaceRelativeCommand() : ObjectCustomisationCommand(customisation_keys::kPlaceRelative) {}
  bool Execute(const GameObjectHandle&, const void*, uint32_t) override {
    return Refuse("its arguments are counted values made by code, not a data record");
  }
};

class LocalTransform final : public ObjectCustomisationCommand {
 public:
  LocalTransform() : ObjectCustomisationCommand(customisation_keys::kLocalTransform) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    LocalTransformArguments a;
    if (!ReadRecord(record, bytes, &a)) return Refuse("the local transform record is too short");
    auto* location = InterfaceOf<ILocation>(object);
    auto* control = InterfaceOf<ILocationControl>(object);
    if (location == nullptr || control == nullptr) return true;
    const oMatrix44d offset = WithTranslation(FloatRotationOf(a.rotation), a.position[0], a.position[1], a.position[2]);
    // Works on a copy of the current location, so the body address goes along with the changed
    // frame. The offset is the left factor of the product, which with translations in row 3 means
    // that it is applied in the object's own axes.
    BodyFrameLocation placed = location->GetLocation();
    placed.SetFrame(frame_maths::Multiply(offset, placed.Frame()));
    // The present reference object is read and handed back, so that the move doesn't drop it. The
    // handle stays empty if GetReferenceObject writes nothing.
    GameObjectHandle reference;
    location->GetReferenceObject(&reference);
    control->SetLocationFrom(reference, placed);
    return true;
  }
};

// Takes nothing from the record; the values come from the local player at the moment the command
// runs.
class PlayerParameters final : public ObjectCustomisationCommand {
 public:
  PlayerParameters() : ObjectCustomisationCommand(customisation_keys::kPlayerParameters) {}
  bool Execute(const GameObjectHandle& object, const void*, uint32_t) override {
    auto* table = InterfaceOf<GenericParamTable>(object);
    GameObject* owner = GameObject::FromHandle(object);
    if (table == nullptr || owner == nullptr) return true;
    auto* players = owner->ProvideInterface<IPlayerService>();
    GameObjectHandle character, ship;
    // Without a local character neither parameter is written, so entries already in the table keep
    // their values.
    if (players == nullptr || !players->GetLocalCharacter(&character)) return true;
    if (auto* player = InterfaceOf<IPlayerCharacter>(character)) player->GetShip(&ship);
    if (GameObjectHandle* value = table->GetOrInsert<ParamHandle>("Player", GameObjectHandle())) *value = character;
    // Written even when no ship was found. An empty handle then replaces an older "PlayerShip",
    // which keeps the two entries in step.
    if (GameObjectHandle* value = table->GetOrInsert<ParamHandle>("PlayerShip", GameObjectHandle())) *value = ship;
    return true;
  }
};

class PlaceAtBodyLocation final : public ObjectCustomisationCommand {
 public:
  PlaceAtBodyLocation() : ObjectCustomisationCommand(customisation_keys::kPlaceAtBodyLocation) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    BodyLocationArguments a;
    if (!ReadRecord(record, bytes, &a)) return Refuse("the body location record is too short");
    // The system name follows directly after the fixed arguments in the same record.
    const char* systemName = RecordText(record, bytes, sizeof a);
    if (systemName == nullptr) return Refuse("the system name is not terminated inside the record");
    // The index has nine bits in the address. 511 shifted left by 23 is 0xFF800000 and just fills
    // the high word, while 512 would lose its only set bit.
    if (a.bodyIndex > 511) return Refuse("the body index lies above 511");
    GameObject* owner = GameObject::FromHandle(object);
    auto* regions = owner != nullptr ? owner->ProvideInterface<IGalacticRegion>() : nullptr;
    auto* control = InterfaceOf<ILocationControl>(object);
    if (regions == nullptr || control == nullptr) return true;
    // The index is merged with OR, so it reads back correctly only if the system's address has
    // those upper nine bits clear. Body 3, for example, adds 0x01800000 to the high word.
    const uint64_t system = regions->FindSystemByName(systemName).Value();
    // The body index goes in from bit 23 of the high word (bit 55).
    const uint32_t high = static_cast<uint32_t>(system >> 32) | (a.bodyIndex << 23);
    BodyFrameLocation location;
    location.Init(static_cast<uint32_t>(system), high, a.position, a.rotation);
    GameObjectHandle frameOwner;
    if (auto* current = InterfaceOf<ILocation>(object)) current->GetReferenceObject(&frameOwner);
    control->SetLocationFrom(frameOwner, location);
    return true;
  }
};

class PositionAndVelocity final : public ObjectCustomisationCommand {
 public:
  PositionAndVelocity() : ObjectCustomisationCommand(customisation_keys::kPositionVelocity) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    PositionVelocityArguments a;
    if (!ReadRecord(record, bytes, &a)) return Refuse("the position and velocity record is too short");
    const oVector4 pj(a.positionJitter[0], a.positionJitter[1], a.positionJitter[2], 0.0f);
    const oVector4 vj(a.velocityJitter[0], a.velocityJitter[1], a.velocityJitter[2], 0.0f);
    // The jitter is added before any rotation, so with useCurrentOrientation set its range turns
    // with the object.
    oVector4 position = oVector4(a.position[0], a.position[1], a.position[2], 0.0f) + RandomVector3Range(-pj, pj);
    oVector4 velocity = oVector4(a.velocity[0], a.velocity[1], a.velocity[2], 0.0f) + RandomVector3Range(-vj, vj);
    auto* location = InterfaceOf<ILocation>(object);
    auto* control = InterfaceOf<ILocationControl>(object);
    // Only the control interface is required. Without ILocation the transform stays the identity,
    // and the rotation below then changes nothing.
    if (control == nullptr) return true;
    oMatrix44 transform = oMatrix44::Identity();
    if (location != nullptr) location->GetTransform(&transform);
    if (a.useCurrentOrientation != 0) {
      // Multiplies a row vector by the three axis rows. If row 0 is (0, 1, 0), a position of (5,
      // 0, 0) becomes (0, 5, 0).
      auto rotate = [&transform](oVector4 v) {
        return oVector4::Splat(v.x()) * transform.rows[0] + oVector4::Splat(v.y()) * transform.rows[1] +
               oVector4::Splat(v.z()) * transform.rows[2];
      };
      position = rotate(position);
      velocity = rotate(velocity);
    } else {
      transform = oMatrix44::Identity();
    }
    // The translation is replaced, not added to, so the position counts from the frame's origin
    // and not from where the object stood. Its fourth component is 1 as for a point, while the
    // velocity below gets 0 as a direction.
    transform.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
    control->SetTransformAndSmooth(transform, 0.0f, false);
    control->SetVelocity(oVector4(velocity.x(), velocity.y(), velocity.z(), 0.0f));
    return true;
  }
};

class StoreLocation final : public ObjectCustomisationCommand {
 public:
  StoreLocation() : ObjectCustomisationCommand(customisation_keys::kStoreLocation) {}
  bool Execute(const GameObjectHandle& object, const void* record, uint32_t bytes) override {
    const char* name = RecordText(record, bytes, 0);
    if (name == nullptr) return Refuse("the parameter name is not terminated inside its record");
    auto* table = InterfaceOf<GenericParamTable>(object);
    auto* location = InterfaceOf<ILocation>(object);
    if (table == nullptr || location == nullptr) return true;
    ParamValueRef value = table->GetOrCreate(name, BodyFrameLocationValue::TypeDescriptor());
    // The name may already belong to a value of another kind, so the kind is checked before the
    // cast. Kinds are compared by address, which relies on one descriptor object for each kind.
    // The entry holds the location as it was at this moment and doesn't follow the object.
    if (value && &value->GetKind() == &BodyFrameLocationValue::TypeDescriptor()) {
      static_cast<BodyFrameLocationValue*>(value.Get())->Value() = location->GetLocation();
    }
    return true;
  }
};

// Both pointers are owned here and freed by UnregisterCustomisationCommands. The registration was
// given the command's pointer, so it must be the first to go.
struct Registered {
  ObjectCustomisationCommand* command = nullptr;
  SetupHandlerRegistration* registration = nullptr;
};
// Must match the number of commands listed in RegisterCustomisationCommands; a larger value would
// leave null entries and make registration answer false.
constexpr uint32_t kCommandCount = 11;
Registered gCommands[kCommandCount];
ObjectCustomisationCommand* gCommandList[kCommandCount] = {};

}  // namespace

bool ObjectCustomisationCommand::Apply(ServiceResolver*, const GameObjectHandle& handle, const void* record,
                                       uint32_t bytes) {
  return Execute(handle, record, bytes);
}

// Returns false every time, so that a command can log the reason and leave in one statement.
bool ObjectCustomisationCommand::Refuse(const char* reason) const {
  ObjectLogFormat(1, "objcust 0x%08X: %s", key_, reason);
  return false;
}

// --- Placement ---------------------------------------------------------------------------------

ResolvedPlacement ResolvePlacement(const GameObjectHandle& object, const PlacementArguments& arguments) {
  ResolvedPlacement placed;
  oMatrix44d base = oMatrix44d::Identity();
  GameObjectHandle reference;
  if (const GameObjectHandle* handle = PayloadOf<ParamHandle>(arguments.reference)) reference = *handle;
  auto* own = InterfaceOf<ILocation>(object);
  // A live reference object takes precedence over a given location. The second branch is an else,
  // so arguments.location isn't consulted once this test holds, even if the reference has no
  // ILocation.
  if (reference.IsSet() && reference.IsGoingLiveOrLater()) {
    if (auto* location = InterfaceOf<ILocation>(reference)) {
      location->GetFrame(&base);
      placed.frameKey = location->GetBodyAddress();
      location->GetReferenceObject(&placed.reference);
    }
  } else if (arguments.location != nullptr &&
             &arguments.location->GetKind() == &BodyFrameLocationValue::TypeDescriptor()) {
    const BodyFrameLocation& given = static_cast<BodyFrameLocationValue*>(arguments.location)->Value();
    if (own != nullptr) own->GetReferenceObject(&placed.reference);
    // A given location counts only with a finite frame and a non-zero body address. Otherwise the
    // object's own frame and body serve as the base, so the offset is applied to where it already
    // is.
    if (IsFiniteTransformD(given.Frame()) && given.bodyAddress != 0) {
      base = given.Frame();
      placed.frameKey = given.bodyAddress;
    } else if (own != nullptr) {
      own->GetFrame(&base);
      placed.frameKey = own->GetBodyAddress();
    } else {
      placed.reference = GameObjectHandle();
    }
  }
  // Step 4 (the default frame owner of the object's scene) belongs to the
  // location's administration; without it the placement keeps no reference.
  const double rotation[3] = {arguments.rotation[0], arguments.rotation[1], arguments.rotation[2]};
  const oMatrix44d offset =
      WithTranslation(RotationOf(rotation), arguments.position[0], arguments.position[1], arguments.position[2]);
  // The offset is expressed in the axes of the base. With an unrotated base at (100, 0, 0) and a
  // position of (0, 0, 5), the result lies at (100, 0, 5).
  placed.transform = frame_maths::Multiply(offset, base);
  return placed;
}

void PlaceRelative(const GameObjectHandle& object, const PlacementArguments& arguments) {
  const ResolvedPlacement placed = ResolvePlacement(object, arguments);
  auto* control = InterfaceOf<ILocationControl>(object);
  if (control == nullptr) return;
  BodyFrameLocation location;
  // The address and the frame must come from the same resolution, since the frame's numbers mean
  // something only relative to that body.
  location.bodyAddress = placed.frameKey;
  location.SetFrame(placed.transform);
  control->SetLocationFrom(placed.reference, location);
}

void PlaceRelativeBounds(const GameObjectHandle& object, const PlacementArguments& arguments, CustomisationBox* box) {
  const ResolvedPlacement placed = ResolvePlacement(object, arguments);
  GameObject* owner = GameObject::FromHandle(object);
  auto* scene = owner != nullptr ? owner->ProvideInterface<IStarSystemScene>() : nullptr;
  if (scene == nullptr || box == nullptr) return;
  struct Finder final : IBodyVisitor {
    uint64_t address;
    SystemBody* found = nullptr;
    void VisitBody(SystemBody* body) override {
      // The visit isn't cut short on a match, so if two bodies shared an address the later one
      // would be kept.
      if (body->Address().Value() == address) found = body;
    }
  } finder;
  finder.address = placed.frameKey;
  scene->ForEachBody(finder);
  // The body itself isn't used further; finding it only confirms that the placement belongs to
  // this scene. If it is absent, the box keeps what the caller put in.
  if (finder.found == nullptr) return;
  const oVector4 p(static_cast<float>(placed.transform.rows[3][0]), static_cast<float>(placed.transform.rows[3][1]),
                   static_cast<float>(placed.transform.rows[3][2]), 0.0f);
  // The box shrinks to a single point, in the body's frame and in single precision. Near 1e9 a
  // float moves in steps of 64, so the point is coarse far from the body.
  box->minimum = p;
  box->maximum = p;
}

// --- Registration ------------------------------------------------------------------------------

ObjectCustomisationCommand* const* CustomisationCommands(uint32_t* count) {
  *count = kCommandCount;
  // The array has its full length at all times, but its entries are null before registration,
  // after unregistration and where an allocation failed, so readers must test each one.
  return gCommandList;
}

bool RegisterCustomisationCommands() {
  ObjectCustomisationCommand* made[kCommandCount] = {
      new (std::nothrow) ChatterName,         new (std::nothrow) LocalTransform,
      new (std::nothrow) PlaceAtBodyLocation, new (std::nothrow) ModuleProviderValue,
      new (std::nothrow) FitModule,           new (std::nothrow) PlaceRelativeCommand,
      new (std::nothrow) PlayerParameters,    new (std::nothrow) ShipName,
      new (std::nothrow) PositionAndVelocity, new (std::nothrow) StoreLocation,
      new (std::nothrow) JitterLocation};
  bool all = true;
  for (uint32_t i = 0; i < kCommandCount; ++i) {
    gCommands[i].command = made[i];
    gCommandList[i] = made[i];
    // The null is already stored in both tables, and the loop goes on so that the remaining
    // commands still get registered.
    if (made[i] == nullptr) {
      all = false;
      continue;
    }
    gCommands[i].registration = new (std::nothrow) SetupHandlerRegistration(made[i]->Key(), made[i]);
    if (gCommands[i].registration == nullptr || !gCommands[i].registration->IsRegistered()) all = false;
  }
  return all;
}

void UnregisterCustomisationCommands() {
  for (uint32_t i = 0; i < kCommandCount; ++i) {
    // Works after a partial registration too, because deleting null does nothing. Clearing the
    // entries afterwards leaves no dangling pointer in the list and makes a second call harmless.
    delete gCommands[i].registration;
    delete gCommands[i].command;
    gCommands[i] = Registered{};
    gCommandList[i] = nullptr;
  }
}
