/*
 * Drives the effect library, the shader globals, the render contexts and a small pipeline against
 * the fixture's device, using an effects archive found through the file system. The early tests
 * build a library or a ShaderGlobals directly; the later ones call MakeManager and work through
 * the contexts and the pipeline the manager hands out. Results are read back where they land: in
 * the constant memory of a device context, in the effect system's global storage, in locked texels
 * or in the recorded device calls. The manager depends on the device, the effects, the symbol
 * table and the file system, so the fixture starts those first and drops the manager before them.
 */
#include "engine/renderer/render_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

#include "engine/renderer/effect_library.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_global_binder.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/platform/thread.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

// Satisfies the host interface with a callback that does nothing. The manager is given its
// address, so the host has to outlive the manager.
class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// A device with its effect system, the file system and the symbol table,
// and the archive written by the build.
class RenderContextTest : public o3dx_test::EffectTest {
 protected:
  // The device and effects of the base come first. The thread is registered here because the tests
  // go on to ask for the render context on it; the worker thread further down registers itself in
  // the same way before it asks for its own.
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA name;
    NormalisePath(name, oStringA(STANDIN_EFFECTS_ARCHIVE));
    // Kept as a member because the tests pass its c_str() on, and the local oStringA is gone once
    // SetUp returns.
    archive = name.Text();
  }
  // The reverse of SetUp. The manager goes first, while the symbols, files, device and effects it
  // was built from still exist; a manager left to the fixture's destructor would outlive them.
  void TearDown() override {
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  void MakeManager() {
    // Separate from SetUp, so that the library and globals tests run without a manager. Device,
    // effects and archive come from the fixture, so a test calls this once SetUp has run.
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.c_str(), 7, 24, 0x8000);
  }

  std::string archive;
  NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
};

TEST_F(RenderContextTest, TheLibraryKeysEffectsByFileTitleAndKeepsTheFirst) {
  // Made with new and given up through Release, so it must not be deleted or put on the stack.
  EffectLibrary* library = new EffectLibrary(effects);
  ASSERT_TRUE(library->Load(archive.c_str()));
  EXPECT_NE(library->Find("GlobalInclude"), nullptr);
  o3dxEffect* water = library->Find("LibWater");
  ASSERT_NE(water, nullptr);
  EXPECT_STREQ(water->Definition()->Name(), "Materials/LibWater.fx");  // the first of the title
  // The lookup reduces its argument to the file title as well: folder and extension are dropped,
  // leaving "LibShip".
  EXPECT_NE(library->Find("Some/Folder/LibShip.fx"), nullptr);
  EXPECT_EQ(library->Find("Missing"), nullptr);
  // Pass effects: the material name followed by a technique name.
  const char* const depthNames[] = {"DW", "DWM"};
  PassKind depth(nullptr, "Depth", 0, 1, 2, depthNames, 2);
  // Starts true so that the first lookup has to write the flag for the check below to pass.
  bool variant = true;
  // "LibShip" with "DW" appended gives the key "LibShipDW", the same effect a plain Find returns.
  // "LibWater" exists itself but has no such companion, so its lookup gives null rather than
  // falling back to the material's own effect.
  EXPECT_EQ(library->FindPassEffect(&variant, &depth, "LibShip"), library->Find("LibShipDW"));
  EXPECT_FALSE(variant);
  EXPECT_EQ(library->FindPassEffect(&variant, &depth, "LibWater"), nullptr);
  EXPECT_FALSE(variant);
  ShaderGlobalBinder full(device, library->Find("GlobalInclude"));
  EXPECT_NE(full.DefaultEnvironmentCube(), nullptr);
  library->Release();
  // An effect system without environment maps or noise: neither texture.
  o3dxEffectSystem* other = o3dxEffectSystem::Create(device, 65536);
  ASSERT_NE(other, nullptr);
  // The stream reads from this buffer, so the buffer has to stay in place while the effects are
  // loaded from it.
  std::vector<uint8_t> image = Build(o3dx_test::SimpleEffect("Plain")).Image();
  oMemoryStream stream(image.data(), image.size(), image.size());
  std::vector<o3dxEffect*> plainEffects;
  other->LoadEffects(stream, &plainEffects, false);
  ASSERT_EQ(plainEffects.size(), 1u);
  {
    // The inner scope ends the binder before the effect it was built on, and then the effect
    // system, are released.
    ShaderGlobalBinder plain(device, plainEffects[0]);
    EXPECT_EQ(plain.DefaultEnvironmentCube(), nullptr);
    EXPECT_EQ(plain.NoiseTexture(), nullptr);
  }
  plainEffects[0]->Release();
  other->Release();
  EffectLibrary* missing = new EffectLibrary(effects);
  EXPECT_FALSE(missing->Load("Missing\\Effects.arc"));
  // A failed Load leaves the object itself intact; the reference from new still has to be given
  // back.
  missing->Release();
}

TEST_F(RenderContextTest, TheNoiseImageHoldsEveryByteFourTimesPerChannel) {
  // A fixed seed makes the shuffle the same in each run, so a failure can be repeated.
  SeedGlobalRandom(1234);
  uint8_t image[32 * 32 * 4];
  ShaderGlobalBinder::FillNoise(image);
  // One flag for the four channels together: a single byte away from the unshuffled order 0, 1,
  // ..., 255, 0, ... sets it. The counts alone would also accept an image that was filled but not
  // shuffled.
  bool moved = false;
  for (int channel = 0; channel < 4; ++channel) {
    int counts[256] = {};
    for (int i = 0; i < 1024; ++i) {
      ++counts[image[i * 4 + channel]];
      moved = moved || image[i * 4 + channel] != i % 256;
    }
    // 32 x 32 gives 1024 texels, and 1024 / 256 values leaves 4 of each in a channel. The shuffle
    // may move bytes around but must not lose or repeat one.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(counts[v], 4) << channel << " " << v;
  }
  EXPECT_TRUE(moved);
}

TEST_F(RenderContextTest, ShaderGlobalsFromTheArchive) {
  ShaderGlobals globals(nullptr, device, effects, archive.c_str());
  ASSERT_NE(globals.globalEffect, nullptr);
  const ShaderGlobalBinder& b = *globals.binder;
  EXPECT_TRUE(b.Has(ShaderGlobalBinder::kCameraPos));
  EXPECT_EQ(b.Capacity(ShaderGlobalBinder::kGroupDirectionalLights), 4u);
  EXPECT_EQ(b.Capacity(ShaderGlobalBinder::kGroupSpotLights), 8u);
  EXPECT_NE(b.NoiseTexture(), nullptr);
  EXPECT_NE(globals.blackView, nullptr);
  EXPECT_NE(globals.whiteView, nullptr);
  // Without "GlobalInclude" every parameter is absent, with one log line.
  const uint32_t lines = o3dLogLineCount();
  // The binder exists even when no effect was found, so callers can ask Has without testing for a
  // null binder first.
  ShaderGlobals none(nullptr, device, effects, "Missing\\Effects.arc");
  EXPECT_EQ(none.globalEffect, nullptr);
  EXPECT_FALSE(none.binder->Has(ShaderGlobalBinder::kCameraPos));
  EXPECT_EQ(o3dLogLineCount(), lines + 1);
}

TEST_F(RenderContextTest, AWorkerContextStartsFromTheRenderThreadContext) {
  MakeManager();
  EXPECT_STREQ(manager->renderLayerSymbol.Text(), "pRenderLayer");
  RenderCamera camera;
  camera.transform.translation = oVector4(1, 2, 3, 0);
  FragmentScene scene(manager.get(), manager->Pipelines()[0], &camera);
  // True asks for the render thread's own context, false for a worker's. The worker takes its
  // starting values from this one, so everything below has to be set before the thread starts.
  RenderContext* main = manager->GetRenderContext(true);
  main->BindCamera(&scene);
  main->drawRegisters[2] = oVector4(7, 8, 9, 10);
  main->minDirectionalLights = 3;
  // Set to a value other than zero on purpose: this field is not carried over, and the worker is
  // expected to start with 0.
  main->instancingMode = 5;
  // The view the render-phase passes read goes with the camera. The owner
  // set's type belongs to the object layers: the context carries its address.
  alignas(16) static unsigned char ownerSet[16];
  main->viewFlags = 5;
  main->viewOwners = reinterpret_cast<const ViewOwnerSet*>(ownerSet);
  main->viewOwnersEnabled = 1;
  RenderContext* worker = nullptr;
  std::thread t([&] {
    // A failing ASSERT leaves just this lambda, not the test. The worker pointer then stays null
    // and is caught after the join.
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    worker = manager->GetRenderContext(false);
    ThreadRegistry::Unregister();
  });
  // The join comes before the first read of the worker pointer, so the two threads do not touch it
  // at the same time. The context is read after its thread has unregistered and ended, so it must
  // not die with the thread.
  t.join();
  ASSERT_NE(worker, nullptr);
  ASSERT_NE(worker, main);
  // The comparison gives one bit per component, so 15 (binary 1111) means the whole row is equal.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MoveMask(CmpEq4(worker->viewProjectionT[i], main->viewProjectionT[i])), 15);
  EXPECT_EQ(MoveMask(CmpEq4(worker->drawRegisters[2], oVector4(7, 8, 9, 10))), 15);
  // The camera stands at x = 1 and the row holds the offset that moves it to the origin, hence -1.
  EXPECT_FLOAT_EQ(worker->cameraOffsetRows[0].w(), -1.0f);
  EXPECT_EQ(worker->minDirectionalLights, 3u);
  EXPECT_EQ(worker->instancingMode, 0u);
  EXPECT_EQ(worker->viewFlags, 5u);
  EXPECT_EQ(worker->viewOwners, main->viewOwners);
  EXPECT_EQ(worker->viewOwnersEnabled, 1);
  EXPECT_FALSE(worker->DeviceContext()->IsImmediate());
  // The camera globals reached the shared effect.
  const o3dxEffectParam* pos = manager->shaderGlobals->globalEffect->FindParameter("gCameraPos");
  ASSERT_NE(pos, nullptr);
  float written[3];
  // The parameter's handle is turned into a byte offset into the storage shared by the effects.
  // Twelve bytes are the three floats of the position, and index 1 is y, set to 2 above.
  std::memcpy(written, effects->GlobalStorage() + HandleOffset(pos->handle), 12);
  EXPECT_FLOAT_EQ(written[1], 2.0f);
}

TEST_F(RenderContextTest, SkinAndDrawRegisters) {
  MakeManager();
  RenderContext* rc = manager->GetRenderContext(true);
  o3dDeviceContext* dc = rc->DeviceContext();
  struct Case {
    const char* name;
    bool previous;
    uint32_t count;
    // First register that must stay untouched. The header sits in register 8 and bones start at 9,
    // with three registers per bone, or six when the previous matrix goes along: two bones end at
    // 9 + 6 = 15 or 9 + 12 = 21.
    uint32_t endRegister;
  };
  const Case cases[] = {{"no bones: the header only", false, 0, 9},
                        {"two bones", false, 2, 9 + 6},
                        {"two bones with previous ones", true, 2, 9 + 12}};
  oMatrix44 bones[2] = {oMatrix44::Identity(), oMatrix44::Identity()};
  bones[1].translation = oVector4(5, 6, 7, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rc->writesPreviousBones = c.previous ? 1 : 0;
    // Both limits fit the same room: 17 bones of three registers take 51, and 8 bones of six take
    // 48, where a ninth would need 54.
    EXPECT_EQ(rc->MaxSkinBones(), c.previous ? 8u : 17u);
    const float sentinel[4] = {42, 42, 42, 42};
    // Refills registers 9 to 23 for each case, past the largest end register of 21. Without it the
    // bones of the case before would still be there and hide a missing or an excess write.
    for (uint32_t r = 9; r < 24; ++r) dc->WriteConstants(0, r * 16, sentinel, 16);
    rc->SetSkinMatrices(oMatrix44::Identity(), oMatrix44::Identity(), bones, bones, nullptr, c.count, 0);
    float header[4];
    std::memcpy(header, dc->Constants(0) + 8 * 16, 16);
    // The first header value doubles along with the registers per bone, from three to six, so it
    // has to follow writesPreviousBones.
    EXPECT_FLOAT_EQ(header[0], c.previous ? 1530.0f : 765.0f);
    EXPECT_FLOAT_EQ(header[1], 0.5f);
    float after[4];
    std::memcpy(after, dc->Constants(0) + c.endRegister * 16, 16);
    EXPECT_FLOAT_EQ(after[0], 42.0f);  // nothing written past the bones
    if (c.count == 2) {
      // The second bone's first transposed row carries its x translation.
      const uint32_t row = 9 + (c.previous ? 6 : 3);
      float first[4];
      std::memcpy(first, dc->Constants(0) + row * 16, 16);
      EXPECT_FLOAT_EQ(first[0], 1.0f);
      // Row 12 without previous matrices, row 15 with them. The second shows that a bone's current
      // and previous matrices lie side by side: if the previous ones followed after all the
      // current ones, row 15 would belong to the first bone and hold 0 here.
      EXPECT_FLOAT_EQ(first[3], 5.0f);
    } else {
      float untouched[4];
      std::memcpy(untouched, dc->Constants(0) + 9 * 16, 16);
      EXPECT_FLOAT_EQ(untouched[0], 42.0f);
    }
  }
  // The index is also the constant register: entry 1 ends up at byte 16 of the vertex constants,
  // which is where it is read back.
  rc->drawRegisters[1] = oVector4(3, 3, 3, 3);
  rc->UploadDrawRegisters();
  float r1[4];
  std::memcpy(r1, dc->Constants(0) + 16, 16);
  EXPECT_FLOAT_EQ(r1[2], 3.0f);
  EXPECT_EQ(rc->drawRegistersDirty, 0);
  EXPECT_NE(dc->StateFlags() & o3dDeviceContext::kVertexConstants, 0u);
}

// A node that clears its target (mip chain built after it draws), or one
// that blits another node's output over its target.
class FrameNode : public RenderNode {
 public:
  FrameNode(RenderPipeline* owner, RenderNode* blitFrom, QuadRenderer* quads)
      : RenderNode(owner), from_(blitFrom), quads_(quads) {}
  // Begin comes first, since it binds the node's targets, and the blit draws into whatever is
  // bound. Without a source node nothing is drawn and quads_ is not touched, so it may be null
  // then.
  void Render(oFragmentPipelineThreadManager*) override {
    o3dSurface* colour[8];
    o3dSurface* depth = nullptr;
    pipeline->Runner()->Begin(this, colour, &depth);
    if (from_ != nullptr) {
      // The corners -1 to 1 cover the whole target and the texture coordinates 0 to 1 the whole
      // source, so the source is scaled to the target's size, here from 32 x 32 to 16 x 16.
      quads_->BlitDefaultUV(oVector4(-1, -1, 0, 0), oVector4(1, 1, 0, 0), oVector4(0, 0, 0, 0), oVector4(1, 1, 0, 0),
                            from_->GetOutputTexture());
    }
  }

 private:
  RenderNode* from_;
  QuadRenderer* quads_;
};

// Reads one four-byte texel. A missing surface or a failed lock gives 0xDEADBEEF, a value none of
// the tests clears to, so a failed read shows up as a mismatch.
uint32_t Texel(o3dTexture* texture, uint32_t level, uint32_t x, uint32_t y) {
  o3dSurface* surface = texture->GetSurface(0, level);
  if (surface == nullptr) return 0xDEADBEEFu;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  uint32_t value = 0xDEADBEEFu;
  if (locked.bits != nullptr) {
    // Rows are pitch bytes apart, which may be more than width times four.
    std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch + x * 4, 4);
    surface->Unlock();
  }
  // GetSurface hands out a reference, which has to be given back on this path.
  surface->Release();
  return value;
}

TEST_F(RenderContextTest, AFrameClearsMipsAndBlitsRealPixels) {
  MakeManager();
  RenderPipeline* pipeline = manager->Pipelines()[0];
  ASSERT_NE(manager->quads->Effect(), nullptr) << effects->LastNote();
  FrameNode cleared(pipeline, nullptr, nullptr);
  cleared.SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 0);
  cleared.outputSlot = 0;
  cleared.mipPass = 1;
  // Bit 0 of the flags stands for colour slot 0. The colour is packed as ARGB, so this is opaque
  // red.
  cleared.SetClearValues(0x1, 0xFFFF0000u, 1.0f, 0, false);
  FrameNode blitted(pipeline, &cleared, manager->quads);
  blitted.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  // The input port has to exist before Link can connect to it.
  blitted.AddInputPort();
  pipeline->Link(&cleared, 1, &blitted, 2);
  FrameNode last(pipeline, nullptr, nullptr);
  last.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  last.AddInputPort();
  pipeline->Link(&blitted, 1, &last, 2);  // someone reads the blit: it gets a texture
  pipeline->SetRoot(&last, nullptr);
  pipeline->BeginFrame();
  pipeline->Execute();
  pipeline->EndFrame();
  ASSERT_NE(cleared.targets[0].texture, nullptr);
  // Halving stops at 4: 32, 16, 8, 4 makes four levels, so level 3 is a 4 x 4 image.
  ASSERT_EQ(cleared.targets[0].texture->Levels(), 4u);
  EXPECT_EQ(Texel(cleared.targets[0].texture, 0, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(Texel(cleared.targets[0].texture, 1, 3, 3), 0xFFFF0000u);  // built by the mip pass
  EXPECT_EQ(Texel(cleared.targets[0].texture, 3, 1, 1), 0xFFFF0000u);
  ASSERT_NE(blitted.targets[0].texture, nullptr);
  EXPECT_EQ(Texel(blitted.targets[0].texture, 0, 7, 9), 0xFFFF0000u);
  // Three more frames rebuild nothing; a change of size rebuilds once.
  struct Counter : RenderPipelineObserver {
    // A failed build adds 100, so it cannot pass for the single good build expected later.
    void OnPipelineBuilt(bool ok) override { builds += ok ? 1 : 100; }
    int builds = 0;
  } counter;
  // Added after the first frame, so the initial build is not counted.
  pipeline->AddObserver(&counter);
  auto frame = [&] {
    pipeline->BeginFrame();
    pipeline->Execute();
    pipeline->EndFrame();
  };
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(counter.builds, 0);
  // A steady frame sends the same calls each time (object numbers and ring
  // offsets aside); the only texture it makes is the mip pass's copy of
  // level 0, released again.
  auto callsOfOneFrame = [&] {
    // Texts from this mark on belong to the coming frame alone.
    const uint64_t mark = recorder.Mark();
    frame();
    std::vector<std::string> calls = recorder.Texts(mark);
    for (std::string& c : calls) {
      std::string plain;
      for (size_t i = 0; i < c.size(); ++i) {
        plain += c[i];
        // Drops the digits after '#' and '/', which differ between frames: "#12/256" becomes "#/".
        // Other numbers stay, so "Draw(3, 0)" can still be matched whole below.
        if ((c[i] == '#' || c[i] == '/') && i + 1 < c.size()) {
          while (i + 1 < c.size() && std::isdigit(static_cast<unsigned char>(c[i + 1]))) ++i;
        }
      }
      c = plain;
    }
    return calls;
  };
  const std::vector<std::string> second = callsOfOneFrame();
  const std::vector<std::string> third = callsOfOneFrame();
  EXPECT_EQ(second, third);
  EXPECT_EQ(std::count_if(third.begin(), third.end(),
                          [](const std::string& c) { return c.rfind("CreateTexture2D", 0) == 0; }),
            1);
  EXPECT_EQ(std::count(third.begin(), third.end(), std::string("Draw(3, 0)")), 3);  // three mip levels
  EXPECT_EQ(std::count(third.begin(), third.end(), std::string("Draw(4, 0)")), 1);  // the blit
  cleared.SetClearValues(0x1, 0xFF00FF00u, 1.0f, 0, false);                         // values are read every frame
  frame();
  EXPECT_EQ(counter.builds, 0);
  // The new colour has passed through the clear and then the blit, so both nodes ran again without
  // a rebuild.
  EXPECT_EQ(Texel(blitted.targets[0].texture, 0, 3, 3), 0xFF00FF00u);
  blitted.SetTargetSize(8, 8, o3dFormat_B8G8R8A8un_In32, 0);
  frame();
  frame();
  // The first of the two frames rebuilds for the new size; the second must find nothing left to
  // do.
  EXPECT_EQ(counter.builds, 1);
  // The counter is a local and the pipeline lives on in the manager, so the pointer has to be
  // taken out before the test returns.
  pipeline->RemoveObserver(&counter);
}

}  // namespace
