/*
 * Checks the int32, float and text array kinds of parameter values: naming and lookup, copying and
 * equality, and their bit stream and XML forms. Most tests build a value with Make, send it
 * through its ParamKind and compare the result with Equals. The two forms treat bad input
 * differently: a stream that cannot hold what it announces yields no value, while a malformed
 * attribute yields an empty array. The last test sends arrays through a whole GenericParamTable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

// Traits cannot be deduced from the parameter, so callers name the kind and may pass a brace list,
// which builds the payload: Make<ParamInt32Array>({1, 2, 3}). The returned reference keeps the new
// value alive.
template <class Traits>
ParamValueRef Make(const typename Traits::Type& v) {
  return ParamValueRef(new TypedParamValue<Traits>(v));
}

TEST(ParamArrayKinds, TheKindsAreNamedWithTheirSpacingAndFoundByTheirHashedName) {
  // The spaces inside the angle brackets belong to the name. The type id is a hash of the whole
  // text, so a change in spacing would change the id and break lookup.
  EXPECT_STREQ(ArrayTypeName("int32").Text(), "oArray< int32, 0, oAllocator >");
  EXPECT_STREQ(ArrayTypeName("UniversalAddress").Text(), "oArray< UniversalAddress, 0, oAllocator >");
  struct Case {
    const ParamKind& kind;
    const char* element;
    const char* name;
  };
  const Case cases[] = {{ParamInt32Array::Kind(), "int32", "oArray< int32, 0, oAllocator >"},
                        {ParamFloatArray::Kind(), "float", "oArray< float, 0, oAllocator >"},
                        {ParamTextArray::Kind(), "oStringA", "oArray< oStringA, 0, oAllocator >"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.kind.Name(), c.name);
    EXPECT_STREQ(ArrayTypeName(c.element).Text(), c.name);
    EXPECT_EQ(c.kind.GetTypeId(), HashString(c.name));
    // Compares addresses: the lookup must return the one shared kind object, not an equal copy.
    EXPECT_EQ(FindParamKind(HashString(c.name)), &c.kind);
  }
}

TEST(ParamArrayKinds, CloneOfAnEmptyArrayIsIndependentAndEqualityIsElementWise) {
  ParamValueRef empty(ParamInt32Array::Kind().CreateDefault());
  ASSERT_TRUE(empty);
  ParamValueRef clone(empty->Clone());
  ASSERT_TRUE(clone);
  // The clone starts with a single reference, the one held here, and shares no storage with its
  // source, as the push_back below shows.
  EXPECT_EQ(clone->RefCount(), 1);
  EXPECT_NE(clone.Get(), empty.Get());
  EXPECT_TRUE(clone->Equals(*empty.Get()));
  PayloadOf<ParamInt32Array>(clone.Get())->push_back(4);
  EXPECT_TRUE(PayloadOf<ParamInt32Array>(empty.Get())->empty());
  EXPECT_FALSE(clone->Equals(*empty.Get()));

  // Assignment copies; another kind changes nothing and is never equal.
  ParamValueRef other = Make<ParamInt32Array>({1, 2, 3});
  empty->AssignFrom(*other.Get());
  EXPECT_TRUE(empty->Equals(*other.Get()));
  ParamValueRef floats = Make<ParamFloatArray>({1.0f, 2.0f, 3.0f});
  empty->AssignFrom(*floats.Get());
  EXPECT_EQ(*PayloadOf<ParamInt32Array>(empty.Get()), (std::vector<int32_t>{1, 2, 3}));
  // The same three numbers in both arrays are still unequal, because the kinds differ.
  EXPECT_FALSE(floats->Equals(*other.Get()));
  // A float array with a NaN equals itself (its bits are compared).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparing numbers would give the opposite answer twice: NaN is not equal to itself, while
  // -0.0f equals 0.0f. Comparing bits makes the clone equal and tells the two zeros apart.
  ParamValueRef withNan = Make<ParamFloatArray>({nan, -0.0f});
  ParamValueRef nanClone(withNan->Clone());
  EXPECT_TRUE(withNan->Equals(*nanClone.Get()));
  EXPECT_FALSE(withNan->Equals(*Make<ParamFloatArray>({nan, 0.0f}).Get()));
}

TEST(ParamArrayKinds, StreamsCarryTheCountThenTheElementsAndRefuseCountsTheyCannotHold) {
  // Covers an empty array, the int32 limits, an infinity, an empty text, and a text with the
  // characters that the document form has to escape.
  const ParamValueRef values[] = {
      Make<ParamInt32Array>({}),
      Make<ParamInt32Array>({-1, 0, INT32_MAX, INT32_MIN}),
      Make<ParamFloatArray>({0.5f, -2.25f, std::numeric_limits<float>::infinity()}),
      Make<ParamTextArray>({oStringA("Sol"), oStringA(), oStringA("a;b\\c")}),
  };
  for (const ParamValueRef& value : values) {
    const ParamKind& kind = value->GetKind();
    SCOPED_TRACE(kind.Name());
    oBitField field;
    oBitStream writer(field, 0);
    writer.SetPendingWidth(3);  // a caller's pending settings do not leak in
    kind.WriteStream(writer, *value.Get());
    oBitStream reader(field, 0);
    ParamValueRef read(kind.CreateFromStream(reader));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Equals(*value.Get()));
    // Equal positions show that the reader consumed exactly what was written, so a value that
    // follows in the same stream would start at the right bit.
    EXPECT_EQ(reader.Position(), writer.Position());
  }

  // The wire form of {7, -2}: count 2, then the two 32-bit words.
  oBitField field;
  oBitStream writer(field, 0);
  ParamInt32Array::Kind().WriteStream(writer, *Make<ParamInt32Array>({7, -2}).Get());
  // 32 bits of count plus two elements of 32 bits make 96.
  EXPECT_EQ(writer.Position(), 96u);
  oBitStream words(field, 0);
  EXPECT_EQ(words.ReadUInt32(), 2u);
  EXPECT_EQ(words.ReadInt32(), 7);
  EXPECT_EQ(words.ReadInt32(), -2);

  // Counts beyond the bits left, and a stream too short for a count.
  for (const ParamKind* kind : {&ParamInt32Array::Kind(), &ParamFloatArray::Kind(), &ParamTextArray::Kind()}) {
    SCOPED_TRACE(kind->Name());
    // The count claims over two billion elements with 96 bits left, so it has to be checked
    // against the remaining bits before it is believed.
    uint32_t huge[4] = {0x7FFFFFFFu, 0, 0, 0};
    oBitStream hugeReader(huge, 128);
    EXPECT_FALSE(kind->CreateFromStream(hugeReader));
    uint32_t three[4] = {4, 1, 2, 3};  // four elements announced, three there
    oBitStream shortReader(three, 128);
    EXPECT_FALSE(kind->CreateFromStream(shortReader));
    // Only 16 bits are available, half of what the count itself needs.
    uint32_t none = 0;
    oBitStream emptyReader(&none, 16);
    EXPECT_FALSE(kind->CreateFromStream(emptyReader));
  }
  // A text element whose length runs past the stream.
  uint32_t badText[3] = {1, 1000, 0};
  // One text is announced with length 1000, but a single 32-bit word follows.
  oBitStream textReader(badText, 96);
  EXPECT_FALSE(ParamTextArray::Kind().CreateFromStream(textReader));
}

TEST(ParamArrayKinds, DocumentsHoldTheElementsInTheValueAttribute) {
  struct Case {
    const ParamKind& kind;
    const char* attribute;  // what is read
    ParamValueRef expected;
    const char* written;  // what the value writes
  };
  // One bad element empties the whole array: "1 two 3" does not keep the 1, and 4294967296 is
  // 2^32, beyond int32. Numbers are split at whitespace, texts at semicolons, where a backslash
  // keeps the next character literal, so a trailing one is malformed. Floats are written with up
  // to nine significant digits, enough to restore the same bits, hence 0.100000001 for 0.1f.
  const Case cases[] = {
      {ParamInt32Array::Kind(), " 1 -2\t30 ", Make<ParamInt32Array>({1, -2, 30}), "1 -2 30"},
      {ParamInt32Array::Kind(), "", Make<ParamInt32Array>({}), ""},
      {ParamInt32Array::Kind(), "1 two 3", Make<ParamInt32Array>({}), ""},
      {ParamInt32Array::Kind(), "4294967296", Make<ParamInt32Array>({}), ""},
      {ParamFloatArray::Kind(), "0.5 -1e3 0.1", Make<ParamFloatArray>({0.5f, -1000.0f, 0.1f}), "0.5 -1000 0.100000001"},
      {ParamFloatArray::Kind(), "1.5x", Make<ParamFloatArray>({}), ""},
      {ParamTextArray::Kind(), "Sol;;Anhinga", Make<ParamTextArray>({oStringA("Sol"), oStringA(), oStringA("Anhinga")}),
       "Sol;;Anhinga"},
      {ParamTextArray::Kind(), "a\\;b;c\\\\", Make<ParamTextArray>({oStringA("a;b"), oStringA("c\\")}), "a\\;b;c\\\\"},
      {ParamTextArray::Kind(), "dangling\\", Make<ParamTextArray>({}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    XmlDocument source;
    source.Root()->AddAttribute(oStringA("Value"), oStringA(c.attribute));
    ParamValueRef read(c.kind.CreateFromXml(*source.Root(), nullptr));
    // Malformed text still gives a value, just an empty one, so the reference is set in every row.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Equals(*c.expected.Get()));
    XmlDocument target;
    c.kind.WriteXml(*target.Root(), *c.expected.Get(), nullptr);
    // The "(none)" fallback tells a missing attribute from an empty one: an empty array must still
    // write Value="".
    EXPECT_STREQ(target.Root()->GetAttributeString("Value", oStringA("(none)")).Text(), c.written);
    // Reads back the normalised text, which may differ from the original attribute, and must
    // arrive at the same elements.
    ParamValueRef again(c.kind.CreateFromXml(*target.Root(), nullptr));
    EXPECT_TRUE(again->Equals(*c.expected.Get()));
  }
}

TEST(ParamArrayKinds, ATableCarriesArraysThroughItsStreamForm) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    // The inner block destroys both tables before ReleaseGlobal, so neither outlives the hold on
    // the symbol table taken above.
    GenericParamTable source;
    source.Set("Ids", Make<ParamInt32Array>({3, 1, 4}));
    source.Set("Names", Make<ParamTextArray>({oStringA("Loon"), oStringA("Dune")}));
    oBitField field;
    oBitStream writer(field, 0);
    source.WriteToStream(writer);
    GenericParamTable target;
    oBitStream reader(field, 0);
    ASSERT_TRUE(target.ReadFromStream(reader));
    EXPECT_TRUE(target.Equals(source));
  }
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
