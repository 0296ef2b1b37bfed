// A resource root in a temporary folder with item overlays compiled from
// object sources, the resource system up, the item types registered and a
// telemetry recorder; helpers write overlays and run loads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace items_test {

// An item's words 0-2: data folder (or null), dependency names and count.
inline std::string Item(const std::string& name, const char* folder, const std::vector<std::string>& dependencies = {},
                        const std::string& more = "") {
  std::string s = "<Item name=\"" + name + "\">";
  s += folder != nullptr ? "<Text>" + std::string(folder) + "</Text>" : "<Null/>";
  if (dependencies.empty()) {
    s += "<Null/>";
  } else {
    s += "<Block>";
    for (const std::string& d : dependencies) s += "<Text>" + d + "</Text>";
    s += "</Block>";
  }
  s += "<U32>" + std::to_string(dependencies.size()) + "</U32>" + more + "</Item>";
  return s;
}

// A fitting record whose word 8 is the class text (or null).
inline std::string Fitting(const std::string& item, const char* classText) {
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  for (int i = 0; i < 8; ++i) s += "<U32>" + std::to_string(i) + "</U32>";
  s += classText != nullptr ? "<Text>" + std::string(classText) + "</Text>" : "<Null/>";
  return s + "</Fittable>";
}

inline std::string Pack(const std::string& body) { return "<ObjectPack>" + body + "</ObjectPack>"; }

class RecordingTelemetry final : public oWeb::ITelemetry {
 public:
  virtual ~RecordingTelemetry() = default;
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back({std::to_string(code), data.Text()});
  }
  void PostEvent(const oStringA& name, const oStringA& data) override { events.push_back({name.Text(), data.Text()}); }
  std::vector<std::pair<std::string, std::string>> events;
};

class ItemWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    NormalisePath(root_, oStringA(temp_.Path().c_str()));
  }
  void TearDown() override {
    if (database_ != nullptr) {
      // Asked again while units unload, as the readiness framework asks.
      bool done = false;
      for (int ask = 0; ask < 8 && !done; ++ask) done = database_->TearDown(nullptr);
      EXPECT_TRUE(done);
      database_.reset();
    }
    ResourceManager::Get()->ProcessQueue();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // Compiles an object source to root/relative + ".ovl".
  void WritePack(const std::string& relative, const std::string& source) {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    const std::string base = temp_.Path() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    ASSERT_TRUE(out.WriteFiles(base));
  }
  // A file that is not a packed file.
  void WriteJunk(const std::string& relative) {
    const std::string path = temp_.Path() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "not a packed file";
  }
  // An item's data overlay "Win32/Items/<folder>/Data.ovl".
  void WriteItemData(const std::string& folder) {
    WritePack("Win32/Items/" + folder + "/Data", "<ObjectPack><Prototype name=\"" + folder + "Look\"/></ObjectPack>");
  }

  // Opens the overlays and builds the database; asserts it is ready.
  void Build(const char* shared = nullptr) {
    database_ = std::make_unique<ItemDatabase>(root_, shared);
    database_->Manager().SetTelemetry(&telemetry_);
    database_->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(database_->BuildDatabase(nullptr));
  }
  // Frames: the resource queue and the database's pass.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
  }

  test_support::TempFolder temp_{"game_items_"};
  oStringA root_;
  RecordingTelemetry telemetry_;
  std::unique_ptr<ItemDatabase> database_;
};

}  // namespace items_test
