#include "engine/script/script_lexer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/script/script_number.h"
#include "engine/script/script_state.h"

namespace {

// Texts of the tokens from 257: reserved words, then symbols and classes.
const char* const kTokenTexts[] = {
    "and",
    "break",
    "do",
    "else",
    "elseif",
    "end",
    "false",
    "for",
    "function",
    "if",
    "in",
    "local",
    "nil",
    "not",
    "or",
    "repeat",
    "return",
    "then",
    "true",
    "until",
    "while",
    "--!!",
    "_LINE_",
    "_LINES_",
    "fv3_const",
    "fv3",
    "fv3_dot",
    "fv3_cross",
    "fv3_rotatearound",
    "fv3_rot90cwaboutx",
    "fv3_rot90cwabouty",
    "fv3_rot90cwaboutz",
    "fv3_rot90acwaboutx",
    "fv3_rot90acwabouty",
    "fv3_rot90acwaboutz",
    "fv3_length",
    "fv3_lengthsquared",
    "fv3_normalise",
    "fv3_setlength",
    "fv3_getx",
    "fv3_gety",
    "fv3_getz",
    "fv3_setx",
    "fv3_sety",
    "fv3_setz",
    "fv3_isvector3",
    "fv3_tovector2",
    "fv3_resize",
    "fv3_setnormalise",
    "fv3_setcross",
    "fv3_setrotatearound",
    "fv3_setrot90cwaboutx",
    "fv3_setrot90cwabouty",
    "fv3_setrot90cwaboutz",
    "fv3_setrot90acwaboutx",
    "fv3_setrot90acwabouty",
    "fv3_setrot90acwaboutz",
    "fv3_setfromvector2",
    "fv2_const",
    "fv2",
    "fv2_getx",
    "fv2_gety",
    "fv2_length",
    "fv2_lengthsquared",
    "fv2_normalise",
    "fv2_scalarproduct",
    "fv2_rotatearoundorigin",
    "fv2_crossproductsignedmag",
    "fv2_getclockwiseangleto",
    "fv2_tovector3",
    "fv2_getrightvector",
    "fv2_isvector2",
    "fv2_tostring",
    "fv2_tosimplestring",
    "fv2_iszero",
    "fv2_setlength",
    "fv2_setx",
    "fv2_sety",
    "fv2_rotate",
    "fv2_resize",
    "fv2_setnormalise",
    "fv2_setrotatearoundorigin",
    "fv2_setrightvector",
    "fv2_setrotate",
    "fv2_setfromvector3",
    "..",
    "...",
    "==",
    ">=",
    "<=",
    "~=",
    "<number>",
    "<name>",
    "<string>",
    "<eof>",
};
static_assert(sizeof(kTokenTexts) / sizeof(kTokenTexts[0]) == kTokEos - kScriptFirstReserved + 1);
static_assert(kTokLastVector3 - kTokFirstVector3 + 1 == 34 && kTokLastVector2 - kTokFirstVector2 + 1 == 27);

constexpr int kEndOfStream = -1;
constexpr int kMaxLines = 2147483644;

int ReadChar(ScriptLexer* ls) {
  ScriptStream* z = ls->stream;
  if (z->n == 0) {
    if (z->reader == nullptr) {
      return kEndOfStream;
    }
    size_t size = 0;
    const char* piece = z->reader(ls->L, z->data, &size);
    if (piece == nullptr || size == 0) {
      z->reader = nullptr;
      return kEndOfStream;
    }
    z->p = piece;
    z->n = size;
  }
  z->n--;
  return static_cast<unsigned char>(*z->p++);
}

void Next(ScriptLexer* ls) { ls->current = ReadChar(ls); }

void Save(ScriptLexer* ls, int c) {
  if (ls->bufferLength + 1 > ls->bufferSize) {
    if (ls->bufferSize >= static_cast<size_t>(-1) / 4) {
      ScriptLexerError(ls, "lexical element too long", 0);
    }
    size_t size = ls->bufferSize < 32 ? 32 : ls->bufferSize * 2;
    ls->buffer = static_cast<char*>(ScriptRealloc(ls->L, ls->buffer, ls->bufferSize, size));
    ls->bufferSize = size;
  }
  ls->buffer[ls->bufferLength++] = static_cast<char>(c);
}

void SaveAndNext(ScriptLexer* ls) {
  Save(ls, ls->current);
  Next(ls);
}

bool IsNewline(int c) { return c == '\n' || c == '\r'; }

void IncLine(ScriptLexer* ls) {
  int old = ls->current;
  Next(ls);
  if (IsNewline(ls->current) && ls->current != old) {
    Next(ls);
  }
  if (++ls->line > kMaxLines) {
    ScriptLexerSyntaxError(ls, "chunk has too many lines");
  }
  if (ls->lineOverride != 0) {
    ls->line = ls->lineOverride;
  }
}

bool CheckNext(ScriptLexer* ls, const char* set) {
  if (ls->current <= 0 || std::strchr(set, ls->current) == nullptr) {
    return false;
  }
  SaveAndNext(ls);
  return true;
}

ScriptString* NewString(ScriptLexer* ls, const char* bytes, size_t length) {
  return ScriptStringNew(ls->L, bytes, length);
}

void ReadNumeral(ScriptLexer* ls, ScriptToken* token) {
  do {
    SaveAndNext(ls);
  } while (std::isdigit(ls->current) || ls->current == '.');
  if (CheckNext(ls, "Ee")) {
    CheckNext(ls, "+-");
  }
  while (ls->current != kEndOfStream && (std::isalnum(ls->current) || ls->current == '_')) {
    SaveAndNext(ls);
  }
  Save(ls, '\0');
  if (!ScriptTextToNumber(ls->buffer, &token->number)) {
    ScriptLexerError(ls, "malformed number", kTokNumber);
  }
}

// After '[' or ']': counts '=' and returns the level when the same bracket
// follows, else -(level) - 1.
int SkipSeparator(ScriptLexer* ls) {
  int count = 0;
  int bracket = ls->current;
  SaveAndNext(ls);
  while (ls->current == '=') {
    SaveAndNext(ls);
    count++;
  }
  return ls->current == bracket ? count : (-count) - 1;
}

void ReadLongString(ScriptLexer* ls, ScriptToken* token, int separator) {
  SaveAndNext(ls);  // second '['
  if (IsNewline(ls->current)) {
    IncLine(ls);  // a first line break is skipped
  }
  for (;;) {
    switch (ls->current) {
      case kEndOfStream:
        ScriptLexerError(ls, token != nullptr ? "unfinished long string" : "unfinished long comment", kTokEos);
      case '[':
        if (SkipSeparator(ls) == separator) {
          SaveAndNext(ls);
          if (separator == 0) {
            ScriptLexerError(ls, "nesting of [[...]] is deprecated", '[');
          }
        }
        break;
      case ']':
        if (SkipSeparator(ls) == separator) {
          SaveAndNext(ls);
          if (token != nullptr) {
            size_t skip = static_cast<size_t>(2 + separator);
            token->string = NewString(ls, ls->buffer + skip, ls->bufferLength - 2 * skip);
          }
          return;
        }
        break;
      case '\n':
      case '\r':
        Save(ls, '\n');
        IncLine(ls);
        if (token == nullptr) {
          ls->bufferLength = 0;  // comments keep no text
        }
        break;
      default:
        if (token != nullptr) {
          SaveAndNext(ls);
        } else {
          Next(ls);
        }
        break;
    }
  }
}

void ReadString(ScriptLexer* ls, int delimiter, ScriptToken* token) {
  SaveAndNext(ls);
  while (ls->current != delimiter) {
    switch (ls->current) {
      case kEndOfStream:
        ScriptLexerError(ls, "unfinished string", kTokEos);
      case '\n':
      case '\r':
        ScriptLexerError(ls, "unfinished string", kTokString);
      case '\\': {
        int c;
        Next(ls);
        switch (ls->current) {
          case 'a':
            c = '\a';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          case 'n':
            c = '\n';
            break;
          case 'r':
            c = '\r';
            break;
          case 't':
            c = '\t';
            break;
          case 'v':
            c = '\v';
            break;
          case '\n':
          case '\r':
            Save(ls, '\n');
            IncLine(ls);
            continue;
          case kEndOfStream:
            continue;  // reported at the top of the loop
          default:
            if (!std::isdigit(ls->current)) {
              SaveAndNext(ls);  // \\, \", \' and any other character
            } else {
              int i = 0;
              c = 0;
              do {
                c = 10 * c + (ls->current - '0');
                Next(ls);
              } while (++i < 3 && std::isdigit(ls->current));
              if (c > UCHAR_MAX) {
                ScriptLexerError(ls, "escape sequence too large", kTokString);
              }
              Save(ls, c);
            }
            continue;
        }
        Save(ls, c);
        Next(ls);
        continue;
      }
      default:
        SaveAndNext(ls);
    }
  }
  SaveAndNext(ls);
  token->string = NewString(ls, ls->buffer + 1, ls->bufferLength - 2);
}

int Lex(ScriptLexer* ls, ScriptToken* token) {
  ls->bufferLength = 0;
  for (;;) {
    switch (ls->current) {
      case '\n':
      case '\r':
        IncLine(ls);
        continue;
      case '-': {
        Next(ls);
        if (ls->current != '-') {
          return '-';
        }
        Next(ls);
        if (ls->current == '[') {
          int separator = SkipSeparator(ls);
          ls->bufferLength = 0;
          if (separator >= 0) {
            ReadLongString(ls, nullptr, separator);
            ls->bufferLength = 0;
            continue;
          }
        } else if (ls->current == '!') {
          Next(ls);
          if (ls->current == '!') {
            Next(ls);
            return kTokDirective;
          }
        }
        while (!IsNewline(ls->current) && ls->current != kEndOfStream) {
          Next(ls);
        }
        continue;
      }
      case '[': {
        int separator = SkipSeparator(ls);
        if (separator >= 0) {
          ReadLongString(ls, token, separator);
          return kTokString;
        }
        if (separator == -1) {
          return '[';
        }
        ScriptLexerError(ls, "invalid long string delimiter", kTokString);
      }
      case '=':
        Next(ls);
        if (ls->current != '=') return '=';
        Next(ls);
        return kTokEq;
      case '<':
        Next(ls);
        if (ls->current != '=') return '<';
        Next(ls);
        return kTokLe;
      case '>':
        Next(ls);
        if (ls->current != '=') return '>';
        Next(ls);
        return kTokGe;
      case '~':
        Next(ls);
        if (ls->current != '=') return '~';
        Next(ls);
        return kTokNe;
      case '"':
      case '\'':
        ReadString(ls, ls->current, token);
        return kTokString;
      case '.':
        SaveAndNext(ls);
        if (CheckNext(ls, ".")) {
          return CheckNext(ls, ".") ? kTokDots : kTokConcat;
        }
        if (!std::isdigit(ls->current)) {
          return '.';
        }
        ReadNumeral(ls, token);
        return kTokNumber;
      case kEndOfStream:
        return kTokEos;
      default:
        if (std::isspace(ls->current)) {
          Next(ls);
          continue;
        }
        if (std::isdigit(ls->current)) {
          ReadNumeral(ls, token);
          return kTokNumber;
        }
        if (std::isalpha(ls->current) || ls->current == '_') {
          do {
            SaveAndNext(ls);
          } while (ls->current != kEndOfStream && (std::isalnum(ls->current) || ls->current == '_'));
          ScriptString* s = NewString(ls, ls->buffer, ls->bufferLength);
          if (s->reserved != 0) {
            return s->reserved - 1 + kScriptFirstReserved;
          }
          token->string = s;
          return kTokName;
        }
        {
          int c = ls->current;
          Next(ls);
          return c;
        }
    }
  }
}

}  // namespace

void ScriptLexerInit(ScriptState* L) {
  for (int i = 0; i < kScriptReservedCount; ++i) {
    ScriptString* s = ScriptStringNew(L, kTokenTexts[i]);
    s->marked |= kScriptMarkFixed;
    s->reserved = static_cast<uint8_t>(i + 1);
  }
}

void ScriptLexerSetInput(ScriptState* L, ScriptLexer* ls, ScriptStream* stream, ScriptString* source) {
  ls->L = L;
  ls->stream = stream;
  ls->lookahead.type = kTokEos;
  ls->line = 1;
  ls->lastLine = 1;
  ls->lineOverride = 0;
  ls->source = source;
  ls->fs = nullptr;
  if (ls->buffer == nullptr) {
    ls->buffer = static_cast<char*>(ScriptRealloc(L, nullptr, 0, 32));
    ls->bufferSize = 32;
  }
  ls->bufferLength = 0;
  Next(ls);
}

void ScriptLexerFree(ScriptLexer* ls) {
  if (ls->buffer != nullptr) {
    ScriptRealloc(ls->L, ls->buffer, ls->bufferSize, 0);
    ls->buffer = nullptr;
    ls->bufferSize = 0;
  }
}

void ScriptLexerNext(ScriptLexer* ls) {
  ls->lastLine = ls->line;
  if (ls->lookahead.type != kTokEos) {
    ls->token = ls->lookahead;
    ls->lookahead.type = kTokEos;
  } else {
    ls->token.type = Lex(ls, &ls->token);
  }
}

void ScriptLexerLookahead(ScriptLexer* ls) { ls->lookahead.type = Lex(ls, &ls->lookahead); }

const char* ScriptTokenText(ScriptLexer* /*ls*/, int token, char* scratch) {
  if (token < kScriptFirstReserved) {
    if (std::iscntrl(token)) {
      std::snprintf(scratch, 16, "char(%d)", token & 0xFFFF);
    } else {
      std::snprintf(scratch, 16, "%c", token);
    }
    return scratch;
  }
  return kTokenTexts[token - kScriptFirstReserved];
}

void ScriptChunkId(char* out, const char* source, size_t size) {
  if (*source == '=') {
    std::strncpy(out, source + 1, size);
    out[size - 1] = '\0';
    return;
  }
  if (*source == '@') {
    source++;
    size_t room = size - sizeof(" '...' ");
    size_t length = std::strlen(source);
    out[0] = '\0';
    if (length > room) {
      source += length - room;
      std::strcat(out, "...");
    }
    std::strcat(out, source);
    return;
  }
  size_t length = std::strcspn(source, "\n\r");
  size_t room = size - sizeof(" [string \"...\"] ");
  if (length > room) {
    length = room;
  }
  std::strcpy(out, "[string \"");
  if (source[length] != '\0') {
    std::strncat(out, source, length);
    std::strcat(out, "...");
  } else {
    std::strcat(out, source);
  }
  std::strcat(out, "\"]");
}

void ScriptLexerError(ScriptLexer* ls, const char* message, int token) {
  char id[kScriptCompileIdSize];
  ScriptChunkId(id, ls->source->Text(), sizeof id);
  ScriptState* L = ls->L;
  ScriptString* text = ScriptStringFormat(L, "%s:%d: %s", id, ls->line, message);
  if (token != 0) {
    const char* near;
    char scratch[16];
    if (token == kTokName || token == kTokString || token == kTokNumber) {
      Save(ls, '\0');
      near = ls->buffer;
    } else {
      near = ScriptTokenText(ls, token, scratch);
    }
    text = ScriptStringFormat(L, "%s near '%s'", text->Text(), near);
  }
  ScriptCheckStack(L, 1);
  ScriptPushString(L, text);
  ScriptThrow(L, kScriptErrSyntax);
}

void ScriptLexerSyntaxError(ScriptLexer* ls, const char* message) { ScriptLexerError(ls, message, ls->token.type); }
