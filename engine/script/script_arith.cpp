#include "engine/script/script_arith.h"

#include <cmath>
#include <cstring>

#include "engine/script/script_number.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_string.h"

namespace {

float FlipSign(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  u ^= 0x80000000u;
  std::memcpy(&f, &u, sizeof u);
  return f;
}

float NumberArith(int op, float a, float b) {
  switch (op) {
    case kOpAdd:
      return a + b;
    case kOpSub:
      return a - b;
    case kOpMul:
      return a * b;
    case kOpDiv:
      return a / b;
    case kOpMod: {
      double x = a;
      double y = b;
      return static_cast<float>(x - std::floor(x / y) * y);
    }
    case kOpPow:
      return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
    default:
      return FlipSign(a);
  }
}

void Scale(const ScriptValue& v, float factor, ScriptValue* out) {
  *out = v;
  out->v[0] = v.v[0] * factor;
  out->v[1] = v.v[1] * factor;
  if (v.tag == kScriptTagVector3) {
    out->v[2] = v.v[2] * factor;
  }
}

}  // namespace

bool ScriptToNumber(const ScriptValue& v, ScriptValue* out) {
  if (v.tag == kScriptTagNumber) {
    *out = v;
    return true;
  }
  if (v.tag == kScriptTagString) {
    float n;
    if (ScriptTextToNumber(static_cast<ScriptString*>(v.Object())->Text(), &n)) {
      out->SetNumber(n);
      return true;
    }
  }
  return false;
}

bool ScriptArith(int op, const ScriptValue& b, const ScriptValue& c, ScriptValue* out) {
  if (op == kOpUnm) {
    if (b.tag == kScriptTagNumber) {
      out->SetNumber(FlipSign(b.v[0]));
      return true;
    }
    if (b.IsVector()) {
      *out = b;
      out->v[0] = FlipSign(b.v[0]);
      out->v[1] = FlipSign(b.v[1]);
      if (b.tag == kScriptTagVector3) {
        out->v[2] = FlipSign(b.v[2]);
      }
      return true;
    }
    return false;
  }
  if (b.tag == kScriptTagNumber && c.tag == kScriptTagNumber) {
    out->SetNumber(NumberArith(op, b.v[0], c.v[0]));
    return true;
  }
  bool sameVectors = b.IsVector() && b.tag == c.tag;
  bool three = b.tag == kScriptTagVector3;
  switch (op) {
    case kOpAdd:
    case kOpSub:
      if (sameVectors) {
        *out = b;
        if (op == kOpAdd) {
          out->v[0] = b.v[0] + c.v[0];
          out->v[1] = b.v[1] + c.v[1];
          if (three) out->v[2] = b.v[2] + c.v[2];
        } else {
          out->v[0] = b.v[0] - c.v[0];
          out->v[1] = b.v[1] - c.v[1];
          if (three) out->v[2] = b.v[2] - c.v[2];
        }
        return true;
      }
      return false;
    case kOpMul:
      if (b.tag == kScriptTagNumber && c.IsVector()) {
        Scale(c, b.v[0], out);
        return true;
      }
      if (b.IsVector() && c.tag == kScriptTagNumber) {
        Scale(b, c.v[0], out);
        return true;
      }
      if (sameVectors) {
        float dot = b.v[0] * c.v[0] + b.v[1] * c.v[1];
        if (three) {
          dot = dot + b.v[2] * c.v[2];
        }
        out->SetNumber(dot);
        return true;
      }
      return false;
    case kOpDiv:
      if (b.IsVector() && c.tag == kScriptTagNumber) {
        Scale(b, 1.0f / c.v[0], out);
        return true;
      }
      return false;
    case kOpPow:
      if (sameVectors && three) {
        out->SetVector3(b.v[1] * c.v[2] - b.v[2] * c.v[1], b.v[2] * c.v[0] - b.v[0] * c.v[2],
                        b.v[0] * c.v[1] - b.v[1] * c.v[0]);
        return true;
      }
      return false;
    default:
      return false;
  }
}
