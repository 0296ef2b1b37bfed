// Counted strings: storage, copy on write, growth, editing, search,
// comparison, case mapping, hashing and formatting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "src/core/memory/allocator.h"
#include "src/core/text/string.h"

namespace {

// The buffer header sits directly before the characters.
int32_t StringRefCount(const oStringA& s) {
  // The count includes the string passed in, so a sole owner reads 1. The string must have a
  // buffer, since a null string has no header before its text.
  return (reinterpret_cast<const oStringBufferHeader*>(s.Text()) - 1)->refCount;
}
int32_t StringRefCountW(const oStringW& s) {
  return (reinterpret_cast<const oStringBufferHeader*>(s.Text()) - 1)->refCount;
}
// Tells a null string from an empty one that still owns a buffer: Text() gives "" for both, but
// Data() is null for the first. Asking a copy leaves the tested string as it was.
bool StringTestIsNull(const oStringA& s) {
  oStringA copy(s);
  return copy.Data() == nullptr;
}
bool StringTestIsNullW(const oStringW& s) {
  oStringW copy(s);
  return copy.Data() == nullptr;
}
// Built by length, so a NUL inside the text would show up in a comparison.
std::u16string StringTestWide(const oStringW& s) { return std::u16string(s.Text(), static_cast<size_t>(s.Length())); }

}  // namespace

// --- Storage and copy on write ---------------------------------------------

TEST(StringStorage, EmptyAndNullTextsGiveTheNullString) {
  // A typed variable is needed because a braced list of "" and nullptr has no common type to
  // deduce.
  const char* nullText = nullptr;
  for (const char* text : {"", nullText}) {
    oStringA s(text);
    EXPECT_TRUE(StringTestIsNull(s));
    EXPECT_EQ(s.Length(), 0);
    EXPECT_STREQ(s.Text(), "");
  }
  oStringA assigned("abc");
  // Assigning null drops the old buffer; SetLength(0), in contrast, keeps it.
  assigned.AssignCString(nullptr);
  EXPECT_TRUE(StringTestIsNull(assigned));
  EXPECT_TRUE(StringTestIsNull(oStringA::FromCharsMax("abc", 0)));
}

TEST(StringStorage, NewBuffersFitExactly) {
  oStringA s("hello");
  // Capacity counts characters without the terminator, so a capacity of 5 still has room for the
  // NUL at index 5.
  EXPECT_EQ(s.Capacity(), 5);
  EXPECT_EQ(s.Text()[5], '\0');
  EXPECT_EQ((s + oStringA(" you")).Capacity(), 9);
  EXPECT_EQ(oStringA::FromFormat("%d", 12345).Capacity(), 5);
}

TEST(StringStorage, CopySharesAndFirstWriteUnshares) {
  oStringA a("hello");
  {
    oStringA b(a);
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(StringRefCount(a), 2);
    // The write moves b to a buffer of its own and gives up its reference, so the count of a goes
    // from 2 back to 1.
    b.AppendChar('!');
    EXPECT_STREQ(a.Text(), "hello");
    EXPECT_STREQ(b.Text(), "hello!");
    EXPECT_FALSE(a.SharesBufferWith(b));
    EXPECT_EQ(StringRefCount(a), 1);
    EXPECT_EQ(StringRefCount(b), 1);
    oStringA c;
    c = a;
    EXPECT_EQ(StringRefCount(a), 2);
  }
  // Every copy released its reference.
  EXPECT_EQ(StringRefCount(a), 1);
  // With a count of 1, an assignment that released the old buffer before taking the new reference
  // would free the text it is about to keep.
  a = a;
  EXPECT_STREQ(a.Text(), "hello");
  EXPECT_EQ(StringRefCount(a), 1);
}

TEST(StringStorage, EveryInPlaceEditUnsharesFirst) {
  struct Case {
    const char* name;
    void (*edit)(oStringA&);
    const char* expected;
  };
  // Each row edits a string that shares its buffer with another one. The last two leave the text
  // as it is and must unshare all the same: Reserve(2) asks for less than is there, yet still ends
  // in a private buffer. The lambdas capture nothing, so they convert to plain function pointers.
  const Case cases[] = {
      {"Erase", [](oStringA& s) { s.Erase(0, 1); }, "bcdef"},
      {"ReplaceChar", [](oStringA& s) { s.ReplaceChar('c', 'x', 0, 100); }, "abxdef"},
      {"ReplaceRange", [](oStringA& s) { s.ReplaceRange("XY", 1, 2, 0, kStringToEnd); }, "aXYdef"},
      {"ReplaceAll", [](oStringA& s) { s.ReplaceAll("de", "Q"); }, "abcQf"},
      {"InsertChar", [](oStringA& s) { s.InsertChar(0, 1, '-'); }, "-abcdef"},
      {"SetLength", [](oStringA& s) { s.SetLength(3); }, "abc"},
      {"MakeUnique", [](oStringA& s) { s.MakeUnique(); }, "abcdef"},
      {"Reserve", [](oStringA& s) { s.Reserve(2); }, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oStringA original("abcdef");
    oStringA copy(original);
    c.edit(copy);
    EXPECT_STREQ(original.Text(), "abcdef");
    EXPECT_STREQ(copy.Text(), c.expected);
    EXPECT_FALSE(copy.SharesBufferWith(original));
    // A count of 1 shows that the edited copy gave up its reference; 2 here would mean a leaked
    // buffer.
    EXPECT_EQ(StringRefCount(original), 1);
  }
}

TEST(StringStorage, MakeUniqueKeepsLengthAndCapacity) {
  oStringA a("abc");
  a.Reserve(40);
  oStringA b(a);
  b.MakeUnique();
  // The private copy keeps the spare room of 40, whereas a string built from text gets an exact
  // fit of 3.
  EXPECT_EQ(b.Capacity(), 40);
  EXPECT_EQ(b.Length(), 3);
  EXPECT_STREQ(b.Text(), "abc");
  const char* before = b.Text();
  b.MakeUnique();  // already private: nothing happens
  EXPECT_EQ(b.Text(), before);
}

TEST(StringStorage, CopiesOnManyThreadsKeepTheCountExact) {
  oStringA shared("shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each pass takes two references and drops both, 20000 times on four threads. If the counting
    // were not atomic, updates would be lost and the count would end off 1, or the buffer would be
    // freed while in use.
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        oStringA copy(shared);
        oStringA other;
        other = copy;
      }
    });
  }
  // The threads use "shared" by reference, so they must end before the count is read and before
  // the string goes out of scope.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(StringRefCount(shared), 1);
}

// --- Growth -------------------------------------------------------------------

TEST(StringGrowth, SetLengthGrowsByHalfOrToTheNeed) {
  struct Case {
    uint32_t from, to;
    int32_t capacity;
  };
  // Growth takes the larger of the need and one and a half times the old capacity: from 10, a
  // length of 11 gives 15, while 16 is above 15 and is taken as it is. Shrinking leaves the
  // capacity at 10.
  const Case cases[] = {{10, 11, 15}, {10, 20, 20}, {10, 15, 15}, {10, 16, 16}, {10, 9, 10}, {10, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    oStringA s;
    ASSERT_TRUE(s.SetLength(c.from));
    // The first buffer of a null string is an exact fit; the growth rule starts with the second.
    EXPECT_EQ(s.Capacity(), static_cast<int32_t>(c.from));
    ASSERT_TRUE(s.SetLength(c.to));
    EXPECT_EQ(s.Capacity(), c.capacity);
    EXPECT_EQ(s.Length(), static_cast<int32_t>(c.to));
    EXPECT_EQ(s.Text()[c.to], '\0');
  }
}

TEST(StringGrowth, SetLengthZeroKeepsTheBuffer) {
  oStringA s("abc");
  s.SetLength(0);
  EXPECT_FALSE(StringTestIsNull(s));
  EXPECT_EQ(s.Capacity(), 3);
  EXPECT_STREQ(s.Text(), "");
  oStringA n;
  // A null string stays null, since length 0 needs no buffer.
  n.SetLength(0);
  EXPECT_TRUE(StringTestIsNull(n));
}

TEST(StringGrowth, SetLengthOnASharedBufferCopiesIntoANewOne) {
  oStringA a("abcdef");
  a.Reserve(10);
  oStringA b(a);
  b.SetLength(3);
  EXPECT_EQ(b.Capacity(), 10);  // max(n, old capacity)
  EXPECT_STREQ(b.Text(), "abc");
  oStringA c(a);
  c.SetLength(12);
  // A shared buffer is replaced without the half-again rule: 10 * 1.5 would give 15, but the
  // result is max(12, 10) = 12.
  EXPECT_EQ(c.Capacity(), 12);
  // Seven bytes are the six characters and the NUL, so as a C text c still reads "abcdef" although
  // its length is 12.
  EXPECT_EQ(std::memcmp(c.Text(), "abcdef", 7), 0);  // old text and its NUL copied
  EXPECT_EQ(c.Text()[12], '\0');
  EXPECT_STREQ(a.Text(), "abcdef");
  // Same length: nothing happens, even on a shared buffer.
  oStringA d(a);
  // This makes SetLength with the current length no way to get a private buffer; MakeUnique does
  // that.
  d.SetLength(6);
  EXPECT_TRUE(d.SharesBufferWith(a));
}

TEST(StringGrowth, ReserveRules) {
  oStringA n;
  n.Reserve(0);
  EXPECT_TRUE(StringTestIsNull(n));
  // Gives an empty string that owns a buffer, which is not the same as a null string.
  n.Reserve(8);
  EXPECT_EQ(n.Capacity(), 8);
  EXPECT_EQ(n.Length(), 0);
  EXPECT_FALSE(StringTestIsNull(n));

  oStringA p;
  p.SetLength(10);
  p.Reserve(12);
  EXPECT_EQ(p.Capacity(), 12);  // exactly n, not x 1.5
  // Reserve does not shrink: a request below the capacity leaves 12.
  p.Reserve(4);
  EXPECT_EQ(p.Capacity(), 12);

  oStringA a("abcdef");
  oStringA shared(a);
  shared.Reserve(2);
  // Unsharing takes max(2, 6), so a small request cannot cut the text.
  EXPECT_EQ(shared.Capacity(), 6);
  EXPECT_FALSE(shared.SharesBufferWith(a));
  EXPECT_STREQ(shared.Text(), "abcdef");
}

TEST(StringGrowth, AppendsGrowGeometrically) {
  oStringA s;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 10; ++i) {
    s.AppendChar('x');
    if (capacities.empty() || capacities.back() != s.Capacity()) capacities.push_back(s.Capacity());
  }
  // Each step is max(length needed, capacity * 3 / 2 rounded down): 1 gives 1, so the need of 2
  // wins; 3 gives 4, 4 gives 6, 6 gives 9 and 9 gives 13, which holds the tenth character.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 3, 4, 6, 9, 13}));
}

TEST(StringStorage, CopyToClipsAndAddsNoNul) {
  const oStringA s("abcdef");
  char out[8];
  // The filler makes a stray terminator visible: after three copied characters the fourth must
  // still be '#'.
  std::memset(out, '#', sizeof(out));
  EXPECT_EQ(s.CopyTo(out, 3, 2), 3u);
  EXPECT_EQ(std::string(out, 4), "cde#");
  // From position 4 just two characters are left, so the count of 100 is clipped and the return
  // value is 2.
  EXPECT_EQ(s.CopyTo(out, 100, 4), 2u);
  EXPECT_EQ(s.CopyTo(out, 5, 100), 0u);
  EXPECT_EQ(oStringA().CopyTo(out, 5, 0), 0u);
}

// --- Construction -------------------------------------------------------------

TEST(StringConstruction, Substring) {
  const oStringA s("abcdef");
  struct Case {
    uint32_t start, count;
    const char* expected;
  };
  // A start at or past the end gives nothing, and a count beyond the end is clipped: from 2, the
  // count of 100 becomes 4.
  const Case cases[] = {{10, 5, ""}, {2, 100, "cdef"}, {1, 2, "bc"}, {0, 6, "abcdef"}, {6, 1, ""}, {3, 0, ""}};
  for (const Case& c : cases) {
    oStringA piece = oStringA::Substring(s, c.start, c.count);
    EXPECT_STREQ(piece.Text(), c.expected) << c.start << "," << c.count;
    // An empty piece is the null string, not an empty buffer.
    EXPECT_EQ(StringTestIsNull(piece), c.expected[0] == '\0');
  }
}

TEST(StringConstruction, FromCharsMaxStopsAtNulOrCount) {
  EXPECT_STREQ(oStringA::FromCharsMax("abcdef", 3).Text(), "abc");
  EXPECT_STREQ(oStringA::FromCharsMax("ab\0cd", 5).Text(), "ab");
  // The count is an upper limit, so reading has to end at the NUL, well before 50 characters.
  EXPECT_STREQ(oStringA::FromCharsMax("ab", 50).Text(), "ab");
  EXPECT_EQ(StringTestWide(oStringW::FromCharsMax(u"abcdef", 4)), u"abcd");
}

TEST(StringConstruction, WideningAndLowBytes) {
  const char narrow[] = {'A', static_cast<char>(0xE9), 0};
  oStringW wide = oStringW::FromNarrow(narrow);
  ASSERT_EQ(wide.Length(), 2);
  EXPECT_EQ(wide[0], u'A');
  // Widening keeps the sign of the byte: 0xE9 is -23 as a signed char, and -23 in 16 bits is
  // 0xFFE9. Taking the low byte gives 0xE9 again, so the round trip loses nothing.
  EXPECT_EQ(static_cast<uint16_t>(wide[1]), 0xFFE9);
  oStringA back = oStringA::FromWideLowBytes(wide);
  EXPECT_EQ(static_cast<unsigned char>(back[1]), 0xE9);
  EXPECT_EQ(StringTestWide(oStringW::FromStringA(oStringA(narrow))), StringTestWide(wide));
  EXPECT_STREQ(oStringA::FromWide(u"\u0141bc").Text(), "Abc");  // 0x0141: low byte 0x41
  EXPECT_TRUE(StringTestIsNull(oStringA::FromWide(nullptr)));
  oStringW assigned(u"old");
  assigned.AssignFromStringA(oStringA("new"));
  EXPECT_EQ(StringTestWide(assigned), u"new");
}

TEST(StringFormatting, FormatAndFromFormat) {
  EXPECT_STREQ(oStringA::FromFormat("%d-%s-%.2f", 5, "x", 1.25).Text(), "5-x-1.25");
  EXPECT_TRUE(StringTestIsNull(oStringA::FromFormat("%s", "")));
  // The arguments may refer to the string being assigned.
  oStringA s("abc");
  // The output must be complete before the old buffer is released, because both arguments point
  // into it. The new buffer is again an exact fit of 7.
  s.Format("%s+%s", s.Text(), s.Text());
  EXPECT_STREQ(s.Text(), "abc+abc");
  EXPECT_EQ(s.Capacity(), 7);
  // Output of any length.
  oStringA big = oStringA::FromFormat("%s%0*d", "x", 100000, 7);
  EXPECT_EQ(big.Length(), 100001);
  EXPECT_EQ(big[100000], '7');
}

// --- Appending ----------------------------------------------------------------

TEST(StringAppend, NumberFormats) {
  struct Case {
    const char* name;
    void (*append)(oStringA&);
    const char* expected;
  };
  // INT_MIN is written as -2147483647 - 1 because 2147483648 alone does not fit an int. Floats get
  // six decimals, and negative zero loses its sign, where printf's %f would give "-0.000000".
  const Case cases[] = {
      {"Int", [](oStringA& s) { s.AppendInt(-2147483647 - 1); }, "-2147483648"},
      {"UInt", [](oStringA& s) { s.AppendUInt(4294967295u); }, "4294967295"},
      {"Int64", [](oStringA& s) { s.AppendInt64(INT64_MIN); }, "-9223372036854775808"},
      {"UInt64", [](oStringA& s) { s.AppendUInt64(UINT64_MAX); }, "18446744073709551615"},
      {"Float -0", [](oStringA& s) { s.AppendFloat(-0.0f); }, "0.000000"},
      {"Float 1.5", [](oStringA& s) { s.AppendFloat(1.5f); }, "1.500000"},
      {"Float -2.25", [](oStringA& s) { s.AppendFloat(-2.25f); }, "-2.250000"},
      {"Float 0.1", [](oStringA& s) { s.AppendFloat(0.1f); }, "0.100000"},
  };
  for (const Case& c : cases) {
    oStringA s("n=");
    c.append(s);
    EXPECT_EQ(std::string(s.Text()), std::string("n=") + c.expected) << c.name;
  }
}

TEST(StringAppend, TextsAndSelf) {
  oStringA s("ab");
  s.AppendChars("cdef", 2);
  // The count of 10 is a limit; copying stops at the NUL after "g".
  s.AppendChars("g", 10);
  s.AppendCString(nullptr);
  s.AppendCString("");
  EXPECT_STREQ(s.Text(), "abcdg");
  // Source and target are one object, so the growth from 5 to 10 characters must not lose or
  // lengthen the text being read.
  s += s;
  EXPECT_STREQ(s.Text(), "abcdgabcdg");
  oStringA t("xyz");
  oStringA shared(t);
  // Both strings start on one buffer; t must move to its own, leaving "shared" with the old text.
  t.Append(shared);  // appending a string that shares the buffer
  EXPECT_STREQ(t.Text(), "xyzxyz");
  EXPECT_STREQ(shared.Text(), "xyz");
  // A C text that points into the string's own buffer stays valid across
  // the growth.
  oStringA u("0123456789");
  u.AppendCString(u.Text() + 5);
  EXPECT_STREQ(u.Text(), "012345678956789");
  oStringA empty;
  empty.Append(oStringA());
  EXPECT_TRUE(StringTestIsNull(empty));
}

TEST(StringAppend, Concatenation) {
  const oStringA a("ab");
  EXPECT_STREQ((a + oStringA("cd")).Text(), "abcd");
  EXPECT_STREQ(a.PlusCString("x").Text(), "abx");
  EXPECT_STREQ(a.PlusChar('!').Text(), "ab!");
  // The C text goes on the left here, the reverse of PlusCString.
  EXPECT_STREQ(oStringA::ConcatCString("pre-", a).Text(), "pre-ab");
  // A sum without characters is the null string, and a null C text counts as empty.
  EXPECT_TRUE(StringTestIsNull(oStringA() + oStringA()));
  EXPECT_TRUE(StringTestIsNull(oStringA().PlusCString(nullptr)));
  EXPECT_EQ(StringTestWide(oStringW(u"ab") + oStringW(u"c")), u"abc");
  EXPECT_EQ(StringTestWide(oStringW(u"ab").PlusCString(u"cd")), u"abcd");
}

// --- Insertion, erasure, replacement -------------------------------------------

TEST(StringEdit, InsertAndErase) {
  oStringA s("ab");
  // The order of arguments is position, count, character; position and count are easily swapped
  // because both are numbers.
  s.InsertChar(1, 3, 'x');
  EXPECT_STREQ(s.Text(), "axxxb");
  s.InsertCString(100, "!");  // position clipped to the length
  EXPECT_STREQ(s.Text(), "axxxb!");
  s.InsertChars(0, "12345", 2);
  EXPECT_STREQ(s.Text(), "12axxxb!");
  // The source is the buffer being edited, so shifting the tail or growing could overwrite or free
  // it midway. "12axxxb!" goes in after the first two characters, which takes the length from 8 to
  // 16.
  s.InsertCString(2, s.Text());  // own text
  EXPECT_STREQ(s.Text(), "1212axxxb!axxxb!");
  const int32_t capacity = s.Capacity();
  // The count is clipped to the end of the text, and the buffer keeps its size.
  s.Erase(2, 100);
  EXPECT_STREQ(s.Text(), "12");
  EXPECT_EQ(s.Capacity(), capacity);
  // A position past the end does nothing.
  s.Erase(5, 1);
  EXPECT_STREQ(s.Text(), "12");
  s.Erase(0, 2);
  EXPECT_STREQ(s.Text(), "");
  // Erasing the last character leaves an empty string that still owns its buffer.
  EXPECT_FALSE(StringTestIsNull(s));

  oStringW w(u"ad");
  w.InsertChars(1, u"bcX", 2);
  EXPECT_EQ(StringTestWide(w), u"abcd");
  w.Erase(1, 2);
  EXPECT_EQ(StringTestWide(w), u"ad");
}

TEST(StringEdit, ReplaceRange) {
  struct Case {
    const char* text;
    uint32_t pos, count, textStart, textCount;
    const char* expected;
  };
  // The numbers are position and count in the string, then start and count in the text. Unlike
  // InsertCString and Erase, nothing is clipped: a range that doesn't fit leaves the string
  // unchanged, for example 5 + 2 = 7 against a length of 6. Position 6 is refused as well, so this
  // call cannot append.
  const Case cases[] = {
      {"XYZ", 1, 2, 0, kStringToEnd, "aXYZdef"},
      {"XYZ", 1, kStringToEnd, 1, 1, "aY"},
      {"XYZ", 0, 0, 0, 2, "XYabcdef"},
      {"", 2, 2, 0, kStringToEnd, "abef"},
      {"XYZ", 6, 0, 0, 1, "abcdef"},  // pos not below the length
      {"XYZ", 5, 2, 0, 1, "abcdef"},  // range runs past the end
      {"XYZ", 1, 1, 3, 0, "abcdef"},  // nonzero text start not below text length
      {"XYZ", 1, 1, 1, 3, "abcdef"},  // text range runs past its end
      {"XYZ", 1, 1, 0, 0, "acdef"},
  };
  for (const Case& c : cases) {
    oStringA s("abcdef");
    s.ReplaceRange(c.text, c.pos, c.count, c.textStart, c.textCount);
    EXPECT_STREQ(s.Text(), c.expected) << c.text << " " << c.pos << "," << c.count << "," << c.textStart << ","
                                       << c.textCount;
  }
  oStringW w(u"abcdef");
  w.ReplaceRange(u"XYZ", 1, 2, 1, kStringToEnd);
  EXPECT_EQ(StringTestWide(w), u"aYZdef");
  w.ReplaceRange(u"Q", 10, 1, 0, 1);
  EXPECT_EQ(StringTestWide(w), u"aYZdef");
}

TEST(StringEdit, ReplaceChar) {
  oStringA s("a.b.c.d");
  EXPECT_EQ(s.ReplaceChar('.', '/', 0, 100), 3);
  EXPECT_STREQ(s.Text(), "a/b/c/d");
  // The last two numbers are a start and an end, not a count: four characters from 2 would include
  // the slash at 5, which stays. The return value is the number of characters replaced.
  EXPECT_EQ(s.ReplaceChar('/', '.', 2, 4), 1);
  EXPECT_STREQ(s.Text(), "a/b.c/d");
  EXPECT_EQ(s.ReplaceChar('z', 'y', 0, 100), 0);
  // An end before the start is an empty range and replaces nothing.
  EXPECT_EQ(s.ReplaceChar('/', '.', 5, 2), 0);
}

TEST(StringEdit, ReplaceAll) {
  struct Case {
    const char* source;
    const char* find;
    const char* replacement;
    const char* expected;
  };
  // Matches are found left to right without overlap, so "aaaa" holds two of "aa". Replaced text is
  // not searched again: "abab" becomes "baba", and the "ab" now in its middle stays.
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},  // a replacement holding the searched text does not loop
      {"abcabc", "bc", "", "aa"},   {"abcabc", "", "x", "abcabc"},  // empty find leaves the string unchanged
      {"abab", "ab", "ba", "baba"}, {"xyz", "q", "r", "xyz"},      {"aaaa", "aa", "b", "bb"},
  };
  for (const Case& c : cases) {
    oStringA s(c.source);
    s.ReplaceAll(c.find, c.replacement);
    EXPECT_STREQ(s.Text(), c.expected) << c.source << " " << c.find << " -> " << c.replacement;
    oStringA t(c.source);
    // The overload for counted strings must agree with the one for C texts on each row.
    t.ReplaceAll(oStringA(c.find), oStringA(c.replacement));
    EXPECT_STREQ(t.Text(), c.expected);
  }
  // The texts may be the string itself.
  oStringA self("abc");
  self.ReplaceAll(self, oStringA("x"));
  EXPECT_STREQ(self.Text(), "x");
  oStringA own("abcb");
  // Searches for "b" and inserts "abcb", both read from the buffer being replaced. The result is a
  // + abcb + c + abcb, which comes out right if the old text stays intact until the new one is
  // complete.
  own.ReplaceAll(own.Text() + 3, own.Text());
  EXPECT_STREQ(own.Text(), "aabcbcabcb");

  oStringW w(u"aaa");
  w.ReplaceAll(oStringW(u"a"), oStringW(u"aa"));
  EXPECT_EQ(StringTestWide(w), u"aaaaaa");
}

// --- Search -----------------------------------------------------------------

TEST(StringSearch, Find) {
  const oStringA s("abcABCabc");
  struct Case {
    const char* text;
    uint32_t from;
    int32_t exact, noCase;
  };
  // Each row holds the exact and the case-blind position. An empty text is found at the start
  // position, clipped to the length: from 100 it gives 9. A text with characters gives -1 there.
  const Case cases[] = {
      {"abc", 0, 0, 0}, {"abc", 1, 6, 3}, {"ABC", 0, 3, 0}, {"bcA", 0, 1, 1},     {"abcd", 0, -1, -1},
      {"c", 9, -1, -1}, {"", 4, 4, 4},    {"", 100, 9, 9},  {"abc", 100, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " from " << c.from);
    EXPECT_EQ(s.FindCString(c.text, c.from), c.exact);
    EXPECT_EQ(s.Find(oStringA(c.text), c.from), c.exact);
    EXPECT_EQ(s.FindCStringNoCase(c.text, c.from), c.noCase);
    EXPECT_EQ(s.FindNoCase(oStringA(c.text), c.from), c.noCase);
  }
  EXPECT_EQ(oStringA().FindCString("a"), -1);
  EXPECT_EQ(oStringA().FindCString(""), 0);
}

TEST(StringSearch, FindLast) {
  const oStringA s("abcabcab");
  // The number is the highest position at which a match may start, not where it must end: with 2
  // the match at 3 is out of reach and the one at 0 is returned.
  EXPECT_EQ(s.FindLastCString("abc", 100), 3);
  EXPECT_EQ(s.FindLastCString("abc", 2), 0);
  EXPECT_EQ(s.FindLastCString("ab", 6), 6);
  EXPECT_EQ(s.FindLastCString("x", 100), -1);
  // The searched text has 9 characters against 8, so the difference of the lengths must not wrap
  // around to a huge start position.
  EXPECT_EQ(s.FindLastCString("abcabcabc", 100), -1);
  EXPECT_EQ(s.FindLastCString("", 3), 3);
}

TEST(StringSearch, CharacterSets) {
  // The separators are at 4 and 7 and the point is at 12, in 16 characters. FindFirstOf takes a
  // start and a length; FindLastOf takes the index to search down from, and -1 leaves it nothing
  // to search.
  const char* text = "path/to\\file.ext";
  EXPECT_EQ(FindFirstOf(text, 0, 16, "/\\"), 4);
  EXPECT_EQ(FindFirstOf(text, 5, 16, "/\\"), 7);
  EXPECT_EQ(FindFirstOf(text, 8, 16, "/\\"), -1);
  EXPECT_EQ(FindFirstOf(text, 0, 4, "/"), -1);  // limited by the length
  EXPECT_EQ(FindFirstOf(text, 0, 16, ""), -1);
  EXPECT_EQ(FindLastOf(text, 15, "/\\"), 7);
  EXPECT_EQ(FindLastOf(text, 6, "/\\"), 4);
  EXPECT_EQ(FindLastOf(text, -1, "/\\"), -1);
  EXPECT_EQ(FindLastOf(text, 1000, "."), 12);  // clipped to the text
  EXPECT_EQ(FindLastOf(text, 15, ""), -1);
  EXPECT_EQ(FindFirstOfW(u"a.b,c", 0, 5, u",."), 1);
  EXPECT_EQ(FindFirstOfW(u"a.b,c", 2, 5, u",."), 3);
  EXPECT_EQ(FindFirstOfW(u"abc", 0, 3, u""), -1);

  const oStringW w(u"hello");
  EXPECT_EQ(w.FindChar(u'l'), 2);
  // The start position itself is searched, so the second "l" is found at 3.
  EXPECT_EQ(w.FindChar(u'l', 3), 3);
  EXPECT_EQ(w.FindChar(u'z'), -1);
  EXPECT_EQ(w.FindChar(u'h', 100), -1);
  EXPECT_EQ(w.Find(u"llo"), 2);
  EXPECT_EQ(w.Find(oStringW(u"lo"), 4), -1);
  EXPECT_EQ(w.Find(u""), 0);
}

// --- Comparison -------------------------------------------------------------

TEST(StringCompare, LessAndEquals) {
  const oStringA a("abc");
  const oStringA b("abc");  // another buffer, same text
  // Neither of two equal texts is less than the other, as an ordering used for sorting requires.
  EXPECT_FALSE(oStringA::Less(a, b));
  EXPECT_FALSE(oStringA::Less(b, a));
  EXPECT_TRUE(oStringA::Equals(a, b));
  EXPECT_FALSE(oStringA::NotEqual(a, b));
  EXPECT_TRUE(oStringA::Less(oStringA("ab"), a));  // a prefix sorts first
  EXPECT_FALSE(oStringA::Less(a, oStringA("ab")));
  EXPECT_TRUE(oStringA::Less(oStringA(), a));
  EXPECT_TRUE(oStringA::Equals(oStringA(), oStringA("")));
  // Compared as signed bytes, 0x80 would be -128 and sort before 0x7F.
  EXPECT_TRUE(oStringA::Less(oStringA("a\x7f"), oStringA("a\x80")));  // bytes compare unsigned
  EXPECT_TRUE(oStringA::EqualsNoCase(oStringA("HeLLo"), oStringA("hello")));
  EXPECT_FALSE(oStringA::EqualsNoCase(oStringA("hell"), oStringA("hello")));
  EXPECT_LT(oStringA::CompareNoCase(oStringA("ABC"), oStringA("abd")), 0);
  EXPECT_EQ(oStringA::CompareNoCase(a, a), 0);
}

TEST(StringCompare, WithCTexts) {
  const oStringA s("Hello");
  EXPECT_TRUE(s.EqualsCString("Hello"));
  EXPECT_FALSE(s.EqualsCString("Hell"));
  EXPECT_FALSE(s.EqualsCString("Hello!"));
  EXPECT_TRUE(s.NotEqualsCString("hello"));
  EXPECT_TRUE(oStringA().EqualsCString(""));
  EXPECT_TRUE(oStringA().EqualsCString(nullptr));
  // For narrow strings the tests fix the sign of the result alone, so callers should not rely on
  // its size.
  EXPECT_LT(s.CompareCString("Hellp"), 0);
  EXPECT_GT(s.CompareCString("Hell"), 0);
  EXPECT_EQ(s.CompareNoCaseCString("hELLO"), 0);
  EXPECT_LT(s.CompareNoCaseCString("help"), 0);
  EXPECT_EQ(oStringA().CompareNoCaseCString(""), 0);
  EXPECT_TRUE(s.StartsWith("Hel"));
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_FALSE(s.StartsWith("hel"));
  EXPECT_FALSE(s.StartsWith("Hello world"));
  EXPECT_TRUE(s.StartsWithNoCase(oStringA("hEL")));
  EXPECT_FALSE(s.StartsWithNoCase(oStringA("Hello world")));
  EXPECT_TRUE(s.EndsWithNoCase(oStringA("LLO")));
  EXPECT_FALSE(s.EndsWithNoCase(oStringA("ell")));
  // An empty suffix matches any string, just as an empty prefix does.
  EXPECT_TRUE(s.EndsWithNoCase(oStringA()));
}

TEST(StringCompare, NoCaseAtPosition) {
  const oStringA s("Data/Textures/Ship.png");
  EXPECT_EQ(s.CompareNoCaseAt(5, 8, oStringA("TEXTURES")), 0);
  // The count limits both sides: "Tex" is compared with "tex", and the rest of "tex-mex" is
  // ignored.
  EXPECT_EQ(s.CompareNoCaseAt(5, 3, oStringA("tex-mex")), 0);     // limited by count
  EXPECT_NE(s.CompareNoCaseAt(5, 100, oStringA("textures")), 0);  // the rest is longer
  // A position past the end gives an empty piece, which differs from "x" but equals an empty text.
  EXPECT_NE(s.CompareNoCaseAt(100, 100, oStringA("x")), 0);
  EXPECT_EQ(s.CompareNoCaseAt(100, 100, oStringA()), 0);

  const oStringW w(u"Data/Textures");
  EXPECT_EQ(w.CompareNoCaseAt(5, 8, oStringW(u"TEXTURES")), 0);
  // Position 4 is the slash, so the texts differ at the first character.
  EXPECT_NE(w.CompareNoCaseAt(4, 8, oStringW(u"TEXTURES")), 0);
  EXPECT_TRUE(w.StartsWithNoCase(u"DATA/"));
  EXPECT_FALSE(w.StartsWithNoCase(u"Data/Textures/More"));
}

TEST(StringCompare, WideComparisons) {
  const oStringW w(u"abc");
  EXPECT_EQ(w.CompareCString(u"abc"), 0);
  // Wide comparisons return the difference of the first two characters that differ, with the NUL
  // counting as 0: "abc" against "ab" gives 'c', and against "abcd" gives -'d'.
  EXPECT_EQ(w.CompareCString(u"abd"), 'c' - 'd');
  EXPECT_EQ(w.CompareCString(u"ab"), 'c');
  EXPECT_EQ(w.CompareCString(u"abcd"), -'d');
  EXPECT_EQ(oStringW().CompareCString(nullptr), 0);

  EXPECT_EQ(WideCompareN(u"abc", u"abd", 2), 0);
  EXPECT_EQ(WideCompareN(u"abc", u"abd", 3), -1);
  EXPECT_EQ(WideCompareN(u"a", u"a", 10), 0);                 // stops at the NUL of a
  // As a signed 16-bit value 0xFFFF would be -1 and the result negative.
  EXPECT_EQ(WideCompareN(u"\xFFFF", u"a", 1), 0xFFFF - 'a');  // unsigned 16-bit values
  EXPECT_EQ(WideCompareN(u"A", u"a", 1), 'A' - 'a');
  EXPECT_EQ(oStringW::CompareNoCaseN(u"HeLLo", u"hello", 5), 0);
  // Characters are lowered before the subtraction, so the result is 'c' - 'd' and not 'C' - 'd'.
  EXPECT_EQ(oStringW::CompareNoCaseN(u"ABC", u"abd", 3), 'c' - 'd');
  EXPECT_EQ(oStringW::CompareNoCaseN(u"x", u"y", 0), 0);
}

// --- Case mapping and hashing ----------------------------------------------

TEST(StringCase, MappingSharesWhenNothingChanges) {
  const oStringA upper("ABC");
  // Mapping returns the same buffer when no character changes, which saves a copy and raises the
  // count to 2. A caller must not assume that the result is private.
  oStringA mapped = upper.ToUpper();
  EXPECT_TRUE(mapped.SharesBufferWith(upper));
  EXPECT_EQ(StringRefCount(upper), 2);

  const char mixed[] = {'M', 'i', 'x', '-', static_cast<char>(0xC9), 'd', 0};
  oStringA lower = oStringA(mixed).ToLower();
  EXPECT_EQ(lower[0], 'm');
  EXPECT_EQ(static_cast<unsigned char>(lower[4]), 0xC9);  // bytes above 0x7F unchanged
  // Here a letter did change, so the result is a new buffer with an exact fit.
  EXPECT_EQ(lower.Capacity(), 6);
  EXPECT_STREQ(oStringA("aBc1").ToUpper().Text(), "ABC1");
  EXPECT_STREQ(oStringA("aBc1").ToLower().Text(), "abc1");
  EXPECT_TRUE(StringTestIsNull(oStringA().ToLower()));
}

TEST(StringHash, Djb2WithSignedBytes) {
  struct Case {
    const char* text;
    uint32_t hash, noCase;
  };
  // The hash starts at 5381 and takes hash * 33 + character: for "a", 5381 * 33 = 177573, plus 97
  // gives 177670. The case-blind form lowers "A" first and so gives the same number. Bytes count
  // as signed here, unlike in the comparisons: reading 0xE9 as 233 would change that hash by 256.
  const Case cases[] = {
      {"", 5381u, 5381u},
      {"a", 177670u, 177670u},
      {"A", 177638u, 177670u},
      {"ab", 177670u * 33u + 'b', 177670u * 33u + 'b'},
      {"\xE9", 5381u * 33u - 23u, 5381u * 33u - 23u},  // 0xE9 counts as -23
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashString(c.text), c.hash) << c.text;
    EXPECT_EQ(HashStringNoCase(c.text), c.noCase) << c.text;
    EXPECT_EQ(oStringA::Hash(oStringA(c.text)), c.hash) << c.text;
  }
  EXPECT_EQ(oStringA::Hash(oStringA()), 5381u);
  EXPECT_EQ(HashStringNoCase("MiXeD"), HashString("mixed"));
}

// --- Wide appends -------------------------------------------------------------

TEST(StringWide, AppendsAndRanges) {
  oStringW w(u"n=");
  w.AppendUInt(4294967295u);
  w.AppendCString(u";");
  w.AppendUInt64(18446744073709551615ull);
  w.AppendChars(u";xyz", 1);
  w.AppendFloat(-0.0f);
  EXPECT_EQ(StringTestWide(w), u"n=4294967295;18446744073709551615;0.000000");

  oStringW r;
  const oStringW source(u"abcdef");
  // Takes a start and a count: "cde" from 2, then "f" with the count of 100 clipped, then nothing
  // from a start past the end.
  r.AppendRange(source, 2, 3);
  r.AppendRange(source, 5, 100);
  r.AppendRange(source, 100, 1);
  EXPECT_EQ(StringTestWide(r), u"cdef");
  r.Append(r);
  EXPECT_EQ(StringTestWide(r), u"cdefcdef");

  oStringW a(u"xy");
  oStringW b(a);
  // Both strings share "xy" until this append gives b its own buffer, which returns the count of a
  // to 1.
  b.Append(oStringW(u"z"));
  EXPECT_EQ(StringTestWide(a), u"xy");
  EXPECT_EQ(StringRefCountW(a), 1);
  oStringW c(a);
  // Detach makes the buffer private without changing the text.
  c.Detach();
  EXPECT_FALSE(c.SharesBufferWith(a));
  EXPECT_EQ(StringTestWide(c), u"xy");
}

TEST(StringWide, GrowthUsesTheSameRule) {
  oStringW w;
  w.SetLength(10);
  w.SetLength(11);
  // Capacity counts characters, not bytes, so 16-bit strings give the same 15 as narrow ones.
  EXPECT_EQ(w.Capacity(), 15);
  EXPECT_EQ(w.Text()[11], u'\0');
  EXPECT_TRUE(StringTestIsNullW(oStringW(u"")));
  EXPECT_TRUE(StringTestIsNullW(oStringW::Substring(oStringW(u"abc"), 5, 1)));
  EXPECT_EQ(StringTestWide(oStringW::Substring(oStringW(u"abcdef"), 2, 100)), u"cdef");
}

// --- Node chains ------------------------------------------------------------

TEST(StringNodes, FreeChainReleasesEachString) {
  const oStringA kept("kept text");
  oStringNode* first = nullptr;
  oStringNode* end = static_cast<oStringNode*>(EngineHeapAlloc(16, sizeof(oStringNode), 0));
  ASSERT_NE(end, nullptr);
  end->next = nullptr;
  // The heap returns raw memory, so the string is built with placement new; assigning to it would
  // treat garbage as an old buffer to release.
  new (&end->string) oStringA(kept);
  oStringNode* next = end;
  for (int i = 0; i < 3; ++i) {
    auto* node = static_cast<oStringNode*>(EngineHeapAlloc(16, sizeof(oStringNode), 0));
    ASSERT_NE(node, nullptr);
    // The chain grows at the front, so the node allocated first stays last and can serve as the
    // end marker.
    node->next = next;
    node->word = static_cast<uintptr_t>(i);
    new (&node->string) oStringA(kept);
    next = node;
  }
  first = next;
  // One reference for "kept", one in the end node and three in the nodes before it.
  EXPECT_EQ(StringRefCount(kept), 5);
  // Walks the next pointers from the first node and stops on reaching the end node, so three
  // strings are released and 5 - 3 = 2 references remain.
  FreeStringNodeChain(first, end);  // the end node is not freed
  EXPECT_EQ(StringRefCount(kept), 2);
  // A null end runs to the null next pointer of the last node, which is why that pointer has to be
  // set when the node is built.
  FreeStringNodeChain(end, nullptr);
  EXPECT_EQ(StringRefCount(kept), 1);
}
