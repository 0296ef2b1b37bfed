/*
 * Checks the caches that share blend, depth-stencil, rasterizer and sampler states: a description
 * is cleaned up and packed into a key, and equal keys give the same object. Tests get a cache from
 * Caches(), look states up and read back the description that reached the recording device. Each
 * lookup adds a reference that the test must release. The last release removes the entry at once
 * on the device thread; on another thread the entry waits for o3dDrainDeferredReleases. The final
 * test mixes lookups, releases and drains across threads.
 */
#include "src/core/o3d/o3d_state_caches.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "o3d_fixture.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/thread_context.h"

namespace o3d_test {
namespace {

// Builds a device straight from the recorder's factory, without the o3d device layer, so the
// caches are tested on their own.
class StateCacheTest : public O3dTest {
 protected:
  void SetUp() override {
    O3dTest::SetUp();
    // Makes the test's thread the device thread: releases here take effect at once, while those on
    // other threads are deferred.
    o3dSetDeviceThreadSerial(GetThreadSerial());
    AddStandardAdapter();
    sd3d::AdapterSetup old = sd3d::MakeAdapter("9.3", {});
    old.featureLevel = sd3d::kFeatureLevel9_3;
    // Added second, so Caches(1) picks the 9.3 device and the default index 0 the standard one.
    recorder.AddAdapter(old);
  }
  void TearDown() override {
    // The caches were given the device's pointer, so they go first. The device goes before the
    // base TearDown, which takes the recorder away.
    caches_.reset();
    if (device_ != nullptr) device_->Release();
    O3dTest::TearDown();
  }
  // Call it once per test: it fills device_ anew, and TearDown releases only the device stored
  // last.
  o3dStateCaches& Caches(uint32_t adapterIndex = 0) {
    sd3d::Factory* factory = nullptr;
    sd3d::CreateFactory(&factory);
    sd3d::Adapter* adapter = nullptr;
    factory->EnumAdapters(adapterIndex, &adapter);
    uint32_t level = 0;
    // D3D11 accepts an explicit adapter only together with the unknown driver type.
    sd3d::CreateDevice(adapter, sd3d::kDriverTypeUnknown, nullptr, 0, nullptr, 0, sd3d::kSdkVersion, &device_, &level,
                       nullptr);
    adapter->Release();
    factory->Release();
    // 16 is the anisotropy limit that the sampler test runs into. The bias is passed by address,
    // so a test can still change it after the caches exist.
    caches_ = std::make_unique<o3dStateCaches>(device_, &lock_, 16, level, &bias_);
    return *caches_;
  }

  // The caches keep the addresses of the lock and the bias, so both must outlive them.
  oLockable lock_;
  float bias_ = 0.0f;
  sd3d::Device* device_ = nullptr;
  std::unique_ptr<o3dStateCaches> caches_;
};

TEST_F(StateCacheTest, BlendDescriptionsShareByPackedKey) {
  o3dStateCaches& caches = Caches();
  o3dBlendDesc a = o3dDefaultBlendDesc();
  o3dBlendDesc b = a;
  b.ignored = 77;                  // the ignored word
  b.srcBlend = o3dBlend_SrcAlpha;  // factors while no target is enabled
  o3dBlendState* sa = caches.GetBlendState(a);
  o3dBlendState* sb = caches.GetBlendState(b);
  EXPECT_EQ(sa, sb);
  // Both lookups answered one object but counted separately, so it has to be released twice.
  EXPECT_EQ(sa->RefCount(), 2);
  EXPECT_EQ(caches.Count(o3dStateKind::Blend), 1u);
  EXPECT_EQ(sa->WritesColour(), 1);
  // Enabled target 0 with alpha factors taken for colour ones.
  o3dBlendDesc c = a;
  c.enable[0] = 1;
  c.srcBlend = o3dBlend_SrcAlpha;
  c.destBlend = o3dBlend_InvSrcAlpha;
  c.srcBlendAlpha = o3dBlend_SrcColour;
  c.destBlendAlpha = o3dBlend_DestColour;
  c.blendOp = 2;
  o3dBlendState* sc = caches.GetBlendState(c);
  const sd3d::BlendDesc& d = sc->GetD3D()->Desc();
  EXPECT_EQ(d.renderTarget[0].blendEnable, 1);
  EXPECT_EQ(d.renderTarget[0].srcBlend, 5u);
  EXPECT_EQ(d.renderTarget[0].destBlend, 6u);
  EXPECT_EQ(d.renderTarget[0].srcBlendAlpha, 5u);   // source colour for alpha: source alpha
  EXPECT_EQ(d.renderTarget[0].destBlendAlpha, 7u);  // destination colour for alpha: destination alpha
  EXPECT_EQ(d.renderTarget[0].blendOp, 3u);
  EXPECT_EQ(d.renderTarget[1].blendEnable, 0);
  EXPECT_EQ(d.independentBlendEnable, 0);  // equal masks: enables alone do not switch it on
  // Different masks per target do.
  o3dBlendDesc e = a;
  e.writeMask[3] = 0;
  o3dBlendState* se = caches.GetBlendState(e);
  // Target 3 differs from the others in its write mask, and D3D11 uses target 0's settings for all
  // targets unless independent blending is on.
  EXPECT_EQ(se->GetD3D()->Desc().independentBlendEnable, 1);
  EXPECT_EQ(se->GetD3D()->Desc().renderTarget[3].renderTargetWriteMask, 0);
  const auto keyWords = o3dStateCaches::PackBlend(c);
  // Enables at bit 1, op 9-11, src 12-15, dest 16-19, alpha op 20-22, alpha src 23-26, alpha dest 27-30.
  EXPECT_EQ(keyWords[0], (1u << 1) | (2u << 9) | (4u << 12) | (5u << 16) | (0u << 20) | (2u << 23) | (8u << 27));
  // Write masks take four bits for each of eight targets, all set by default.
  EXPECT_EQ(keyWords[1], 0xFFFFFFFFu);
  for (o3dStateObject* s : {static_cast<o3dStateObject*>(sa), static_cast<o3dStateObject*>(sb),
                            static_cast<o3dStateObject*>(sc), static_cast<o3dStateObject*>(se)}) {
    s->Release();
  }
  EXPECT_EQ(caches.Count(o3dStateKind::Blend), 0u);
}

TEST_F(StateCacheTest, DepthStencilMirrorsComparisonsAndIgnoresDisabledFields) {
  o3dStateCaches& caches = Caches();
  o3dDepthStencilDesc off = o3dDefaultDepthStencilDesc();
  o3dDepthStencilDesc offWrite = off;
  offWrite.depthWrite = 1;  // depth off: write counts as 0
  o3dDepthStencilState* a = caches.GetDepthStencilState(off);
  o3dDepthStencilState* b = caches.GetDepthStencilState(offWrite);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetD3D()->Desc().depthEnable, 0);
  EXPECT_EQ(a->GetD3D()->Desc().stencilEnable, 0);
  struct Case {
    uint32_t func;
    uint32_t d3d;
  };
  // Comparisons with a direction are turned round: 1 gives D3D11's greater (5) and 4 gives its
  // less (2). Those without one, such as 0 and 2, keep their meaning. This goes with the sign
  // change of the rasterizer's depth bias.
  const Case cases[] = {{0, 1}, {1, 5}, {2, 3}, {3, 7}, {4, 2}, {5, 6}, {6, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.func);
    o3dDepthStencilDesc on = off;
    on.depthEnable = 1;
    on.depthWrite = 1;
    on.depthFunc = c.func;
    o3dDepthStencilState* s = caches.GetDepthStencilState(on);
    EXPECT_EQ(s->GetD3D()->Desc().depthEnable, 1);
    EXPECT_EQ(s->GetD3D()->Desc().depthFunc, c.d3d);
    s->Release();
  }
  // Stencil with "replace" on both faces.
  o3dDepthStencilDesc stencil = off;
  stencil.stencilEnable = 1;
  stencil.front = {2, 2, 2, o3dCompare_Always};
  stencil.back = {2, 2, 2, o3dCompare_Always};
  stencil.stencilWriteMask = 0x0F;
  o3dDepthStencilState* s = caches.GetDepthStencilState(stencil);
  const sd3d::DepthStencilDesc& d = s->GetD3D()->Desc();
  EXPECT_EQ(d.stencilEnable, 1);
  EXPECT_EQ(d.frontFace.passOp, 3u);
  EXPECT_EQ(d.backFace.func, 8u);
  EXPECT_EQ(d.stencilWriteMask, 0x0F);
  // Switching the stencil on does not bring the depth test with it.
  EXPECT_EQ(d.depthEnable, 0);
  s->Release();
  a->Release();
  b->Release();
}

TEST_F(StateCacheTest, RasterizerBiasesChangeSignAndBothVariantsExist) {
  o3dStateCaches& caches = Caches();
  struct Case {
    float bias, slope;
    int32_t d3dBias;
    float d3dSlope;
  };
  // The device bias is -bias * 16777215, cut towards zero: 0.5 gives -8388607.5 and so -8388607,
  // and -1 gives 16777215. Converting NaN or 1e30 straight to an integer is undefined in C++, so
  // NaN becomes 0 and large values stop at the integer range.
  const Case cases[] = {{0.5f, 2.0f, -8388607, -2.0f},
                        {-1.0f, 0.0f, 16777215, -0.0f},
                        {1e30f, 0.0f, -2147483647, -0.0f},  // limited, not overflowing
                        {NAN, 0.0f, 0, -0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bias);
    o3dRasterizerDesc desc = o3dDefaultRasterizerDesc();
    desc.depthBias = c.bias;
    desc.slopeScaledDepthBias = c.slope;
    desc.cullMode = 2;
    o3dRasterizerState* r = caches.GetRasterizerState(desc);
    // One description makes two device states that differ in the scissor switch, so a draw can
    // change the scissor without another lookup.
    ASSERT_NE(r->GetD3D(false), nullptr);
    ASSERT_NE(r->GetD3D(true), nullptr);
    EXPECT_EQ(r->GetD3D(false)->Desc().depthBias, c.d3dBias);
    EXPECT_EQ(r->GetD3D(false)->Desc().slopeScaledDepthBias, c.d3dSlope);
    EXPECT_EQ(r->GetD3D(false)->Desc().cullMode, 3u);
    EXPECT_EQ(r->GetD3D(false)->Desc().scissorEnable, 0);
    EXPECT_EQ(r->GetD3D(true)->Desc().scissorEnable, 1);
    r->Release();
  }
  // The second creation fails: the object keeps neither.
  recorder.FailNext(sd3d::Call::CreateRasterizerState, 1, sd3d::kOutOfMemory, 1);
  o3dRasterizerDesc desc = o3dDefaultRasterizerDesc();
  desc.fillMode = 1;
  o3dRasterizerState* r = caches.GetRasterizerState(desc);
  ASSERT_NE(r, nullptr);
  // Dropping both keeps the pair whole: callers find either two states or none, whichever way the
  // scissor is switched.
  EXPECT_EQ(r->GetD3D(false), nullptr);
  EXPECT_EQ(r->GetD3D(true), nullptr);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].result, sd3d::kOutOfMemory);
  r->Release();
}

TEST_F(StateCacheTest, SamplerKeysFollowTheirRules) {
  o3dStateCaches& caches = Caches();
  // Set after the caches were built and still counted in each row below, because they read it
  // through the pointer when a sampler is made.
  bias_ = 0.25f;
  struct Case {
    const char* what;
    o3dSamplerDesc desc;
    uint32_t filter, anisotropy, addressU;
    float mipBias, maxLod;
    float border0;
  };
  // The sixth and seventh values of a description are the highest and lowest level. With 4 and 4
  // only one level is left, so the filter drops to 20 and the sampler's own 1.5 is ignored,
  // leaving the device's 0.25. With 9 and 0 the filter stays 21 and the biases add up to 1.75.
  const Case cases[] = {
      {"one level: mip point, no bias", {7, 0, 0, 0, 0, 4, 4, 1.5f, 0, 0, 0}, 20, 1, 1, 0.25f, 4.0f, 0.0f},
      {"bias added to the device's", {7, 0, 0, 0, 0, 9, 0, 1.5f, 0, 0, 0}, 21, 1, 1, 1.75f, 9.0f, 0.0f},
      {"anisotropy 0 gives 1", {8, 0, 0, 0, 0, 9, 0, 0.0f, 0, 0, 0}, 85, 1, 1, 0.25f, 9.0f, 0.0f},
      {"anisotropy limited by the device", {8, 0, 0, 0, 32, 9, 0, 0.0f, 0, 0, 0}, 85, 16, 1, 0.25f, 9.0f, 0.0f},
      {"mode 6: border with a zero colour", {1, 6, 6, 6, 0, 9, 0, 0.0f, 0xFFFFFFFF, 0, 0}, 1, 1, 4, 0.25f, 9.0f, 0.0f},
      {"border colour", {1, 3, 0, 0, 0, 9, 0, 0.0f, 0xFF800000u, 0, 0}, 1, 1, 4, 0.25f, 9.0f, 128.0f / 255.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3dSamplerState* s = caches.GetSamplerState(c.desc);
    ASSERT_NE(s->GetD3D(), nullptr);
    const sd3d::SamplerDesc& d = s->GetD3D()->Desc();
    EXPECT_EQ(d.filter, c.filter);
    EXPECT_EQ(d.maxAnisotropy, c.anisotropy);
    EXPECT_EQ(d.addressU, c.addressU);
    EXPECT_FLOAT_EQ(d.mipLodBias, c.mipBias);
    EXPECT_EQ(d.maxLod, c.maxLod);
    EXPECT_FLOAT_EQ(d.borderColor[0], c.border0);
    EXPECT_EQ(d.comparisonFunc, 1u);
    s->Release();
  }
}

TEST_F(StateCacheTest, OldDevicesUseTheLargestMaxLod) {
  // Adapter 1 is the 9.3 one added in SetUp.
  o3dStateCaches& caches = Caches(1);
  o3dSamplerDesc desc{7, 0, 0, 0, 0, 3, 0, 0.0f, 0, 0, 0};
  o3dSamplerState* s = caches.GetSamplerState(desc);
  // The limit of 3 in the description does not reach the device: feature level 9 hardware accepts
  // no other maximum than FLT_MAX.
  EXPECT_EQ(s->GetD3D()->Desc().maxLod, FLT_MAX);
  s->Release();
}

TEST_F(StateCacheTest, OutOfRangeValuesTakeDefaultsAndAreLoggedOnce) {
  o3dStateCaches& caches = Caches();
  // The line counter runs on across tests, so only differences from this value mean anything.
  const uint32_t linesBefore = o3dLogLineCount();
  o3dBlendDesc wild = o3dDefaultBlendDesc();
  wild.enable[0] = 1;
  wild.srcBlend = 400;
  wild.blendOp = 9;
  wild.writeMask[0] = 0xFF;
  // Holds the values that should replace the wild ones: 400 becomes One, operation 9 becomes 0 and
  // mask 0xFF becomes 0x0F. Getting the same object back shows that the replacement happens before
  // the key is packed.
  o3dBlendDesc tame = wild;
  tame.srcBlend = o3dBlend_One;
  tame.blendOp = 0;
  tame.writeMask[0] = 0x0F;
  o3dBlendState* a = caches.GetBlendState(wild);
  o3dBlendState* b = caches.GetBlendState(tame);
  EXPECT_EQ(a, b);
  o3dBlendState* c = caches.GetBlendState(wild);
  // One line for three bad fields and two lookups of the same description; the tame one adds none.
  EXPECT_EQ(o3dLogLineCount() - linesBefore, 1u);
  // Address modes 5 and 42 fall back to clamp, although 6 is accepted in the sampler test. The
  // level limit of 20 is cut to 15 and filter 99 becomes 0.
  o3dSamplerDesc sampler{99, 5, 7, 42, 0, 20, 30, 0.0f, 0, 0xFF, 0xFF};
  o3dSamplerState* s = caches.GetSamplerState(sampler);
  ASSERT_NE(s->GetD3D(), nullptr);
  const sd3d::SamplerDesc& d = s->GetD3D()->Desc();
  EXPECT_EQ(d.filter, 0u);
  EXPECT_EQ(d.addressU, 3u);  // clamp
  EXPECT_EQ(d.addressW, 3u);
  EXPECT_EQ(d.maxLod, 15.0f);
  EXPECT_EQ(o3dLogLineCount() - linesBefore, 2u);
  for (o3dStateObject* o : {static_cast<o3dStateObject*>(a), static_cast<o3dStateObject*>(b),
                            static_cast<o3dStateObject*>(c), static_cast<o3dStateObject*>(s)}) {
    o->Release();
  }
}

TEST_F(StateCacheTest, AnObjectReleasedElsewhereAndFoundAgainSurvivesTheDrain) {
  o3dStateCaches& caches = Caches();
  o3dBlendState* a = caches.GetBlendState(o3dDefaultBlendDesc());
  // The last reference goes on a thread that is not the device's, so the entry stays in the cache
  // with no owner until a drain.
  std::thread([a] { a->Release(); }).join();
  EXPECT_EQ(caches.Count(o3dStateKind::Blend), 1u);
  o3dBlendState* again = caches.GetBlendState(o3dDefaultBlendDesc());
  EXPECT_EQ(again, a);
  // The lookup has taken a new reference since the release was queued. The drain has to check the
  // count again and leave the object alone, or "again" would point to freed memory.
  EXPECT_EQ(o3dDrainDeferredReleases(), 0u);
  EXPECT_EQ(caches.Count(o3dStateKind::Blend), 1u);
  std::thread([a] { a->Release(); }).join();
  // Nobody has picked the object up this time, so the drain removes it.
  EXPECT_EQ(o3dDrainDeferredReleases(), 1u);
  EXPECT_EQ(caches.Count(o3dStateKind::Blend), 0u);
  // A failed creation still answers the object, without its device state.
  recorder.FailNext(sd3d::Call::CreateBlendState, 1, sd3d::kErrorDeviceRemoved);
  // The entry is gone by now, so this lookup has to create the state afresh and meets the armed
  // failure.
  o3dBlendState* failed = caches.GetBlendState(o3dDefaultBlendDesc());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetD3D(), nullptr);
  failed->Release();
}

}  // namespace
}  // namespace o3d_test

namespace o3d_test {
namespace {

TEST_F(StateCacheTest, LookupsAndReleasesOnManyThreadsWhileTheDeviceDrains) {
  o3dStateCaches& caches = Caches();
  std::atomic<int> running{4};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&caches, &running, t] {
      for (int i = 0; i < 3000; ++i) {
        o3dBlendDesc d = o3dDefaultBlendDesc();
        // Only three different keys for four threads, so they keep meeting on the same objects and
        // often find one that another thread has just released for the last time.
        d.writeMask[0] = static_cast<uint8_t>((i + t) % 3);
        o3dBlendState* s = caches.GetBlendState(d);
        ASSERT_NE(s, nullptr);
        // The thread's own reference keeps the count above zero until its release, whatever the
        // others and the drain do.
        ASSERT_GT(s->RefCount(), 0);
        s->Release();
      }
      // Comes after the thread's last release, so the drain loop goes on for as long as any thread
      // is still working.
      running.fetch_sub(1);
    });
  }
  // The device thread drains while the others work.
  while (running.load() != 0) o3dDrainDeferredReleases();
  for (auto& th : threads) th.join();
  // Picks up releases queued after the loop's last drain; without it, entries could remain and the
  // count would not reach zero.
  o3dDrainDeferredReleases();
  EXPECT_EQ(caches.Count(o3dStateKind::Blend), 0u);
}

}  // namespace
}  // namespace o3d_test
