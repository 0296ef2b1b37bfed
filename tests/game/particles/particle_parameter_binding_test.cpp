/*
 * Checks how a binding turns a value from a parameter table into scales and dirty bits on a
 * particle handle. Each test fills a descriptor, builds the binding, writes inputs through
 * pointers the table handed out, calls Evaluate and reads the handle back. The fixture owns the
 * handle, the table and the arena strings the descriptors refer to. A binding is a local of the
 * test body, so it is gone before TearDown deletes what it uses.
 */
#include "game/particles/particle_parameter_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class ParticleParameterBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    handle_ = new LocationParticle("Smoke");
    table_ = new GenericParamTable;
  }
  void TearDown() override {
    delete table_;
    delete handle_;
    // The strings go back while the arena still runs; stopping it comes last because Free goes
    // through ResourceArena::Get().
    for (void* p : arena_) ResourceArena::Get()->Free(p);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // Descriptors hold Ptr32 references, so the text is copied into arena memory, terminator
  // included, and remembered in arena_ for TearDown to free.
  Ptr32<const char> Text(const char* text) {
    auto* p = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1, 1));
    std::strcpy(p, text);
    arena_.push_back(p);
    return Ptr32<const char>(p);
  }
  // Kind 2 on "throttle" over [0, 10] -> [0.2, 0.8], into the speed and
  // gap channels.
  ParticleParameterDesc FloatDesc() {
    ParticleParameterDesc d{};
    d.value = Text("throttle");
    d.kind = ParticleParameterDesc::kFloat;
    d.outputAtMinimum = 0.2f;
    d.outputAtMaximum = 0.8f;
    d.inputMinimum = 0.0f;
    d.inputMaximum = 10.0f;
    d.channels = ParticleParameterDesc::kSpeed | ParticleParameterDesc::kGap;
    return d;
  }
  // Reads and clears the dirty bits in one step. Call it before Evaluate to drop older bits and
  // after it to see what that evaluation wrote.
  uint32_t TakeBits() { return handle_->dirty.exchange(0); }

  LocationParticle* handle_ = nullptr;
  GenericParamTable* table_ = nullptr;
  std::vector<void*> arena_;
};

TEST_F(ParticleParameterBindingTest, AFloatValueFollowsTheClampedLinearMap) {
  ParticleParameterBinding b(handle_, table_, FloatDesc());
  EXPECT_EQ(handle_->Holders(), 1);
  float* throttle = table_->GetOrInsertFloat("throttle");
  ASSERT_NE(throttle, nullptr);
  // The slope is (0.8 - 0.2) / 10 = 0.06, so 5 gives 0.2 + 0.3 = 0.5. Inputs 25 and -3 are clamped
  // to 10 and 0 first.
  const struct {
    float input;
    float output;
  } cases[] = {{0.0f, 0.2f}, {5.0f, 0.5f}, {10.0f, 0.8f}, {25.0f, 0.8f}, {-3.0f, 0.2f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    *throttle = c.input;
    TakeBits();
    b.Evaluate(0.1f);
    EXPECT_FLOAT_EQ(handle_->speedScale, c.output);
    EXPECT_FLOAT_EQ(handle_->gapScale, c.output);
    // The spawn rate is not in the channel mask, so its scale keeps the neutral 1.
    EXPECT_FLOAT_EQ(handle_->spawnRateScale, 1.0f);
    EXPECT_EQ(TakeBits(), uint32_t{LocationParticle::kSpeed | LocationParticle::kGap});
  }
}

TEST_F(ParticleParameterBindingTest, AnEmptyInputRangeGivesTheOutputAtTheMinimum) {
  ParticleParameterDesc d = FloatDesc();
  // A range of width zero has nothing to divide by. The slope must come out as 0, which leaves 0.2
  // for inputs below, at and above 4.
  d.inputMaximum = d.inputMinimum = 4.0f;
  ParticleParameterBinding b(handle_, table_, d);
  EXPECT_EQ(b.Slope(), 0.0f);
  for (const float input : {0.0f, 4.0f, 100.0f}) {
    *table_->GetOrInsertFloat("throttle") = input;
    b.Evaluate(0.1f);
    EXPECT_FLOAT_EQ(handle_->speedScale, 0.2f) << input;
  }
}

TEST_F(ParticleParameterBindingTest, TheRateLimitTakesTwoSecondsForAFullJump) {
  ParticleParameterDesc d = FloatDesc();
  d.outputAtMinimum = 0.0f;
  d.outputAtMaximum = 1.0f;
  d.rateLimit = 0.5f;
  ParticleParameterBinding b(handle_, table_, d);
  float* throttle = table_->GetOrInsertFloat("throttle");
  b.Evaluate(0.25f);  // the first evaluation takes the target at once
  EXPECT_FLOAT_EQ(handle_->speedScale, 0.0f);
  *throttle = 10.0f;
  float seconds = 0.0f;
  // At 0.5 per second a step of 0.25 s moves the output by 0.125, so eight steps make the 2 s.
  // These values are exact in binary; the 5 s bound ends the loop if the output never arrives.
  while (handle_->speedScale < 1.0f && seconds < 5.0f) {
    b.Evaluate(0.25f);
    seconds += 0.25f;
  }
  EXPECT_FLOAT_EQ(seconds, 2.0f);
  EXPECT_FLOAT_EQ(b.Current(), 1.0f);
}

TEST_F(ParticleParameterBindingTest, TheActivityGateResetsTheChannelsOnceAndThenWritesNothing) {
  ParticleParameterDesc d = FloatDesc();
  d.activityGate = Text("active");
  ParticleParameterBinding b(handle_, table_, d);
  bool* active = table_->GetOrInsertBool("active");
  *table_->GetOrInsertFloat("throttle") = 5.0f;
  *active = true;
  b.Evaluate(0.0f);
  EXPECT_FLOAT_EQ(handle_->speedScale, 0.5f);
  *active = false;
  TakeBits();
  b.Evaluate(0.1f);
  EXPECT_FLOAT_EQ(handle_->speedScale, 1.0f);
  EXPECT_FLOAT_EQ(handle_->gapScale, 1.0f);
  EXPECT_NE(TakeBits(), 0u);
  b.Evaluate(0.1f);
  // The scales went back to 1 on the evaluation that saw the gate close; a gate that stays closed
  // must leave the dirty bits alone.
  EXPECT_EQ(TakeBits(), 0u);
  *active = true;
  b.Evaluate(0.1f);
  EXPECT_FLOAT_EQ(handle_->speedScale, 0.5f);
}

TEST_F(ParticleParameterBindingTest, TheEmissionGateStopsAndRestartsTheHandle) {
  ParticleParameterDesc d = FloatDesc();
  d.emissionGate = Text("firing");
  ParticleParameterBinding b(handle_, table_, d);
  bool* firing = table_->GetOrInsertBool("firing");
  *firing = false;
  TakeBits();
  b.Evaluate(0.0f);
  EXPECT_FALSE(handle_->emitting);
  // Just the emitting bit is set: while this gate is closed the speed and gap scales are not
  // written.
  EXPECT_EQ(TakeBits(), uint32_t{LocationParticle::kEmitting});
  b.Evaluate(0.1f);  // stays off: nothing written
  EXPECT_EQ(TakeBits(), 0u);
  *firing = true;
  *table_->GetOrInsertFloat("throttle") = 10.0f;
  b.Evaluate(0.1f);
  EXPECT_TRUE(handle_->emitting);
  EXPECT_FLOAT_EQ(handle_->speedScale, 0.8f);
}

TEST_F(ParticleParameterBindingTest, BooleansAndMissingValuesWriteTheOnValue) {
  struct Case {
    uint32_t kind;
    bool value;
    float onValue;
    float output;
  };
  const Case cases[] = {
      {ParticleParameterDesc::kBoolean, true, 0.7f, 0.7f},
      {ParticleParameterDesc::kBoolean, false, 0.7f, 0.0f},
      {0, false, 1.7f, 1.0f},  // no driving value: the on value, clamped
      {7, false, 0.3f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.value);
    ParticleParameterDesc d{};
    d.value = Text("shields");
    d.kind = c.kind;
    d.onValue = c.onValue;
    d.channels = ParticleParameterDesc::kSpawnRate;
    *table_->GetOrInsertBool("shields") = c.value;
    ParticleParameterBinding b(handle_, table_, d);
    b.Evaluate(0.0f);
    EXPECT_FLOAT_EQ(handle_->spawnRateScale, c.output);
  }
}

}  // namespace
