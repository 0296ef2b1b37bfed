// Script values, numbers, interned strings and tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/script/script_error.h"
#include "engine/script/script_number.h"
#include "engine/script/script_string.h"
#include "engine/script/script_table.h"
#include "script_test_support.h"

namespace {

ScriptValue Number(float n) {
  ScriptValue v;
  v.SetNumber(n);
  return v;
}
ScriptValue Vec2(float x, float y) {
  ScriptValue v;
  v.SetVector2(x, y);
  return v;
}
ScriptValue Vec3(float x, float y, float z) {
  ScriptValue v;
  v.SetVector3(x, y, z);
  return v;
}
ScriptValue Boolean(bool b) {
  ScriptValue v;
  v.SetBoolean(b);
  return v;
}

// Builds the string from the returned length, so a comparison covers exactly the bytes
// ScriptNumberToText reports and does not lean on a terminating zero.
std::string Text(float n) {
  char buffer[kScriptNumberTextSize];
  size_t length = ScriptNumberToText(n, buffer);
  return std::string(buffer, length);
}

// Runs f and returns the runtime error message it raised ("" when none).
template <typename F>
std::string ErrorOf(ScriptState* L, F f) {
  // A failed protected call leaves the error object on top of the stack, so the height is saved
  // first and put back once the message has been copied out. Several calls on one state then start
  // from the same height.
  ScriptValue* top = L->top;
  int status = RunProtected(L, f);
  if (status == kScriptOk) {
    return "";
  }
  EXPECT_EQ(status, kScriptErrRun);
  std::string message = static_cast<ScriptString*>(L->top[-1].Object())->Text();
  L->top = top;
  return message;
}

}  // namespace

TEST(ScriptValue, IsSixteenBytesWithTheTagAfterTwelveBytesOfValue) {
  EXPECT_EQ(sizeof(ScriptValue), 16u);
  EXPECT_EQ(offsetof(ScriptValue, tag), 12u);
  ScriptValue v = Vec3(1, 2, 3);
  float components[3];
  // Copies 12 bytes from the start of the value, so reading 3.0f back from the last four shows
  // that the components lie side by side at offsets 0, 4 and 8, right before the tag.
  std::memcpy(components, &v, sizeof components);
  EXPECT_EQ(components[2], 3.0f);
}

TEST(ScriptValue, TypeNamesFollowTheTags) {
  // Indexed by tag number, so the order matters: nil is 0, number is 3, upval is 12. Two tags, 2
  // and 9, share the name "userdata". The loop runs up to kScriptTagUpval, so a tag inserted
  // before it needs an entry at its place here.
  const char* expected[] = {"nil",   "boolean",  "userdata", "number", "vector2", "vector3", "string",
                            "table", "function", "userdata", "thread", "proto",   "upval"};
  for (int tag = 0; tag <= kScriptTagUpval; ++tag) {
    EXPECT_STREQ(ScriptTypeName(tag), expected[tag]);
  }
  EXPECT_STREQ(ScriptTypeName(-1), "no value");
}

TEST(ScriptValue, RawEqualityComparesFloatsAndVectorComponents) {
  const float nan = std::nanf("");
  // 16777217 is 2^24 + 1, which a float cannot hold, so both literals of that row are 16777216 and
  // compare equal. Vec2(1, 2) and Vec3(1, 2, 0) agree in their numbers and differ only by tag, as
  // do true and 1 in kind.
  struct Case {
    ScriptValue a, b;
    bool equal;
  } cases[] = {
      {Number(0.0f), Number(-0.0f), true},
      {Number(nan), Number(nan), false},
      {Number(16777217.0f), Number(16777216.0f), true},
      {Vec2(1, 2), Vec2(1, 2), true},
      {Vec2(1, 2), Vec2(1, 3), false},
      {Vec2(1, 2), Vec3(1, 2, 0), false},
      {Vec3(1, 2, 3), Vec3(1, 2, 3), true},
      {Vec3(1, 2, nan), Vec3(1, 2, nan), false},
      {Vec2(0.0f, 1), Vec2(-0.0f, 1), true},
      {Boolean(true), Boolean(true), true},
      {Boolean(true), Number(1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptRawEqual(c.a, c.b), c.equal) << "tags " << c.a.tag << " " << c.b.tag;
  }
}

TEST(ScriptNumber, NumbersPrintAsTheWidenedFloat) {
  // The texts show 14 significant digits of the float widened to double: 0.1f is
  // 0.100000001490116... there, which prints as 0.10000000149012 and not as 0.1. Negative zero
  // keeps its sign.
  struct Case {
    float n;
    const char* text;
  } cases[] = {
      {0.1f, "0.10000000149012"},
      {1.0f / 3.0f, "0.33333334326744"},
      {100.0f, "100"},
      {16777217.0f, "16777216"},
      {-0.0f, "-0"},
      {1e20f, "1.0000000200409e+20"},
      {INFINITY, "inf"},
      {-2.5f, "-2.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.n), c.text);
  }
}

TEST(ScriptNumber, TextReadsAsDecimalOrHexadecimal) {
  // Blanks are accepted on both sides of a number but not alone or inside it. Floats just below
  // 2^32 are 256 apart, so the saturated 2^32 - 1 and the wrapped 2^32 - 16 of "-0x10" are both
  // stored as 4294967296.
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"100", true, 100},
      {"  10\t\n", true, 10},
      {"16777217", true, 16777216},
      {"0.1", true, 0.1f},
      {"1e2", true, 100},
      {"-.5", true, -0.5f},
      {"0x10", true, 16},
      {" 0XfF ", true, 255},
      {"0xFFFFFFFFFF", true, 4294967296.0f},  // saturates at 2^32 - 1
      {"-0x10", true, 4294967280.0f},         // unsigned, as the 32-bit conversion
      {"", false, 0},
      {"   ", false, 0},
      {"10a", false, 0},
      {"1x5", false, 0},
      {"0x", false, 0},
      {"0x1p4", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float value = -1;
    ASSERT_EQ(ScriptTextToNumber(c.text, &value), c.ok);
    // The value is compared only after a successful read; what a refused text leaves in it is not
    // part of the contract tested here.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ScriptNumber, IntegerConversionRoundsToNearestEven) {
  EXPECT_EQ(ScriptNumberToInt(2.5f), 2);
  EXPECT_EQ(ScriptNumberToInt(3.5f), 4);
  EXPECT_EQ(ScriptNumberToInt(-1.6f), -2);
  // ScriptArrayIndex answers 0 for whatever cannot be an array position: a fraction, NaN, or 1e10,
  // which is beyond a 32-bit int. Array positions start at 1, so 0 is free to mean "none".
  EXPECT_EQ(ScriptArrayIndex(3.0f), 3);
  EXPECT_EQ(ScriptArrayIndex(3.5f), 0);
  EXPECT_EQ(ScriptArrayIndex(std::nanf("")), 0);
  EXPECT_EQ(ScriptArrayIndex(1e10f), 0);
}

TEST(ScriptString, HashFoldsBytesFromTheEndWithAStride) {
  EXPECT_EQ(ScriptStringHash("", 0), 0u);
  // The expected values follow from starting at the length and folding each byte in as h ^= (h <<
  // 5) + (h >> 2) + byte. For "a" that is 1 ^ (32 + 0 + 97) = 128; for "ab" the 'b' comes first
  // and gives 160, then the 'a' gives 5161.
  EXPECT_EQ(ScriptStringHash("a", 1), 128u);
  EXPECT_EQ(ScriptStringHash("ab", 2), 5161u);
  // Length 64: stride 3, so bytes 63, 60, ..., 3 take part and 0 to 2 do not.
  std::string text(64, 'q');
  uint32_t base = ScriptStringHash(text.data(), text.size());
  std::string changed = text;
  changed[1] = 'z';
  EXPECT_EQ(ScriptStringHash(changed.data(), changed.size()), base);
  changed = text;
  changed[3] = 'z';
  EXPECT_NE(ScriptStringHash(changed.data(), changed.size()), base);
}

TEST_F(ScriptStateTest, AllocatorReceivesTheStateItAllocatesFor) {
  // The text has to be new to the state: a string already interned would need no allocation, and
  // lastState would still hold what an earlier call left there.
  ScriptStringNew(L, "something new");
  EXPECT_EQ(allocator.lastState, L);
}

TEST_F(ScriptStateTest, StringsAreInternedOncePerByteSequence) {
  ScriptString* a = ScriptStringNew(L, "hello", 5);
  // Only the first five bytes of the longer literal count, so the same object must come back. The
  // embedded zero further down is why the length is checked there: a C string comparison would
  // stop after "he".
  ScriptString* b = ScriptStringNew(L, "hello world", 5);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a->Text(), "hello");
  ScriptString* withZero = ScriptStringNew(L, "he\0lo", 5);
  EXPECT_NE(withZero, a);
  EXPECT_EQ(withZero->length, 5u);
}

TEST_F(ScriptStateTest, StringTableGrowsAndShrinksKeepingEveryString) {
  std::vector<ScriptString*> strings;
  for (int i = 0; i < 2000; ++i) {
    strings.push_back(ScriptStringNew(L, ("s" + std::to_string(i)).c_str()));
  }
  const ScriptStringTable& table = L->global->strings;
  EXPECT_GE(static_cast<uint32_t>(table.size), table.count);
  EXPECT_EQ(table.size & (table.size - 1), 0);
  // With 2000 strings in 64 buckets the chains average about 31 entries, and growing to 4096
  // spreads them again. Getting the old pointers back afterwards proves that no string was lost
  // from its chain in either direction.
  ScriptStringResize(L, 64);
  EXPECT_EQ(table.size, 64);
  ScriptStringResize(L, 4096);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(ScriptStringNew(L, ("s" + std::to_string(i)).c_str()), strings[i]);
  }
}

TEST_F(ScriptStateTest, StringTableKeepsItsSizeWhileStringsAreSwept) {
  int size = L->global->strings.size;
  // The phase is set by hand to make the resize a no-op, and put back to the pause phase so that
  // the fixture closes the state outside a sweep.
  L->global->phase = kScriptGcSweepStrings;
  ScriptStringResize(L, size * 4);
  EXPECT_EQ(L->global->strings.size, size);
  L->global->phase = kScriptGcPause;
}

TEST_F(ScriptStateTest, FormattedMessagesUseNumberTexts) {
  ScriptString* s = ScriptStringFormat(L, "%s:%d: %f %c%%", "chunk", 12, 0.1f, 'x');
  EXPECT_STREQ(s->Text(), "chunk:12: 0.10000000149012 x%");
}

TEST_F(ScriptStateTest, MainPositionsFollowTheKeyKinds) {
  ScriptTable* t = ScriptTableNew(L, 0, 8);
  ASSERT_EQ(t->NodeCount(), 8);
  ScriptString* s = ScriptStringNew(L, "ab");
  ScriptValue str;
  str.SetObject(s, kScriptTagString);
  // The number and vector rows fit the sum of the components' bit patterns modulo 7, one less than
  // the node count. 1.0f is 0x3F800000, which leaves 4, and 2.0f is 0x40000000, which leaves 1, so
  // Vec2(1, 2) lands on 5. Negative zero must be treated as zero, since its own bits would leave
  // 2. The string takes its hash masked with 7.
  struct Case {
    ScriptValue key;
    int index;
  } cases[] = {
      {Number(0.0f), 0}, {Number(-0.0f), 0}, {Number(1.0f), 4},  {Number(-3.5f), 6},  {Number(0.5f), 0},
      {Vec2(1, 2), 5},   {Vec3(1, 2, 3), 1}, {Boolean(true), 1}, {Boolean(false), 0}, {str, 5161 & 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptTableMainPosition(t, c.key) - t->node, c.index) << "tag " << c.key.tag;
  }
}

TEST_F(ScriptStateTest, KeysAreFoundByValue) {
  ScriptTable* t = ScriptTableNew(L, 0, 0);
  *ScriptTableSet(L, t, Number(16777217.0f)) = Number(1);
  EXPECT_EQ(ScriptTableGet(t, Number(16777216.0f))->Number(), 1.0f);
  *ScriptTableSet(L, t, Vec2(1, 2)) = Number(2);
  EXPECT_EQ(ScriptTableGet(t, Vec2(1, 2))->Number(), 2.0f);
  EXPECT_TRUE(ScriptTableGet(t, Vec3(1, 2, 0))->IsNil());
  *ScriptTableSet(L, t, Vec3(1, 2, 0)) = Number(3);
  EXPECT_EQ(ScriptTableGet(t, Vec2(1, 2))->Number(), 2.0f);
  EXPECT_EQ(ScriptTableGet(t, Vec3(1, 2, 0))->Number(), 3.0f);
  // A NaN component is accepted, and never found again.
  *ScriptTableSet(L, t, Vec2(std::nanf(""), 0)) = Number(4);
  EXPECT_TRUE(ScriptTableGet(t, Vec2(std::nanf(""), 0))->IsNil());
  *ScriptTableSet(L, t, Number(0.0f)) = Number(5);
  EXPECT_EQ(ScriptTableGet(t, Number(-0.0f))->Number(), 5.0f);
  // Index 0 lies outside the array part, which starts at 1, so the integer lookup has to reach the
  // same hash entry that the float key 0.0f made.
  EXPECT_EQ(ScriptTableGetInt(t, 0)->Number(), 5.0f);
}

TEST_F(ScriptStateTest, BadKeysAndSizesRaiseErrors) {
  ScriptTable* t = ScriptTableNew(L, 0, 0);
  ScriptValue nil;
  nil.SetNil();
  EXPECT_EQ(ErrorOf(L, [&] { ScriptTableSet(L, t, nil); }), "table index is nil");
  EXPECT_EQ(ErrorOf(L, [&] { ScriptTableSet(L, t, Number(std::nanf(""))); }), "table index is NaN");
  EXPECT_EQ(ErrorOf(L, [&] { ScriptTableResize(L, t, 0, (1 << 26) + 1); }), "table overflow");
  ScriptValue key[2];
  key[0] = Number(42);
  EXPECT_EQ(ErrorOf(L, [&] { ScriptTableNext(L, t, key); }), "invalid key to 'next'");
}

namespace {

// Describes a key for the reference map.
std::string KeyName(const ScriptValue& k) {
  // Two keys must get the same name exactly when the table treats them as one. The six decimals of
  // to_string are enough for the quarters and small integers drawn below; a vector3 would fall to
  // "?" and collide.
  switch (k.tag) {
    case kScriptTagNumber:
      return "n" + std::to_string(k.v[0]);
    case kScriptTagVector2:
      return "v" + std::to_string(k.v[0]) + "," + std::to_string(k.v[1]);
    case kScriptTagBoolean:
      return k.Boolean() ? "true" : "false";
    case kScriptTagString:
      return std::string("s") + static_cast<ScriptString*>(k.Object())->Text();
    default:
      return "?";
  }
}

// Every hash key is reachable from its main position, chains hold no loops,
// and the integer keys 1..arraySize are in the array part.
void CheckTable(ScriptTable* t) {
  if (ScriptTableHasEmptyNode(t)) {
    return;
  }
  int count = t->NodeCount();
  for (int i = 0; i < count; ++i) {
    ScriptNode* n = &t->node[i];
    if (n->key.IsNil()) {
      continue;
    }
    int k = ScriptArrayIndex(n->key.v[0]);
    if (n->key.IsNumber()) {
      EXPECT_FALSE(k >= 1 && k <= t->arraySize) << "integer key " << k << " left in the hash part";
    }
    // A chain cannot be longer than the node count, so the step limit ends the walk even when the
    // links form a loop, and p then differs from n. The ASSERT leaves only this helper, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    int steps = 0;
    ScriptNode* p = ScriptTableMainPosition(t, n->key);
    while (p != nullptr && p != n && steps <= count) {
      p = p->next;
      steps++;
    }
    ASSERT_EQ(p, n) << "node " << i << " is not reachable from its main position";
  }
}

}  // namespace

TEST_F(ScriptStateTest, TablesGrownAndShrunkKeepEveryLiveKey) {
  std::mt19937 random(1234);
  ScriptTable* t = ScriptTableNew(L, 0, 0);
  // The model the table is held against: for each key name, the key itself and the value last
  // stored, with deleted keys erased.
  std::map<std::string, std::pair<ScriptValue, float>> reference;
  auto randomKey = [&]() {
    ScriptValue k;
    switch (random() % 5) {
      case 0:
        k = Number(static_cast<float>(random() % 64 + 1));
        break;
      case 1:
        // Quarters from -10 to 39.75, so some draws are whole: 44 * 0.25 - 10 is 1 and meets the
        // integer keys of the first case.
        k = Number(static_cast<float>(random() % 200) * 0.25f - 10.0f);
        break;
      case 2:
        k = Vec2(static_cast<float>(random() % 8), static_cast<float>(random() % 8));
        break;
      case 3:
        k = Boolean(random() % 2 == 0);
        break;
      default:
        k.SetObject(ScriptStringNew(L, ("k" + std::to_string(random() % 100)).c_str()), kScriptTagString);
        break;
    }
    return k;
  };
  for (int round = 0; round < 4000; ++round) {
    ScriptValue k = randomKey();
    if (random() % 3 == 0) {
      // A key that is absent also yields a nil value, so only a slot that holds something is
      // written. Clearing the value leaves the key in its node as a dead entry until a resize.
      ScriptValue* slot = const_cast<ScriptValue*>(ScriptTableGet(t, k));
      if (!slot->IsNil()) {
        slot->SetNil();
      }
      reference.erase(KeyName(k));
    } else {
      float value = static_cast<float>(round);
      *ScriptTableSet(L, t, k) = Number(value);
      reference[KeyName(k)] = {k, value};
    }
    if (round % 500 == 499) {
      // Explicit resizes, down and up, with dead entries in place.
      int live = static_cast<int>(reference.size());
      // The hash part is asked to hold at least all live keys, so they fit whatever array size
      // from 0 to 15 is drawn.
      ScriptTableResize(L, t, static_cast<int>(random() % 16), live + static_cast<int>(random() % 8));
      ASSERT_NO_FATAL_FAILURE(CheckTable(t));
      int deadKeys = 0;
      if (!ScriptTableHasEmptyNode(t)) {
        for (int i = 0; i < t->NodeCount(); ++i) {
          deadKeys += (!t->node[i].key.IsNil() && t->node[i].value.IsNil()) ? 1 : 0;
        }
      }
      EXPECT_EQ(deadKeys, 0) << "keys set to nil survive a resize";
    }
    if (round % 97 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckTable(t));
    }
  }
  for (const auto& [name, entry] : reference) {
    const ScriptValue* v = ScriptTableGet(t, entry.first);
    ASSERT_TRUE(v->IsNumber()) << name;
    EXPECT_EQ(v->Number(), entry.second) << name;
  }
  // next visits each live key exactly once.
  ScriptValue* key = L->top;
  // A nil key starts the traversal. The slots at the stack top serve as scratch space without
  // being pushed.
  key->SetNil();
  size_t visited = 0;
  while (ScriptTableNext(L, t, key)) {
    ASSERT_EQ(reference.count(KeyName(key[0])), 1u) << KeyName(key[0]);
    visited++;
  }
  EXPECT_EQ(visited, reference.size());
  // Shrinking to nothing keeps nothing but what fits the array.
  for (const auto& [name, entry] : reference) {
    // Writing through the result is allowed here because the loop above has shown that every key
    // of the reference is present.
    const_cast<ScriptValue*>(ScriptTableGet(t, entry.first))->SetNil();
  }
  ScriptTableResize(L, t, 0, 0);
  EXPECT_TRUE(ScriptTableHasEmptyNode(t));
  EXPECT_EQ(t->arraySize, 0);
}

TEST_F(ScriptStateTest, IntegerKeysMoveIntoTheArrayPart) {
  ScriptTable* t = ScriptTableNew(L, 0, 0);
  for (int i = 1; i <= 100; ++i) {
    *ScriptTableSetInt(L, t, i) = Number(static_cast<float>(i));
  }
  // The array size is a power of two that is more than half used: 100 entries exceed 64, so it is
  // 128, and positions 101 to 128 stay nil.
  EXPECT_EQ(t->arraySize, 128);
  EXPECT_EQ(ScriptTableLength(t), 100);
  // Keys above 2^26 always stay in the hash part.
  *ScriptTableSetInt(L, t, (1 << 26) + 4) = Number(1);
  EXPECT_EQ(t->arraySize, 128);
  // Shrinking the array moves its entries into the hash part.
  ScriptTableResize(L, t, 10, 128);
  for (int i = 1; i <= 100; ++i) {
    ASSERT_EQ(ScriptTableGetInt(t, i)->Number(), static_cast<float>(i));
  }
  ASSERT_NO_FATAL_FAILURE(CheckTable(t));
}

TEST_F(ScriptStateTest, LengthFindsABorder) {
  struct Case {
    // A border is a length n whose entry is set while n + 1 is nil, or 0 when entry 1 is nil. With
    // keys 1, 2 and 4 both 2 and 4 qualify, so the test accepts either.
    std::vector<int> keys;
    int arraySize;
    std::vector<int> borders;  // any of these is a border
  } cases[] = {
      {{}, 0, {0}},           {{1, 2, 3}, 4, {3}},
      {{1, 2, 3, 4}, 4, {4}}, {{1, 2, 3, 4, 5, 6}, 4, {6}},  // continues into the hash part
      {{2}, 0, {0, 2}},       {{1, 2, 4}, 4, {2, 4}},
  };
  for (const Case& c : cases) {
    ScriptTable* t = ScriptTableNew(L, c.arraySize, 4);
    for (int k : c.keys) {
      *ScriptTableSetInt(L, t, k) = Number(1);
    }
    int length = ScriptTableLength(t);
    bool ok = false;
    for (int b : c.borders) {
      ok = ok || b == length;
    }
    EXPECT_TRUE(ok) << "length " << length;
  }
}

TEST(ScriptStateCreation, FailedAllocationsLeaveNothingBehind) {
  for (int failAfter = 0; failAfter < 12; ++failAfter) {
    CountingAllocator allocator;
    allocator.failAfter = failAfter;
    ScriptState* L = ScriptStateNew(&CountingAllocator::Alloc, &allocator);
    // Either outcome is valid. When creation fails there is no state to close, so ScriptStateNew
    // must itself have returned whatever it had obtained by then.
    if (L != nullptr) {
      ScriptStateClose(L);
    }
    EXPECT_EQ(allocator.outstanding, 0) << "failing after " << failAfter;
  }
}
