/*
 * Implements the "string" table: byte-wise helpers, pattern matching and printf-like formatting.
 * Searches share MatchState, and Match walks text and pattern together, calling helpers for
 * captures and repetitions that call Match again for the rest of the pattern. find, match, gmatch
 * and gsub drive it from successive start positions and must reset the capture level and depth
 * before each attempt. Results are built in a luaL_Buffer or pushed as captures. luaopen_string
 * also makes the table reachable from string values.
 */
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"

namespace {

using Byte = unsigned char;

int StrLen(lua_State* L) {
  size_t l;
  luaL_checklstring(L, 1, &l);
  lua_pushinteger(L, static_cast<lua_Integer>(l));
  return 1;
}

// Relative string position: negative means back from the end.
long long PosRelative(long long pos, size_t len) {
  // For length 5, -1 becomes 5 and -5 becomes 1. Positions before the start, such as -9, end up as
  // 0, and callers then clamp or reject them.
  if (pos < 0) {
    pos += static_cast<long long>(len) + 1;
  }
  return pos >= 0 ? pos : 0;
}

// Positions are 1-based and inclusive: "hello" with 2 and -2 gives start 2 and end 4, hence "ell".
// After clamping, a start beyond the end yields an empty string and no error.
int StrSub(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  long long start = PosRelative(luaL_checkinteger(L, 2), l);
  long long end = PosRelative(luaL_optinteger(L, 3, -1), l);
  if (start < 1) {
    start = 1;
  }
  if (end > static_cast<long long>(l)) {
    end = static_cast<long long>(l);
  }
  if (start <= end) {
    lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
  } else {
    lua_pushliteral(L, "");
  }
  return 1;
}

int StrReverse(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  while (l-- != 0) {
    luaL_addchar(&b, s[l]);
  }
  luaL_pushresult(&b);
  return 1;
}

int StrLower(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) {
    // The cast matters: a byte above 127 may be a negative char, which tolower does not accept.
    luaL_addchar(&b, std::tolower(static_cast<Byte>(s[i])));
  }
  luaL_pushresult(&b);
  return 1;
}

int StrUpper(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) {
    luaL_addchar(&b, std::toupper(static_cast<Byte>(s[i])));
  }
  luaL_pushresult(&b);
  return 1;
}

int StrRep(lua_State* L) {
  size_t l;
  luaL_Buffer b;
  const char* s = luaL_checklstring(L, 1, &l);
  // The limit is tested by division, since multiplying could overflow. Three bytes repeated
  // 1000000000 times are refused because 2147483647 / 1000000000 is 2, less than 3. Zero or
  // negative counts give an empty string.
  int n = luaL_checkint(L, 2);
  // The total size is checked before anything is built.
  if (n > 0 && l > 0 && l > (static_cast<size_t>(INT_MAX) / static_cast<size_t>(n))) {
    return luaL_error(L, "resulting string too large");
  }
  luaL_buffinit(L, &b);
  while (n-- > 0) {
    luaL_addlstring(&b, s, l);
  }
  luaL_pushresult(&b);
  return 1;
}

int StrByte(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  long long posi = PosRelative(luaL_optinteger(L, 2, 1), l);
  // The end defaults to the start before clamping. Position 0 therefore gives an end of 0 while
  // the start moves to 1, and nothing is returned.
  long long pose = PosRelative(luaL_optinteger(L, 3, static_cast<lua_Integer>(posi)), l);
  if (posi <= 0) {
    posi = 1;
  }
  if (pose > static_cast<long long>(l)) {
    pose = static_cast<long long>(l);
  }
  if (posi > pose) {
    return 0;
  }
  long long n = pose - posi + 1;
  if (n >= INT_MAX) {
    luaL_error(L, "string slice too long");
  }
  // One stack slot is needed per byte, so room is reserved before the pushes.
  luaL_checkstack(L, static_cast<int>(n), "string slice too long");
  for (long long i = 0; i < n; i++) {
    lua_pushinteger(L, static_cast<Byte>(s[posi + i - 1]));
  }
  return static_cast<int>(n);
}

int StrChar(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint(L, i);
    // Only 0 to 255 survive the round trip through a byte: 256 would become 0 and -1 would become
    // 255, and both are refused.
    luaL_argcheck(L, static_cast<Byte>(c) == c, i, "invalid value");
    luaL_addchar(&b, static_cast<Byte>(c));
  }
  luaL_pushresult(&b);
  return 1;
}

// ---------------------------------------------------------------------------
// Patterns.

constexpr int kMaxCaptures = 32;
// Both markers are stored in a capture's len and are negative, so they cannot be confused with a
// real length.
constexpr int kCapUnfinished = -1;
constexpr int kCapPosition = -2;
// Bounds nested Match calls, so a demanding pattern ends in a script error before it exhausts the
// native stack.
constexpr int kMaxMatchDepth = 200;
constexpr char kEscape = '%';
constexpr char kSpecials[] = "^$*+?.([%-";

// State of one search. srcInit stays at the beginning of the text even when the search starts
// further on, because position captures and the frontier test measure from there. Entries of
// capture below level are in use, either closed or still open.
struct MatchState {
  const char* srcInit;
  const char* srcEnd;
  lua_State* L;
  int level;
  int depth;  // recursion of the matcher
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

// Takes the digit character of a back reference: '1' becomes index 0, and '0' becomes -1 and is
// refused. A capture that is still open has no text to compare with and is refused too.
int CheckCapture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished) {
    return luaL_error(ms->L, "invalid capture index");
  }
  return l;
}

// Searches from the newest capture down, so a ')' closes the innermost open one.
int CaptureToClose(MatchState* ms) {
  int level = ms->level;
  for (level--; level >= 0; level--) {
    if (ms->capture[level].len == kCapUnfinished) {
      return level;
    }
  }
  return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just after one pattern item, where a repetition sign may stand: for "%d+"
// that is the '+', for "[a-z]*" the '*'.
const char* ClassEnd(MatchState* ms, const char* p) {
  switch (*p++) {
    case kEscape:
      if (*p == '\0') {
        luaL_error(ms->L, "malformed pattern (ends with '%%')");
      }
      return p + 1;
    case '[':
      if (*p == '^') {
        p++;
      }
      // The body runs before ']' is tested, so a ']' directly after "[" or "[^" is a member of the
      // set: "[]]" matches a closing bracket.
      do {  // look for a ']'
        if (*p == '\0') {
          luaL_error(ms->L, "malformed pattern (missing ']')");
        }
        if (*(p++) == kEscape && *p != '\0') {
          p++;  // skip escapes (e.g. '%]')
        }
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

bool SingleClass(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a':
      res = std::isalpha(c) != 0;
      break;
    case 'c':
      res = std::iscntrl(c) != 0;
      break;
    case 'd':
      res = std::isdigit(c) != 0;
      break;
    case 'l':
      res = std::islower(c) != 0;
      break;
    case 'p':
      res = std::ispunct(c) != 0;
      break;
    case 's':
      res = std::isspace(c) != 0;
      break;
    case 'u':
      res = std::isupper(c) != 0;
      break;
    case 'w':
      res = std::isalnum(c) != 0;
      break;
    case 'x':
      res = std::isxdigit(c) != 0;
      break;
    case 'z':
      res = c == 0;
      break;
    default:
      // A character that names no class stands for itself, which is how "%." matches a dot.
      return cl == c;
  }
  // An upper-case letter inverts its class: "%d" accepts digits and "%D" everything else.
  return std::islower(cl) ? res : !res;
}

// p is at the '[' and ec at the closing ']'. The result is sig when a member fits and its opposite
// otherwise, so "[^...]" needs no separate loop. A '-' just before the closing bracket is no
// range: in "[a-]" the range test fails and both characters are literal.
bool MatchClass(int c, const char* p, const char* ec) {
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEscape) {
      p++;
      if (SingleClass(c, static_cast<Byte>(*p))) {
        return sig;
      }
    } else if (*(p + 1) == '-' && (p + 2 < ec)) {
      p += 2;
      if (static_cast<Byte>(*(p - 2)) <= c && c <= static_cast<Byte>(*p)) {
        return sig;
      }
    } else if (static_cast<Byte>(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

// ep must come from ClassEnd for the same p; for a set, ep - 1 is then its closing bracket.
bool SingleMatch(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.':
      return true;
    case kEscape:
      return SingleClass(c, static_cast<Byte>(*(p + 1)));
    case '[':
      return MatchClass(c, p, ep - 1);
    default:
      return static_cast<Byte>(*p) == c;
  }
}

const char* Match(MatchState* ms, const char* s, const char* p);

// Leaves the recursion count right on every way out of Match.
struct DepthGuard {
  MatchState* ms;
  explicit DepthGuard(MatchState* m) : ms(m) {
    // Counts the call before testing it, so 200 nested calls are allowed and the next one raises
    // the error.
    if (++ms->depth > kMaxMatchDepth) {
      luaL_error(ms->L, "pattern too complex");
    }
  }
  ~DepthGuard() { ms->depth--; }
};

// p is at the two delimiters after "%b". With "()" on "(a(b)c)d" the count goes 1, 2, 1, 0 and the
// result points at 'd'. Null means the text does not start with the opener or never balances.
const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
  if (*p == 0 || *(p + 1) == 0) {
    luaL_error(ms->L, "unbalanced pattern");
  }
  if (*s != *p) {
    return nullptr;
  }
  int b = *p;
  int e = *(p + 1);
  int cont = 1;
  while (++s < ms->srcEnd) {
    // The closer is tested first, so equal delimiters work: with two quote characters, the next
    // quote ends the match.
    if (*s == e) {
      if (--cont == 0) {
        return s + 1;
      }
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;
}

// Greedy repetition. "a*ab" on "aaab" takes three letters, fails on the rest, gives one back and
// then matches. i is signed so that the loop can go below 0 once zero repetitions have been tried.
const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while ((s + i) < ms->srcEnd && SingleMatch(static_cast<Byte>(*(s + i)), p, ep)) {
    i++;
  }
  // Try with the maximum repetitions, then fewer.
  while (i >= 0) {
    const char* res = Match(ms, (s + i), ep + 1);
    if (res != nullptr) {
      return res;
    }
    i--;
  }
  return nullptr;
}

// Lazy repetition: the rest of the pattern is tried before one more character is taken. "<.->" on
// "<a><b>" therefore stops at "<a>".
const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* res = Match(ms, s, ep + 1);
    if (res != nullptr) {
      return res;
    }
    if (s < ms->srcEnd && SingleMatch(static_cast<Byte>(*s), p, ep)) {
      s++;
    } else {
      return nullptr;
    }
  }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, int what) {
  int level = ms->level;
  if (level >= kMaxCaptures) {
    luaL_error(ms->L, "too many captures");
  }
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  // The level is raised before the rest is matched, so that a later ')' or back reference sees
  // this capture. On failure it is lowered again, because the caller may go on to try another
  // alternative.
  ms->level = level + 1;
  const char* res = Match(ms, s, p);
  if (res == nullptr) {
    ms->level--;  // undo the capture
  }
  return res;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p) {
  int l = CaptureToClose(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char* res = Match(ms, s, p);
  if (res == nullptr) {
    // Reopens the capture, so that another attempt at a different length can close it again.
    ms->capture[l].len = kCapUnfinished;
  }
  return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
  l = CheckCapture(ms, l);
  size_t len = static_cast<size_t>(ms->capture[l].len);
  // The length is compared first, so memcmp stays within the text. A position capture's -2 becomes
  // a huge size_t here, so a back reference to one never matches.
  if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) {
    return s + len;
  }
  return nullptr;
}

// Returns the end of the match, or null. Plain items, "%b", "%f" and back references advance s and
// p and jump to init without recursing, so a long literal pattern does not use up the depth;
// captures and repetitions do recurse.
const char* Match(MatchState* ms, const char* s, const char* p) {
  DepthGuard guard(ms);
init:
  switch (*p) {
    case '(':
      if (*(p + 1) == ')') {
        return StartCapture(ms, s, p + 2, kCapPosition);
      }
      return StartCapture(ms, s, p + 1, kCapUnfinished);
    case ')':
      return EndCapture(ms, s, p + 1);
    case kEscape:
      switch (*(p + 1)) {
        case 'b':
          s = MatchBalance(ms, s, p + 2);
          if (s == nullptr) {
            return nullptr;
          }
          p += 4;
          goto init;
        case 'f': {
          p += 2;
          if (*p != '[') {
            luaL_error(ms->L, "missing '[' after '%%f' in pattern");
          }
          const char* ep = ClassEnd(ms, p);
          // The start of the text counts as being preceded by a zero byte. "%f" matches where the
          // previous character is outside the set and the current one inside, consuming nothing:
          // "%f[%a]" finds the start of a word.
          char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
          if (MatchClass(static_cast<Byte>(previous), p, ep - 1) || !MatchClass(static_cast<Byte>(*s), p, ep - 1)) {
            return nullptr;
          }
          p = ep;
          goto init;
        }
        default:
          if (std::isdigit(static_cast<Byte>(*(p + 1)))) {
            s = MatchCapture(ms, s, static_cast<Byte>(*(p + 1)));
            if (s == nullptr) {
              return nullptr;
            }
            p += 2;
            goto init;
          }
          goto dflt;
      }
    case '\0':
      return s;  // end of pattern
    case '$':
      // '$' is an anchor only as the last pattern character; elsewhere it is matched literally.
      if (*(p + 1) == '\0') {
        return (s == ms->srcEnd) ? s : nullptr;
      }
      goto dflt;
    default:
    dflt : {
      const char* ep = ClassEnd(ms, p);
      bool m = s < ms->srcEnd && SingleMatch(static_cast<Byte>(*s), p, ep);
      switch (*ep) {
        case '?': {
          const char* res;
          // Tries with the item first; if the rest then fails, the loop goes on as though the item
          // were absent.
          if (m && ((res = Match(ms, s + 1, ep + 1)) != nullptr)) {
            return res;
          }
          p = ep + 1;
          goto init;
        }
        case '*':
          return MaxExpand(ms, s, p, ep);
        case '+':
          // One occurrence is mandatory, so it is consumed here and MaxExpand may then add none.
          return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
          return MinExpand(ms, s, p, ep);
        default:
          if (!m) {
            return nullptr;
          }
          s++;
          p = ep;
          goto init;
      }
    }
  }
}

const char* FindPlain(const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) {
    return s1;
  }
  if (l2 > l1) {
    return nullptr;
  }
  l2--;  // the first character is found with memchr
  // Now the number of possible starting places. For "ab" in "aab" it is 3 - 1 = 2, so memchr never
  // picks a start whose remainder would run past the end.
  l1 = l1 - l2;
  const char* init;
  while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
    init++;
    if (std::memcmp(init, s2 + 1, l2) == 0) {
      return init - 1;
    }
    l1 -= static_cast<size_t>(init - s1);
    s1 = init;
  }
  return nullptr;
}

// Without captures, index 0 stands for the whole match, so "%1" in a replacement works even if the
// pattern has no parentheses. Position captures are pushed as 1-based numbers.
void PushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
  if (i >= ms->level) {
    if (i == 0) {
      lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));  // the whole match
    } else {
      luaL_error(ms->L, "invalid capture index");
    }
  } else {
    ptrdiff_t l = ms->capture[i].len;
    if (l == kCapUnfinished) {
      luaL_error(ms->L, "unfinished capture");
    }
    if (l == kCapPosition) {
      lua_pushinteger(ms->L, static_cast<lua_Integer>(ms->capture[i].init - ms->srcInit + 1));
    } else {
      lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
    }
  }
}

int PushCaptures(MatchState* ms, const char* s, const char* e) {
  // A null s, as passed by find, suppresses the whole match, since find has already pushed its
  // start and end.
  int nlevels = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
  luaL_checkstack(ms->L, nlevels, "too many captures");
  for (int i = 0; i < nlevels; i++) {
    PushOneCapture(ms, i, s, e);
  }
  return nlevels;
}

void InitMatch(MatchState* ms, lua_State* L, const char* s, size_t ls) {
  ms->L = L;
  ms->srcInit = s;
  ms->srcEnd = s + ls;
  ms->level = 0;
  ms->depth = 0;
}

int StrFindAux(lua_State* L, bool find) {
  size_t l1;
  size_t l2;
  const char* s = luaL_checklstring(L, 1, &l1);
  const char* p = luaL_checklstring(L, 2, &l2);
  // From here on the offset is 0-based. It may equal the length, so an empty pattern can still
  // match at the end of the text.
  long long init = PosRelative(luaL_optinteger(L, 3, 1), l1) - 1;
  if (init < 0) {
    init = 0;
  } else if (static_cast<size_t>(init) > l1) {
    init = static_cast<long long>(l1);
  }
  if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
    // A plain search.
    const char* s2 = FindPlain(s + init, l1 - static_cast<size_t>(init), p, l2);
    if (s2 != nullptr) {
      lua_pushinteger(L, static_cast<lua_Integer>(s2 - s + 1));
      lua_pushinteger(L, static_cast<lua_Integer>(s2 - s + static_cast<ptrdiff_t>(l2)));
      return 2;
    }
  } else {
    MatchState ms;
    bool anchor = (*p == '^');
    if (anchor) {
      p++;
    }
    const char* s1 = s + init;
    InitMatch(&ms, L, s, l1);
    // The attempt at srcEnd is included, so patterns that accept empty text can match there. An
    // anchored pattern gets a single attempt, at the initial offset.
    do {
      const char* res;
      ms.level = 0;
      ms.depth = 0;
      if ((res = Match(&ms, s1, p)) != nullptr) {
        if (find) {
          lua_pushinteger(L, static_cast<lua_Integer>(s1 - s + 1));
          lua_pushinteger(L, static_cast<lua_Integer>(res - s));
          return PushCaptures(&ms, nullptr, nullptr) + 2;
        }
        return PushCaptures(&ms, s1, res);
      }
    } while (s1++ < ms.srcEnd && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

int StrFind(lua_State* L) { return StrFindAux(L, true); }
int StrMatch(lua_State* L) { return StrFindAux(L, false); }

// Iterator with three upvalues: text, pattern and the offset to continue from. A leading '^' is
// not an anchor here; Match compares it as an ordinary character.
int GmatchAux(lua_State* L) {
  MatchState ms;
  size_t ls;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  InitMatch(&ms, L, s, ls);
  for (const char* src = s + static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.srcEnd; src++) {
    ms.level = 0;
    ms.depth = 0;
    const char* e = Match(&ms, src, p);
    if (e != nullptr) {
      // Without the extra step an empty match would be found again at the same place without end.
      // "a*" on "ba" leaves the offsets 1, 2 and 3, and the last lies beyond the text, so the
      // iteration stops.
      lua_Integer newStart = static_cast<lua_Integer>(e - s);
      if (e == src) {
        newStart++;  // an empty match moves on by one
      }
      lua_pushinteger(L, newStart);
      lua_replace(L, lua_upvalueindex(3));
      return PushCaptures(&ms, src, e);
    }
  }
  return 0;
}

int StrGmatch(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  // Drops extra arguments, so that exactly the text, the pattern and the starting offset are
  // captured as upvalues.
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, GmatchAux, 3, "gmatch_aux");
  return 1;
}

// Expands the replacement string from slot 3: "%0" is the whole match, "%1" to "%9" are captures,
// and '%' before a non-digit yields that character.
void AddString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  size_t l;
  const char* news = lua_tolstring(ms->L, 3, &l);
  for (size_t i = 0; i < l; i++) {
    if (news[i] != kEscape) {
      luaL_addchar(b, news[i]);
    } else {
      i++;  // skip the escape
      if (!std::isdigit(static_cast<Byte>(news[i]))) {
        luaL_addchar(b, news[i]);
      } else if (news[i] == '0') {
        luaL_addlstring(b, s, static_cast<size_t>(e - s));
      } else {
        PushOneCapture(ms, news[i] - '1', s, e);
        luaL_addvalue(b);
      }
    }
  }
}

// A function receives the captures as arguments; a table is indexed with the first capture, or
// with the whole match if there are none. A nil or false result keeps the matched text.
void AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      AddString(ms, b, s, e);
      return;
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      int n = PushCaptures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      PushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      break;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<size_t>(e - s));  // keep the original text
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int StrGsub(lua_State* L) {
  size_t srcl;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checkstring(L, 2);
  int tr = lua_type(L, 3);
  // An empty pattern matches before each character and once at the end, so srcl + 1 is the most
  // replacements possible.
  int maxS = luaL_optint(L, 4, static_cast<int>(srcl + 1));
  bool anchor = (*p == '^');
  if (anchor) {
    p++;
  }
  int n = 0;
  MatchState ms;
  luaL_Buffer b;
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                "string/function/table expected");
  luaL_buffinit(L, &b);
  InitMatch(&ms, L, src, srcl);
  while (n < maxS) {
    ms.level = 0;
    ms.depth = 0;
    const char* e = Match(&ms, src, p);
    if (e != nullptr) {
      n++;
      AddValue(&ms, &b, src, e);
    }
    // After an empty match one character is copied to guarantee progress. Replacing the empty
    // pattern in "abc" with "-" gives "-a-b-c-" and a count of 4.
    if (e != nullptr && e > src) {
      src = e;
    } else if (src < ms.srcEnd) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) {
      break;
    }
  }
  luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);
  return 2;
}

// ---------------------------------------------------------------------------
// format

constexpr char kFlags[] = "-+ #0";
// Enough for one item: with two digits of precision at most, the largest float in "%.99f" needs 39
// digits, a point, 99 decimals and a sign, or 140 characters.
constexpr size_t kMaxItem = 512;
constexpr size_t kMaxFormat = 20;

void AddQuoted(lua_State* L, luaL_Buffer* b, int arg) {
  size_t l;
  const char* s = luaL_checklstring(L, arg, &l);
  luaL_addchar(b, '"');
  while (l-- != 0) {
    switch (*s) {
      case '"':
      case '\\':
      case '\n':
        luaL_addchar(b, '\\');
        luaL_addchar(b, *s);
        break;
      case '\r':
        luaL_addlstring(b, "\\r", 2);
        break;
      case '\0':
        // Three digits are written so that a digit following in the text is not read as part of
        // the escape.
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_addchar(b, *s);
        break;
    }
    s++;
  }
  luaL_addchar(b, '"');
}

// Starts just after the '%', copies the checked specification into form and returns the position
// of the conversion character. For "5.2f" form becomes "%5.2f" and the result points at 'f'.
const char* ScanFormat(lua_State* L, const char* strfrmt, char* form) {
  const char* p = strfrmt;
  // The test for zero is needed because strchr also finds the terminator of kFlags.
  while (*p != '\0' && std::strchr(kFlags, *p) != nullptr) {
    p++;
  }
  if (static_cast<size_t>(p - strfrmt) >= sizeof(kFlags)) {
    luaL_error(L, "invalid format (repeated flags)");
  }
  if (std::isdigit(static_cast<Byte>(*p))) p++;
  if (std::isdigit(static_cast<Byte>(*p))) p++;  // at most two digits of width
  if (*p == '.') {
    p++;
    if (std::isdigit(static_cast<Byte>(*p))) p++;
    if (std::isdigit(static_cast<Byte>(*p))) p++;  // and of precision
  }
  if (std::isdigit(static_cast<Byte>(*p))) {
    luaL_error(L, "invalid format (width or precision too long)");
  }
  *(form++) = '%';
  std::memcpy(form, strfrmt, static_cast<size_t>(p - strfrmt) + 1);
  form += p - strfrmt + 1;
  *form = '\0';
  return p;
}

// Inserts the length before the conversion character: "%5d" becomes "%5lld". form needs room for
// the added characters.
void AddIntLength(char* form, const char* length) {
  size_t l = std::strlen(form);
  char spec = form[l - 1];
  std::strcpy(form + l - 1, length);
  form[l + std::strlen(length) - 1] = spec;
  form[l + std::strlen(length)] = '\0';
}

// Converting NaN or an out-of-range value to an integer is undefined in C++, so those cases are
// settled first: NaN gives 0 and the rest saturate. Other values lose their fraction toward zero.
long long ToFormatInteger(lua_Number n) {
  double d = static_cast<double>(n);
  if (!(d == d)) {
    return 0;
  }
  if (d >= 9.2233720368547758e18) {
    return LLONG_MAX;
  }
  if (d <= -9.2233720368547758e18) {
    return LLONG_MIN;
  }
  return static_cast<long long>(d);
}

int StrFormat(lua_State* L) {
  int top = lua_gettop(L);
  int arg = 1;
  size_t sfl;
  const char* strfrmt = luaL_checklstring(L, arg, &sfl);
  const char* strfrmtEnd = strfrmt + sfl;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (strfrmt < strfrmtEnd) {
    if (*strfrmt != '%') {
      luaL_addchar(&b, *strfrmt++);
    } else if (*++strfrmt == '%') {
      luaL_addchar(&b, *strfrmt++);  // %%
    } else {
      char form[kMaxFormat + 8];
      char buff[kMaxItem];
      if (++arg > top) {
        luaL_argerror(L, arg, "no value");
      }
      strfrmt = ScanFormat(L, strfrmt, form);
      switch (*strfrmt++) {
        case 'c':
          std::snprintf(buff, sizeof buff, form, static_cast<int>(luaL_checknumber(L, arg)));
          break;
        case 'd':
        case 'i':
          AddIntLength(form, "ll");
          std::snprintf(buff, sizeof buff, form, ToFormatInteger(luaL_checknumber(L, arg)));
          break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
          // Goes through the signed conversion, so negative values wrap: -1 with %x prints sixteen
          // f digits.
          AddIntLength(form, "ll");
          std::snprintf(buff, sizeof buff, form,
                        static_cast<unsigned long long>(ToFormatInteger(luaL_checknumber(L, arg))));
          break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
          std::snprintf(buff, sizeof buff, form, static_cast<double>(luaL_checknumber(L, arg)));
          break;
        case 'q':
          AddQuoted(L, &b, arg);
          continue;  // nothing more to add
        case 's': {
          size_t l;
          const char* s = luaL_checklstring(L, arg, &l);
          // Width has at most two digits, so a string of 100 characters or more needs no padding
          // and can skip buff. What remains is shorter than 100 or cut by its precision, and fits.
          if (std::strchr(form, '.') == nullptr && l >= 100) {
            // No precision and a long string: added whole, not formatted.
            lua_pushvalue(L, arg);
            luaL_addvalue(&b);
            continue;
          }
          std::snprintf(buff, sizeof buff, form, s);
          break;
        }
        default:
          return luaL_error(L, "invalid option '%%%c' to 'format'", *(strfrmt - 1));
      }
      luaL_addlstring(&b, buff, std::strlen(buff));
    }
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_Reg kStringFunctions[] = {
    {"byte", StrByte},     {"char", StrChar},       {"find", StrFind}, {"format", StrFormat}, {"gfind", StrGmatch},
    {"gmatch", StrGmatch}, {"gsub", StrGsub},       {"len", StrLen},   {"lower", StrLower},   {"match", StrMatch},
    {"rep", StrRep},       {"reverse", StrReverse}, {"sub", StrSub},   {"upper", StrUpper},   {nullptr, nullptr},
};

}  // namespace

int luaopen_string(lua_State* L) {
  luaL_register(L, "string", kStringFunctions);
  // Strings index the string table through their basic-type metatable.
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "");
  lua_pushvalue(L, -2);
  // The metatable of strings is shared by the whole type, so setting it through one string value
  // serves them all. Its "__index" then leads to the library table, which makes calls such as
  // s:upper() work.
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  return 1;
}
