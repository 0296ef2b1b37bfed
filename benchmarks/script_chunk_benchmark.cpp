// Precompiled chunks and value references: loading (with its checks) a
// chunk of generated source against the reference interpreter loading its
// own compiler's chunk of the same source, and against compiling that
// source; copying and releasing a value handle against std::shared_ptr.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "benchmarks/script_peer/script_benchmark_peer.h"
#include "engine/script/om_lua_value.h"
#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_host.h"
#include "tools/scriptc/chunk_writer.h"

namespace {

// About 60 KB of functions with loops, tables, strings, closures and vectors.
const std::string& Source() {
  static const std::string source = [] {
    std::string s = "local M = {}\n";
    for (int i = 0; i < 300; ++i) {
      std::string n = std::to_string(i);
      // Each pass writes a different function: for i = 7 it is M.f7, whose table holds 'name7' and
      // x = 7.5, so names and constants differ across the 300.
      s += "function M.f" + n +
           "(a, b, ...)\n"
           "  local t = {a, b, 'name" +
           n + "', x = " + n +
           ".5}\n"
           "  for i = 1, #t do if t[i] == b then return i, ... end end\n"
           "  local g = function(c) return c .. 'x' .. a end\n"
           "  return g(tostring(a)), t.x * 2\n"
           "end\n";
    }
    s += "return M\n";
    return s;
  }();
  return source;
}

void BM_LoadChunkOurs(benchmark::State& state) {
  std::vector<uint8_t> chunk;
  std::string error;
  if (!ScriptCompileChunk(Source().data(), Source().size(), "=bench", ScriptChunkOptions{true}, &chunk, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    // Loads the chunk but does not run it. On failure the error message is the value on top of the
    // stack, so the state has to stay open until SkipWithError has read it.
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=bench") != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // Drops the loaded function; without this every iteration would leave one more value on the
    // stack.
    lua_pop(L, 1);
  }
  // Bytes of compiled chunk, not of source. The two compilers' chunks may differ in size, so their
  // rates need not rank as their times do.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
  lua_close(L);
}

void BM_LoadChunkReference(benchmark::State& state) {
  std::string chunk = PeerChunkOf(Source().data(), Source().size());
  void* L = PeerNewState();
  for (auto _ : state) {
    if (!PeerLoad(L, chunk.data(), chunk.size())) {
      state.SkipWithError("reference load failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
  PeerClose(L);
}

void BM_CompileSourceOurs(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, Source().data(), Source().size(), "=bench") != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
}

BENCHMARK(BM_LoadChunkOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadChunkReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileSourceOurs)->Unit(benchmark::kMicrosecond);

void BM_HandleCopyRelease(benchmark::State& state) {
  ScriptHost* host = ScriptHost::Create();
  lua_State* L = host->State();
  lua_newtable(L);
  omLuaValue held = omLuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  for (auto _ : state) {
    // Made and destroyed within the pass, so each iteration is one copy and one release, while
    // held keeps its own handle throughout.
    omLuaValue copy(held);
    benchmark::DoNotOptimize(copy);
  }
  // Emptied before the host is released, since held itself lives until the function returns.
  held = omLuaValue();
  host->Release();
}

void BM_SharedPtrCopyRelease(benchmark::State& state) {
  auto held = std::make_shared<int>(1);
  for (auto _ : state) {
    // The count goes from 1 to 2 and back, never to 0, so no iteration frees the int.
    std::shared_ptr<int> copy(held);
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_HandleCopyRelease);
BENCHMARK(BM_SharedPtrCopyRelease);

}  // namespace
