/*
 * Builds named shell arguments, directly and from command words, and checks the values they hold.
 * A NamedArg joins a name to a counted reference to a value holder, and the address of the
 * holder's Kind tells its type. Copies of an argument share the holder, while Clone makes a
 * separate one. Each parser reads the word at next, appends one argument and moves next on, so
 * calls in a row consume the words in order. When no word is left it returns false with an error
 * text and leaves next and the arguments as they were.
 */
#include "src/core/diagnostics/shell_args.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"

namespace {

// Commands are only pointed at; any two distinct addresses do.
char gCommandStorage[2];
Shell::CommandBase* CommandAt(int i) { return reinterpret_cast<Shell::CommandBase*>(&gCommandStorage[i]); }

TEST(ShellNamedArg, EachConstructorMakesAHolderOfItsKind) {
  const oStringA name("count");
  const Shell::NamedArg a(name, int32_t{-5});
  // The value is above the int32 maximum of 2147483647, so it comes back intact only if the holder
  // keeps it unsigned.
  const Shell::NamedArg b(name, uint32_t{4000000000u});
  const Shell::NamedArg c(name, CommandAt(0));
  EXPECT_TRUE(a.Name().SharesBufferWith(name));  // the name is shared, not copied
  ASSERT_TRUE(a.Value() && b.Value() && c.Value());
  EXPECT_EQ(a.Value()->Kind(), &Shell::kInt32Kind);
  EXPECT_EQ(b.Value()->Kind(), &Shell::kUInt32Kind);
  EXPECT_EQ(c.Value()->Kind(), &Shell::kCommandKind);
  EXPECT_EQ(a.Value()->AsInt32(), -5);
  EXPECT_EQ(b.Value()->AsUInt32(), 4000000000u);
  EXPECT_EQ(c.Value()->AsCommand(), CommandAt(0));
  EXPECT_EQ(a.Value()->RefCount(), 1);
}

TEST(ShellNamedArg, CopiesShareTheHolder) {
  std::vector<Shell::NamedArg> copies;
  {
    Shell::NamedArg original(oStringA("x"), int32_t{7});
    copies.push_back(original);
    copies.push_back(original);
    // The vector may have moved its elements while growing, but the count must match the living
    // arguments: the original and two copies.
    EXPECT_EQ(original.Value()->RefCount(), 3);
    EXPECT_EQ(copies[0].Value().Get(), original.Value().Get());
  }
  // The original ended with its block and gave up its reference; the holder lives on through the
  // two copies.
  EXPECT_EQ(copies[0].Value()->RefCount(), 2);
  copies.pop_back();
  EXPECT_EQ(copies[0].Value()->RefCount(), 1);
  EXPECT_EQ(copies[0].Value()->AsInt32(), 7);
}

TEST(ShellValueHolder, CloneAssignAndEquals) {
  const Shell::NamedArg five(oStringA("a"), uint32_t{5});
  const Shell::NamedArg nine(oStringA("b"), uint32_t{9});
  Shell::ValueRef clone;
  // Clone fills the empty reference with a new holder whose count starts at 1, independent of the
  // source's count.
  five.Value()->Clone(clone);
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.Get(), five.Value().Get());
  EXPECT_EQ(clone->RefCount(), 1);
  EXPECT_EQ(clone->Kind(), five.Value()->Kind());
  EXPECT_TRUE(clone->Equals(*five.Value()));
  EXPECT_FALSE(clone->Equals(*nine.Value()));
  // Assign changes the value inside the clone's own holder, which is why the argument it was
  // cloned from still reads 5 afterwards.
  clone->Assign(*nine.Value());
  EXPECT_TRUE(clone->Equals(*nine.Value()));
  EXPECT_EQ(five.Value()->AsUInt32(), 5u);  // the source of the clone is untouched

  const Shell::NamedArg command(oStringA("c"), CommandAt(1));
  Shell::ValueRef commandClone;
  // Cloning a command value copies the pointer and not the command, so both holders name the same
  // one.
  command.Value()->Clone(commandClone);
  EXPECT_EQ(commandClone->Kind(), &Shell::kCommandKind);
  EXPECT_EQ(commandClone->AsCommand(), CommandAt(1));
}

TEST(ShellNamedArg, FailedHolderAllocationLeavesANullValue) {
#if defined(ENGINE_SYSTEM_ALLOCATOR) && ENGINE_SYSTEM_ALLOCATOR
  GTEST_SKIP() << "allocation goes to the C library in this build";
#else
  const oStringA name("late");
  std::vector<void*> blocks;
  blocks.reserve(1024);  // from the default heap, before the small one is current
  // A heap that may not grow can be used up by the loop below, which makes the next allocation
  // fail on purpose.
  EngineHeap* small = new EngineHeap(8192, nullptr, kHeapFlagNoGrowth);
  ASSERT_TRUE(PushHeap(small));
  for (;;) {
    void* block = ::operator new(16, std::nothrow);
    if (block == nullptr) break;
    blocks.push_back(block);
    // Stops before the vector would have to grow, because its new storage would be requested from
    // the heap being filled.
    if (blocks.size() == blocks.capacity()) break;
  }
  // The name was made earlier and is shared, so it needs no memory here; the holder is what cannot
  // be allocated.
  Shell::NamedArg arg(name, int32_t{1});
  // The blocks go back while their heap still exists. The heap is then popped before it is
  // deleted, so it is no longer the current one when it goes away.
  for (void* block : blocks) ::operator delete(block);
  PopHeap();
  delete small;
  EXPECT_TRUE(arg.Name().SharesBufferWith(name));
  EXPECT_FALSE(arg.Value());
  // A null value has no count to raise or lower, so copying and destroying must both cope with a
  // missing holder.
  Shell::NamedArg copy = arg;  // copying and destroying a null value is safe
  EXPECT_FALSE(copy.Value());
#endif
}

Shell::CommandBase* FindCommand(const oStringA& word) { return word.EqualsCString("help") ? CommandAt(0) : nullptr; }

TEST(ShellArgParsers, BuildArgumentsAndReportMissingOnes) {
  oArray<oStringA> words;
  words.Append(oStringA("-12"));
  words.Append(oStringA("4294967295"));
  words.Append(oStringA("help"));
  oArray<Shell::NamedArg> args;
  oStringA error;
  uint32_t next = 0;
  // The three calls share next, which goes from 0 to 3. Each parser therefore has to match the
  // word at its position: -12 needs the signed one, and 4294967295, the largest uint32, the
  // unsigned one.
  EXPECT_TRUE(Shell::ParseInt32Arg("delta", words, next, args, error));
  EXPECT_TRUE(Shell::ParseUInt32Arg("mask", words, next, args, error));
  EXPECT_TRUE(Shell::ParseCommandArg("topic", words, next, FindCommand, args, error));
  EXPECT_EQ(next, 3u);
  ASSERT_EQ(args.Count(), 3u);
  EXPECT_STREQ(args[0].Name().Text(), "delta");
  EXPECT_EQ(args[0].Value()->AsInt32(), -12);
  EXPECT_EQ(args[1].Value()->AsUInt32(), 4294967295u);
  EXPECT_EQ(args[2].Value()->AsCommand(), CommandAt(0));
  EXPECT_TRUE(error.IsEmpty());

  // ParseCommandArg takes a lookup function that the other two lack, so each parser is wrapped in
  // a lambda without captures, which converts to one common function pointer type.
  const struct {
    bool (*parse)(oArray<Shell::NamedArg>&, oStringA&, uint32_t&, const oArray<oStringA>&);
    const char* text;
  } missing[] = {
      {[](oArray<Shell::NamedArg>& a, oStringA& e, uint32_t& n, const oArray<oStringA>& w) {
         return Shell::ParseInt32Arg("n", w, n, a, e);
       },
       "Expecting int32 but ran out of arguments\n"},
      {[](oArray<Shell::NamedArg>& a, oStringA& e, uint32_t& n, const oArray<oStringA>& w) {
         return Shell::ParseUInt32Arg("n", w, n, a, e);
       },
       "Expecting uint32 but ran out of arguments\n"},
      {[](oArray<Shell::NamedArg>& a, oStringA& e, uint32_t& n, const oArray<oStringA>& w) {
         return Shell::ParseCommandArg("n", w, n, FindCommand, a, e);
       },
       "Expecting command but ran out of arguments\n"},
  };
  for (const auto& m : missing) {
    oStringA text;
    // The earlier calls left next at 3, equal to the number of words, so every parser fails here.
    // The old arguments must stay and no new one may appear.
    EXPECT_FALSE(m.parse(args, text, next, words));
    EXPECT_STREQ(text.Text(), m.text);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(args.Count(), 3u);
  }
}

}  // namespace

namespace {

TEST(ShellNamedArg, StringAndBoolKinds) {
  const oStringA text("two words");
  const Shell::NamedArg s(oStringA("string"), text);
  // C++ prefers the built-in conversion from a pointer to bool over a conversion to a string
  // class. C text therefore needs a constructor that fits it exactly, or this argument would be a
  // bool holding true.
  const Shell::NamedArg fromC(oStringA("string"), "two words");  // C text is a string, never a bool
  const Shell::NamedArg yes(oStringA("bool"), true);
  const Shell::NamedArg no(oStringA("bool"), false);
  ASSERT_TRUE(s.Value() && fromC.Value() && yes.Value() && no.Value());
  EXPECT_EQ(s.Value()->Kind(), &Shell::kStringKind);
  EXPECT_EQ(fromC.Value()->Kind(), &Shell::kStringKind);
  EXPECT_EQ(yes.Value()->Kind(), &Shell::kBoolKind);
  // The holder refers to the same buffer as the text it was given, so making the argument copies
  // no characters.
  EXPECT_TRUE(s.Value()->AsString().SharesBufferWith(text));
  EXPECT_STREQ(fromC.Value()->AsString().Text(), "two words");
  EXPECT_TRUE(yes.Value()->AsBool());
  EXPECT_FALSE(no.Value()->AsBool());
  EXPECT_STREQ(yes.Value()->AsString().Text(), "");  // not a string kind
  EXPECT_STREQ(Shell::kStringKind.typeName, "string");
  EXPECT_STREQ(Shell::kBoolKind.typeName, "bool");
}

TEST(ShellValueHolder, StringCloneAssignAndEquals) {
  const Shell::NamedArg a(oStringA("s"), "alpha");
  const Shell::NamedArg b(oStringA("s"), "beta");
  const Shell::NamedArg zero(oStringA("n"), uint32_t{0});
  Shell::ValueRef clone;
  a.Value()->Clone(clone);
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.Get(), a.Value().Get());
  EXPECT_EQ(clone->Kind(), &Shell::kStringKind);
  EXPECT_TRUE(clone->Equals(*a.Value()));
  EXPECT_FALSE(clone->Equals(*b.Value()));
  // An empty string and the number 0 are values of different kinds.
  const Shell::NamedArg empty(oStringA("s"), oStringA());
  // Equals has to compare the kinds as well as the values. A bool holder answers AsString with an
  // empty text, as tested above, so a comparison by text alone could take unlike kinds for equal.
  EXPECT_FALSE(empty.Value()->Equals(*zero.Value()));
  // The clone takes over the string of b, while a keeps "alpha" because the two holders are
  // separate.
  clone->Assign(*b.Value());
  EXPECT_TRUE(clone->Equals(*b.Value()));
  EXPECT_STREQ(clone->AsString().Text(), "beta");
  EXPECT_STREQ(a.Value()->AsString().Text(), "alpha");
}

using ShellParser = bool (*)(const oStringA&, const oArray<oStringA>&, uint32_t&, oArray<Shell::NamedArg>&, oStringA&);

TEST(ShellArgParsers, StringBoolAndKeyPressWords) {
  // Bool words are matched without regard to case, and a number is true unless it is 0, so 7
  // counts as true. A word that means neither, such as "maybe", is no error: parsing succeeds and
  // the value is false.
  const struct {
    ShellParser parse;
    const char* word;
    const Shell::ValueKind* kind;
    int64_t number;  // the bool as 0/1, the key as its code
  } cases[] = {
      {Shell::ParseBoolArg, "true", &Shell::kBoolKind, 1},
      {Shell::ParseBoolArg, "TRUE", &Shell::kBoolKind, 1},
      {Shell::ParseBoolArg, "On", &Shell::kBoolKind, 1},
      {Shell::ParseBoolArg, "yes", &Shell::kBoolKind, 1},
      {Shell::ParseBoolArg, "1", &Shell::kBoolKind, 1},
      {Shell::ParseBoolArg, "7", &Shell::kBoolKind, 1},
      {Shell::ParseBoolArg, "false", &Shell::kBoolKind, 0},
      {Shell::ParseBoolArg, "0", &Shell::kBoolKind, 0},
      {Shell::ParseBoolArg, "off", &Shell::kBoolKind, 0},
      {Shell::ParseBoolArg, "maybe", &Shell::kBoolKind, 0},
      {Shell::ParseKeyPressArg, "a", &Shell::kInt32Kind, 'a'},
      {Shell::ParseKeyPressArg, "5", &Shell::kInt32Kind, '5'},
      {Shell::ParseKeyPressArg, "\xE9", &Shell::kInt32Kind, 0xE9},
      {Shell::ParseKeyPressArg, "27", &Shell::kInt32Kind, 27},
      {Shell::ParseKeyPressArg, "-3", &Shell::kInt32Kind, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    oArray<oStringA> words;
    words.Append(oStringA(c.word));
    oArray<Shell::NamedArg> args;
    oStringA error;
    uint32_t next = 0;
    ASSERT_TRUE(c.parse("v", words, next, args, error));
    EXPECT_EQ(next, 1u);
    ASSERT_EQ(args.Count(), 1u);
    EXPECT_EQ(args[0].Value()->Kind(), c.kind);
    if (c.kind == &Shell::kBoolKind) {
      EXPECT_EQ(args[0].Value()->AsBool(), c.number != 0);
    } else {
      // A word of one character gives that character's code, so "5" yields 53, the code of the
      // digit, while "27" and "-3" are longer and are read as numbers. The byte E9 must come out
      // as 233, so it may not be widened as a signed char, which would give -23.
      EXPECT_EQ(args[0].Value()->AsInt32(), c.number);
    }
  }

  oArray<oStringA> words;
  words.Append(oStringA("/tmp/a b"));
  oArray<Shell::NamedArg> args;
  oStringA error;
  uint32_t next = 0;
  ASSERT_TRUE(Shell::ParseStringArg("string", words, next, args, error));
  EXPECT_STREQ(args[0].Name().Text(), "string");
  // The word is taken whole, blank included, and the argument shares its buffer with the list of
  // words.
  EXPECT_TRUE(args[0].Value()->AsString().SharesBufferWith(words[0]));

  // Out of words: the kind's type name; a key press is an int32 value.
  const struct {
    ShellParser parse;
    const char* text;
  } missing[] = {
      {Shell::ParseStringArg, "Expecting string but ran out of arguments\n"},
      {Shell::ParseBoolArg, "Expecting bool but ran out of arguments\n"},
      {Shell::ParseKeyPressArg, "Expecting int32 but ran out of arguments\n"},
  };
  for (const auto& m : missing) {
    oStringA text;
    // The single word was consumed above, so next is 1 and nothing is left for any of the three
    // parsers.
    EXPECT_FALSE(m.parse("v", words, next, args, text));
    EXPECT_STREQ(text.Text(), m.text);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(args.Count(), 1u);
  }
}

struct CommandTable {
  Shell::CommandBase* entry;
};

// The context is the pointer given to ParseCommandArg, handed on unchanged, so the cast is valid
// only if the caller passed a CommandTable. An unknown word gives null.
Shell::CommandBase* FindInTable(void* context, const oStringA& word) {
  return word.EqualsCString("fps") ? static_cast<CommandTable*>(context)->entry : nullptr;
}

TEST(ShellArgParsers, CommandLookupWithContext) {
  CommandTable table{CommandAt(1)};
  oArray<oStringA> words;
  words.Append(oStringA("fps"));
  words.Append(oStringA("nothing"));
  oArray<Shell::NamedArg> args;
  oStringA error;
  uint32_t next = 0;
  // The same call made twice reads "fps" and then "nothing". The second also succeeds and appends
  // an argument with a null command, so true means that a word was consumed and not that a command
  // was found.
  ASSERT_TRUE(Shell::ParseCommandArg("command", words, next, FindInTable, &table, args, error));
  ASSERT_TRUE(Shell::ParseCommandArg("command", words, next, FindInTable, &table, args, error));
  EXPECT_EQ(args[0].Value()->AsCommand(), CommandAt(1));
  EXPECT_EQ(args[1].Value()->AsCommand(), nullptr);  // names no command
  // Both words are used up and next is 2, so this third call fails, unlike the one for the unknown
  // word.
  EXPECT_FALSE(Shell::ParseCommandArg("command", words, next, FindInTable, &table, args, error));
  EXPECT_STREQ(error.Text(), "Expecting command but ran out of arguments\n");
}

}  // namespace
