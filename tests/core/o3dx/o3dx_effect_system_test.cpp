// Loading effects: chunk streams, images, the global placement, interning
// and the refusal of bad data.
#include "o3dx_fixture.h"
#include "src/core/o3d/o3d_texture.h"

namespace o3dx_test {
namespace {

TEST_F(EffectTest, TwoDeflateChunksLoadInFileOrderIntoOneArray) {
  std::vector<uint8_t> archive = Build(SimpleEffect("First")).Image();
  const std::vector<uint8_t> second = Build(SimpleEffect("Second")).Image();
  archive.insert(archive.end(), second.begin(), second.end());
  const std::vector<o3dxEffect*> out = Load(archive);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_NE(out[0], nullptr);
  ASSERT_NE(out[1], nullptr);
  EXPECT_STREQ(out[0]->Definition()->Name(), "First");
  EXPECT_STREQ(out[1]->Definition()->Name(), "Second");
  EXPECT_EQ(effects->NoteCount(), 0u) << effects->LastNote();
}

TEST_F(EffectTest, AnImageWithSevenShadersFillsSevenSlots) {
  EffectDescription description;
  description.name = "Seven";
  description.params.push_back(Param("c_pick", 4));
  TechniqueDescription t;
  t.name = "Main";
  t.stageFlags = 1;
  t.selectors.push_back({"c_pick", 0, 6});
  for (int i = 0; i < 7; ++i) t.variants.push_back(Variant(Stage("seven_vs" + std::to_string(i)), StageDescription{}));
  description.techniques.push_back(t);
  const effectwriter::BuiltEffect built = Build(description);
  ASSERT_EQ(built.shaderChunks.size(), 7u);
  const std::vector<uint8_t> image = built.Image();
  o3dxEffect* effect = effects->GetEffect(image.data(), image.size());
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  loaded.push_back(effect);
  const std::vector<o3dShader*>& shaders = effect->Definition()->Shaders();
  ASSERT_EQ(shaders.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(KernelOf(shaders[i]), "seven_vs" + std::to_string(i));
  // Each call makes a new definition and instance.
  o3dxEffect* again = effects->GetEffect(image.data());
  ASSERT_NE(again, nullptr);
  loaded.push_back(again);
  EXPECT_NE(again->Definition(), effect->Definition());
  EXPECT_EQ(again->Definition()->Shaders(), shaders);
}

TEST_F(EffectTest, GlobalsArePlacedOnceByAlignedSize) {
  EffectDescription a = SimpleEffect("PlacesGlobals");
  a.params.push_back(Param("gWord", 4, 1, 1, 1, true, Bytes<int32_t>({7})));
  a.params.push_back(Param("gPair", 8, 1, 2, 1, true, Bytes<float>({1, 2})));
  a.params.push_back(Param("gThree", 4, 1, 1, 3, true, Bytes<int32_t>({3, 4, 5})));
  a.params.push_back(Param("gMatrix", 9, 4, 4, 1, true));
  a.techniques[0].variants[0].stage[0].constants = {{"gWord"}, {"gPair"}, {"gThree"}, {"gMatrix"}};
  EffectDescription b = SimpleEffect("SharesGlobals");
  b.params.push_back(Param("gPair", 8, 1, 2, 1, true, Bytes<float>({9, 9})));
  b.states.push_back({"raster", 7, {FieldDescription{12, 2, 4, "gPair", {}}}});
  b.techniques[0].rasterizerState = "raster";
  std::vector<uint8_t> bytes = Build(a).Image();
  const std::vector<uint8_t> more = Build(b).Image();
  bytes.insert(bytes.end(), more.begin(), more.end());
  const std::vector<o3dxEffect*> out = Load(bytes);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(out[0] != nullptr && out[1] != nullptr) << effects->LastNote();

  struct Case {
    const char* name;
    uint32_t offset;
  } cases[] = {{"gWord", 0}, {"gPair", 8}, {"gThree", 16}, {"gMatrix", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const o3dxEffectParam* p = out[0]->FindParameter(c.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->handle, c.offset | 2u);
    EXPECT_EQ(out[1]->FindParameter(c.name), p);  // globals are found from every effect
  }
  EXPECT_EQ(effects->GlobalStorageUsed(), 96u);
  // The second declaration adds its flag bits but keeps value and place.
  const o3dxEffectParam* pair = out[1]->FindParameter("gPair");
  EXPECT_NE(pair->flags & kO3dxFeedsState, 0);
  float values[2];
  std::memcpy(values, effects->GlobalStorage() + 8, 8);
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[1], 2.0f);
  // The second effect's program reads the shared place.
  int32_t three[3];
  std::memcpy(three, effects->GlobalStorage() + 16, 12);
  EXPECT_EQ(three[2], 5);
}

TEST_F(EffectTest, InterningSharesEqualInstances) {
  o3dxEffect* first = LoadOne(SimpleEffect("Interned"));
  ASSERT_NE(first, nullptr);
  o3dxEffect* twin = o3dxEffect::Clone(first);
  o3dxEffect* other = o3dxEffect::Clone(first);
  ASSERT_TRUE(twin != nullptr && other != nullptr);
  const float green[4] = {0, 1, 0, 1};
  other->SetRawVectors(other->FindParameter("c_colour"), green);
  EXPECT_EQ(effects->InstanceCount(), 3u);

  first->AddRef();
  EXPECT_EQ(effects->Intern(first), first);
  EXPECT_EQ(effects->Intern(first), first);  // already interned: unchanged
  EXPECT_EQ(effects->Intern(twin), first);   // equal: the first, the twin destroyed
  EXPECT_EQ(effects->InstanceCount(), 2u);
  EXPECT_EQ(first->RefCount(), 3);
  EXPECT_EQ(effects->Intern(other), other);  // different bank 0
  EXPECT_EQ(effects->InternCount(), 2u);
  first->Release();
  first->Release();
  other->Release();
  EXPECT_EQ(effects->InternCount(), 1u);
}

TEST_F(EffectTest, OtherTagVersionsAreAccepted) {
  std::vector<uint8_t> chunks = Build(SimpleEffect("Versioned")).Chunks();
  // Every tag's version bytes (the two lowest) changed.
  for (size_t at = 0; at + 12 <= chunks.size();) {
    uint32_t size = 0;
    std::memcpy(&size, chunks.data() + at + 8, 4);
    chunks[at] = 0x77;
    chunks[at + 1] = 0x09;
    at += size;
  }
  const std::vector<o3dxEffect*> out = Load(effectwriter::WriteDeflateChunk(chunks));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0], nullptr) << effects->LastNote();
}

// Streams that end a load, or give a null entry, with a note.
TEST_F(EffectTest, BadStreamsAreNotedAndKeepWhatLoadedBefore) {
  const std::vector<uint8_t> good = Build(SimpleEffect("Good")).Image();
  effectwriter::BuiltEffect built = Build(SimpleEffect("Bad"));
  auto nest = [](std::vector<uint8_t> bytes, int levels) {
    for (int i = 0; i < levels; ++i) bytes = effectwriter::WriteDeflateChunk(bytes);
    return bytes;
  };
  std::vector<uint8_t> shortShader = built.shaderChunks[0];
  const uint32_t twenty = 20;
  std::memcpy(shortShader.data() + 8, &twenty, 4);
  std::vector<uint8_t> longShader = built.shaderChunks[0];
  const uint32_t huge = 100000;
  std::memcpy(longShader.data() + 8, &huge, 4);
  const std::vector<uint8_t> effectChunk = effectwriter::WriteEffectChunk(built.definition, built.loadInfo);
  // A record the device refuses: its byte code lies past the chunk.
  std::vector<uint8_t> refused = built.Chunks();
  const uint32_t far = 1u << 20;
  std::memcpy(refused.data() + 48, &far, 4);

  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    size_t entries;  // after the good effect
    const char* note;
  } cases[] = {
      {"unknown tag", {'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 12, 0, 0, 0}, 0, "unknown chunk tag"},
      {"nesting of 4", nest(built.Chunks(), 4), 1, nullptr},
      {"nesting of 5", nest(built.Chunks(), 5), 1, "nested beyond 4"},
      {"short shader", effectwriter::WriteDeflateChunk(shortShader), 0, "bad size"},
      {"shader longer than its stream", effectwriter::WriteDeflateChunk(longShader), 0, "longer than its stream"},
      {"key naming no shader", effectwriter::WriteDeflateChunk(effectChunk), 1, "names no shader"},
      {"key naming a refused shader", effectwriter::WriteDeflateChunk(refused), 1, "names no shader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    const uint32_t notes = effects->NoteCount();
    const std::vector<o3dxEffect*> out = Load(bytes);
    ASSERT_EQ(out.size(), 1 + c.entries);
    EXPECT_NE(out[0], nullptr);
    if (c.note == nullptr) {
      EXPECT_NE(out[1], nullptr) << effects->LastNote();
      EXPECT_EQ(effects->NoteCount(), notes);
    } else {
      if (c.entries == 1) {
        EXPECT_EQ(out[1], nullptr);
      }
      EXPECT_GT(effects->NoteCount(), notes);
      EXPECT_NE(effects->LastNote().find(c.note), std::string::npos) << effects->LastNote();
    }
  }
}

TEST_F(EffectTest, GlobalsBeyondTheStorageRefuseTheEffect) {
  o3dxEffectSystem* small = o3dxEffectSystem::Create(device, 64);
  ASSERT_NE(small, nullptr);
  EffectDescription fits = SimpleEffect("Fits");
  fits.params.push_back(Param("gFirst", 9, 4, 4, 1, true));
  EffectDescription overflows = SimpleEffect("Overflows");
  overflows.params.push_back(Param("gSecond", 4, 1, 1, 1, true));
  std::vector<uint8_t> bytes = Build(fits).Image();
  const std::vector<uint8_t> more = Build(overflows).Image();
  bytes.insert(bytes.end(), more.begin(), more.end());
  oMemoryStream stream(bytes.data(), bytes.size(), bytes.size());
  std::vector<o3dxEffect*> out;
  small->LoadEffects(stream, &out, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0], nullptr);
  EXPECT_EQ(out[1], nullptr);
  EXPECT_NE(small->LastNote().find("do not fit"), std::string::npos);
  EXPECT_EQ(small->GlobalStorageUsed(), 64u);
  out[0]->Release();
  small->Release();
}

TEST_F(EffectTest, OnlyFirstStopsAfterTheFirstEffect) {
  std::vector<uint8_t> bytes = Build(SimpleEffect("One")).Image();
  const std::vector<uint8_t> more = Build(SimpleEffect("Two")).Image();
  bytes.insert(bytes.end(), more.begin(), more.end());
  EXPECT_EQ(Load(bytes, true).size(), 1u);
}

}  // namespace
}  // namespace o3dx_test

namespace o3dx_test {
namespace {

// The last release of the system destroys the instances still alive and
// lets go of every object the global parameters hold.
TEST_F(EffectTest, TheSystemDestroysLiveInstancesAndReleasesGlobalObjects) {
  o3dxEffectSystem* own = o3dxEffectSystem::Create(device, 1024);
  ASSERT_NE(own, nullptr);
  EffectDescription description = SimpleEffect("Left");
  description.params.push_back(Param("gMap", 10, 1, 1, 1, true));
  description.params.push_back(Param("t_local", 10));
  const std::vector<uint8_t> image = Build(description).Image();
  o3dxEffect* effect = own->GetEffect(image.data(), image.size());
  ASSERT_NE(effect, nullptr) << own->LastNote();
  o3dxEffect* clone = o3dxEffect::Clone(effect);
  o3dTexture* texture = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0));
  effect->SetTexture(effect->FindParameter("gMap"), texture);
  effect->SetTexture(effect->FindParameter("t_local"), texture);
  clone->SetTexture(clone->FindParameter("t_local"), texture);
  EXPECT_EQ(texture->RefCount(), 4);
  EXPECT_EQ(own->InstanceCount(), 2u);
  own->Release();  // both instances still referenced
  EXPECT_EQ(texture->RefCount(), 1);
}

}  // namespace
}  // namespace o3dx_test
