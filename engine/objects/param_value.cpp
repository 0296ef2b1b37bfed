/*
 * Converts typed parameter values to and from XML attributes and bit streams, and numbers to text.
 * Each Traits type is paired with a Forms struct that holds the conversions, and BuiltInKind wraps
 * the pair as a ParamKind. Constructing a kind links it into one global list, which FindParamKind
 * searches to get from a type id to the code that reads that type. Stream reads compare the bits
 * left with what they need and report failure, which becomes a null value; unreadable list text in
 * XML gives an empty array instead.
 */
#include "engine/objects/param_value.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/objects/interface_names.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/xml/xml_document.h"

namespace {

// Constant-initialised, so kinds built during static initialisation in any
// order find it ready.
const ParamKind* gFirstKind = nullptr;

// The one attribute name that the XML forms read and write; a change here makes existing data
// unreadable.
const char kValue[] = "Value";

// Clears the stream's pending width and flags before a raw transfer.
oBitStream& Plain(oBitStream& stream) { return stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0}); }

// A stream stops at its end and reads zero bits beyond it, so a value that
// does not fit is refused before it is read: a plain value needs its width
// (the pending width when one is set), a compact one at least a bit.
bool Fits(const oBitStream& stream, uint32_t typeBits) {
  if ((stream.PendingFlags() & oBitStream::kFlagCompact) != 0) return stream.BitsLeft() >= 1;
  // A pending width counts only when it is narrower than the type. For a 32-bit value a pending 5
  // asks for 5 bits, while 0 or 40 asks for the full 32.
  const uint32_t width =
      stream.PendingWidth() != 0 && stream.PendingWidth() < typeBits ? stream.PendingWidth() : typeBits;
  return stream.BitsLeft() >= width;
}

// Forms supplies static ReadXml, WriteXml, ReadStream and WriteStream for Traits::Type. The
// built-in kinds need no schema, so that parameter is left unnamed and ignored.
template <class Traits, class Forms>
class BuiltInKind final : public ParamKind {
 public:
  using Value = TypedParamValue<Traits>;
  explicit BuiltInKind(const char* name) : ParamKind(name) {}

  ParamValue* CreateDefault() const override { return new (std::nothrow) Value(); }
  ParamValue* CreateFromXml(const XmlElement& element, const ParamSchema*) const override {
    return new (std::nothrow) Value(Forms::ReadXml(element));
  }
  // Null means either that the stream could not supply the value or that memory ran out. The
  // payload is a local, so a read that fails halfway leaves no half-filled value behind.
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    typename Traits::Type payload{};
    if (!Forms::ReadStream(stream, payload)) return nullptr;
    return new (std::nothrow) Value(payload);
  }
  // The cast is unchecked here and in WriteStream: the value must have been made by this same
  // kind.
  void WriteXml(XmlElement& element, const ParamValue& value, const ParamSchema*) const override {
    Forms::WriteXml(element, static_cast<const Value&>(value).value);
  }
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    Forms::WriteStream(stream, static_cast<const Value&>(value).value);
  }
};

// Unlike the float and text forms, the integer forms do not reset the stream, so a width or
// compact flag set by the caller applies. Writer and reader must set the same one.
struct Int32Forms {
  static int32_t ReadXml(const XmlElement& e) { return e.GetAttributeInt(kValue, 0); }
  static void WriteXml(XmlElement& e, int32_t v) { e.AddAttributeInt(kValue, v); }
  static bool ReadStream(oBitStream& s, int32_t& v) {
    if (!Fits(s, 32)) return false;
    v = s.ReadInt32();
    return true;
  }
  static void WriteStream(oBitStream& s, int32_t v) { s.WriteInt32(v); }
};
struct UInt32Forms {
  static uint32_t ReadXml(const XmlElement& e) { return e.GetAttributeUInt(kValue, 0); }
  // Sets the attribute: an existing "Value" takes the new number.
  static void WriteXml(XmlElement& e, uint32_t v) {
    XmlAttribute* attribute = nullptr;
    if (e.Attributes().FindOrAdd(kValue, &attribute, true, false)) attribute->Value().SetUInt(v);
  }
  static bool ReadStream(oBitStream& s, uint32_t& v) {
    if (!Fits(s, 32)) return false;
    v = s.ReadUInt32();
    return true;
  }
  static void WriteStream(oBitStream& s, uint32_t v) { s.WriteUInt32(v); }
};
struct Int64Forms {
  static int64_t ReadXml(const XmlElement& e) { return e.GetAttributeInt64(kValue, 0); }
  static void WriteXml(XmlElement& e, int64_t v) { e.AddAttributeInt64(kValue, v); }
  static bool ReadStream(oBitStream& s, int64_t& v) {
    if (!Fits(s, 64)) return false;
    v = s.ReadInt64();
    return true;
  }
  static void WriteStream(oBitStream& s, int64_t v) { s.WriteInt64(v); }
};
struct UInt64Forms {
  static uint64_t ReadXml(const XmlElement& e) { return e.GetAttributeUInt64(kValue, 0); }
  static void WriteXml(XmlElement& e, uint64_t v) { e.AddAttributeUInt64(kValue, v); }
  static bool ReadStream(oBitStream& s, uint64_t& v) {
    if (!Fits(s, 64)) return false;
    v = s.ReadUInt64();
    return true;
  }
  static void WriteStream(oBitStream& s, uint64_t v) { s.WriteUInt64(v); }
};
// 32 raw bits, whatever the pending settings.
struct FloatBits {
  static bool ReadStream(oBitStream& s, float& v) {
    if (Plain(s).BitsLeft() < 32) return false;
    // The bits are moved with memcpy in both directions, so each pattern, including negative zero,
    // arrives unchanged and no aliasing rule is broken.
    const uint32_t bits = Plain(s).ReadUInt32();
    std::memcpy(&v, &bits, sizeof(v));
    return true;
  }
  static void WriteStream(oBitStream& s, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    Plain(s).WriteUInt32(bits);
  }
};
struct FloatForms : FloatBits {
  static float ReadXml(const XmlElement& e) { return e.GetAttributeFloat(kValue, 0.0f); }
  static void WriteXml(XmlElement& e, float v) { e.SetAttributeFloat(kValue, v); }
};
struct UInt16Forms {
  static uint16_t ReadXml(const XmlElement& e) { return e.GetAttributeUInt16(kValue, 0); }
  // Each uint16_t fits in an int, so the signed writer loses nothing.
  static void WriteXml(XmlElement& e, uint16_t v) { e.AddAttributeInt(kValue, v); }
  static bool ReadStream(oBitStream& s, uint16_t& v) {
    if (!Fits(s, 16)) return false;
    v = s.ReadUInt16();
    return true;
  }
  static void WriteStream(oBitStream& s, uint16_t v) { s.WriteUInt16(v); }
};
// The kind has no XML value.
struct Vector1Forms : FloatBits {
  // Going through XML therefore turns any value into 0; only the stream carries it.
  static float ReadXml(const XmlElement&) { return 0.0f; }
  static void WriteXml(XmlElement&, float) {}
};
struct BoolForms {
  static bool ReadXml(const XmlElement& e) { return e.GetAttributeBool(kValue, false); }
  static void WriteXml(XmlElement& e, bool v) { e.AddAttributeBool(kValue, v); }
  // One bit on the wire.
  static bool ReadStream(oBitStream& s, bool& v) {
    if (Plain(s).BitsLeft() < 1) return false;
    // Plain has just cleared the flags, and the width of 1 makes the byte read take a single bit.
    // WriteStream sets the same width, so the two must change together.
    v = s.SetPendingWidth(1).ReadUInt8() != 0;
    return true;
  }
  static void WriteStream(oBitStream& s, bool v) { Plain(s).SetPendingWidth(1).WriteUInt8(v ? 1 : 0); }
};
struct TextForms {
  static oStringA ReadXml(const XmlElement& e) { return e.GetAttributeString(kValue, oStringA()); }
  static void WriteXml(XmlElement& e, const oStringA& v) { e.AddAttribute(oStringA(kValue), v); }
  // The string's wire form (32-bit length, then the bytes), read here so
  // that a length the stream cannot hold fails the read.
  static bool ReadStream(oBitStream& s, oStringA& v) {
    if (Plain(s).BitsLeft() < 32) return false;
    const uint32_t length = s.ReadUInt32();
    // Dividing the bits left avoids the 32-bit overflow that length * 8 could run into. With 20
    // bits left, 20 / 8 = 2, so a length of 3 is refused before SetLength allocates for it.
    if (length > s.BitsLeft() / 8) return false;
    v = oStringA();
    if (length == 0) return true;
    if (!v.SetLength(length)) return false;
    char* characters = v.Data();
    for (uint32_t i = 0; i < length; ++i) characters[i] = static_cast<char>(Plain(s).ReadUInt8());
    return true;
  }
  static void WriteStream(oBitStream& s, const oStringA& v) { Plain(s).WriteString(v); }
};

// Handles travel as full ids; a local-only object means nothing to a peer
// or a later run, so it is written as 0.
ObjectId WireIdOf(const GameObjectHandle& handle) {
  // Writing 0 rather than leaving the handle out keeps list counts and positions right: if the
  // second of three handles is local-only, the reader gets three, with an empty one in the middle.
  const ObjectId id = handle.GetId();
  return IsLocalOnlyId(id) ? 0 : id;
}
GameObjectHandle HandleOfWireId(oBitStream& s, ObjectId id) {
  if (id == 0) return GameObjectHandle();
  // The resolver is looked up on the stream itself, so whoever sets up a stream for reading
  // handles must attach one. Without it the id is still consumed and the read succeeds, but the
  // handle is empty.
  void* resolver = s.FindInterface(InterfaceIdFor<IObjectIdResolver>());
  if (resolver == nullptr) return GameObjectHandle();
  return static_cast<IObjectIdResolver*>(resolver)->ResolveObjectId(id);
}
// Handles have no XML form: a run's objects are not named in data.
struct HandleForms {
  static GameObjectHandle ReadXml(const XmlElement&) { return GameObjectHandle(); }
  static void WriteXml(XmlElement&, const GameObjectHandle&) {}
  static bool ReadStream(oBitStream& s, GameObjectHandle& v) {
    // The check uses 64 bits because Plain has removed any narrower width; the id is then read at
    // full size.
    if (Plain(s).BitsLeft() < 64) return false;
    const ObjectId id = s.ReadUInt64();
    v = HandleOfWireId(s, id);
    return true;
  }
  static void WriteStream(oBitStream& s, const GameObjectHandle& v) { Plain(s).WriteUInt64(WireIdOf(v)); }
};
struct HandleListForms {
  using List = std::vector<GameObjectHandle>;
  static List ReadXml(const XmlElement&) { return List(); }
  static void WriteXml(XmlElement&, const List&) {}
  static bool ReadStream(oBitStream& s, List& v) {
    // A compact count has no fixed width, so one bit is the least that can be asked for
    // beforehand. The count itself is checked once it is read.
    if (s.BitsLeft() < 1) return false;
    s.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    const uint32_t count = s.ReadUInt32();
    // Each id takes 64 bits: a count the rest of the stream cannot hold is
    // refused before anything is allocated.
    if (count > s.BitsLeft() / 64) return false;
    v.clear();
    v.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      // Plain drops the compact flag used for the count, so each id takes exactly the 64 bits that
      // the check above reckoned with. With 130 bits left, 130 / 64 = 2, so a count of 3 would
      // have been refused.
      const ObjectId id = Plain(s).ReadUInt64();
      v.push_back(HandleOfWireId(s, id));
    }
    return true;
  }
  static void WriteStream(oBitStream& s, const List& v) {
    s.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    s.WriteUInt32(static_cast<uint32_t>(v.size()));
    for (const GameObjectHandle& handle : v) Plain(s).WriteUInt64(WireIdOf(handle));
  }
};

// A counted string of the bytes (an empty text is the null string).
oStringA TextOf(const std::string& bytes) {
  // The text stays empty if SetLength fails, so the copy only happens into a buffer of the right
  // size.
  oStringA text;
  if (!bytes.empty() && text.SetLength(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(text.Data(), bytes.data(), bytes.size());
  }
  return text;
}

// The array kinds: the count, then the elements in their kind's form.
template <class Element, class ElementForms, uint32_t kElementBits>
struct ArrayStreamForms {
  using List = std::vector<Element>;
  static bool ReadStream(oBitStream& s, List& v) {
    if (Plain(s).BitsLeft() < 32) return false;
    const uint32_t count = s.ReadUInt32();
    // kElementBits is the least an element can take: the whole of a number, but only the length
    // field of a text. With 100 bits left, 100 / 32 = 3, so a count of 4 is refused before
    // reserve. A text can still fail later, in its own read.
    if (count > s.BitsLeft() / kElementBits) return false;
    v.clear();
    v.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      Element element{};
      // Int32Forms obeys pending settings, so they are cleared before each element to keep it at
      // its full 32 bits. WriteStream does the same.
      Plain(s);
      if (!ElementForms::ReadStream(s, element)) return false;
      v.push_back(std::move(element));
    }
    return true;
  }
  static void WriteStream(oBitStream& s, const List& v) {
    Plain(s).WriteUInt32(static_cast<uint32_t>(v.size()));
    for (const Element& element : v) {
      Plain(s);
      ElementForms::WriteStream(s, element);
    }
  }
};

// Numbers separated by blanks; any token that is not wholly a number of
// the element type gives the empty array.
struct Int32ListText {
  // strtoll reports its own overflow through errno, which is why errno is cleared first. The range
  // test then catches what fits in 64 bits but not in 32: 2147483648 parses, exceeds INT32_MAX and
  // is refused.
  static bool Parse(const char* token, int32_t& v) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(token, &end, 10);
    if (end == token || *end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return false;
    v = static_cast<int32_t>(n);
    return true;
  }
  static void Append(std::string& out, int32_t v) { out += std::to_string(v); }
};
struct FloatListText {
  // errno is not looked at, so a number too large for a float is accepted as infinity.
  static bool Parse(const char* token, float& v) {
    char* end = nullptr;
    v = std::strtof(token, &end);
    return end != token && *end == '\0';
  }
  // Nine digits bring every float back.
  static void Append(std::string& out, float v) {
    // 0.1f, for instance, is written as 0.100000001, which reads back as the same float. 32
    // characters leave ample room for nine digits, sign and exponent.
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%.9g", static_cast<double>(v));
    out += digits;
  }
};
template <class Element, class Text>
struct NumberListXml {
  static std::vector<Element> ReadXml(const XmlElement& e) {
    const oStringA text = e.GetAttributeString(kValue, oStringA());
    std::vector<Element> out;
    std::string token;
    const char* p = text.Text();
    for (;;) {
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
      if (*p == '\0') break;
      token.clear();
      while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') token.push_back(*p++);
      Element element{};
      // One bad token discards the numbers already read: "1 2x 3" gives an empty array, not 1 and
      // 3.
      if (!Text::Parse(token.c_str(), element)) return {};
      out.push_back(element);
    }
    return out;
  }
  static void WriteXml(XmlElement& e, const std::vector<Element>& v) {
    std::string text;
    for (size_t i = 0; i < v.size(); ++i) {
      if (i != 0) text.push_back(' ');
      Text::Append(text, v[i]);
    }
    e.AddAttribute(oStringA(kValue), TextOf(text));
  }
};
struct Int32ArrayForms : ArrayStreamForms<int32_t, Int32Forms, 32>, NumberListXml<int32_t, Int32ListText> {};
struct FloatArrayForms : ArrayStreamForms<float, FloatBits, 32>, NumberListXml<float, FloatListText> {};
// Texts separated by ';'; a ';' or '\' within a text follows a '\'. A
// '\' at the very end reads wrongly: the empty array.
struct TextArrayForms : ArrayStreamForms<oStringA, TextForms, 32> {
  // An element ends at each unescaped ';' and at the end of the text, so "a;" gives two elements,
  // the second empty. An empty attribute gives no elements at all.
  static std::vector<oStringA> ReadXml(const XmlElement& e) {
    const oStringA text = e.GetAttributeString(kValue, oStringA());
    std::vector<oStringA> out;
    if (text.IsEmpty()) return out;
    std::string element;
    for (const char* p = text.Text();; ++p) {
      if (*p == '\\') {
        if (p[1] == '\0') return {};
        // Takes the character after the backslash as it stands and steps over it, so an escaped
        // ';' never reaches the separator test.
        element.push_back(*++p);
      } else if (*p == ';' || *p == '\0') {
        out.push_back(TextOf(element));
        element.clear();
        if (*p == '\0') break;
      } else {
        element.push_back(*p);
      }
    }
    return out;
  }
  static void WriteXml(XmlElement& e, const std::vector<oStringA>& v) {
    std::string text;
    for (size_t i = 0; i < v.size(); ++i) {
      if (i != 0) text.push_back(';');
      const char* c = v[i].Text();
      for (int32_t k = 0; k < v[i].Length(); ++k) {
        // The texts "a;b" and "c" become a\;b;c, and ReadXml splits that only at the second ';'.
        if (c[k] == ';' || c[k] == '\\') text.push_back('\\');
        text.push_back(c[k]);
      }
    }
    e.AddAttribute(oStringA(kValue), TextOf(text));
  }
};

}  // namespace

// For "int32" this gives "oArray< int32, 0, oAllocator >". Type ids are hashes of such names, so
// the blanks count too. For texts the element name is "oStringA", not "string", the name of the
// text kind.
oStringA ArrayTypeName(const char* elementName) {
  return oStringA::FromFormat("oArray< %s, %i, oAllocator >", elementName != nullptr ? elementName : "", 0);
}

// What a value shows when its type supplies no text of its own.
oStringA ParamValue::ToText() const { return oStringA("(unknown type)"); }

template <>
oStringA TypedParamValue<ParamInt32>::ToText() const {
  return oStringA::FromFormat("%i", value);
}
template <>
oStringA TypedParamValue<ParamUInt32>::ToText() const {
  return oStringA::FromFormat("%u", value);
}
// PRId64 and PRIu64 supply the right length modifier whichever type int64_t is on the platform.
template <>
oStringA TypedParamValue<ParamInt64>::ToText() const {
  return oStringA::FromFormat("%" PRId64, value);
}
template <>
oStringA TypedParamValue<ParamUInt64>::ToText() const {
  return oStringA::FromFormat("%" PRIu64, value);
}
template <>
oStringA TypedParamValue<ParamFloat>::ToText() const {
  // Negative zero is written as 0, not "-0.000000".
  return oStringA::FromFormat("%f", value == 0.0f ? 0.0 : static_cast<double>(value));
}

// If a name occurs twice the first entry wins. When nothing matches, typeId keeps the caller's
// value, so the result must be checked first. name must not be null, as strcmp reads it.
bool ParamSchema::Find(const char* name, uint32_t& typeId) const {
  for (const Entry& entry : entries) {
    if (std::strcmp(entry.name.Text(), name) == 0) {
      typeId = entry.typeId;
      return true;
    }
  }
  return false;
}

// Links the new kind in at the head, so the list runs from the latest kind to the earliest.
// Nothing here takes a kind out again, so a kind must live as long as the list is used.
ParamKind::ParamKind(const char* name) : name_(name), next_(gFirstKind) { gFirstKind = this; }

// The hash is worked out on first use and kept; 0 means not worked out yet.
uint32_t ParamKind::GetTypeId() const {
  if (typeId_ == 0) typeId_ = HashString(name_);
  return typeId_;
}

const ParamKind* ParamKind::First() { return gFirstKind; }

// Null means no kind of that id is linked in. If two kinds had one id, the one constructed later
// would be found, as it stands nearer the head.
const ParamKind* FindParamKind(uint32_t typeId) {
  for (const ParamKind* kind = ParamKind::First(); kind != nullptr; kind = kind->Next()) {
    if (kind->GetTypeId() == typeId) return kind;
  }
  return nullptr;
}

// The function's static builds the kind on the first call, so code that runs during static
// initialisation can already ask for it. The reference below makes that first call at start-up in
// any case; without it a kind nobody had asked for would be missing from the list and
// FindParamKind could not find it.
#define ENGINE_PARAM_KIND(Traits, Forms, name)                  \
  const ParamKind& Traits::Kind() {                             \
    static const BuiltInKind<Traits, Forms> kind(name);         \
    return kind;                                                \
  }                                                             \
  namespace {                                                   \
  [[maybe_unused]] const ParamKind& g##Traits = Traits::Kind(); \
  }

// The quoted names are what GetTypeId hashes, so renaming one changes the id under which the kind
// is found.
ENGINE_PARAM_KIND(ParamInt32, Int32Forms, "int32")
ENGINE_PARAM_KIND(ParamUInt32, UInt32Forms, "uint32")
ENGINE_PARAM_KIND(ParamInt64, Int64Forms, "int64")
ENGINE_PARAM_KIND(ParamUInt64, UInt64Forms, "uint64")
ENGINE_PARAM_KIND(ParamFloat, FloatForms, "float")
ENGINE_PARAM_KIND(ParamUInt16, UInt16Forms, "uint16")
ENGINE_PARAM_KIND(ParamVector1, Vector1Forms, "oVector1Data")
ENGINE_PARAM_KIND(ParamBool, BoolForms, "bool")
ENGINE_PARAM_KIND(ParamText, TextForms, "string")
ENGINE_PARAM_KIND(ParamHandle, HandleForms, "GameObjectHandle")
ENGINE_PARAM_KIND(ParamHandleList, HandleListForms, "GameObjectHandleList")

// The array kinds' names are the texts ArrayTypeName makes for their
// element names, written out: kinds are built while the program starts,
// before strings can be made.
ENGINE_PARAM_KIND(ParamInt32Array, Int32ArrayForms, "oArray< int32, 0, oAllocator >")
ENGINE_PARAM_KIND(ParamFloatArray, FloatArrayForms, "oArray< float, 0, oAllocator >")
ENGINE_PARAM_KIND(ParamTextArray, TextArrayForms, "oArray< oStringA, 0, oAllocator >")

#undef ENGINE_PARAM_KIND
