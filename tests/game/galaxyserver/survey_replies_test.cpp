// The survey replies: masks merged from "knownSystems", the info replies
// limited to what was asked, multiscans to their bodies, body scan masks,
// failures that keep unknown masks unknown, and the system key outcomes.
#include "game/galaxyserver/survey_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint64_t kSystem = 1000;
// A body address carries the body's number from bit 55 up and its system's address below: body A
// is number 3 in system 1000, and masking off the top bits gives 1000 again.
constexpr uint64_t kBodyA = (uint64_t{3} << 55) | kSystem;
constexpr uint64_t kBodyB = (uint64_t{4} << 55) | kSystem;

// Element names are spelled with differing case across these helpers and the replies below
// (bodyaddr and bodyAddr, BITMASK and BitMask), so the tests also require that names are matched
// without regard to case.
std::string Known(uint64_t system, const std::string& bodies) {
  return "<SystemAddr>" + std::to_string(system) + "</SystemAddr><bodies>" + bodies + "</bodies>";
}
std::string Body(uint64_t body, int32_t mask) {
  return "<b><bodyaddr>" + std::to_string(body) + "</bodyaddr><BITMASK>" + std::to_string(mask) + "</BITMASK></b>";
}
oStringA Reply(const std::string& systems) {
  return oStringA(("<r><knownSystems>" + systems + "</knownSystems></r>").c_str());
}

// A mask of -1 stands for unknown. Known masks are joined by OR, 1 | 2 = 3, but an unknown one has
// to be replaced, since -1 | 2 would stay -1.
TEST(SurveyReplies, MasksAreMergedIntoKnownOnesAndReplaceUnknownOnes) {
  SurveyRecords records;
  records[kSystem].bodies[kBodyA].mask = 1;
  records[kSystem].bodies[kBodyB].mask = -1;
  SurveyReplies::MergeMask(records, kSystem, kBodyA, 2);
  SurveyReplies::MergeMask(records, kSystem, kBodyB, 2);
  EXPECT_EQ(records[kSystem].bodies[kBodyA].mask, 3);
  EXPECT_EQ(records[kSystem].bodies[kBodyB].mask, 2);
  EXPECT_FALSE(records[kSystem].bodies[kBodyA].pending);
  // A body without a record gets one with the mask, still pending.
  SurveyReplies::MergeMask(records, kSystem, 77, 4);
  EXPECT_EQ(records[kSystem].bodies[77].mask, 4);
  EXPECT_TRUE(records[kSystem].bodies[77].pending);
  // A reported -1 would OR every bit on: it is no knowledge.
  SurveyReplies::MergeMask(records, kSystem, kBodyA, -1);
  EXPECT_EQ(records[kSystem].bodies[kBodyA].mask, 3);
  // Bits 0 and 2 give 1 + 4 = 5. Bit numbers that do not fit a 32-bit mask, such as 40 and -1, are
  // left out, so the next line leaves just 1.
  EXPECT_EQ(SurveyReplies::MaskOfBits({0, 2}), 5);
  EXPECT_EQ(SurveyReplies::MaskOfBits({0, 40, -1}), 1);
  EXPECT_EQ(SurveyReplies::SystemOfBody(kBodyA), kSystem);
}

TEST(SurveyReplies, InfoRepliesMergeOnlyTheSystemAskedAboutAndSkipIncompleteEntries) {
  SurveyRecords records;
  records[kSystem].bodies[kBodyA].mask = -1;
  records[kSystem].bodies[kBodyB].mask = -1;
  // This record is a control: the reply offers mask 2 for it, so a wrong merge would show as 3.
  records[5].bodies[9].mask = 1;
  // The reply holds three systems: the one asked about, with a full entry and one lacking its
  // mask; system 5, which was not asked about; and one without an address.
  const oStringA reply = Reply("<s>" + Known(kSystem, Body(kBodyA, 6) + "<b><bodyAddr>1</bodyAddr></b>") + "</s>" +
                               "<s>" + Known(5, Body(9, 2)) + "</s><s><bodies>" + Body(8, 1) + "</bodies></s>");
  // Body 0 asks about the whole system, so a successful reply also settles the bodies it leaves
  // out: their -1 becomes 0.
  SurveyReplies::ApplyInfoReply(records, kSystem, 0, true, reply);
  EXPECT_EQ(records[kSystem].bodies[kBodyA].mask, 6);
  EXPECT_EQ(records[kSystem].bodies[kBodyB].mask, 0);  // not reported: nothing known
  EXPECT_FALSE(records[kSystem].bodies[kBodyB].pending);
  // Counting avoids the index operator, which would create the very entry that must be absent.
  EXPECT_EQ(records[kSystem].bodies.count(1), 0u);  // no bitmask: skipped
  EXPECT_EQ(records[5].bodies[9].mask, 1);          // another system: not merged

  // Failures, and replies that do not read, keep -1 and clear pending.
  for (const char* text : {"<r><knownSystems>", "<r/>", "not xml"}) {
    SCOPED_TRACE(text);
    SurveyRecords failing;
    failing[kSystem].bodies[kBodyA].mask = -1;
    SurveyReplies::ApplyInfoReply(failing, kSystem, kBodyA, true, oStringA(text));
    // Even the well-formed reply without knownSystems leaves -1. Only a reply that has the list
    // can turn an unreported body into 0.
    EXPECT_EQ(failing[kSystem].bodies[kBodyA].mask, -1);
    EXPECT_FALSE(failing[kSystem].bodies[kBodyA].pending);
  }
  SurveyRecords failed;
  failed[kSystem].bodies[kBodyA].mask = -1;
  // The text is a good reply that would give mask 1, so the mask staying at -1 shows that the
  // failure flag decides before the text counts.
  SurveyReplies::ApplyInfoReply(failed, kSystem, kBodyA, false,
                                Reply("<s>" + Known(kSystem, Body(kBodyA, 1)) + "</s>"));
  EXPECT_EQ(failed[kSystem].bodies[kBodyA].mask, -1);

  // A body request touches only that body; a system the star-system layer
  // cannot give is skipped.
  SurveyRecords one;
  one[kSystem].bodies[kBodyA].mask = -1;
  one[kSystem].bodies[kBodyB].mask = -1;
  // The request is for body A but the reply names only body B. A is settled at 0 as unreported,
  // while B keeps -1 and stays pending even though its mask is in the text.
  SurveyReplies::ApplyInfoReply(one, kSystem, kBodyA, true, Reply("<s>" + Known(kSystem, Body(kBodyB, 1)) + "</s>"));
  EXPECT_EQ(one[kSystem].bodies[kBodyA].mask, 0);
  EXPECT_EQ(one[kSystem].bodies[kBodyB].mask, -1);
  EXPECT_TRUE(one[kSystem].bodies[kBodyB].pending);
  SurveyRecords notReady;
  // The last argument is asked whether a system can be given; answering false keeps the otherwise
  // valid entry out of the records.
  SurveyReplies::ApplyInfoReply(notReady, kSystem, 0, true, Reply("<s>" + Known(kSystem, Body(kBodyA, 1)) + "</s>"),
                                [](uint64_t) { return false; });
  EXPECT_TRUE(notReady[kSystem].bodies.empty());
}

TEST(SurveyReplies, MultiscanMergesItsOwnBodiesAndBodyScanTakesTheNewMask) {
  SurveyRecords records;
  records[kSystem].bodies[kBodyA].mask = 1;
  records[kSystem].bodies[kBodyB].mask = 1;
  const oStringA reply = Reply("<s>" + Known(kSystem, Body(kBodyA, 4) + Body(kBodyB, 4)) + "</s>");
  // Only bodies in the list are merged: A goes from 1 to 1 | 4 = 5, while B stays at 1 although
  // the reply reports 4 for it too.
  EXPECT_TRUE(SurveyReplies::ApplyMultiscanReply(records, kSystem, {kBodyA}, true, reply));
  EXPECT_EQ(records[kSystem].bodies[kBodyA].mask, 5);
  EXPECT_EQ(records[kSystem].bodies[kBodyB].mask, 1);
  EXPECT_TRUE(records[kSystem].bodies[kBodyB].pending);
  // The body listed under another system is no record of that system.
  const oStringA misplaced = Reply("<s>" + Known(kSystem + 1, Body(kBodyA, 2)) + "</s>");
  // The result is true although nothing was merged: it tells that the reply could be read, not
  // that a mask changed.
  EXPECT_TRUE(SurveyReplies::ApplyMultiscanReply(records, kSystem, {kBodyA}, true, misplaced));
  EXPECT_EQ(records.count(kSystem + 1), 0u);
  EXPECT_EQ(records[kSystem].bodies[kBodyA].mask, 5);
  // An unreadable reply gives false, yet it still ends the wait for the listed body and keeps the
  // mask it had.
  EXPECT_FALSE(SurveyReplies::ApplyMultiscanReply(records, kSystem, {kBodyB}, true, oStringA("<<")));
  EXPECT_FALSE(records[kSystem].bodies[kBodyB].pending);
  EXPECT_EQ(records[kSystem].bodies[kBodyB].mask, 1);

  // Of the rows that take no mask, the reported -1 alone leaves the body pending; a missing mask,
  // unreadable text and a failed request clear it.
  const struct {
    const char* label;
    bool succeeded;
    const char* text;
    bool taken;
    int32_t mask;
    bool pending;
  } scans[] = {
      {"new mask", true, "<r><BitMask>7</BitMask></r>", true, 7, false},
      {"-1 ignored", true, "<r><bitmask>-1</bitmask></r>", false, -1, true},
      {"no mask", true, "<r/>", false, -1, false},
      {"not xml", true, "<r", false, -1, false},
      {"failed", false, "<r><bitmask>7</bitmask></r>", false, -1, false},
  };
  for (const auto& c : scans) {
    SCOPED_TRACE(c.label);
    SurveyRecords held;
    held[kSystem].bodies[kBodyA].mask = -1;
    // No system is passed in: the record is found under the system held in the low bits of the
    // body address.
    EXPECT_EQ(SurveyReplies::ApplyBodyScanReply(held, kBodyA, c.succeeded, oStringA(c.text)), c.taken);
    EXPECT_EQ(held[kSystem].bodies[kBodyA].mask, c.mask);
    EXPECT_EQ(held[kSystem].bodies[kBodyA].pending, c.pending);
  }
}

// The status separates the empty replies: 204 means there is no key, 202 drops the wish. A 200
// without the key element and a failed request both come out as kNothing.
TEST(SurveyReplies, SystemKeyOutcomes) {
  uint64_t key = 0;
  EXPECT_EQ(SurveyReplies::ReadSystemKey(true, 200, oStringA("<r><systemKey>1234</systemKey></r>"), &key),
            SurveyReplies::KeyOutcome::kKey);
  EXPECT_EQ(key, 1234u);
  EXPECT_EQ(SurveyReplies::ReadSystemKey(true, 204, oStringA(""), &key), SurveyReplies::KeyOutcome::kNoKey);
  EXPECT_EQ(SurveyReplies::ReadSystemKey(true, 202, oStringA(""), &key), SurveyReplies::KeyOutcome::kDropWish);
  EXPECT_EQ(SurveyReplies::ReadSystemKey(true, 200, oStringA("<r/>"), &key), SurveyReplies::KeyOutcome::kNothing);
  EXPECT_EQ(SurveyReplies::ReadSystemKey(false, 500, oStringA(""), &key), SurveyReplies::KeyOutcome::kNothing);
}

}  // namespace
