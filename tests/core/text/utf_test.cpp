// UTF-8 <-> UTF-16 conversion and Unicode normalisation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "src/core/text/string.h"
#include "src/core/text/utf.h"

namespace {

// Decodes bytes held in a heap block of exactly their size, so that a read
// past the end is a read past the block.
std::u16string DecodeExact(const std::string& bytes) {
  std::unique_ptr<char[]> exact(new char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  // With no destination the call only measures. The second call gets exactly that much room and
  // must report the same count, so no space for a terminator may be demanded.
  const size_t n = Utf8ToUtf16(exact.get(), bytes.size(), nullptr, 0);
  std::unique_ptr<char16_t[]> out(new char16_t[n ? n : 1]);
  EXPECT_EQ(Utf8ToUtf16(exact.get(), bytes.size(), out.get(), n), n);
  return std::u16string(out.get(), n);
}

std::string EncodeExact(const std::u16string& units) {
  std::unique_ptr<char16_t[]> exact(new char16_t[units.size() ? units.size() : 1]);
  // Sizes here are in 16-bit units, while memcpy counts bytes; the result n below is in bytes
  // again.
  std::memcpy(exact.get(), units.data(), units.size() * sizeof(char16_t));
  const size_t n = Utf16ToUtf8(exact.get(), units.size(), nullptr, 0);
  std::unique_ptr<char[]> out(new char[n ? n : 1]);
  EXPECT_EQ(Utf16ToUtf8(exact.get(), units.size(), out.get(), n), n);
  return std::string(out.get(), n);
}

}  // namespace

TEST(Utf, ValidTextRoundTrips) {
  // The samples need one to four UTF-8 bytes per character. The last one passes its length, 3 + 1
  // + 6 = 10, because the embedded NUL would otherwise end it.
  const std::u16string texts[] = {
      u"plain ASCII",
      u"caf\u00E9 \u00FC\u00DF",
      u"\u65E5\u672C\u8A9E \u20AC",
      u"\U0001F680 rocket \U0010FFFF \U00010000",  // surrogate pairs
      std::u16string(u"nul\0inside", 10),
  };
  for (const std::u16string& text : texts) {
    const std::string bytes = EncodeExact(text);
    EXPECT_EQ(DecodeExact(bytes), text);
  }
  // Fixed bytes catch an error that both directions share and a round trip would hide. For U+20AC
  // the bits split as 0010, 000010 and 101100, giving E2 82 AC.
  EXPECT_EQ(EncodeExact(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(EncodeExact(u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(EncodeExact(u"\U0001F680"), "\xF0\x9F\x9A\x80");
  EXPECT_EQ(DecodeExact("\xF0\x9F\x9A\x80"), u"\U0001F680");
}

TEST(Utf, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  };
  // A cut-off but so far valid sequence becomes one U+FFFD: E2 82 gives one. A byte that cannot
  // follow its lead ends the sequence and is judged afresh: 80 may not follow E0, so E0 80 AF
  // gives three. In C3 C3 A9 only the first lead is lost, and the second still forms U+00E9.
  const Case cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated two-byte at end", "a\xC3", u"a\uFFFD"},
      {"truncated three-byte at end", "\xE2\x82", u"\uFFFD"},
      {"truncated four-byte at end", "\xF0\x9F\x9A", u"\uFFFD"},
      {"truncated then ASCII", "\xE2\x82z", u"\uFFFDz"},
      {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 lead", "\xF5\x80", u"\uFFFD\uFFFD"},
      {"FF byte", "\xFF", u"\uFFFD"},
      {"lead followed by lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeExact(c.bytes), c.expected) << c.name;
  }
}

TEST(Utf, UnpairedSurrogatesEncodeAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string expected;
  };
  // EF BF BD is U+FFFD in UTF-8. Each unpaired unit gives one, so a reversed pair gives two, and
  // the unit after a lone high surrogate is kept. The literal before "b" is split because b would
  // be read as another hex digit of the escape.
  const Case cases[] = {
      {"lone high at end", std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},
      {"lone low", std::u16string{u'a', char16_t(0xDE80), u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {"high then ASCII", std::u16string{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},
      {"reversed pair", std::u16string{char16_t(0xDE80), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeExact(c.units), c.expected) << c.name;
  }
}

TEST(Utf, SmallDestinationIsLeftUntouched) {
  char16_t out[2] = {u'#', u'#'};
  // The return value is the size needed, 3, even though only 2 units fit; nothing is written, not
  // even the part that would fit.
  EXPECT_EQ(Utf8ToUtf16("abc", 3, out, 2), 3u);
  EXPECT_EQ(out[0], u'#');
  char bytes[2] = {'#', '#'};
  // One unit can need more bytes than the destination has: U+20AC takes three.
  EXPECT_EQ(Utf16ToUtf8(u"\u20AC", 1, bytes, 2), 3u);
  EXPECT_EQ(bytes[0], '#');
  // A null source counts as no text, whatever length is passed.
  EXPECT_EQ(Utf8ToUtf16(nullptr, 5, out, 2), 0u);
}

TEST(Utf, StringConversions) {
  const oStringW wide(u"Gr\u00FC\u00DFe \U0001F30D");
  const oStringA utf8 = wide.ToUtf8();
  // The split keeps the e out of the \x9F escape, since e is a hex digit too.
  EXPECT_STREQ(utf8.Text(),
               "Gr\xC3\xBC\xC3\x9F"
               "e \xF0\x9F\x8C\x8D");
  // The result is allocated at its exact size, without spare room.
  EXPECT_EQ(utf8.Capacity(), utf8.Length());
  const oStringW back = oStringW::FromUtf8(utf8);
  EXPECT_EQ(std::u16string(back.Text(), back.Length()), std::u16string(wide.Text(), wide.Length()));
  // Nothing to convert gives the null string.
  oStringW none = oStringW::FromUtf8(oStringA());
  EXPECT_EQ(none.Data(), nullptr);
  oStringA noneA = oStringW().ToUtf8();
  EXPECT_EQ(noneA.Data(), nullptr);
  // The string wrapper replaces malformed bytes just as the plain function does.
  EXPECT_EQ(std::u16string(oStringW::FromUtf8(oStringA("a\xFF")).Text()), u"a\uFFFD");
}

TEST(Normalise, ComposedAndDecomposedForms) {
  const char16_t composed[] = u"\u00C5ngstr\u00F6m";
  const char16_t decomposed[] = u"A\u030Angstro\u0308m";
  char16_t out[32];
  // The last argument picks the form: 0 composes, 1 decomposes, and 2 and 3 do the same with
  // compatibility folding. The result counts units without the NUL: 8 composed, and 10 once the
  // two accented letters split into letter and mark.
  EXPECT_EQ(NormalizeText(decomposed, out, 32, 0), 8);
  EXPECT_EQ(std::u16string(out), composed);
  EXPECT_EQ(NormalizeText(composed, out, 32, 1), 10);
  EXPECT_EQ(std::u16string(out), decomposed);
  // Compatibility forms fold the ligature and the superscript.
  EXPECT_EQ(NormalizeText(u"\uFB01x\u00B2", out, 32, 2), 4);
  // The ligature becomes two letters and the superscript a plain digit: 2 + 1 + 1 = 4 units.
  EXPECT_EQ(std::u16string(out), u"fix2");
  // The accented letter splits into two units and the circled digit becomes a plain 1, so three
  // units result.
  EXPECT_EQ(NormalizeText(u"\u00C5\u2460", out, 32, 3), 3);
  EXPECT_EQ(std::u16string(out), u"A\u030A1");
}

TEST(Normalise, FailuresLeaveTheDestinationUntouched) {
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  // Four units and the NUL need five places.
  EXPECT_EQ(NormalizeText(u"abcd", out, 4, 0), -1);  // no room for the NUL
  EXPECT_EQ(out[0], u'#');
  // Only forms 0 to 3 exist, so the values on either side are refused.
  EXPECT_EQ(NormalizeText(u"ab", out, 4, 4), -1);  // unknown form
  EXPECT_EQ(NormalizeText(u"ab", out, 4, -1), -1);
  EXPECT_EQ(out[0], u'#');
  EXPECT_EQ(NormalizeText(nullptr, out, 4, 0), -1);
  // The same buffer accepts text that fits: two units and the NUL take three of its four places.
  EXPECT_EQ(NormalizeText(u"ab", out, 4, 0), 2);
  EXPECT_EQ(std::u16string(out), u"ab");
}
