// The adapters between a movie's messages and the screens' handler
// objects: a handler table maps an event name to an adapter, which unpacks
// the event's argument list with fixed kinds and calls one operation of the
// owner, so the owner's operations take plain values. Arguments are read
// by position with the value's own accessors (text, float, Int, UInt,
// Bool): a value of another kind, or a missing argument, reads as 0, false
// or the empty text, and the operation is still called.
//
// Use: table.Register("ItemSelected", &UIMessageAdapter::Int<Screen,
// &Screen::OnItemSelected>); the table's owner is the Screen.
//
// Threads: the game thread that delivers the movie's events.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIMessageAdapter {

// Argument i of an event's argument list (an array; anything else has no
// arguments).
UIValueRef ArgumentAt(const UIValueRef& arguments, uint32_t index);
int32_t IntAt(const UIValueRef& arguments, uint32_t index);
uint32_t UIntAt(const UIValueRef& arguments, uint32_t index);
float FloatAt(const UIValueRef& arguments, uint32_t index);
bool BoolAt(const UIValueRef& arguments, uint32_t index);
oStringA TextAt(const UIValueRef& arguments, uint32_t index);

// One sale of "ConfirmSale".
struct Sale {
  uint32_t uid = 0;
  int32_t amount = 0;
};
// Every argument read as an object: {"uid" as UInt, "amount" as Int} (a
// missing member, or an argument that is no object, reads as 0).
std::vector<Sale> SalesOf(const UIValueRef& arguments);

template <typename Owner, void (Owner::*Operation)()>
void None(void* owner, const UIValueRef&) {
  (static_cast<Owner*>(owner)->*Operation)();
}
template <typename Owner, void (Owner::*Operation)(int32_t)>
void Int(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(IntAt(arguments, 0));
}
template <typename Owner, void (Owner::*Operation)(uint32_t)>
void UInt(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(UIntAt(arguments, 0));
}
template <typename Owner, void (Owner::*Operation)(float)>
void Float(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(FloatAt(arguments, 0));
}
template <typename Owner, void (Owner::*Operation)(int32_t, int32_t)>
void IntInt(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(IntAt(arguments, 0), IntAt(arguments, 1));
}
template <typename Owner, void (Owner::*Operation)(int32_t, bool)>
void IntBool(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(IntAt(arguments, 0), BoolAt(arguments, 1));
}
template <typename Owner, void (Owner::*Operation)(uint32_t, int32_t)>
void UIntInt(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(UIntAt(arguments, 0), IntAt(arguments, 1));
}
template <typename Owner, void (Owner::*Operation)(int32_t, float)>
void IntFloat(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(IntAt(arguments, 0), FloatAt(arguments, 1));
}
template <typename Owner, void (Owner::*Operation)(const oStringA&, bool)>
void TextBool(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(TextAt(arguments, 0), BoolAt(arguments, 1));
}
template <typename Owner, void (Owner::*Operation)(const std::vector<Sale>&)>
void SaleList(void* owner, const UIValueRef& arguments) {
  (static_cast<Owner*>(owner)->*Operation)(SalesOf(arguments));
}

}  // namespace UIMessageAdapter
