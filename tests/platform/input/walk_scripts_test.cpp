// The shipped walk scripts through the scripted back end. The menus repeat
// a direction that is down when a frame reads the keys (after 0.35 s of
// frame time, and a loaded machine's frame can be longer than that), so a
// walk's direction tap must go down and up inside one frame whatever the
// frame lengths: otherwise one tap can move the cursor twice and the walk
// opens the wrong item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/sinput_platform.h"
#include "platform/input/sinput_script.h"
#include "temp_folder.h"

namespace sinput {
namespace {

// The scan code of a key name, through the script reader.
uint32_t ScanOf(const char* name) {
  InputScript script;
  std::string error;
  EXPECT_TRUE(ParseInputScript(std::string("key down ") + name + "\n", &script, &error)) << error;
  return script.lines.empty() ? 0u : static_cast<uint32_t>(script.lines[0].a);
}

struct Seen {
  // Every key up once the script has run out.
  bool allUpAtEnd = false;
  // "<key> down at <ms>" for every frame end that found a direction down.
  std::vector<std::string> held;
};

// Plays the script to its end in frames of the given lengths (cycled), every
// state it waits for reached at once, and notes each frame end that finds a
// direction key down.
Seen Play(const std::string& text, const std::vector<float>& frames) {
  Seen seen;
  auto platform = CreateScriptedPlatform(text, "");
  if (platform == nullptr) return seen;
  platform->SetStateQuery([](void*, const char*, const char*) { return true; }, nullptr);
  std::unique_ptr<Device> keyboard;
  EXPECT_EQ(platform->CreateDevice(kGuidSysKeyboard, &keyboard), kOk);
  EXPECT_EQ(keyboard->SetDataFormat(DataFormat::kKeyboard), kOk);
  // In the background: the walk's focus changes do not take the keys away.
  EXPECT_EQ(keyboard->SetCooperativeLevel(0, kCoopNonExclusive | kCoopBackground), kOk);
  EXPECT_EQ(keyboard->Acquire(), kOk);
  const char* directions[] = {"UP", "DOWN", "LEFT", "RIGHT", "PRIOR", "NEXT"};
  std::vector<uint32_t> scans;
  for (const char* name : directions) scans.push_back(ScanOf(name));
  // Each script's waits add up to well under a minute.
  const uint32_t start = platform->GetTickCount();
  for (size_t i = 0; platform->GetTickCount() - start < 60000u; ++i) {
    platform->Pump(frames[i % frames.size()]);
    uint8_t keys[256] = {};
    if (keyboard->GetDeviceState(sizeof(keys), keys) != kOk) {
      ADD_FAILURE() << "the keyboard's state cannot be read at " << platform->GetTickCount() - start;
      break;
    }
    for (size_t k = 0; k < scans.size(); ++k) {
      if ((keys[scans[k] & 0xFF] & 0x80) != 0) {
        seen.held.push_back(std::string(directions[k]) + " down at " +
                            std::to_string(platform->GetTickCount() - start));
      }
    }
  }
  uint8_t keys[256] = {};
  seen.allUpAtEnd = keyboard->GetDeviceState(sizeof(keys), keys) == kOk;
  for (uint8_t key : keys) seen.allUpAtEnd = seen.allUpAtEnd && (key & 0x80) == 0;
  return seen;
}

TEST(WalkScripts, EveryDirectionTapGoesDownAndUpInsideOneFrame) {
  const char* scripts[] = {"FrontEndWalk.script",         "dev-asset-viewer.script",  "dev-galaxy-analyzer.script",
                           "dev-galaxy-map.script",       "dev-planet-editor.script", "dev-planet-map.script",
                           "dev-star-system-test.script", "dev-system-map.script",    "dev-server-exerciser.script",
                           "dev-cinematic.script",        "dev-scenario.script"};
  // A steady 60 Hz, long frames past the repeat delay, a millisecond (any
  // hold at all), and an uneven mix.
  const std::vector<std::vector<float>> pacings = {
      {1.0f / 60.0f}, {0.4f}, {0.001f}, {0.016f, 0.37f, 0.033f, 0.9f, 0.005f}};
  for (const char* name : scripts) {
    const std::string text = test_support::ReadWholeFile(std::string(STANDIN_INPUT_SCRIPTS) + "/" + name);
    ASSERT_FALSE(text.empty()) << name;
    InputScript parsed;
    std::string error;
    ASSERT_TRUE(ParseInputScript(text, &parsed, &error)) << name << ": " << error;
    for (size_t p = 0; p < pacings.size(); ++p) {
      const Seen seen = Play(text, pacings[p]);
      EXPECT_TRUE(seen.allUpAtEnd) << name << ", pacing " << p;
      EXPECT_TRUE(seen.held.empty()) << name << ", pacing " << p << ": " << seen.held.size()
                                     << " frame ends found a direction down, the first "
                                     << (seen.held.empty() ? std::string() : seen.held.front());
    }
  }
}

}  // namespace
}  // namespace sinput
