// ScriptLexer: turns script text into tokens: Lua 5.1's numerals, strings,
// long brackets, comments and symbols, 85 reserved words (the language's 21,
// the directive token "--!!" with `_LINE_` and `_LINES_`, and the 61 vector
// keywords) and a line override that directives set. Reserved words are
// recognised by the mark on their interned string, so ScriptLexerInit must
// run for a state before its first compilation. Used by the thread running
// the state (collector held off by the loader). Malformed text raises a
// syntax error "%s:%d: %s" (chunk id, line, message), with " near '%s'" when a
// token is involved; it never reads past the input.
#pragma once

#include <cstddef>

#include "engine/script/script_string.h"

struct ScriptState;
struct ScriptFuncState;

// Token numbers: single characters are their own code.
enum ScriptTokenType : int {
  kTokAnd = 257,
  kTokBreak,
  kTokDo,
  kTokElse,
  kTokElseif,
  kTokEnd,
  kTokFalse,
  kTokFor,
  kTokFunction,
  kTokIf,
  kTokIn,
  kTokLocal,
  kTokNil,
  kTokNot,
  kTokOr,
  kTokRepeat,
  kTokReturn,
  kTokThen,
  kTokTrue,
  kTokUntil,
  kTokWhile,      // 277
  kTokDirective,  // 278 "--!!"
  kTokLine,       // 279 _LINE_
  kTokLines,      // 280 _LINES_
  kTokFirstVector3 = 281,
  kTokFv3Const = kTokFirstVector3,
  kTokLastVector3 = 314,
  kTokFirstVector2 = 315,
  kTokFv2Const = kTokFirstVector2,
  kTokLastVector2 = 341,
  kTokConcat = 342,
  kTokDots,
  kTokEq,
  kTokGe,
  kTokLe,
  kTokNe,
  kTokNumber,
  kTokName,
  kTokString,
  kTokEos,  // 351
};

constexpr int kScriptFirstReserved = 257;
constexpr int kScriptReservedCount = 85;

// Length of a chunk id in compile-time messages, terminator included.
constexpr size_t kScriptCompileIdSize = 180;

// Reader of the text: returns the next piece and its size, or null / size 0
// at the end.
using ScriptReader = const char* (*)(ScriptState* L, void* data, size_t* size);

struct ScriptStream {
  ScriptReader reader = nullptr;
  void* data = nullptr;
  const char* p = nullptr;
  size_t n = 0;
};

struct ScriptToken {
  int type = kTokEos;
  float number = 0;
  ScriptString* string = nullptr;
};

struct ScriptLexer {
  ScriptState* L = nullptr;
  ScriptStream* stream = nullptr;
  int current = 0;       // current character (-1 at the end)
  int line = 1;          // line counter
  int lastLine = 1;      // line of the last consumed token
  int lineOverride = 0;  // 0 = none
  ScriptToken token;
  ScriptToken lookahead;
  ScriptString* source = nullptr;  // current source name
  ScriptFuncState* fs = nullptr;
  void* parser = nullptr;  // the parser's own state
  char* buffer = nullptr;
  size_t bufferSize = 0;
  size_t bufferLength = 0;
};

// Interns and marks the reserved words (fixed, never collected).
void ScriptLexerInit(ScriptState* L);

// Starts reading a chunk: line 1, no override, first character read.
void ScriptLexerSetInput(ScriptState* L, ScriptLexer* ls, ScriptStream* stream, ScriptString* source);
// Releases the lexer's buffer (also after an error).
void ScriptLexerFree(ScriptLexer* ls);

// Advances to the next token (the lookahead, if one was read).
void ScriptLexerNext(ScriptLexer* ls);
void ScriptLexerLookahead(ScriptLexer* ls);

// The text of a token for messages ("<eof>", "and", "=", "char(7)").
const char* ScriptTokenText(ScriptLexer* ls, int token, char* scratch);

// Raises the syntax error at the current line, near the current token.
[[noreturn]] void ScriptLexerSyntaxError(ScriptLexer* ls, const char* message);
// The same, near the given token (0: no token).
[[noreturn]] void ScriptLexerError(ScriptLexer* ls, const char* message, int token);

// Chunk id of a source name for messages, cut to size bytes (terminator
// included): "=name" gives name, "@file" the file (its end when too long),
// anything else [string "first line..."].
void ScriptChunkId(char* out, const char* source, size_t size);
