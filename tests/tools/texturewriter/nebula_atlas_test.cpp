// The map's stand-in nebula volumes as the build writes them: each atlas
// and ramp read back through the texture loader with its size and format,
// a slice's texels where the atlas layout puts them, and the writer
// refusing atlases and ramps the layout cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_lookup.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

TEST(NebulaAtlasLayout, TheVolumeEdgeIsThePowerOfTwoUnderTheAtlasCubeRoot) {
  const struct {
    uint32_t width, edge, perRow;
  } cases[] = {
      {512, 64, 8},     // (512 * 512)^(1/3) is 64 exactly: the exponent must not round it down to 63
      {4096, 256, 16},  // the same at 256
      {256, 32, 8},     // n = 40
      {100, 16, 6},     // n = 21, the row not filled
      {8, 4, 2},       {1, 1, 1}, {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const NebulaAtlasLayout layout = NebulaAtlasLayoutOf(c.width);
    EXPECT_EQ(layout.edge, c.edge);
    // Slices per row are the width over the edge, rounded down: 100 / 16 gives 6 and leaves 4
    // texels of each row unused. Width 0 has to give 0 for both numbers.
    EXPECT_EQ(layout.perRow, c.perRow);
  }
}

class StandInNebulaFiles : public o3d_test::DeviceTest {
 protected:
  // The order matters: the texture types are registered with the device, so the device is made
  // first, and the overlay node comes from a running resource system. A failed ASSERT here skips
  // the test body, but TearDown still runs.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    RegisterTextureResourceTypes(device);
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    // The node is null when SetUp stopped before making it. It is released while the resource
    // system it came from is still up, and the rest goes down in roughly the reverse of SetUp.
    if (node_ != nullptr) node_->Release();
    UnregisterTextureResourceTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  // Level 0 of the texture, 4 bytes a texel, row by row.
  static std::vector<uint8_t> Texels(o3dTexture* t) {
    std::vector<uint8_t> out;
    o3dSurface* s = t->GetSurface(0, 0);
    o3dLockedRect r = s->Lock(nullptr, 0);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < t->Height(); ++y) {
        // The pitch is the distance in bytes between rows and may exceed width * 4, so rows are
        // copied one at a time and any padding is left out of the result.
        const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch;
        out.insert(out.end(), row, row + size_t{t->Width()} * 4);
      }
      s->Unlock();
    }
    s->Release();
    return out;
  }

  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(StandInNebulaFiles, EachVolumeReadsBackAsItsAtlasAndRamp) {
  oStringA base;
  NormalisePath(base, oStringA(STANDIN_ITEMS_DATA "/Win32/Items/GalaxyMapResources/Textures"));
  ResourceOverlay* overlay = MountOverlay(node_, 1, base.Text());
  // Running the queue carries out the mount, so the load state is checked after it; on failure the
  // overlay's own note is printed.
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();

  const struct {
    const char* name;
    uint32_t width, edge, perRow;
  } volumes[] = {{"StandInNebulaHigh", 512, 64, 8}, {"StandInNebulaLow", 256, 32, 8}};
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.name);
    const std::string atlasName = std::string(v.name) + "_VolumeTexture";
    const std::string rampName = std::string(v.name) + "_TransferFunction";
    // The \":tex\" name reaches the header, while the pixels are a separate part named \".0\" that
    // is requested further down. Both refs live to the end of the loop pass, which keeps the
    // header pointers usable there.
    ResourceRef atlasRef(oStringA((atlasName + ":tex").c_str()), node_);
    ResourceRef rampRef(oStringA((rampName + ":tex").c_str()), node_);
    auto* atlas = reinterpret_cast<TextureResourceHeader*>(atlasRef.DataAddress());
    auto* ramp = reinterpret_cast<TextureResourceHeader*>(rampRef.DataAddress());
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(ramp, nullptr);
    // The texture is there before its pixels; resident only once they are.
    EXPECT_NE(FindLoadedTexture(atlasName.c_str(), node_), nullptr);
    EXPECT_EQ(FindResidentTexture(atlasName.c_str(), node_), nullptr) << "its level set still to stream";
    overlay->RequestPart((atlasName + ".0").c_str(), 0, -1.0f);
    overlay->RequestPart((rampName + ".0").c_str(), 0, -1.0f);
    ResourceManager::Get()->ProcessQueue();
    // These stop the test on failure, because the reads below need the pixels to have arrived.
    ASSERT_EQ(atlas->activeLevelSet, 0);
    ASSERT_EQ(ramp->activeLevelSet, 0);
    EXPECT_EQ(FindResidentTexture(atlasName.c_str(), node_), atlas->Texture());

    o3dTexture* a = atlas->Texture();
    EXPECT_EQ(a->Format(), 74u);
    EXPECT_EQ(a->Width(), v.width);
    EXPECT_EQ(a->Height(), v.width);
    EXPECT_EQ(a->Levels(), 1u);
    const std::vector<uint8_t> texels = Texels(a);
    // The lambda below indexes without a bounds check, so a wrong size must end the test here. The
    // 512 atlas gives 1048576 bytes, the 256 one 262144.
    ASSERT_EQ(texels.size(), size_t{v.width} * v.width * 4);
    auto texel = [&](uint32_t x, uint32_t y) { return &texels[(size_t{y} * v.width + x) * 4]; };
    // Slice 11: the fourth of the second row. Its texels are the volume's
    // at depth 11, grey, and nothing of it spills past its tile.
    const uint32_t slice = 11;
    // With 8 slices per row, slice 11 is column 3 of row 1: its corner is (192, 64) in the 512
    // atlas and (96, 32) in the 256 one.
    const uint32_t left = (slice % v.perRow) * v.edge;
    const uint32_t top = (slice / v.perRow) * v.edge;
    uint32_t lit = 0;
    for (uint32_t y = 0; y < v.edge; ++y) {
      for (uint32_t x = 0; x < v.edge; ++x) {
        const uint8_t* t = texel(left + x, top + y);
        // The expected value is computed afresh, so a change to NebulaDensity fails here until the
        // files are built again. The 7 must agree with what the files were built with, for both
        // volumes.
        const uint8_t want = NebulaDensity(7, v.edge, x, y, slice);
        ASSERT_EQ(t[0], want) << x << ", " << y;
        ASSERT_EQ(t[1], want);
        ASSERT_EQ(t[2], want);
        ASSERT_EQ(t[3], want);
        lit += want > 16 ? 1 : 0;
      }
    }
    // Guards against a slice that matches because both sides are blank: more than 204 of 4096
    // texels must exceed 16 at edge 64, more than 51 of 1024 at edge 32.
    EXPECT_GT(lit, v.edge * v.edge / 20) << "the slice holds some cloud";
    // The middle slice's cloud is thick somewhere; a slice's rim (the
    // volume's faces) is clear.
    uint8_t thickest = 0;
    // This samples the function, not the atlas: slice 32 of the larger volume, slice 16 of the
    // smaller.
    for (uint32_t y = 0; y < v.edge; ++y)
      for (uint32_t x = 0; x < v.edge; ++x) thickest = std::max(thickest, NebulaDensity(7, v.edge, x, y, v.edge / 2));
    EXPECT_GT(thickest, 128);
    for (uint32_t x = 0; x < v.edge; ++x) EXPECT_EQ(texel(left + x, top)[0], 0) << x;
    // Past the last slice the atlas is empty.
    const uint32_t rows = (v.edge + v.perRow - 1) / v.perRow;
    if (rows * v.edge < v.width) {
      EXPECT_EQ(texel(v.width / 2, rows * v.edge)[3], 0);
    }

    o3dTexture* r = ramp->Texture();
    EXPECT_EQ(r->Format(), 74u);
    EXPECT_EQ(r->Width(), 256u);
    EXPECT_EQ(r->Height(), 1u);
    const std::vector<uint8_t> colours = Texels(r);
    ASSERT_EQ(colours.size(), 256u * 4);
    // B, G, R, A: clear and dark at no density, opaque warm white at full,
    // rose (red over blue over green) on the way, alpha never falling.
    EXPECT_EQ(colours[3], 0);
    EXPECT_LT(colours[2], 16);
    EXPECT_EQ(colours[255 * 4 + 3], 255);
    EXPECT_EQ(colours[255 * 4 + 2], 255);
    EXPECT_GT(colours[255 * 4 + 2], colours[255 * 4 + 0]);
    // Entry 178 lies at about 0.7 of full density (178 / 255).
    const uint8_t* rose = &colours[178 * 4];
    EXPECT_GT(rose[2], rose[0]);
    EXPECT_GT(rose[0], rose[1]);
    for (uint32_t x = 1; x < 256; ++x) EXPECT_GE(colours[x * 4 + 3], colours[(x - 1) * 4 + 3]) << x;
    // Each part requested above is given back, and the queue runs while the refs still hold their
    // headers.
    overlay->ReleasePart((atlasName + ".0").c_str());
    overlay->ReleasePart((rampName + ".0").c_str());
    ResourceManager::Get()->ProcessQueue();
  }
  UnmountOverlay(node_, 1, &overlay);
  // Lets the unmount finish before TearDown releases the node.
  ResourceManager::Get()->ProcessQueue();
}

TEST(NebulaAtlasWriter, AnAtlasOrRampTheLayoutCannotHoldIsRefused) {
  TextureWriterDesc atlas;
  atlas.name = "Cloud";
  atlas.format = o3dFormat_B8G8R8A8un_In32;
  atlas.image = TextureImage::kNebulaAtlas;
  atlas.levelSets = {{64, 64, 1}};
  // Copying the atlas keeps its name and format, so ramp errors also begin with \"texture Cloud\".
  TextureWriterDesc ramp = atlas;
  ramp.image = TextureImage::kTransferRamp;
  ramp.levelSets = {{256, 1, 1}};
  // Takes the descriptor by value, so each case alters its own copy of a sound one and the refusal
  // can be put down to that single change.
  const auto with = [](TextureWriterDesc d, auto change) {
    change(d);
    return d;
  };
  const struct {
    const char* what;
    TextureWriterDesc desc;
    const char* says;
  } cases[] = {
      {"not square",
       with(atlas,
            [](TextureWriterDesc& d) {
              d.levelSets = {{64, 32, 1}};
            }),
       "is square"},
      {"slices do not fit",
       with(atlas,
            [](TextureWriterDesc& d) {
              // Width 3 has 9 texels, cube root about 2.08, so edge 2 and one slice per row; two
              // slices then need 4 rows of texels where 3 exist.
              d.levelSets = {{3, 3, 1}};
            }),
       "holds its slices"},
      {"two levels",
       with(atlas,
            [](TextureWriterDesc& d) {
              d.levelSets = {{64, 64, 2}};
            }),
       "one 2D level"},
      {"two level sets",
       with(atlas,
            [](TextureWriterDesc& d) {
              d.levelSets = {{64, 64, 1}, {32, 32, 1}};
            }),
       "one 2D level"},
      {"a cube", with(atlas, [](TextureWriterDesc& d) { d.kind = 3; }), "one 2D level"},
      {"8-byte texels", with(atlas, [](TextureWriterDesc& d) { d.format = o3dFormat_R16G16B16A16f_In16; }),
       "4-byte texels"},
      {"a ramp of 8-byte texels", with(ramp, [](TextureWriterDesc& d) { d.format = o3dFormat_R16G16B16A16f_In16; }),
       "transfer ramp is one 2D level of 4-byte texels"},
      {"a ramp of two levels",
       with(ramp,
            [](TextureWriterDesc& d) {
              d.levelSets = {{256, 1, 2}};
            }),
       "one 2D level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Output and error are fresh for each case, so a message left by an earlier one cannot satisfy
    // the checks.
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(WriteTexturePack({c.desc}, out, &error));
    EXPECT_NE(error.find("texture Cloud: a "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // The sound ones are written.
  PackWriterOutput out;
  std::string error;
  // The ramp is renamed because it would otherwise share the name \"Cloud\" with the atlas in the
  // same pack.
  EXPECT_TRUE(WriteTexturePack({atlas, with(ramp, [](TextureWriterDesc& d) { d.name = "Ramp"; })}, out, &error))
      << error;
}

}  // namespace
