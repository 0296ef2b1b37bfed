/*
 * Exposes the C math library to scripts as the "math" table. Arguments are read through Arg as
 * doubles and results mostly go back through PushDouble, so rounding to the script's number type
 * happens once, at the end. The random functions share the C library's generator, whose state
 * belongs to the process and not to one script state. luaopen_math adds the constants to the
 * registered table.
 */
#include <cmath>
#include <cstdlib>

#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

// Each function computes in double and rounds to float.
void PushDouble(lua_State* L, double d) { lua_pushnumber(L, static_cast<lua_Number>(d)); }
// Raises an argument error when slot n holds nothing convertible to a number, so the callers need
// no checks of their own.
double Arg(lua_State* L, int n) { return static_cast<double>(luaL_checknumber(L, n)); }

int MathAbs(lua_State* L) {
  PushDouble(L, std::fabs(Arg(L, 1)));
  return 1;
}
int MathSin(lua_State* L) {
  PushDouble(L, std::sin(Arg(L, 1)));
  return 1;
}
int MathSinh(lua_State* L) {
  PushDouble(L, std::sinh(Arg(L, 1)));
  return 1;
}
int MathCos(lua_State* L) {
  PushDouble(L, std::cos(Arg(L, 1)));
  return 1;
}
int MathCosh(lua_State* L) {
  PushDouble(L, std::cosh(Arg(L, 1)));
  return 1;
}
int MathTan(lua_State* L) {
  PushDouble(L, std::tan(Arg(L, 1)));
  return 1;
}
int MathTanh(lua_State* L) {
  PushDouble(L, std::tanh(Arg(L, 1)));
  return 1;
}
int MathAsin(lua_State* L) {
  PushDouble(L, std::asin(Arg(L, 1)));
  return 1;
}
int MathAcos(lua_State* L) {
  PushDouble(L, std::acos(Arg(L, 1)));
  return 1;
}
int MathAtan(lua_State* L) {
  PushDouble(L, std::atan(Arg(L, 1)));
  return 1;
}
int MathAtan2(lua_State* L) {
  PushDouble(L, std::atan2(Arg(L, 1), Arg(L, 2)));
  return 1;
}
int MathCeil(lua_State* L) {
  PushDouble(L, std::ceil(Arg(L, 1)));
  return 1;
}
int MathFloor(lua_State* L) {
  PushDouble(L, std::floor(Arg(L, 1)));
  return 1;
}
// The result takes the sign of the dividend: fmod(-7, 3) is -1.
int MathFmod(lua_State* L) {
  PushDouble(L, std::fmod(Arg(L, 1), Arg(L, 2)));
  return 1;
}
int MathSqrt(lua_State* L) {
  PushDouble(L, std::sqrt(Arg(L, 1)));
  return 1;
}
int MathPow(lua_State* L) {
  PushDouble(L, std::pow(Arg(L, 1), Arg(L, 2)));
  return 1;
}
int MathLog(lua_State* L) {
  PushDouble(L, std::log(Arg(L, 1)));
  return 1;
}
int MathLog10(lua_State* L) {
  PushDouble(L, std::log10(Arg(L, 1)));
  return 1;
}
int MathExp(lua_State* L) {
  PushDouble(L, std::exp(Arg(L, 1)));
  return 1;
}
int MathDeg(lua_State* L) {
  PushDouble(L, Arg(L, 1) / kRadiansPerDegree);
  return 1;
}
int MathRad(lua_State* L) {
  PushDouble(L, Arg(L, 1) * kRadiansPerDegree);
  return 1;
}

// Both parts keep the argument's sign: -3.5 gives -3 and -0.5.
int MathModf(lua_State* L) {
  double ip;
  double fp = std::modf(Arg(L, 1), &ip);
  PushDouble(L, ip);
  PushDouble(L, fp);
  return 2;
}

// Splits x into a fraction and a power of two: 8 gives 0.5 and 4, and MathLdexp turns those back
// into 8.
int MathFrexp(lua_State* L) {
  int e;
  PushDouble(L, std::frexp(Arg(L, 1), &e));
  lua_pushinteger(L, e);
  return 2;
}

int MathLdexp(lua_State* L) {
  PushDouble(L, std::ldexp(Arg(L, 1), luaL_checkint(L, 2)));
  return 1;
}

// At least one argument is required. Comparisons with NaN are false, so a NaN in first place stays
// as the result and a later one is passed over; MathMax behaves the same way.
int MathMin(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number dmin = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d < dmin) {
      dmin = d;
    }
  }
  lua_pushnumber(L, dmin);
  return 1;
}

int MathMax(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number dmax = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d > dmax) {
      dmax = d;
    }
  }
  lua_pushnumber(L, dmax);
  return 1;
}

int MathRandom(lua_State* L) {
  // The remainder is at most 32766, so r stays below 1. The integer forms need this to keep the
  // upper bound from being exceeded.
  lua_Number r = static_cast<lua_Number>(std::rand() % 32767) / static_cast<lua_Number>(32767);
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      // For u = 6 the smallest r gives 0 + 1 = 1 and the largest gives 5 + 1 = 6.
      lua_pushnumber(L, std::floor(r * static_cast<lua_Number>(u)) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(L, 1);
      int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // The width is computed in double because u - l + 1 may not fit an int. For 10 to 20 it is
      // 11: r = 0 gives 10, and the largest r gives 10 + 10 = 20.
      lua_pushnumber(
          L, static_cast<lua_Number>(std::floor(static_cast<double>(r) * (static_cast<double>(u) - l + 1)) + l));
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

// Reseeding affects all users of std::rand in the process; the same seed repeats the same
// sequence.
int MathRandomSeed(lua_State* L) {
  std::srand(static_cast<unsigned>(luaL_checkint(L, 1)));
  return 0;
}

const luaL_Reg kMathFunctions[] = {
    {"abs", MathAbs},
    {"acos", MathAcos},
    {"asin", MathAsin},
    {"atan2", MathAtan2},
    {"atan", MathAtan},
    {"ceil", MathCeil},
    {"cosh", MathCosh},
    {"cos", MathCos},
    {"deg", MathDeg},
    {"exp", MathExp},
    {"floor", MathFloor},
    {"fmod", MathFmod},
    {"frexp", MathFrexp},
    {"ldexp", MathLdexp},
    {"log10", MathLog10},
    {"log", MathLog},
    {"max", MathMax},
    {"min", MathMin},
    {"modf", MathModf},
    {"pow", MathPow},
    {"rad", MathRad},
    {"random", MathRandom},
    {"randomseed", MathRandomSeed},
    {"sinh", MathSinh},
    {"sin", MathSin},
    {"sqrt", MathSqrt},
    {"tanh", MathTanh},
    {"tan", MathTan},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_math(lua_State* L) {
  luaL_register(L, "math", kMathFunctions);
  lua_pushnumber(L, static_cast<lua_Number>(kPi));
  lua_setfield(L, -2, "pi");
  // Infinity, larger than any finite number, so it can serve as the starting value of a minimum
  // search.
  lua_pushnumber(L, HUGE_VALF);
  lua_setfield(L, -2, "huge");
  return 1;
}
