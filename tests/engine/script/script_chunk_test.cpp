// Precompiled chunks: the layout (alignment from the chunk's first byte,
// constant tags, the line-source section, dropped debug information), the
// report names and nesting limit, chunks cut short or handed over in pieces,
// and the checks that keep code the interpreter cannot run safely out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_function.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_undump.h"
#include "script_test_support.h"
#include "tools/scriptc/chunk_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hand-built chunks, written field by field.
struct ChunkBuilder {
  // Its size doubles as the write position counted from the chunk's first byte, which Int uses for
  // alignment. Header therefore has to be written first, and each nested record has to go into the
  // same builder.
  Bytes out;
  // Writes 11 bytes in all, the 0x1B mark and ten free ones, so the first Int after it adds one
  // padding byte and starts at offset 12.
  void Header(const uint8_t (&rest)[10]) {
    out.push_back(0x1B);
    out.insert(out.end(), rest, rest + 10);
  }
  void Header() {
    const uint8_t zeros[10] = {};
    Header(zeros);
  }
  void Byte(uint8_t b) { out.push_back(b); }
  // Pads to a multiple of 4, then writes the low byte first. At size 47 it adds one 0xEE and puts
  // the value at 48 to 51; at an aligned size it adds nothing.
  void Int(int v) {
    while (out.size() % 4 != 0) {
      out.push_back(0xEE);  // padding content is free
    }
    for (int i = 0; i < 4; ++i) {
      // The cast to uint32_t comes before the shift, so a negative value gives its two's
      // complement bytes without shifting a signed number; -1 becomes four 0xFF bytes.
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
  }
  // Sends the bit pattern through Int, so floats share its alignment and byte order: 2.5f is
  // 0x40200000 and is written as 00 00 20 40.
  void Float(float f) {
    int v;
    std::memcpy(&v, &f, 4);
    Int(v);
  }
  // The stored length includes the terminating zero, which keeps a null string (length 0, no
  // bytes) apart from an empty one (length 1, one zero byte). "x" is stored as 2, 'x', 0.
  void String(const char* s) {
    if (s == nullptr) {
      Int(0);
      return;
    }
    Int(static_cast<int>(std::strlen(s) + 1));
    out.insert(out.end(), s, s + std::strlen(s) + 1);
  }
  // Source, lines, upvalues, parameters, vararg flags and registers.
  void FunctionHead(int registers = 2) {
    // A null source, so the record carries no name of its own. Three ints and four single bytes
    // add up to 16, so a head that starts aligned also ends aligned.
    String(nullptr);
    Int(0);
    Int(0);
    Byte(0);
    Byte(0);
    Byte(2);
    Byte(static_cast<uint8_t>(registers));
  }
  // An empty list writes the count 0 and nothing more, so the next field follows directly.
  void Code(const std::vector<ScriptInstruction>& code) {
    Int(static_cast<int>(code.size()));
    for (ScriptInstruction i : code) {
      Int(static_cast<int>(i));
    }
  }
  // Closes one function record. A parent's debug section comes after the complete records of its
  // nested functions, so with nesting the innermost function is closed first.
  void NoDebug() {
    Int(0);  // lines
    Int(0);  // line sources
    Int(0);  // locals
    Int(0);  // upvalue names
  }
};

// Loads constant 1 into register 0 and returns it; B = 2 in the return stands for B - 1 = 1 value.
const std::vector<ScriptInstruction> kReturnK1 = {ScriptCreateABx(kOpLoadK, 0, 1), ScriptCreateABC(kOpReturn, 0, 2, 0)};

// A function returning constant 1 of {true, 2.5}: a boolean then a number
// that needs padding.
void ReturnsTwoAndAHalf(ChunkBuilder* b) {
  // Stops after the nested function count, so the caller still has to append the debug section:
  // NoDebug, or counts and contents of its own.
  b->FunctionHead();
  b->Code(kReturnK1);
  b->Int(2);
  b->Byte(kScriptTagBoolean);
  b->Byte(1);
  // After an 11-byte header the constants start at offset 44: boolean tag 44, its value 45, this
  // tag 46. The float then needs one padding byte at 47 and lies at 48 to 51.
  b->Byte(kScriptTagNumber);
  b->Float(2.5f);
  b->Int(0);
}

// Progress of one load through a chunk. It only points at the bytes, so the vector has to stay
// alive and unchanged until lua_load returns.
struct Piecewise {
  const Bytes* bytes;
  size_t piece;
  size_t at = 0;
};

// Reader for lua_load: hands out the next piece and moves on, and reports the end with null and
// size 0. A piece size of 0 would look like the end at once, so it has to be at least 1.
const char* ReadPieces(lua_State*, void* data, size_t* size) {
  auto* p = static_cast<Piecewise*>(data);
  if (p->at >= p->bytes->size()) {
    *size = 0;
    return nullptr;
  }
  *size = std::min(p->piece, p->bytes->size() - p->at);
  const char* result = reinterpret_cast<const char*>(p->bytes->data()) + p->at;
  p->at += *size;
  return result;
}

}  // namespace

// Gives each test its own state on a counting allocator. Run, LoadError and Patched leave the
// stack as they found it, while Load leaves its function or message for the caller to pop.
class ScriptChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_newstate(&CountingAllocator::Alloc, &allocator);
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    lua_close(L);
    // Checked only after lua_close has released everything, so each test also shows that its
    // loads, including those that fail halfway, leave no memory behind.
    EXPECT_EQ(allocator.outstanding, 0);
  }

  // Loads a chunk in pieces of the given size; the function (or the error
  // message) is left on the stack.
  int Load(const Bytes& chunk, const char* name = "=chunk", size_t piece = 1 << 20) {
    // The default piece of 1 << 20 bytes hands over a small chunk in one call. The reader state
    // can live on this stack frame because lua_load calls the reader only until it returns.
    Piecewise p{&chunk, piece};
    return lua_load(L, &ReadPieces, &p, name);
  }
  // Loads and runs; the first result as text, or the error message.
  std::string Run(const Bytes& chunk, const char* name = "=chunk", size_t piece = 1 << 20) {
    // Remembers the stack height so that one lua_settop at the end removes the result or the
    // message, whichever of the two calls produced it.
    int top = lua_gettop(L);
    int status = Load(chunk, name, piece);
    if (status == 0) {
      status = lua_pcall(L, 0, 1, 0);
    }
    std::string result;
    if (status != 0) {
      result = std::string("error: ") + lua_tostring(L, -1);
    } else if (lua_isnumber(L, -1)) {
      // Numbers are handled before strings because lua_isstring also accepts numbers.
      // std::to_string prints six decimals, which is why the tests expect texts such as
      // "2.500000".
      result = std::to_string(lua_tonumber(L, -1));
    } else if (lua_isstring(L, -1)) {
      result = lua_tostring(L, -1);
    } else {
      result = lua_typename(L, lua_type(L, -1));
    }
    // Comes after the text was copied into result, since the pointer from lua_tostring is only
    // good while its value is on the stack.
    lua_settop(L, top);
    return result;
  }
  // The reason of a failed load, or "loaded".
  std::string LoadError(const Bytes& chunk) {
    int top = lua_gettop(L);
    int status = Load(chunk);
    std::string result = "loaded";
    if (status != 0) {
      // Insists on a syntax error, so a load that runs out of memory fails the test even before
      // its message is compared.
      EXPECT_EQ(status, LUA_ERRSYNTAX);
      result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
  }
  // The casts check nothing: the top of the stack has to be a script function. The prototype stays
  // valid only while something, usually that stack slot, keeps the function reachable.
  ScriptProto* TopProto() { return static_cast<ScriptClosure*>((L->top - 1)->Object())->proto; }

  // Compiles source with the engine's compiler, lets patch change a copy of
  // the main prototype (code and constants included) and writes the copy.
  Bytes Patched(
      const char* source,
      const std::function<void(ScriptProto*, std::vector<ScriptInstruction>*, std::vector<ScriptValue>*)>& patch) {
    EXPECT_EQ(luaL_loadbuffer(L, source, std::strlen(source), "=patched"), 0);
    // A shallow copy: nested prototypes and strings still belong to the loaded function. Code and
    // constants move to vectors, so a patch can change or resize them without touching the
    // original.
    ScriptProto copy = *TopProto();
    std::vector<ScriptInstruction> code(copy.code, copy.code + copy.sizeCode);
    std::vector<ScriptValue> constants(copy.constants, copy.constants + copy.sizeConstants);
    patch(&copy, &code, &constants);
    // Pointers and sizes are taken after the patch, because an insertion may have moved the
    // vector's storage.
    copy.code = code.data();
    copy.sizeCode = static_cast<int>(code.size());
    copy.constants = constants.data();
    copy.sizeConstants = static_cast<int>(constants.size());
    Bytes chunk;
    ScriptWriteChunk(&copy, ScriptChunkOptions{}, &chunk);
    // The function is popped only after writing, since until then its stack slot keeps alive the
    // objects that the copy shares.
    lua_pop(L, 1);
    return chunk;
  }

  // A member, so it outlives the state, which still frees through it during lua_close in TearDown.
  CountingAllocator allocator;
  lua_State* L = nullptr;
};

namespace {

// Returns the index of the first match at or after from. If there is none it records a failure and
// returns 0, so a patch goes on with a usable index and the test still fails.
int Find(const std::vector<ScriptInstruction>& code, int op, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < code.size(); ++i) {
    if (ScriptGetOpcode(code[i]) == op) {
      return static_cast<int>(i);
    }
  }
  ADD_FAILURE() << "no " << kScriptOpNames[op];
  return 0;
}

}  // namespace

TEST_F(ScriptChunkTest, HandBuiltLayoutLoadsWhateverTheHeaderBytes) {
  const uint8_t headers[][10] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {'L', 'u', 'a', 0x51, 0, 1, 4, 4, 4, 4},
  };
  for (const auto& header : headers) {
    ChunkBuilder b;
    b.Header(header);
    ReturnsTwoAndAHalf(&b);
    b.NoDebug();
    // Pieces of any size: padding counts from the chunk's first byte.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      // Pieces of 1 and 3 bytes split ints and floats between reader calls, so a loader that
      // aligned by its position in the current piece would go wrong here.
      EXPECT_EQ(Run(b.out, "=chunk", piece), "2.500000") << "piece " << piece;
    }
    // The record ends exactly there: the line-source section of count 0 is
    // one int, and one byte less ends the chunk early.
    Bytes cut(b.out.begin(), b.out.end() - 1);
    // The four zero counts fill offsets 56 to 71, so the whole chunk has 72 bytes and the cut one
    // 71, which breaks the last count.
    EXPECT_EQ(LoadError(cut), "chunk: unexpected end in precompiled chunk");
  }
}

TEST_F(ScriptChunkTest, EveryValueConstantAndEmptyCodeStayInStep) {
  // Constants of every tag; the function returns the vector3.
  ChunkBuilder b;
  b.Header();
  b.FunctionHead();
  // Index 5 is the last of the six constants, so the load instruction refers to a value that is
  // read only after all the other tags.
  b.Code({ScriptCreateABx(kOpLoadK, 0, 5), ScriptCreateABC(kOpReturn, 0, 2, 0)});
  b.Int(6);
  // Nil has no payload, so the next tag follows directly. A wrong payload size for one tag would
  // shift all that comes after it.
  b.Byte(kScriptTagNil);
  b.Byte(kScriptTagBoolean);
  b.Byte(0);
  b.Byte(kScriptTagString);
  b.String("");
  b.Byte(kScriptTagNumber);
  b.Float(-1.0f);
  b.Byte(kScriptTagVector2);
  b.Float(1);
  b.Float(2);
  b.Byte(kScriptTagVector3);
  b.Float(3);
  b.Float(4);
  b.Float(5);
  // One nested function with no instructions (and so no instruction bytes).
  b.Int(1);
  b.FunctionHead();
  b.Int(0);
  b.Int(0);
  b.Int(0);
  // The first call closes the nested function, the second the outer one.
  b.NoDebug();
  b.NoDebug();
  // The nested record was read in step: only the missing return is found.
  EXPECT_EQ(LoadError(b.out), "chunk: missing return in precompiled chunk");
}

TEST_F(ScriptChunkTest, FalseCountsEndEarlyWithoutClaimingTheirMemory) {
  // Each array claims 2^31 - 16 elements and holds one: the chunk ends early
  // (a syntax error), it is no memory error.
  constexpr int kHuge = 0x7FFFFFF0;
  // field picks the count that is false: 0 the instructions, 1 the constants, 2 the nested
  // functions. The counts before it are true, so reading gets as far as the false one.
  for (int field = 0; field < 3; ++field) {
    ChunkBuilder b;
    b.Header();
    b.FunctionHead();
    b.Int(field == 0 ? kHuge : 1);
    b.Int(static_cast<int>(ScriptCreateABC(kOpReturn, 0, 1, 0)));
    if (field == 0) {
      EXPECT_EQ(LoadError(b.out), "chunk: unexpected end in precompiled chunk");
      continue;
    }
    b.Int(field == 1 ? kHuge : 0);
    if (field == 1) {
      b.Byte(kScriptTagNil);
      EXPECT_EQ(LoadError(b.out), "chunk: unexpected end in precompiled chunk");
      continue;
    }
    b.Int(kHuge);
    // One complete nested record follows, so the data runs out at the start of the second.
    b.FunctionHead();
    b.Code({ScriptCreateABC(kOpReturn, 0, 1, 0)});
    b.Int(0);
    b.Int(0);
    b.NoDebug();
    EXPECT_EQ(LoadError(b.out), "chunk: unexpected end in precompiled chunk");
  }
}

TEST_F(ScriptChunkTest, ReportNames) {
  ChunkBuilder b;
  b.Header();
  struct Case {
    const char* chunkName;
    const char* message;
  } cases[] = {
      {"@dir/file.lua", "dir/file.lua: unexpected end in precompiled chunk"},
      {"=name", "name: unexpected end in precompiled chunk"},
      {"plain text", "plain text: unexpected end in precompiled chunk"},
      {"\x1bLua", "binary string: unexpected end in precompiled chunk"},
  };
  // The chunk is only a header and ends before the first int, so each case differs in its name
  // alone. A leading @ or = is dropped, other text is kept, and a name starting with 0x1B is
  // reported as "binary string".
  for (const Case& c : cases) {
    ASSERT_EQ(Load(b.out, c.chunkName), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), c.message);
    lua_pop(L, 1);
  }
}

TEST_F(ScriptChunkTest, NestingBeyondTheCallLimitIsTooDeep) {
  // depth counts the outermost function too. Heads, code and constants are written from the
  // outside in; the debug sections follow once the innermost function has been written.
  auto nested = [](int depth) {
    ChunkBuilder b;
    b.Header();
    for (int i = 0; i < depth; ++i) {
      b.FunctionHead();
      b.Code({ScriptCreateABC(kOpReturn, 0, 1, 0)});
      b.Int(0);
      // One nested function at each level but the innermost: depth 3 gives the counts 1, 1, 0.
      b.Int(i + 1 < depth ? 1 : 0);
    }
    for (int i = 0; i < depth; ++i) {
      b.NoDebug();
    }
    return b.out;
  };
  EXPECT_EQ(LoadError(nested(kScriptMaxCCalls)), "loaded");
  EXPECT_EQ(LoadError(nested(kScriptMaxCCalls + 1)), "chunk: code too deep in precompiled chunk");
  // The counter has to be back at 0 after the refused load as well, or later calls in this state
  // would start with less room.
  EXPECT_EQ(L->nCcalls, 0);
}

TEST_F(ScriptChunkTest, LineSourcesStayOnlyWithoutLineNumbers) {
  for (bool withLines : {false, true}) {
    ChunkBuilder b;
    b.Header();
    ReturnsTwoAndAHalf(&b);
    b.Int(withLines ? 2 : 0);
    if (withLines) {
      b.Int(1);
      b.Int(1);
    }
    // The section lists a name count, the identifiers, the names in the same order, then an entry
    // count and the entries, which refer to names by identifier and not by position.
    b.Int(2);  // names with identifiers 70 and 9
    b.Int(70);
    b.Int(9);
    b.String("@first.lua");
    b.String("@second.lua");
    b.Int(2);
    b.Int(9);
    b.Int(70);
    b.Int(1);  // a local
    b.String("x");
    b.Int(0);
    b.Int(1);
    b.Int(1);  // an upvalue name
    b.String("u");
    ASSERT_EQ(Load(b.out), 0);
    ScriptProto* p = TopProto();
    // The null source comes back as an empty string object, so code may read its length without a
    // null check.
    EXPECT_EQ(p->source->length, 0u);
    EXPECT_EQ(p->sizeLineInfo, 0);
    // The local and the upvalue name are present in the chunk and have to be read past to stay in
    // step, but nothing of them is kept.
    EXPECT_EQ(p->sizeLocals, 0);
    EXPECT_EQ(p->sizeUpvalueNames, 0);
    if (withLines) {
      EXPECT_EQ(p->sizeLineSources, 0);
    } else {
      ASSERT_EQ(p->sizeLineSources, 2);
      // Entries are resolved to strings while loading: 9 and 70 give the second name, then the
      // first.
      EXPECT_STREQ(p->lineSources[0]->Text(), "@second.lua");
      EXPECT_STREQ(p->lineSources[1]->Text(), "@first.lua");
    }
    lua_pop(L, 1);
  }
}

TEST_F(ScriptChunkTest, BadLineSourceSections) {
  struct Case {
    std::vector<int> ids;
    std::vector<int> entries;
    const char* reason;
  } cases[] = {
      {{4, 5}, {4, 6}, "bad line source"},
      {{4, 4}, {4, 4}, "duplicate line source"},
  };
  // In the first case entry 6 matches neither identifier 4 nor 5; in the second, identifier 4 is
  // defined twice. The rest of the chunk is complete, so only the section can cause the error.
  for (const Case& c : cases) {
    ChunkBuilder b;
    b.Header();
    ReturnsTwoAndAHalf(&b);
    b.Int(0);
    b.Int(static_cast<int>(c.ids.size()));
    for (int id : c.ids) {
      b.Int(id);
    }
    for (size_t i = 0; i < c.ids.size(); ++i) {
      b.String("@s.lua");
    }
    b.Int(static_cast<int>(c.entries.size()));
    for (int id : c.entries) {
      b.Int(id);
    }
    b.Int(0);
    b.Int(0);
    EXPECT_EQ(LoadError(b.out), std::string("chunk: ") + c.reason + " in precompiled chunk");
  }
}

TEST_F(ScriptChunkTest, CompiledChunksRunWithoutDebugInformation) {
  const char* source =
      "local up = 3\n"
      "local function f(a, ...) local t = {a, ...} return #t + up, fv3(1, 2, 3) end\n"
      "local function g(t) return t.field end\n"
      "return f, g\n";
  Bytes chunk;
  std::string error;
  ASSERT_TRUE(ScriptCompileChunk(source, std::strlen(source), "@m.lua", ScriptChunkOptions{true}, &chunk, &error))
      << error;
  // Loaded twice: independent prototypes with the same code and constants.
  ASSERT_EQ(Load(chunk), 0);
  // The second load uses another name and pieces of 5 bytes, neither of which may affect the code
  // or the constants.
  ASSERT_EQ(Load(chunk, "=other", 5), 0);
  ScriptProto* a = TopProto();
  // Copies the first function to the top for TopProto, so a belongs to the second load and b to
  // the first.
  lua_pushvalue(L, -2);
  ScriptProto* b = TopProto();
  lua_pop(L, 1);
  ASSERT_NE(a, b);
  ASSERT_EQ(a->sizeCode, b->sizeCode);
  EXPECT_EQ(std::memcmp(a->code, b->code, sizeof(ScriptInstruction) * a->sizeCode), 0);
  ASSERT_EQ(a->sizeConstants, b->sizeConstants);
  ASSERT_EQ(a->sizeProtos, 2);
  for (ScriptProto* p : {a, a->protos[0], a->protos[1]}) {
    EXPECT_EQ(p->source->length, 0u);
    EXPECT_EQ(p->sizeLineInfo, 0);
    EXPECT_EQ(p->sizeLocals, 0);
  }
  // Drops the second function, after which a must not be used. The first one is then called and
  // leaves f and g.
  lua_pop(L, 1);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
  lua_pushvalue(L, -2);
  // a = 1 and the varargs are 2 and 3, so t has three elements and #t + up is 3 + 3 = 6. The
  // vector is dropped because one result is asked for.
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  ASSERT_EQ(lua_pcall(L, 3, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 6);
  // Removes the 6, which leaves g on top; it is called without an argument and so indexes nil.
  lua_pop(L, 1);
  // Errors use the rules for an empty chunk name and line 0, and know no
  // local names.
  ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "[string \"\"]:0: attempt to index a nil value");
}

TEST_F(ScriptChunkTest, EveryCutShortChunkFails) {
  const char* source = "local t = {1, 'two', fv2(3, 4)} local function f(x) return t[x] end return f(2)";
  Bytes chunk;
  std::string error;
  ASSERT_TRUE(ScriptCompileChunk(source, std::strlen(source), "=c", ScriptChunkOptions{true}, &chunk, &error));
  // Shows first that the whole chunk works: f(2) reads t[2].
  EXPECT_EQ(Run(chunk), "two");
  // Starts at 1 because without the 0x1B byte nothing marks the input as precompiled.
  for (size_t n = 1; n < chunk.size(); ++n) {
    Bytes cut(chunk.begin(), chunk.begin() + static_cast<long>(n));
    ASSERT_EQ(LoadError(cut), "chunk: unexpected end in precompiled chunk") << n;
  }
}

TEST_F(ScriptChunkTest, VerifierRejectsEachUnsafeField) {
  using Code = std::vector<ScriptInstruction>;
  using Constants = std::vector<ScriptValue>;
  // Each source compiles to valid code, and its patch then spoils one thing. Most range cases go
  // exactly one past the limit, so a check that is off by one would show.
  struct Case {
    const char* name;
    const char* source;
    std::function<void(ScriptProto*, Code*, Constants*)> patch;
    const char* reason;
  };
  // Fixed argument and result counts, so both B and C of the call can be patched.
  const char* callSource = "local function f(...) return ... end local x = f(1, 2, 3) return x";
  const Case cases[] = {
      {"register count", "return 1", [](ScriptProto* p, Code*, Constants*) { p->maxStackSize = 251; },
       "too many registers"},
      {"parameters", "return 1", [](ScriptProto* p, Code*, Constants*) { p->paramCount = p->maxStackSize + 1; },
       "too many parameters"},
      {"move target", "local a = 1 local b = a return b",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetA(&(*c)[Find(*c, kOpMove)], p->maxStackSize); },
       "bad register"},
      {"move source", "local a = 1 local b = a return b",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetB(&(*c)[Find(*c, kOpMove)], p->maxStackSize); },
       "bad register"},
      {"call arguments", callSource,
       [](ScriptProto* p, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpCall)];
         // Arguments end at register A + B - 1, which becomes maxStackSize, one past the last
         // valid register.
         ScriptSetB(i, p->maxStackSize - ScriptGetA(*i) + 1);
       },
       "bad register"},
      {"call results", callSource,
       [](ScriptProto* p, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpCall)];
         // Results end at A + C - 2, hence + 2 here to reach maxStackSize. Return and vararg count
         // their values in B the same way.
         ScriptSetC(i, p->maxStackSize - ScriptGetA(*i) + 2);
       },
       "bad register"},
      {"return values", "local a, b = 1, 2 return a, b",
       [](ScriptProto* p, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpReturn)];
         ScriptSetB(i, p->maxStackSize - ScriptGetA(*i) + 2);
       },
       "bad register"},
      {"vararg values", "local a, b = ... return a",
       [](ScriptProto* p, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpVararg)];
         ScriptSetB(i, p->maxStackSize - ScriptGetA(*i) + 2);
       },
       "bad register"},
      {"vararg outside", "local a = ... return a", [](ScriptProto* p, Code*, Constants*) { p->isVararg = 0; },
       "vararg outside a vararg function"},
      {"loadnil range", "local a = 1 local b, c, d return a",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetB(&(*c)[Find(*c, kOpLoadNil)], p->maxStackSize); },
       "bad register"},
      {"concat range", "local a, b = 'x', 'y' return a .. b",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetC(&(*c)[Find(*c, kOpConcat)], p->maxStackSize); },
       "bad register"},
      {"concat order", "local a, b = 'x', 'y' return a .. b",
       [](ScriptProto*, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpConcat)];
         // Saved first because the next line overwrites B. After the swap both registers are
         // valid, but the range runs backwards.
         int b = ScriptGetB(*i);
         ScriptSetB(i, ScriptGetC(*i));
         ScriptSetC(i, b);
       },
       "bad register"},
      {"setlist range", "return {1, 2, 3}",
       [](ScriptProto* p, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpSetList)];
         // The list's values lie in A + 1 to A + B, so the last one lands on maxStackSize.
         ScriptSetB(i, p->maxStackSize - ScriptGetA(*i));
       },
       "bad register"},
      {"forprep range", "for i = 1, 2 do end",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetA(&(*c)[Find(*c, kOpForPrep)], p->maxStackSize - 3); },
       "bad register"},
      {"forloop range", "for i = 1, 2 do end",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetA(&(*c)[Find(*c, kOpForLoop)], p->maxStackSize - 3); },
       "bad register"},
      {"tforloop range", "for k in next, {} do end",
       [](ScriptProto* p, Code* c, Constants*) {
         ScriptInstruction* i = &(*c)[Find(*c, kOpTForLoop)];
         // Loop results start at A + 3 and end at A + 2 + C, which becomes maxStackSize.
         ScriptSetC(i, p->maxStackSize - ScriptGetA(*i) - 2);
       },
       "bad register"},
      {"constant index", "return 'x'",
       [](ScriptProto*, Code* c, Constants* k) { ScriptSetBx(&(*c)[Find(*c, kOpLoadK)], static_cast<int>(k->size())); },
       "bad constant"},
      {"constant operand", "local a = 1 return a + 2",
       [](ScriptProto*, Code* c, Constants* k) {
         // Constants are numbered from 0, so the size is the first index that does not exist.
         ScriptSetC(&(*c)[Find(*c, kOpAdd)], ScriptConstantOperand(static_cast<int>(k->size())));
       },
       "bad constant or register"},
      {"global name", "return x", [](ScriptProto*, Code*, Constants* k) { (*k)[0].SetNumber(1); }, "bad global name"},
      {"function index", "local function f() end return f",
       [](ScriptProto* p, Code* c, Constants*) { ScriptSetBx(&(*c)[Find(*c, kOpClosure)], p->sizeProtos); },
       "bad function index"},
      {"upvalue index", "local a = 1 local b = a return b",
       [](ScriptProto*, Code* c, Constants*) {
         // The main function has no upvalues, so even index 0 is out of range.
         ScriptInstruction* i = &(*c)[Find(*c, kOpMove)];
         *i = ScriptCreateABC(kOpGetUpval, ScriptGetA(*i), 0, 0);
       },
       "bad upvalue"},
      {"upvalue words", "local a = 1 local function f() return a end return f",
       [](ScriptProto*, Code* c, Constants*) { (*c)[Find(*c, kOpClosure) + 1] = ScriptCreateABC(kOpLoadNil, 0, 0, 0); },
       "missing upvalue words"},
      {"jump beyond", "local a = 1 if a then a = 2 end return a",
       [](ScriptProto*, Code* c, Constants*) { ScriptSetSBx(&(*c)[Find(*c, kOpJmp)], 1000); }, "bad jump"},
      {"jump before", "local a = 1 if a then a = 2 end return a",
       [](ScriptProto*, Code* c, Constants*) { ScriptSetSBx(&(*c)[Find(*c, kOpJmp)], -1000); }, "bad jump"},
      {"jump onto an upvalue word", "local a = 1 local function f() return a end if a then a = 2 end return f",
       [](ScriptProto*, Code* c, Constants*) {
         int jump = Find(*c, kOpJmp);
         // Jumps count from the instruction after them. With the closure at 1 and the jump at 4
         // the offset is 2 - 5 = -3, which lands on the word that describes the captured variable
         // and is not an instruction to run.
         ScriptSetSBx(&(*c)[jump], Find(*c, kOpClosure) + 1 - (jump + 1));
       },
       "bad jump"},
      {"test without its jump", "local a = 1 if a then a = 2 end return a",
       [](ScriptProto*, Code* c, Constants*) { (*c)[Find(*c, kOpJmp)] = ScriptCreateABC(kOpMove, 0, 0, 0); },
       "bad test"},
      {"open results unused", "local function f() end local function g() end f(g())",
       [](ScriptProto*, Code* c, Constants*) {
         // The first call is g(), which leaves an open number of results; the call right after it
         // is f, which takes them. B = 1 makes f take no arguments, so the open results have no
         // consumer.
         int open = Find(*c, kOpCall);
         ScriptSetB(&(*c)[open + 1], 1);
       },
       "bad open call"},
      {"open results above the consumer", "local function f() end local function g() end f(g())",
       [](ScriptProto*, Code* c, Constants*) {
         int open = Find(*c, kOpCall);
         // The open results now start in the register that holds the consumer's function, not
         // above it.
         ScriptSetA(&(*c)[open + 1], ScriptGetA((*c)[open]));
       },
       "bad open call"},
      {"no return at the end", "local a = 1",
       [](ScriptProto*, Code* c, Constants*) { c->back() = ScriptCreateABC(kOpMove, 0, 0, 0); }, "missing return"},
      {"setlist index word at the end", "return 1",
       [](ScriptProto*, Code* c, Constants*) {
         c->insert(c->end() - 1, ScriptCreateABC(kOpNewTable, 0, 0, 0));
         // C = 0 makes the following word the list index, so the final return is read as data and
         // the code has no return left.
         c->insert(c->end() - 1, ScriptCreateABC(kOpSetList, 0, 0, 0));
       },
       "missing return"},
      {"vector result word at the end", "return 1",
       [](ScriptProto*, Code* c, Constants*) { c->insert(c->end() - 1, ScriptCreateABC(kOpV3Set, 0, 0, 0)); },
       "missing return"},
      {"vector result register", "local a = 1 return a",
       [](ScriptProto* p, Code* c, Constants*) {
         c->insert(c->end() - 1, ScriptCreateABC(kOpV3Set, 0, 0, 0));
         // Inserted before the return and thus right after the vector instruction, whose result
         // word this becomes. Its A is one past the last register.
         c->insert(c->end() - 1, ScriptCreateABC(kOpMove, p->maxStackSize, 0, 0));
       },
       "bad register"},
      {"vector operand", "local a = 1 return a",
       [](ScriptProto* p, Code* c, Constants*) {
         c->insert(c->end() - 1, ScriptCreateABC(kOpV2Mag, 0, 0, p->maxStackSize));
       },
       "bad register"},
      {"unknown constant tag", "return 'x'", [](ScriptProto*, Code*, Constants* k) { (*k)[0].tag = kScriptTagTable; },
       "bad constant"},
      {"string constant of size 0", "return 'x'",
       [](ScriptProto*, Code*, Constants* k) { (*k)[0].SetObject(nullptr, kScriptTagString); }, "bad string constant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected text starts with "chunk: " because LoadError loads under that name; the name
    // "=patched" is used only for compiling.
    EXPECT_EQ(LoadError(Patched(c.source, c.patch)), std::string("chunk: ") + c.reason + " in precompiled chunk");
  }
}

TEST_F(ScriptChunkTest, UnnamedOpcodesPassAndRunAsNothing) {
  Bytes chunk =
      Patched("local a = 7 return a", [](ScriptProto*, std::vector<ScriptInstruction>* c, std::vector<ScriptValue>*) {
        // The opcode fills the low 7 bits, hence the limit of 128. The mask sets the other 25
        // bits, so the operands hold their largest values and would show if they were used.
        // Insertion at the front makes each word run before the 7 is loaded.
        for (int op = kScriptOpcodeCount; op < 128; ++op) {
          c->insert(c->begin(), static_cast<ScriptInstruction>(op) | 0xFFFFFF80u);
        }
      });
  EXPECT_EQ(Run(chunk), "7.000000");
}
