/*
 * Checks wildcard matching, seeded random ranges and a weighted event table against fixed answers.
 * The random range test runs a std::mt19937 with the same seed beside the service, so both must be
 * drawn equally often and in the same order or every later comparison shifts. The event table
 * tests register candidates whose callback appends to a shared vector or adds another candidate,
 * then trigger the table and compare what fired, in order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/objects/random_service.h"
#include "engine/objects/weighted_event_table.h"
#include "engine/objects/wildcard_match.h"

namespace {

using ObjectNames::WildcardMatch;
using ObjectNames::WildcardMatchNoCase;

struct WildcardCase {
  const char* pattern;
  const char* text;
  bool exact;
  bool noCase;
};

TEST(WildcardMatchTest, BothMatchersOverOneTable) {
  // In "a*bc" against "abcbc" the first "bc" leaves two letters unread, so the star has to grow
  // over it before the tail fits. "?*?" needs at least two characters.
  const WildcardCase cases[] = {
      {"*Police*", "Police", true, true},
      {"*Police*", "HarbourPolice", true, true},
      {"*Police*", "PoliceLaunch", true, true},
      {"*Police*", "the police station", false, true},
      {"*Police*", "POLICE", false, true},
      {"*Police*", "Polic", false, false},
      {"Trade?", "Trader", true, true},
      {"Trade?", "Trade", false, false},  // '?' never matches the end
      {"Trade", "Trader", false, false},  // a prefix is not a match
      {"Trade*", "Trade", true, true},
      {"*", "", true, true},
      {"", "", true, true},
      {"", "a", false, false},
      {"a*b*c", "aXbYc", true, true},
      {"a*b*c", "aXbYcd", false, false},
      {"a*bc", "abcbc", true, true},
      {"?*?", "x", false, false},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false, false},  // only A-Z fold
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.exact) << c.pattern << " / " << c.text;
    EXPECT_EQ(WildcardMatchNoCase(c.pattern, c.text), c.noCase) << c.pattern << " / " << c.text;
  }
  // A null pointer reads as an empty string here: null against null matches like "" against "",
  // and a null pattern fails on "x" as "" fails on "a".
  EXPECT_TRUE(WildcardMatch(nullptr, nullptr));
  EXPECT_FALSE(WildcardMatchNoCase(nullptr, "x"));
}

TEST(WildcardMatchTest, ManyStarsOverLongTextFinishAndAnswerRight) {
  // A naive recursive matcher takes exponential time on this shape.
  const std::string text(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  // Only the final 'b' cannot be placed, so a matcher learns of the failure after the 40 stars
  // have already found their letters.
  EXPECT_FALSE(WildcardMatch((pattern + "b").c_str(), text.c_str()));
  EXPECT_TRUE(WildcardMatchNoCase((pattern + "*").c_str(), text.c_str()));
}

TEST(RandomServiceTest, RangesFollowTheSeededGenerator) {
  std::mt19937 reference(1234);
  RandomService random(1234);
  for (int i = 0; i < 100; ++i) {
    const uint32_t raw = reference();
    // The upper bound is excluded: 7 - (-5) gives 12 values, -5 to 6. A raw output of 25 leaves 1
    // and yields -4; the unsigned sum wraps, so negative lower bounds work.
    EXPECT_EQ(random.IntRange(-5, 7), static_cast<int32_t>(static_cast<uint32_t>(-5) + raw % 12u));
  }
  for (int i = 0; i < 100; ++i) {
    const uint32_t raw = reference();
    // A raw output of 2147483648 is half the span and gives 3.5. The largest outputs round up to
    // 5.0f as a float, hence the inclusive upper check below.
    const float expected = static_cast<float>(2.0 + raw / 4294967296.0 * 3.0);
    const float got = random.FloatRange(2.0f, 5.0f);
    EXPECT_EQ(got, expected);
    EXPECT_GE(got, 2.0f);
    EXPECT_LE(got, 5.0f);
  }
  const uint32_t raw = reference();
  // Here the raw output is taken as signed and shifted by one half, unlike FloatRange: raw 0 gives
  // 0.5 and so 15, raw 0x80000000 gives 0 and so 10.
  const double u = static_cast<int32_t>(raw) / 4294967296.0 + 0.5;
  EXPECT_FLOAT_EQ(random.RandomRange(oVector4::Splat(10.0f), oVector4::Splat(20.0f)).x(),
                  static_cast<float>(10.0 + u * 10.0));
  EXPECT_EQ(random.IntRange(9, 9), 9);
}

TEST(RandomServiceTest, DrawIsTheFirstOutputForTheSeed) {
  EXPECT_EQ(RandomService::Draw(5489), 3499211612u);
  std::mt19937 reference(77);
  EXPECT_EQ(RandomService::Draw(77), reference());
  RandomService random(1);
  const uint32_t before = RandomService(1).NextUInt32();
  // Draw must use a generator of its own; this call sits before the first output of `random`,
  // which has to stay unchanged.
  RandomService::Draw(2);
  EXPECT_EQ(random.NextUInt32(), before);
}

// Appends its name to a log it does not own, so the vector must outlive the recorder.
struct Recorder final : IWeightedEventCandidate {
  explicit Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  void OnTriggered() override { log->push_back(name); }
  std::string name;
  std::vector<std::string>* log;
};

TEST(WeightedEventTableTest, EmptyGroupFiresAllNamedGroupsFireOneByWeight) {
  std::vector<std::string> fired;
  Recorder a("a", &fired), b("b", &fired), c("c", &fired), all1("all1", &fired), all2("all2", &fired);
  WeightedEventTable table;
  table.AddCandidate(&a, "kill", 1.0f);
  table.AddCandidate(&b, "kill", 5.0f);
  table.AddCandidate(&a, "kill", 2.0f);  // replaces the earlier weight
  table.AddCandidate(&c, "loot", 4.0f);
  table.AddCandidate(&all1, nullptr, 0.5f);
  table.AddCandidate(&all2, "", 0.5f);
  EXPECT_EQ(table.WeightOf(&a, "kill"), 2.0f);
  EXPECT_EQ(table.GroupCount(), 3u);

  std::vector<float> sums;
  // kill: totals 2, 7; a draw of 2.0 reaches a's total, 2.5 passes it.
  std::vector<float> draws = {2.5f, 0.0f};
  size_t next = 0;
  // The picker receives the weight sum of one named group per call: 2 + 5 for kill, then 4 for
  // loot. The group added under null and "" fires whole without a draw; a third call would read
  // past the end of `draws`.
  table.Trigger([&](float sum) {
    sums.push_back(sum);
    return draws[next++];
  });
  EXPECT_EQ(sums, (std::vector<float>{7.0f, 4.0f}));
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "c", "all1", "all2"}));
  EXPECT_TRUE(table.IsEmpty());

  fired.clear();
  // Triggering emptied the table, so candidates must be added again before they can fire.
  table.AddCandidate(&a, "kill", 2.0f);
  table.AddCandidate(&b, "kill", 5.0f);
  // A draw equal to a running total still selects that candidate, so 2.0 picks a.
  table.Trigger([](float) { return 2.0f; });
  EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
}

TEST(WeightedEventTableTest, CandidatesAddedWhileFiringWaitForTheNextTrigger) {
  WeightedEventTable table;
  std::vector<std::string> fired;
  struct Readder final : IWeightedEventCandidate {
    WeightedEventTable* table;
    IWeightedEventCandidate* other;
    int count = 0;
    void OnTriggered() override {
      ++count;
      // Runs while the table is firing this very group, so the addition must neither disturb the
      // walk nor join it.
      table->AddCandidate(other, "", 1.0f);
    }
  };
  Recorder later("later", &fired);
  Readder first;
  first.table = &table;
  first.other = &later;
  table.AddCandidate(&first, "", 1.0f);
  table.Trigger();
  EXPECT_EQ(first.count, 1);
  EXPECT_TRUE(fired.empty());
  table.Trigger();
  EXPECT_EQ(fired, (std::vector<std::string>{"later"}));
}

}  // namespace
