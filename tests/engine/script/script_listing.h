// Test support: compiles text and lists the code of a prototype, one
// instruction per line ("NAME a b c", "NAME a bx" or "NAME a sbx").
#pragma once

#include <string>
#include <vector>

#include "engine/script/script_error.h"
#include "engine/script/script_function.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_parser.h"
#include "engine/script/script_state.h"

namespace script_test {

struct TextReader {
  std::string text;
  bool done = false;
  static const char* Read(ScriptState*, void* data, size_t* size) {
    auto* self = static_cast<TextReader*>(data);
    if (self->done) {
      *size = 0;
      return nullptr;
    }
    self->done = true;
    *size = self->text.size();
    return self->text.data();
  }
};

// Compiles text; returns null and sets *error on a syntax error.
inline ScriptProto* Compile(ScriptState* L, const std::string& text, std::string* error, const char* name = "=t") {
  TextReader reader{text};
  ScriptStream stream;
  stream.reader = &TextReader::Read;
  stream.data = &reader;
  ScriptValue* top = L->top;
  struct Args {
    ScriptStream* stream;
    const char* name;
    ScriptProto* result;
  } args{&stream, name, nullptr};
  int status = ScriptRunProtected(
      L,
      [](ScriptState* L1, void* ud) {
        auto* a = static_cast<Args*>(ud);
        a->result = ScriptParse(L1, a->stream, a->name);
      },
      &args);
  if (status != 0) {
    *error = static_cast<ScriptString*>(L->top[-1].Object())->Text();
    L->top = top;
    return nullptr;
  }
  return args.result;
}

inline std::vector<std::string> Listing(const ScriptProto* p) {
  std::vector<std::string> lines;
  for (int pc = 0; pc < p->sizeCode; ++pc) {
    ScriptInstruction i = p->code[pc];
    int op = ScriptGetOpcode(i);
    std::string line = op < kScriptOpcodeCount ? kScriptOpNames[op] : "OP" + std::to_string(op);
    line += " " + std::to_string(ScriptGetA(i));
    if (op < kScriptOpcodeCount && ScriptOpFormat(op) == kFormatABx) {
      line += " " + std::to_string(ScriptGetBx(i));
    } else if (op < kScriptOpcodeCount && ScriptOpFormat(op) == kFormatAsBx) {
      line += " " + std::to_string(ScriptGetSBx(i));
    } else {
      line += " " + std::to_string(ScriptGetB(i)) + " " + std::to_string(ScriptGetC(i));
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace script_test
