#include "tools/bodytextures/system_textures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "galaxy/bodytextures/body_texture_services.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/bodytextures/noise_dump.h"

namespace system_textures_test {
namespace {

TEST(SystemArguments, TheSystemFormAndItsErrors) {
  const struct {
    std::vector<const char*> args;
    bool ok;
    // Compared in full, so a successful parse must leave the error text empty.
    const char* error;
  } cases[] = {
      {{"x", "--system", "Sol", "--out", "/tmp/o"}, true, ""},
      {{"x", "--system", "Sol", "--body", "Earth", "--size", "64", "--out", "/tmp/o"}, true, ""},
      {{"x", "--system", "Sol"}, false, "--out is required"},
      {{"x", "--system", "Sol", "--size", "0", "--out", "o"}, false, "--size: not a size from 1 to 4096: 0"},
      {{"x", "--system", "Sol", "--size", "5000", "--out", "o"}, false, "--size: not a size from 1 to 4096: 5000"},
      {{"x", "--system", "Sol", "--seed", "1", "--out", "o"}, false, "unknown argument: --seed"},
      {{"x", "--system"}, false, "--system needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    // The mode is recognised even for lists the parser then rejects, such as a bare "--system"
    // with no value.
    EXPECT_TRUE(bodytexdump::IsSystemMode(static_cast<int>(c.args.size()), c.args.data()));
    bodytexdump::SystemOptions options;
    std::string error;
    EXPECT_EQ(bodytexdump::ParseSystemArguments(static_cast<int>(c.args.size()), c.args.data(), &options, &error),
              c.ok);
    EXPECT_EQ(error, c.error);
  }
  const char* noise[] = {"x", "--noise", "DefaultSurface", "--out", "o"};
  EXPECT_FALSE(bodytexdump::IsSystemMode(5, noise));
}

class SystemTextures : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body.
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    options.galaxySource = STANDIN_GALAXY_SOURCE;
    options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
    options.celestialSource = STANDIN_CELESTIAL_SOURCE;
    // The process id keeps test processes running at once apart: process 1234 writes to
    // bodytexdump_system_1234. Tests within one process share the folder, so it is emptied both
    // before and after each one.
    options.out =
        (std::filesystem::temp_directory_path() / ("bodytexdump_system_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(options.out);
  }
  void TearDown() override {
    std::filesystem::remove_all(options.out);
    ResourceArena::Stop();
  }
  bodytexdump::SystemOptions options;
};

TEST_F(SystemTextures, SolWritesEveryStarAndPlanetWithItsIndex) {
  options.size = 16;
  std::vector<std::string> log;
  std::vector<bodytexdump::SystemBodyEntry> entries;
  ASSERT_EQ(bodytexdump::RunSystem(options, &log, &entries), 0) << (log.empty() ? "" : log.back());
  // Fatal, because entries[0] is read next.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, "Sol");
  EXPECT_EQ(entries[0].className, "Star_G");
  bool earth = false;
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_GE(e.files.size(), 6u);
    // The entries' file names are relative to the output folder.
    for (const std::string& f : e.files) EXPECT_TRUE(std::filesystem::exists(options.out + "/" + f)) << f;
    if (e.name == "Earth") {
      earth = true;
      // No items are set here, so Earth gets a class other than its reference one and the note
      // mentions the item database.
      EXPECT_NE(e.note.find("item database"), std::string::npos);
      EXPECT_NE(e.className, "Earth_Master");
    }
  }
  // Without this flag, a run that left Earth out would skip the checks above and still pass.
  EXPECT_TRUE(earth);
  std::ifstream index(options.out + "/index.txt");
  std::stringstream text;
  text << index.rdbuf();
  EXPECT_NE(text.str().find("Sol\tStar_G\t"), std::string::npos);
}

// An item database with the reference bodies' textures.
class ReferenceItems final : public IBodyTextureItems {
 public:
  // Takes no reference of its own, so the texture must outlive this object.
  explicit ReferenceItems(o3dTexture* texture) : texture_(texture) {}
  virtual ~ReferenceItems() = default;
  o3dTexture* AcquireItemTexture(const char* name) override {
    const std::string n = name;
    if (n != "Earth" && n != "Moon") return nullptr;
    // Each lookup hands out its own reference, so a caller's Release leaves the test's reference
    // in place.
    texture_->AddRef();
    return texture_;
  }

 private:
  o3dTexture* texture_;
};

TEST_F(SystemTextures, ReferenceBodiesTakeTheirClassesWhenTheItemsHoldTheirTextures) {
  bodytexdump::RecordingNoiseDevice device;
  ASSERT_TRUE(device.IsReady());
  o3dTexture* texture =
      device.Pass().device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 16, 8, 1, kO3dTextureRenderTarget);
  ASSERT_NE(texture, nullptr);
  ReferenceItems items(texture);
  options.items = &items;
  options.size = 8;
  const struct {
    const char* body;
    const char* className;
    const char* note;
  } cases[] = {{"Earth", "Earth_Master", "reference class"},
               {"Moon", "Moon_Master", "reference class"},
               {"Mars", "Rocky_None_Master", "generic class: the reference class needs an item database"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    options.body = c.body;
    // Fresh for each body, so the count of one below covers this run alone.
    std::vector<std::string> log;
    std::vector<bodytexdump::SystemBodyEntry> entries;
    ASSERT_EQ(bodytexdump::RunSystem(options, &log, &entries, &device), 0) << (log.empty() ? "" : log.back());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].className, c.className);
    EXPECT_EQ(entries[0].note, c.note);
  }
  // Gives back the reference from CreateTexture, after the last run that could ask for the
  // texture.
  texture->Release();
}

TEST_F(SystemTextures, OneBodyByNameAndUnknownNamesAreErrors) {
  options.size = 8;
  options.body = "Jupiter";
  std::vector<std::string> log;
  std::vector<bodytexdump::SystemBodyEntry> entries;
  ASSERT_EQ(bodytexdump::RunSystem(options, &log, &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].className, "Jovian_Jupiter_Master");
  options.body = "Vulcan";
  // Emptied so that the last line checked comes from this run and not the one before.
  log.clear();
  EXPECT_EQ(bodytexdump::RunSystem(options, &log), 1);
  EXPECT_EQ(log.back(), "body \"Vulcan\": not in the system");
  // With no body named, the unknown system is the only thing left to report.
  options.body.clear();
  options.system = "No Such Star Anywhere";
  log.clear();
  EXPECT_EQ(bodytexdump::RunSystem(options, &log), 1);
  EXPECT_EQ(log.back(), "\"No Such Star Anywhere\": not found");
}

}  // namespace
}  // namespace system_textures_test
