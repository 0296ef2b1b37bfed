/*
 * Pins the arithmetic, the wire form and the crediting of damage doses. The value tests build,
 * merge, scale and clear doses and compare the results with numbers worked out by hand. The wire
 * tests write a dose into a bit field and read it back through a second stream over the same
 * field, or compose the bits by hand to send what the writer would not. The handle tests use live
 * objects to follow reference counts, object ids and the choice of sources to credit.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/replication/net_object_context.h"
#include "engine/replication/object_id.h"
#include "engine/replication/replication_stream.h"
#include "game/interfaces/damage_info.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/context_stream.h"

namespace {

// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN equal itself, neither of which a float
// comparison does.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The thirteen words of a dose in wire order.
std::vector<uint32_t> Words(const DamageInfo& dose) {
  // Amounts fill words 0 to 5, the limit is word 6, the modifiers are 7 to 10, the scale is 11 and
  // the mode 12. The merge test relies on this when it reads its six expected values from word 6
  // on.
  std::vector<uint32_t> words;
  for (float a : dose.amounts) words.push_back(Bits(a));
  words.push_back(Bits(dose.limit));
  for (float m : dose.modifiers) words.push_back(Bits(m));
  words.push_back(Bits(dose.scale));
  words.push_back(dose.mode);
  return words;
}

// Short lists leave the remaining entries at the dose's defaults. There may be at most six amounts
// and four modifiers, because the lists index the dose's arrays directly.
DamageInfo DoseOf(std::vector<float> amounts, float limit, std::vector<float> modifiers, float scale) {
  DamageInfo dose;
  for (size_t k = 0; k < amounts.size(); ++k) dose.amounts[k] = amounts[k];
  dose.limit = limit;
  for (size_t m = 0; m < modifiers.size(); ++m) dose.modifiers[m] = modifiers[m];
  dose.scale = scale;
  return dose;
}

using test_support::ContextStream;

TEST(DamageTables, NameEveryKindAndEffectInTheirFixedOrder) {
  const char* kinds[] = {"Kinetic", "Thermic", "Explosive", "Electromagnetic", "Radiation", "Chemical"};
  const char* effects[] = {"Impulse", "Heat", "Malfunction", "Radiation", "Corrosion"};
  ASSERT_EQ(kDamageKindDescriptor.count, 6u);
  ASSERT_EQ(kDamageEffectDescriptor.count, 5u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_STREQ(kDamageKindDescriptor.NameOf(i), kinds[i]);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(kDamageEffectDescriptor.NameOf(i), effects[i]);
  EXPECT_STREQ(kDamageKindDescriptor.DescriptionOf(2), "Things that go BOOM");
  EXPECT_STREQ(kDamageEffectDescriptor.DescriptionOf(2), "from EM damage - triggers malfunctions in systems");
  EXPECT_STREQ(kDamageKindDescriptor.NameOf(6), "");
}

TEST(DamageInfoValue, BuildsFromParamsAndClearKeepsTheFirstThirdAndFourthModifiersScaleAndDirect) {
  DamageParams params;
  EXPECT_EQ(params.limit, FLT_MAX);
  EXPECT_EQ(params.scale, 1.0f);
  for (int k = 0; k < 6; ++k) params.amounts[k] = 1.0f + k;
  params.limit = 50.0f;
  for (int m = 0; m < 4; ++m) params.modifiers[m] = 10.0f + m;
  params.scale = 2.0f;
  params.mode = 7;

  DamageInfo dose(params);
  EXPECT_EQ(dose.Total(), 21.0f);
  EXPECT_EQ(dose.limit, 50.0f);
  EXPECT_EQ(dose.modifiers[3], 13.0f);
  EXPECT_EQ(dose.mode, 7u);
  EXPECT_FALSE(dose.isDirect);
  EXPECT_FALSE(dose.fromLocalPlayer);

  // Both flags are raised before Clear because they fare differently: isDirect survives and
  // fromLocalPlayer is dropped.
  dose.isDirect = true;
  dose.fromLocalPlayer = true;
  dose.Clear();
  EXPECT_EQ(dose.Total(), 0.0f);
  EXPECT_EQ(dose.limit, FLT_MAX);
  EXPECT_EQ(dose.modifiers[0], 10.0f);
  EXPECT_EQ(dose.modifiers[1], 0.0f);
  EXPECT_EQ(dose.modifiers[2], 12.0f);
  EXPECT_EQ(dose.modifiers[3], 13.0f);
  EXPECT_EQ(dose.scale, 2.0f);
  EXPECT_EQ(dose.mode, 0u);
  EXPECT_TRUE(dose.isDirect);
  EXPECT_FALSE(dose.fromLocalPlayer);
}

TEST(DamageInfoValue, AddSumsAmountsAndAveragesTheParameterWordsByTotals) {
  struct Case {
    const char* what;
    DamageInfo mine, theirs;
    std::vector<float> words;  // limit, four modifiers, scale after the merge
  };
  // Clear also puts the limit back to FLT_MAX and zeroes the second modifier. With a total of 0
  // this dose has no weight in a merge, so none of its leftovers may show in the result.
  DamageInfo stale = DoseOf({4, 0, 0, 0, 0, 0}, 8.0f, {1, 2, 3, 4}, 5.0f);
  stale.Clear();  // amounts 0, stale modifiers and scale stay
  // Each word is a mean weighted by the two totals. For totals 1 and 3 the weights are 1/4 and
  // 3/4: the limit is 8 x 3/4 = 6, the first modifier 4 x 1/4 = 1 and the scale 1/4 + 15/4 = 4.
  // Two empty doses have no total to divide by and count half each. FLT_MAX times a total such as
  // 2.5 overflows to infinity, so in float arithmetic the weights have to be fractions before they
  // are applied.
  const Case cases[] = {
      {"both empty: equal weights",
       DoseOf({}, 2.0f, {2, 4, 6, 8}, 1.0f),
       DoseOf({}, 4.0f, {0, 0, 0, 0}, 3.0f),
       {3.0f, 1.0f, 2.0f, 3.0f, 4.0f, 2.0f}},
      {"onto a cleared dose: the other's words exactly",
       stale,
       DoseOf({0, 3, 0, 0, 0, 0}, 9.0f, {7, 7, 7, 7}, 0.5f),
       {9.0f, 7.0f, 7.0f, 7.0f, 7.0f, 0.5f}},
      {"totals 1 and 3",
       DoseOf({1}, 0.0f, {4, 0, 0, 0}, 1.0f),
       DoseOf({0, 0, 3}, 8.0f, {0, 0, 0, 8}, 5.0f),
       {6.0f, 1.0f, 0.0f, 0.0f, 6.0f, 4.0f}},
      {"default limits of totals 2.5 and 5 stay the largest float",
       DoseOf({2.5f}, FLT_MAX, {0, 0, 0, 0}, 1.0f),
       DoseOf({0, 5}, FLT_MAX, {0, 0, 0, 0}, 1.0f),
       {FLT_MAX, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
      {"a default limit onto a cleared dose: exactly the largest float",
       stale,
       DoseOf({0, 0, 7.5f}, FLT_MAX, {0, 0, 0, 0}, 1.0f),
       {FLT_MAX, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageInfo merged = c.mine;
    // The two doses carry different modes and flags, so the checks at the end show that Add takes
    // neither from the other dose.
    merged.mode = 3;
    merged.isDirect = true;
    DamageInfo other = c.theirs;
    other.mode = 9;
    other.fromLocalPlayer = true;
    merged.Add(other);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(merged.amounts[k], c.mine.amounts[k] + c.theirs.amounts[k]);
    const std::vector<uint32_t> words = Words(merged);
    for (size_t w = 0; w < 6; ++w) {
      // Finite as the words merged (the largest float is one step from
      // infinity, within a float comparison's tolerance).
      EXPECT_TRUE(std::isfinite(FromBits(words[6 + w]))) << "word " << 6 + w;
      EXPECT_FLOAT_EQ(FromBits(words[6 + w]), c.words[w]) << "word " << 6 + w;
    }
    EXPECT_EQ(merged.mode, 3u);
    EXPECT_TRUE(merged.isDirect);
    EXPECT_FALSE(merged.fromLocalPlayer);
  }
}

TEST(DamageInfoValue, ScaleByLeavesTheFirstModifierAndModeAndAmplifyNeedsAPositiveLevel) {
  DamageInfo dose = DoseOf({1, 2, 3, 4, 5, 6}, 10.0f, {1, 1, 1, 1}, 1.0f);
  dose.mode = 5;
  DamageParams multipliers;
  for (float& a : multipliers.amounts) a = 2.0f;
  multipliers.limit = 0.5f;
  for (float& m : multipliers.modifiers) m = 3.0f;
  multipliers.scale = 4.0f;
  multipliers.mode = 100;
  // The amounts go from 21 to 42 in total and the limit from 10 to 5. If they took part, the first
  // modifier would become 3 and the mode 500.
  dose.ScaleBy(multipliers);
  EXPECT_EQ(dose.Total(), 42.0f);
  EXPECT_EQ(dose.limit, 5.0f);
  EXPECT_EQ(dose.modifiers[0], 1.0f);
  EXPECT_EQ(dose.modifiers[1], 3.0f);
  EXPECT_EQ(dose.modifiers[3], 3.0f);
  EXPECT_EQ(dose.scale, 4.0f);
  EXPECT_EQ(dose.mode, 5u);

  // The size of the level does not matter, just its sign: 1e-30 raises 4 to 5 exactly as 3 does. A
  // NaN is not greater than 0, so it counts as not positive.
  const struct {
    float level;
    float total;
  } cases[] = {{0.0f, 4.0f}, {-1.0f, 4.0f}, {std::nanf(""), 4.0f}, {1e-30f, 5.0f}, {3.0f, 5.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    DamageInfo hit = DoseOf({4}, FLT_MAX, {}, 1.0f);
    hit.Amplify(c.level);
    EXPECT_EQ(hit.Total(), c.total);
  }
}

TEST(DamageInfoWire, KeepsEveryWordBitForBitAndBothFlags) {
  DamageInfo dose = DoseOf({1.5f, -0.0f, 0, 0, 0, 7.0f}, FLT_MAX, {0.25f, 0, 0, 1.0f}, 2.0f);
  dose.amounts[3] = FromBits(0x7FC01234u);  // a NaN with a payload
  // The exponent bits are all set and the top mantissa bit is clear: a signalling NaN, which
  // arithmetic would quieten. The words have to move as plain bits for it to survive.
  dose.modifiers[2] = FromBits(0xFF800001u);
  dose.mode = 0xDEADBEEFu;
  dose.isDirect = true;
  oBitField field;
  ContextStream out(field, nullptr);
  dose.Write(out);
  // Thirteen words, two flags and two compact counts of 0.
  EXPECT_GT(out.Position(), 13u * 32u + 2u);
  EXPECT_EQ(out.Words()[0], Bits(1.5f));
  EXPECT_EQ(out.Words()[1], 0x80000000u);

  ContextStream in(field, nullptr);
  DamageInfo back;
  back.AddSource(GameObjectHandle());               // replaced by the read
  EXPECT_EQ(back.Read(in), DoseFault::kNotFinite);  // NaN words are carried, and named
  // The NaNs do not stop the read. It consumes everything that was written, so whatever follows a
  // dose in a stream stays aligned.
  EXPECT_EQ(in.Position(), out.Position());
  EXPECT_EQ(Words(back), Words(dose));
  EXPECT_TRUE(back.isDirect);
  EXPECT_FALSE(back.fromLocalPlayer);
  EXPECT_TRUE(back.sources.IsEmpty());
}

TEST(DamageInfoWire, NamesTheFirstFaultOfAPeersDose) {
  struct Case {
    const char* what;
    uint32_t involvedCount;  // written as the count; that many empty ids follow unless `short`
    bool truncated;
    float amount0;
    float scale;
    DoseFault fault;
  };
  // The count of 1000 has no ids behind it, so it fails for lack of bits. The 256 ids are all
  // present, so that case fails on the cap of 255 itself. In the sound case two zero ids become
  // one empty handle.
  const Case cases[] = {
      {"sound", 2, false, 1.0f, 1.0f, DoseFault::kNone},
      {"count beyond the bits left", 1000, true, 1.0f, 1.0f, DoseFault::kListTooLong},
      {"count above 255", 256, false, 1.0f, 1.0f, DoseFault::kListTooLong},
      {"infinite scale", 0, false, 1.0f, INFINITY, DoseFault::kNotFinite},
      {"negative amount", 0, false, -2.0f, 1.0f, DoseFault::kNegativeAmount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oBitField field;
    ContextStream out(field, nullptr);
    DamageInfo dose = DoseOf({c.amount0}, FLT_MAX, {}, c.scale);
    // The fields are written one by one so that the count can disagree with the list. The order is
    // thirteen words, two flags, the involved list and the source list, each list led by a compact
    // count.
    for (int w = 0; w < 13; ++w) out.SetPendingWidth(32).WriteUInt32(Words(dose)[w]);
    out.WriteBool(false);
    out.WriteBool(false);
    out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(c.involvedCount);
    if (!c.truncated) {
      for (uint32_t i = 0; i < c.involvedCount; ++i) out.SetPendingWidth(64).WriteUInt64(0);
      out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
      out.WriteUInt32(0);
    }
    ContextStream in(field, nullptr);
    DamageInfo back;
    const DoseFault fault = back.Read(in);
    EXPECT_EQ(fault, c.fault) << DoseFaultText(fault);
    EXPECT_LE(back.involved.Count(), 1u);  // empty handles, listed once
  }
}

// --- Handles ------------------------------------------------------------------------

class Uncredited final : public ComponentBase, public IUncreditedDamageSource {
 public:
  Uncredited(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUncreditedDamageSource>(registry, this, clearing);
  }
};

class Recorder final : public IDamageCreditRecorder {
 public:
  void CreditDamage(const GameObjectHandle& source, float total, uint32_t flags) override {
    credits.push_back({source, total, flags});
  }
  bool HasCredit(const GameObjectHandle& source) const override { return source == finalOne; }
  struct Credit {
    GameObjectHandle source;
    float total;
    uint32_t flags;
  };
  std::vector<Credit> credits;
  GameObjectHandle finalOne;
};

class Listener final : public IDamageCreditListener {
 public:
  void NotifyDamageSource(GameObjectHandle source) override { heard.push_back(source); }
  std::vector<GameObjectHandle> heard;
};

class DamageInfoHandles : public object_test::ObjectWorld {
 protected:
  // Makes an object and runs the world until it is live, since GoLive may need further passes to
  // finish. The marker goes into the prototype before creation, because the object is built from
  // it. Tests that send handles over the wire pass localOnly as false to get an id that can
  // travel.
  GameObjectHandle Live(const char* tag, bool uncredited = false, bool localOnly = true) {
    ObjectPrototype& prototype = Prototype(tag, {object_test::MakeProbe(tag)});
    if (uncredited) {
      EXPECT_TRUE(prototype.AddComponent("Uncredited", nullptr, 0));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(prototype, localOnly, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  ComponentType<Uncredited> uncreditedType_{"Uncredited", 2};
};

TEST_F(DamageInfoHandles, ListsKeepOneHandlePerObjectInFirstOrderAndCopiesCount) {
  const GameObjectHandle a = Live("a");
  const GameObjectHandle b = Live("b");
  // Baseline for the reference counts: each dose that lists a adds one, however often a was added,
  // and leaving the block has to give them all back.
  const uint32_t countA = a.GetHandleCount();
  {
    DamageInfo mine;
    mine.AddSource(a);
    mine.AddSource(a);
    DamageInfo theirs;
    theirs.AddSource(b);
    theirs.AddSource(a);
    theirs.AddInvolved(b);
    mine.Add(theirs);
    ASSERT_EQ(mine.sources.Count(), 2u);
    EXPECT_EQ(mine.sources[0], a);
    EXPECT_EQ(mine.sources[1], b);
    ASSERT_EQ(mine.involved.Count(), 1u);
    mine.Add(mine);  // merging into itself adds no entry
    EXPECT_EQ(mine.sources.Count(), 2u);
    const DamageInfo copy = mine;
    EXPECT_EQ(a.GetHandleCount(), countA + 3);  // mine, theirs, copy
  }
  EXPECT_EQ(a.GetHandleCount(), countA);
}

// Replicated objects travel as their ids; local-only ones as 0 (an empty
// handle at the other end).
TEST_F(DamageInfoHandles, HandlesTravelAsTheirObjectsAndClearReleasesThem) {
  const GameObjectHandle a = Live("a", false, false);
  const GameObjectHandle b = Live("b", false, false);
  const GameObjectHandle local = Live("local");
  DamageInfo dose = DoseOf({3}, FLT_MAX, {}, 1.0f);
  dose.AddInvolved(a);
  dose.AddSource(b);
  dose.AddSource(a);
  dose.AddSource(local);
  oBitField field;
  // Writer and reader share one context, so the ids resolve to the very objects that were written.
  ContextStream out(field, context_.get());
  dose.Write(out);
  ContextStream in(field, context_.get());
  DamageInfo back;
  ASSERT_EQ(back.Read(in), DoseFault::kNone);
  ASSERT_EQ(back.involved.Count(), 1u);
  EXPECT_EQ(back.involved[0], a);
  ASSERT_EQ(back.sources.Count(), 3u);
  EXPECT_EQ(back.sources[0], b);
  EXPECT_EQ(back.sources[1], a);
  EXPECT_FALSE(back.sources[2].IsSet());
  const uint32_t before = a.GetHandleCount();
  back.Clear();
  // One reference came from the involved list and one from the sources.
  EXPECT_EQ(a.GetHandleCount(), before - 2);
}

// A peer's dose that names a local-only id (which no writer sends) reads it
// as an empty handle, listed once: it neither finds this machine's
// local-only object of that id nor makes a record for it.
TEST_F(DamageInfoHandles, ALocalOnlyIdFromAPeerReadsAsNothing) {
  const GameObjectHandle a = Live("a", false, false);
  const GameObjectHandle local = Live("local");
  ASSERT_TRUE(IsLocalOnlyId(local.GetId()));
  const ObjectId unused = local.GetId() + 1000;
  const uint32_t localCount = local.GetHandleCount();
  oBitField field;
  ContextStream out(field, context_.get());
  DamageInfo dose = DoseOf({3}, FLT_MAX, {}, 1.0f);
  for (int w = 0; w < 13; ++w) out.SetPendingWidth(32).WriteUInt32(Words(dose)[w]);
  out.WriteBool(false);
  out.WriteBool(false);
  // The local-only id, the unused one and 0 all read as an empty handle, which is listed once at
  // the place of the first. With a, that leaves two entries: empty, then a.
  const ObjectId involved[] = {local.GetId(), a.GetId(), unused, 0};
  out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  out.WriteUInt32(4);
  for (ObjectId id : involved) out.SetPendingWidth(64).WriteUInt64(id);
  out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  out.WriteUInt32(1);
  out.SetPendingWidth(64).WriteUInt64(local.GetId());
  ContextStream in(field, context_.get());
  DamageInfo back;
  ASSERT_EQ(back.Read(in), DoseFault::kNone);
  EXPECT_EQ(in.Position(), out.Position());
  ASSERT_EQ(back.involved.Count(), 2u);
  EXPECT_FALSE(back.involved[0].IsSet());
  EXPECT_EQ(back.involved[1], a);
  ASSERT_EQ(back.sources.Count(), 1u);
  EXPECT_FALSE(back.sources[0].IsSet());
  EXPECT_EQ(local.GetHandleCount(), localCount);
  EXPECT_FALSE(context_->FindRecord(unused).IsSet());
}

TEST_F(DamageInfoHandles, CreditsOnlyLiveSourcesWithoutTheMarker) {
  const GameObjectHandle live = Live("live");
  const GameObjectHandle marked = Live("marked", true);
  const GameObjectHandle gone = Live("gone");
  // The kill may need further passes to take effect, so the test waits. The handle is kept
  // afterwards and serves as the dead source.
  GameObject::FromHandle(gone)->Kill(0);
  PassUntil([&] { return !gone.IsLive(); });
  ASSERT_FALSE(gone.IsLive());

  DamageInfo dose = DoseOf({2, 3}, FLT_MAX, {}, 1.0f);
  dose.AddSource(gone);
  dose.AddSource(marked);
  dose.AddSource(live);
  Recorder recorder;
  recorder.finalOne = live;
  Listener listener;
  Listener finalListener;

  // Without a recorder no credit is made, so the listener stays silent although the dose has a
  // live source.
  dose.CreditSources(nullptr, &listener, &finalListener);
  EXPECT_TRUE(listener.heard.empty());

  dose.CreditSources(&recorder, &listener, &finalListener);
  ASSERT_EQ(recorder.credits.size(), 1u);
  EXPECT_EQ(recorder.credits[0].source, live);
  EXPECT_EQ(recorder.credits[0].total, 5.0f);
  EXPECT_EQ(recorder.credits[0].flags, 0u);
  ASSERT_EQ(listener.heard.size(), 1u);
  ASSERT_EQ(finalListener.heard.size(), 1u);

  // The recorder now has no final credit for the live source, and the next call passes no final
  // listener; the credit must still be recorded.
  recorder.finalOne.Release();
  dose.CreditSources(&recorder, &listener, nullptr);
  EXPECT_EQ(recorder.credits.size(), 2u);
  EXPECT_EQ(finalListener.heard.size(), 1u);
}

}  // namespace
