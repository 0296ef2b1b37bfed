/*
 * Defines two parameter kinds, one for 16-bit text and one for a 64-bit system address, so that
 * such values can be created and carried through a bit stream. Each kind reads back what its
 * WriteStream wrote. XML carries nothing for them: writing does nothing and reading gives the
 * default value.
 */
#include "game/frontend/conversation_param_kinds.h"

#include <cstring>
#include <new>

#include "src/core/serialisation/bit_stream.h"

// Lengths are compared first, so memcmp stays within both texts; length 3 compares 6 bytes.
bool ParamPayloadEqual(const oStringW& a, const oStringW& b) {
  return a.Length() == b.Length() &&
         std::memcmp(a.Text(), b.Text(), static_cast<size_t>(a.Length()) * sizeof(char16_t)) == 0;
}

namespace conversation_kinds {

class WideTextKind final : public ParamKind {
 public:
  using Value = TypedParamValue<ParamWideText>;
  WideTextKind() : ParamKind("oStringW") {}
  // Gives null when memory runs out instead of throwing, as do the stream readers.
  ParamValue* CreateDefault() const override { return new (std::nothrow) Value(); }
  ParamValue* CreateFromXml(const XmlElement&, const ParamSchema*) const override { return CreateDefault(); }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    oStringW text;
    stream.ReadStringW(text);
    return new (std::nothrow) Value(text);
  }
  void WriteXml(XmlElement&, const ParamValue&, const ParamSchema*) const override {}
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    // The cast is unchecked: value must be one of this kind.
    stream.WriteStringW(static_cast<const Value&>(value).value);
  }
};

class SystemAddressKind final : public ParamKind {
 public:
  using Value = TypedParamValue<ParamSystemAddress>;
  SystemAddressKind() : ParamKind("SystemAddress") {}
  ParamValue* CreateDefault() const override { return new (std::nothrow) Value(); }
  ParamValue* CreateFromXml(const XmlElement&, const ParamSchema*) const override { return CreateDefault(); }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    // A stream with fewer than 64 bits left gives null, and nothing is read from it.
    if (stream.BitsLeft() < 64) return nullptr;
    return new (std::nothrow) Value(stream.ReadUInt64());
  }
  void WriteXml(XmlElement&, const ParamValue&, const ParamSchema*) const override {}
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    stream.WriteUInt64(static_cast<const Value&>(value).value);
  }
};

// Built while the program starts, so both are found by their type ids from
// the first frame on.
const WideTextKind gWideTextKind;
const SystemAddressKind gSystemAddressKind;

}  // namespace conversation_kinds

// Returns the one shared object, so callers may keep the reference.
const ParamKind& ParamWideText::Kind() { return conversation_kinds::gWideTextKind; }
const ParamKind& ParamSystemAddress::Kind() { return conversation_kinds::gSystemAddressKind; }
