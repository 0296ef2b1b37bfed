/*
 * Tests a table of named, typed values from its lookup rules down to its bit-stream and XML forms.
 * Each value is a reference-counted object tied to a kind, and the kind's type id, a hash of its
 * name, tells a reader what to build. The tests fill a table, write it out, read it into another
 * that already has content, and compare the two. Names are symbols, so tests that use a table need
 * the global symbol table, which the fixture holds for the length of each test. Two small stream
 * classes add the services a plain stream lacks: collecting error reports and turning object ids
 * into handles.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/net_object_context.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

// The symbol table is acquired before each test body and released after it. Tables declared inside
// a test are destroyed when the body ends, so their names are gone before TearDown lets go.
class GenericParamTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  // The returned reference is the sole owner of the new value, which is why the tests can expect
  // exact reference counts.
  template <class Traits>
  static ParamValueRef Make(const typename Traits::Type& v) {
    return ParamValueRef(new TypedParamValue<Traits>(v));
  }
};

// A stream that collects its error reports.
class ReportingStream final : public oBitStream, private IStreamErrorSink {
 public:
  using oBitStream::oBitStream;
  // The cast to the sink base must come before the conversion to void*. With two base classes the
  // sink part may sit at another address than the stream, and a plain this would give the caller a
  // wrong pointer.
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(this) : nullptr;
  }
  std::vector<std::string> errors;

 private:
  void ReportError(const oStringA& message) override { errors.push_back(message.Text()); }
};

// The two literal ids are the ones that also stand in the XML text further down. Renaming a kind
// or changing the hash would make data written earlier unreadable, and these numbers would show
// it.
TEST_F(GenericParamTableTest, KindsAreKnownByTheHashOfTheirNames) {
  struct Case {
    const ParamKind& kind;
    uint32_t typeId;
  };
  const Case cases[] = {
      {ParamUInt32::Kind(), 544532778u},
      {ParamUInt16::Kind(), 544532716u},
      {ParamInt32::Kind(), HashString("int32")},
      {ParamVector1::Kind(), HashString("oVector1Data")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind.GetTypeId(), c.typeId) << c.kind.Name();
    // The addresses are compared, so each kind has to be one single object; other tests rely on
    // this when they compare &GetKind().
    EXPECT_EQ(FindParamKind(c.typeId), &c.kind) << c.kind.Name();
  }
  EXPECT_EQ(FindParamKind(4294967295u), nullptr);
}

TEST_F(GenericParamTableTest, GetSetGetOrCreateAndRemove) {
  GenericParamTable table;
  // Asking for a missing name, or removing it, must not create an entry.
  EXPECT_FALSE(table.Get("never"));
  table.Remove("never");
  EXPECT_EQ(table.Count(), 0u);

  // GetOrCreate keeps a stored value of another kind.
  ASSERT_TRUE(table.Set("Speed", Make<ParamUInt32>(7)));
  // A float is asked for but the stored uint32 comes back, so a caller has to check the kind
  // before it uses the payload.
  ParamValueRef stored = table.GetOrCreate("Speed", ParamFloat::Kind());
  ASSERT_TRUE(stored);
  EXPECT_EQ(&stored->GetKind(), &ParamUInt32::Kind());
  EXPECT_EQ(*PayloadOf<ParamUInt32>(stored.Get()), 7u);
  // Names are case-insensitive symbols.
  EXPECT_EQ(table.Get("SPEED").Get(), stored.Get());

  // A null value leaves an entry without value; GetOrCreate fills it.
  ASSERT_TRUE(table.Set("Empty", ParamValueRef()));
  // The entry without a value still counts, so an empty result from Get does not prove that the
  // name is absent.
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_FALSE(table.Get("Empty"));
  ParamValueRef filled = table.GetOrCreate("Empty", ParamUInt16::Kind());
  ASSERT_TRUE(filled);
  EXPECT_EQ(*PayloadOf<ParamUInt16>(filled.Get()), 0u);

  // Removing the entry drops the table's reference alone; the value lives on through stored.
  table.Remove("Speed");
  EXPECT_FALSE(table.Get("Speed"));
  EXPECT_EQ(stored->RefCount(), 1);  // only ours is left
  // An empty name and a null name are both refused, whichever call is used.
  EXPECT_FALSE(table.Set("", Make<ParamInt32>(1)));
  EXPECT_FALSE(table.GetOrCreate(nullptr, ParamInt32::Kind()));
}

TEST_F(GenericParamTableTest, PayloadAddressesSurviveGrowthAndAssign) {
  GenericParamTable table;
  float* speed = table.GetOrInsertFloat("Speed", 2.5f);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(*speed, 2.5f);
  // A hundred more entries make the table's storage grow. The pointer in speed must stay good, so
  // payloads have to live in their own value objects and not inside the entries.
  for (int i = 0; i < 100; ++i) table.GetOrInsertInt(("Counter" + std::to_string(i)).c_str(), i);
  *speed = 4.0f;
  EXPECT_EQ(*PayloadOf<ParamFloat>(table.Get("Speed").Get()), 4.0f);
  EXPECT_EQ(table.GetOrInsertFloat("Speed"), speed);
  // Another kind under the name: no payload pointer.
  EXPECT_EQ(table.GetOrInsertBool("Speed"), nullptr);

  GenericParamTable source;
  source.GetOrInsertFloat("Speed", 9.0f);
  source.GetOrInsertText("Name", "Kestrel");
  // Assign makes the content equal to the source: the 101 entries here shrink to 2. A value whose
  // kind already matches is overwritten in place, which keeps pointers held by callers valid, and
  // a missing one is cloned, so the tables share no value objects.
  ASSERT_TRUE(table.Assign(source));
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.GetOrInsertFloat("Speed"), speed);  // same value object, new payload
  EXPECT_EQ(*speed, 9.0f);
  EXPECT_STREQ(table.GetOrInsertText("Name")->Text(), "Kestrel");
  EXPECT_NE(table.Get("Name").Get(), source.Get("Name").Get());  // a clone
  EXPECT_FALSE(table.Get("Counter5"));
  EXPECT_TRUE(table.Equals(source));
}

TEST_F(GenericParamTableTest, AliasesShareOneValue) {
  GenericParamTable table;
  int32_t* hits = table.GetOrInsertInt("Hits", 1);
  // The alias is a second name for the same value object, so a write through either name shows
  // under both. The target has to exist already.
  ASSERT_TRUE(table.AddAlias("Strikes", "Hits"));
  EXPECT_FALSE(table.AddAlias("Other", "Missing"));
  *hits = 5;
  EXPECT_EQ(*PayloadOf<ParamInt32>(table.Get("Strikes").Get()), 5);
  EXPECT_EQ(table.GetOrInsertInt("Strikes"), hits);
}

TEST_F(GenericParamTableTest, ValuesTextCloneAndCompare) {
  struct Case {
    ParamValueRef value;
    const char* text;
  };
  // Of the kinds listed, the 32-bit and 64-bit integers and the float have a text form; the rest
  // give a fixed placeholder, even uint16. Negative zero prints without its sign.
  const Case cases[] = {
      {Make<ParamInt32>(-12), "-12"},
      {Make<ParamUInt32>(4294967295u), "4294967295"},
      {Make<ParamInt64>(-5000000000LL), "-5000000000"},
      {Make<ParamUInt64>(18446744073709551615ull), "18446744073709551615"},
      {Make<ParamFloat>(1.5f), "1.500000"},
      {Make<ParamFloat>(-0.0f), "0.000000"},
      {Make<ParamUInt16>(3), "(unknown type)"},
      {Make<ParamVector1>(3.0f), "(unknown type)"},
      {Make<ParamBool>(true), "(unknown type)"},
      {Make<ParamText>(oStringA("x")), "(unknown type)"},
      {Make<ParamHandle>(GameObjectHandle()), "(unknown type)"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.value->ToText().Text(), c.text) << c.value->GetKind().Name();
    ParamValueRef clone(c.value->Clone());
    EXPECT_TRUE(clone->Equals(*c.value.Get())) << c.value->GetKind().Name();
    EXPECT_EQ(clone->RefCount(), 1);
  }
  // A clone is independent; values of other kinds never compare equal.
  ParamValueRef a = Make<ParamUInt32>(1);
  ParamValueRef b(a->Clone());
  *PayloadOf<ParamUInt32>(b.Get()) = 2;
  EXPECT_EQ(*PayloadOf<ParamUInt32>(a.Get()), 1u);
  EXPECT_FALSE(a->Equals(*b.Get()));
  EXPECT_FALSE(Make<ParamInt32>(1)->Equals(*Make<ParamUInt32>(1).Get()));
  // An ordinary float comparison says NaN differs from itself. Equals must still call a clone
  // equal, or a table holding a NaN would never equal its own copy.
  ParamValueRef nan = Make<ParamFloat>(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(nan->Equals(*ParamValueRef(nan->Clone()).Get()));
}

// One entry for each of ten kinds, with values that would show a narrowed or sign-changed field:
// 65535 fills all 16 bits, and 1 << 40 does not fit in 32. The handle list is empty, so reading it
// back needs no resolver.
GenericParamTable* FilledTable(GenericParamTable& table) {
  table.Set("A", ParamValueRef(new TypedParamValue<ParamUInt32>(5)));
  table.Set("B", ParamValueRef(new TypedParamValue<ParamInt64>(-7)));
  table.Set("C", ParamValueRef(new TypedParamValue<ParamFloat>(0.25f)));
  table.Set("D", ParamValueRef(new TypedParamValue<ParamUInt16>(65535)));
  table.Set("E", ParamValueRef(new TypedParamValue<ParamVector1>(-3.5f)));
  table.Set("F", ParamValueRef(new TypedParamValue<ParamBool>(true)));
  table.Set("G", ParamValueRef(new TypedParamValue<ParamText>(oStringA("hello"))));
  table.Set("H", ParamValueRef(new TypedParamValue<ParamInt32>(-1)));
  table.Set("I", ParamValueRef(new TypedParamValue<ParamUInt64>(1ull << 40)));
  table.Set("J", ParamValueRef(new TypedParamValue<ParamHandleList>()));
  return &table;
}

TEST_F(GenericParamTableTest, StreamRoundTripReplacesTheOldContent) {
  GenericParamTable source;
  FilledTable(source);
  oBitField field;
  oBitStream writer(field, 0);
  source.WriteToStream(writer);

  GenericParamTable target;
  target.GetOrInsertInt("Stale", 3);
  // The same name starts out as a float, so the read has to replace the value's kind and not just
  // its payload.
  target.GetOrInsertFloat("A", 1.0f);
  oBitStream reader(field, 0);
  ASSERT_TRUE(target.ReadFromStream(reader));
  // The reader must stop exactly where the writer did, or whatever follows the table in a stream
  // would be read from the wrong bit.
  EXPECT_EQ(reader.Position(), writer.Position());
  EXPECT_TRUE(target.Equals(source));
  EXPECT_FALSE(target.Get("Stale"));
  EXPECT_EQ(&target.Get("A")->GetKind(), &ParamUInt32::Kind());
}

TEST_F(GenericParamTableTest, BadStreamsKeepTheTableAndReport) {
  GenericParamTable source;
  FilledTable(source);
  oBitField good;
  {
    oBitStream writer(good, 0);
    source.WriteToStream(writer);
  }
  // An entry whose kind is unknown: name "X", type id 12345.
  oBitField unknown;
  {
    oBitStream writer(unknown, 0);
    writer.ApplyFlag(oBitStream::kCompact);
    // The entry is laid out by hand as the reader expects it: the entry count, then the name, the
    // type id and the payload.
    writer.WriteUInt32(1);
    writer.WriteSymbol(oSymbol(oStringA("X")));
    writer.WriteUInt32(12345);
    writer.WriteUInt32(0);
  }
  // A count far beyond what the bits could hold.
  uint32_t hugeWords[4] = {};
  {
    oBitStream writer(hugeWords, 128);
    writer.ApplyFlag(oBitStream::kCompact);
    // A hundred million entries cannot fit in 128 bits, so the count is refused before any entry
    // is read.
    writer.WriteUInt32(100000000);
  }
  struct Case {
    const char* what;
    const uint32_t* words;
    uint32_t bits;
    const char* report;
  };
  // Each case names the text its report must contain. Cutting 40 bits off the good stream damages
  // its end, after entries that read well, which shows that a late failure also leaves the old
  // content alone.
  const Case cases[] = {
      {"unknown type id", unknown.Words(), unknown.Count(), "unknown type id 12345"},
      {"huge count", hugeWords, 128, "cannot fit"},
      {"cut short", good.Words(), good.Count() - 40, "cannot be read"},
      {"empty", hugeWords, 0, "before its entry count"},
  };
  for (const Case& c : cases) {
    GenericParamTable target;
    target.GetOrInsertInt("Kept", 42);
    // Bits are rounded up to whole words, so 33 bits would copy 2 words and 0 bits none. The extra
    // word gives the empty case a real buffer to point at; the stream is still told the exact bit
    // count, so the padding is not part of its data.
    std::vector<uint32_t> copy(c.words, c.words + (c.bits + 31) / 32);
    copy.push_back(0);
    ReportingStream reader(copy.data(), c.bits);
    EXPECT_FALSE(target.ReadFromStream(reader)) << c.what;
    EXPECT_EQ(target.Count(), 1u) << c.what;
    ASSERT_NE(target.GetOrInsertInt("Kept"), nullptr) << c.what;
    EXPECT_EQ(*target.GetOrInsertInt("Kept"), 42) << c.what;
    ASSERT_FALSE(reader.errors.empty()) << c.what;
    // The last report is the one matched, which leaves room for more detailed reports before it.
    EXPECT_NE(reader.errors.back().find(c.report), std::string::npos) << c.what << ": " << reader.errors.back();
  }
}

// A stream that resolves object ids through a replication context.
class ResolvingStream final : public oBitStream, private IObjectIdResolver {
 public:
  ResolvingStream(oBitField& field, oNetObjectContext& context) : oBitStream(field, 0), context_(context) {}
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdFor<IObjectIdResolver>() ? static_cast<IObjectIdResolver*>(this) : nullptr;
  }

 private:
  GameObjectHandle ResolveObjectId(ObjectId id) override { return context_.FindRecord(id); }
  oNetObjectContext& context_;
};

TEST_F(GenericParamTableTest, HandlesTravelAsFullIdsAndLocalOnlyObjectsAsNothing) {
  oNetObjectContext context;
  // The two ids differ in both halves. The shared one is 7 * 2^32 + 42 = 30064771114, which does
  // not fit in 32 bits, so a stream that dropped the upper half could not find the record again.
  const ObjectId shared = (ObjectId{7} << 32) | 42;
  const ObjectId localOnly = (ObjectId{1} << 32) | 3;
  GameObjectHandle sharedHandle = context.FindOrCreateRecord(shared, false);
  GameObjectHandle localHandle = context.FindOrCreateRecord(localOnly, false);
  ASSERT_TRUE(sharedHandle.IsSet());
  ASSERT_TRUE(localHandle.IsSet());

  GenericParamTable source;
  *source.GetOrInsertHandle("Target") = sharedHandle;
  *source.GetOrInsertHandle("Scratch") = localHandle;
  source.Set("Wing",
             ParamValueRef(new TypedParamValue<ParamHandleList>({sharedHandle, localHandle, GameObjectHandle()})));
  oBitField field;
  {
    oBitStream writer(field, 0);
    source.WriteToStream(writer);
  }
  GenericParamTable target;
  ResolvingStream reader(field, context);
  ASSERT_TRUE(target.ReadFromStream(reader));
  EXPECT_EQ(*target.GetOrInsertHandle("Target"), sharedHandle);
  EXPECT_FALSE(target.GetOrInsertHandle("Scratch")->IsSet());
  const auto* wing = PayloadOf<ParamHandleList>(target.Get("Wing").Get());
  ASSERT_NE(wing, nullptr);
  // The list keeps its length: a handle that cannot travel becomes an empty one in its place, so
  // the positions of the others do not shift.
  ASSERT_EQ(wing->size(), 3u);
  EXPECT_EQ((*wing)[0], sharedHandle);
  EXPECT_FALSE((*wing)[1].IsSet());
  EXPECT_FALSE((*wing)[2].IsSet());

  // Without a resolver a set id reads as an empty handle.
  GenericParamTable plain;
  oBitStream plainReader(field, 0);
  // An id that cannot be resolved is not a stream error. The read succeeds and the entry exists,
  // just with an empty handle.
  ASSERT_TRUE(plain.ReadFromStream(plainReader));
  EXPECT_FALSE(plain.GetOrInsertHandle("Target")->IsSet());

  // A list count beyond the bits left is refused before anything is made.
  oBitField bad;
  {
    oBitStream writer(bad, 0);
    writer.ApplyFlag(oBitStream::kCompact);
    writer.WriteUInt32(1);
    writer.WriteSymbol(oSymbol(oStringA("Wing")));
    writer.WriteUInt32(ParamHandleList::Kind().GetTypeId());
    writer.ApplyFlag(oBitStream::kCompact);
    // The list claims 2^30 handles with no bits behind them. Checking the count against the bits
    // left keeps a bad stream from causing a huge allocation.
    writer.WriteUInt32(1u << 30);
  }
  GenericParamTable refused;
  oBitStream badReader(bad, 0);
  EXPECT_FALSE(refused.ReadFromStream(badReader));
  EXPECT_EQ(refused.Count(), 0u);
}

TEST_F(GenericParamTableTest, XmlFormsWithAndWithoutSchema) {
  GenericParamTable source;
  source.Set("Count", ParamValueRef(new TypedParamValue<ParamUInt32>(4294967295u)));
  source.Set("Small", ParamValueRef(new TypedParamValue<ParamUInt16>(12)));
  source.Set("Vec", ParamValueRef(new TypedParamValue<ParamVector1>(5.0f)));
  XmlDocument document;
  source.WriteXml(*document.Root());
  oStringA text;
  ASSERT_TRUE(document.SaveToString(text));
  EXPECT_NE(std::string(text.Text()).find("Value=\"4294967295\""), std::string::npos) << text.Text();
  // Without a schema each element carries its type id, because a reader has no other way to learn
  // the kind.
  EXPECT_NE(std::string(text.Text()).find("Type=\"544532716\""), std::string::npos) << text.Text();

  GenericParamTable read;
  read.GetOrInsertInt("Old", 1);
  ASSERT_TRUE(read.ReadXml(*document.Root()));
  EXPECT_FALSE(read.Get("Old"));
  EXPECT_EQ(*PayloadOf<ParamUInt32>(read.Get("Count").Get()), 4294967295u);
  EXPECT_EQ(*PayloadOf<ParamUInt16>(read.Get("Small").Get()), 12u);
  EXPECT_EQ(*PayloadOf<ParamVector1>(read.Get("Vec").Get()), 0.0f);  // no XML value

  // Twice the same name: the first child wins. No "Type", or an unknown
  // one: skipped with a report. A schema supplies the kind of a listed name.
  XmlDocument parsed;
  oStringA error;
  ASSERT_TRUE(parsed.Parse(oStringA("<P><A Type=\"544532778\" Value=\"1\"/><A Type=\"544532778\" Value=\"2\"/>"
                                    "<B Value=\"3\"/><C Type=\"544532716\"/><D Type=\"7\" Value=\"1\"/>"
                                    "<S Value=\"9\"/></P>"),
                           &error))
      << error.Text();
  ParamSchema schema;
  schema.entries.push_back({oStringA("S"), ParamInt32::Kind().GetTypeId()});
  GenericParamTable fromData;
  // The result is false because B and D were skipped, yet A, C and S are kept. This differs from
  // ReadFromStream, where one bad entry rejects the whole read, so a caller must not take false to
  // mean an unchanged table.
  EXPECT_FALSE(fromData.ReadXml(*parsed.Root(), &schema));
  EXPECT_EQ(*PayloadOf<ParamUInt32>(fromData.Get("A").Get()), 1u);
  EXPECT_FALSE(fromData.Get("B"));
  EXPECT_FALSE(fromData.Get("D"));
  EXPECT_EQ(*PayloadOf<ParamUInt16>(fromData.Get("C").Get()), 0u);  // no "Value": 0
  EXPECT_EQ(*PayloadOf<ParamInt32>(fromData.Get("S").Get()), 9);

  // The schema writer: only listed names unless writeAll, no "Type" for them.
  XmlDocument out;
  fromData.WriteXml(*out.Root(), &schema);
  // The table holds A, C and S, but the schema lists S alone, so one element is written. It needs
  // no "Type", since a reader with the same schema knows the kind.
  ASSERT_EQ(out.Root()->Children().Count(), 1u);
  EXPECT_FALSE(out.Root()->Children().At(0)->Attributes().Find("Type", nullptr, true));
  schema.writeAll = true;
  XmlDocument all;
  fromData.WriteXml(*all.Root(), &schema);
  // With writeAll set, the unlisted A and C are written as well, which makes three.
  EXPECT_EQ(all.Root()->Children().Count(), 3u);
}

}  // namespace

namespace {

TEST_F(GenericParamTableTest, FloatsTravelAsRawBitsAndBoolsAsOneBit) {
  // A NaN with extra bits set in its fraction. A conversion on the way could turn it into another
  // NaN, so getting the same bits back shows that the float was not touched.
  const float nan = std::bit_cast<float>(0x7FC01234u);
  oBitField field;
  oBitStream writer(field, 0);
  const ParamValueRef values[] = {Make<ParamFloat>(nan), Make<ParamBool>(true), Make<ParamFloat>(-0.0f),
                                  Make<ParamBool>(false), Make<ParamBool>(true)};
  for (const ParamValueRef& value : values) value->GetKind().WriteStream(writer, *value.Get());
  // 32 + 1 + 32 + 1 + 1 = 67 bits with no padding, so the second float starts at bit 33 and the
  // test also covers values that cross a word boundary.
  EXPECT_EQ(writer.Position(), 32u + 1u + 32u + 1u + 1u);

  oBitStream reader(field, 0);
  const ParamValueRef nanBack(ParamFloat::Kind().CreateFromStream(reader));
  const ParamValueRef on(ParamBool::Kind().CreateFromStream(reader));
  const ParamValueRef zero(ParamFloat::Kind().CreateFromStream(reader));
  const ParamValueRef off(ParamBool::Kind().CreateFromStream(reader));
  const ParamValueRef last(ParamBool::Kind().CreateFromStream(reader));
  ASSERT_TRUE(nanBack && on && zero && off && last);
  // The bits are compared because a NaN never equals itself. Likewise signbit is used below, as
  // -0.0 == 0.0 is true.
  EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<TypedParamValue<ParamFloat>*>(nanBack.Get())->value), 0x7FC01234u);
  EXPECT_TRUE(std::signbit(static_cast<TypedParamValue<ParamFloat>*>(zero.Get())->value));
  EXPECT_TRUE(on->Equals(*values[1].Get()));
  EXPECT_TRUE(off->Equals(*values[3].Get()));
  EXPECT_TRUE(last->Equals(*values[4].Get()));
  EXPECT_EQ(reader.Position(), writer.Position());
}

// The "uint32" kind on its own: default, XML without a value, writing over
// an existing value, the bit-stream forms and independent clones.
TEST(UInt32ParamTest, FormsAndValues) {
  const ParamKind& kind = ParamUInt32::Kind();
  EXPECT_EQ(kind.GetTypeId(), 544532778u);
  ParamValueRef made(kind.CreateDefault());
  EXPECT_EQ(*PayloadOf<ParamUInt32>(made.Get()), 0u);

  XmlDocument document;
  XmlElement& element = *document.Root();
  ParamValueRef absent(kind.CreateFromXml(element, nullptr));
  EXPECT_EQ(*PayloadOf<ParamUInt32>(absent.Get()), 0u);
  // The attribute is there before the write, so WriteXml has to replace its value; a second
  // "Value" would make the count 2.
  element.AddAttributeUInt("Value", 5);
  ParamValueRef largest(new TypedParamValue<ParamUInt32>(4294967295u));
  kind.WriteXml(element, *largest.Get(), nullptr);
  EXPECT_EQ(element.Attributes().Count(), 1u);
  EXPECT_STREQ(element.GetAttributeString("Value", oStringA()).Text(), "4294967295");
  ParamValueRef back(kind.CreateFromXml(element, nullptr));
  EXPECT_EQ(*PayloadOf<ParamUInt32>(back.Get()), 4294967295u);

  // Raw and compact bit forms read back under the same settings.
  uint32_t words[4] = {};
  oBitStream out(words, 128);
  kind.WriteStream(out, *largest.Get());
  ParamValueRef seven(new TypedParamValue<ParamUInt32>(7));
  out.ApplyFlag(oBitStream::kCompact);
  kind.WriteStream(out, *seven.Get());
  // The reader is limited to the bits that were written, so reading too far would fail instead of
  // picking up the zeros behind them.
  oBitStream in(words, out.Position());
  ParamValueRef raw(kind.CreateFromStream(in));
  // The stream does not record which form was used, so the reader has to set the flag at the same
  // point as the writer.
  in.ApplyFlag(oBitStream::kCompact);
  ParamValueRef compact(kind.CreateFromStream(in));
  EXPECT_EQ(*PayloadOf<ParamUInt32>(raw.Get()), 4294967295u);
  EXPECT_EQ(*PayloadOf<ParamUInt32>(compact.Get()), 7u);
  // The raw value takes 32 bits. The compact 7 is binary 111, three bits, with five more for the
  // form itself, which makes 40 in all instead of 64.
  EXPECT_EQ(out.Position(), 32u + 5u + 3u);

  // A clone is independent of its source; values compare by their number.
  ParamValueRef clone(seven->Clone());
  EXPECT_TRUE(clone->Equals(*seven.Get()));
  *PayloadOf<ParamUInt32>(clone.Get()) = 8;
  EXPECT_EQ(*PayloadOf<ParamUInt32>(seven.Get()), 7u);
  EXPECT_FALSE(clone->Equals(*seven.Get()));
  // AssignFrom copies the number into the existing object, so the clone changes from 8 back to 7
  // and equals its source again.
  clone->AssignFrom(*seven.Get());
  EXPECT_TRUE(clone->Equals(*seven.Get()));
}

}  // namespace
