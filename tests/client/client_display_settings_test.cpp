#include "client/client_display_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/file_system.h"
#include "tests/support/temp_folder.h"

namespace client_display_settings_test {
namespace {

DisplayResolution Resolution(uint32_t width, uint32_t height, std::vector<std::pair<uint32_t, uint32_t>> rates) {
  DisplayResolution resolution{width, height, 28, {}};
  uint32_t mode = 0;
  for (const auto& rate : rates) {
    resolution.rates.push_back(
        DisplayRate{static_cast<float>(rate.first) / static_cast<float>(rate.second), rate.first, rate.second, mode++});
  }
  return resolution;
}

// The graphics as the display set-up sees them: one adapter, two outputs
// whose resolutions come in the system's order (not by size), and a device
// that applies or refuses.
struct Host final : ClientDisplayHost {
  Host() {
    DisplayAdapter adapter{};
    adapter.number = 0;
    std::strcpy(adapter.desc.description, "Stand-in adapter");
    DisplayOutput first{};
    first.index = 0;
    first.resolutions = {Resolution(1920, 1080, {{60, 1}, {50, 1}}), Resolution(1280, 720, {{60, 1}}),
                         Resolution(2560, 1440, {{60000, 1001}}), Resolution(1280, 1024, {})};
    DisplayOutput second{};
    second.index = 1;
    second.resolutions = {Resolution(800, 600, {{60, 1}})};
    adapter.outputs = {first, second};
    list.adapters.push_back(adapter);
    selection = DisplaySelection{0, 0, 0, 1};  // 1920x1080 at 50 Hz
  }
  const DisplayList& Displays() const override { return list; }
  DisplaySelection CurrentSelection() const override { return selection; }
  DisplaySettings CurrentSettings() const override { return settings; }
  bool ApplyDisplay(const DisplaySelection& s, const DisplaySettings& d) override {
    ++applies;
    if (refuse) return false;
    selection = s;
    settings = d;
    return true;
  }
  const o3dSystem* DisplaySystem() const override { return nullptr; }

  DisplayList list;
  DisplaySelection selection;
  DisplaySettings settings{1, 1, 2};
  bool refuse = false;
  int applies = 0;
};

TEST(ClientDisplaySettings, ModesRunSmallestFirstAndTheSelectionNamesTheOrderedMode) {
  Host host;
  ClientDisplaySettings display(&host, oStringA("/nonexistent/Settings.xml"), false, false);
  const std::vector<DisplayOutputMode> modes = display.GetOutputModes();
  ASSERT_EQ(modes.size(), 4u);
  const uint32_t sizes[4][2] = {{1280, 720}, {1280, 1024}, {1920, 1080}, {2560, 1440}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(modes[i].width, sizes[i][0]) << i;
    EXPECT_EQ(modes[i].height, sizes[i][1]) << i;
  }
  EXPECT_TRUE(modes[1].skipped);  // no refresh rate: the choice passes over it
  EXPECT_FALSE(modes[2].skipped);
  ASSERT_EQ(modes[2].rates.size(), 2u);
  EXPECT_EQ(modes[2].rates[1].numerator, 50u);
  EXPECT_EQ(modes[3].rates[0].denominator, 1001u);

  const DisplayModeSelection current = display.GetDisplaySelection();
  EXPECT_EQ(current.mode, 2u);  // the list's resolution 0 is the third by size
  EXPECT_EQ(current.rate, 1u);
  const DisplayModeConfiguration configuration = display.GetDisplayConfiguration();
  EXPECT_EQ(configuration.fullScreen, 1u);
  EXPECT_TRUE(configuration.vsync);

  const std::vector<DisplayAdapterEntry> displays = display.GetDisplayList();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_STREQ(displays[0].name.Text(), "Stand-in adapter");
  ASSERT_EQ(displays[0].outputs.size(), 2u);
  EXPECT_EQ(displays[0].outputs[0][0].height, 720u);
  EXPECT_EQ(displays[0].outputs[1][0].width, 800u);
}

TEST(ClientDisplaySettings, ASelectionIsAppliedAsTheListsResolutionWithTheConfiguredSettings) {
  Host host;
  ClientDisplaySettings display(&host, oStringA(), false, false);
  // 1280x720 is the first by size and the list's resolution 1.
  ASSERT_TRUE(display.SetDisplaySelection(DisplayModeSelection{0, 0, 0, 0}, true));
  EXPECT_EQ(host.selection.resolution, 1u);
  EXPECT_EQ(host.selection.rate, 0u);
  EXPECT_EQ(host.settings.fullScreen, 1);
  EXPECT_EQ(host.settings.presentInterval, 2);  // what the screens do not edit stays

  DisplayModeConfiguration configuration = display.GetDisplayConfiguration();
  configuration.selection = DisplayModeSelection{0, 1, 0, 0};
  configuration.fullScreen = 2;
  configuration.vsync = false;
  display.SetDisplayConfiguration(configuration);
  EXPECT_EQ(host.selection.output, 0u);  // a working copy until it is applied
  ASSERT_TRUE(display.ApplyDisplayConfiguration());
  EXPECT_EQ(host.selection.output, 1u);
  EXPECT_EQ(host.selection.resolution, 0u);
  EXPECT_EQ(host.settings.fullScreen, 2);
  EXPECT_EQ(host.settings.vsync, 0);

  // The display before the last change comes back.
  ASSERT_TRUE(display.RestorePreviousDisplay());
  EXPECT_EQ(host.selection.output, 0u);
  EXPECT_EQ(host.selection.resolution, 1u);
  EXPECT_EQ(host.settings.fullScreen, 1);
  EXPECT_EQ(display.GetDisplaySelection().mode, 0u);
  EXPECT_FALSE(display.RestorePreviousDisplay());  // only once
}

TEST(ClientDisplaySettings, EntriesTheDisplayDoesNotHaveAndRefusedChangesLeaveTheDisplayAsItIs) {
  const struct {
    const char* name;
    DisplayModeSelection selection;
  } cases[] = {
      {"adapter", {1, 0, 0, 0}},
      {"output", {0, 2, 0, 0}},
      {"mode", {0, 0, 4, 0}},
      {"rate", {0, 0, 2, 2}},
      {"mode without rates", {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    Host host;
    ClientDisplaySettings display(&host, oStringA(), false, false);
    EXPECT_FALSE(display.SetDisplaySelection(c.selection, true)) << c.name;
    EXPECT_EQ(host.applies, 0) << c.name;
    EXPECT_EQ(display.GetDisplaySelection().mode, 2u) << c.name;
    DisplayModeConfiguration configuration = display.GetDisplayConfiguration();
    configuration.selection = c.selection;
    display.SetDisplayConfiguration(configuration);
    EXPECT_FALSE(display.ApplyDisplayConfiguration()) << c.name;
    EXPECT_EQ(host.applies, 0) << c.name;
    EXPECT_EQ(display.GetDisplaySelection().mode, 2u) << c.name;  // the working copy is the display again
  }
  Host host;
  ClientDisplaySettings display(&host, oStringA(), false, false);
  DisplayModeConfiguration configuration = display.GetDisplayConfiguration();
  configuration.fullScreen = 3;
  display.SetDisplayConfiguration(configuration);
  EXPECT_FALSE(display.ApplyDisplayConfiguration());
  EXPECT_EQ(host.applies, 0);

  host.refuse = true;
  EXPECT_FALSE(display.SetDisplaySelection(DisplayModeSelection{0, 0, 0, 0}, true));
  EXPECT_EQ(host.applies, 1);
  EXPECT_EQ(host.selection.resolution, 0u);
  EXPECT_EQ(display.GetDisplaySelection().mode, 2u);
  EXPECT_FALSE(display.RestorePreviousDisplay());  // nothing was changed
}

TEST(ClientDisplaySettings, TheDetectionIsDueWhileNoGraphicsOptionsWereSavedAndADisplayIsThere) {
  test_support::TempFolder temp{"client_display_settings_"};
  ASSERT_TRUE(temp.Made());
  ASSERT_TRUE(oFileSystem::StartUp(true));
  const std::string file = temp.Path() + "/Settings.xml";
  Host host;
  ClientDisplaySettings display(&host, oStringA(file.c_str()), true, true);
  EXPECT_TRUE(display.IsSettingsDetectionPending());
  test_support::WriteWholeFile(file, "<Root/>");
  EXPECT_FALSE(display.IsSettingsDetectionPending());
  EXPECT_TRUE(display.HasOwnDisplayMode());
  EXPECT_TRUE(display.GetHardwareCursor());
  display.SetHardwareCursor(false);
  EXPECT_FALSE(display.GetHardwareCursor());

  Host headless;
  headless.list.adapters.clear();
  ClientDisplaySettings none(&headless, oStringA((temp.Path() + "/Missing.xml").c_str()), false, false);
  EXPECT_FALSE(none.IsSettingsDetectionPending());
  EXPECT_TRUE(none.GetOutputModes().empty());
  EXPECT_FALSE(none.SetDisplaySelection(DisplayModeSelection{}, true));
  oStringA preset("kept");
  uint32_t height = 7;
  EXPECT_FALSE(none.DetectHardwarePreset(&preset, &height));  // no display system to identify
  EXPECT_EQ(height, 0u);
  oFileSystem::ShutDown();
}

}  // namespace
}  // namespace client_display_settings_test
