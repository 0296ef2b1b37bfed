/*
 * Checks how UI values are sized, made, read, converted to movie values and converted back. The
 * fixture tests build values in a pool, pass them through the movie and compare the text that Kit
 * gives for them; later ones go the other way, through FromKitValue, FromKitArray and a native
 * function called by a script. The plain tests need no pool, and one of them requires that none
 * exists. Reference counts and the pool's table of field names are state shared between objects,
 * so several checks depend on the exact order in which holders come and go.
 */
#include "engine/ui/ui_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/uikit/sui_movie.h"
#include "src/core/text/symbol.h"
#include "tests/engine/ui/kit_value_movie.h"

namespace {

// A pool of 128-byte values and one movie to convert into.
class UIValueTest : public ui_test::KitValueMovieTest {};

// An element is the value size rounded up to a multiple of 4, and at least 24 bytes: 0 to 24 give
// 24, 25 gives 28, 41 gives 44, and 40 and 128 stay as they are.
TEST(UIValuePoolSizes, ElementSizeRule) {
  const struct {
    uint32_t valueSize, element;
  } cases[] = {{0, 24}, {16, 24}, {23, 24}, {24, 24}, {25, 28}, {40, 40}, {41, 44}, {128, 128}};
  for (const auto& c : cases) EXPECT_EQ(UIValuePool::ElementSizeFor(c.valueSize), c.element) << c.valueSize;
  EXPECT_EQ(UIValuePool::BlockBytesFor(128), 8208u);
}

// Uses plain TEST, since the makers answer null just while no pool exists. The ASSERT stops the
// test if an earlier one left its pool behind, because the makers could then return real values.
TEST(UIValuePoolSizes, MakersAnswerNullWithoutAPool) {
  ASSERT_FALSE(UIValuePool::Exists());
  EXPECT_FALSE(UIValue::MakeInt(1));
  EXPECT_FALSE(UIValueArray::Create(4));
  EXPECT_FALSE(UIDataObject19::Create());
}

// The signed readings clamp to their range, and NaN reads as 0. The unsigned one does not clamp:
// in each row it equals the low 32 bits of the 64-bit reading. So -1.0 gives 4294967295, -1e20
// gives 0 (the low half of the smallest int64), and 4294967298.0, which is 2^32 + 2, gives 2 while
// the int reading stops at 2147483647.
TEST(UIValueNumbers, SaturateAndTruncate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double in;
    int32_t asInt;
    uint32_t asUInt;
    int64_t asInt64;
  } cases[] = {
      {3.7, 3, 3, 3},
      {-1.0, -1, 4294967295u, -1},
      {-2.7, -2, 4294967294u, -2},
      {nan, 0, 0, 0},
      {1e20, 2147483647, 4294967295u, std::numeric_limits<int64_t>::max()},
      {-1e20, std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int64_t>::min()},
      {4294967298.0, 2147483647, 2, 4294967298},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UINumberToInt(c.in), c.asInt) << c.in;
    EXPECT_EQ(UINumberToUInt(c.in), c.asUInt) << c.in;
    EXPECT_EQ(UINumberToInt64(c.in), c.asInt64) << c.in;
  }
}

TEST_F(UIValueTest, ReadingsOfEveryClass) {
  struct Case {
    UIValueRef value;
    UIValueType type;
    float asFloat;
    double asDouble;
    int32_t asInt;
    uint32_t asUInt;
    bool asBool, undefined;
  };
  // A value answers a reading of another class with zero, false or null instead of converting: an
  // Int of -4 reads 0 as a float, and a true Bool reads 0 as an int. Number is the exception, as
  // it serves the float, double, int and unsigned readings, though not the bool one.
  const Case cases[] = {
      {UIValue::MakeText("7"), kUIValueString, 0, 0, 0, 0, false, false},
      {UIValue::MakeFloat(1.5f), kUIValueFloat, 1.5f, 1.5, 0, 0, false, false},
      {UIValue::MakeInt(-4), kUIValueInt, 0, 0, -4, 0, false, false},
      {UIValue::MakeUInt(9), kUIValueUInt, 0, 0, 0, 9, false, false},
      {UIValue::MakeNumber(3.7), kUIValueNumber, 3.7f, 3.7, 3, 3, false, false},
      {UIValue::MakeNumber(-1.0), kUIValueNumber, -1.0f, -1.0, -1, 4294967295u, false, false},
      {UIValue::MakeBool(false), kUIValueBool, 0, 0, 0, 0, false, false},
      {UIValue::MakeBool(true), kUIValueBool, 0, 0, 0, 0, true, false},
      {UIValue::MakeUndefined(), kUIValueUndefined, 0, 0, 0, 0, false, true},
      {UIValueArray::Create(0), kUIValueArrayType, 0, 0, 0, 0, false, false},
      {UIValueObject::Create(), kUIValueObjectType, 0, 0, 0, 0, false, false},
      {UIValue::MakeUInt64(5), kUIValueObjectType, 0, 0, 0, 0, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(c.value) << i;
    EXPECT_EQ(c.value->Type(), c.type) << i;
    EXPECT_EQ(c.value->AsFloat(), c.asFloat) << i;
    EXPECT_EQ(c.value->AsDouble(), c.asDouble) << i;
    EXPECT_EQ(c.value->AsInt(), c.asInt) << i;
    EXPECT_EQ(c.value->AsUInt(), c.asUInt) << i;
    EXPECT_EQ(c.value->AsBool(), c.asBool) << i;
    EXPECT_EQ(c.value->IsUndefined(), c.undefined) << i;
    EXPECT_EQ(static_cast<bool>(c.value->AsArray()), c.type == kUIValueArrayType) << i;
    // Row 10 is the UIValueObject. The test goes by index and not by type because the MakeUInt64
    // row also reports kUIValueObjectType, yet its AsObject is null. A row inserted above it must
    // move this index.
    EXPECT_EQ(static_cast<bool>(c.value->AsObject()), i == 10) << i;
  }
  // SetUInt and SetFloat are called on UIValueNumber, hence the downcast, which holds because
  // MakeNumber made the value. Detach and Adopt hand over the one reference.
  auto number = UIRef<UIValueNumber>::Adopt(static_cast<UIValueNumber*>(UIValue::MakeNumber(0).Detach()));
  number->SetUInt(4000000000u);
  EXPECT_EQ(number->AsUInt(), 4000000000u);
  number->SetFloat(0.1f);
  // The float is widened, not re-read as decimal: the stored double is about 0.100000001490116,
  // which differs from 0.1.
  EXPECT_EQ(number->AsDouble(), static_cast<double>(0.1f));
}

// The rows pin down the form each maker takes in the movie. A 64-bit integer becomes an object of
// two unsigned halves, so 2^32 + 2 gives high 1 and low 2. The vector makers all take four
// components and drop the ones past their size, null text becomes an empty string, and the 8 given
// to Create adds no elements.
TEST_F(UIValueTest, ScalarsAndStringsReachTheMovie) {
  const struct {
    UIValueRef value;
    const char* kit;
  } cases[] = {
      {UIValue::MakeFloat(0.1f), "0.100000001490116"},
      {UIValue::MakeNumber(0.1), "0.1"},
      {UIValue::MakeInt(-3), "-3"},
      {UIValue::MakeUInt(3), "3u"},
      {UIValue::MakeBool(false), "false"},
      {UIValue::MakeUndefined(), "undefined"},
      {UIValue::MakeString(oStringA("abc")), "\"abc\""},
      {UIValue::MakeText(nullptr), "\"\""},
      {UIValue::MakeWideString(oStringW(u"abc")), "u\"abc\""},
      {UIValue::MakeUInt64((uint64_t{1} << 32) + 2), "{high: 1u, low: 2u}"},
      {UIValue::MakeVector1({1.5f, 2, 3, 4}), "1.5"},
      {UIValue::MakeVector2({1.5f, 2, 3, 4}), "{x: 1.5, y: 2}"},
      {UIValue::MakeVector3({1.5f, 2, 3, 4}), "{x: 1.5, y: 2, z: 3}"},
      {UIValue::MakeVector4({1.5f, 2, 3, 4}), "{x: 1.5, y: 2, z: 3, w: 4}"},
      {UIValueArray::Create(8), "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kit(c.value), c.kit);
  // A string made from counted text shares its buffer; the wide form keeps
  // an 8-bit copy of the low bytes.
  const oStringA text("shared");
  UIValueRef shared = UIValue::MakeString(text);
  EXPECT_TRUE(shared->AsStringA().SharesBufferWith(text));
  UIValueRef wide = UIValue::MakeWideString(oStringW(u"\u0141x"));
  // U+0141 loses its high byte and leaves 0x41, so the text is "Ax"; the escape ends before the x,
  // which is no hex digit.
  EXPECT_EQ(std::string(wide->AsStringA().Text()), "\x41x");
  UIValueRef slot;
  EXPECT_TRUE(UIValue::MakeTextCopy(&slot, "copy"));
  EXPECT_STREQ(slot->AsStringA().Text(), "copy");
}

TEST_F(UIValueTest, ContainersReachTheMovieInOrder) {
  UIRef<UIValueArray> array = UIValueArray::Create(0);
  ASSERT_TRUE(array->Append(UIValue::MakeInt(1)));
  // A null element is accepted and keeps its place, so later elements do not shift; the movie sees
  // it as undefined.
  ASSERT_TRUE(array->Append(nullptr));  // an element the pool could not make
  UIRef<UIValueArray> inner = UIValueArray::Create(1);
  inner->Append(UIValue::MakeText("x"));
  array->Append(inner);
  EXPECT_EQ(Kit(array), "[1, undefined, [\"x\"]]");

  UIRef<UIDataObject> data = UIDataObject3::Create();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->SetText(0, "name", "Loon"));
  EXPECT_TRUE(data->SetInt(1, "count", 2));
  EXPECT_TRUE(data->SetValue(2, "items", array));
  // The object has three fields, so index 3 is refused and the conversion below shows just the
  // first three.
  EXPECT_FALSE(data->SetBool(3, "beyond", true));
  EXPECT_EQ(Kit(data), "{name: \"Loon\", count: 2, items: [1, undefined, [\"x\"]]}");

  // Renaming a field releases the old name's symbol.
  oSymbolTable* names = UIValuePool::FieldNames();
  // Find answers 0 for a name the table does not hold. Field 1 is the one holder of "count", so
  // setting that field under another name must make the second lookup answer 0.
  const uint16_t count = names->Find("count", names->Hash("count"));
  ASSERT_NE(count, 0);
  EXPECT_TRUE(data->SetUInt(1, "total", 7));
  EXPECT_EQ(names->Find("count", names->Hash("count")), 0);
  EXPECT_STREQ(data->FieldName(1), "total");

  UIRef<UIValueObject> object = UIValueObject::Create();
  object->Set(oStringA("a"), UIValue::MakeInt(1));
  // Setting an existing key replaces its value: the count stays 1 and the later 2 wins.
  object->Set(oStringA("a"), UIValue::MakeInt(2));
  EXPECT_EQ(object->Count(), 1u);
  EXPECT_EQ(Kit(object), "{a: 2}");
}

// Objects named from a field-name set reach the movie as those named one
// by one; each holds its own reference, so the names go with the last
// holder, whether the set or an object outlives the other. A field index
// past the set's names or the object's fields is refused as before.
TEST_F(UIValueTest, ObjectsNamedFromASetHoldTheirOwnReferences) {
  oSymbolTable* table = UIValuePool::FieldNames();
  const auto count = [&](const char* name) { return table->RefCount(table->Find(name, table->Hash(name))); };
  UIRef<UIDataObject> kept;
  {
    // The set itself holds one reference to each name, which the counts below include.
    const UIFieldNames names{"label", "id", ""};
    EXPECT_EQ(count("label"), 1);
    UIRef<UIDataObject> one = UIDataObject3::Create();
    UIRef<UIDataObject> two = UIDataObject3::Create();
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->SetText(0, names, "Loon"));
    EXPECT_TRUE(one->SetInt(1, names, 4));
    EXPECT_TRUE(one->SetBool(2, names, true));  // the empty name
    EXPECT_TRUE(two->SetText(0, "label", "Loon"));
    EXPECT_TRUE(two->SetInt(1, "id", 4));
    EXPECT_TRUE(two->SetBool(2, "", true));
    EXPECT_EQ(Kit(one), Kit(two));
    // One reference each for the set, one and two.
    EXPECT_EQ(count("label"), 3);
    // The same name again, and a rename, keep the counts straight.
    EXPECT_TRUE(one->SetText(0, names, "Dune"));
    EXPECT_EQ(count("label"), 3);
    // Field 0 of one moves from "label" to "id", leaving the set and two as holders of "label".
    // Setting it from the set again brings the count back to 3.
    EXPECT_TRUE(one->SetInt(0, "id", 5));
    EXPECT_EQ(count("label"), 2);
    EXPECT_TRUE(one->SetText(0, names, "Loon"));
    EXPECT_FALSE(one->SetInt(3, names, 1));
    kept = one;
  }
  // The set and two are gone, so each name is held once, by the object that kept refers to. Field
  // 1 still reads 4, as the 5 went into field 0 and was overwritten.
  EXPECT_EQ(count("label"), 1);
  EXPECT_EQ(count("id"), 1);
  EXPECT_EQ(Kit(kept), "{label: \"Loon\", id: 4, : true}");
  kept = nullptr;
  EXPECT_EQ(table->Find("label", table->Hash("label")), 0);
  EXPECT_EQ(table->Find("id", table->Hash("id")), 0);
}

TEST_F(UIValueTest, KitValuesComeBack) {
  // Null and undefined stay distinct: null gives no value at all, while a default kit value gives
  // a value that reports itself undefined.
  EXPECT_FALSE(UIValue::FromKitValue(sui::Value::Null()));
  EXPECT_TRUE(UIValue::FromKitValue(sui::Value())->IsUndefined());
  // Kit text is converted as UTF-8 in both directions: the three bytes here become two wide
  // characters, and the wide text below becomes three bytes. MakeWideString differs, as it keeps
  // low bytes for its narrow form.
  UIValueRef text = UIValue::FromKitValue(sui::Value("h\xc3\xa9"));
  EXPECT_EQ(text->AsStringW().Length(), 2);
  EXPECT_EQ(text->AsStringW()[1], u'\u00e9');
  UIValueRef wide = UIValue::FromKitValue(sui::Value(u"w\u00e9"));
  EXPECT_STREQ(wide->AsStringA().Text(), "w\xc3\xa9");

  sui::Value kit;
  movie->CreateObject(&kit);
  kit.SetMember("n", sui::Value(2.5));
  sui::Value list;
  movie->CreateArray(&list);
  list.PushBack(sui::Value(true));
  list.PushBack(sui::Value::Null());
  kit.SetMember("list", list);
  UIValueRef back = UIValue::FromKitValue(kit);
  ASSERT_TRUE(back);
  UIRef<UIValueObject> object = back->AsObject();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Get(oStringA("n"))->AsDouble(), 2.5);
  UIRef<UIValueArray> elements = object->Get(oStringA("list"))->AsArray();
  ASSERT_EQ(elements->Count(), 2u);
  EXPECT_TRUE(elements->At(0)->AsBool());
  // The null entry counts towards the two elements but comes back as a null reference, so callers
  // must check At before using it.
  EXPECT_FALSE(elements->At(1));

  // An object that contains itself stops at the depth bound, reported once.
  kit.SetMember("self", kit);
  // The report count runs on across conversions, so it is compared with a reading taken
  // beforehand.
  const uint32_t reports = UIValue::DepthLimitReports();
  UIValueRef deep = UIValue::FromKitValue(kit);
  UIValueRef again = UIValue::FromKitValue(kit);
  uint32_t depth = 0;
  // Follows "self" down the converted copy, counting the outermost object as 1. The walk ends
  // where the member is missing or is not an object, and the bound puts that after 64 levels.
  for (UIRef<UIValueObject> o = deep->AsObject(); o;
       o = o->Get(oStringA("self")) ? o->Get(oStringA("self"))->AsObject() : nullptr) {
    ++depth;
  }
  EXPECT_EQ(depth, 64u);
  EXPECT_GT(UIValue::DepthLimitReports(), reports);
  kit.SetMember("self", sui::Value());  // break the cycle for the collector
  kit = list = sui::Value();
}

// Equals compares type as well as content: int 1 and number 1.0 differ, while equal texts match
// whichever way they were made. Objects match by identity, so two empty ones are unequal. An
// unsigned 4000000000 must stay positive in the readers although it exceeds the int32 range, and
// text reads as 0.
TEST_F(UIValueTest, KitValueReaders) {
  const sui::Value one(int32_t{1}), oneNumber(1.0), text("a"), textToo("a"), other("b");
  EXPECT_EQ(KitValue::ToInteger64(sui::Value(-2.7)), -2);
  EXPECT_EQ(KitValue::ToInteger64(text), 0);
  EXPECT_EQ(KitValue::ToInteger64(sui::Value(uint32_t{4000000000u})), 4000000000);
  EXPECT_EQ(KitValue::ToNumber(sui::Value(uint32_t{4000000000u})), 4000000000.0);
  EXPECT_EQ(KitValue::ToNumber(text), 0.0);
  EXPECT_TRUE(KitValue::Equals(sui::Value::Null(), sui::Value::Null()));
  EXPECT_FALSE(KitValue::Equals(one, oneNumber));
  EXPECT_TRUE(KitValue::Equals(text, textToo));
  EXPECT_TRUE(KitValue::Equals(text, sui::Value::MakeString("a")));
  EXPECT_FALSE(KitValue::Equals(text, other));
  EXPECT_TRUE(KitValue::Equals(sui::Value(u"w"), sui::Value::MakeStringW(u"w")));
  sui::Value a, b;
  movie->CreateObject(&a);
  movie->CreateObject(&b);
  EXPECT_TRUE(KitValue::Equals(a, a));
  EXPECT_FALSE(KitValue::Equals(a, b));
}

// Copies the texts and the caller's word during the callback, so the checks do not depend on the
// array afterwards. A null element is recorded as "-".
struct Collect final : UIValueArray::Handler {
  std::vector<std::string> seen;
  uintptr_t extra = 0;
  void OnArray(UIValueArray* array, uintptr_t word) override {
    extra = word;
    for (uint32_t i = 0; i < array->Count(); ++i) seen.push_back(array->At(i) ? array->At(i)->AsStringA().Text() : "-");
  }
};

TEST_F(UIValueTest, KitArraysAndNativeArguments) {
  sui::Value list;
  movie->CreateArray(&list);
  list.PushBack(sui::Value("p"));
  list.PushBack(sui::Value("q"));
  Collect collect;
  EXPECT_TRUE(UIValueArray::FromKitArray(list, &collect, 7));
  EXPECT_EQ(collect.seen, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(collect.extra, 7u);
  sui::Value object;
  movie->CreateObject(&object);
  Collect empty;
  // A kit object that is not an array still reaches the handler, with an empty array. The word 1
  // proves the call happened, since extra starts at 0.
  EXPECT_TRUE(UIValueArray::FromKitArray(object, &empty, 1));
  EXPECT_TRUE(empty.seen.empty());
  EXPECT_EQ(empty.extra, 1u);

  // A native called by the movie's script hands its arguments over.
  struct Native final : sui::FunctionHandler {
    // Holds a reference so that the arguments outlive Call and can be checked after Advance
    // returns.
    UIRef<UIValueArray> args;
    void Call(const sui::CallParams& params) override { args = UIValueArray::FromNativeArguments(params); }
  };
  sui::LoaderStates states;
  states.scripts = true;
  sui::MovieData copy;
  copy.width = copy.height = 8;
  sui::ScriptBuilder s2(&copy);
  s2.FrameAction(s2.Begin("init", 0, 2));
  s2.Call(1, sui::Operand::Path("_root"), "native", {sui::Operand::Int(4), sui::Operand::String("t")});
  // The builder writes into copy, so the script must be complete before copy is moved into the
  // definition.
  auto* withScripts = new sui::MovieDef(std::move(copy), "native.suim", states);
  sui::Movie* player = withScripts->CreateInstance(sui::MemoryParams{});
  auto* native = new Native();
  sui::Value f;
  player->CreateFunction(&f, native);
  // The function has to be in place before Advance, which runs the frame script that calls it by
  // this name.
  player->SetVariable("_root.native", f);
  f = sui::Value();
  player->Advance(0.0f);
  ASSERT_TRUE(native->args);
  ASSERT_EQ(native->args->Count(), 2u);
  EXPECT_EQ(native->args->At(0)->AsInt(), 4);
  EXPECT_STREQ(native->args->At(1)->AsStringA().Text(), "t");
  // Drops the argument values first, then the test's references to the handler, the player and the
  // definition the player was created from.
  native->args.Reset();
  native->Release();
  player->Release();
  withScripts->Release();
}

}  // namespace
