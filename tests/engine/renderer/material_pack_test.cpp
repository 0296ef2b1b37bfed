// Writer-made material packs loaded through the resource system: the
// "FragmentMaterial" registration, names fixed up, texture imports bound to
// loaded textures, instances by name, refused records and unloads.
#include <gtest/gtest.h>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/material_instance.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/material_writer.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

using material_test::Raw;

// Fixture that writes packs into a temporary folder and mounts them under an overlay node of its
// own. The texture types are registered on top of the material fixture, since the packs hold
// textures as well as materials.
class MaterialPackTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    MaterialTest::SetUp();
    // Needs the base SetUp to have run, because it uses the fixture's device.
    RegisterTextureResourceTypes(device);
    node_ = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node_, nullptr);
  }
  void TearDown() override {
    // The order is the reverse of use: instances first, then the node, then the pending
    // references, and the texture types last before the base fixture goes.
    for (MaterialInstance* i : held) i->Release();
    held.clear();
    // TearDown also runs after a failed assertion in SetUp, so the node may not have been made.
    if (node_ != nullptr) node_->Release();
    node_ = nullptr;
    ResourceSystem::ResolvePendingRefs();
    UnregisterTextureResourceTypes();
    MaterialTest::TearDown();
  }
  std::string Base(const std::string& name) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }
  // The shared sample material. The last number in each texture parameter is an index into
  // textures, so t_diffuse uses slot 0, hull_d, and t_glow uses slot 1. The render layer 11
  // differs from the default 3, which lets a test see that the value came from the pack.
  static MaterialWriterDesc Hull() {
    MaterialWriterDesc d;
    d.name = "hull";
    d.effect = "StandInHull";
    d.technique = "Opaque";
    d.textureParams = {{"t_diffuse", 8, 0}, {"t_glow", 8, 1}};
    d.valueParams = {{"c_gloss", 0, Raw<float>({4.0f})}, {"pRenderLayer", 5, Raw<int32_t>({11})}};
    d.textures = {"hull_d", ""};
    return d;
  }
  // Mounting queues the load and ProcessQueue carries it out, so callers can check the load state
  // straight away. A bad pack still returns an overlay; its state and note tell what happened.
  ResourceOverlay* Mount(uint32_t slot, const std::string& name) {
    ResourceOverlay* overlay = MountOverlay(node_, slot, Base(name).c_str());
    ResourceManager::Get()->ProcessQueue();
    return overlay;
  }

  test_support::TempFolder temp_{"engine_material_pack_"};
  ResourceOverlayNode* node_ = nullptr;
  std::vector<MaterialInstance*> held;
};

TEST_F(MaterialPackTest, StartupRegistersTheMaterialType) {
  ASSERT_NE(GetFragmentMaterialType(), nullptr);
  EXPECT_EQ(ResourceTypeInfo::FindByKey(MaterialTypeKey()), GetFragmentMaterialType());
  EXPECT_STREQ(GetFragmentMaterialType()->QualifyName("hull").Text(), "hull:fgm");
  EXPECT_STREQ(GetFragmentMaterialType()->Group().Text(), "OMNIX");
  EXPECT_EQ(GetFragmentMaterialType()->Version(), 3u);
}

TEST_F(MaterialPackTest, AWrittenMaterialLoadsWithItsTextureImportsBound) {
  PackWriterOutput textures;
  std::string error;
  TextureWriterDesc hullD;
  hullD.name = "hull_d";
  hullD.format = o3dFormat_B8G8R8A8un_In32;
  hullD.levelSets = {{4, 4, 1}};
  ASSERT_TRUE(WriteTexturePack({hullD}, textures, &error)) << error;
  ASSERT_TRUE(textures.WriteFiles(temp_.Path() + "/textures"));
  MaterialWriterDesc ghost;
  ghost.name = "ghost";
  ghost.effect = "StandInGhost";
  PackWriterOutput pack;
  ASSERT_TRUE(WriteMaterialPack({Hull(), ghost}, pack, &error)) << error;
  ASSERT_TRUE(pack.WriteFiles(temp_.Path() + "/materials"));

  // The textures are mounted before the materials, so the texture that the material imports is
  // already loaded when the import is bound.
  ResourceOverlay* texOverlay = Mount(1, "textures");
  ASSERT_NE(texOverlay, nullptr);
  ASSERT_EQ(texOverlay->GetLoadState(), 2) << texOverlay->LoadInfo()->Note().Text();
  ResourceOverlay* matOverlay = Mount(2, "materials");
  ASSERT_NE(matOverlay, nullptr);
  ASSERT_EQ(matOverlay->GetLoadState(), 2) << matOverlay->LoadInfo()->Note().Text();

  FragmentMaterialHandle handle = FragmentMaterialHandle::FromName("hull", node_, true);
  FragmentMaterial* m = handle.Data();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->EffectNameText(), "StandInHull");
  EXPECT_STREQ(m->TechniqueNameText(), "Opaque");
  // The full name with the last argument false finds the same record as the short name with true,
  // which adds the type's suffix.
  EXPECT_EQ(FragmentMaterialHandle::FromName("hull:fgm", node_, false).Data(), m);
  o3dTexture* diffuse = m->Texture(0);
  ASSERT_NE(diffuse, nullptr) << "the import names the loaded texture";
  EXPECT_EQ(diffuse->Width(), 4u);
  EXPECT_EQ(m->Texture(1), nullptr);

  MaterialInstanceRequest request;
  // Upper case on purpose: the record is named hull, and the request by name must still find it.
  request.materialName = "HULL";
  request.owner = node_;
  MaterialInstance* instance = manager->GetMaterialInstanceByName(request);
  ASSERT_NE(instance, nullptr);
  held.push_back(instance);
  MaterialVariant* v = instance->Variant(kLit);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->layer, litLayers[11].get());
  EXPECT_EQ(ObjectAt(v->instance, "t_diffuse"), diffuse);
  // Slot 1 holds no texture, so the parameter is given a constant-colour texture and is not left
  // unset.
  EXPECT_EQ(ObjectAt(v->instance, "t_glow"), GetConstantColourTexture(0xFF141414u));
  EXPECT_EQ(FloatAt(v->instance, "c_gloss"), 4.0f);
  FragmentMaterial* g = FragmentMaterialHandle::FromName("ghost", node_, true).Data();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetPassInstance(kDepth), nullptr);

  // Unloading the materials releases the records: the handle names nothing.
  UnmountOverlay(node_, 2, &matOverlay);
  EXPECT_EQ(matOverlay, nullptr);
  ResourceManager::Get()->ProcessQueue();
  // From here on m may name freed memory, so the test passes the address to IsLoaded and does not
  // read through it.
  EXPECT_FALSE(FragmentMaterial::IsLoaded(m));
  EXPECT_EQ(handle.Data(), nullptr);
  EXPECT_NE(instance->Variant(kLit)->instance, nullptr) << "instances keep their effects";
  // Loaded again (a new record, possibly at the same address): a new
  // instance, never the one of the record that went.
  matOverlay = Mount(2, "materials");
  ASSERT_EQ(matOverlay->GetLoadState(), 2) << matOverlay->LoadInfo()->Note().Text();
  MaterialInstance* again = manager->GetMaterialInstanceByName(request);
  held.push_back(again);
  // The first instance is still held, so its address cannot have been reused and different
  // pointers do mean different instances. The old one has left the cache, although its holder
  // keeps it alive.
  EXPECT_NE(again, instance);
  EXPECT_FALSE(instance->cached);
  UnmountOverlay(node_, 2, &matOverlay);
  ResourceManager::Get()->ProcessQueue();
  UnmountOverlay(node_, 1, &texOverlay);
  ResourceManager::Get()->ProcessQueue();
}

// A process that loads materials before its renderer starts (the client's
// base overlay) holds a registration of its own: the type outlives the
// renderer, whose shutdown gives the loaded materials' pass effects back
// while the effects still exist; the next renderer builds them again.
TEST_F(MaterialPackTest, MaterialsThatOutliveTheRendererGiveBackTheirPassEffectsAtItsShutdown) {
  // The resources, like the client's, start before the renderer and stop
  // after it.
  ASSERT_TRUE(ResourceSystem::Init(64));
  // A second registration beside the renderer's. The type stays as long as one of them is left,
  // and this one is paired with the UnregisterFragmentMaterialType call near the end.
  RegisterFragmentMaterialType();
  FragmentMaterialType* type = GetFragmentMaterialType();
  MaterialWriterDesc plain;
  plain.name = "plain";
  plain.effect = "StandInPlain";
  PackWriterOutput pack;
  std::string error;
  ASSERT_TRUE(WriteMaterialPack({plain}, pack, &error)) << error;
  ASSERT_TRUE(pack.WriteFiles(temp_.Path() + "/materials"));
  ResourceOverlay* overlay = Mount(2, "materials");
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  FragmentMaterial* m = FragmentMaterialHandle::FromName("plain", node_, true).Data();
  ASSERT_NE(m, nullptr);
  // Asking for the pass instance builds the pass effects, so there is something for the shutdown
  // to give back.
  o3dxEffect* pass = m->GetPassInstance(kLit);
  ASSERT_NE(pass, nullptr);
  pass->AddRef();  // to read its count after the shutdown
  // Includes the test's own reference, which keeps the effect valid for reading the count after
  // the shutdown drops two others.
  const int32_t count = pass->RefCount();

  RendererShutdown();
  EXPECT_EQ(GetFragmentMaterialType(), type) << "the own registration keeps the type";
  EXPECT_TRUE(FragmentMaterial::IsLoaded(m));
  EXPECT_TRUE(m->passEffects.IsNull());
  EXPECT_EQ(pass->RefCount(), count - 2) << "the pair's two references (effect and instance) went back";
  pass->Release();
  EXPECT_EQ(m->GetPassInstance(kLit), nullptr) << "no renderer: nothing is built";

  // The material was not reloaded in between; the same record builds its pass effects again on the
  // next request.
  RendererStartup(manager.get());
  EXPECT_NE(m->GetPassInstance(kLit), nullptr) << "built again under the new renderer";
  UnmountOverlay(node_, 2, &overlay);
  ResourceManager::Get()->ProcessQueue();
  // The reverse of the check after the shutdown: now the test's registration goes and the
  // restarted renderer's keeps the type.
  UnregisterFragmentMaterialType();
  EXPECT_EQ(GetFragmentMaterialType(), type) << "the renderer's own registration is left";
  ResourceSystem::Shutdown();
}

TEST_F(MaterialPackTest, ABadRecordFailsTheLoadWithANote) {
  // Each row overwrites one 32-bit word of a valid record. After the record come two texture
  // entries of 12 bytes, 24 in all, then the value entries, also 12 bytes each. So + 24 + 16 is
  // the type of the second value, pRenderLayer, and + 8 is the slot number of t_diffuse, where 2
  // is the first number past slots 0 and 1.
  struct Case {
    const char* name;
    uint32_t offset;  // in the record block
    uint32_t value;
    const char* note;
  } cases[] = {
      {"unknown value type", kMaterialRecordBytes + 24 + 16, 9, "unknown type 9"},
      {"value offset past the values", kMaterialRecordBytes + 24 + 12 + 8, 5, "value outside the values block"},
      {"name offset past the names", kMaterialRecordBytes + 0, 500, "name offset outside"},
      {"texture number past the slots", kMaterialRecordBytes + 8, 2, "outside the texture array"},
      {"texture count past the block", 0, 1000, "texture parameters outside"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The pack is built step by step, because the record bytes must be reachable between
    // AddMaterials and Build.
    PackWriter w;
    PackWriterStream main;
    main.name = "STATIC";
    std::string error;
    ASSERT_TRUE(AddMaterials(w, main, {Hull()}, &error)) << error;
    // Done before the stream is added and the pack built, so the rest of the pack is well formed
    // and the record check is what fails.
    std::memcpy(main.blocks[0].bytes.data() + c.offset, &c.value, 4);
    w.AddStream(main);
    PackWriterOutput out;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    const std::string name = "bad" + std::to_string(n);
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    // The five cases use slots 1, 2, 3, 1 and 2. A slot can be used again because each case
    // unmounts its overlay at the end.
    ResourceOverlay* overlay = Mount(static_cast<uint32_t>(n % 3) + 1, name);
    ASSERT_NE(overlay, nullptr) << c.name;
    EXPECT_NE(overlay->GetLoadState(), 2) << c.name;
    EXPECT_NE(std::string(overlay->LoadInfo()->Note().Text()).find("RequestData failed in: FragmentMaterial"),
              std::string::npos)
        << c.name << ": " << overlay->LoadInfo()->Note().Text();
    // The overlay's note names just the failing type; the exact reason is in the log. It is read
    // as the last line, so nothing that logs may come between the mount and this check.
    EXPECT_NE(o3dLastLogLine().find(c.note), std::string::npos) << c.name << ": " << o3dLastLogLine();
    EXPECT_EQ(FragmentMaterialHandle::FromName("hull", node_, true).Data(), nullptr) << c.name;
    UnmountOverlay(node_, static_cast<uint32_t>(n % 3) + 1, &overlay);
    ResourceManager::Get()->ProcessQueue();
    ++n;
  }
}

TEST(MaterialWriterTest, ValuesMustMatchTheirTypes) {
  MaterialWriterDesc d;
  d.name = "m";
  // One float fits type 0, as in the sample material, but not type 1, so the writer refuses the
  // pack and names the parameter in its error.
  d.valueParams = {{"c_gloss", 1, Raw<float>({1.0f})}};
  PackWriterOutput out;
  std::string error;
  EXPECT_FALSE(WriteMaterialPack({d}, out, &error));
  EXPECT_NE(error.find("c_gloss"), std::string::npos);
  std::vector<uint32_t> textureNames, valueNames;
  d.textureParams = {{"t_a", 8, 0}};
  // Two zero bytes lead, then t_a starts at 2 and c_gloss at 6, each with its terminator: 2 + 4 +
  // 8 = 14 bytes. The length is given because the literal contains zero bytes and would otherwise
  // end at the first one.
  EXPECT_EQ(MaterialNamesBlock(d, &textureNames, &valueNames), std::string("\0\0t_a\0c_gloss\0", 14));
  EXPECT_EQ(textureNames, std::vector<uint32_t>{2});
  EXPECT_EQ(valueNames, std::vector<uint32_t>{6});
}

}  // namespace
