// Script interpreter against the reference interpreter on the same scripts:
// calls, float loops, tables, strings, methods, closures, coroutines and
// allocation churn; compiling 1 MB of generated source; and vector products
// against the same loop on plain numbers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "benchmarks/script_peer/script_benchmark_peer.h"
#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"

namespace {

// Runs one table of script sources through two interpreters, and compares their compilers on one
// generated source. A script is loaded once into a fresh state, where it defines a global function
// named bench, and the timed loop then just calls that function. The interpreter under test is
// driven through the usual Lua C API, the reference one through the Peer functions with an opaque
// state pointer. The last pair of benchmarks uses the first interpreter alone.
struct Script {
  const char* name;
  const char* code;
};

// Every entry must define a global bench that takes no arguments, and its position is the
// benchmark's argument. Some loads are less plain than they look: fib(20) makes 21,891 calls,
// hash_table writes 5000 times to 1000 distinct keys, and coroutine_switches resumes exactly as
// often as the coroutine yields, so it never resumes a finished one.
const Script kScripts[] = {
    {"recursive_calls",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "function bench() fib(20) end"},
    {"float_loop", "function bench() local s = 0 for i = 1, 100000 do s = s + i * 0.5 - s / 3 end return s end"},
    {"array_table",
     "function bench() local t = {} for i = 1, 20000 do t[i] = i end local s = 0 "
     "for i = 1, #t do s = s + t[i] end return s end"},
    {"hash_table",
     "function bench() local t = {} for i = 1, 5000 do t['k' .. (i % 1000)] = i end local n = 0 "
     "for k, v in next, t do n = n + v end return n end"},
    {"string_building",
     "function bench() local parts = {} for i = 1, 2000 do parts[#parts + 1] = 'item' .. i end "
     "local s = table.concat(parts, ',') return (string.gsub(s, '(%d+)', '<%1>')) end"},
    {"method_calls",
     "local C = {} C.__index = C function C:add(n) self.v = self.v + n return self end\n"
     "function bench() local o = setmetatable({v = 0}, C) for i = 1, 20000 do o:add(1) end end"},
    {"closures",
     "function bench() local s = 0 for i = 1, 10000 do local f = function() return i end s = s + f() end "
     "return s end"},
    {"coroutine_switches",
     "function bench() local co = coroutine.wrap(function() for i = 1, 10000 do "
     "coroutine.yield(i) end end) for i = 1, 10000 do co() end end"},
    {"allocation_churn", "function bench() for i = 1, 10000 do local t = {i, i + 1, x = i} end end"},
};

void* Alloc(lua_State*, void*, void* block, size_t, size_t newSize) {
  // Lua asks for a free by passing size 0 and expects null back. That case is split off because
  // realloc with size 0 varies between C libraries. A null block needs no special case, as realloc
  // then allocates.
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, newSize);
}

lua_State* OurStateWithScript(const char* code) {
  lua_State* L = lua_newstate(Alloc, nullptr);
  // Just these four libraries are opened, so the coroutine functions and the fv3 vectors that the
  // scripts use have to come from them.
  for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  if (luaL_dostring(L, code) != 0) {
    // On failure the state is closed here and null is returned; otherwise the caller owns the
    // state and must close it.
    lua_close(L);
    return nullptr;
  }
  return L;
}

void BM_Ours(benchmark::State& state) {
  const Script& script = kScripts[state.range(0)];
  state.SetLabel(script.name);
  lua_State* L = OurStateWithScript(script.code);
  if (L == nullptr) {
    state.SkipWithError("script failed");
    return;
  }
  for (auto _ : state) {
    lua_getglobal(L, "bench");
    // The call is unprotected, so an error raised in bench would go to Lua's panic handling
    // instead of returning here.
    lua_call(L, 0, 0);
  }
  lua_close(L);
}

void BM_Reference(benchmark::State& state) {
  const Script& script = kScripts[state.range(0)];
  state.SetLabel(script.name);
  void* L = PeerStateWithScript(script.code);
  if (L == nullptr) {
    state.SkipWithError("script failed");
    return;
  }
  for (auto _ : state) {
    PeerCallBench(L);
  }
  PeerClose(L);
}

constexpr int kScriptCount = static_cast<int>(sizeof(kScripts) / sizeof(kScripts[0]));
// DenseRange includes both ends, so nine scripts give the arguments 0 to 8, and a new table entry
// is picked up without a change here.
BENCHMARK(BM_Ours)->DenseRange(0, kScriptCount - 1);
BENCHMARK(BM_Reference)->DenseRange(0, kScriptCount - 1);

// About 1 MB of functions, locals, tables, arithmetic and control flow.
const std::string& GeneratedSource() {
  static const std::string source = [] {
    std::string s;
    // Adds whole functions until the text reaches 1 MiB, so it ends slightly above that and
    // remains valid source. The number in each name, constant and string keeps the functions
    // distinct. They are compiled but not run, so the loop behind the two returns does no harm.
    for (int i = 0; s.size() < (1u << 20); i++) {
      std::string n = std::to_string(i);
      s += "function f" + n + "(a, b)\n  local t = {x = a, y = b, " + n + "}\n";
      s += "  if a > b then return t.x * 2 + " + n + " else return t.y - a / 3 end\n";
      s += "  for i = 1, 10 do t[i] = i * a end\n  return #t, 'text " + n + "'\nend\n";
    }
    return s;
  }();
  return source;
}

void BM_CompileOurs(benchmark::State& state) {
  const std::string& source = GeneratedSource();
  lua_State* L = lua_newstate(Alloc, nullptr);
  for (auto _ : state) {
    if (luaL_loadbuffer(L, source.data(), source.size(), "=bench") != 0) {
      // The error message is on top of the stack after a failed load. SkipWithError does not leave
      // the loop by itself, hence the break.
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
    // A full collection drops the chunk just popped, so garbage does not build up from one compile
    // to the next. Its cost is part of the measured time.
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
  lua_close(L);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_CompileReference(benchmark::State& state) {
  const std::string& source = GeneratedSource();
  for (auto _ : state) {
    if (!PeerCompile(source.data(), source.size())) {
      state.SkipWithError("compile failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

BENCHMARK(BM_CompileOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileReference)->Unit(benchmark::kMillisecond);

// Vector products against one number multiply-add per operation.
void BM_VectorProducts(benchmark::State& state) {
  // Each pass makes one dot product (0.5 + 0.5 + 6 = 7) and one cross product.
  // BM_NumberMultiplyAdd keeps the same loop count and the same two statements with plain numbers,
  // so the difference is the price of the vector operations.
  lua_State* L = OurStateWithScript(
      "function bench() local a, b = fv3(1, 2, 3), fv3(0.5, 0.25, 2) local s = 0 "
      "for i = 1, 100000 do s = s + fv3_dot(a, b) local c = fv3_cross(a, b) end return s end");
  for (auto _ : state) {
    lua_getglobal(L, "bench");
    lua_call(L, 0, 0);
  }
  lua_close(L);
}

void BM_NumberMultiplyAdd(benchmark::State& state) {
  lua_State* L = OurStateWithScript(
      "function bench() local a, b = 1.5, 0.5 local s = 0 "
      "for i = 1, 100000 do s = s + a * b local c = a * b + s end return s end");
  for (auto _ : state) {
    lua_getglobal(L, "bench");
    lua_call(L, 0, 0);
  }
  lua_close(L);
}

BENCHMARK(BM_VectorProducts);
BENCHMARK(BM_NumberMultiplyAdd);

}  // namespace
