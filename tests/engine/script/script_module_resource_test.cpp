// Script modules served from a real packed file: "LuaModule" items written
// by the pack writer (source text and scriptc chunks), mounted in an overlay
// node, found by `require` through the resource symbol source; bad module
// records are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/lua_module_type.h"
#include "engine/script/om_lua_value.h"
#include "engine/script/resource_script_symbol_source.h"
#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_host.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/script/test_curve.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"
#include "tools/scriptc/chunk_writer.h"

namespace {

std::vector<std::string> gLog;

// True when another thread can take the resource lock (it is re-entrant, so
// the test's own thread cannot tell).
bool ResourceLockIsFree() {
  bool taken = false;
  std::thread other([&taken] {
    taken = ResourceManager::Get()->TryLock();
    if (taken) ResourceManager::Get()->PlainUnlock();
  });
  other.join();
  return taken;
}
void CollectLog(const char* line) { gLog.push_back(line); }

// One module item: its bytes, and how its record is written.
struct ModuleItem {
  std::string name;
  std::string bytes;
  enum Record { kGood, kNullSlotWithSize, kCountPastArena } record = kGood;
};

std::vector<uint8_t> Compiled(const char* source, const char* chunkName) {
  std::vector<uint8_t> chunk;
  std::string error;
  EXPECT_TRUE(ScriptCompileChunk(source, std::strlen(source), chunkName, ScriptChunkOptions{}, &chunk, &error))
      << error;
  return chunk;
}

class ScriptModuleResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    node_ = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node_, nullptr);
    host_ = ScriptHost::Create();
    ASSERT_NE(host_, nullptr);
    L = host_->State();
    gLog.clear();
    ScriptSetLogSink(&CollectLog);
  }
  void TearDown() override {
    ScriptSetLogSink(nullptr);
    if (host_ != nullptr) host_->Release();
    UnmountOverlay(node_, 0, &overlay_);
    ResourceManager::Get()->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // Writes the items as one packed file (STATIC: a record block and a bytes
  // block per item) and mounts it in slot 0.
  void Mount(const std::vector<ModuleItem>& items) {
    const uint32_t key = ResourceTypeInfo::TypeKey("OMNIX", "LuaModule", "lua", 1);
    auto describe = [&](PackWriter& w) {
      const uint32_t t = w.AddType("OMNIX:LuaModule:lua", key, 1);
      for (const ModuleItem& item : items) w.AddItem(item.name, t);
    };
    // Block definitions name items by the order they were added (the writer
    // maps them to the sorted order).
    auto build = [&](PackWriter& w, PackWriterOutput& out) {
      describe(w);
      PackWriterStream main;
      main.name = "STATIC";
      for (size_t i = 0; i < items.size(); ++i) {
        const ModuleItem& item = items[i];
        const uint32_t recordBlock = static_cast<uint32_t>(main.blocks.size());
        PackWriterBlock record;
        record.bytes.assign(8, 0);
        uint32_t count = static_cast<uint32_t>(item.bytes.size());
        if (item.record == ModuleItem::kCountPastArena) count = 0xFFFFFFF0u;
        std::memcpy(record.bytes.data() + 4, &count, 4);
        if (item.record != ModuleItem::kNullSlotWithSize) record.pointerSlots = {0};
        PackWriterBlock text;
        text.bytes.assign(item.bytes.begin(), item.bytes.end());
        text.alignment = 1;
        main.blocks.push_back(record);
        main.blocks.push_back(text);
        main.blockDefs.push_back({static_cast<uint32_t>(i), recordBlock, 0});
        if (item.record != ModuleItem::kNullSlotWithSize) main.locals.push_back({recordBlock, 0, recordBlock + 1, 0});
      }
      w.AddStream(main);
      std::string error;
      const bool built = w.Build(out, &error);
      EXPECT_TRUE(built) << error;
      return built;
    };
    PackWriter w;
    PackWriterOutput out;
    ASSERT_TRUE(build(w, out));
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/modules"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/modules").c_str()));
    overlay_ = MountOverlay(node_, 0, base.Text());
    ASSERT_NE(overlay_, nullptr);
    ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  }

  // Runs code; its first result through tostring, or "error: " and the
  // message.
  std::string Eval(const std::string& code) {
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, 1, 0);
    std::string result;
    if (status != 0) {
      result = std::string("error: ") + lua_tostring(L, -1);
    } else {
      lua_getglobal(L, "tostring");
      lua_insert(L, -2);
      lua_call(L, 1, 1);
      result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
  }

  test_support::TempFolder temp_{"engine_script_modules_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  ScriptHost* host_ = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptModuleResourceTest, PackedSourceAndChunkModulesDriveANativeClassInACoroutine) {
  // The host holds the type registration the file's type record names.
  const uint32_t key = ResourceTypeInfo::TypeKey("OMNIX", "LuaModule", "lua", 1);
  ASSERT_NE(ResourceTypeInfo::FindByKey(key), nullptr);
  const char* driver =
      "module('motion.driver', package.seeall)\n"
      "local helpers = require('Helpers')\n"
      "local Curve = require('TestCurve')\n"
      "function run(t)\n"
      "  local c = Curve.new(0, 10, 1, 20)\n"
      "  while true do t = coroutine.yield(helpers.twice(c:Evaluate(t))) end\n"
      "end\n";
  const std::vector<uint8_t> chunk = Compiled(driver, "=driver");
  ASSERT_NO_FATAL_FAILURE(Mount({{"helpers", "module('helpers') function twice(x) return 2 * x end"},
                                 {"motion.driver", std::string(chunk.begin(), chunk.end())},
                                 {"broken.text", "local x = = 1"}}));
  ResourceScriptSymbolSource symbols(node_);
  host_->SetSymbolSource(&symbols);
  lua_pushlightuserdata(L, ScriptHost::PackageLoadedKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, &OpenTestCurve);
  lua_setfield(L, -2, "testcurve");
  lua_pop(L, 3);

  omLuaValue module = ScriptRequire(host_, "Motion.Driver");
  ASSERT_TRUE(module.IsTable()) << (gLog.empty() ? "" : gLog.back());
  module.Push(L);
  lua_getfield(L, -1, "run");
  omLuaValue run = omLuaValue::FromStack(L, -1);
  lua_pop(L, 2);
  omLuaValue co = ScriptMakeCoroutine(L, run);
  ASSERT_TRUE(co.IsThread());
  for (float t : {0.5f, 2.0f, -1.0f}) {
    co.Push(L);
    lua_pushnumber(L, t);
    ASSERT_TRUE(ScriptCallOrResume(L, 1, 1));
    const float v = t <= 0 ? 10 : (t >= 1 ? 20 : 10 + 10 * t);
    EXPECT_EQ(lua_tonumber(L, -1), 2 * v) << t;
    lua_pop(L, 1);
  }
  EXPECT_EQ(Eval("return motion.driver._REFCOUNT .. ' ' .. helpers._REFCOUNT"), "1 1");
  // The resource lock was given back after each bind.
  EXPECT_TRUE(ResourceLockIsFree());
  // Source text from the file fails with the module's chunk name.
  EXPECT_EQ(Eval("local ok, e = pcall(require, 'broken.text') return e"),
            "\n\tLoad from resource: Error loading module broken.text: .\\broken\\text.lua:1: "
            "unexpected symbol near '='");
  // Once the file is unmounted its modules are gone; loaded ones stay.
  UnmountOverlay(node_, 0, &overlay_);
  ResourceManager::Get()->ProcessQueue();
  ResourceSystem::ResolvePendingRefs();
  EXPECT_EQ(Eval("local ok, e = pcall(require, 'Other') return e"),
            "module 'other' not found:\n\tLoad from class: Class \"other\" not registered."
            "\n\tLoad from resource: Resource \"other\" not found.");
  EXPECT_EQ(Eval("package.loaded.helpers = nil local ok, e = pcall(require, 'helpers') return e"),
            "module 'helpers' not found:\n\tLoad from class: Class \"helpers\" not registered."
            "\n\tLoad from resource: Resource \"helpers\" not found.");
  EXPECT_EQ(Eval("return require('motion.driver') == motion.driver"), "true");
  host_->SetSymbolSource(nullptr);
}

TEST_F(ScriptModuleResourceTest, BadModuleRecordsAreNotServed) {
  ASSERT_NO_FATAL_FAILURE(Mount({{"good", "return 7"},
                                 {"nullslot", "return 1", ModuleItem::kNullSlotWithSize},
                                 {"toolong", "return 2", ModuleItem::kCountPastArena}}));
  ResourceScriptSymbolSource symbols(node_);
  host_->SetSymbolSource(&symbols);
  EXPECT_EQ(Eval("return require('good')"), "7");
  struct Case {
    const char* name;
    const char* log;
  } cases[] = {
      {"nullslot", "Script module \"nullslot\": the module bytes lie outside the resource arena"},
      {"toolong", "Script module \"toolong\": the module bytes lie outside the resource arena"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    EXPECT_EQ(Eval(std::string("local ok, e = pcall(require, '") + c.name + "') return e"),
              std::string("module '") + c.name + "' not found:\n\tLoad from class: Class \"" + c.name +
                  "\" not registered.\n\tLoad from resource: Resource \"" + c.name + "\" not found.");
    EXPECT_EQ(gLog, std::vector<std::string>{c.log});
  }
  EXPECT_TRUE(ResourceLockIsFree());
  host_->SetSymbolSource(nullptr);
}

}  // namespace
