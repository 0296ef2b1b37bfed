/*
 * Serialises a compiled script prototype and the prototypes nested in it into a byte vector.
 * ScriptCompileChunk loads the text into a script state of its own and hands the resulting
 * prototype to ScriptWriteChunk, which sends it through one Writer. The order of calls inside
 * Writer is the file layout: fields carry neither name nor offset, so a change of order here needs
 * the same change in the loader.
 */
#include "tools/scriptc/chunk_writer.h"

#include <cstring>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_function.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_value.h"

namespace {

class Writer {
 public:
  Writer(const ScriptChunkOptions& options, std::vector<uint8_t>* out) : options_(options), out_(out) {}

  void Header() {
    out_->push_back(0x1B);
    out_->insert(out_->end(), 10, 0);
  }

  // Nested prototypes are written whole, by recursion, between the constants and the outer
  // prototype's own debug part.
  void Function(const ScriptProto* p) {
    String(p->source);
    Int(p->lineDefined);
    Int(p->lastLineDefined);
    Byte(p->upvalueCount);
    Byte(p->paramCount);
    Byte(p->isVararg);
    Byte(p->maxStackSize);
    Int(p->sizeCode);
    for (int i = 0; i < p->sizeCode; ++i) {
      Word(p->code[i]);
    }
    Int(p->sizeConstants);
    for (int i = 0; i < p->sizeConstants; ++i) {
      Constant(p->constants[i]);
    }
    Int(p->sizeProtos);
    for (int i = 0; i < p->sizeProtos; ++i) {
      Function(p->protos[i]);
    }
    Debug(p);
  }

 private:
  void Byte(uint8_t b) { out_->push_back(b); }
  // Offsets count from the start of the vector, which is why ScriptWriteChunk clears it first.
  // After the 11 header bytes one zero brings the first word to offset 12.
  void Align() {
    while ((out_->size() & 3) != 0) {
      out_->push_back(0);
    }
  }
  void Word(uint32_t w) {
    Align();
    for (int i = 0; i < 4; ++i) {
      out_->push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
  }
  void Int(int v) { Word(static_cast<uint32_t>(v)); }
  void Float(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    Word(w);
  }
  // The count includes the closing zero: "ab" gives 3, an empty string 1, and a null string a bare
  // 0 with no bytes after it. The text is not padded here; the next Word aligns itself.
  void String(const ScriptString* s) {
    if (s == nullptr) {
      Int(0);
      return;
    }
    Int(static_cast<int>(s->length + 1));
    out_->insert(out_->end(), s->Text(), s->Text() + s->length);
    out_->push_back(0);
  }
  // Only the floats and the string length align after the tag byte: a number whose tag is at
  // offset 20 lands at 24, while a boolean follows at 21.
  void Constant(const ScriptValue& v) {
    Byte(static_cast<uint8_t>(v.tag));
    switch (v.tag) {
      case kScriptTagBoolean:
        Byte(v.IsFalse() ? 0 : 1);
        break;
      case kScriptTagNumber:
        Float(v.Number());
        break;
      case kScriptTagVector2:
        Float(v.v[0]);
        Float(v.v[1]);
        break;
      case kScriptTagVector3:
        Float(v.v[0]);
        Float(v.v[1]);
        Float(v.v[2]);
        break;
      case kScriptTagString:
        String(static_cast<const ScriptString*>(v.Object()));
        break;
      default:
        break;  // nil
    }
  }
  void Debug(const ScriptProto* p) {
    if (!options_.keepDebug) {
      Int(0);  // lines
      Int(0);  // line sources
      Int(0);  // locals
      Int(0);  // upvalue names
      return;
    }
    Int(p->sizeLineInfo);
    for (int i = 0; i < p->sizeLineInfo; ++i) {
      Int(p->lineInfo[i]);
    }
    LineSources(p);
    Int(p->sizeLocals);
    for (int i = 0; i < p->sizeLocals; ++i) {
      String(p->locals[i].name);
      Int(p->locals[i].startPc);
      Int(p->locals[i].endPc);
    }
    Int(p->sizeUpvalueNames);
    for (int i = 0; i < p->sizeUpvalueNames; ++i) {
      String(p->upvalueNames[i]);
    }
  }
  // Distinct names get identifiers 100, 101, ... (any distinct values do).
  void LineSources(const ScriptProto* p) {
    // Sources A, B, A give the names A, B and the entries 100, 101, 100. Names are compared by
    // pointer, so equal text in two objects would simply take two identifiers.
    std::vector<const ScriptString*> names;
    std::vector<int> entries;
    for (int i = 0; i < p->sizeLineSources; ++i) {
      const ScriptString* s = p->lineSources[i];
      size_t k = 0;
      while (k < names.size() && names[k] != s) {
        ++k;
      }
      if (k == names.size()) {
        names.push_back(s);
      }
      entries.push_back(100 + static_cast<int>(k));
    }
    Int(static_cast<int>(names.size()));
    // Without names the single 0 ends the section and no entry count follows, the same form Debug
    // writes when debug information is dropped.
    if (names.empty()) {
      return;
    }
    for (size_t k = 0; k < names.size(); ++k) {
      Int(100 + static_cast<int>(k));
    }
    for (const ScriptString* s : names) {
      String(s);
    }
    Int(static_cast<int>(entries.size()));
    for (int id : entries) {
      Int(id);
    }
  }

  const ScriptChunkOptions& options_;
  std::vector<uint8_t>* out_;
};

}  // namespace

void ScriptWriteChunk(const ScriptProto* main, const ScriptChunkOptions& options, std::vector<uint8_t>* out) {
  out->clear();
  Writer w(options, out);
  w.Header();
  w.Function(main);
}

bool ScriptCompileChunk(const char* text, size_t size, const char* chunkName, const ScriptChunkOptions& options,
                        std::vector<uint8_t>* out, std::string* error) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) {
    *error = "cannot create a script state";
    return false;
  }
  bool ok = luaL_loadbuffer(L, text, size, chunkName) == 0;
  if (ok) {
    // A successful load leaves the function on top of the stack. Its prototype belongs to the
    // state, so the chunk is written before lua_close.
    const ScriptValue* f = L->top - 1;
    ScriptWriteChunk(static_cast<const ScriptClosure*>(f->Object())->proto, options, out);
  } else {
    // The message is a string of the state as well, so it is copied into error before the state
    // closes.
    const char* message = lua_tostring(L, -1);
    *error = message != nullptr ? message : "?";
  }
  lua_close(L);
  return ok;
}
