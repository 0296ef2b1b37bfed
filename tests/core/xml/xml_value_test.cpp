#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/core/maths/vector.h"
#include "src/core/xml/xml_value.h"

namespace {

XmlValue ValueOf(const char* text) { return XmlValue(oStringA(text)); }

struct UIntCase {
  const char* text;
  uint32_t value;
  bool parsed;
};

TEST(XmlValueTest, AsUIntChecksDigitsHexAndRange) {
  const UIntCase cases[] = {
      {"0x1F", 31, true},       {"12", 12, true},   {"010", 8, true},  // leading 0: octal
      {"0xff", 255, true},      {"-1", 0, false},   {"1e3", 0, false},
      {" 12", 0, false},        {"0X1F", 0, false}, {"4294967295", 0xFFFFFFFFu, true},
      {"4294967296", 0, false}, {"1x", 1, true},  // an x in the second position passes the check
  };
  for (const UIntCase& c : cases) {
    bool parsed = !c.parsed;
    EXPECT_EQ(ValueOf(c.text).AsUInt(&parsed), c.value) << c.text;
    EXPECT_EQ(parsed, c.parsed) << c.text;
  }
  // Without the flag no check is made: the conversion's own result.
  EXPECT_EQ(ValueOf("-1").AsUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(ValueOf(" 12").AsUInt(), 12u);
  EXPECT_EQ(ValueOf("0X1F").AsUInt(), 31u);
  EXPECT_EQ(ValueOf("4294967296").AsUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(ValueOf("-4294967296").AsUInt(), 0xFFFFFFFFu);
}

struct IntCase {
  const char* text;
  int32_t value;
  bool parsed;
};

TEST(XmlValueTest, AsIntChecksOnlyWhenAsked) {
  const IntCase cases[] = {
      {"-12", -12, true},
      {"+12", 0, false},
      {"1-2", 0, false},
      {"3000000000", 0, false},
      {"-2147483648", INT32_MIN, true},
      {"2147483647", INT32_MAX, true},
      {"12a", 0, false},
  };
  for (const IntCase& c : cases) {
    bool parsed = !c.parsed;
    EXPECT_EQ(ValueOf(c.text).AsInt(&parsed), c.value) << c.text;
    EXPECT_EQ(parsed, c.parsed) << c.text;
  }
  EXPECT_EQ(ValueOf("+12").AsInt(), 12);
  EXPECT_EQ(ValueOf("1-2").AsInt(), 1);
  EXPECT_EQ(ValueOf("12a").AsInt(), 12);
  // Out of the 32-bit range the conversion saturates instead of wrapping.
  EXPECT_EQ(ValueOf("3000000000").AsInt(), INT32_MAX);
  EXPECT_EQ(ValueOf("-3000000000").AsInt(), INT32_MIN);
}

TEST(XmlValueTest, AsBoolKnowsFourWordsIgnoringCase) {
  struct Case {
    const char* text;
    bool value;
    bool parsed;
  } const cases[] = {
      {"TRUE", true, true},  {"1", true, true},  {"False", false, true},  {"0", false, true},
      {"yes", false, false}, {"", false, false}, {"true ", false, false},
  };
  for (const Case& c : cases) {
    bool parsed = !c.parsed;
    EXPECT_EQ(ValueOf(c.text).AsBool(&parsed), c.value) << c.text;
    EXPECT_EQ(parsed, c.parsed) << c.text;
  }
}

TEST(XmlValueTest, SixtyFourBitAndFloatReadersNeedTheWholeText) {
  bool parsed = false;
  EXPECT_EQ(ValueOf("0x10").AsUInt64(&parsed), 16u);
  EXPECT_TRUE(parsed);
  EXPECT_EQ(ValueOf("18446744073709551615").AsUInt64(&parsed), UINT64_MAX);
  EXPECT_TRUE(parsed);
  EXPECT_EQ(ValueOf("12abc").AsUInt64(&parsed), 0u);
  EXPECT_FALSE(parsed);
  EXPECT_EQ(ValueOf("12abc").AsUInt64(), 12u);
  EXPECT_EQ(ValueOf("").AsUInt64(&parsed), 0u);
  EXPECT_FALSE(parsed);
  EXPECT_EQ(ValueOf("-0x10").AsInt64(&parsed), -16);
  EXPECT_TRUE(parsed);

  EXPECT_FLOAT_EQ(ValueOf("1.5").AsFloat(&parsed), 1.5f);
  EXPECT_TRUE(parsed);
  // Not one whole number: 0 even without the flag.
  EXPECT_EQ(ValueOf("1.5x").AsFloat(), 0.0f);
  EXPECT_EQ(ValueOf("1.5x").AsFloat(&parsed), 0.0f);
  EXPECT_FALSE(parsed);
  EXPECT_EQ(ValueOf("").AsDouble(&parsed), 0.0);
  EXPECT_FALSE(parsed);
  EXPECT_DOUBLE_EQ(ValueOf("-2.25e2").AsDouble(&parsed), -225.0);
  EXPECT_TRUE(parsed);
}

TEST(XmlValueTest, AsVector3ReadsThreeCommaSeparatedNumbers) {
  struct Case {
    const char* text;
    bool parsed;
  } const cases[] = {
      {"1, 2, 3", true}, {"1 ,2 ,3 ", true},  {"1,2,3", true},     {"1,2", false},
      {"1;2;3", false},  {"1, 2, 3x", false}, {"1, 2, 3,", false}, {"1\t,2,3", false},
  };
  for (const Case& c : cases) {
    bool parsed = !c.parsed;
    const oVector4 v = ValueOf(c.text).AsVector3(&parsed);
    EXPECT_EQ(parsed, c.parsed) << c.text;
    if (c.parsed) {
      EXPECT_EQ(v.x(), 1.0f);
      EXPECT_EQ(v.y(), 2.0f);
      EXPECT_EQ(v.z(), 3.0f);
    } else {
      EXPECT_EQ(v.x(), 0.0f) << c.text;
      EXPECT_EQ(v.y(), 0.0f) << c.text;
      EXPECT_EQ(v.z(), 0.0f) << c.text;
    }
  }
}

TEST(XmlValueTest, WritersFormatAsDocumented) {
  struct Case {
    float value;
    const char* text;
  } const eightDecimals[] = {
      {-0.0f, "0.00000000"},
      {-0.000000001f, "0.00000000"},
      {1.5f, "1.50000000"},
      {-2.25f, "-2.25000000"},
      {std::numeric_limits<float>::quiet_NaN(), "0.00000000"},
      {std::numeric_limits<float>::infinity(), "0.00000000"},
      {-std::numeric_limits<float>::infinity(), "0.00000000"},
  };
  XmlValue value;
  for (const Case& c : eightDecimals) {
    value.SetFloat(c.value, 8);
    EXPECT_STREQ(value.Text().Text(), c.text) << c.value;
  }
  value.SetFloat(1.5f, 2);
  EXPECT_STREQ(value.Text().Text(), "1.50");
  value.SetFloat(-0.0f);
  EXPECT_STREQ(value.Text().Text(), "0.000000");
  value.SetFloat(0.25f);
  EXPECT_STREQ(value.Text().Text(), "0.250000");
  value.SetBool(true);
  EXPECT_STREQ(value.Text().Text(), "true");
  value.SetBool(false);
  EXPECT_STREQ(value.Text().Text(), "false");
  value.SetInt(-7);
  EXPECT_STREQ(value.Text().Text(), "-7");
  value.SetUInt(4000000000u);
  EXPECT_STREQ(value.Text().Text(), "4000000000");
  value.SetVector3(oVector4(1.0f, 2.5f, -3.0f));
  EXPECT_STREQ(value.Text().Text(), "1.000000, 2.500000, -3.000000");
  bool parsed = false;
  const oVector4 back = value.AsVector3(&parsed);
  EXPECT_TRUE(parsed);
  EXPECT_EQ(back.y(), 2.5f);
}

}  // namespace
