// The AudioBank and ExternSource handlers as the resource loader drives
// them: stages read from a file, the bank registered, loaded and released,
// bad info blocks and resources that arrive without an engine refused.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/bank_resources.h"
#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/file/file_async.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "tests/engine/audio/audio_fixture.h"

namespace audio_test {
namespace {

// The bytes of an info block: header, no table, three names.
std::vector<uint8_t> InfoBytes(const char* bank, uint32_t flags, int32_t pool, uint32_t imageSize) {
  // The header is 36 zeroed bytes, and the image size, flags and pool go in at offsets 0, 4 and 8.
  // The rest stays zero, which is how the block says it has no table. For the bank "Sfx" the whole
  // block is 36 + 4 + 8 + 1 = 49 bytes.
  std::vector<uint8_t> bytes(36, 0);
  std::memcpy(bytes.data(), &imageSize, 4);
  std::memcpy(bytes.data() + 4, &flags, 4);
  std::memcpy(bytes.data() + 8, &pool, 4);
  // Each name is closed by a zero byte. The third is empty and adds only its terminator, so the
  // last byte of the block is the one that ends the names.
  for (const std::string& text : {std::string(bank), std::string(bank) + ".bnk", std::string()}) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  return bytes;
}

// Tests start the engine themselves, because one of them also has to shut it down half way
// through.
class BankResourcesTest : public AudioTest {
 protected:
  // The order matters: memory comes up with the registry, then the pool is made in it, and only
  // then does the engine start on the same settings. Pool index 1 is the one the info blocks in
  // these tests ask for.
  void StartEngine() {
    omWiseSoundEngineSettings settings;
    settings.init.manualRender = true;
    auto* registry = new omWisePoolRegistry;
    settings.poolRegistry = registry;
    ASSERT_TRUE(omWiseSoundEngine::InitMemory(&settings, registry));
    omWisePoolSpec spec;
    spec.poolSize = 1 << 20;
    spec.index = 1;
    ASSERT_TRUE(registry->CreatePool(spec, nullptr));
    omWiseSoundEngine::StartUp(&settings);
  }
  void TearDown() override {
    // A test may already have shut the engine down, so the count is checked before the matching
    // shutdown is made.
    if (omWiseSoundEngine::StartCount() > 0) omWiseSoundEngine::ShutDown();
    AudioTest::TearDown();
  }
  // Runs a handler's stages over the bytes of each stage, as the loader does.
  bool Load(ResourceHandler* handler, const std::vector<std::vector<uint8_t>>& stages) {
    // The stages lie back to back in one file, so their order in the vector is their order on
    // disk.
    std::vector<uint8_t> all;
    for (const auto& s : stages) all.insert(all.end(), s.begin(), s.end());
    const std::string name = WriteFile("stages.bin", all);
    oFileAsync file(name.c_str(), kFileRead, nullptr, 0);
    if (!file.IsOpen()) return false;
    // Space for each stage is asked for before the first byte is read, so a handler sees its
    // second AllocateStep while the info block is still unread.
    for (const auto& s : stages) {
      if (!handler->AllocateStep(static_cast<uint32_t>(s.size()), 0)) return false;
    }
    for (const auto& s : stages) {
      // Each stage gets a reader of its own over the one open file, made with that stage's size.
      ResourceBlockReader reader(&file, s.size());
      if (!handler->ReadStep(reader, static_cast<uint32_t>(s.size()), 0)) return false;
    }
    return true;
  }
};

TEST_F(BankResourcesTest, ABankResourceLoadsIntoItsMemoryAndLeavesOnRelease) {
  StartEngine();
  ResourceTypeInfo* type = omWiseSoundEngine::GetAudioBankType();
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->TypeName().Text(), "AudioBank");
  const auto image = BankImage("Sfx");
  // The resource outlives the handlers. The loading handler fills it in, and a second handler
  // later unloads from it.
  omWiseBankResource resource{};
  std::unique_ptr<ResourceHandler> handler(type->Create(nullptr, "Sfx", &resource));
  // The image size written in the info block equals the length of the second stage.
  ASSERT_TRUE(Load(handler.get(), {InfoBytes("Sfx", 0, 1, static_cast<uint32_t>(image.size())), image}));
  EXPECT_FALSE(handler->AllocateStep(4, 0));  // a third stage
  ExternalLoadRecord* external = handler->ExternalLoad();
  ASSERT_NE(external, nullptr);
  // The load finishes on its own time, so the record is polled for up to 30 seconds. A steady
  // clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (external->Outstanding() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop also ends at the deadline, so this check tells a finished load from one that ran out
  // of time.
  EXPECT_FALSE(external->Outstanding());
  EXPECT_TRUE(ssnd::engine::IsBankLoaded(H("Sfx")));
  EXPECT_EQ(handler->ExternalLoad(), nullptr);  // queued once
  oArray<oStringA> names, values;
  type->WritePropertyNames(names);
  ASSERT_TRUE(type->WritePropertyValues(&resource, values));
  // Names and values are parallel arrays. The info block has no table, hence the "0" under the
  // streamed files at index 0.
  ASSERT_EQ(values.Count(), 2u);
  EXPECT_STREQ(names[0].Text(), "Num. Streamed Files");
  EXPECT_STREQ(values[0].Text(), "0");
  uint32_t size[2];
  ASSERT_TRUE(type->GetItemSize(size, &resource));
  // The comparison is strict: the reported size has to cover more than the bank image alone.
  EXPECT_GT(size[1], image.size());
  // Dropping the loading handler does not unload the bank. A fresh handler over the same resource
  // does that in UnloadStep.
  handler.reset();

  std::unique_ptr<ResourceHandler> unload(type->Create(nullptr, "Sfx", &resource));
  unload->UnloadStep(0);
  EXPECT_TRUE(resource.info.IsNull());
  EXPECT_FALSE(omWiseSoundEngine::BankLoader()->IsBankRegistered("Sfx"));
}

TEST_F(BankResourcesTest, BadInfoBlocksAndResourcesWithoutAnEngineAreRefused) {
  StartEngine();
  ResourceTypeInfo* type = omWiseSoundEngine::GetAudioBankType();
  auto unterminated = InfoBytes("Sfx", 0, 1, 10);
  // The last terminator is swapped for an 'x'. The block keeps its length, but its third name now
  // runs to the end without a zero.
  unterminated.pop_back();
  unterminated.push_back('x');
  auto tableTooLong = InfoBytes("Sfx", 0, 1, 10);
  // Byte 12 belongs to the table's count. It now claims 200 entries, while only 13 bytes follow
  // the 36-byte header.
  tableTooLong[12] = 200;
  for (const auto& info : {unterminated, tableTooLong}) {
    omWiseBankResource resource{};
    std::unique_ptr<ResourceHandler> handler(type->Create(nullptr, "Sfx", &resource));
    EXPECT_FALSE(Load(handler.get(), {info}));
    // A refusal has to undo everything: no info stays in the resource and the name is not left
    // registered, so the next bad block starts from the same state.
    EXPECT_TRUE(resource.info.IsNull());
    EXPECT_FALSE(omWiseSoundEngine::BankLoader()->IsBankRegistered("Sfx"));
  }
  // After shutdown there is no loader: the resource is refused.
  omWiseAudioBankType standalone;
  // The test makes the shutdown itself, so TearDown finds a count of zero and skips its own. The
  // handler then comes from a type object local to the test, not from the engine's pointer.
  omWiseSoundEngine::ShutDown();
  omWiseBankResource resource{};
  std::unique_ptr<ResourceHandler> handler(standalone.Create(nullptr, "Sfx", &resource));
  // The block is the unaltered one, so the refusal comes from the lack of a loader and not from
  // its contents.
  EXPECT_FALSE(Load(handler.get(), {InfoBytes("Sfx", 0, 1, 10)}));
}

TEST_F(BankResourcesTest, ExternalSourceGroupsRegisterTheirFileAndLeaveOnRelease) {
  StartEngine();
  ResourceTypeInfo* type = omWiseSoundEngine::GetExternSourceType();
  ASSERT_NE(type, nullptr);
  // The table is two entries of three 32-bit values: id, offset and size. Id 11 covers bytes 0 to
  // 7 of the file and id 12 covers bytes 8 to 15. The file's path and the group's name follow,
  // each closed by a zero.
  std::vector<uint8_t> block(24, 0);
  const uint32_t entry[6] = {11, 0, 8, 12, 8, 8};
  std::memcpy(block.data(), entry, sizeof entry);
  const std::string aux = Name("voices.aux").Text();
  block.insert(block.end(), aux.begin(), aux.end());
  block.push_back(0);
  for (char c : std::string("voices")) block.push_back(static_cast<uint8_t>(c));
  block.push_back(0);
  omWiseExternSourceResource resource{};
  // The number of entries comes from the resource and not from the block, so it has to agree with
  // the 24 bytes of table.
  resource.count = 2;
  std::unique_ptr<ResourceHandler> handler(type->Create(nullptr, "voices", &resource));
  ASSERT_TRUE(Load(handler.get(), {block}));
  // The loader's hand-over after the last pass registers the group (the
  // loader never calls OnLoaded); there is nothing to wait for.
  EXPECT_EQ(handler->ExternalLoad(), nullptr);
  oStringA name, path;
  omWiseExternSourceEntry found;
  // Looking up the second entry shows that the table is walked entry by entry: id 12 has to give
  // offset 8, not the 0 of id 11.
  ASSERT_TRUE(omWiseSoundEngine::BankLoader()->FindExternSource(12, &name, &path, &found));
  EXPECT_STREQ(name.Text(), "voices");
  EXPECT_STREQ(path.Text(), aux.c_str());
  EXPECT_EQ(found.offset, 8u);
  handler.reset();
  std::unique_ptr<ResourceHandler> unload(type->Create(nullptr, "voices", &resource));
  unload->UnloadStep(0);
  // Unloading removes the group from the loader, so the id that was found a moment ago is unknown
  // again.
  EXPECT_FALSE(omWiseSoundEngine::BankLoader()->FindExternSource(12, &name, &path, &found));

  // A count that does not fit the block is refused.
  omWiseExternSourceResource wrong{};
  // Fifty entries of 12 bytes would need 600 bytes of table where the block has 24.
  wrong.count = 50;
  std::unique_ptr<ResourceHandler> bad(type->Create(nullptr, "voices", &wrong));
  EXPECT_FALSE(Load(bad.get(), {block}));
}

}  // namespace
}  // namespace audio_test
