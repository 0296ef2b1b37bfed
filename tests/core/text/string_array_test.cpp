// Arrays of counted strings and splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/text/string_array.h"

namespace {

// Steps back one header from the characters to read the count. Pass a string that has text: a null
// string has no buffer and so no header to read.
int32_t ArrayTestRefCount(const oStringA& s) {
  return (reinterpret_cast<const oStringBufferHeader*>(s.Text()) - 1)->refCount;
}

std::vector<std::string> ArrayTestPieces(const oArrayStringA& array) {
  std::vector<std::string> pieces;
  for (const oStringA& s : array) pieces.emplace_back(s.Text());
  return pieces;
}

}  // namespace

TEST(StringSplit, PiecesBetweenSeparators) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a,,b,", {"a", "b"}}, {",a,b", {"a", "b"}},
      {"abc", {"abc"}},      {"", {}},
      {",,,", {}},           {"one,two,three", {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    // Empty pieces are dropped wherever they occur, so "a,,b," gives two pieces and ",,," none.
    EXPECT_EQ(ArrayTestPieces(SplitString(oStringA(c.text), ',')), c.pieces) << c.text;
  }
  oArrayStringW wide = SplitStringW(oStringW(u"x;;y\u00E9;"), u';');
  ASSERT_EQ(wide.Count(), 2u);
  EXPECT_EQ(std::u16string(wide[0].Text()), u"x");
  EXPECT_EQ(std::u16string(wide[1].Text()), u"y\u00E9");
}

TEST(StringArray, CopyAssignmentAddsOneReferencePerElement) {
  const oStringA shared("element");
  oArrayStringA source;
  for (int i = 0; i < 5; ++i) source.Append(shared);
  EXPECT_EQ(ArrayTestRefCount(shared), 6);
  {
    oArrayStringA target;
    target.Append(oStringA("old"));
    // The five elements add five references to the six that exist, giving 11, and the old element
    // and its storage are replaced.
    target = source;
    EXPECT_EQ(target.Count(), 5u);
    EXPECT_EQ(target.Capacity(), 5u);  // exactly the source count
    EXPECT_EQ(ArrayTestRefCount(shared), 11);
    EXPECT_TRUE(target[4].SharesBufferWith(shared));
  }
  EXPECT_EQ(ArrayTestRefCount(shared), 6);
  source.Clear();
  EXPECT_EQ(ArrayTestRefCount(shared), 1);
}

TEST(StringArray, InsertGapMovesElementsWithoutCounting) {
  const oStringA a("a");
  const oStringA b("b");
  oArrayStringA array;
  array.Append(a);
  array.Append(b);
  // Opens three places at the front, so "a" and "b" move from 0 and 1 to 3 and 4. The third
  // argument is a pointer into the array; the call returns it adjusted, as the old address no
  // longer names that element.
  oStringA* element = array.InsertGap(0, 3, &array[1]);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element, array.Data() + 4);  // moved along with the element it named
  EXPECT_EQ(ArrayTestRefCount(a), 2);
  EXPECT_EQ(ArrayTestRefCount(b), 2);
  // The gap is not counted yet: it is reached through the storage.
  for (uint32_t i = 0; i < 3; ++i) new (array.Data() + i) oStringA(*element);
  array.AddCount(3);
  EXPECT_EQ(ArrayTestRefCount(b), 5);
  EXPECT_EQ(ArrayTestPieces(array), (std::vector<std::string>{"b", "b", "b", "a", "b"}));
  // Four of the five elements refer to "b", so its count falls from 5 to 1.
  array.Reset();
  EXPECT_EQ(ArrayTestRefCount(a), 1);
  EXPECT_EQ(ArrayTestRefCount(b), 1);
}
