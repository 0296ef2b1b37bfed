// Hardware detection: the processor's identity and the start preset from
// the device-defaults document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/graphics/start_preset_chooser.h"
#include "graphics_test_support.h"

namespace graphics_test {
namespace {

// Builds a CpuInfo from hand-made CPUID leaves, so the tests do not depend on the machine's
// processor. The vendor must have at least 12 characters, since three groups of four are copied
// without a length check.
CpuInfo MakeCpu(const char* vendor, uint32_t family, uint32_t model, const char* brand) {
  uint32_t leaf0[4] = {};
  std::memcpy(&leaf0[1], vendor, 4);
  // CPUID spreads the vendor text over EBX, EDX and ECX in that order, hence the indices 1, 3, 2.
  std::memcpy(&leaf0[3], vendor + 4, 4);
  std::memcpy(&leaf0[2], vendor + 8, 4);
  // Packs stepping in bits 0-3, model in 4-7, family in 8-11 and extended model in 16-19. Family 6
  // and model 10 give 0x306A2. Both arguments must stay below 16 or they spill into the next
  // field. The second word holds the logical processor count, 8, from bit 16 on.
  const uint32_t leaf1[4] = {(model << 4) | (family << 8) | (0x3u << 16) | 0x2u, 8u << 16, 0, 0};
  uint32_t brandWords[12] = {};
  // The brand has room for 48 bytes, twelve words; a shorter text leaves the rest zero.
  std::memcpy(brandWords, brand, std::min<size_t>(48, std::strlen(brand)));
  CpuInfo cpu;
  cpu.FromLeaves(leaf0, leaf1, 0x80000008u, brandWords, 4);
  return cpu;
}

TEST(CpuInfo, LeavesGiveFieldsAndTheBrandWithoutLeadingBlanks) {
  const CpuInfo cpu = MakeCpu("GenuineTests", 6, 10, "  \tStand-in CPU @ 1GHz");
  EXPECT_STREQ(cpu.vendor, "GenuineTests");
  EXPECT_EQ(cpu.family, 6u);
  EXPECT_EQ(cpu.model, 10u);
  EXPECT_EQ(cpu.extendedModel, 3u);
  EXPECT_EQ(cpu.stepping, 2u);
  EXPECT_EQ(cpu.logicalProcessors, 8u);
  EXPECT_STREQ(cpu.Brand(), "Stand-in CPU @ 1GHz");
  EXPECT_TRUE(cpu.valid);
  // Reads the real processor, so only facts that hold on differing machines are checked.
  CpuInfo here;
  EXPECT_TRUE(here.Fill());
  EXPECT_GT(here.processorCount, 0u);
  EXPECT_EQ(std::strlen(here.vendor), 12u);
}

// A printf format with three slots, filled in order with the adapter's preset, extra elements for
// the adapter and the processor's preset. The manufacturer is written in lower case although the
// test processor reports "GenuineTests", so the lookup has to ignore case there.
const char* const kDefaults =
    "<DeviceDefaults>"
    "<Graphics>"
    "<Vendor id=\"4660\"><Device id=\"22136\"><Name>Stand-in</Name><Preset>%s</Preset>%s</Device></Vendor>"
    "<Vendor id=\"99\"><Device><Preset>Mid</Preset></Device></Vendor>"
    "</Graphics>"
    "<Processors><Manufacturer name=\"genuinetests\"><Family id=\"6\"><Model id=\"10\">"
    "<CpuEntry name=\"Stand-in CPU @ 1GHz\"><Cores>4</Cores><Preset>%s</Preset></CpuEntry>"
    "</Model></Family></Manufacturer></Processors>"
    "</DeviceDefaults>";

class StartPresetTest : public FilesTest {
 protected:
  // Rewrites the document and both identities on each call. The chooser is given the addresses of
  // adapter and cpu, which is why they are fixture members and not locals.
  StartPresetChooser Chooser(const char* adapterPreset, const char* adapterExtra, const char* cpuPreset,
                             uint32_t vendor = 4660, uint32_t device = 22136,
                             const char* brand = "Stand-in CPU @ 1GHz") {
    char text[2048];
    std::snprintf(text, sizeof(text), kDefaults, adapterPreset, adapterExtra, cpuPreset);
    Write("DeviceDefaults.xml", text);
    adapter.vendorId = vendor;
    adapter.deviceId = device;
    cpu = MakeCpu("GenuineTests", 6, 10, brand);
    return StartPresetChooser(&adapter, &cpu, PathA("DeviceDefaults.xml"));
  }
  AdapterIdentity adapter;
  CpuInfo cpu;
};

TEST_F(StartPresetTest, TheLowerQualityWinsAndTheProcessorOnATie) {
  struct Case {
    const char* adapter;
    const char* processor;
    const char* chosen;  // null: none
  };
  // Names are ranked without regard to case, but the winner is returned as the document spells it.
  // "High" against "HIGH" uses this to show that the processor wins a tie. "Special" and "Other"
  // have no rank, so the other side decides, and two such names give no preset.
  const Case cases[] = {{"Ultra", "low", "low"},
                        {"High", "HIGH", "HIGH"},
                        {"Special", "Mid", "Mid"},
                        {"Low", "Special", "Low"},
                        {"Special", "Other", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " / " + c.processor);
    StartPresetChooser chooser = Chooser(c.adapter, "", c.processor);
    oStringA chosen;
    EXPECT_EQ(chooser.ChooseStartPreset(chosen), c.chosen != nullptr);
    if (c.chosen != nullptr) {
      EXPECT_STREQ(chosen.Text(), c.chosen);
    }
  }
}

TEST_F(StartPresetTest, AdapterEntriesNamesAndResolutionLimits) {
  // Each chooser here is queried before the next is built, because building one rewrites the
  // document and identities. The limit of 4000 comes back as 2160, not as the number stored.
  StartPresetChooser limited = Chooser("High", "<MaxVRes>4000</MaxVRes>", "High");
  uint32_t lines = 0;
  ASSERT_TRUE(limited.GetMaxVerticalResolution(lines));
  EXPECT_EQ(lines, 2160u);
  EXPECT_STREQ(limited.AdapterName().Text(), "Stand-in");
  ASSERT_TRUE(limited.FindProcessor());
  EXPECT_EQ(limited.ProcessorCores(), 4u);
  StartPresetChooser unlimited = Chooser("High", "", "High");
  EXPECT_FALSE(unlimited.GetMaxVerticalResolution(lines));
  // A Device without "id" matches every device of its vendor; without
  // "Name" the adapter is "Unknown device name".
  StartPresetChooser any = Chooser("High", "", "High", 99, 12345, "Other CPU");
  oStringA chosen;
  ASSERT_TRUE(any.ChooseStartPreset(chosen));
  EXPECT_STREQ(chosen.Text(), "Mid");
  EXPECT_STREQ(any.AdapterName().Text(), "Unknown device name");
  EXPECT_FALSE(any.FindProcessor());
}

TEST_F(StartPresetTest, LeadingBlanksOfTheBrandDoNotMatterAndIdentityIsNeeded) {
  // Vendor 1 is not in the document, so "Low" can only come from the processor entry. An adapter
  // without an entry is therefore no obstacle, whereas the null adapter below makes the choice
  // fail.
  StartPresetChooser chooser = Chooser("Special", "", "Low", 1, 1, "   Stand-in CPU @ 1GHz");
  oStringA chosen;
  ASSERT_TRUE(chooser.ChooseStartPreset(chosen));
  EXPECT_STREQ(chosen.Text(), "Low");
  EXPECT_STREQ(chooser.ProcessorName().Text(), "Stand-in CPU @ 1GHz");
  StartPresetChooser noAdapter(nullptr, &cpu, PathA("DeviceDefaults.xml"));
  EXPECT_FALSE(noAdapter.Identified());
  EXPECT_FALSE(noAdapter.ChooseStartPreset(chosen));
  StartPresetChooser missing(&adapter, &cpu, PathA("nowhere.xml"));
  EXPECT_FALSE(missing.ChooseStartPreset(chosen));
  // Unclosed elements make the document malformed. Like the absent file above, it has to yield no
  // preset, although the same identities got "Low" from the good document.
  Write("Broken.xml", "<DeviceDefaults><Graphics>");
  StartPresetChooser broken(&adapter, &cpu, PathA("Broken.xml"));
  EXPECT_FALSE(broken.ChooseStartPreset(chosen));
}

}  // namespace
}  // namespace graphics_test
