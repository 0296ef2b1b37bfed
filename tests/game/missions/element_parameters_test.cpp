// The element types' parameter coding: every type's parameters written by
// its record come back from CreateElement unchanged (the reader mirrors the
// writer, field by field); lists whose count claims more than the bits left
// make no element; a text parameter list read as empty clears what it held;
// a changed spec that does not read keeps the parameters in use.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "game/missions/objective_elements.h"
#include "game/missions/station_elements.h"
#include "tests/game/missions/mission_fixture.h"

namespace element_parameters_test {
namespace {

using namespace mission_test;

// Sets the kind explicitly, since a new parameter starts with kind 13.
MissionTextParameter TextParameter(const char* name, const char* value, uint8_t kind) {
  MissionTextParameter parameter;
  parameter.name = name;
  parameter.value = value;
  parameter.kind = kind;
  return parameter;
}

// A sample of each type's parameters with every field set.
template <class Element>
typename Element::Parameters Sample();

// The general Sample is declared without a body, so a type added to TypesWithParameters needs a
// specialization like these or the test does not link.
template <>
InstantWinElement::Parameters Sample<InstantWinElement>() {
  return {"won"};
}
template <>
PlayerKillsShipElement::Parameters Sample<PlayerKillsShipElement>() {
  return {"mission", 500};
}
template <>
TimeoutElement::Parameters Sample<TimeoutElement>() {
  // Both 32-bit halves are non-zero and differ, so a lost or swapped half would show.
  return {0x1234567890ABCDEFull};
}
template <>
NpcMessengerElement::Parameters Sample<NpcMessengerElement>() {
  NpcMessengerElement::Parameters p;
  // Covers a negative time, an infinite one and an empty text between two filled ones; each has to
  // pass through the coding unchanged.
  p.messages = {{1.0f, "Hello"}, {-2.5f, ""}, {std::numeric_limits<float>::infinity(), "Bye"}};
  p.endDelay = 0.75f;
  p.suffix = "_Pirate";
  p.holdWhenHostile = true;
  return p;
}
template <>
PlayerEventOverrideElement::Parameters Sample<PlayerEventOverrideElement>() {
  PlayerEventOverrideElement::Parameters p;
  // The second entry has an empty inner list, after which the reader must still find `tag` at the
  // right bit.
  p.entries = {{"alpha", 3, {{"item", 1, ~0ull, ""}}}, {"beta", 0, {}}};
  p.tag = 99;
  return p;
}
template <>
PlayerEventOverride2Element::Parameters Sample<PlayerEventOverride2Element>() {
  PlayerEventOverride2Element::Parameters p;
  // An item of zeros and empty texts follows a filled one, and the all-ones tag comes after the
  // nested lists.
  p.entries = {{"alpha", 3, {{"item", 1, 2, "extra"}, {"", 0, 0, ""}}}};
  p.tag = ~0ull;
  return p;
}
template <>
PlayerHandsInMissionAtStationElement::Parameters Sample<PlayerHandsInMissionAtStationElement>() {
  PlayerHandsInMissionAtStationElement::Parameters p;
  p.text1 = "one";
  p.text2 = "two";
  p.text3 = "three";
  p.text4 = "four";
  p.textParams = {TextParameter("reward", "2500", 3), TextParameter("", "", 12)};
  // Above 127, so the byte has to survive without being taken for a negative number.
  p.kindByte = 0xFE;
  p.text5 = "StandInCommodity";
  p.value1 = 5;
  p.value2 = 4242;
  p.flag = true;
  p.value3 = 7;
  return p;
}
template <>
MissionExternalPanelEntryElement::Parameters Sample<MissionExternalPanelEntryElement>() {
  MissionExternalPanelEntryElement::Parameters p;
  p.text1 = "MISSION_Courier";
  p.text2 = "_Header";
  p.text3 = "_Footer";
  p.text4 = "_1";
  p.expiry = 1000;
  p.value2 = 4242;
  p.textParams = {TextParameter("time", "1000", 5)};
  // Ends with an empty text, which must still count as an element of the list.
  p.extraTexts = {"station:7", ""};
  return p;
}
template <>
MissionFailedExternalPanelEntryElement::Parameters Sample<MissionFailedExternalPanelEntryElement>() {
  MissionFailedExternalPanelEntryElement::Parameters p;
  p.text1 = "MISSION_Courier";
  p.text2 = "_Failed";
  p.text3 = "_1";
  p.value1 = 4242;
  p.textParams = {TextParameter("cost", "-300", 3)};
  return p;
}
template <>
MissionInfoPanelMessageElement::Parameters Sample<MissionInfoPanelMessageElement>() {
  return {"$MISSION_Message;"};
}

// Gives the tests a way to compare parameters by their written bits, without needing an equality
// operator for each parameter type. It covers exactly the fields that Write puts out.
template <class Parameters>
oBitField Encoded(const Parameters& parameters) {
  oBitField bits;
  oBitStream writer(bits, 0);
  Parameters::Write(writer, parameters);
  return bits;
}

template <class Element>
class ParameterRoundTripTest : public MissionWorld {};

using TypesWithParameters = testing::Types<InstantWinElement, PlayerKillsShipElement, TimeoutElement,
                                           NpcMessengerElement, PlayerEventOverrideElement, PlayerEventOverride2Element,
                                           PlayerHandsInMissionAtStationElement, MissionExternalPanelEntryElement,
                                           MissionFailedExternalPanelEntryElement, MissionInfoPanelMessageElement>;
TYPED_TEST_SUITE(ParameterRoundTripTest, TypesWithParameters);

TYPED_TEST(ParameterRoundTripTest, TheElementReadsWhatItsRecordWrote) {
  const auto sample = Sample<TypeParam>();
  // The fixture depends on TypeParam, so the compiler needs `this->` to look for Make in it and
  // `template` to read the < as the start of template arguments.
  auto element = this->template Make<TypeParam>(sample);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(Encoded(element->Params()), Encoded(sample));
}

// A spec whose parameters start with `texts` texts and `u64s` 64-bit values
// and then claim a list of 0x7FFFFFFF entries.
MissionElementSpec ClaimingSpec(const char* typeName, int texts, int u64s = 0) {
  MissionElementSpec spec;
  spec.text = typeName;
  oBitStream writer(spec.bits, 0);
  // The numbers of texts and 64-bit values must match what the type reads before its list.
  // Otherwise the huge count lands on another field and the case no longer tests the list.
  for (int i = 0; i < texts; ++i) MissionParameterCoding::WriteText(writer, "x");
  for (int i = 0; i < u64s; ++i) RemoteArgument<uint64_t>::Write(writer, 1);
  WriteArgumentCount(writer, 0x7FFFFFFF);
  // Leaves some bits after the count, so the list fails for having far too few bits rather than
  // none.
  RemoteArgument<uint64_t>::Write(writer, 0);
  return spec;
}

struct ClaimCase {
  // Printed when the expectation fails, to tell which case of the loop it was.
  const char* label;
  MissionElementSpec spec;
};

class ClaimedCountTest : public MissionWorld {};

TEST_F(ClaimedCountTest, ACountBeyondTheBitsLeftMakesNoElement) {
  MissionElementSpec overrideItems;
  overrideItems.text = "PlayerEventOverride2";
  {
    oBitStream writer(overrideItems.bits, 0);
    // The outer list is honest, with one entry. The false count sits in that entry's inner item
    // list, a nesting ClaimingSpec cannot produce.
    WriteArgumentCount(writer, 1);
    MissionParameterCoding::WriteText(writer, "alpha");
    RemoteArgument<uint32_t>::Write(writer, 1);
    WriteArgumentCount(writer, 0x7FFFFFFF);
  }
  const ClaimCase cases[] = {
      {"messages", ClaimingSpec("NpcMessenger", 0)},
      {"override entries", ClaimingSpec("PlayerEventOverride", 0)},
      {"override items", overrideItems},
      {"hand-in text parameters", ClaimingSpec("PlayerHandsInMissionAtStation", 4)},
      {"panel text parameters", ClaimingSpec("MissionExternalPanelEntry", 4, 2)},
      {"panel extra texts",
       [] {
         MissionElementSpec spec = ClaimingSpec("MissionExternalPanelEntry", 4, 2);
         // Keeps the type name set by ClaimingSpec and writes the bits anew. The first list now
         // has a valid count of 0, so the reader gets past it and meets the false count in the
         // second list.
         spec.bits = oBitField();
         oBitStream writer(spec.bits, 0);
         for (int i = 0; i < 4; ++i) MissionParameterCoding::WriteText(writer, "x");
         RemoteArgument<uint64_t>::Write(writer, 1);
         RemoteArgument<uint64_t>::Write(writer, 1);
         WriteArgumentCount(writer, 0);
         WriteArgumentCount(writer, 0x7FFFFFFF);
         return spec;
       }()},
      {"failed panel text parameters", ClaimingSpec("MissionFailedExternalPanelEntry", 3, 1)},
  };
  for (const ClaimCase& c : cases) {
    EXPECT_EQ(CreateElement(owner, c.spec, kMission, 1), nullptr) << c.label;
  }
}

TEST_F(ClaimedCountTest, AChangedSpecThatDoesNotReadKeepsTheParametersInUse) {
  auto element = Make<NpcMessengerElement>(Sample<NpcMessengerElement>());
  ASSERT_NE(element, nullptr);
  const MissionElementSpec bad = ClaimingSpec("NpcMessenger", 0);
  ParameterReader reader(bad.bits);
  // The element already runs with the sample's parameters. The failed read must not leave them
  // emptied or half replaced, which the comparison of the written bits shows.
  element->UpdateSpec(CommonPartOf(bad), reader);
  EXPECT_EQ(Encoded(element->Params()), Encoded(Sample<NpcMessengerElement>()));
}

TEST(MissionRecordCodingTest, AnEmptyTextParameterListClearsTheDestination) {
  oBitField bits;
  {
    oBitStream writer(bits, 0);
    RemoteArgument<std::vector<MissionTextParameter>>::Write(writer, {});
  }
  // Filled beforehand, because a reader that merely appended the zero elements would leave the old
  // one in place.
  std::vector<MissionTextParameter> target = {TextParameter("old", "1", 3)};
  oBitStream reader(bits.Words(), bits.Count());
  ASSERT_TRUE(RemoteArgument<std::vector<MissionTextParameter>>::Read(reader, target));
  EXPECT_TRUE(target.empty());
  // The compact count 0 alone: the value 1, top-bit index 0 in 5 bits.
  EXPECT_EQ(bits.Count(), 5u);
}

TEST(MissionRecordCodingTest, AnEmptyCommonSpecPartWritesEachBlockAsTheCompactCountAlone) {
  oBitField bits;
  {
    oBitStream writer(bits, 0);
    RemoteArgument<MissionSpecCommon>::Write(writer, MissionSpecCommon());
  }
  // Two 5-bit counts, the text's 32-bit length and the 32-bit word.
  EXPECT_EQ(bits.Count(), 5u + 5u + 32u + 32u);
  // The mask covers the lowest ten bits of the first word, which are the two counts: an empty list
  // stores top-bit index 0, five zero bits, and nothing more.
  EXPECT_EQ(bits.Words()[0] & 0x3FFu, 0u);
}

TEST(MissionRecordCodingTest, AllEffectFlagsTravelAsTheSixteenBitValue255) {
  ItemRecordA effects;  // cargoChange, commodity, cargoMissionId, {credit change, credits, debt}, {permits, flags}
  effects.d[2] = 0xFF;
  oBitField bits;
  {
    oBitStream writer(bits, 0);
    RemoteArgument<ItemRecordA>::Write(writer, effects);
  }
  // The flags are written last, so they are the final 16 bits. If 0xFF were widened as a signed
  // byte, 65535 would stand there instead of 255.
  const uint32_t flagsAt = bits.Count() - 16;
  EXPECT_EQ(BitReader::ReadBits(bits.Words(), flagsAt, 16), 255u);
  ItemRecordA back;
  oBitStream reader(bits.Words(), bits.Count());
  ASSERT_TRUE(RemoteArgument<ItemRecordA>::Read(reader, back));
  EXPECT_EQ(back.d[2], 255);
}

TEST(MissionRecordCodingTest, NewRecordsStartWithNoKindAndAnAllOnesReplyId) {
  EXPECT_EQ(MissionTextParameter().kind, 13);
  EXPECT_EQ(MissionReplyEntry().id, ~0ull);
}

TEST(MissionRecordCodingTest, ReplyEntriesRoundTrip) {
  std::vector<MissionReplyEntry> entries(2);
  entries[0].id = 17;
  // One ordinary name and one that is empty with the highest byte value as its flag.
  entries[0].names = {{"$FACTION_Up;", 2}, {"", 255}};
  entries[0].firstFlag = 3;
  // The other fields of this entry keep their defaults, so the all-ones id is checked on its way
  // through the coding as well.
  entries[1].secondFlag = 0xFF;
  oBitField bits;
  {
    oBitStream writer(bits, 0);
    RemoteArgument<std::vector<MissionReplyEntry>>::Write(writer, entries);
  }
  std::vector<MissionReplyEntry> back;
  oBitStream reader(bits.Words(), bits.Count());
  ASSERT_TRUE(RemoteArgument<std::vector<MissionReplyEntry>>::Read(reader, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].id, 17u);
  ASSERT_EQ(back[0].names.size(), 2u);
  EXPECT_STREQ(back[0].names[0].name.Text(), "$FACTION_Up;");
  EXPECT_EQ(back[0].names[1].flag, 255);
  EXPECT_EQ(back[0].firstFlag, 3);
  EXPECT_EQ(back[1].id, ~0ull);
  EXPECT_EQ(back[1].secondFlag, 0xFF);
  // The reader stops exactly where the writer did; a leftover or an overrun would shift whatever
  // follows in a longer record.
  EXPECT_EQ(reader.Position(), bits.Count());
}

TEST(MissionRecordCodingTest, OffersRoundTripWithoutTheirClientValues) {
  MissionOffer offer;
  offer.missionKey = "MISSION_StandInCourier";
  offer.keySuffix = "_1";
  offer.firstWord = 0xDEADBEEF;
  offer.shortValue = 0xFFFF;
  offer.firstId = 4242;
  offer.secondId = ~0ull;
  offer.textParams = {TextParameter("reward", "2500", 3), TextParameter("need", "5", 8)};
  offer.offerSpec.first = {1};
  offer.offerSpec.name = "StandInCourier";
  offer.offerSpec.value = 9;
  // Set to a value that must not appear on the other side, since these values are not part of the
  // written record.
  offer.clientValues[0] = 1.0f;
  oBitField bits;
  {
    oBitStream writer(bits, 0);
    RemoteArgument<MissionOffer>::Write(writer, offer);
  }
  MissionOffer back;
  oBitStream reader(bits.Words(), bits.Count());
  ASSERT_TRUE(RemoteArgument<MissionOffer>::Read(reader, back));
  EXPECT_EQ(reader.Position(), bits.Count());
  EXPECT_STREQ(back.missionKey.Text(), "MISSION_StandInCourier");
  EXPECT_STREQ(back.keySuffix.Text(), "_1");
  EXPECT_EQ(back.firstWord, 0xDEADBEEFu);
  EXPECT_EQ(back.shortValue, 0xFFFF);
  EXPECT_EQ(back.firstId, 4242u);
  EXPECT_EQ(back.secondId, ~0ull);
  ASSERT_EQ(back.textParams.size(), 2u);
  EXPECT_EQ(back.textParams[1].kind, 8);
  EXPECT_EQ(back.offerSpec.first, (std::vector<uint8_t>{1}));
  EXPECT_STREQ(back.offerSpec.name.Text(), "StandInCourier");
  EXPECT_EQ(back.offerSpec.value, 9u);
  // 0xFF7FFFFF is the bit pattern of the lowest finite float. Comparing bits asks for exactly that
  // value, and the 1.0 set in the source offer must not be found.
  for (const float value : back.clientValues) EXPECT_EQ(std::bit_cast<uint32_t>(value), 0xFF7FFFFFu);
}

}  // namespace
}  // namespace element_parameters_test
