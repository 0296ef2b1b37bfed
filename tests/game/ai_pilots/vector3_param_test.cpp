#include "game/ai_pilots/vector3_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/objects/generic_param_table.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

using Value = TypedParamValue<ParamVector3>;

TEST(Vector3Param, EveryBitOfTheThreeComponentsTravelsIn96PlainBits) {
  const ParamKind& kind = ParamVector3::Kind();
  EXPECT_STREQ(kind.Name(), "oVector3Data");
  EXPECT_EQ(kind.GetTypeId(), HashString("oVector3Data"));
  EXPECT_EQ(FindParamKind(kind.GetTypeId()), &kind);
  // Negative zero and a NaN with a payload keep their bits.
  Value sent(Vector3Data{-0.0f, FromBits(0x7FC01234u), 3.5f});
  uint32_t words[8] = {};
  {
    oBitStream stream(words, 256);
    // A pending compact setting left by an earlier field does not apply.
    stream.SetPendingWidth(5);
    kind.WriteStream(stream, sent);
    EXPECT_EQ(stream.Position(), 96u);
  }
  EXPECT_EQ(words[0], 0x80000000u);
  EXPECT_EQ(words[1], 0x7FC01234u);
  EXPECT_EQ(words[2], Bits(3.5f));
  oBitStream stream(words, 256);
  ParamValueRef got(kind.CreateFromStream(stream));
  ASSERT_TRUE(got);
  const Vector3Data* v = PayloadOf<ParamVector3>(got.Get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Bits(v->x), 0x80000000u);
  EXPECT_EQ(Bits(v->y), 0x7FC01234u);
  EXPECT_EQ(v->z, 3.5f);
  // Fewer than 96 bits left: no value.
  oBitStream shortStream(words, 95);
  EXPECT_EQ(kind.CreateFromStream(shortStream), nullptr);
}

TEST(Vector3Param, TheDefaultWritesThreeZeroWords) {
  const ParamKind& kind = ParamVector3::Kind();
  ParamValueRef value(kind.CreateDefault());
  ASSERT_TRUE(value);
  uint32_t words[4] = {9, 9, 9, 9};
  oBitStream stream(words, 128);
  kind.WriteStream(stream, *value.Get());
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 0u);
}

TEST(Vector3Param, ComponentsCompareAsFloatsSoANanNeverEquals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vector3Data a, b;
    bool equal;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}, true},
      {{1, 2, 3}, {1, 2, 3.0001f}, false},
      {{0.0f, 0, 0}, {-0.0f, 0, 0}, true},
      {{nan, 2, 3}, {nan, 2, 3}, false},
  };
  for (const Case& c : cases) {
    Value a(c.a);
    Value b(c.b);
    EXPECT_EQ(a.Equals(b), c.equal) << c.a.x << " " << c.b.z;
  }
  Value withNan(Vector3Data{nan, 0, 0});
  EXPECT_FALSE(withNan.Equals(withNan));
  // A clone and an assignment copy all three components.
  Value source(Vector3Data{4, 5, 6});
  ParamValueRef clone(source.Clone());
  ASSERT_TRUE(clone);
  EXPECT_TRUE(clone->Equals(source));
  Value target;
  target.AssignFrom(source);
  EXPECT_EQ(target.value.y, 5.0f);
}

TEST(Vector3Param, ATableCarriesTheValueByItsTypeId) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    GenericParamTable table;
    ASSERT_TRUE(table.Set("AIPassThrough:TargetPos", ParamValueRef(new Value(Vector3Data{100, -5, 2500}))));
    uint32_t words[64] = {};
    {
      oBitStream stream(words, 2048);
      table.WriteToStream(stream);
    }
    GenericParamTable copy;
    oBitStream stream(words, 2048);
    ASSERT_TRUE(copy.ReadFromStream(stream));
    const Vector3Data* v = PayloadOf<ParamVector3>(copy.Get("AIPassThrough:TargetPos").Get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 100.0f);
    EXPECT_EQ(v->y, -5.0f);
    EXPECT_EQ(v->z, 2500.0f);
  }
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
