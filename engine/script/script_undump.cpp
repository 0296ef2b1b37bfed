/*
 * Turns a byte stream into a tree of checked prototypes. ScriptUndump skips the header and calls
 * ReadFunction, which reads one record in fixed order (source, counts, code, constants, nested
 * functions, debug part), calls itself for the nested ones and then runs ScriptVerifyProto. The
 * Read functions share one ChunkReader, whose offset has to count each consumed byte because
 * ReadWord derives its padding from it. Fail does not return, so callers go on without testing for
 * errors.
 */
#include "engine/script/script_undump.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/script/script_function.h"
#include "engine/script/script_lexer.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_parser.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_value.h"

namespace {

constexpr size_t kHeaderSize = 11;
constexpr uint8_t kVarargUsed = 2;  // the function uses "..."

struct ChunkReader {
  ScriptState* L;
  ScriptStream* z;
  const char* name;        // report name
  size_t offset = 0;       // bytes consumed from the chunk's first byte
  std::vector<char> text;  // scratch for strings
};

[[noreturn]] void Fail(ChunkReader* r, const char* why) {
  ScriptPushString(r->L, ScriptStringFormat(r->L, "%s: %s in precompiled chunk", r->name, why));
  ScriptThrow(r->L, kScriptErrSyntax);
}

// Copies n bytes into out (or skips them when out is null).
void ReadBlock(ChunkReader* r, void* out, size_t n) {
  char* dst = static_cast<char*>(out);
  while (n > 0) {
    // A new piece is fetched only while bytes are still wanted, so a read of zero bytes succeeds
    // even at the end of the stream.
    if (r->z->n == 0) {
      size_t size = 0;
      const char* piece = r->z->reader != nullptr ? r->z->reader(r->L, r->z->data, &size) : nullptr;
      if (piece == nullptr || size == 0) {
        // Cleared so that a later read fails again without calling the finished reader.
        r->z->reader = nullptr;
        Fail(r, "unexpected end");
      }
      r->z->p = piece;
      r->z->n = size;
    }
    size_t take = std::min(n, r->z->n);
    if (dst != nullptr) {
      std::memcpy(dst, r->z->p, take);
      dst += take;
    }
    r->z->p += take;
    r->z->n -= take;
    r->offset += take;
    n -= take;
  }
}

uint8_t ReadByte(ChunkReader* r) {
  if (r->z->n > 0) {  // the common case: inside the current piece
    auto b = static_cast<uint8_t>(*r->z->p++);
    r->z->n--;
    r->offset++;
    return b;
  }
  uint8_t b = 0;
  ReadBlock(r, &b, 1);
  return b;
}

// Padding brings the offset to a multiple of 4: after the 11 header bytes, 11 & 3 is 3, so pad is
// 1 and the word takes bytes 12 to 15. At offset 12 pad is 0. The bytes are joined lowest first,
// whatever the byte order of the machine.
uint32_t ReadWord(ChunkReader* r) {
  size_t pad = (4 - (r->offset & 3)) & 3;
  uint8_t b[4];
  if (r->z->n >= pad + 4) {  // the common case: inside the current piece
    std::memcpy(b, r->z->p + pad, 4);
    r->z->p += pad + 4;
    r->z->n -= pad + 4;
    r->offset += pad + 4;
  } else {
    ReadBlock(r, nullptr, pad);
    ReadBlock(r, b, 4);
  }
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

int ReadInt(ChunkReader* r) { return static_cast<int>(ReadWord(r)); }

// A count or size: never negative.
int ReadCount(ChunkReader* r) {
  int n = ReadInt(r);
  if (n < 0) {
    Fail(r, "bad size");
  }
  return n;
}

// Copies the bit pattern: the word 0x3F800000 has to become 1.0, where a cast would give
// 1065353216.
float ReadFloat(ChunkReader* r) {
  uint32_t w = ReadWord(r);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Reads a string; returns its size field (0 = no string). The text (size - 1
// bytes) is left in r->text when keep is set, else skipped.
int ReadStringBytes(ChunkReader* r, bool keep) {
  // The size counts one byte more than the text: 6 means five characters, 1 an empty string and 0
  // no string.
  int size = ReadCount(r);
  if (size == 0) {
    return 0;
  }
  if (keep) {
    // Grown as the bytes arrive, so a false size cannot claim memory the
    // chunk does not back.
    constexpr size_t kStep = 1 << 16;
    r->text.clear();
    size_t left = static_cast<size_t>(size);
    while (left > 0) {
      size_t take = std::min(left, kStep);
      size_t at = r->text.size();
      r->text.resize(at + take);
      ReadBlock(r, r->text.data() + at, take);
      left -= take;
    }
  } else {
    ReadBlock(r, nullptr, static_cast<size_t>(size));
  }
  return size;
}

// Leaves out the last byte read. Null stands for a size field of 0, which ReadConstants rejects
// and ReadLineSources accepts as a missing name.
ScriptString* ReadChunkString(ChunkReader* r) {
  int size = ReadStringBytes(r, true);
  if (size == 0) {
    return nullptr;
  }
  return ScriptStringNew(r->L, r->text.data(), static_cast<size_t>(size) - 1);
}

// Makes room for element index in an array that will hold total elements.
// Arrays grow as their elements arrive (doubling), so a false count cannot
// claim memory the chunk does not back; new elements get fill.
template <typename T>
void Reserve(ScriptState* L, T** array, int* size, int index, int total, const T& fill) {
  if (index < *size) {
    return;
  }
  // For a total of 100 the size goes 16, 32, 64, 100; for a total of 5 it is 5 at once. The cap
  // makes the final size equal the count in the chunk, which the verifier relies on when it takes
  // sizeCode - 1 as the last word.
  int grown = std::min(total, std::max(16, *size * 2));
  *array =
      static_cast<T*>(ScriptReallocArray(L, *array, static_cast<size_t>(*size), static_cast<size_t>(grown), sizeof(T)));
  for (int i = *size; i < grown; ++i) {
    (*array)[i] = fill;
  }
  *size = grown;
}

void ReadConstants(ChunkReader* r, ScriptProto* f) {
  int n = ReadCount(r);
  ScriptValue nil;
  nil.SetNil();
  for (int i = 0; i < n; ++i) {
    Reserve(r->L, &f->constants, &f->sizeConstants, i, n, nil);
    // Taken after Reserve, which may have moved the array.
    ScriptValue* o = &f->constants[i];
    int tag = ReadByte(r);
    switch (tag) {
      case kScriptTagNil:
        // Reserve has already filled the slot with nil.
        break;
      case kScriptTagBoolean:
        o->SetBoolean(ReadByte(r) != 0);
        break;
      case kScriptTagNumber:
        o->SetNumber(ReadFloat(r));
        break;
      case kScriptTagVector2: {
        // Read into locals first, because C++ does not fix the order in which call arguments are
        // evaluated.
        float x = ReadFloat(r);
        float y = ReadFloat(r);
        o->SetVector2(x, y);
        break;
      }
      case kScriptTagVector3: {
        float x = ReadFloat(r);
        float y = ReadFloat(r);
        float z = ReadFloat(r);
        o->SetVector3(x, y, z);
        break;
      }
      case kScriptTagString: {
        ScriptString* s = ReadChunkString(r);
        if (s == nullptr) {
          Fail(r, "bad string constant");
        }
        o->SetObject(s, kScriptTagString);
        break;
      }
      default:
        Fail(r, "bad constant");
    }
  }
}

// The line-source section: a table of names by identifier, then one
// identifier per instruction. The names are attached only when keep is set.
void ReadLineSources(ChunkReader* r, ScriptProto* f, bool keep) {
  int count = ReadCount(r);
  // Without names the section ends here: no entry count follows.
  if (count == 0) {
    return;
  }
  std::vector<std::pair<int, int>> ids;  // identifier, name index
  ids.reserve(static_cast<size_t>(std::min(count, 4096)));
  for (int i = 0; i < count; ++i) {
    ids.emplace_back(ReadInt(r), i);
  }
  // Sorting puts equal identifiers side by side and allows the binary search below. The second
  // member keeps the name's place: identifiers 7 and 3 become (3, 1), (7, 0), so an entry of 3
  // finds names[1].
  std::sort(ids.begin(), ids.end());
  for (size_t i = 1; i < ids.size(); ++i) {
    if (ids[i].first == ids[i - 1].first) {
      Fail(r, "duplicate line source");
    }
  }
  std::vector<ScriptString*> names;
  names.reserve(static_cast<size_t>(std::min(count, 4096)));
  for (int i = 0; i < count; ++i) {
    ScriptString* s = keep ? ReadChunkString(r) : nullptr;
    if (!keep) {
      ReadStringBytes(r, false);
    }
    names.push_back(s);
  }
  int entries = ReadCount(r);
  for (int i = 0; i < entries; ++i) {
    if (keep) {
      Reserve<ScriptString*>(r->L, &f->lineSources, &f->sizeLineSources, i, entries, nullptr);
    }
    int id = ReadInt(r);
    // Name indexes start at 0, so (id, -1) sorts just before the pair with that identifier.
    auto it = std::lower_bound(ids.begin(), ids.end(), std::make_pair(id, -1));
    if (it == ids.end() || it->first != id) {
      Fail(r, "bad line source");
    }
    if (keep) {
      f->lineSources[i] = names[static_cast<size_t>(it->second)];
    }
  }
}

ScriptProto* ReadFunction(ChunkReader* r);

void ReadCode(ChunkReader* r, ScriptProto* f) {
  int n = ReadCount(r);
  for (int i = 0; i < n; ++i) {
    Reserve<ScriptInstruction>(r->L, &f->code, &f->sizeCode, i, n, 0);
    f->code[i] = ReadWord(r);
  }
}

void ReadNested(ChunkReader* r, ScriptProto* f) {
  int n = ReadCount(r);
  for (int i = 0; i < n; ++i) {
    Reserve<ScriptProto*>(r->L, &f->protos, &f->sizeProtos, i, n, nullptr);
    f->protos[i] = ReadFunction(r);
  }
}

// The debug part: line numbers, line sources, locals and upvalue names are
// read to stay in step and then dropped (the line sources of a function
// without line numbers stay).
void ReadDebug(ChunkReader* r, ScriptProto* f) {
  int lines = ReadCount(r);
  for (int i = 0; i < lines; ++i) {
    ReadInt(r);
  }
  ReadLineSources(r, f, lines == 0);
  int locals = ReadCount(r);
  for (int i = 0; i < locals; ++i) {
    ReadStringBytes(r, false);
    ReadInt(r);
    ReadInt(r);
  }
  int upvalueNames = ReadCount(r);
  for (int i = 0; i < upvalueNames; ++i) {
    ReadStringBytes(r, false);
  }
}

ScriptProto* ReadFunction(ChunkReader* r) {
  ScriptState* L = r->L;
  // Limits the depth of the recursion through ReadNested, not the number of functions, as the
  // decrement below pairs with it.
  if (++L->nCcalls > kScriptMaxCCalls) {
    Fail(r, "code too deep");
  }
  ScriptProto* f = ScriptProtoNew(L);
  // The prototype sits on the stack while it is filled, so it stays reachable during the
  // allocations below.
  ScriptCheckStack(L, 1);
  L->top->SetObject(f, kScriptTagProto);
  L->top++;
  // The source name only serves as the default of nested records while the
  // chunk is read; every loaded function ends with an empty one.
  ReadStringBytes(r, false);
  f->source = ScriptStringNew(L, "", 0);
  f->lineDefined = ReadInt(r);
  f->lastLineDefined = ReadInt(r);
  f->upvalueCount = ReadByte(r);
  f->paramCount = ReadByte(r);
  f->isVararg = ReadByte(r);
  f->maxStackSize = ReadByte(r);
  ReadCode(r, f);
  ReadConstants(r, f);
  ReadNested(r, f);
  ReadDebug(r, f);
  // Has to come after ReadNested: checking a kOpClosure needs the nested prototype's upvalue count
  // to know how many operand words follow.
  if (const char* why = ScriptVerifyProto(f)) {
    Fail(r, why);
  }
  L->top--;
  L->nCcalls--;
  return f;
}

// ---------------------------------------------------------------------------
// Verification.

struct Verifier {
  const ScriptProto* p;
  std::vector<uint8_t> data;  // 1 for words that are operands of the word before

  bool Register(int r) const { return r >= 0 && r < p->maxStackSize; }
  bool RegisterOrConstant(int x) const {
    return ScriptIsConstant(x) ? ScriptConstantIndex(x) < p->sizeConstants : Register(x);
  }
  // A place execution may continue at: inside the code and an instruction.
  bool Target(int pc) const { return pc >= 0 && pc < p->sizeCode && data[static_cast<size_t>(pc)] == 0; }
};

bool OpensTop(ScriptInstruction i) {
  int op = ScriptGetOpcode(i);
  return ((op == kOpCall || op == kOpTailCall) && ScriptGetC(i) == 0) || (op == kOpVararg && ScriptGetB(i) == 0);
}

// The operand words that follow an instruction (not instructions themselves).
int ExtraWords(const ScriptProto* p, ScriptInstruction i) {
  switch (ScriptGetOpcode(i)) {
    case kOpSetList:
      return ScriptGetC(i) == 0 ? 1 : 0;
    case kOpV3RotateAround:
    case kOpV3Set:
      return 1;
    case kOpClosure: {
      int bx = ScriptGetBx(i);
      // A bad index gives 0 here; CheckInstruction rejects the instruction itself later.
      return bx < p->sizeProtos && p->protos[bx] != nullptr ? p->protos[bx]->upvalueCount : 0;
    }
    default:
      return 0;
  }
}

// Returns the first reason found, else null. General checks come first (register A, operands by
// format, tests, open tops); the second switch adds what an opcode touches beyond them. Needs
// v.data complete and a kOpReturn as the last word.
const char* CheckInstruction(const Verifier& v, int pc) {
  const ScriptProto* p = v.p;
  ScriptInstruction i = p->code[pc];
  int op = ScriptGetOpcode(i);
  if (op >= kScriptOpcodeCount) {
    return nullptr;  // no effect when run
  }
  int a = ScriptGetA(i);
  int b = ScriptGetB(i);
  int c = ScriptGetC(i);
  int last = p->sizeCode - 1;
  // A is a register everywhere but in a jump and in the comparisons (a flag).
  bool aIsRegister = op != kOpJmp && op != kOpEq && op != kOpLt && op != kOpLe;
  if (aIsRegister && !v.Register(a)) {
    return "bad register";
  }
  switch (ScriptOpFormat(op)) {
    case kFormatABC:
      if ((ScriptOpBMode(op) == kArgR && !v.Register(b)) || (ScriptOpCMode(op) == kArgR && !v.Register(c))) {
        return "bad register";
      }
      if ((ScriptOpBMode(op) == kArgK && !v.RegisterOrConstant(b)) ||
          (ScriptOpCMode(op) == kArgK && !v.RegisterOrConstant(c))) {
        return "bad constant or register";
      }
      break;
    case kFormatABx:
      if (ScriptOpBMode(op) == kArgK && ScriptGetBx(i) >= p->sizeConstants) {
        return "bad constant";
      }
      break;
    case kFormatAsBx:
      // Jumps count from the following instruction: at pc 4 an offset of -3 leads to 2.
      if (!v.Target(pc + 1 + ScriptGetSBx(i))) {
        return "bad jump";
      }
      break;
    default:
      break;
  }
  // A test either runs the jump that follows or skips it, so both pc + 1 and pc + 2 have to be
  // valid.
  if (ScriptOpIsTest(op) && (pc + 1 > last || ScriptGetOpcode(p->code[pc + 1]) != kOpJmp || !v.Target(pc + 2))) {
    return "bad test";
  }
  // A consumer of an open top follows its producer at once and lies below it.
  if (pc > 0 && OpensTop(p->code[pc - 1]) && v.data[static_cast<size_t>(pc - 1)] == 0) {
    // With a producer at register 5 the open values start there. A call or list needs its own
    // register below them, such as 4, while a return may begin at 5 itself, hence the <=.
    int producer = ScriptGetA(p->code[pc - 1]);
    bool consumes = false;
    if ((op == kOpCall || op == kOpTailCall) && b == 0) {
      consumes = a < producer;
    } else if (op == kOpSetList && b == 0) {
      consumes = a < producer;
    } else if (op == kOpReturn && b == 0) {
      consumes = a <= producer;
    }
    if (!consumes) {
      return "bad open call";
    }
  }
  switch (op) {
    case kOpLoadBool:
      if (c != 0 && !v.Target(pc + 2)) {
        return "bad jump";
      }
      break;
    case kOpLoadNil:
      if (!v.Register(b)) {
        return "bad register";
      }
      break;
    case kOpGetUpval:
    case kOpSetUpval:
      if (b >= p->upvalueCount) {
        return "bad upvalue";
      }
      break;
    case kOpGetGlobal:
    case kOpSetGlobal:
      if (!p->constants[ScriptGetBx(i)].IsString()) {
        return "bad global name";
      }
      break;
    case kOpSelf:
      if (!v.Register(a + 1)) {
        return "bad register";
      }
      break;
    case kOpConcat:
      if (b >= c) {
        return "bad register";
      }
      break;
    case kOpCall:
    case kOpTailCall:
      // B is the argument count plus one and C the result count plus one; 0 means open. With a =
      // 2, b = 3, c = 2 the function is in 2, the arguments in 3 and 4 and the result in 2, so
      // registers 4 and 2 are tested.
      if ((b > 0 && !v.Register(a + b - 1)) || (c > 1 && !v.Register(a + c - 2))) {
        return "bad register";
      }
      if (c == 0 && pc + 1 > last) {
        return "bad open call";
      }
      break;
    case kOpReturn:
      if (b > 1 && !v.Register(a + b - 2)) {
        return "bad register";
      }
      break;
    case kOpForLoop:
    case kOpForPrep:
      if (!v.Register(a + 3)) {
        return "bad register";
      }
      break;
    case kOpTForLoop:
      // The loop variables start at a + 3: with a = 1 and c = 2 they are 4 and 5. The max has a +
      // 3 tested even when c is 0.
      if (!v.Register(a + 2 + std::max(c, 1))) {
        return "bad register";
      }
      break;
    case kOpSetList:
      if (!v.Register(a + b)) {
        return "bad register";
      }
      // With c = 0 the next word is the list index, and the final return has to follow it. With
      // last = 9 the instruction may sit at 7 but not at 8.
      if (c == 0 && pc + 1 >= last) {
        return "missing list index";
      }
      break;
    case kOpClosure: {
      int bx = ScriptGetBx(i);
      if (bx >= p->sizeProtos || p->protos[bx] == nullptr) {
        return "bad function index";
      }
      int words = p->protos[bx]->upvalueCount;
      if (pc + words >= last) {
        return "missing upvalue words";
      }
      // ScriptVerifyProto passes over operand words, so they are checked here. Each names its
      // source in the enclosing function: kOpMove a register, kOpGetUpval one of its upvalues.
      for (int j = 1; j <= words; ++j) {
        ScriptInstruction w = p->code[pc + j];
        int wop = ScriptGetOpcode(w);
        if (wop == kOpMove) {
          if (!v.Register(ScriptGetB(w))) {
            return "bad upvalue word";
          }
        } else if (wop == kOpGetUpval) {
          if (ScriptGetB(w) >= p->upvalueCount) {
            return "bad upvalue word";
          }
        } else {
          return "missing upvalue words";
        }
      }
      break;
    }
    case kOpVararg:
      if ((p->isVararg & kVarargUsed) == 0) {
        return "vararg outside a vararg function";
      }
      if (b > 1 && !v.Register(a + b - 2)) {
        return "bad register";
      }
      if (b == 0 && pc + 1 > last) {
        return "bad open call";
      }
      break;
    case kOpV3RotateAround:
    case kOpV3Set:
      if (pc + 1 >= last) {
        return "missing result word";
      }
      if (!v.Register(ScriptGetA(p->code[pc + 1]))) {
        return "bad register";
      }
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace

const char* ScriptVerifyProto(const ScriptProto* p) {
  if (p->maxStackSize > kScriptMaxStack) {
    return "too many registers";
  }
  if (p->paramCount > p->maxStackSize) {
    return "too many parameters";
  }
  // Tested before last is computed, which would be -1 for empty code.
  if (p->sizeCode == 0) {
    return "missing return";
  }
  Verifier v{p, std::vector<uint8_t>(static_cast<size_t>(p->sizeCode), 0)};
  // Mark the operand words first, so that no jump may land on one.
  for (int pc = 0; pc < p->sizeCode; ++pc) {
    // A closure at pc 4 with two upvalue words marks 5 and 6, and the scan goes on at 7. Without
    // the skip an operand word could be taken for an instruction and mark words of its own.
    int extra = ExtraWords(p, p->code[pc]);
    // An instruction may claim words past the end. The bound stops the marking, and the marked
    // last word then fails the check below.
    for (int j = 1; j <= extra && pc + j < p->sizeCode; ++j) {
      v.data[static_cast<size_t>(pc + j)] = 1;
    }
    pc += extra;
  }
  int last = p->sizeCode - 1;
  // Ending on a real return keeps execution from running off the end and gives each earlier
  // instruction a word at pc + 1.
  if (v.data[static_cast<size_t>(last)] != 0 || ScriptGetOpcode(p->code[last]) != kOpReturn) {
    return "missing return";
  }
  for (int pc = 0; pc < p->sizeCode; ++pc) {
    if (v.data[static_cast<size_t>(pc)] != 0) {
      continue;
    }
    if (const char* why = CheckInstruction(v, pc)) {
      return why;
    }
  }
  return nullptr;
}

ScriptProto* ScriptUndump(ScriptState* L, ScriptStream* z, const char* chunkName) {
  ChunkReader r{L, z, chunkName, 0, {}};
  // The prefix is cut for messages: "@main" is reported as "main". A name that starts with the
  // escape byte is replaced by a fixed text, and other names are used as they are.
  if (chunkName[0] == '@' || chunkName[0] == '=') {
    r.name = chunkName + 1;
  } else if (chunkName[0] == '\x1b') {
    r.name = "binary string";
  }
  // Skipped through ReadBlock so that the offset counts the header and a chunk shorter than 11
  // bytes fails.
  ReadBlock(&r, nullptr, kHeaderSize);
  return ReadFunction(&r);
}
