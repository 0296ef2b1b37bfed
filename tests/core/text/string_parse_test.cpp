// Decimal number parsers: blanks, signs, limits and stop positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "src/core/text/string.h"

namespace {

// Goes through unsigned char so that a byte above 0x7F would widen to 0x80-0xFF instead of being
// sign-extended.
std::u16string ParseTestWiden(const char* text) {
  std::u16string wide;
  for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return wide;
}

}  // namespace

TEST(StringParse, DecimalU32) {
  struct Case {
    const char* text;
    uint32_t value;
    int stop;
  };
  // Overflow neither wraps nor saturates: the parser keeps the value so far and leaves the digit
  // that doesn't fit. For "99999999999", 999999999 * 10 + 9 exceeds 4294967295, so it stops after
  // nine digits.
  const Case cases[] = {
      {"  4294967296", 429496729u, 11},  // stops before the digit that would overflow
      {"4294967295", 4294967295u, 10},
      {"\t 42abc", 42u, 4},
      {"007", 7u, 3},
      {"", 0u, 0},
      {"  x", 0u, 2},
      {"-5", 0u, 0},  // no sign for the unsigned parser
      {"+5", 0u, 0},
      {"99999999999", 999999999u, 9},
      {" \n1", 0u, 1},  // only blanks and tabs are skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* stop = nullptr;
    EXPECT_EQ(ParseDecimalU32(c.text, &stop), c.value);
    EXPECT_EQ(stop - c.text, c.stop);
    EXPECT_EQ(ParseDecimalU32(c.text), c.value);  // the stop position is optional

    const std::u16string wide = ParseTestWiden(c.text);
    const char16_t* wideStop = nullptr;
    EXPECT_EQ(ParseDecimalU32W(wide.c_str(), &wideStop), c.value);
    // One narrow character becomes one wide unit, so the same stop offset serves both parsers.
    EXPECT_EQ(wideStop - wide.c_str(), c.stop);
  }
}

TEST(StringParse, Int32) {
  struct Case {
    const char* text;
    int32_t value;
    int stop;
  };
  // The limit depends on the sign: 2147483648 fits after a minus but not without one, where the
  // final 8 is left unread. A sign counts as consumed even when no digit follows it.
  const Case cases[] = {
      {"-2147483648", INT32_MIN, 11},
      {"2147483647", INT32_MAX, 10},
      {"+2147483647", INT32_MAX, 11},
      {"2147483648", 214748364, 9},
      {"-2147483649", -214748364, 10},
      {"  -17 apples", -17, 5},
      {"-", 0, 1},  // stops after the sign
      {" +x", 0, 2},
      {"--1", 0, 1},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* stop = nullptr;
    EXPECT_EQ(ParseInt32(c.text, &stop), c.value);
    EXPECT_EQ(stop - c.text, c.stop);
  }
}

TEST(StringParse, Int64AndUInt64) {
  struct SignedCase {
    const char* text;
    int64_t value;
    int stop;
  };
  // The same rule with 64-bit limits: "-9223372036854775809" keeps the sign and 18 digits and
  // stops at 19, before the 9.
  const SignedCase signedCases[] = {
      {"-9223372036854775808", INT64_MIN, 20},
      {"9223372036854775807", INT64_MAX, 19},
      {"9223372036854775808", 922337203685477580, 18},
      {"-9223372036854775809", -922337203685477580, 19},
      {"\t-0", 0, 3},
  };
  for (const SignedCase& c : signedCases) {
    SCOPED_TRACE(c.text);
    const char* stop = nullptr;
    EXPECT_EQ(ParseInt64(c.text, &stop), c.value);
    EXPECT_EQ(stop - c.text, c.stop);
  }
  struct UnsignedCase {
    const char* text;
    uint64_t value;
    int stop;
  };
  // As with the 32-bit unsigned parser a sign is not accepted, so "-1" stops at 0. Trailing blanks
  // are left unread.
  const UnsignedCase unsignedCases[] = {
      {"18446744073709551615", UINT64_MAX, 20},
      {"18446744073709551616", 1844674407370955161ull, 19},
      {" 12 ", 12, 3},
      {"-1", 0, 0},
  };
  for (const UnsignedCase& c : unsignedCases) {
    SCOPED_TRACE(c.text);
    const char* stop = nullptr;
    EXPECT_EQ(ParseUInt64(c.text, &stop), c.value);
    EXPECT_EQ(stop - c.text, c.stop);
  }
}

TEST(StringParse, Double) {
  struct Case {
    const char* text;
    double value;
    int stop;
  };
  // Without a number the stop stays at the start of the text. A point with no digits after it
  // still belongs to the number, so "3." stops at 2.
  const Case cases[] = {
      {"  1.5e3x", 1500.0, 7}, {"\t-0.25", -0.25, 6}, {"abc", 0.0, 0}, {"", 0.0, 0}, {"3.", 3.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* stop = nullptr;
    // Exact equality is sound here because 1500, -0.25 and 3 have exact binary forms.
    EXPECT_EQ(ParseDouble(c.text, &stop), c.value);
    EXPECT_EQ(stop - c.text, c.stop);

    const std::u16string wide = ParseTestWiden(c.text);
    const char16_t* wideStop = nullptr;
    EXPECT_EQ(ParseDoubleW(wide.c_str(), &wideStop), c.value);
    EXPECT_EQ(wideStop - wide.c_str(), c.stop);
  }
  // A non-ASCII character ends a 16-bit number.
  const char16_t* text = u" 2.5\u00B2";
  const char16_t* stop = nullptr;
  EXPECT_EQ(ParseDoubleW(text, &stop), 2.5);
  EXPECT_EQ(stop - text, 4);
  // Long numbers are read whole.
  std::u16string longNumber = u"1.";
  // The text has 403 characters. Its last digit is far below double precision, so the value is 1.0
  // either way, and the stop position is what proves that nothing was cut off.
  longNumber.append(400, u'0');
  longNumber.append(u"1");
  EXPECT_EQ(ParseDoubleW(longNumber.c_str(), &stop), 1.0);
  EXPECT_EQ(stop - longNumber.c_str(), static_cast<ptrdiff_t>(longNumber.size()));
}

TEST(StringParse, NullTextsGiveZero) {
  // Starts non-null to prove that a null text does write the stop position, and writes null there.
  const char* stop = "x";
  EXPECT_EQ(ParseDecimalU32(nullptr, &stop), 0u);
  EXPECT_EQ(stop, nullptr);
  EXPECT_EQ(ParseInt32(nullptr), 0);
  EXPECT_EQ(ParseInt64(nullptr), 0);
  EXPECT_EQ(ParseUInt64(nullptr), 0u);
  EXPECT_EQ(ParseDouble(nullptr), 0.0);
  EXPECT_EQ(ParseDoubleW(nullptr), 0.0);
  EXPECT_EQ(ParseDecimalU32W(nullptr), 0u);
}
