#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/text/symbol.h"
#include "tests/engine/ui/kit_value_movie.h"

namespace {

// A pool of 128-byte values and one movie to convert into.
class UIDataObjectFieldsTest : public ui_test::KitValueMovieTest {};

// Every typed setter: what the movie receives for its kind.
TEST_F(UIDataObjectFieldsTest, EachKindReachesTheMovieAsItsMember) {
  const float vector[4] = {1.5f, -2.0f, 3.25f, 9.0f};
  const float whole[4] = {1.0f, 2.0f, 0.0f, -4.0f};
  UIRef<UIDataObject> nested = UIDataObject1::Create();
  ASSERT_TRUE(nested->SetIntField(0, "n", 4));
  struct Case {
    const char* kind;
    std::function<bool(UIDataObject&)> set;
    const char* expected;
  };
  const Case cases[] = {
      {"string", [](UIDataObject& d) { return d.SetStringField(0, "v", "Loon"); }, "{v: \"Loon\"}"},
      {"counted", [](UIDataObject& d) { return d.SetCountedStringField(0, "v", oStringA("Dune")); }, "{v: \"Dune\"}"},
      {"int", [](UIDataObject& d) { return d.SetIntField(0, "v", -3); }, "{v: -3}"},
      {"uint", [](UIDataObject& d) { return d.SetUIntField(0, "v", 4000000000u); }, "{v: 4000000000u}"},
      {"float", [](UIDataObject& d) { return d.SetFloatField(0, "v", 0.5f); }, "{v: 0.5}"},
      {"number", [](UIDataObject& d) { return d.SetNumberField(0, "v", 2.25); }, "{v: 2.25}"},
      {"bool", [](UIDataObject& d) { return d.SetBoolField(0, "v", true); }, "{v: true}"},
      {"uint64", [](UIDataObject& d) { return d.SetUInt64Field(0, "v", (uint64_t{5} << 32) | 7u); },
       "{v: {high: 5u, low: 7u}}"},
      {"vector1", [&](UIDataObject& d) { return d.SetVector1Field(0, "v", vector); }, "{v: 1.5}"},
      {"vector2", [&](UIDataObject& d) { return d.SetVector2Field(0, "v", vector); }, "{v: {x: 1.5, y: -2}}"},
      {"vector3", [&](UIDataObject& d) { return d.SetVector3Field(0, "v", vector); }, "{v: {x: 1.5, y: -2, z: 3.25}}"},
      {"object", [&](UIDataObject& d) { return d.SetObjectField(0, "v", nested); }, "{v: {n: 4}}"},
      {"vector4", [&](UIDataObject& d) { return d.SetVector4Field(0, "v", vector); },
       "{v: {x: 1.5, y: -2, z: 3.25, w: 9}}"},
      {"vector4 whole", [&](UIDataObject& d) { return d.SetVector4Field(0, "v", whole); },
       "{v: {x: 1, y: 2, z: 0, w: -4}}"},
      {"wide", [](UIDataObject& d) { return d.SetWideStringField(0, "v", oStringW(u"Zephyr")); }, "{v: u\"Zephyr\"}"},
      // An empty wide text sends its (empty) 8-bit text.
      {"wide empty", [](UIDataObject& d) { return d.SetWideStringField(0, "v", oStringW()); }, "{v: \"\"}"},
  };
  for (const Case& c : cases) {
    UIRef<UIDataObject> data = UIDataObject1::Create();
    ASSERT_TRUE(data) << c.kind;
    EXPECT_TRUE(c.set(*data)) << c.kind;
    EXPECT_EQ(Kit(data), c.expected) << c.kind;
  }
}

TEST_F(UIDataObjectFieldsTest, TheSameNameKeepsItsCountAndTheOldValueReturnsToThePool) {
  oSymbolTable* names = UIFieldNameTable::Get();
  ASSERT_NE(names, nullptr);
  UIRef<UIDataObject> data = UIDataObject3::Create();
  const int64_t before = UIValuePool::LiveValues();
  ASSERT_TRUE(data->SetIntField(2, "score", 1));
  const uint16_t score = names->Find("score", names->Hash("score"));
  ASSERT_NE(score, 0);
  const int32_t count = names->RefCount(score);
  ASSERT_TRUE(data->SetIntField(2, "score", 2));
  EXPECT_EQ(names->RefCount(score), count);
  EXPECT_EQ(UIValuePool::LiveValues(), before + 1);  // only the second value lives
  EXPECT_EQ(data->FieldValue(2)->AsInt(), 2);

  // Names differing in case are two members.
  ASSERT_TRUE(data->SetIntField(0, "Score", 3));
  EXPECT_NE(names->Find("Score", names->Hash("Score")), score);
  EXPECT_EQ(Kit(data), "{Score: 3, score: 2}");

  // An object field: null clears it, the reference it holds changes nothing.
  UIRef<UIDataObject> nested = UIDataObject1::Create();
  ASSERT_TRUE(data->SetObjectField(1, "inner", nested));
  const UIValue* held = data->FieldValue(1).Get();
  ASSERT_TRUE(data->SetObjectField(1, "inner", data->FieldValue(1)));
  EXPECT_EQ(data->FieldValue(1).Get(), held);
  const int64_t withNested = UIValuePool::LiveValues();
  nested = nullptr;
  EXPECT_EQ(UIValuePool::LiveValues(), withNested);  // the field holds it
  ASSERT_TRUE(data->SetObjectField(1, "inner", nullptr));
  EXPECT_EQ(data->FieldValue(1), nullptr);
  EXPECT_EQ(UIValuePool::LiveValues(), withNested - 1);
}

// The station screens' sizes: every field set converts to exactly N
// members in index order (not name order); a field set again under another
// name is sent under the new name only, and the old name loses the
// object's reference.
TEST_F(UIDataObjectFieldsTest, StationSizesConvertInIndexOrderAndRenameAField) {
  const struct {
    uint32_t size;
    UIRef<UIDataObject> (*create)();
  } sizes[] = {{1, &UIDataObject1::Create},
               {2, &UIDataObject2::Create},
               {3, &UIDataObject3::Create},
               {5, &UIDataObject5::Create},
               {13, &UIDataObject13::Create}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size);
    UIRef<UIDataObject> data = c.create();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->FieldCount(), c.size);
    std::string expected;
    for (uint32_t i = 0; i < c.size; ++i) {
      // Names run against the index order: z12 ... z0 would sort first.
      const std::string name = "f" + std::string(1, static_cast<char>('z' - i));
      ASSERT_TRUE(data->SetIntField(i, name.c_str(), static_cast<int32_t>(i)));
      expected += (i ? ", " : "") + name + ": " + std::to_string(i);
    }
    EXPECT_EQ(Kit(data), "{" + expected + "}");
    EXPECT_FALSE(data->SetIntField(c.size, "past", 0));
  }

  oSymbolTable* names = UIFieldNameTable::Get();
  UIRef<UIDataObject> row = UIDataObject2::Create();
  ASSERT_TRUE(row->SetIntField(0, "cost", 5));
  ASSERT_TRUE(row->SetBoolField(1, "affordable", true));
  const uint16_t cost = names->Find("cost", names->Hash("cost"));
  const int32_t held = names->RefCount(cost);
  ASSERT_TRUE(row->SetIntField(0, "price", 6));
  EXPECT_EQ(Kit(row), "{price: 6, affordable: true}");
  EXPECT_STREQ(row->FieldName(0), "price");
  EXPECT_EQ(names->Find("cost", names->Hash("cost")) == 0 ? 0 : names->RefCount(cost), held - 1);
}

// Names interned once name fields as their texts do: one reference per
// field that holds the name, none left when the fields and the name go;
// a name made before the table was made again falls back to its text.
TEST_F(UIDataObjectFieldsTest, InternedNamesHoldOneReferencePerFieldAndOutliveATableOnlyAsText) {
  oSymbolTable* names = UIFieldNameTable::Get();
  {
    const UIFieldName score("score"), rank("rank");
    ASSERT_NE(score.Handle(), 0);
    EXPECT_EQ(names->RefCount(score.Handle()), 1);
    UIRef<UIDataObject> data = UIDataObject2::Create();
    ASSERT_TRUE(data->SetIntField(0, score, 7));
    ASSERT_TRUE(data->SetStringField(1, rank, "Adept"));
    EXPECT_EQ(Kit(data), "{score: 7, rank: \"Adept\"}");
    EXPECT_EQ(names->RefCount(score.Handle()), 2);
    ASSERT_TRUE(data->SetIntField(0, score, 8));  // the same name again
    EXPECT_EQ(names->RefCount(score.Handle()), 2);
    ASSERT_TRUE(data->SetIntField(0, rank, 9));  // renamed: the old name lets go
    EXPECT_EQ(names->RefCount(score.Handle()), 1);
    EXPECT_EQ(names->RefCount(rank.Handle()), 3);
    EXPECT_FALSE(data->SetBoolField(2, score, true));
    // The same name by its text is the same field name.
    ASSERT_TRUE(data->SetIntField(1, "score", 1));
    EXPECT_EQ(names->RefCount(score.Handle()), 2);
  }
  EXPECT_EQ(names->Find("score", names->Hash("score")), 0);
  EXPECT_EQ(names->Find("rank", names->Hash("rank")), 0);

  // The table goes and comes again with the pool: the old name's handle is
  // never used in the new table.
  auto stale = std::make_unique<UIFieldName>("stale");
  ASSERT_NE(stale->Handle(), 0);
  UIValuePool::Destroy();
  ASSERT_TRUE(UIValuePool::Create(128));
  EXPECT_EQ(stale->Handle(), 0);
  UIRef<UIDataObject> data = UIDataObject1::Create();
  ASSERT_TRUE(data->SetIntField(0, *stale, 1));
  EXPECT_EQ(Kit(data), "{stale: 1}");
  oSymbolTable* again = UIFieldNameTable::Get();
  const uint16_t text = again->Find("stale", again->Hash("stale"));
  ASSERT_NE(text, 0);
  stale.reset();  // releases nothing of the new table
  EXPECT_EQ(again->RefCount(text), 1);
}

// A row made from a shape names its fields by the shape's interned names,
// reaching the movie as a row without one does; a setter naming another
// field than the shape's is named by its own text; when the table is made
// anew the shape interns its names in the new one.
TEST_F(UIDataObjectFieldsTest, ShapedRowsReachTheMovieAsUnshapedOnesAndFollowANewTable) {
  UIData::RowShape<3> shape("label", "id", "isBad");
  const auto shaped = [&](const char* second) {
    return UIData::Fields(shape).Text("label", "Kite").Int(second, 3).Bool("isBad", true).Done();
  };
  const std::string expected = "{label: \"Kite\", id: 3, isBad: true}";
  {
    const UIValueRef plain = UIData::Fields<3>().Text("label", "Kite").Int("id", 3).Bool("isBad", true).Done();
    ASSERT_EQ(Kit(plain), expected);
    oSymbolTable* names = UIFieldNameTable::Get();
    const uint16_t id = names->Find("id", names->Hash("id"));
    const int32_t held = names->RefCount(id);
    const UIValueRef row = shaped("id");
    EXPECT_EQ(Kit(row), expected);
    // The shape's own reference came with its first row.
    EXPECT_EQ(names->RefCount(id), held + 2);
    // A text copy of the shape's name is the same name.
    const std::string copy = "id";
    EXPECT_EQ(Kit(shaped(copy.c_str())), expected);
    EXPECT_EQ(Kit(shaped("rank")), "{label: \"Kite\", rank: 3, isBad: true}");
  }

  // The table goes and comes again with the pool; other names are interned
  // first, so a handle of the old table would name one of them.
  UIValuePool::Destroy();
  ASSERT_TRUE(UIValuePool::Create(128));
  const UIFieldName decoys[] = {UIFieldName("x"), UIFieldName("y"), UIFieldName("z"), UIFieldName("w")};
  EXPECT_EQ(Kit(shaped("id")), expected);
  oSymbolTable* again = UIFieldNameTable::Get();
  const uint16_t label = again->Find("label", again->Hash("label"));
  ASSERT_NE(label, 0);
  EXPECT_EQ(again->RefCount(label), 1);  // the shape's, held in the new table
  EXPECT_NE(decoys[0].Handle(), 0);
}

TEST_F(UIDataObjectFieldsTest, LargeRecordsSetOnlyTheirFieldAndRefuseTheIndexPastTheirSize) {
  UIRef<UIDataObject> record = UIDataObject15::Create();
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->SetIntField(14, "last", 14));
  for (uint32_t i = 0; i < 14; ++i) {
    EXPECT_STREQ(record->FieldName(i), "") << i;
    EXPECT_EQ(record->FieldValue(i), nullptr) << i;
  }
  EXPECT_STREQ(record->FieldName(14), "last");
  EXPECT_EQ(Kit(record), "{last: 14}");
  EXPECT_FALSE(record->SetIntField(15, "past", 15));

  UIRef<UIDataObject> twenty = UIDataObject20::Create();
  ASSERT_TRUE(twenty);
  EXPECT_EQ(twenty->FieldCount(), 20u);
  ASSERT_TRUE(twenty->SetBoolField(19, "z", true));
  ASSERT_TRUE(twenty->SetBoolField(0, "a", false));
  EXPECT_FALSE(twenty->SetBoolField(20, "past", true));
  EXPECT_EQ(Kit(twenty), "{a: false, z: true}");
}

// Rows in a list reach the movie as each does alone: a row of more fields
// than one run of members, one with an unset field, a nested row, a
// repeated and an empty name, a row of no fields, a null element and a
// plain value among them.
TEST_F(UIDataObjectFieldsTest, RowsInAListReachTheMovieAsEachDoesAlone) {
  UIRef<UIDataObject> wide = UIDataObjectN<21>::Create();
  for (uint32_t i = 0; i < 21; ++i) ASSERT_TRUE(wide->SetIntField(i, ("f" + std::to_string(i)).c_str(), i));
  UIRef<UIDataObject> nested = UIDataObject1::Create();
  ASSERT_TRUE(nested->SetStringField(0, "n", "inner"));
  UIRef<UIDataObject> sparse = UIDataObject4::Create();
  ASSERT_TRUE(sparse->SetObjectField(0, "row", nested));
  ASSERT_TRUE(sparse->SetIntField(2, "a", 1));
  ASSERT_TRUE(sparse->SetBoolField(3, "a", true));
  UIRef<UIDataObject> unnamed = UIDataObject2::Create();
  ASSERT_TRUE(unnamed->SetIntField(1, "", 5));
  const UIValueRef rows[] = {wide, sparse, UIDataObject3::Create(), nullptr, UIValue::MakeInt(7), unnamed};
  UIRef<UIValueArray> list = UIValueArray::Create(6);
  std::string expected = "[";
  for (const UIValueRef& row : rows) {
    ASSERT_TRUE(list->Append(row));
    expected += (expected.size() > 1 ? ", " : "") + (row ? Kit(row) : std::string("undefined"));
  }
  expected += "]";
  ASSERT_NE(expected.find("f20: 20"), std::string::npos);
  ASSERT_NE(expected.find("{row: {n: \"inner\"}, a: true}"), std::string::npos);
  EXPECT_EQ(Kit(list), expected);
  // The nested rows' kit objects live on with the list's.
  sui::Value kit;
  list->ToKitValue(&kit, movie);
  movie->CollectGarbage();
  EXPECT_EQ(Text(kit), expected);
}

TEST_F(UIDataObjectFieldsTest, AnIndexPastTheFieldsIsRefusedAndAnEmptyNameStillTakesTheValue) {
  UIRef<UIDataObject> data = UIDataObject2::Create();
  ASSERT_TRUE(data->SetIntField(0, "kept", 1));
  const uint32_t refused = UIDataObject::RefusedIndexes();
  const int64_t live = UIValuePool::LiveValues();
  for (const uint32_t index : {2u, 3u, 0xFFFFFFFFu}) EXPECT_FALSE(data->SetIntField(index, "kept", 9)) << index;
  EXPECT_EQ(UIDataObject::RefusedIndexes(), refused + 3);
  EXPECT_EQ(UIValuePool::LiveValues(), live);
  EXPECT_EQ(data->FieldValue(0)->AsInt(), 1);
  EXPECT_STREQ(data->FieldName(0), "kept");

  // The empty name is handle 0; the field keeps the value.
  EXPECT_TRUE(data->SetIntField(1, "", 5));
  EXPECT_STREQ(data->FieldName(1), "");
  EXPECT_EQ(data->FieldValue(1)->AsInt(), 5);
  EXPECT_TRUE(data->SetIntField(0, nullptr, 6));
  EXPECT_STREQ(data->FieldName(0), "");
}

}  // namespace

// The table acquired before the pool is the pool's table.
TEST(UIFieldNameTableTest, AcquiredBeforeThePoolItIsThePoolsTable) {
  ASSERT_EQ(UIFieldNameTable::Get(), nullptr);
  ASSERT_TRUE(UIFieldNameTable::Acquire());
  oSymbolTable* table = UIFieldNameTable::Get();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->BucketCount(), UIFieldNameTable::kBuckets);
  ASSERT_TRUE(UIFieldNameTable::Acquire());
  EXPECT_EQ(UIFieldNameTable::Users(), 2);
  EXPECT_EQ(UIFieldNameTable::Get(), table);
  ASSERT_TRUE(UIValuePool::Create(128));
  EXPECT_EQ(UIValuePool::FieldNames(), table);
  UIValuePool::Destroy();
  EXPECT_EQ(UIFieldNameTable::Get(), nullptr);
  EXPECT_EQ(UIFieldNameTable::Users(), 0);
}
