#include <gtest/gtest.h>

#include <cstdint>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

class ParamTableKindTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  // A table value holding {"Count" int32, "Inner" a table of {"Name"}}.
  static ParamValueRef TwoLevels(int32_t count, const char* name) {
    ParamValueRef outer(ParamTable::Kind().CreateDefault());
    GenericParamTable* table = ParamTableOf(outer.Get());
    *table->GetOrInsertInt("Count") = count;
    ParamValueRef inner(ParamTable::Kind().CreateDefault());
    *ParamTableOf(inner.Get())->GetOrInsertText("Name") = oStringA(name);
    table->Set("Inner", inner);
    return outer;
  }

  // A stream of tables nested `depth` deep, each holding the next.
  static void WriteNested(oBitStream& writer, uint32_t depth) {
    ParamValueRef top(ParamTable::Kind().CreateDefault());
    ParamValueRef level = top;
    for (uint32_t i = 1; i < depth; ++i) {
      ParamValueRef next(ParamTable::Kind().CreateDefault());
      ParamTableOf(level.Get())->Set("Next", next);
      level = next;
    }
    ParamTable::Kind().WriteStream(writer, *top.Get());
  }
};

TEST_F(ParamTableKindTest, TheKindIsFoundByTheHashOfItsNameAndAValueIsANestedTable) {
  EXPECT_STREQ(ParamTable::Kind().Name(), "GenericParamsBase");
  EXPECT_EQ(ParamTable::Kind().GetTypeId(), HashString("GenericParamsBase"));
  EXPECT_EQ(FindParamKind(HashString("GenericParamsBase")), &ParamTable::Kind());

  ParamValueRef value = TwoLevels(3, "Sol");
  ParamValueRef copy(value->Clone());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->Equals(*value.Get()));
  // The copy is deep: changing its inner table leaves the original alone.
  ParamValueRef inner = ParamTableOf(copy.Get())->Get("Inner");
  *ParamTableOf(inner.Get())->GetOrInsertText("Name") = oStringA("Loon");
  EXPECT_FALSE(copy->Equals(*value.Get()));
  EXPECT_STREQ(ParamTableOf(ParamTableOf(value.Get())->Get("Inner").Get())->GetOrInsertText("Name")->Text(), "Sol");
  copy->AssignFrom(*value.Get());
  EXPECT_TRUE(copy->Equals(*value.Get()));

  // Another kind is never equal and assigns nothing.
  ParamValueRef number(ParamInt32::Kind().CreateDefault());
  EXPECT_FALSE(value->Equals(*number.Get()));
  copy->AssignFrom(*number.Get());
  EXPECT_TRUE(copy->Equals(*value.Get()));
  EXPECT_EQ(ParamTableOf(number.Get()), nullptr);
  EXPECT_EQ(ParamTableOf(nullptr), nullptr);
}

TEST_F(ParamTableKindTest, NestedTablesTravelInTheStreamAndDocumentForms) {
  ParamValueRef value = TwoLevels(-7, "Anhinga");
  {
    oBitField field;
    oBitStream writer(field, 0);
    ParamTable::Kind().WriteStream(writer, *value.Get());
    oBitStream reader(field, 0);
    ParamValueRef read(ParamTable::Kind().CreateFromStream(reader));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Equals(*value.Get()));
    EXPECT_EQ(reader.Position(), writer.Position());
  }
  {
    // Inside an outer table, as a document: each nested entry is a child
    // with its own type.
    GenericParamTable outer;
    outer.Set("Settings", value);
    XmlDocument document;
    outer.WriteXml(*document.Root());
    const XmlElement* settings = document.Root()->FindChild("Settings", true);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetAttributeUInt("Type", 0), HashString("GenericParamsBase"));
    const XmlElement* inner = settings->FindChild("Inner", true);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner->FindChild("Name", true), nullptr);
    GenericParamTable again;
    ASSERT_TRUE(again.ReadXml(*document.Root()));
    EXPECT_TRUE(again.Equals(outer));
  }
}

TEST_F(ParamTableKindTest, StreamsNestingTablesPastTheLimitAreRefused) {
  struct Case {
    uint32_t depth;
    bool read;
  };
  const Case cases[] = {{1, true}, {ParamTable::kMaxDepth, true}, {ParamTable::kMaxDepth + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    oBitField field;
    oBitStream writer(field, 0);
    WriteNested(writer, c.depth);
    oBitStream reader(field, 0);
    ParamValueRef read(ParamTable::Kind().CreateFromStream(reader));
    EXPECT_EQ(static_cast<bool>(read), c.read);
  }
  // A refused read leaves the next one free to nest again.
  oBitField field;
  oBitStream writer(field, 0);
  WriteNested(writer, 2);
  oBitStream reader(field, 0);
  EXPECT_TRUE(ParamValueRef(ParamTable::Kind().CreateFromStream(reader)));
}

TEST_F(ParamTableKindTest, ATableIsNeverMadeToHoldItself) {
  ParamValueRef a(ParamTable::Kind().CreateDefault());
  ParamValueRef b(ParamTable::Kind().CreateDefault());
  GenericParamTable* tableA = ParamTableOf(a.Get());
  GenericParamTable* tableB = ParamTableOf(b.Get());
  EXPECT_FALSE(tableA->Set("Self", a)) << "directly";
  ASSERT_TRUE(tableA->Set("B", b));
  EXPECT_FALSE(tableB->Set("A", a)) << "through the table below";
  EXPECT_EQ(tableB->Count(), 0u);

  // Copies to or from a table nested in the other, and comparisons between
  // them, end at once instead of taking a lock twice.
  EXPECT_FALSE(tableB->Assign(*tableA));
  EXPECT_FALSE(tableA->Assign(*tableB));
  EXPECT_FALSE(tableA->Equals(*tableB));
  EXPECT_FALSE(tableB->Equals(*tableA));
  EXPECT_EQ(tableA->Count(), 1u);

  // A copy of the whole holds copies, so it may go under the original.
  ParamValueRef copy(a->Clone());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(tableA->Set("Copy", copy));
}

}  // namespace
