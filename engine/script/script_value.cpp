/*
 * Holds the type names in tag order and compares two values by tag, then by the payload part that
 * tag uses.
 */
#include "engine/script/script_value.h"

const char* const kScriptTypeNames[13] = {
    "nil",   "boolean",  "userdata", "number", "vector2", "vector3", "string",
    "table", "function", "userdata", "thread", "proto",   "upval",
};

bool ScriptRawEqual(const ScriptValue& a, const ScriptValue& b) {
  if (a.tag != b.tag) {
    return false;
  }
  switch (a.tag) {
    case kScriptTagNil:
      return true;
    case kScriptTagNumber:
      return a.v[0] == b.v[0];
    case kScriptTagVector2:
      return a.v[0] == b.v[0] && a.v[1] == b.v[1];
    case kScriptTagVector3:
      return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
    case kScriptTagBoolean:
      // SetBoolean writes only the first word, so the others may hold old data.
      return a.words[0] == b.words[0];
    default:
      return a.Pointer() == b.Pointer();
  }
}
