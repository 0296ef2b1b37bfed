// "MaterialParameter" resources through the object writer, the package a
// binding provider loads and the reading rules: the first field of a name
// wins, bools read as 0 or 1, vector3 gets w = 0; and the records the
// checks refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/material_parameter_resource.h"
#include "engine/modelparts/modelparts_log.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

// Takes material parameters from XML text through the pack compiler, files on disk and a provider,
// then reads the values back. The fixture starts the symbol table, file system and resource system
// in that order and stops them in reverse, with the provider gone first. A test writes the
// package, loads it, and only then looks resources up. The record test needs no package: it lays
// out bytes in an arena block, runs the check, and reads the fields only when the check accepts
// them.
class ParameterPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // WritePackage puts its files in the Win32 folder below this same root, so the relative
    // package path leads to them.
    ResourceManager::Get()->rootFolder = root;
    MaterialParameterModule::Register();
    TakeModelPartsLogLines();
  }
  void TearDown() override {
    // The provider has to go while the queue, the module and the resource system are still up. The
    // queue turn comes after it and before the module is unregistered.
    provider_.reset();
    ResourceManager::Get()->ProcessQueue();
    MaterialParameterModule::Unregister();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  void WritePackage(const std::string& name, const std::string& body) {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack("<ObjectPack>" + body + "</ObjectPack>", out, &error)) << error;
    std::filesystem::create_directories(temp_.Path() + "/Win32");
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Win32/" + name));
  }
  // Loads the package and waits for its overlay (a bounded number of
  // queue turns as a hang guard).
  void Load(const char* name) {
    provider_ = std::make_unique<MaterialBindingProvider>();
    // A failed ASSERT leaves only this helper, so the caller wraps Load in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(provider_->LoadPackage(name));
    ASSERT_NE(provider_->PackageEntry(), nullptr);
    // State 1 counts as still loading and any other state ends the wait. The loop does not judge
    // the outcome; the test itself asks for state 2, so running out of turns fails there.
    for (int turn = 0; turn < 1000 && provider_->PackageEntry()->GetLoadState() == 1; ++turn) {
      ResourceManager::Get()->ProcessQueue();
    }
  }
  // The cast is unchecked and relies on the provider handing out this resource type. A null result
  // stays null.
  const MaterialParameterResource* Find(const char* name) {
    return static_cast<const MaterialParameterResource*>(provider_->FindMaterialParameter(name));
  }

  test_support::TempFolder temp_{"mparam_"};
  std::unique_ptr<MaterialBindingProvider> provider_;
};

TEST_F(ParameterPackageTest, ThePackageLoadsThroughTheDoubledSeparatorAndItsFieldsReadByTheRules) {
  EXPECT_EQ(MaterialBindingProvider::PackagePath("StandIn"), "Win32//StandIn");
  WritePackage("StandIn",
               "<MaterialParameter name=\"HullPaint\">"
               "<Param name=\"pTint\" type=\"vector3\" value=\"1 0.5 0.25\"/>"
               "<Param name=\"pTint\" type=\"vector3\" value=\"9 9 9\"/>"
               "<Param name=\"pLit\" type=\"bool\" value=\"7\"/>"
               "<Param name=\"pOff\" type=\"bool\" value=\"0\"/>"
               "<Param name=\"pWear\" type=\"float\" value=\"0.3\"/>"
               "<Param name=\"pId\" type=\"int\" value=\"-4\"/>"
               "<Param name=\"pUv\" type=\"vector2\" value=\"2 3\"/>"
               "<Param name=\"pLabel\" type=\"text\" value=\"\"/>"
               "</MaterialParameter>");
  ASSERT_NO_FATAL_FAILURE(Load("StandIn"));
  EXPECT_EQ(provider_->PackageEntry()->GetLoadState(), 2);
  const MaterialParameterResource* r = Find("HullPaint");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Find("NoSuchParameter"), nullptr);
  const MaterialParamValues& v = r->values;
  ASSERT_EQ(v.Count(MaterialParamKind::kVectorB), 1u);  // the first pTint wins
  // The lookup is spelled in lower case on purpose: names match without regard to case.
  const auto* tint = v.FindByName<MaterialParamKind::kVectorB>("ptint");
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->value.v[0], 1.0f);
  EXPECT_EQ(tint->value.v[2], 0.25f);
  EXPECT_EQ(tint->value.v[3], 0.0f);
  EXPECT_EQ(v.FindByName<MaterialParamKind::kBool>("pLit")->value, 1u);
  EXPECT_EQ(v.FindByName<MaterialParamKind::kBool>("pOff")->value, 0u);
  // 0.3 has no exact binary form, so this one is compared with a tolerance, while 0.5, 0.25 and
  // the whole numbers compare exactly.
  EXPECT_FLOAT_EQ(v.FindByName<MaterialParamKind::kFloat>("pWear")->value, 0.3f);
  EXPECT_EQ(v.FindByName<MaterialParamKind::kInt>("pId")->value, -4);
  const auto* uv = v.FindByName<MaterialParamKind::kVectorC>("pUv");
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->value.v[1], 3.0f);
  // A vector2 fills the first two components and the third reads as 0.
  EXPECT_EQ(uv->value.v[2], 0.0f);
  // The text field is a kind no reader takes.
  EXPECT_EQ(v.Count(MaterialParamKind::kReference), 0u);
  // From here on r and v must not be used, because they refer to a resource of the released
  // package.
  provider_->ReleasePackage();
  EXPECT_EQ(provider_->PackageEntry(), nullptr);
  EXPECT_EQ(Find("HullPaint"), nullptr);
}

// A record laid out by hand in the arena: count, fields, a name and a
// value, then a case's damage.
TEST(MaterialParameterRecordTest, RecordsThatReachOutsideTheirBlockAreRefused) {
  ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
  oSymbolTable::Acquire();
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(64, 16));
  // The record stores arena offsets instead of pointers, so every position in the case table has
  // this base added.
  const uint32_t base = arena->OffsetOf(block);
  // Positions count from the block's start: record at 0, one 12-byte field at 8, name at 20, value
  // at 28. Five fields would need 8 + 5 * 12 = 68 bytes of the 64, and a 64-byte matrix at 28
  // would end at 92. A null reason marks the case that must pass.
  struct Case {
    const char* what;
    uint32_t count, fieldsAt, type, nameAt, valueAt;
    const char* reason;
  } cases[] = {
      {"sound", 1, 8, 4, 20, 28, nullptr},
      {"fields past the end", 5, 8, 4, 20, 28, "5 fields do not fit"},
      {"unknown type", 1, 8, 9, 20, 28, "has type 9"},
      {"name outside", 1, 8, 4, 64, 28, "name outside"},
      {"value past the end", 1, 8, 0, 20, 28, "value outside"},  // a matrix needs 64 bytes
      {"unterminated name", 1, 8, 4, 60, 28, "unterminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one block, so the damage of the one before has to be wiped first.
    std::memset(block, 0, 64);
    const uint32_t record[2] = {c.count, base + c.fieldsAt};
    std::memcpy(block, record, 8);
    const uint32_t field[3] = {base + c.nameAt, c.type, base + c.valueAt};
    std::memcpy(block + c.fieldsAt, field, 12);
    // Six bytes include the terminating zero, which the name check looks for.
    std::memcpy(block + 20, "pWear", 6);
    const float value = 0.5f;
    std::memcpy(block + 28, &value, 4);
    // Bytes 60 to 63 all become 'x', so the name reaches the block's end without a zero.
    if (c.nameAt == 60) std::memset(block + 60, 'x', 4);
    std::string error;
    const bool ok = CheckMaterialParameterRecord(base, base, 64, &error);
    if (c.reason == nullptr) {
      EXPECT_TRUE(ok) << error;
      MaterialParamValues values;
      // The reader follows the stored offsets, so it runs only on a record that has passed the
      // check.
      EXPECT_EQ(ReadMaterialParameterFields(*reinterpret_cast<const MaterialParameterRecord*>(block), &values), 1u);
      values.Clear();
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
}

}  // namespace
