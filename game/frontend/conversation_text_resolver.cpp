/*
 * Turns an expression such as "=name.member?suffix" into display text. Resolve cuts out the
 * parameter name and the optional member, fetches the value and passes it to ValueText, which
 * picks a text function by the value's kind. The place texts build on each other: a location asks
 * the body text for names, and the body text asks the system text for the system's name. The
 * component adds just the owner's parameter table and a galaxy source; the work is done by free
 * functions that keep nothing between calls.
 */
#include "game/frontend/conversation_text_resolver.h"

#include <cinttypes>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/frontend/conversation_param_kinds.h"
#include "src/core/text/string_array.h"

namespace conversation_resolver_texts {

oStringW Widen(const oStringA& text) { return oStringW::FromStringA(text); }
oStringW Widen(const char* text) { return oStringW::FromStringA(oStringA(text)); }

// A missing member equals no name, so callers can test for a special member without a null check
// of their own.
bool MemberIs(const oStringW* member, const char16_t* name) {
  return member != nullptr && member->CompareCString(name) == 0;
}

// m + " of " + text.
oStringW MemberOf(const oStringW& member, const oStringW& text) {
  oStringW out(member);
  out.AppendCString(u" of ");
  out.Append(text);
  return out;
}

// "in L<level> of (x,y,z)" with the coordinates in finest-level cells.
oStringA CellText(SystemAddress address) {
  return oStringA::FromFormat("in L%u of (%u,%u,%u)", address.CellLevel(), address.FullX(), address.FullY(),
                              address.FullZ());
}

// The star's name when the system is ready; *ready says whether it is.
oStringA StarName(SystemAddress address, const ILocationTextSource* galaxy, bool* ready) {
  *ready = false;
  // Without a source *ready stays false, and the callers then build their text from the address.
  if (galaxy == nullptr) return oStringA();
  return galaxy->SystemStarName(address, ready);
}

}  // namespace conversation_resolver_texts

namespace ConversationTexts {

oStringW HandleText(const GameObjectHandle& handle, const oStringW* member) {
  if (member != nullptr)
    return conversation_resolver_texts::MemberOf(*member, conversation_resolver_texts::Widen(handle.GetDebugName()));
  // The cast and PRIu64 go together: they keep the argument's width and the format in agreement on
  // every platform.
  return conversation_resolver_texts::Widen(oStringA::FromFormat("%" PRIu64, static_cast<uint64_t>(handle.GetId())));
}

oStringW SystemText(SystemAddress address, const oStringW* member, const ILocationTextSource* galaxy) {
  bool ready = false;
  const oStringA name = conversation_resolver_texts::StarName(address, galaxy, &ready);
  oStringW text;
  // The name is used only when the system is ready. Otherwise the space ending the first format
  // separates the two parts, as in "System 5 in L2 of (10,20,30)".
  if (ready) {
    text = conversation_resolver_texts::Widen(name);
  } else {
    text = conversation_resolver_texts::Widen(oStringA::FromFormat("System %u ", address.SystemIndex()) +
                                              conversation_resolver_texts::CellText(address));
  }
  // "SystemName" asks for this very text and so gets no prefix; a member "Owner" would give "Owner
  // of " and the text.
  if (member != nullptr && !conversation_resolver_texts::MemberIs(member, u"SystemName"))
    return conversation_resolver_texts::MemberOf(*member, text);
  return text;
}

oStringW BodyText(uint64_t bodyAddress, const oStringW* member, const ILocationTextSource* galaxy) {
  const BodyAddress body(bodyAddress);
  const SystemAddress system = body.System();
  // The member can be passed on as it is, because SystemText adds no prefix for "SystemName".
  if (conversation_resolver_texts::MemberIs(member, u"SystemName")) return SystemText(system, member, galaxy);
  if (conversation_resolver_texts::MemberIs(member, u"BodyName")) {
    // A body the cache cannot find (its system not ready, no such body)
    // has no name to show.
    LocationBodyFacts facts;
    if (galaxy == nullptr || !galaxy->FindBody(body, &facts)) return oStringW();
    return conversation_resolver_texts::Widen(facts.name);
  }
  bool ready = false;
  const oStringA name = conversation_resolver_texts::StarName(system, galaxy, &ready);
  // The same two forms as in SystemText, but with a small "system" inside the phrase: "Body 3 in
  // system 5 in L2 of (10,20,30)".
  oStringA text = oStringA::FromFormat("Body %u in ", body.BodyId());
  if (ready) {
    text.Append(name);
  } else {
    text.Append(oStringA::FromFormat("system %u ", system.SystemIndex()) +
                conversation_resolver_texts::CellText(system));
  }
  if (member != nullptr)
    return conversation_resolver_texts::MemberOf(*member, conversation_resolver_texts::Widen(text));
  return conversation_resolver_texts::Widen(text);
}

oStringA AddressText(const BodyFrameLocation& location) {
  const BodyAddress body(location.bodyAddress);
  const SystemAddress system = body.System();
  const oVector3d rotation = location.RotationVector();
  // With printf's default precision the position gets six significant digits and the rotation six
  // decimals: 123456789 is written as 1.23457e+08, and 0.5 as 0.500000. The text is for display
  // and does not restore the exact position.
  return oStringA::FromFormat("%u, %u, %u, %u, %u, %u, %lg, %lg, %lg, %lf, %lf, %lf", system.FullX(), system.FullY(),
                              system.FullZ(), system.CellLevel(), system.SystemIndex(), body.BodyId(),
                              location.position[0], location.position[1], location.position[2], rotation.x, rotation.y,
                              rotation.z);
}

oStringW UniversalText(const BodyFrameLocation& location, const oStringW* member, const ILocationTextSource* galaxy) {
  // Both names depend on the body address alone, so position and rotation are left out; any other
  // member is put before the full address text.
  if (conversation_resolver_texts::MemberIs(member, u"SystemName") ||
      conversation_resolver_texts::MemberIs(member, u"BodyName")) {
    return BodyText(location.bodyAddress, member, galaxy);
  }
  const oStringW text = conversation_resolver_texts::Widen(AddressText(location));
  if (member != nullptr) return conversation_resolver_texts::MemberOf(*member, text);
  return text;
}

// Tries one kind after another; a null payload means the value is of another kind. The member
// matters to handles and addresses only: texts and floats come out the same with or without it.
oStringW ValueText(const ParamValue* value, const oStringW* member, const ILocationTextSource* galaxy) {
  if (value == nullptr) return oStringW();
  // The const is dropped for the PayloadOf calls; the value is only read through this pointer.
  ParamValue* held = const_cast<ParamValue*>(value);
  if (const GameObjectHandle* handle = PayloadOf<ParamHandle>(held)) return HandleText(*handle, member);
  if (const uint64_t* address = PayloadOf<ParamSystemAddress>(held)) {
    return SystemText(SystemAddress(*address), member, galaxy);
  }
  // Kinds are compared by the address of their descriptor. A match is what makes the downcast
  // below valid.
  if (&value->GetKind() == &BodyFrameLocationValue::TypeDescriptor()) {
    return UniversalText(static_cast<const BodyFrameLocationValue*>(value)->Value(), member, galaxy);
  }
  if (const oStringA* text = PayloadOf<ParamText>(held)) return conversation_resolver_texts::Widen(*text);
  if (const oStringW* text = PayloadOf<ParamWideText>(held)) return *text;
  if (const float* number = PayloadOf<ParamFloat>(held)) {
    oStringW out;
    out.AppendFloat(*number);
    return out;
  }
  return oStringW();
}

oStringW Resolve(const oStringW& expression, const GenericParamTable* parameters, const ILocationTextSource* galaxy) {
  if (expression.IsEmpty() || expression[0] != u'=') return expression;
  // Traced for "=a.b?c": the '?' is at 4, so end is 4 and the substring from 1 with length 3 is
  // "a.b". Without a '?', end is the whole length, and "=a.b" gives the same body.
  const int32_t question = expression.FindChar(u'?', 1);
  const uint32_t end = question < 0 ? static_cast<uint32_t>(expression.Length()) : static_cast<uint32_t>(question);
  const oStringW body = oStringW::Substring(expression, 1, end - 1);
  const oArrayStringW path = SplitStringW(body, u'.');
  // Tested after the check for '=', so plain texts come back unchanged even when there is no
  // parameter table.
  if (path.Count() == 0 || parameters == nullptr) return oStringW();
  const oStringA name = oStringA::FromWideLowBytes(path[0]);
  // A name with a NUL inside would be cut short by the table's lookup and
  // find another parameter: it names none.
  for (int32_t i = 0; i < name.Length(); ++i) {
    if (name[static_cast<uint32_t>(i)] == '\0') return oStringW();
  }
  // Held in a local so that the reference lasts while ValueText reads through the pointer.
  const ParamValueRef value = parameters->Get(name.Text());
  return ValueText(value.Get(), path.Count() >= 2 ? &path[1] : nullptr, galaxy);
}

}  // namespace ConversationTexts

// The galaxy source gets null as its last argument. Of a body's facts the texts here use just the
// name.
ConversationTextResolver::ConversationTextResolver(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      parametersRef_(InterfaceIdFor<GenericParamTable>()),
      galaxy_(LookupInterface<SystemAccess>(), LookupInterface<IKilnstar>(), nullptr) {
  // With a null owner the reference stays unresolved, and Resolve then answers every expression
  // with the empty text.
  if (owner != nullptr) owner->Resolve(parametersRef_);
}

void ConversationTextResolver::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IConversationTextResolver>(registry, this, clearing);
}

oStringA ConversationTextResolver::ResolveNarrow(const oStringA& expression) {
  return oStringA::FromWideLowBytes(Resolve(oStringW::FromStringA(expression)));
}

oStringW ConversationTextResolver::Resolve(const oStringW& expression) {
  // Asked anew on each call, so the table pointer is not kept between calls.
  const GenericParamTable* parameters = parametersRef_.IsResolved() ? parametersRef_.Get<GenericParamTable>() : nullptr;
  return ConversationTexts::Resolve(expression, parameters, &galaxy_);
}
