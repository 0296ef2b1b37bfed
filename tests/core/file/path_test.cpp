// Path strings: joins, normalisation, variables, wildcards and the helpers
// that take names apart.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "src/core/containers/tree_map.h"
#include "src/core/file/path.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

namespace {

struct CombineCase {
  const char* base;
  const char* name;
  uint32_t flags;
  const char* expected;
};

TEST(PathTest, CombinePathJoinsAndNormalises) {
  // An absolute name replaces the base, and an empty part adds no separator. A base that already
  // ends in either kind of separator gets no second one. Without kPathNormalise the slashes stay
  // as written. C:\a with ..\..\b climbs above the root, so the result is empty.
  const CombineCase cases[] = {
      {"C:\\data", "x/y.txt", kPathNormalise, "C:\\data\\x\\y.txt"},
      {"C:\\data", "D:\\z", kPathNormalise, "D:\\z"},
      {"", "a", 0, "a"},
      {"base", "", 0, "base"},
      {"C:\\data\\", "x", 0, "C:\\data\\x"},
      {"C:\\data/", "x", 0, "C:\\data/x"},
      {"a", "b/c", 0, "a\\b/c"},
      {"C:\\a", "..\\..\\b", kPathNormalise, ""},
      {"C:\\a", "b\\..\\c", kPathNormalise | kPathNormaliseAgain, "C:\\a\\c"},
      {"The:/", "Win32/x", kPathNormalise, "The:\\Win32\\x"},
  };
  for (const CombineCase& c : cases) {
    oStringA out;
    CombinePath(out, oStringA(c.base), oStringA(c.name), c.flags);
    EXPECT_STREQ(out.Text(), c.expected) << c.base << " + " << c.name;
    char buffer[kPathBufferSize];
    // The C string version must agree with the string version, and it returns the length without
    // the NUL.
    EXPECT_EQ(CombinePathCString(c.base, c.name, buffer, sizeof buffer, c.flags), std::string(c.expected).size());
    EXPECT_STREQ(buffer, c.expected);
  }
}

TEST(PathTest, CombinePathExpandsTheEnvironment) {
  setenv("ENGINE_PATH_TEST_ROOT", "C:\\games", 1);
  // Cleared first, since a value inherited from the environment would change the expected text.
  unsetenv("ENGINE_PATH_TEST_UNSET");
  oStringA out;
  CombinePath(out, oStringA("${ENGINE_PATH_TEST_ROOT}\\data"), oStringA("x\\.\\y"), kPathExpand | kPathNormalise);
  EXPECT_STREQ(out.Text(), "C:\\games\\data\\x\\y");
  // An unset variable expands to nothing, so the base becomes \data and the call still succeeds.
  CombinePath(out, oStringA("${ENGINE_PATH_TEST_UNSET}\\data"), oStringA("y"), kPathExpand);
  EXPECT_STREQ(out.Text(), "\\data\\y");
  // Without the flag the text stays as it is.
  CombinePath(out, oStringA("${ENGINE_PATH_TEST_ROOT}"), oStringA("y"), 0);
  EXPECT_STREQ(out.Text(), "${ENGINE_PATH_TEST_ROOT}\\y");
}

TEST(PathTest, NullInputsAndZeroSizesGiveEmptyResults) {
  char buffer[16] = "untouched";
  EXPECT_EQ(CombinePathCString(nullptr, "a", buffer, sizeof buffer, 0), 0u);
  EXPECT_STREQ(buffer, "");
  // The call before emptied the buffer, so it is refilled. With size 0 there is no room even for a
  // NUL, and the old text has to survive; a null input with a real size does clear the buffer.
  std::strcpy(buffer, "untouched");
  EXPECT_EQ(CombinePathCString("a", "b", buffer, 0, 0), 0u);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(NormalisePathCString(nullptr, buffer, sizeof buffer, false), 0u);
  EXPECT_EQ(ExpandPathVariables(nullptr, buffer, nullptr, sizeof buffer), 0u);
  EXPECT_EQ(GetDirectoryPartCString(nullptr, buffer, sizeof buffer), 0u);
  EXPECT_EQ(CommonPathPrefix(nullptr, "a", buffer, sizeof buffer), 0u);
  EXPECT_FALSE(WildcardMatch(nullptr, "a"));
  EXPECT_FALSE(IsAbsolutePathCString(nullptr));
  EXPECT_EQ(FindExtensionCString(nullptr), -1);
}

TEST(PathTest, OutputsAreClippedToTheBuffer) {
  char small[5];
  // Five bytes hold four characters and the NUL. The return value is the length written, not the 7
  // that abc\def would need, so callers can't learn the full length from it.
  EXPECT_EQ(CombinePathCString("abc", "def", small, sizeof small, 0), 4u);
  EXPECT_STREQ(small, "abc\\");
  EXPECT_EQ(NormalisePathCString("C:\\abc\\def", small, sizeof small, false), 4u);
  EXPECT_STREQ(small, "C:\\a");
}

TEST(PathTest, LongNamesAreCutAt32766Characters) {
  std::string name = "C:\\";
  name.append(40000, 'x');
  oStringA out;
  NormalisePath(out, oStringA(name.c_str()));
  EXPECT_EQ(out.Length(), 32766);
  // The base alone has 40003 characters and already fills the limit, so nothing of the second name
  // gets in.
  CombinePath(out, oStringA(name.c_str()), oStringA("y"), 0);
  EXPECT_EQ(out.Length(), 32766);
}

struct NormaliseCase {
  const char* name;
  const char* normalised;
  const char* relative;  // NormaliseRelativePath
};

TEST(PathTest, NormalisationRules) {
  // The two functions differ only when ".." has nothing left to remove. In a\..\..\b the first
  // ".." cancels a; for the second, NormalisePath gives up with an empty result, while
  // NormaliseRelativePath keeps it as ..\b. A trailing separator goes unless it is the root
  // itself, and a share or scheme prefix is kept.
  const NormaliseCase cases[] = {
      {"C:\\a\\.\\b\\..\\c\\\\d\\", "C:\\a\\c\\d", "C:\\a\\c\\d"},
      {"C:\\..", "", "C:\\.."},
      {"..\\x", "", "..\\x"},
      {"..\\..\\x", "", "..\\..\\x"},
      {"a\\..\\..\\b", "", "..\\b"},
      {"a/b/../../c", "c", "c"},
      {"a\\b\\..", "a", "a"},
      {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b", "\\\\srv\\share\\b"},
      {"//srv/share/a", "\\\\srv\\share\\a", "\\\\srv\\share\\a"},
      {"The:/Win32/x", "The:\\Win32\\x", "The:\\Win32\\x"},
      {"data://host/a", "data://host\\a", "data://host\\a"},
      {"C:\\", "C:\\", "C:\\"},
      {"\\", "\\", "\\"},
      {"/usr//local/./lib/", "\\usr\\local\\lib", "\\usr\\local\\lib"},
      {"\\a\\..", "\\", "\\"},
      {"", "", ""},
      {".", "", ""},
  };
  for (const NormaliseCase& c : cases) {
    oStringA out;
    NormalisePath(out, oStringA(c.name));
    EXPECT_STREQ(out.Text(), c.normalised) << c.name;
    NormaliseRelativePath(out, oStringA(c.name));
    EXPECT_STREQ(out.Text(), c.relative) << c.name;
  }
}

TEST(PathTest, NormalisingInPlaceWorks) {
  char buffer[64] = "C:\\a\\b\\..\\c";
  // Source and output are the same buffer, so the function must not overwrite characters that it
  // still has to read. The result shrinks from 11 characters to 6.
  EXPECT_EQ(NormalisePathCString(buffer, buffer, sizeof buffer, false), 6u);
  EXPECT_STREQ(buffer, "C:\\a\\c");
}

struct ExpandCase {
  const char* text;
  const char* expanded;
};

TEST(PathTest, ExpandPathVariablesReplacesOnlyWholeBracedNames) {
  PathVariableMap map;
  map.Insert(oStringA("A"), oStringA("x"));
  map.Insert(oStringA("LONG_NAME1"), oStringA("long"));
  // A missing name and an empty one both expand to nothing. In $${A} the first $ starts no
  // reference and stays, then ${A} becomes x, which gives $x.
  const ExpandCase cases[] = {
      {"${A}\\b", "x\\b"},
      {"${MISSING}\\b", "\\b"},
      {"${A}${A}", "xx"},
      {"${LONG_NAME1}/y", "long/y"},
      // Bare names and unfinished references are text, and the character
      // after them is kept.
      {"$A\\b", "$A\\b"},
      {"$A", "$A"},
      {"pre$", "pre$"},
      {"${A", "${A"},
      {"$${A}", "$x"},
      {"${}", ""},
      {"plain", "plain"},
  };
  for (const ExpandCase& c : cases) {
    char out[64];
    EXPECT_EQ(ExpandPathVariables(c.text, out, &map, sizeof out), std::string(c.expanded).size()) << c.text;
    EXPECT_STREQ(out, c.expanded) << c.text;
  }
  char small[4];
  // The full result xyzw needs five bytes with its NUL, so it is cut to three characters.
  EXPECT_EQ(ExpandPathVariables("${A}yzw", small, &map, sizeof small), 3u);
  EXPECT_STREQ(small, "xyz");
}

TEST(PathTest, ExpandPathVariablesReadsTheEnvironmentWithoutAMap) {
  setenv("ENGINE_PATH_TEST_VAR", "value", 1);
  unsetenv("ENGINE_PATH_TEST_NONE");
  char out[64];
  // A null map switches the lookup to the environment. The unset name vanishes, leaving its x
  // right behind the separator.
  ExpandPathVariables("${ENGINE_PATH_TEST_VAR}\\${ENGINE_PATH_TEST_NONE}x", out, nullptr, sizeof out);
  EXPECT_STREQ(out, "value\\x");
}

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(PathTest, WildcardMatch) {
  // The pattern has to cover the whole name, ignoring case and the kind of slash. A star takes any
  // run, even an empty one: in *a*b the first takes xx and the second x. The question mark is an
  // ordinary character here, and *.* needs a real dot, unlike in Windows file searches.
  const WildcardCase cases[] = {
      {"*.XML", "settings.xml", true},
      {"a*", "", false},
      {"*", "", true},
      {"a*c", "abc", true},
      {"a*c", "abd", false},
      {"*a*b", "xxaxb", true},
      {"dir\\*", "DIR/file", true},
      {"?", "a", false},
      {"?", "?", true},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"*.*", "noext", false},
      {"*", "anything.at.all", true},
      {"**x", "abx", true},
      {"*x*y*", "axbyc", true},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
  EXPECT_TRUE(WildcardMatchString(oStringA("*.TXT"), "a.txt"));
}

TEST(PathTest, AbsoluteNames) {
  EXPECT_TRUE(IsAbsolutePathCString("\\x"));
  EXPECT_TRUE(IsAbsolutePathCString("/x"));
  EXPECT_TRUE(IsAbsolutePathCString("\\\\srv\\share"));
  EXPECT_TRUE(IsAbsolutePathCString("C:\\x"));
  EXPECT_TRUE(IsAbsolutePathCString("data://x"));
  EXPECT_FALSE(IsAbsolutePathCString("rel\\x"));
  // On Windows, C:x is relative to the current folder of that drive, so a drive without a
  // separator after it doesn't make a name absolute.
  EXPECT_FALSE(IsAbsolutePathCString("C:x"));
  EXPECT_FALSE(IsAbsolutePathCString(""));
  EXPECT_TRUE(IsAbsolutePath(oStringA("The:/x")));
}

struct PartsCase {
  const char* name;
  const char* directory;
  const char* fileName;
  const char* title;
  int32_t extension;
};

TEST(PathTest, TakingNamesApart) {
  const PartsCase cases[] = {
      {"a\\\\b", "a", "b", "b", -1},
      {"C:\\", "C:", "", "", -1},
      {"name", "", "name", "name", -1},
      {"\\\\", "", "", "", -1},
      {"", "", "", "", -1},
      {"dir.old\\name", "dir.old", "name", "name", -1},
      {"a/b/c.tar.gz", "a/b", "c.tar.gz", "c.tar", 9},
      {"\\x.txt", "", "x.txt", "x", 2},
  };
  for (const PartsCase& c : cases) {
    oStringA out;
    GetDirectoryPart(out, oStringA(c.name));
    EXPECT_STREQ(out.Text(), c.directory) << c.name;
    char buffer[64];
    GetDirectoryPartCString(c.name, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.directory) << c.name;
    GetFileName(out, oStringA(c.name));
    EXPECT_STREQ(out.Text(), c.fileName) << c.name;
    GetFileTitle(out, oStringA(c.name));
    EXPECT_STREQ(out.Text(), c.title) << c.name;
    GetFileTitleCString(c.name, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.title) << c.name;
    EXPECT_EQ(FindExtension(oStringA(c.name)), c.extension) << c.name;
  }
}

TEST(PathTest, SplitAtExtension) {
  oStringA before;
  oStringA after;
  EXPECT_TRUE(SplitAtExtension(&before, &after, oStringA("dir\\file.tar.gz")));
  EXPECT_STREQ(before.Text(), "dir\\file.tar");
  EXPECT_STREQ(after.Text(), "gz");
  // Either part can be unwanted: a null output is skipped. A name ending in a dot still has an
  // extension, an empty one, which differs from the false result for a name without a dot.
  EXPECT_TRUE(SplitAtExtension(nullptr, &after, oStringA("x.")));
  EXPECT_STREQ(after.Text(), "");
  EXPECT_FALSE(SplitAtExtension(&before, &after, oStringA("dir.d\\file")));
}

struct SplitCase {
  const char* path;
  bool ok;
  const char* directory;
  const char* name;
};

TEST(PathTest, SplitDirectoryAndName) {
  const SplitCase cases[] = {
      {"C:\\f", true, "C:\\", "f"}, {"a\\b\\c", true, "a\\b", "c"}, {"file", true, "", "file"},
      {"a\\", true, "a", ""},       {"\\top", true, "", "top"},     {"", false, "", ""},
  };
  for (const SplitCase& c : cases) {
    oStringA directory;
    oStringA name;
    EXPECT_EQ(SplitDirectoryAndName(directory, name, oStringA(c.path)), c.ok) << c.path;
    EXPECT_STREQ(directory.Text(), c.directory) << c.path;
    EXPECT_STREQ(name.Text(), c.name) << c.path;
  }
}

TEST(PathTest, SplitRoot) {
  oStringA root;
  oStringA rest;
  EXPECT_TRUE(SplitRoot(root, rest, oStringA("C:\\x\\y")));
  EXPECT_STREQ(root.Text(), "C:");
  EXPECT_STREQ(rest.Text(), "\\x\\y");
  EXPECT_TRUE(SplitRoot(root, rest, oStringA("The:/a")));
  EXPECT_STREQ(root.Text(), "The:");
  EXPECT_STREQ(rest.Text(), "/a");
  // A leading separator alone counts as a root with an empty name. Share paths are refused here
  // and go through SplitUncRoot instead.
  EXPECT_TRUE(SplitRoot(root, rest, oStringA("\\x")));
  EXPECT_STREQ(root.Text(), "");
  EXPECT_STREQ(rest.Text(), "\\x");
  EXPECT_FALSE(SplitRoot(root, rest, oStringA("\\\\srv\\share\\x")));
  EXPECT_FALSE(SplitRoot(root, rest, oStringA("rel\\x")));
  EXPECT_FALSE(SplitRoot(root, rest, oStringA("C:")));

  char buffer[64];
  const char* restText = nullptr;
  // The result is the length of the root: 2 + 3 + 1 + 5 = 11 for //srv/share. Slashes become
  // backslashes in the copied root, while the rest keeps them as written.
  EXPECT_EQ(SplitUncRoot("//srv/share/a", buffer, sizeof buffer, &restText), 11);
  EXPECT_STREQ(buffer, "\\\\srv\\share");
  EXPECT_STREQ(restText, "/a");
  EXPECT_EQ(SplitUncRoot("\\x", buffer, sizeof buffer, &restText), -1);
}

struct PrefixCase {
  const char* first;
  const char* second;
  uint32_t length;
};

TEST(PathTest, CommonPathPrefixEndsAtAComponentBoundary) {
  // Case and slash direction are ignored, but a component counts only when it matches whole.
  // C:\Workshop\a and C:\Work share seven characters, yet the prefix falls back to C:, length 2.
  // The separator after the last common component isn't counted.
  const PrefixCase cases[] = {
      {"C:\\Games\\Data\\x.txt", "C:\\Games\\Data", 13},
      {"c:/work/a.txt", "C:\\Work", 7},
      {"C:\\Workshop\\a", "C:\\Work", 2},
      {"C:\\x", "C:\\", 2},
      {"The:\\x", "The:/", 4},
      {"same\\name", "SAME/NAME", 9},
      {"abc", "abd", 0},
      {"", "abc", 0},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(CommonPathPrefixLength(c.first, c.second), c.length) << c.first << " vs " << c.second;
    // Swapping the names must not change the length.
    EXPECT_EQ(CommonPathPrefixLength(c.second, c.first), c.length) << c.second << " vs " << c.first;
  }
  char out[64];
  EXPECT_EQ(CommonPathPrefix("c:/work/a.txt", "C:\\Work", out, sizeof out), 7u);
  EXPECT_STREQ(out, "c:/work");
  // With the first name as the output, the characters come from the second.
  char inPlace[64] = "c:/work/a.txt";
  EXPECT_EQ(CommonPathPrefix(inPlace, "C:\\Work\\b", inPlace, sizeof inPlace), 7u);
  EXPECT_STREQ(inPlace, "C:\\Work");
}

TEST(PathTest, ToLongPathW) {
  const std::string absolute = "C:\\" + std::string(300, 'a');
  oStringW wide;
  ToLongPathW(wide, oStringA(absolute.c_str()));
  EXPECT_EQ(wide.ToUtf8(), oStringA(("\\\\?\\" + absolute).c_str()));

  const std::string unc = "\\\\srv\\share\\" + std::string(300, 'b');
  ToLongPathW(wide, oStringA(unc.c_str()));
  // For a share, the two leading backslashes are replaced by \\?\UNC\, hence the substr(2).
  EXPECT_EQ(wide.ToUtf8(), oStringA(("\\\\?\\UNC\\" + unc.substr(2)).c_str()));

  ToLongPathW(wide, oStringA("C:\\short"));
  EXPECT_EQ(wide.ToUtf8(), oStringA("C:\\short"));
  // A name that already has the prefix must not get it twice.
  const std::string prefixed = "\\\\?\\C:\\" + std::string(300, 'c');
  ToLongPathW(wide, oStringA(prefixed.c_str()));
  EXPECT_EQ(wide.ToUtf8(), oStringA(prefixed.c_str()));
  // 257 characters stay as they are.
  const std::string edge = "C:\\" + std::string(254, 'd');
  ToLongPathW(wide, oStringA(edge.c_str()));
  EXPECT_EQ(wide.ToUtf8(), oStringA(edge.c_str()));
}

}  // namespace
