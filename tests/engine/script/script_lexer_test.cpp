// The lexer: tokens, reserved words, comments and directive tokens, line
// counting with the override, chunk ids and lexical errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/script_error.h"
#include "engine/script/script_lexer.h"
#include "script_test_support.h"

namespace {

struct Lexed {
  std::vector<int> types;
  std::vector<int> lines;
  std::vector<std::string> texts;  // names and strings, numbers as text
  std::string error;
};

const char* ReadAll(ScriptState*, void* data, size_t* size) {
  auto* text = static_cast<std::string*>(data);
  if (text->empty()) {
    *size = 0;
    return nullptr;
  }
  // One character per piece, so pieces break everywhere.
  static thread_local char c;
  c = (*text)[0];
  text->erase(0, 1);
  *size = 1;
  return &c;
}

}  // namespace

class ScriptLexerTest : public ScriptStateTest {
 protected:
  Lexed Lex(const std::string& text, const char* source = "=test", int overrideLine = 0) {
    Lexed out;
    std::string rest = text;
    ScriptStream stream;
    stream.reader = &ReadAll;
    stream.data = &rest;
    ScriptLexer ls;
    ScriptValue* top = L->top;
    int status = RunProtected(L, [&] {
      ScriptLexerSetInput(L, &ls, &stream, ScriptStringNew(L, source));
      ls.lineOverride = overrideLine;
      for (;;) {
        ScriptLexerNext(&ls);
        if (ls.token.type == kTokEos) {
          break;
        }
        out.types.push_back(ls.token.type);
        out.lines.push_back(ls.line);
        if (ls.token.type == kTokName || ls.token.type == kTokString) {
          out.texts.emplace_back(ls.token.string->Text(), ls.token.string->length);
        } else if (ls.token.type == kTokNumber) {
          char buffer[64];
          std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(ls.token.number));
          out.texts.emplace_back(buffer);
        } else {
          out.texts.emplace_back();
        }
      }
    });
    if (status != kScriptOk) {
      EXPECT_EQ(status, kScriptErrSyntax);
      out.error = static_cast<ScriptString*>(L->top[-1].Object())->Text();
      L->top = top;
    }
    ScriptLexerFree(&ls);
    return out;
  }
};

TEST_F(ScriptLexerTest, ReservedWordsHaveTheirTokenNumbers) {
  struct Case {
    const char* word;
    int token;
  } cases[] = {
      {"and", 257},
      {"while", 277},
      {"_LINE_", 279},
      {"_LINES_", 280},
      {"fv3_const", 281},
      {"fv3", 282},
      {"fv3_setfromvector2", 314},
      {"fv2_const", 315},
      {"fv2", 316},
      {"fv2_setfromvector3", 341},
      {"fv2_iszero", 331},
      {"fv3_normalise", 294},
  };
  for (const Case& c : cases) {
    Lexed lexed = Lex(c.word);
    ASSERT_EQ(lexed.types.size(), 1u) << c.word;
    EXPECT_EQ(lexed.types[0], c.token) << c.word;
  }
  // Only the exact words are reserved.
  Lexed names = Lex("fv2x _LINE fv3_Dot And");
  EXPECT_EQ(names.types, (std::vector<int>{kTokName, kTokName, kTokName, kTokName}));
  char scratch[16];
  EXPECT_STREQ(ScriptTokenText(nullptr, kTokEos, scratch), "<eof>");
  EXPECT_STREQ(ScriptTokenText(nullptr, kTokNumber, scratch), "<number>");
  EXPECT_STREQ(ScriptTokenText(nullptr, kTokDirective, scratch), "--!!");
  EXPECT_STREQ(ScriptTokenText(nullptr, 7, scratch), "char(7)");
}

TEST_F(ScriptLexerTest, SymbolsNumeralsAndStrings) {
  Lexed lexed = Lex("a.b..c...~=<=>===[x] 3 0x1F 1e2 .5 16777217 'q\\65\\n\\\\' [==[long]]x]==]");
  std::vector<int> expected = {kTokName,   '.',        kTokName,   kTokConcat, kTokName,   kTokDots,  kTokNe,
                               kTokLe,     kTokGe,     kTokEq,     '[',        kTokName,   ']',       kTokNumber,
                               kTokNumber, kTokNumber, kTokNumber, kTokNumber, kTokString, kTokString};
  EXPECT_EQ(lexed.types, expected);
  EXPECT_EQ(lexed.texts[13], "3");
  EXPECT_EQ(lexed.texts[14], "31");
  EXPECT_EQ(lexed.texts[15], "100");
  EXPECT_EQ(lexed.texts[16], "0.5");
  EXPECT_EQ(lexed.texts[17], "16777216");
  EXPECT_EQ(lexed.texts[18], "qA\n\\");
  EXPECT_EQ(lexed.texts[19], "long]]x");
}

TEST_F(ScriptLexerTest, CommentsAndTheDirectiveToken) {
  struct Case {
    const char* text;
    std::vector<int> types;
  } cases[] = {
      {"--!! _LINE_ 3", {kTokDirective, kTokLine, kTokNumber}},
      {"x --!!_LINES_", {kTokName, kTokDirective, kTokLines}},
      {"--! ! x\ny", {kTokName}},           // a single '!' starts an ordinary comment
      {"-- !!x\ny", {kTokName}},            // so does a space first
      {"--[[ --!! ]] z", {kTokName}},       // plain text inside a long comment
      {"'--!!'", {kTokString}},             // and inside a string
      {"--[==[ a\n]] ]==] w", {kTokName}},  // long comment with a level
      {"--[= x\nv", {kTokName}},            // not a long bracket: a short comment
      {"a - -b", {kTokName, '-', '-', kTokName}},
  };
  for (const Case& c : cases) {
    Lexed lexed = Lex(c.text);
    EXPECT_EQ(lexed.types, c.types) << c.text;
    EXPECT_EQ(lexed.error, "") << c.text;
  }
}

TEST_F(ScriptLexerTest, LineBreaksCountOncePerPairAndHonourTheOverride) {
  Lexed lexed = Lex("a\nb\r\nc\n\rd\r\re\n\nf");
  EXPECT_EQ(lexed.lines, (std::vector<int>{1, 2, 3, 4, 6, 8}));
  // A long string's first line break is skipped but counted.
  lexed = Lex("[[\nx\ny]] z");
  EXPECT_EQ(lexed.texts[0], "x\ny");
  EXPECT_EQ(lexed.lines[1], 3);
  // With an override every line break leaves the counter at that value.
  lexed = Lex("a\nb\n\nc", "=test", 5);
  EXPECT_EQ(lexed.lines, (std::vector<int>{1, 5, 5}));
}

TEST_F(ScriptLexerTest, MalformedTextGivesSyntaxErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x = 3x", "test:1: malformed number near '3x'"},
      {"'abc", "test:1: unfinished string near '<eof>'"},
      {"\n'abc\n'", "test:2: unfinished string near ''abc'"},
      {"[[abc", "test:1: unfinished long string near '<eof>'"},
      {"--[[abc", "test:1: unfinished long comment near '<eof>'"},
      {"[==x", "test:1: invalid long string delimiter near '[=='"},
      {"'\\300'", "test:1: escape sequence too large near '''"},
      {"[[ a [[ b ]]", "test:1: nesting of [[...]] is deprecated near '['"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lex(c.text).error, c.error) << c.text;
  }
}

TEST(ScriptChunkId, NamesAreCutToTheBuffer) {
  char out[kScriptCompileIdSize];
  ScriptChunkId(out, "=stdin", sizeof out);
  EXPECT_STREQ(out, "stdin");
  ScriptChunkId(out, "@scripts/a.lua", sizeof out);
  EXPECT_STREQ(out, "scripts/a.lua");
  ScriptChunkId(out, "x = 1\ny = 2", sizeof out);
  EXPECT_STREQ(out, "[string \"x = 1...\"]");
  ScriptChunkId(out, "x = 1", sizeof out);
  EXPECT_STREQ(out, "[string \"x = 1\"]");
  // A long file name keeps its end: 180 - 8 characters after "...".
  std::string file = "@" + std::string(300, 'f') + "end.lua";
  ScriptChunkId(out, file.c_str(), sizeof out);
  EXPECT_EQ(std::string(out).size(), 3u + 172u);
  EXPECT_EQ(std::string(out).substr(0, 3), "...");
  EXPECT_EQ(std::string(out).substr(std::string(out).size() - 7), "end.lua");
  // A long string source keeps 163 characters of its first line.
  std::string text(300, 's');
  ScriptChunkId(out, text.c_str(), sizeof out);
  EXPECT_EQ(std::string(out), "[string \"" + std::string(163, 's') + "...\"]");
  // The debug record's 160-character form.
  char shorter[160];
  ScriptChunkId(shorter, text.c_str(), sizeof shorter);
  EXPECT_EQ(std::string(shorter).size(), 9u + 143u + 5u);
}
