// The texture loader on the recording device: level sizes and the order of
// faces, direct and pitched fills, the life of a streamed texture and the
// checks of its header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_loader.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// Bytes from memory; every read and skip is logged with its size.
class LoggingSource : public TextureByteSource {
 public:
  explicit LoggingSource(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
  bool Read(void* buffer, uint64_t bytes) override {
    if (bytes > data.size() - position) return false;
    std::memcpy(buffer, data.data() + position, bytes);
    position += bytes;
    reads.push_back(bytes);
    return true;
  }
  bool Skip(uint64_t bytes) override {
    if (bytes > data.size() - position) return false;
    position += bytes;
    skips.push_back(bytes);
    return true;
  }
  std::vector<uint8_t> data;
  size_t position = 0;
  std::vector<uint64_t> reads, skips;
};

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return v;
}

struct Set {
  uint16_t width, height;
  uint8_t levels;
};

class TextureLoaderTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    SetTextureDevice(device);
  }
  void TearDown() override {
    if (header != nullptr) {
      if (o3dTexture* t = header->Texture()) t->Release();
    }
    SetTextureDevice(nullptr);
    ResourceSystem::Shutdown();
    DeviceTest::TearDown();
  }
  TextureResourceHeader* MakeHeader(uint8_t format, uint8_t kind, std::vector<Set> sets) {
    ResourceArena* arena = ResourceArena::Get();
    header = static_cast<TextureResourceHeader*>(arena->Allocate(sizeof(TextureResourceHeader)));
    auto* d =
        static_cast<TextureLevelSet*>(arena->Allocate(sizeof(TextureLevelSet) * (sets.empty() ? 1 : sets.size())));
    for (size_t i = 0; i < sets.size(); ++i) d[i] = {sets[i].width, sets[i].height, sets[i].levels, 0};
    header->texture = nullptr;
    header->levelSets = d;
    header->format = format;
    header->kind = kind;
    header->levelSetCount = static_cast<uint8_t>(sets.size());
    header->activeLevelSet = static_cast<uint8_t>(sets.size());
    return header;
  }
  // Begin, Read and Commit of one level set; the source is kept for checks.
  bool Load(uint32_t s, std::vector<uint8_t> bytes, LoggingSource** used = nullptr) {
    sources.emplace_back(new LoggingSource(std::move(bytes)));
    TextureLoader loader(header);
    const uint64_t count = sources.back()->data.size();
    if (!loader.Begin(s) || !loader.Read(*sources.back(), count) || !loader.Commit(s)) return false;
    if (used != nullptr) *used = sources.back().get();
    return true;
  }
  // The bytes of a level and face of the persistent texture, row by row.
  std::vector<uint8_t> Contents(uint32_t face, uint32_t level, uint32_t rowBytes, uint32_t rows) {
    o3dSurface* s = header->Texture()->GetSurface(face, level);
    std::vector<uint8_t> out;
    o3dLockedRect r = s->Lock(nullptr, 0);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch;
        out.insert(out.end(), row, row + rowBytes);
      }
      s->Unlock();
    }
    s->Release();
    return out;
  }

  TextureResourceHeader* header = nullptr;
  std::vector<std::unique_ptr<LoggingSource>> sources;
};

TEST_F(TextureLoaderTest, LevelsReadBlockRowsPerLevelAndSixFacesBeforeTheNextLevel) {
  struct Case {
    const char* name;
    uint8_t format, kind;
    Set set;
    std::vector<uint64_t> reads;
  } cases[] = {
      // 256 x 256 BC1: 8-byte blocks; 2 x 2 and 1 x 1 are one block each.
      {"BC1 256 x 256", o3dFormat_BC_DXT1, o3dTexture2D, {256, 256, 9}, {32768, 8192, 2048, 512, 128, 32, 8, 8, 8}},
      {"RGBA cube 8",
       o3dFormat_R8G8B8A8un_In8,
       o3dTextureCube,
       {8, 8, 2},
       {256, 256, 256, 256, 256, 256, 64, 64, 64, 64, 64, 64}},
      {"RGBA 16 x 4", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {16, 4, 3}, {256, 64, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHeader(c.format, c.kind, {c.set});
    uint64_t total = 0;
    for (uint64_t r : c.reads) total += r;
    ASSERT_TRUE(Load(1, {}));  // the base load reads nothing
    LoggingSource* used = nullptr;
    ASSERT_TRUE(Load(0, Pattern(total, 3), &used));
    EXPECT_EQ(used->reads, c.reads);
    EXPECT_TRUE(used->skips.empty());
    EXPECT_EQ(header->activeLevelSet, 0);
    header->Texture()->Release();
    header->texture->object = nullptr;
    header = nullptr;
  }
}

TEST_F(TextureLoaderTest, DirectAndPitchedFillsKeepEveryRow) {
  // Pitch 256: every row of this small texture is copied at commit.
  for (uint32_t alignment : {1u, 256u}) {
    SCOPED_TRACE(alignment);
    recorder.SetPitchAlignment(alignment);
    MakeHeader(o3dFormat_R8G8B8A8un_In8, o3dTextureCube, {{4, 4, 2}});
    const std::vector<uint8_t> bytes = Pattern(6 * 64 + 6 * 16, 11);
    ASSERT_TRUE(Load(1, {}));
    ASSERT_TRUE(Load(0, bytes));
    // Face 3 of level 0 and face 5 of level 1 (after six level-0 faces).
    EXPECT_EQ(Contents(3, 0, 16, 4), std::vector<uint8_t>(bytes.begin() + 3 * 64, bytes.begin() + 4 * 64));
    EXPECT_EQ(Contents(5, 1, 8, 2), std::vector<uint8_t>(bytes.begin() + 384 + 5 * 16, bytes.begin() + 384 + 6 * 16));
    header->Texture()->Release();
    header->texture->object = nullptr;
    header = nullptr;
  }
}

TEST_F(TextureLoaderTest, LevelSetsStreamUpAndDownUnderOnePersistentTexture) {
  MakeHeader(o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{32, 32, 3}, {16, 16, 2}, {8, 8, 1}});
  // Base load: the persistent object without a resource.
  ASSERT_TRUE(Load(3, {}));
  o3dTexture* persistent = header->Texture();
  ASSERT_NE(persistent, nullptr);
  EXPECT_FALSE(persistent->HasResource());
  EXPECT_EQ(header->activeLevelSet, 3);

  ASSERT_TRUE(Load(1, Pattern(1024 + 256, 1)));
  EXPECT_EQ(header->Texture(), persistent);
  EXPECT_EQ(persistent->Width(), 16u);
  EXPECT_EQ(header->activeLevelSet, 1);
  ASSERT_TRUE(Load(0, Pattern(4096 + 1024 + 256, 2)));
  EXPECT_EQ(header->Texture(), persistent);
  EXPECT_EQ(persistent->Width(), 32u);
  EXPECT_EQ(persistent->Levels(), 3u);
  EXPECT_EQ(header->activeLevelSet, 0);

  // A smaller set than the texture holds builds nothing; its data is skipped.
  LoggingSource* used = nullptr;
  ASSERT_TRUE(Load(2, Pattern(256, 3), &used));
  EXPECT_TRUE(used->reads.empty());
  EXPECT_EQ(used->skips, std::vector<uint64_t>{256});
  EXPECT_EQ(header->activeLevelSet, 0);
  EXPECT_EQ(header->LevelSet(2)->resident, 1);

  // Unloading set 0 shrinks to the next resident set (1): its top level goes.
  TextureLoader loader(header);
  const std::vector<uint8_t> level1 = Contents(0, 1, 64, 16);
  ASSERT_TRUE(loader.Unload(0));
  EXPECT_EQ(header->activeLevelSet, 1);
  EXPECT_EQ(persistent->Width(), 16u);
  EXPECT_EQ(persistent->Levels(), 2u);
  EXPECT_EQ(Contents(0, 0, 64, 16), level1);
  EXPECT_EQ(header->LevelSet(0)->resident, 0);

  // Set 2 is resident; unloading it first leaves the active set alone.
  ASSERT_TRUE(loader.Unload(2));
  EXPECT_EQ(header->activeLevelSet, 1);
  // Nothing smaller is resident now: the active index goes to n, the texture
  // stays as it is.
  ASSERT_TRUE(loader.Unload(1));
  EXPECT_EQ(header->activeLevelSet, 3);
  EXPECT_EQ(persistent->Width(), 16u);
  EXPECT_EQ(persistent->Levels(), 2u);
  // The base set goes last and takes the texture with it.
  ASSERT_TRUE(loader.Unload(3));
  EXPECT_EQ(header->Texture(), nullptr);
}

TEST_F(TextureLoaderTest, DataThatEndsInsideALevelAbortsTheSetWithoutReadingFurther) {
  MakeHeader(o3dFormat_BC_DXT1, o3dTexture2D, {{16, 16, 3}});  // 128 + 32 + 8 bytes
  ASSERT_TRUE(Load(1, {}));
  LoggingSource source(Pattern(1000, 5));
  TextureLoader loader(header);
  ASSERT_TRUE(loader.Begin(0));
  EXPECT_FALSE(loader.Read(source, 150));
  EXPECT_LE(source.position, 150u);
  EXPECT_EQ(loader.Building(), nullptr);
  EXPECT_NE(loader.Note().FindCString("level 1"), -1) << loader.Note().Text();
  ASSERT_TRUE(loader.Commit(0));  // nothing built: the texture keeps its base
  EXPECT_EQ(header->activeLevelSet, 1);
  EXPECT_FALSE(header->Texture()->HasResource());
}

TEST_F(TextureLoaderTest, ATextureThatCannotBeMadeSkipsItsDataAndInstallsNothing) {
  MakeHeader(o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 1}});
  ASSERT_TRUE(Load(1, {}));
  o3dTexture* persistent = header->Texture();
  recorder.FailNext(sd3d::Call::CreateTexture2D, 1, sd3d::kErrorInvalidCall);
  LoggingSource* used = nullptr;
  ASSERT_TRUE(Load(0, Pattern(256, 9), &used));
  EXPECT_TRUE(used->reads.empty());
  EXPECT_EQ(used->skips, std::vector<uint64_t>{256});
  EXPECT_EQ(header->Texture(), persistent);
  EXPECT_FALSE(persistent->HasResource());
  EXPECT_EQ(header->activeLevelSet, 1);
  EXPECT_EQ(header->LevelSet(0)->resident, 1);
}

// The device destroys every object still on it when it goes: a load begun
// on it (its texture made, its surfaces locked, pitched rows pending) lets
// them go when the texture device changes, and its commit after the device
// has gone installs nothing and touches none of them.
TEST_F(TextureLoaderTest, ALoadStillBuildingWhenTheTextureDeviceGoesLetsItsObjectsGoFirst) {
  recorder.SetPitchAlignment(256);
  MakeHeader(o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 2}});
  ASSERT_TRUE(Load(1, {}));  // a load that has ended is not touched again
  header->Texture()->Release();
  header->texture->object = nullptr;
  LoggingSource source(Pattern(256 + 64, 4));
  TextureLoader loader(header);
  ASSERT_TRUE(loader.Begin(0));
  ASSERT_TRUE(loader.Read(source, 256 + 64));
  ASSERT_NE(loader.Building(), nullptr);

  SetTextureDevice(nullptr);
  ASSERT_EQ(loader.Building(), nullptr) << "the texture outlived its device";
  ReleaseAll();  // the device goes, with no object of the load left on it
  EXPECT_TRUE(loader.Commit(0));
  EXPECT_EQ(header->Texture(), nullptr);
  EXPECT_EQ(header->activeLevelSet, 1);
  header = nullptr;
}

TEST_F(TextureLoaderTest, HeadersAreCheckedAndSetsBeyondTheCountRefused) {
  struct Case {
    const char* name;
    uint8_t format, kind;
    std::vector<Set> sets;
    int active;  // -1: n
  } cases[] = {
      {"no resource format", o3dFormat_Unknown, o3dTexture2D, {{8, 8, 1}}, -1},
      {"volume kind", o3dFormat_R8G8B8A8un_In8, o3dTextureVolume, {{8, 8, 1}}, -1},
      {"kind 7", o3dFormat_R8G8B8A8un_In8, 7, {{8, 8, 1}}, -1},
      {"no level sets", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {}, 0},
      {"active beyond n", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 1}}, 2},
      {"zero width", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{0, 8, 1}}, -1},
      {"too wide", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{32768, 8, 1}}, -1},
      {"no levels", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 0}}, -1},
      {"levels beyond the chain", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 5}}, -1},
      {"sixteen levels", o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{16384, 16384, 16}}, -1},
      {"oblong cube", o3dFormat_R8G8B8A8un_In8, o3dTextureCube, {{8, 4, 1}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHeader(c.format, c.kind, c.sets);
    if (c.active >= 0) header->activeLevelSet = static_cast<uint8_t>(c.active);
    oStringA error;
    EXPECT_FALSE(CheckTextureHeader(header, &error));
    EXPECT_FALSE(error.IsEmpty());
    TextureLoader loader(header);
    EXPECT_FALSE(loader.Begin(0));
    EXPECT_EQ(loader.Building(), nullptr);
    header = nullptr;
  }
  // A texture slot that is no texture cell, and descriptors outside the arena.
  MakeHeader(o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 1}});
  EXPECT_TRUE(CheckTextureHeader(header, nullptr));
  header->texture = Ptr32<OutsideCell<o3dTexture>>::FromOffset(header->levelSets.Offset());
  EXPECT_FALSE(CheckTextureHeader(header, nullptr));
  header->texture = nullptr;
  header->levelSets = nullptr;
  EXPECT_FALSE(CheckTextureHeader(header, nullptr));
  header = nullptr;

  MakeHeader(o3dFormat_R8G8B8A8un_In8, o3dTexture2D, {{8, 8, 1}});
  TextureLoader loader(header);
  EXPECT_FALSE(loader.Begin(2));
  EXPECT_FALSE(loader.Commit(2));
  EXPECT_FALSE(loader.Unload(2));
  EXPECT_EQ(header->activeLevelSet, 1);
}

}  // namespace
