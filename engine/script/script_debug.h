// lua_Debug: the debug record of the C API (activation information for
// hooks, error messages and lua_getinfo). short_src holds 160 characters;
// `functype` is written only by lua_getinfo's option 'F'. Plain data; filled
// by the thread running the state.
#pragma once

constexpr int kScriptIdSize = 160;

struct lua_Debug {
  int event;
  const char* name;               // (n)
  const char* namewhat;           // (n) "global", "local", "field", "method", "upvalue" or ""
  const char* what;               // (S) "Lua", "C", "main", "tail"
  const char* source;             // (S)
  int currentline;                // (l)
  int nups;                       // (u)
  int linedefined;                // (S)
  int lastlinedefined;            // (S)
  char short_src[kScriptIdSize];  // (S)
  int functype;                   // (F) 8 when a function was found, else 0
  int i_ci;                       // private: the active call record
};
