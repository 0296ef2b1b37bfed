// ConversationTextResolver (a component; class key 0xAAF6D731, a pool of
// 20, registered by the conversation module): turns the parameter
// expressions of conversation data into display texts. A text whose first
// character is '=' is an expression: the part up to the first '?' (the
// rest is a format suffix, not used) is split at every '.' into a path
// whose first component names a value of the owner's generic parameter
// table and whose second (when present) names a member; further
// components are ignored. Any other text, the empty one included, is
// returned unchanged.
//
// The texts by the value's kind:
//   object handle     the object id in decimal; member m: m + " of " + the
//                     object's debug name
//   "SystemAddress"   the system text: the star's name once its system is
//                     ready, else "System <index> in L<level> of (x,y,z)";
//                     a member other than "SystemName": m + " of " + that
//   "UniversalAddress" "SystemName": the system text of its body's system;
//                     "BodyName": the body's name; other m: m + " of " +
//                     the address text; none: the address text
//   texts             as they are (8-bit texts widened byte by byte)
//   float             "%f", negative zero as 0.000000
//   anything else, or no such name: the empty text; nothing is reported.
//
// The resolver keeps no state between calls and takes no lock; it may run
// on a job (a system request may wait for its cell to be generated). The
// owner's parameter table is reached through a service reference resolved
// at construction; the system access and the star-system cache are looked
// up on the owner at construction (either may be missing: systems are then
// never ready and bodies never found).
//
// Bad input: expressions come from data; a name whose narrowed text holds
// a NUL names nothing, and a body that cannot be found gives an empty
// name.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "galaxy/model/system_address.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/frontend/location_texts.h"
#include "src/core/text/string.h"

class GameObjectHandle;
class GenericParamTable;
class ParamValue;

class IConversationTextResolver {
 public:
  static constexpr const char* kInterfaceName = "IConversationTextResolver";
  // Widens the expression byte by byte, resolves it and keeps the low byte
  // of each code unit of the answer.
  virtual oStringA ResolveNarrow(const oStringA& expression) = 0;
  virtual oStringW Resolve(const oStringW& expression) = 0;

 protected:
  ~IConversationTextResolver() = default;
};

// The resolver's texts as functions of their inputs. `galaxy` may be null
// (no system is ready, no body is found); `member` null means no member.
namespace ConversationTexts {

oStringW Resolve(const oStringW& expression, const GenericParamTable* parameters, const ILocationTextSource* galaxy);
oStringW ValueText(const ParamValue* value, const oStringW* member, const ILocationTextSource* galaxy);
oStringW HandleText(const GameObjectHandle& handle, const oStringW* member);
oStringW SystemText(SystemAddress address, const oStringW* member, const ILocationTextSource* galaxy);
// For the address of a universal address: bits 55-63 are the body id.
oStringW BodyText(uint64_t bodyAddress, const oStringW* member, const ILocationTextSource* galaxy);
oStringW UniversalText(const BodyFrameLocation& location, const oStringW* member, const ILocationTextSource* galaxy);
// "x, y, z, level, index, body, px, py, pz, rx, ry, rz": the coordinates in
// finest-level cells, the translation and the rotation vector.
oStringA AddressText(const BodyFrameLocation& location);

}  // namespace ConversationTexts

class ConversationTextResolver final : public ComponentBase, public IConversationTextResolver {
 public:
  static constexpr const char* kClassName = "ConversationTextResolver";
  static constexpr uint32_t kClassKey = 0xAAF6D731u;
  static constexpr uint32_t kPoolElements = 20;

  ConversationTextResolver(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  oStringA ResolveNarrow(const oStringA& expression) override;
  oStringW Resolve(const oStringW& expression) override;

 private:
  ServiceRef parametersRef_;
  GalaxyLocationTextSource galaxy_;
};
