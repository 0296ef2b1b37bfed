/*
 * Checks how a body location and a three-float vector travel through bit streams, both as
 * replicated members and as parameter values. The round trips write through one stream, open a
 * second on the same buffer and compare what comes back. Somewhere() supplies the valid location
 * the cases start from, and LogLines captures the object log so that refusals can be counted.
 */
#include "galaxy/systemscene/replicated_location_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"
#include "src/core/xml/xml_document.h"

namespace {

// Init takes the low half of the address first, so the body address is 0x02C000000000006B. The
// coordinates are exact in binary, so a test may compare them without a tolerance.
BodyFrameLocation Somewhere() {
  BodyFrameLocation location;
  const double position[3] = {1.5e9, -2.0, 3.25};
  const double rotation[3] = {0.25, 0.5, -0.125};
  location.Init(0x6Bu, 0x02C00000u, position, rotation);
  return location;
}

// Use one at a time: the destructor clears the observer instead of restoring an earlier one. It
// has to clear it, or the log would keep a pointer to a dead object.
class LogLines {
 public:
  LogLines() { SetObjectLogObserver(&LogLines::Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines.push_back(line.Text());
  }
};

// The 448 bits are seven 64-bit values: the address, three for the position and three for the
// rotation.
TEST(ReplicatedLocationTest, TheLocationTravelsIn448BitsAndASnapshotAppliedTwiceRestoresTheMember) {
  uint32_t words[32] = {};
  ReplicatedLocation sent;
  sent.value = Somewhere();
  oBitStream out(words, 1024);
  out.SetPendingWidth(5);  // a pending width does not shorten the form
  UniversalAddressType::Get().Write(out, &sent);
  EXPECT_EQ(out.Position(), UniversalAddressType::kBits);

  ReplicatedLocation member;
  member.value = BodyFrameLocation();
  oBitStream in(words, 1024);
  ReplicatedSnapshot* snapshot = UniversalAddressType::Get().MakeSnapshot(in, &member, 3);
  ASSERT_NE(snapshot, nullptr);
  // The test holds its own use across both Apply calls, so the snapshot is still there for the
  // second one; Release gives that use back.
  snapshot->AddRef();
  snapshot->Apply();
  EXPECT_EQ(member.value.bodyAddress, sent.value.bodyAddress);
  EXPECT_EQ(member.value.position[0], 1.5e9);
  // Nine doubles would take 576 bits, more than the whole form, so the orientation is rebuilt from
  // the shorter rotation and needs a tolerance.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(member.value.orientation[r][c], sent.value.orientation[r][c], 1e-15);
  }
  snapshot->Apply();
  EXPECT_FALSE(member.value.IsSet());  // back to what it was
  snapshot->Release();

  ReplicatedVector vector;
  // The 9 in w makes the last check count: a fourth float sent by mistake would arrive as 9, not
  // 0.
  vector.value = oVector4(1.0f, -2.0f, 4.0f, 9.0f);
  oBitStream vectorOut(words, 1024);
  FVector3Type::Get().Write(vectorOut, &vector);
  EXPECT_EQ(vectorOut.Position(), FVector3Type::kBits);
  ReplicatedVector received;
  oBitStream vectorIn(words, 1024);
  ASSERT_TRUE(FVector3Type::Get().Read(vectorIn, &received));
  EXPECT_EQ(received.value.z(), 4.0f);
  EXPECT_EQ(received.value.w(), 0.0f);  // the fourth float is not sent
}

TEST(ReplicatedLocationTest, AnUnsetOrNonFiniteLocationIsNotAppliedAndLoggedOncePerMember) {
  LogLines log;
  const struct {
    const char* what;
    // Each row has one thing wrong. The second row's address is the one Somewhere() uses, so only
    // its NaN coordinate can cause the refusal.
    uint64_t address;
    double x;
  } cases[] = {{"no body", 0, 1.0}, {"not finite", 0x2C000000000006Bull, std::nan("")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.lines.clear();
    // Each row gets a fresh member, for which nothing has been logged yet. The loop below then
    // reads into it twice, and the second refusal must add no line.
    ReplicatedLocation member;
    member.value = Somewhere();
    member.ownerName = "Ship";
    ReplicatedLocation bad;
    bad.value = Somewhere();
    bad.value.bodyAddress = c.address;
    bad.value.position[0] = c.x;
    for (int i = 0; i < 2; ++i) {
      uint32_t words[16] = {};
      oBitStream out(words, 512);
      UniversalAddressType::Get().Write(out, &bad);
      oBitStream in(words, 512);
      EXPECT_FALSE(UniversalAddressType::Get().Read(in, &member));
    }
    EXPECT_TRUE(member.value.Equals(Somewhere()));
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.lines[0].rfind("UniversalAddress 'Ship': ", 0), 0u) << log.lines[0];
  }
}

TEST(ReplicatedLocationTest, RegisteringAnAddressTwiceKeepsTheFirstInTheMapAndAppendsTwice) {
  MessageDispatcher dispatcher;
  ReplicatedLocation location;
  ReplicatedVector velocity;
  EXPECT_EQ(dispatcher.AddVariable(UniversalAddressType::Get(), &location), 0u);
  EXPECT_EQ(dispatcher.AddVariable(FVector3Type::Get(), &velocity), 1u);
  EXPECT_EQ(dispatcher.AddVariable(UniversalAddressType::Get(), &location), 2u);
  ASSERT_EQ(dispatcher.Variables().size(), 3u);
  EXPECT_EQ(dispatcher.IndexOf(&location), 0);
  EXPECT_EQ(dispatcher.Variables()[2].type, &UniversalAddressType::Get());
  // Seven 8-byte values, the same 448 bits the stream form takes.
  EXPECT_EQ(dispatcher.Variables()[0].bytes, 56u);
  EXPECT_EQ(dispatcher.Variables()[1].kind, oStringA("fVector3"));
}

TEST(BodyFrameLocationValueTest, TheUniversalAddressKindClonesReadsAndWrites) {
  const ParamKind& kind = BodyFrameLocationValue::TypeDescriptor();
  EXPECT_STREQ(kind.Name(), "UniversalAddress");
  EXPECT_EQ(kind.GetTypeId(), HashString("UniversalAddress"));
  EXPECT_EQ(FindParamKind(HashString("UniversalAddress")), &kind);
  EXPECT_EQ(MakeUniversalAddressKey(), oStringA("UniversalAddress"));

  ParamValueRef source(new BodyFrameLocationValue(Somewhere()));
  EXPECT_EQ(source->RefCount(), 1);
  ParamValueRef clone(source->Clone());
  EXPECT_EQ(clone->RefCount(), 1);  // the clone's one use, taken by its holder
  EXPECT_EQ(source->RefCount(), 1);
  EXPECT_TRUE(clone->Equals(*source.Get()));

  // A default location written and read back is still unset.
  ParamValueRef initial(kind.CreateDefault());
  uint32_t words[16] = {};
  oBitStream out(words, 512);
  kind.WriteStream(out, *initial.Get());
  oBitStream in(words, 512);
  // Unlike Read into a replicated member, which refuses an unset location, the parameter kind
  // carries it through, NaN coordinates included.
  ParamValueRef read(kind.CreateFromStream(in));
  const BodyFrameLocation& value = static_cast<BodyFrameLocationValue*>(read.Get())->Value();
  EXPECT_EQ(value.bodyAddress, 0u);
  EXPECT_TRUE(std::isnan(value.position[0]));
  EXPECT_FALSE(value.IsSet());

  // A document node gives the default value whatever it holds.
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<Param><Value>123</Value></Param>"), nullptr));
  ParamValueRef fromXml(kind.CreateFromXml(*document.Root(), nullptr));
  EXPECT_FALSE(static_cast<BodyFrameLocationValue*>(fromXml.Get())->Value().IsSet());
  EXPECT_TRUE(fromXml->Equals(*initial.Get()));
}

TEST(BodyFrameLocationValueTest, AnArrayOfLocationsTravelsAsItsCountAndLocationsAndRefusesCountsTooLarge) {
  const ParamKind& kind = ParamUniversalAddressArray::Kind();
  EXPECT_STREQ(kind.Name(), ArrayTypeName("UniversalAddress").Text());
  EXPECT_EQ(FindParamKind(HashString("oArray< UniversalAddress, 0, oAllocator >")), &kind);

  BodyFrameLocation elsewhere = Somewhere();
  elsewhere.position[1] = 7.0;
  ParamValueRef source(new TypedParamValue<ParamUniversalAddressArray>({Somewhere(), elsewhere}));
  ParamValueRef clone(source->Clone());
  EXPECT_TRUE(clone->Equals(*source.Get()));
  // The clone must own its elements: the source still has to write two locations below.
  PayloadOf<ParamUniversalAddressArray>(clone.Get())->pop_back();
  EXPECT_FALSE(clone->Equals(*source.Get()));

  oBitField field;
  oBitStream out(field, 0);
  kind.WriteStream(out, *source.Get());
  // A 32-bit count, then 2 * 448 bits, makes 928.
  EXPECT_EQ(out.Position(), 32u + 2 * UniversalAddressType::kBits);
  oBitStream in(field, 0);
  ParamValueRef read(kind.CreateFromStream(in));
  ASSERT_TRUE(read);
  const std::vector<BodyFrameLocation>& locations = *PayloadOf<ParamUniversalAddressArray>(read.Get());
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0].bodyAddress, Somewhere().bodyAddress);
  EXPECT_DOUBLE_EQ(locations[1].position[1], 7.0);

  // Two locations announced, one there; a count of millions in 128 bits.
  oBitField cut;
  oBitStream cutOut(cut, 0);
  // The count promises 896 bits of locations but only 448 follow, so the result must be null and
  // not a shorter array.
  cutOut.WriteUInt32(2);
  WriteTransformD(cutOut, Somewhere());
  oBitStream cutIn(cut, 0);
  EXPECT_FALSE(kind.CreateFromStream(cutIn));
  // 5,000,000 locations would need 2,240,000,000 bits, while 96 remain after the count.
  uint32_t huge[4] = {5000000u, 0, 0, 0};
  oBitStream hugeIn(huge, 128);
  EXPECT_FALSE(kind.CreateFromStream(hugeIn));

  // Documents carry no locations.
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA("<Param Value=\"1 2 3\"/>"), nullptr));
  // The Value attribute is ignored, but the result is an empty array, not the null that a refused
  // stream gives.
  ParamValueRef fromXml(kind.CreateFromXml(*document.Root(), nullptr));
  ASSERT_TRUE(fromXml);
  EXPECT_TRUE(PayloadOf<ParamUniversalAddressArray>(fromXml.Get())->empty());
}

}  // namespace
