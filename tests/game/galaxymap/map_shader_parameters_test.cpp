// The map's shader parameter holders: the parameter block builder's layout,
// the route timers' rates and wrapping, and the map scales registered into
// every set of a registry.
#include "game/galaxymap/map_shader_parameters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/renderer/material_param_block.h"
#include "engine/renderer/material_param_descriptor.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace map_shader_parameters_test {
namespace {

// Every test here makes oSymbol values or compares their handles, so the symbol table is held
// around each body. The body's locals are destroyed before TearDown lets the table go, and a
// failed ASSERT in SetUp keeps the body from running.
class MapShaderParameterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

// Copies the two bytes instead of casting the pointer, because the callers read at odd offsets
// such as 9 and 11, where a uint16_t load would be misaligned.
uint16_t Word(const uint8_t* bytes, size_t at) {
  uint16_t w;
  std::memcpy(&w, bytes + at, 2);
  return w;
}

// The record is an index, and its offset counts from the block's first byte. The kind is not
// checked, so the caller must pass a vector record: 16 bytes are copied whatever it holds.
oVector4 BlockVector(const BuiltParamBlock& block, uint32_t record) {
  float v[4];
  std::memcpy(v, block.Bytes() + block.Block().GetRecord(record).offset, 16);
  return oVector4(v[0], v[1], v[2], v[3]);
}

TEST_F(MapShaderParameterTest, TwoVectorsHaveRecordsAtNineAndFifteenAndValuesAtThirtyTwoAndFortyEight) {
  RouteTimers timers;
  ASSERT_NE(timers.Block(), nullptr);
  const BuiltParamBlock& block = *timers.Block();
  const uint8_t* b = block.Bytes();
  // Cumulative end indices: nothing of kind 0, two records of kind 1.
  const uint8_t header[9] = {0, 2, 2, 2, 2, 2, 2, 2, 2};
  // Kind k has header[k] - header[k - 1] records, so kind 1 has 2 - 0 = 2 and each later kind has
  // 2 - 2 = 0.
  EXPECT_EQ(std::memcmp(b, header, 9), 0);
  const oSymbol first(oStringA("pRouteTimers0")), second(oStringA("pRouteTimers1"));
  // A record is three 16-bit words: name handle, kind, offset. At 6 bytes each after the 9-byte
  // header, the first fills bytes 9 to 14 and the second starts at 15.
  EXPECT_EQ(Word(b, 9), first.Handle());
  EXPECT_EQ(Word(b, 11), 1u) << "kind 1";
  // Header and records end at 9 + 2 x 6 = 21, and the first value starts at the next multiple of
  // 16. The second follows 16 bytes later, at 48.
  EXPECT_EQ(Word(b, 13), 32u);
  EXPECT_EQ(Word(b, 15), second.Handle());
  EXPECT_EQ(Word(b, 19), 48u);
  // The offsets are multiples of 16 from the block's start, so the vectors are aligned in memory
  // only if the start is aligned too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  std::string error;
  EXPECT_TRUE(MaterialParamBlock::Check(b, block.Size(), &error)) << error;
  EXPECT_EQ(block.Block().RecordsOf(MaterialParamBlock::kVector), 2u);
}

TEST_F(MapShaderParameterTest, TheBuilderLaysKindsOutInOrderAndRefusesWhatItCannotHold) {
  const oSymbol m(oStringA("mWorld")), v(oStringA("vTint")), i(oStringA("iCount")), f(oStringA("bOn"));
  alignas(16) const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  alignas(16) const float tint[4] = {0.5f, 0.25f, 0, 1};
  const int32_t count = 12;
  const uint8_t on = 1;
  // An entry pairs a name's handle with a pointer to its value and a count. The descriptor below
  // points at these locals, so they must live until Build has run.
  const MaterialParamDescriptor::Entry mEntry{m.Handle(), matrix, 1}, vEntry{v.Handle(), tint, 1},
      iEntry{i.Handle(), &count, 1}, fEntry{f.Handle(), &on, 1};
  MaterialParamDescriptor d;
  // The kind is the index into both arrays, so the order of these assignments does not matter. The
  // block must still come out as matrix, vector, int, byte.
  d.lists[MaterialParamBlock::kByte] = &fEntry;
  d.counts[MaterialParamBlock::kByte] = 1;
  d.lists[MaterialParamBlock::kInt] = &iEntry;
  d.counts[MaterialParamBlock::kInt] = 1;
  d.lists[MaterialParamBlock::kVector] = &vEntry;
  d.counts[MaterialParamBlock::kVector] = 1;
  d.lists[MaterialParamBlock::kMatrix] = &mEntry;
  d.counts[MaterialParamBlock::kMatrix] = 1;
  const std::unique_ptr<BuiltParamBlock> block = BuiltParamBlock::Build(d);
  ASSERT_NE(block, nullptr);
  std::string error;
  ASSERT_TRUE(MaterialParamBlock::Check(block->Bytes(), block->Size(), &error)) << error;
  struct Case {
    uint16_t kind;
    uint16_t name;
    uint16_t offset;
  };
  // 4 records: values from (24 + 24) / 16 × 16 = 48, a matrix of 64 bytes,
  // a vector of 16, an int of 4, then the byte.
  const Case cases[] = {{0, m.Handle(), 48}, {1, v.Handle(), 112}, {5, i.Handle(), 128}, {8, f.Handle(), 132}};
  // Each offset is the one before plus that value's size: 48 + 64 = 112, 112 + 16 = 128, 128 + 4 =
  // 132. With the wide kinds first, no padding is needed between these values.
  for (uint32_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const MaterialParamBlock::Record record = block->Block().GetRecord(r);
    EXPECT_EQ(record.kind, cases[r].kind);
    EXPECT_EQ(record.name, cases[r].name);
    EXPECT_EQ(record.offset, cases[r].offset);
  }
  EXPECT_EQ(std::memcmp(block->Bytes() + 48, matrix, 64), 0);
  EXPECT_EQ(block->Bytes()[132], 1);
  // The last value ends at byte 133, so the size must include padding after it.
  EXPECT_EQ(block->Size() % 16, 0u);

  MaterialParamDescriptor empty;
  EXPECT_EQ(BuiltParamBlock::Build(empty), nullptr) << "no parameters";
  // One more than the 255 a byte can hold; cut to a byte, 256 would read back as a count of 0.
  std::vector<o3dTexture*> many(256, nullptr);
  const MaterialParamDescriptor::Entry array{v.Handle(), many.data(), 256};
  MaterialParamDescriptor tooMany;
  tooMany.lists[MaterialParamBlock::kTextureArray] = &array;
  tooMany.counts[MaterialParamBlock::kTextureArray] = 1;
  EXPECT_EQ(BuiltParamBlock::Build(tooMany), nullptr) << "a texture array's count is one byte";
}

TEST_F(MapShaderParameterTest, RouteTimersAdvanceAtTheirRatesAndWrapIntoTheUnitRange) {
  RouteTimers timers;
  // The second vector needs just one expected number, because its four lanes run at the same rate.
  struct Step {
    const char* what;
    float seconds;
    float t0[4];
    float t1;
  };
  // Each step adds to the value before it, so a NaN let in once would stay in the timers for good.
  // Steps that are not finite must therefore leave them as they were.
  const float inf = std::numeric_limits<float>::infinity();
  const Step steps[] = {
      {"infinity changes nothing", inf, {0, 0, 0, 0}, 0},
      {"NaN changes nothing", std::nanf(""), {0, 0, 0, 0}, 0},
      {"2 s: one step of each rate", 2.0f, {0.21875f, 0.1875f, 0.15625f, 0.125f}, 0.09375f},
      {"-inf after that changes nothing", -inf, {0.21875f, 0.1875f, 0.15625f, 0.125f}, 0.09375f},
      // 16 s in all: lane 3 is back at its start; the others wrapped.
      {"14 s more", 14.0f, {0.75f, 0.5f, 0.25f, 0.0f}, 0.75f},
  };
  // The rows run in order on one object, so each expectation is a running total. Lane 0 gains
  // 0.109375 a second: 0.21875 after 2 s, and 1.75 after 16 s, which wraps to 0.75.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    timers.Advance(s.seconds);
    EXPECT_FLOAT_EQ(timers.Timers0().x(), s.t0[0]);
    EXPECT_FLOAT_EQ(timers.Timers0().y(), s.t0[1]);
    EXPECT_FLOAT_EQ(timers.Timers0().z(), s.t0[2]);
    EXPECT_FLOAT_EQ(timers.Timers0().w(), s.t0[3]);
    for (int lane = 0; lane < 4; ++lane) EXPECT_FLOAT_EQ(timers.Timers1().Lane(lane), s.t1);
    ASSERT_NE(timers.Block(), nullptr);
    EXPECT_FLOAT_EQ(BlockVector(*timers.Block(), 0).x(), s.t0[0]) << "the block follows";
    EXPECT_FLOAT_EQ(BlockVector(*timers.Block(), 1).w(), s.t1);
  }
  struct Wrap {
    float in, out;
  };
  // Wrapping takes away the floor: 3.75 - 3 = 0.75, and -0.25 - (-1) = 0.75. The range includes 0
  // but not 1. Floats as large as the last two have no fraction bits, so they wrap to exactly 0.
  for (const Wrap& w : {Wrap{0.25f, 0.25f}, Wrap{1.0f, 0.0f}, Wrap{3.75f, 0.75f}, Wrap{-0.25f, 0.75f},
                        Wrap{-2.0f, 0.0f}, Wrap{8388608.0f, 0.0f}, Wrap{-1e9f, 0.0f}}) {
    SCOPED_TRACE(w.in);
    // Compared exactly, without a tolerance, since every input and result here is a value a float
    // holds exactly.
    EXPECT_EQ(RouteTimers::WrapLane(w.in), w.out);
  }
}

TEST_F(MapShaderParameterTest, TheMapScalesGoToTheDefaultSetAndEveryNamedSet) {
  MapScalesParameter* scales = MapScalesParameter::Create();
  EXPECT_STREQ(scales->Record().name.Text(), "gStandardMapScales");
  EXPECT_EQ(scales->Record().changes, 1u);
  EXPECT_EQ(scales->Record().first, 1);
  EXPECT_EQ(scales->Record().second, 0);
  struct Case {
    const char* what;
    std::vector<const char*> sets;
  };
  const Case cases[] = {{"a registry with no sets: the default set only", {}},
                        {"two named sets and the default", {"StarMapStars", "StarMapLines"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapParameterRegistry registry;
    // These sets exist before Register runs, so they can get the record only from Register itself,
    // not by starting from the defaults.
    for (const char* name : c.sets) registry.SetFor(oSymbol(oStringA(name)));
    scales->Register(registry);
    ASSERT_EQ(registry.Defaults().Vectors().size(), 1u);
    // The set holds the address of the parameter's own record, not a copy, so one change is seen
    // through every set. The parameter must therefore outlive any use of those sets.
    EXPECT_EQ(registry.Defaults().Vectors()[0], &scales->Record());
    // The default set is not counted here. The check must stay ahead of the \"Later\" set below,
    // which would add one.
    EXPECT_EQ(registry.NamedSets(), c.sets.size());
    for (const char* name : c.sets) {
      // Find and not SetFor: SetFor makes a missing set from the defaults, which would hide a name
      // that Register had missed.
      MapParameterSet* set = registry.Find(oSymbol(oStringA(name)));
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->Vectors().size(), 1u) << name;
    }
    // A set made later starts from the defaults and so holds it too.
    EXPECT_EQ(registry.SetFor(oSymbol(oStringA("Later"))).Vectors().size(), 1u);
  }
  scales->SetValue(oVector4(1, 2, 3, 4));
  scales->MarkChanged();
  // Setting the value and marking it together raise the count by one, from 1 to 2.
  EXPECT_EQ(scales->Record().changes, 2u);
  EXPECT_EQ(scales->Record().value[2], 3.0f);
  scales->Release();
}

}  // namespace
}  // namespace map_shader_parameters_test

namespace map_shader_parameters_test {
namespace {

// The base fixture is set up first and torn down last, so the symbol table is held only while the
// effect system is up.
class RouteTimerFilterTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    oSymbolTable::ReleaseGlobal();
    EffectTest::TearDown();
  }
  // The ribbon shader's timers, read back from the effect.
  float Lane(o3dxEffect* effect, const char* name, uint32_t lane) {
    const o3dxEffectParam* p = effect->FindParameter(name, false);
    // The timers stay from 0 up to 1, so -1 cannot pass for a real lane when the effect lacks the
    // parameter.
    if (p == nullptr) return -1.0f;
    // A parameter's handle is stepped by 4 bytes for each lane. ReadInt returns the raw 32 bits,
    // which are reinterpreted as a float, not converted.
    return std::bit_cast<float>(effect->ReadInt(static_cast<uint16_t>(p->handle + 4 * lane)));
  }
};

TEST_F(RouteTimerFilterTest, TheTimersReachEveryDrawOfAnEffectThatReadsThem) {
  o3dx_test::EffectDescription ribbon = o3dx_test::SimpleEffect("RouteRibbonTest");
  ribbon.params.push_back(o3dx_test::Param("pRouteTimers0", 8, 1, 4));
  ribbon.params.push_back(o3dx_test::Param("pRouteTimers1", 8, 1, 4));
  ribbon.techniques[0].variants[0].stage[0].constants = {{"pRouteTimers0"}, {"pRouteTimers1"}};
  o3dxEffect* effect = LoadOne(ribbon);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  o3dxEffect* plain = LoadOne(o3dx_test::SimpleEffect("PlainTest"));
  ASSERT_NE(plain, nullptr);

  RouteTimers timers;
  // No reference is taken here, so this pointer is good only while the timers live. The second
  // half of the test takes one with AddRef for that reason.
  ParamBlockFilter* filter = timers.Parameters();
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->Accepts(effect));
  EXPECT_FALSE(filter->Accepts(plain)) << "an effect without the timers keeps its own instance";
  // What Prepare returns belongs to this effect: it is passed to each Apply on it and given back
  // through FreePrepared.
  void* prepared = filter->Prepare(effect);
  ASSERT_NE(prepared, nullptr);
  struct Frame {
    float seconds;
    float lane0, lane3, second;
  };
  // Each frame's values are written at its draw, not only at the first.
  for (const Frame& f : {Frame{2.0f, 0.21875f, 0.125f, 0.09375f}, Frame{4.0f, 0.65625f, 0.375f, 0.28125f}}) {
    SCOPED_TRACE(f.seconds);
    // The frames add up, so the second row is the state after 6 s: 6 x 0.109375 = 0.65625 in lane
    // 0 and 6 x 0.0625 = 0.375 in lane 3.
    timers.Advance(f.seconds);
    filter->Apply(effect, prepared);
    EXPECT_FLOAT_EQ(Lane(effect, "pRouteTimers0", 0), f.lane0);
    EXPECT_FLOAT_EQ(Lane(effect, "pRouteTimers0", 3), f.lane3);
    EXPECT_FLOAT_EQ(Lane(effect, "pRouteTimers1", 2), f.second);
  }
  filter->FreePrepared(prepared);

  // A variant keeps its filter, with its block, after the timers are gone.
  ParamBlockFilter* kept = nullptr;
  {
    RouteTimers shortLived;
    kept = shortLived.Parameters();
    ASSERT_NE(kept, nullptr);
    // This reference is what carries the filter past the end of the scope; the Release at the end
    // of the test gives it back.
    kept->AddRef();
    shortLived.Advance(2.0f);
  }
  void* again = kept->Prepare(effect);
  kept->Apply(effect, again);
  // Lane 1 after 2 s at 0.09375 a second. The effect last held 6 s of another timer's values, so
  // this number can only come from the kept block.
  EXPECT_FLOAT_EQ(Lane(effect, "pRouteTimers0", 1), 0.1875f);
  kept->FreePrepared(again);
  kept->Release();
}

}  // namespace
}  // namespace map_shader_parameters_test

namespace map_shader_parameters_test {
namespace {

// A star fragment's parameters over an effect that reads some of the
// block's cells: written whole to a new variant, then only what changed at
// each bind, for every variant on its own, and nothing once detached.
class FragmentParametersTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    oSymbolTable::ReleaseGlobal();
    EffectTest::TearDown();
  }
  // Float and Int read a parameter's first cell by its bits or as an integer. Both give -1 for a
  // missing parameter, a value no check below expects.
  static float Float(o3dxEffect* effect, const char* name) {
    const o3dxEffectParam* p = effect->FindParameter(name, false);
    return p != nullptr ? std::bit_cast<float>(effect->ReadInt(p->handle)) : -1.0f;
  }
  static int32_t Int(o3dxEffect* effect, const char* name) {
    const o3dxEffectParam* p = effect->FindParameter(name, false);
    return p != nullptr ? effect->ReadInt(p->handle) : -1;
  }
  // An effect with the glow factor, the blend and the layer of a star
  // block; only the layer is settable by materials.
  o3dxEffect* StarEffect(const char* name) {
    o3dx_test::EffectDescription e = o3dx_test::SimpleEffect(name);
    e.params.push_back(o3dx_test::Param("pGlowMult", 7));
    e.params.push_back(o3dx_test::Param("pSrcBlend", 4));
    e.params.push_back(o3dx_test::Param("pDestBlend", 4));
    e.params.push_back(o3dx_test::Param("pRenderLayer", 4));
    // The flag goes on whichever parameter was pushed last, so this line must directly follow the
    // layer's push.
    e.params.back().material = true;
    e.params.push_back(o3dx_test::Param("gStandardMapScales", 8, 1, 4));
    return LoadOne(e);
  }
};

TEST_F(FragmentParametersTest, ANewVariantGetsEveryValueThenEachBindWritesOnlyTheChangedCells) {
  o3dxEffect* first = StarEffect("FragmentStarsA");
  // The same parameters as the first effect, so the two differ only in which binds they have seen.
  o3dxEffect* second = StarEffect("FragmentStarsB");
  o3dxEffect* plain = LoadOne(o3dx_test::SimpleEffect("FragmentPlain"));
  ASSERT_NE(first, nullptr) << effects->LastNote();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(plain, nullptr);

  MapParameterRegistry registry;
  MapScalesParameter* scales = MapScalesParameter::Create();
  scales->Register(registry);
  StarParameterBlock* nebula = StarParameterBlock::Create(oStringA("MapNebulae"));
  // A second block with the same cells under another name; its layer is set to 3 below to show
  // that lookups stay within the named set.
  StarParameterBlock* other = StarParameterBlock::Create(oStringA("MapStars"));
  nebula->Bind(registry);
  other->Bind(registry);
  MapFragmentParameters* parameters = MapFragmentParameters::Create(registry.Find(oSymbol(oStringA("MapNebulae"))));
  const oSymbol layer(oStringA("pRenderLayer"));

  EXPECT_TRUE(parameters->Accepts(first));
  EXPECT_FALSE(parameters->Accepts(plain)) << "no cell the material may set";
  EXPECT_TRUE(parameters->Live()->Accepts(first));
  EXPECT_EQ(MapFragmentParameters::LiveOf(parameters), parameters->Live());
  MaterialParameterSet packed(nullptr, 0, 0);
  EXPECT_EQ(MapFragmentParameters::LiveOf(&packed), nullptr) << "another filter has no live part";
  int32_t value = 0;
  ASSERT_TRUE(parameters->GetInt(&value, layer.Handle()));
  EXPECT_EQ(value, 7) << "the block's starting layer";
  (*nebula)[StarParameterBlock::pRenderLayer].SetInt(9);
  (*other)[StarParameterBlock::pRenderLayer].SetInt(3);
  // The layer is read from the block at each call: it was 7 above and is 9 now, with no bind or
  // rebuild in between.
  ASSERT_TRUE(parameters->GetInt(&value, layer.Handle()));
  EXPECT_EQ(value, 9) << "its own block's layer, not another name's";
  EXPECT_FALSE(parameters->GetInt(&value, oSymbol(oStringA("pGlowMult")).Handle())) << "a float cell";

  // A new variant's effect gets every value, the shared vector too.
  scales->SetValue(oVector4(2, 3, 4, 5));
  scales->MarkChanged();
  parameters->Apply(first);
  // The glow of 3 and the blend of 4 are the block's starting values; the test has set only the
  // layer so far.
  EXPECT_EQ(Float(first, "pGlowMult"), 3.0f);
  EXPECT_EQ(Int(first, "pSrcBlend"), 4);
  EXPECT_EQ(Int(first, "pRenderLayer"), 9);

  MaterialFeatureFilter* live = parameters->Live();
  void* atFirst = live->Prepare(first);
  ASSERT_NE(atFirst, nullptr);
  // Overwritten behind the filter's back, to see which cells a bind writes.
  const auto scribble = [](o3dxEffect* effect) {
    // The block never holds 42, so a cell that still reads 42 after a bind was skipped, and any
    // other value shows it was written.
    effect->SetFloat(effect->FindParameter("pGlowMult", false), 42.0f);
    effect->SetInt(effect->FindParameter("pSrcBlend", false), 42);
  };
  scribble(first);
  // The whole write above does not count for this prepared state: it has seen no change yet, so
  // its first bind writes all cells again.
  live->Apply(first, atFirst);
  EXPECT_EQ(Float(first, "pGlowMult"), 3.0f) << "the first bind writes every cell";
  EXPECT_EQ(Int(first, "pSrcBlend"), 4);
  // Byte 8 is the third lane of the shared vector (2, 3, 4, 5), hence 4.
  EXPECT_EQ(std::bit_cast<float>(first->ReadInt(first->FindParameter("gStandardMapScales", false)->handle + 8)), 4.0f);

  scribble(first);
  (*nebula)[StarParameterBlock::pGlowMult].SetFloat(0.5f);
  (*nebula)[StarParameterBlock::pSrcBlend].SetInt(4);  // the same value: no change
  live->Apply(first, atFirst);
  EXPECT_EQ(Float(first, "pGlowMult"), 0.5f) << "a changed cell reaches the next bind";
  // Setting a cell to the value it already has does not count as a change, so the scribbled 42
  // stays.
  EXPECT_EQ(Int(first, "pSrcBlend"), 42) << "an unchanged cell is not written again";

  // A second variant keeps its own counters: the change it has not seen.
  void* atSecond = live->Prepare(second);
  live->Apply(second, atSecond);
  EXPECT_EQ(Float(second, "pGlowMult"), 0.5f);
  (*nebula)[StarParameterBlock::pGlowMult].SetFloat(2.0f);
  // One change, two binds. If the set kept a single counter, this bind would use the change up and
  // the second effect would stay at 0.5.
  live->Apply(first, atFirst);
  EXPECT_EQ(Float(first, "pGlowMult"), 2.0f);
  live->Apply(second, atSecond);
  EXPECT_EQ(Float(second, "pGlowMult"), 2.0f) << "written for each variant, not once for the set";

  // Detached (the registry's sets about to go), it writes and answers
  // nothing, while a variant may still hold it.
  parameters->AddRef();
  parameters->Detach();
  (*nebula)[StarParameterBlock::pGlowMult].SetFloat(7.0f);
  live->Apply(first, atFirst);
  // The 7 set after Detach never arrives; the effect keeps the 2 from its last bind.
  EXPECT_EQ(Float(first, "pGlowMult"), 2.0f);
  EXPECT_FALSE(parameters->GetInt(&value, layer.Handle()));
  EXPECT_FALSE(parameters->Accepts(first));
  // The prepared states are still given back after Detach, and before the last Release, because
  // the live part was got from the parameters without a reference of its own.
  live->FreePrepared(atFirst);
  live->FreePrepared(atSecond);
  parameters->Release();
  parameters->Release();
  nebula->Release();
  other->Release();
  scales->Release();
}

}  // namespace
}  // namespace map_shader_parameters_test
