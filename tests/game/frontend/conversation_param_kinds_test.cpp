// The wide text and system address kinds of the generic parameters: found
// by the hashes of their names, empty defaults, XML ignored both ways, the
// bit-stream forms read back, a short stream, and payload equality.
#include "game/frontend/conversation_param_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/serialisation/bit_stream.h"
#include "src/core/xml/xml_document.h"

namespace conversation_kinds_test {

// Checks that two parameter kinds, wide text and system address, plug into the generic parameter
// machinery. Each kind is a shared object reached through Kind(), which makes values from XML or a
// bit stream and writes them back. The tests hold those values as ParamValueRef and look inside
// with PayloadOf. Stream tests depend on order, since values are read back in the sequence they
// were written.
TEST(ConversationParamKindsTest, KindsAreFoundByTheHashOfTheirNames) {
  struct Case {
    const ParamKind* kind;
    const char* name;
  };
  const Case cases[] = {{&ParamWideText::Kind(), "oStringW"}, {&ParamSystemAddress::Kind(), "SystemAddress"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.kind->Name(), c.name);
    EXPECT_EQ(c.kind->GetTypeId(), HashString(c.name));
    // Compares pointers, so the lookup must return the very object Kind() gives, not an equal
    // copy.
    EXPECT_EQ(FindParamKind(HashString(c.name)), c.kind);
  }
}

TEST(ConversationParamKindsTest, DocumentsCarryNeitherKind) {
  XmlDocument document;
  XmlElement& element = *document.Root();
  // A non-zero value makes the test meaningful: a kind that did read the attribute would no longer
  // give the empty text or 0 expected below.
  element.AddAttributeUInt("Value", 5);
  ParamValueRef text(ParamWideText::Kind().CreateFromXml(element, nullptr));
  ParamValueRef address(ParamSystemAddress::Kind().CreateFromXml(element, nullptr));
  ASSERT_TRUE(text && address);
  EXPECT_TRUE(PayloadOf<ParamWideText>(text.Get())->IsEmpty());
  EXPECT_EQ(*PayloadOf<ParamSystemAddress>(address.Get()), 0u);
  XmlDocument out;
  ParamWideText::Kind().WriteXml(*out.Root(), *text.Get(), nullptr);
  ParamSystemAddress::Kind().WriteXml(*out.Root(), *address.Get(), nullptr);
  // Both kinds wrote to this one root, so a single attribute from either would fail here.
  EXPECT_EQ(out.Root()->Attributes().Count(), 0u);
}

TEST(ConversationParamKindsTest, StreamsCarryTheTextAndTheAddress) {
  const oStringW wide(u"Ceti \u00e9\u4e2d");
  // Bits 41 and 44 are set, so a stream form keeping just the low 32 bits would not compare equal.
  const uint64_t home = 1 | (5ull << 3) | (3ull << 16) | (7ull << 28) | (9ull << 41);
  ParamValueRef text(new TypedParamValue<ParamWideText>(wide));
  ParamValueRef address(new TypedParamValue<ParamSystemAddress>(home));
  uint32_t words[8] = {};
  oBitStream writer(words, 256);
  ParamWideText::Kind().WriteStream(writer, *text.Get());
  ParamSystemAddress::Kind().WriteStream(writer, *address.Get());
  // The text has 7 code units: 32 bits of length, 112 of text and 64 of address make 208, within
  // the 256 available.
  EXPECT_EQ(writer.Position(), 32u + 16u * 7 + 64u);

  // Bounded by what was written, so the spare 48 bits of the buffer can't pass for another
  // address.
  oBitStream reader(words, writer.Position());
  ParamValueRef textBack(ParamWideText::Kind().CreateFromStream(reader));
  ParamValueRef addressBack(ParamSystemAddress::Kind().CreateFromStream(reader));
  ASSERT_TRUE(textBack && addressBack);
  EXPECT_TRUE(textBack->Equals(*text.Get()));
  EXPECT_TRUE(addressBack->Equals(*address.Get()));
  EXPECT_EQ(*PayloadOf<ParamSystemAddress>(addressBack.Get()), home);
  // Nothing left: the address needs 64 bits; a text whose length claims
  // more than is left reads as empty.
  EXPECT_FALSE(ParamValueRef(ParamSystemAddress::Kind().CreateFromStream(reader)));
  // After the 32-bit length, 8 bits remain where the text needs 112.
  oBitStream shortText(words, 40);
  ParamValueRef empty(ParamWideText::Kind().CreateFromStream(shortText));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(PayloadOf<ParamWideText>(empty.Get())->IsEmpty());
}

TEST(ConversationParamKindsTest, EqualTextsHaveTheSameCodeUnits) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  const Case cases[] = {
      {u"", u"", true},
      {u"Sol", u"Sol", true},
      {u"Sol", u"sol", false},
      {u"Sol", u"Sola", false},
  };
  for (const Case& c : cases) {
    ParamValueRef a(new TypedParamValue<ParamWideText>(oStringW(c.a)));
    ParamValueRef b(new TypedParamValue<ParamWideText>(oStringW(c.b)));
    EXPECT_EQ(a->Equals(*b.Get()), c.equal);
    // Runs for unequal pairs too, as a clone must match its own source whatever b holds.
    ParamValueRef copy(a->Clone());
    EXPECT_TRUE(copy->Equals(*a.Get()));
  }
  // A text never equals an address, whatever the payload.
  ParamValueRef text(new TypedParamValue<ParamWideText>(oStringW()));
  ParamValueRef address(new TypedParamValue<ParamSystemAddress>(0));
  EXPECT_FALSE(text->Equals(*address.Get()));
}

}  // namespace conversation_kinds_test
