/*
 * Checks the system object, the capability table and deferred releases against a recorder that
 * plays the part of the graphics platform. The system tests first add adapters to the recorder,
 * then create the o3dSystem and compare the descriptions it hands out. The capability test needs
 * no system: it fills one structure per feature level and compares its fields. The last test
 * relies on the creating thread becoming the device thread, and follows objects released on other
 * threads until o3dDrainDeferredReleases destroys them.
 */
#include "src/core/o3d/o3d_system.h"

#include <thread>

#include "o3d_fixture.h"
#include "platform/d3d11/sd3d_factory.h"
#include "src/core/memory/size_class_pool.h"
#include "src/core/platform/thread_context.h"

namespace o3d_test {
namespace {

// Three adapters go in and two come out, and the indices close up: the standard adapter is 0 and
// the older one is 1, though it was added third.
TEST_F(O3dTest, SystemListsAdaptersThatCanMakeADevice) {
  sd3d::AdapterSetup hidden = sd3d::MakeAdapter("Probe fails", {sd3d::MakeOutput("X", 5, {{800, 600}})});
  hidden.failingProbe = true;
  sd3d::AdapterSetup older = sd3d::MakeAdapter("Older adapter", {});
  older.featureLevel = sd3d::kFeatureLevel10_0;
  older.computeOn10 = true;
  // Sizes past 4 GiB arrive whole (a 32-bit field would read 2 GiB + 5 here).
  older.dedicatedVideoMemory = (uint64_t{6} << 30) + 5;
  // The low 32 bits of this size are 1 GiB + 7 and those of the next are 0, so a cut value would
  // fail the checks below.
  older.dedicatedSystemMemory = (uint64_t{5} << 30) + 7;
  older.sharedSystemMemory = uint64_t{1} << 34;
  recorder.AddAdapter(hidden);
  AddStandardAdapter();
  recorder.AddAdapter(older);
  o3dSystem* system = o3dSystem::Create();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(o3dSystem::Current(), system);
  EXPECT_EQ(o3dDeviceThreadSerial(), GetThreadSerial());
  ASSERT_EQ(system->GetAdapterCount(), 2u);  // the failing probe hides its adapter
  o3dAdapterDesc desc;
  ASSERT_TRUE(system->GetAdapterDesc(0, &desc));
  EXPECT_STREQ(desc.description, "Stand-in adapter");
  EXPECT_EQ(desc.vendorId, 0x1234u);
  EXPECT_EQ(desc.dedicatedVideoMemory, 1u << 30);
  ASSERT_TRUE(system->GetAdapterDesc(1, &desc));
  EXPECT_STREQ(desc.description, "Older adapter");
  EXPECT_EQ(desc.dedicatedVideoMemory, (uint64_t{6} << 30) + 5);
  EXPECT_EQ(desc.dedicatedSystemMemory, (uint64_t{5} << 30) + 7);
  EXPECT_EQ(desc.sharedSystemMemory, uint64_t{1} << 34);
  EXPECT_FALSE(system->GetAdapterDesc(2, &desc));
  EXPECT_EQ(system->GetAdapterInfo(1)->featureLevel, sd3d::kFeatureLevel10_0);
  EXPECT_TRUE(system->GetAdapterInfo(1)->computeOn10);
  // The probe's failure was reported.
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports()[0].result, sd3d::kFail);
  EXPECT_EQ(Reports()[0].file, "src/core/o3d/o3d_system");
  // Dropping the last reference clears Current() and gives back the platform objects, which the
  // live count confirms.
  system->Release();
  EXPECT_EQ(o3dSystem::Current(), nullptr);
  EXPECT_EQ(recorder.LiveObjects(), 0u);
}

TEST_F(O3dTest, OutputsAndModesAreDescribed) {
  sd3d::OutputSetup output = sd3d::MakeOutput("\\\\.\\DISPLAY1", 3, {{640, 480}, {1920, 1080}});
  // 119880 / 1000 is 119.88 Hz. This mode gets index 2 after the two plain sizes; the 1024 x 768
  // mode is left out for its format, so the count below is 3 and not 4.
  output.modes.push_back(
      sd3d::ModeDesc{1920, 1080, {119880, 1000}, sd3d::kFormatB8G8R8A8Unorm, sd3d::kScanlineUpperFieldFirst, 0});
  output.modes.push_back(sd3d::ModeDesc{1024, 768, {60, 1}, sd3d::kFormatR8G8B8A8Unorm, 1, 0});  // other format
  recorder.AddAdapter(sd3d::MakeAdapter("A", {output}));
  // The list grows between the count and the list once: asked again.
  recorder.FailNext(sd3d::Call::GetDisplayModeList, 1, sd3d::kErrorMoreData, 1);
  o3dSystem* system = o3dSystem::Create();
  ASSERT_EQ(system->GetAdapterCount(), 1u);
  ASSERT_EQ(system->GetOutputCount(0), 1u);
  o3dOutputDesc od;
  ASSERT_TRUE(system->GetOutputDesc(0, 0, &od));
  EXPECT_STREQ(od.deviceName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(od.monitor, 3);
  ASSERT_EQ(system->GetDisplayModeCount(0, 0), 3u);
  o3dDisplayMode mode;
  ASSERT_TRUE(system->GetDisplayMode(0, 0, 2, &mode));
  EXPECT_EQ(mode.format, 77u);
  EXPECT_EQ(mode.width, 1920u);
  EXPECT_FLOAT_EQ(mode.rate, 119.88f);
  EXPECT_EQ(mode.interlaced, 1u);
  ASSERT_TRUE(system->GetDisplayMode(0, 0, 0, &mode));
  EXPECT_FLOAT_EQ(mode.rate, 60.0f);
  EXPECT_EQ(mode.interlaced, 0u);
  // Out of range is refused.
  EXPECT_FALSE(system->GetDisplayMode(0, 0, 3, &mode));
  EXPECT_FALSE(system->GetOutputDesc(0, 1, &od));
  EXPECT_EQ(system->GetDisplayModeCount(1, 0), 0u);
  EXPECT_EQ(system->GetOutput(0, 1), nullptr);
  // GetOutput hands over a reference, which the caller gives back.
  sd3d::Output* o = system->GetOutput(0, 0);
  ASSERT_NE(o, nullptr);
  o->Release();
  system->Release();
  // The kErrorMoreData answer led to a second try and was not reported as a failure.
  EXPECT_TRUE(Reports().empty());
}

// Both fields keep one unit for the terminator: 200 letters are cut to 127 and 40 letters to 31.
TEST_F(O3dTest, LongNamesAreCutAtWholeCharacters) {
  recorder.AddAdapter(sd3d::MakeAdapter(std::string(200, 'a'), {sd3d::MakeOutput(std::string(40, 'n'), 0, {})}));
  o3dSystem* system = o3dSystem::Create();
  o3dAdapterDesc desc;
  ASSERT_TRUE(system->GetAdapterDesc(0, &desc));
  EXPECT_EQ(std::string(desc.description), std::string(127, 'a'));  // the adapter's own 128-unit field
  o3dOutputDesc od;
  ASSERT_TRUE(system->GetOutputDesc(0, 0, &od));
  EXPECT_EQ(std::string(od.deviceName), std::string(31, 'n'));
  system->Release();
}

// The computeOn10 flag counts at level 10_0, where it gives compute level 1. At 11_0 the result is
// 2 without it, and at an unknown level it stays 0 even with the flag set.
TEST(O3dDeviceCaps, ValuesFollowTheFeatureLevel) {
  struct Case {
    uint32_t level;
    bool computeOn10;
    uint32_t texture, volume, shaderModel, primitives, compute;
  };
  const Case cases[] = {
      {sd3d::kFeatureLevel9_1, false, 2048, 256, 768, 65535, 0},
      {sd3d::kFeatureLevel9_3, false, 4096, 256, 768, 1048575, 0},
      {sd3d::kFeatureLevel10_0, true, 8192, 2048, 1024, 4294967295u, 1},
      {sd3d::kFeatureLevel10_1, false, 8192, 2048, 1024, 4294967295u, 0},
      {sd3d::kFeatureLevel11_0, false, 16384, 2048, 1280, 4294967295u, 2},
      {0xC000, true, 0, 0, 0, 0, 0},  // unknown level: fixed values only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    o3dDeviceCaps caps;
    o3dFillDeviceCaps(2, c.level, c.computeOn10, &caps);
    EXPECT_EQ(caps.adapterIndex, 2u);
    EXPECT_EQ(caps.maxTextureWidth, c.texture);
    EXPECT_EQ(caps.maxVolumeExtent, c.volume);
    EXPECT_EQ(caps.shaderModel, c.shaderModel);
    EXPECT_EQ(caps.maxPrimitives[0], c.primitives);
    EXPECT_EQ(caps.computeLevel, c.compute);
    EXPECT_EQ(caps.featureLevel, c.level);
    // These values do not depend on the level: the unknown 0xC000 gets them too.
    EXPECT_EQ(caps.queryKindCount, 6u);
    EXPECT_EQ(caps.queryKinds, 3u);
    EXPECT_EQ(caps.maxAnisotropy, 16u);
    EXPECT_EQ(caps.maxRenderTargets, 8u);
    EXPECT_EQ(caps.fixedA[3], -66);
    EXPECT_EQ(caps.fixedBytes[4], 0);
    EXPECT_EQ(caps.fixedH, 6u);
  }
}

// A counted object that notes its destruction.
class Probe : public o3dDeviceObject {
 public:
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { *destroyed_ = true; }

 private:
  // Not owned. The destructor writes through it, so the bool must outlive the probe.
  bool* destroyed_;
};

// A count that reaches zero on another thread only lists the object. The drain then destroys what
// is still at zero and drops from the list what has been referenced again.
TEST_F(O3dTest, ReleasesOffTheDeviceThreadWaitForTheDrain) {
  AddStandardAdapter();
  o3dSystem* system = o3dSystem::Create();  // this thread is the device thread
  struct Case {
    const char* what;
    bool revive;
    bool releaseTwice;
  };
  const Case cases[] = {{"plain", false, false},
                        {"revived before the drain", true, false},
                        {"released to zero twice before the drain", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool destroyed = false;
    Probe* probe = new Probe(&destroyed);
    // The join ends the release before the flag is read, so the check below cannot race with it.
    std::thread([probe] { probe->Release(); }).join();
    EXPECT_FALSE(destroyed);
    if (c.releaseTwice) {
      // The count goes from 0 back to 1 and down again while the probe is already listed. A second
      // entry would make the drain destroy it twice.
      probe->AddRef();
      std::thread([probe] { probe->Release(); }).join();
      // Also on the device thread: still listed, so left to the drain.
      probe->AddRef();
      probe->Release();
      EXPECT_FALSE(destroyed);
    }
    if (c.revive) probe->AddRef();
    // The result counts destroyed objects, not releases: the probe that fell to zero three times
    // still gives 1, and the revived one gives 0.
    EXPECT_EQ(o3dDrainDeferredReleases(), c.revive ? 0u : 1u);
    EXPECT_EQ(destroyed, !c.revive);
    if (c.revive) {
      // Alive and off the list: the next release on this thread destroys it.
      probe->Release();
      EXPECT_TRUE(destroyed);
    }
  }
  EXPECT_EQ(o3dDrainDeferredReleases(), 0u);
  system->Release();
}

}  // namespace
}  // namespace o3d_test
