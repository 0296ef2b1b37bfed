#include "game/travel/shipcomponents/condition_parameter_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/travel/shipcomponents/standin_condition_evaluators.h"
#include "src/core/text/symbol.h"

namespace condition_parameter_test {

// A stand-in evaluator block: kind, then a, b, c.
struct Block {
  uint32_t kind;
  float a, b, c;
};

// A condition resource laid out as the component reads it: the head, then
// the blocks, then the further list, then the three names.
class ResourceBuilder {
 public:
  ResourceBuilder() : bytes_(sizeof(ConditionResourceHead), 0) {}
  uint32_t AddBlock(const Block& block) { return Put(&block, sizeof block); }
  uint32_t AddText(const char* text) { return Put(text, static_cast<uint32_t>(std::strlen(text)) + 1); }
  uint32_t Put(const void* data, uint32_t size) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + ((size + 3u) & ~3u), 0);
    std::memcpy(bytes_.data() + at, data, size);
    return at;
  }
  // Fills in the head; the names come last.
  std::vector<uint8_t> Finish(ConditionResourceHead head, const std::vector<uint32_t>& further = {}) {
    if (!further.empty()) {
      std::vector<uint32_t> entries;
      for (uint32_t block : further) entries.insert(entries.end(), {block, 0u});
      head.furtherOffset = Put(entries.data(), static_cast<uint32_t>(entries.size() * 4));
      head.furtherCount = static_cast<uint32_t>(further.size());
    }
    if (head.fadeName == 0) head.fadeName = AddText("Fade");
    if (head.changeName == 0) head.changeName = AddText("Change");
    if (head.idleName == 0) head.idleName = AddText("Idle");
    head.bytes = static_cast<uint32_t>(bytes_.size());
    std::memcpy(bytes_.data(), &head, sizeof head);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr Block kFollowsInput = {StandInConditionEvaluator::kInput, 1.0f, 0.0f, 0.0f};

// The parameter names are interned: the global symbol table for a test.
struct Symbols {
  Symbols() { EXPECT_NE(oSymbolTable::Acquire(), nullptr); }
  ~Symbols() { oSymbolTable::ReleaseGlobal(); }
};

class ConditionParameterTest : public testing::Test {
 protected:
  // Builds a component over a resource whose main evaluator follows the
  // input, with the limits and the optional group blocks.
  void Make(float steadyLimit, float idleLimit, const Block* ticked = nullptr, const Block* groupB = nullptr) {
    ResourceBuilder builder;
    ConditionResourceHead head{};
    head.mainBlock = builder.AddBlock(kFollowsInput);
    if (ticked != nullptr) head.tickedBlock = builder.AddBlock(*ticked);
    if (groupB != nullptr) head.groupBBlocks[1] = builder.AddBlock(*groupB);
    head.steadyLimit = steadyLimit;
    head.idleLimit = idleLimit;
    resource_ = builder.Finish(head);
    ASSERT_TRUE(component_.Build(resource_.data(), evaluators_, &params_)) << component_.RefusedReason();
    change_ = params_.GetOrInsertBool("Change");
    fade_ = params_.GetOrInsertFloat("Fade");
    idle_ = params_.GetOrInsertBool("Idle");
  }

  Symbols symbols_;
  StandInConditionEvaluators evaluators_;
  GenericParamTable params_;
  ConditionParameterComponent component_{nullptr, nullptr};
  std::vector<uint8_t> resource_;
  bool* change_ = nullptr;
  float* fade_ = nullptr;
  bool* idle_ = nullptr;
};

TEST_F(ConditionParameterTest, AChangingMainValueRaisesTheFadeAndASteadyOneClearsTheChange) {
  Make(1.0f, 100.0f);
  // The input flips every frame: the fade climbs by dt up to 1 and the
  // change parameter holds.
  const float rising[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    component_.Step(0.25f, i % 2 == 0);
    EXPECT_FLOAT_EQ(*fade_, rising[i]) << i;
    EXPECT_TRUE(*change_) << i;
  }
  // Held (the input stays set after the last flip): the change parameter
  // clears once the steady time passes 1 s, not at 1 s.
  struct Frame {
    float steady;
    float fade;
    bool change;
  };
  const Frame held[] = {{0.25f, 0.75f, true}, {0.5f, 0.5f, true},   {0.75f, 0.25f, true},
                        {1.0f, 0.0f, true},   {1.25f, 0.0f, false}, {1.5f, 0.0f, false}};
  for (const Frame& f : held) {
    component_.Step(0.25f, true);
    EXPECT_FLOAT_EQ(component_.SteadyTime(), f.steady);
    EXPECT_FLOAT_EQ(*fade_, f.fade) << f.steady;
    EXPECT_EQ(*change_, f.change) << f.steady;
  }
  // A change sets it again at once and starts the steady time over.
  component_.Step(0.25f, false);
  EXPECT_TRUE(*change_);
  EXPECT_FLOAT_EQ(component_.SteadyTime(), 0.0f);
  EXPECT_FLOAT_EQ(*fade_, 0.25f);
}

TEST_F(ConditionParameterTest, AnActiveGroupAKeepsTheChangeAndEveryTickedEntryIsTicked) {
  const Block always = {StandInConditionEvaluator::kConstant, 1.0f, 0.0f, 0.0f};
  Make(0.5f, 100.0f, &always);
  for (int i = 0; i < 8; ++i) component_.Step(0.25f, false);
  EXPECT_GT(component_.SteadyTime(), 0.5f);
  EXPECT_TRUE(*change_) << "steady, but group A gives a value";
  const auto* ticked = static_cast<const StandInConditionEvaluator*>(component_.GroupA().entries[0].evaluator.get());
  EXPECT_EQ(ticked->Ticks(), 8u);
}

TEST_F(ConditionParameterTest, WithoutAnActiveConditionTheIdleParameterTurnsFalsePastTheLimit) {
  // No group B and no idle evaluator: the idle time only grows.
  Make(1.0f, 0.5f);
  const bool within[] = {true, true, false, false};
  for (int i = 0; i < 4; ++i) {
    component_.Step(0.25f, false);
    EXPECT_EQ(*idle_, within[i]) << i;
  }
  EXPECT_FLOAT_EQ(component_.IdleTime(), 1.0f);

  // A group B condition that holds from 0.5 s to 1 s of its clock resets
  // the idle time while it gives a value; the frame it ends counts again.
  const Block spell = {StandInConditionEvaluator::kWindow, 0.5f, 1.0f, 1.0f};
  ConditionParameterComponent other(nullptr, nullptr);
  ResourceBuilder builder;
  ConditionResourceHead head{};
  head.groupBBlocks[0] = builder.AddBlock(spell);
  head.idleLimit = 0.3f;
  const std::vector<uint8_t> resource = builder.Finish(head);
  GenericParamTable params;
  ASSERT_TRUE(other.Build(resource.data(), evaluators_, &params));
  const float idleTimes[] = {0.25f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f};
  for (float expected : idleTimes) {
    other.Step(0.25f, false);
    EXPECT_FLOAT_EQ(other.IdleTime(), expected);
  }
  EXPECT_FALSE(*params.GetOrInsertBool("Idle"));
}

TEST(ConditionListTest, TheModeWordTakesTheFirstActiveConditionAndEndsItsSpellAtZero) {
  // Two windows on their own clocks: the second holds (3) until 0.75 s,
  // the first (2) from 0.5 s to 2 s; an inactive one is only advanced.
  StandInConditionEvaluators evaluators;
  const Block first = {StandInConditionEvaluator::kWindow, 0.5f, 2.0f, 2.0f};
  const Block second = {StandInConditionEvaluator::kWindow, 0.0f, 0.75f, 3.0f};
  ConditionParameterComponent::ConditionList list;
  list.entries.push_back({evaluators.Make(reinterpret_cast<const uint8_t*>(&first), sizeof first), false});
  list.entries.push_back({evaluators.Make(reinterpret_cast<const uint8_t*>(&second), sizeof second), false});
  struct Frame {
    float value;
    uint32_t mode;
  };
  const Frame frames[] = {{1.0f, 1}, {3.0f, 1}, {0.0f, 0}, {1.0f, 1}, {2.0f, 1}};
  for (const Frame& f : frames) {
    EXPECT_FLOAT_EQ(list.Run(0.25f, false), f.value);
    EXPECT_EQ(list.mode, f.mode);
  }
  EXPECT_TRUE(list.entries[0].active);
  EXPECT_FALSE(list.entries[1].active);
}

TEST(ConditionResourceTest, ResourcesThatLeaveTheirBytesOrHoldUnknownBlocksRefuse) {
  Symbols symbols;
  StandInConditionEvaluators evaluators;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    ResourceBuilder builder;
    std::vector<uint8_t> r = builder.Finish({});
    r[0] = 51;  // a byte count below the head
    cases.push_back({"a count below the head", r});
  }
  {
    ResourceBuilder builder;
    ConditionResourceHead head{};
    head.idleName = 4000;
    cases.push_back({"a name outside", builder.Finish(head)});
  }
  {
    ResourceBuilder builder;
    std::vector<uint8_t> r = builder.Finish({});
    std::memset(r.data() + r.size() - 4, 'x', 4);  // the last name runs off the end
    cases.push_back({"a name without its end", r});
  }
  {
    ResourceBuilder builder;
    std::vector<uint8_t> r = builder.Finish({}, {60});
    ConditionResourceHead head;
    std::memcpy(&head, r.data(), sizeof head);
    head.furtherCount = 50;
    std::memcpy(r.data(), &head, sizeof head);
    cases.push_back({"a further list past the end", r});
  }
  {
    ResourceBuilder builder;
    ConditionResourceHead head{};
    head.mainBlock = builder.AddBlock({7, 0.0f, 0.0f, 0.0f});
    cases.push_back({"an unknown block kind", builder.Finish(head)});
  }
  {
    ResourceBuilder builder;
    ConditionResourceHead head{};
    head.groupBBlocks[0] = 5000;
    cases.push_back({"a block outside", builder.Finish(head)});
  }
  {
    ResourceBuilder builder;
    cases.push_back({"a further block outside", builder.Finish({}, {9000})});
  }
  for (const Case& c : cases) {
    ConditionParameterComponent component(nullptr, nullptr);
    GenericParamTable params;
    EXPECT_FALSE(component.Build(c.bytes.data(), evaluators, &params)) << c.what;
    EXPECT_NE(component.RefusedReason(), nullptr) << c.what;
    EXPECT_FALSE(component.Built()) << c.what;
  }
}

}  // namespace condition_parameter_test
