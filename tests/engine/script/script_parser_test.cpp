// The compiler: the vector keyword forms and their code, their errors, the
// line directives, the limits and float constant folding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/script/script_function.h"
#include "engine/script/script_string.h"
#include "script_listing.h"
#include "script_test_support.h"

using script_test::Compile;
using script_test::Listing;
using Lines = std::vector<std::string>;

class ScriptParserTest : public ScriptStateTest {
 protected:
  ScriptProto* MustCompile(const std::string& text) {
    std::string error;
    ScriptProto* p = Compile(L, text, &error);
    EXPECT_NE(p, nullptr) << error;
    return p;
  }
  std::string ErrorOf(const std::string& text) {
    std::string error;
    ScriptProto* p = Compile(L, text, &error);
    EXPECT_EQ(p, nullptr) << "compiled: " << text.substr(0, 80);
    return error;
  }
};

TEST_F(ScriptParserTest, KeywordFormsCompileToTheirOpcodes) {
  struct Case {
    const char* text;
    Lines code;
  } cases[] = {
      // Locals are used in their own registers; each expression form reserves one result register.
      {"local a, b; local r = fv3_length(fv3_cross(a, b))", {"V3_CROSS 0 1 3", "V3_MAG 3 0 2", "RETURN 0 1 0"}},
      {"local a, b, c; local r = fv3(a, b, c)", {"V3_SET 0 1 2", "MOVE 3 0 0", "RETURN 0 1 0"}},
      {"local a, b, c; local r = fv3_rotatearound(a, b, c)", {"V3_ROTATEAROUND 0 1 2", "MOVE 3 0 0", "RETURN 0 1 0"}},
      {"local a; local x, y = fv2_getx(a), fv3_getz(a)", {"V2_INDEX 0 0 1", "V3_INDEX 0 2 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2(a, b)", {"V2_SET 0 1 2", "RETURN 0 1 0"}},
      {"local a; local r = fv2_tovector3(a, 3)", {"LOADK 2 0", "V2_TOVECTOR3 0 2 1", "RETURN 0 1 0"}},
      // Modifiers: a local in place; a global loaded, changed and stored back.
      {"local v = fv2_const(1, 2); fv2_setx(v, 5)", {"LOADK 0 0", "LOADK 1 1", "V2_SET_INDEX 0 1 0", "RETURN 0 1 0"}},
      {"fv2_sety(g, 5)", {"GETGLOBAL 0 0", "LOADK 1 1", "V2_SET_INDEX 0 1 1", "SETGLOBAL 0 0", "RETURN 0 1 0"}},
      {"local v, a, b; fv3_setrotatearound(v, a, b)", {"V3_SET_ROTATEAROUND 0 1 2", "RETURN 0 1 0"}},
      {"local v; fv3_setnormalise(v)", {"V3_SET_NORMALISE 0 0 0", "RETURN 0 1 0"}},
      {"local v, a; fv2_setfromvector3(v, a)", {"V2_SET_FROMVECTOR3 0 1 0", "RETURN 0 1 0"}},
      // An upvalue gets its vector back too.
      {"local v; return function() fv2_setnormalise(v) end",
       {"CLOSURE 1 0", "MOVE 0 0 0", "RETURN 1 2 0", "RETURN 0 1 0"}},
      // A modifier inside an expression gives the register of the changed vector.
      {"local v, a; local w = fv2_setrightvector(v) + a", {"V2_SET_RIGHTVECTOR 0 0 0", "ADD 2 0 1", "RETURN 0 1 0"}},
  };
  for (const Case& c : cases) {
    ScriptProto* p = MustCompile(c.text);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Listing(p), c.code) << c.text;
  }
  ScriptProto* outer = MustCompile("local v; return function() fv2_setnormalise(v) end");
  EXPECT_EQ(Listing(outer->protos[0]),
            (Lines{"GETUPVAL 0 0 0", "V2_SET_NORMALISE 0 0 0", "SETUPVAL 0 0 0", "RETURN 0 1 0"}));
}

TEST_F(ScriptParserTest, EveryKeywordFormHasTheCodeOfItsRow) {
  // Arguments are locals in registers 0, 1, 2; an expression's result takes
  // the next register.
  struct Case {
    const char* text;
    Lines code;
  } cases[] = {
      {"local a, b, c; local r = fv3(a, b, c)", {"V3_SET 0 1 2", "MOVE 3 0 0", "RETURN 0 1 0"}},
      {"local a, b; local r = fv3_dot(a, b)", {"V3_DOT 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv3_cross(a, b)", {"V3_CROSS 0 1 2", "RETURN 0 1 0"}},
      {"local a, b, c; local r = fv3_rotatearound(a, b, c)", {"V3_ROTATEAROUND 0 1 2", "MOVE 3 0 0", "RETURN 0 1 0"}},
      {"local a; local r = fv3_rot90cwaboutx(a)", {"V3_ROT90CWABOUTX 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_rot90cwabouty(a)", {"V3_ROT90CWABOUTY 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_rot90cwaboutz(a)", {"V3_ROT90CWABOUTZ 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_rot90acwaboutx(a)", {"V3_ROT90ACWABOUTX 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_rot90acwabouty(a)", {"V3_ROT90ACWABOUTY 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_rot90acwaboutz(a)", {"V3_ROT90ACWABOUTZ 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_length(a)", {"V3_MAG 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_lengthsquared(a)", {"V3_MAGSQUARED 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_normalise(a)", {"V3_NORMALISE 0 0 1", "RETURN 0 1 0"}},
      {"local v, a; fv3_setlength(v, a)", {"V3_SETLENGTH 0 1 0", "RETURN 0 1 0"}},
      {"local a; local r = fv3_getx(a)", {"V3_INDEX 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_gety(a)", {"V3_INDEX 0 1 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_getz(a)", {"V3_INDEX 0 2 1", "RETURN 0 1 0"}},
      {"local v, a; fv3_setx(v, a)", {"V3_SET_INDEX 0 1 0", "RETURN 0 1 0"}},
      {"local v, a; fv3_sety(v, a)", {"V3_SET_INDEX 0 1 1", "RETURN 0 1 0"}},
      {"local v, a; fv3_setz(v, a)", {"V3_SET_INDEX 0 1 2", "RETURN 0 1 0"}},
      {"local a; local r = fv3_isvector3(a)", {"V3_ISVECTOR3 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv3_tovector2(a)", {"V3_TOVECTOR2 0 0 1", "RETURN 0 1 0"}},
      {"local a, b; local r = fv3_resize(a, b)", {"V3_RESIZE 0 1 2", "RETURN 0 1 0"}},
      {"local v; fv3_setnormalise(v)", {"V3_SET_NORMALISE 0 0 0", "RETURN 0 1 0"}},
      {"local v, a; fv3_setcross(v, a)", {"V3_SET_CROSS 0 1 0", "RETURN 0 1 0"}},
      {"local v, a, b; fv3_setrotatearound(v, a, b)", {"V3_SET_ROTATEAROUND 0 1 2", "RETURN 0 1 0"}},
      {"local v; fv3_setrot90cwaboutx(v)", {"V3_SET_ROT90CWABOUTX 0 0 0", "RETURN 0 1 0"}},
      {"local v; fv3_setrot90cwabouty(v)", {"V3_SET_ROT90CWABOUTY 0 0 0", "RETURN 0 1 0"}},
      {"local v; fv3_setrot90cwaboutz(v)", {"V3_SET_ROT90CWABOUTZ 0 0 0", "RETURN 0 1 0"}},
      {"local v; fv3_setrot90acwaboutx(v)", {"V3_SET_ROT90ACWABOUTX 0 0 0", "RETURN 0 1 0"}},
      {"local v; fv3_setrot90acwabouty(v)", {"V3_SET_ROT90ACWABOUTY 0 0 0", "RETURN 0 1 0"}},
      {"local v; fv3_setrot90acwaboutz(v)", {"V3_SET_ROT90ACWABOUTZ 0 0 0", "RETURN 0 1 0"}},
      {"local v, a, b; fv3_setfromvector2(v, a, b)", {"V3_SET_FROMVECTOR2 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2(a, b)", {"V2_SET 0 1 2", "RETURN 0 1 0"}},
      {"local a; local r = fv2_getx(a)", {"V2_INDEX 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_gety(a)", {"V2_INDEX 0 1 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_length(a)", {"V2_MAG 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_lengthsquared(a)", {"V2_MAGSQUARED 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_normalise(a)", {"V2_NORMALISE 0 0 1", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_scalarproduct(a, b)", {"V2_SCALARPROD 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_rotatearoundorigin(a, b)", {"V2_ROTATEAROUNDORIGIN 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_crossproductsignedmag(a, b)", {"V2_CROSSPRODUCTSIGNEDMAG 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_getclockwiseangleto(a, b)", {"V2_GETCLOCKWISEANGLETO 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_tovector3(a, b)", {"V2_TOVECTOR3 0 1 2", "RETURN 0 1 0"}},
      {"local a; local r = fv2_getrightvector(a)", {"V2_GETRIGHTVECTOR 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_isvector2(a)", {"V2_ISVECTOR2 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_tostring(a)", {"V2_TOSTRING 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_tosimplestring(a)", {"V2_TOSIMPLESTRING 0 0 1", "RETURN 0 1 0"}},
      {"local a; local r = fv2_iszero(a)", {"V2_ISZERO 0 0 1", "RETURN 0 1 0"}},
      {"local v, a; fv2_setlength(v, a)", {"V2_SETLENGTH 0 1 0", "RETURN 0 1 0"}},
      {"local v, a; fv2_setx(v, a)", {"V2_SET_INDEX 0 1 0", "RETURN 0 1 0"}},
      {"local v, a; fv2_sety(v, a)", {"V2_SET_INDEX 0 1 1", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_rotate(a, b)", {"V2_ROTATE 0 1 2", "RETURN 0 1 0"}},
      {"local a, b; local r = fv2_resize(a, b)", {"V2_RESIZE 0 1 2", "RETURN 0 1 0"}},
      {"local v; fv2_setnormalise(v)", {"V2_SET_NORMALISE 0 0 0", "RETURN 0 1 0"}},
      {"local v, a; fv2_setrotatearoundorigin(v, a)", {"V2_SET_ROTATEAROUNDORIGIN 0 1 0", "RETURN 0 1 0"}},
      {"local v; fv2_setrightvector(v)", {"V2_SET_RIGHTVECTOR 0 0 0", "RETURN 0 1 0"}},
      {"local v, a; fv2_setrotate(v, a)", {"V2_SET_ROTATE 0 1 0", "RETURN 0 1 0"}},
      {"local v, a; fv2_setfromvector3(v, a)", {"V2_SET_FROMVECTOR3 0 1 0", "RETURN 0 1 0"}},
  };
  for (const Case& c : cases) {
    ScriptProto* p = MustCompile(c.text);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Listing(p), c.code) << c.text;
  }
}

TEST_F(ScriptParserTest, VectorConstantsAreSharedFunctionConstants) {
  ScriptProto* p = MustCompile(
      "local a = fv2_const(1, -2); local b = fv2_const(1, -2); local z = fv2_const(); "
      "local m = fv3_const(-0, 0, 1); local s = a + fv2_const(1, -2)");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->sizeConstants, 3);
  EXPECT_EQ(p->constants[0].tag, kScriptTagVector2);
  EXPECT_EQ(p->constants[0].v[0], 1.0f);
  EXPECT_EQ(p->constants[0].v[1], -2.0f);
  EXPECT_EQ(p->constants[1].v[0], 0.0f);
  EXPECT_EQ(p->constants[2].tag, kScriptTagVector3);
  EXPECT_TRUE(std::signbit(p->constants[2].v[0]));
  // Used directly as a constant operand of ADD.
  EXPECT_EQ(Listing(p)[4], "ADD 4 0 128");
}

TEST_F(ScriptParserTest, KeywordMisuseIsASyntaxError) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x = fv2_const(1)", "t:1: ',' expected near ')'"},
      {"x = fv2_const(1, a)", "t:1: '<number>' expected near 'a'"},
      {"x = fv3_const(1, 2, 3, 4)", "t:1: ')' expected near ','"},
      {"x = fv2(1)", "t:1: ',' expected near ')'"},
      {"x = fv2(1, 2, 3)", "t:1: ')' expected near ','"},
      {"x = fv2 1", "t:1: '(' expected near '1'"},
      {"x = fv2(1, 2).x", "t:1: unexpected symbol near '.'"},
      {"fv2_getx(v)", "t:1: unexpected symbol near 'fv2_getx'"},
      {"fv2_setx(t.v, 1)", "t:1: cannot assign to a vector table member near ','"},
      {"fv2_setx(f(), 1)", "t:1: cannot modify a non-vector using vector functions near ','"},
      {"fv2_setnormalise(fv2_const(1, 2))", "t:1: cannot modify a non-vector using vector functions near ')'"},
      {"local _LINE_ = 1", "t:1: '<name>' expected near '_LINE_'"},
      {"local fv2 = 1", "t:1: '<name>' expected near 'fv2'"},
      {"function f(a, fv3_dot) end", "t:1: <name> or '...' expected near 'fv3_dot'"},
      {"x = y.fv2", "t:1: '<name>' expected near 'fv2'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
  }
}

TEST_F(ScriptParserTest, DirectivesRewriteLinesAndSources) {
  // A statement after the directive on its line belongs to line n - 1.
  ScriptProto* p = MustCompile("--!! _LINE_ 10 x = 1\ny = 2");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->lineInfo[1], 9);   // SETGLOBAL x
  EXPECT_EQ(p->lineInfo[3], 10);  // SETGLOBAL y
  p = MustCompile("--!! _LINE_ 7.9\ny = 2");
  EXPECT_EQ(p->lineInfo[1], 7);
  // _LINES_ keeps one line for everything after it.
  p = MustCompile("--!! _LINES_ 5\na = 1\nb = 2\n\nc = 3");
  for (int pc = 0; pc < 6; ++pc) {
    EXPECT_EQ(p->lineInfo[pc], 5) << pc;
  }
  // A named source: earlier instructions keep the old name in the array, the
  // function reports the last name given in it, later functions start with it.
  p = MustCompile("x = 1\n--!! _LINE_ 100 '@other.lua'\ny = 2\nfunction f() end");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->source->Text(), "@other.lua");
  ASSERT_EQ(p->sizeLineSources, p->sizeCode);
  EXPECT_STREQ(p->lineSources[0]->Text(), "=t");
  EXPECT_STREQ(p->lineSources[1]->Text(), "=t");
  EXPECT_STREQ(p->lineSources[2]->Text(), "@other.lua");
  EXPECT_STREQ(p->lineSources[p->sizeCode - 1]->Text(), "@other.lua");
  EXPECT_EQ(p->lineInfo[3], 100);
  EXPECT_STREQ(p->protos[0]->source->Text(), "@other.lua");
  EXPECT_EQ(p->protos[0]->lineDefined, 101);
  // A chunk without a named directive has no array.
  p = MustCompile("--!! _LINE_ 3\nx = 1");
  EXPECT_EQ(p->lineSources, nullptr);
}

TEST_F(ScriptParserTest, BadDirectivesAreSyntaxErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"--!! foo", "t:1: Invalid directive format (comment starting with --!! treated as directive)"},
      {"--!! _LINE_ 0",
       "t:1: Invalid line number in LINE directive (comment starting with --!! treated as directive) near '_LINE_'"},
      {"--!! _LINES_ 1e10",
       "t:1: Invalid line number in LINE directive (comment starting with --!! treated as directive) near '_LINE_'"},
      {"--!! _LINE_ -1", "t:1: '<number>' expected near '-'"},
      {"x = --!! _LINE_ 3", "t:1: unexpected symbol near '--!!'"},
      {"--!! _LINE_ 50 '@here.lua'\nx = = 1", "here.lua:50: unexpected symbol near '='"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
  }
  // The largest float line number below 2^31, then line breaks past the limit.
  std::string error = ErrorOf("--!! _LINE_ 2147483520\n" + std::string(130, '\n') + "x = 1");
  EXPECT_EQ(error.substr(0, std::strlen("t:2147483645: chunk has too many lines")),
            "t:2147483645: chunk has too many lines");
}

TEST_F(ScriptParserTest, LimitsOfThisInterpreter) {
  std::string locals = "local a0";
  for (int i = 1; i < 120; ++i) {
    locals += ", a" + std::to_string(i);
  }
  EXPECT_NE(MustCompile(locals), nullptr);
  EXPECT_EQ(ErrorOf(locals + ", a120"), "t:1: main function has more than 120 local variables");
  EXPECT_EQ(ErrorOf("function f()\n" + locals + ", a120 end"),
            "t:2: function at line 1 has more than 120 local variables");
  // More than 250 registers.
  std::string call = "f(1";
  for (int i = 0; i < 260; ++i) {
    call += ", 1";
  }
  EXPECT_EQ(ErrorOf(call + ")"), "t:1: function or expression too complex near '1'");
  // A constant-or-register operand that would need register 128 or more.
  std::string high = "f(1";
  for (int i = 0; i < 130; ++i) {
    high += ", 1";
  }
  EXPECT_EQ(ErrorOf(high + ", t[g])"), "t:1: function or expression too complex near ')'");
  EXPECT_NE(MustCompile(high + ", t[1])"), nullptr);
  // Syntax nesting.
  EXPECT_EQ(ErrorOf("x = " + std::string(300, '(') + "1" + std::string(300, ')')),
            "t:1: chunk has too many syntax levels");
  // Jumps beyond 32767 words.
  std::string body = "while x do ";
  for (int i = 0; i < 17000; ++i) {
    body += "a = 1 ";
  }
  EXPECT_EQ(ErrorOf(body + "end"), "t:1: control structure too long near 'end'");
}

TEST_F(ScriptParserTest, VarargFunctionsHaveNoArgTable) {
  ScriptProto* p = MustCompile("function f(...) return arg end");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Listing(p->protos[0])[0], "GETGLOBAL 0 0");
  EXPECT_EQ(p->protos[0]->paramCount, 0);
  EXPECT_EQ(p->protos[0]->isVararg, kScriptVarargIsVararg);
  EXPECT_EQ(ErrorOf("function f() return ... end"), "t:1: cannot use '...' outside a vararg function near '...'");
}

TEST_F(ScriptParserTest, FloatConstantFolding) {
  struct Case {
    const char* text;
    Lines code;
    float constant;  // the folded value (constant 0) or NaN when none
  } cases[] = {
      {"return 1 + 2 * 3", {"LOADK 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}, 7},
      {"return 5.5 % 2", {"LOADK 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}, 1.5f},
      {"return -1 % 3", {"LOADK 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}, 2},
      {"return 2 ^ 10", {"LOADK 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}, 1024},
      {"return 0.1 + 0.2", {"LOADK 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}, 0.1f + 0.2f},
      {"return 1 / 0", {"DIV 0 129 128", "RETURN 0 2 0", "RETURN 0 1 0"}, std::nanf("")},
      {"return 1 % 0", {"MOD 0 129 128", "RETURN 0 2 0", "RETURN 0 1 0"}, std::nanf("")},
      {"return -fv2_const(1, 2)", {"LOADK 0 0", "UNM 0 0 0", "RETURN 0 2 0", "RETURN 0 1 0"}, std::nanf("")},
  };
  for (const Case& c : cases) {
    ScriptProto* p = MustCompile(c.text);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Listing(p), c.code) << c.text;
    if (c.constant == c.constant) {
      EXPECT_EQ(p->constants[0].Number(), c.constant) << c.text;
    }
  }
}

TEST_F(ScriptParserTest, LongConstructorsStoreTheBatchNumberInTheNextWord) {
  std::string text = "return {1";
  for (int i = 1; i < 256 * 50 + 1; ++i) {
    text += ",1";
  }
  ScriptProto* p = MustCompile(text + "}");
  ASSERT_NE(p, nullptr);
  // Batches 1 to 255 carry their number in C; batch 256 has C = 0 and the
  // number in the following word; batch 257 holds the last item.
  int batch255 = -1;
  int batch256 = -1;
  for (int pc = 0; pc < p->sizeCode; ++pc) {
    ScriptInstruction i = p->code[pc];
    if (ScriptGetOpcode(i) == kOpSetList) {
      if (ScriptGetC(i) == 255) batch255 = pc;
      if (ScriptGetC(i) == 0 && batch256 < 0) batch256 = pc;
    }
  }
  ASSERT_GE(batch255, 0);
  ASSERT_GT(batch256, batch255);
  EXPECT_EQ(p->code[batch256 + 1], 256u);
}
