/*
 * Checks the objects that watch controls over time, driven by scripted device events and advanced
 * frame by frame. A ControlSet turns key combinations into held states, press counts and times, a
 * PhysicalControl gives the raw value of its codes, and text entry collects typed characters. Each
 * test starts a script whose waits place events in chosen frames, attaches its watchers, runs
 * frames and reads the result. One long random run compares the event-driven update with a full
 * re-examination. The last test records the drawing calls of the text box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/input/keyboard_device.h"
#include "input_test_support.h"

namespace {

using namespace ControlCode;

// Index 48 is the X axis and 49 the Y axis; the default selector 0 stands for 0.5.
uint32_t AxisCode(uint32_t index, uint32_t threshold = 0) { return Make(kClassPCPad, 0, 0, threshold, index); }

using Watchers = ScriptedInput;

TEST_F(Watchers, AnAxisWithANegativeThresholdHoldsOnlyAtOrBelowIt) {
  Start(
      "pad add stick 1 1\nwait 5\npad stick axis X -0.95\nwait 10\npad stick axis X -1\nwait 10\npad stick axis X 0\n");
  ControlSet left;
  left.AddControl(KeyCombo::Build(AxisCode(48, 8)));  // selector 8: -1.0
  Frames(1);
  // The axis stands at -0.95, which is close but still above the threshold of -1.0.
  EXPECT_FALSE(left.Held());
  Frames(1);
  EXPECT_TRUE(left.Held());
  EXPECT_EQ(left.PressesThisFrame(), 1u);
  Frames(1);
  // Returning to 0 releases the control.
  EXPECT_FALSE(left.Held());
}

TEST_F(Watchers, APressAndReleaseBetweenTwoEventsOfOneFrameCountsOnce) {
  // A goes down at 2 ms and up at 4 ms, both in the first frame. The event for B follows in the
  // same frame and must not make the press count again.
  Start("wait 2\nkey down A\nwait 2\nkey up A\nwait 2\nkey down B\n");
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  Frames(1);
  // Presses are counted as events arrive, so a key already up at the end of the frame still
  // reports its press.
  EXPECT_EQ(a.PressesThisFrame(), 1u);
  EXPECT_FALSE(a.Held());
  // The time covers just the 2 ms between the two events, not the whole frame.
  EXPECT_NEAR(a.FrameTime(), 0.002f, 1e-5);
}

TEST_F(Watchers, ALongerHeldCombinationHidesTheShorterOne) {
  Start("wait 5\nkey down LCONTROL\nkey down A\nwait 10\nkey up LCONTROL\nwait 10\nkey up A\n");
  ControlSet plain, withControl;
  plain.AddControl(KeyCombo::Build(Key(30)));
  // Left Control comes first and A last; the plain set shares A, which is what lets this
  // combination hide it.
  withControl.AddControl(KeyCombo::Build(Key(29), Key(30)));
  Frames(1);
  EXPECT_TRUE(withControl.Held());
  EXPECT_EQ(withControl.PressesThisFrame(), 1u);
  // A is physically down, but the longer combination uses it, so the plain set reports neither a
  // hold nor a press.
  EXPECT_FALSE(plain.Held());
  EXPECT_EQ(plain.PressesThisFrame(), 0u);
  Frames(1);  // Control released while A stays down
  EXPECT_FALSE(withControl.Held());
  EXPECT_TRUE(plain.Held());
  // The plain combination becomes held at the moment Control goes up, and that counts as a press
  // although A itself did not move.
  EXPECT_EQ(plain.PressesThisFrame(), 1u);
}

TEST_F(Watchers, AKeyHeldWhileFocusReturnsCountsNoPress) {
  // Focus is lost at 5 ms, G goes down at 10, focus returns at 35, and G goes up at 50 and down
  // again at 60.
  Start("wait 5\nfocus off\nwait 5\nkey down G\nwait 25\nfocus on\nwait 15\nkey up G\nwait 10\nkey down G\n");
  ControlSet g;
  g.AddControl(KeyCombo::Build(Key(34)));
  Frames(3);
  EXPECT_FALSE(g.Held());
  Frames(1);  // focus back: G is held, but it was down while unfocused
  EXPECT_TRUE(g.Held());
  // Counting a press here would fire an action for a key the player pressed in another window.
  EXPECT_EQ(g.PressesThisFrame(), 0u);
  Frames(3);
  EXPECT_TRUE(g.Held());
  EXPECT_EQ(g.TotalPresses(), 1u);  // the press after focus returned
}

TEST_F(Watchers, ASetPressedAtActivationCountsNoPressButIsHeld) {
  Start("key down A\nwait 10\nkey down S\n");
  Frames(1);
  // The set is made after the frame in which A went down, so it never sees that press happen.
  ControlSet a;
  a.AddControl(KeyCombo::Build(Key(30)));
  // Held is right at once, without waiting for another frame.
  EXPECT_TRUE(a.Held());
  Frames(1);
  EXPECT_EQ(a.TotalPresses(), 0u);
  a.SetEnabled(false);
  EXPECT_FALSE(a.IsActive());
  // Disabling releases the set even though the key is still down.
  EXPECT_FALSE(a.Held());
}

TEST_F(Watchers, APhysicalControlFollowsItsStrongestCode) {
  Start("pad add stick 1 1\nwait 5\npad stick axis X 0.3\npad stick axis Y -0.6\n");
  PhysicalControl control;
  control.AddCode(AxisCode(48, 5));  // threshold bits are dropped
  control.AddCode(AxisCode(49));
  control.AddCode(AxisCode(48));  // already held
  // The third code equals the first once the threshold bits are gone, so it is not stored twice.
  EXPECT_EQ(control.Codes().count, 2u);
  Frames(1);
  // The strongest value is the one farthest from zero: 0.6 beats 0.3, and the result keeps its
  // sign.
  EXPECT_FLOAT_EQ(control.Value(), -0.6f);
  control.SetEnabled(false);
  EXPECT_EQ(control.Value(), 0.0f);
  EXPECT_FALSE(control.IsLinked());
}

// What every set reads at the end of each frame.
struct SetReading {
  bool held;
  uint32_t presses;
  float frameTime;
  float heldTime;
};

// Runs one script twice with different ways of updating the sets and keeps the readings for
// comparison.
class WatcherWays : public ScriptedInput {
 protected:
  std::vector<std::vector<SetReading>> RunOverlappingSets(const std::string& script, bool everything, int frames);
};

std::vector<std::vector<SetReading>> WatcherWays::RunOverlappingSets(const std::string& script, bool everything,
                                                                     int frames) {
  // Eighty sets of one to three combinations of one to four codes drawn
  // from six keys, four pad controls (two with negative thresholds) and a
  // mouse button: many combinations share codes and hide one another.
  const uint32_t pool[] = {Key(30),
                           Key(31),
                           Key(32),
                           Key(33),
                           Key(29),
                           Key(42),
                           AxisCode(48),
                           AxisCode(48, 8),
                           AxisCode(49),
                           AxisCode(49, 8),
                           Make(kClassMouse, 0, 0, 0, 12)};
  Start(script);
  // Chosen before any set exists, so the whole run uses one way of updating.
  InputDeviceManager::Get()->Watchers().SetLookAtEverything(everything);
  // A fixed seed makes both runs build the same eighty sets, without which their readings could
  // not be compared.
  std::mt19937 pick(7);
  std::vector<std::unique_ptr<ControlSet>> sets;
  for (int s = 0; s < 80; ++s) {
    auto set = std::make_unique<ControlSet>();
    const int combos = 1 + static_cast<int>(pick() % 3);
    for (int c = 0; c < combos; ++c) {
      std::vector<uint32_t> codes;
      const size_t length = 1 + pick() % 4;
      // A code already drawn is drawn again, so a combination holds no duplicates. The loop ends
      // because at most four codes are wanted from a pool of eleven.
      while (codes.size() < length) {
        const uint32_t code = pool[pick() % std::size(pool)];
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
      }
      // Fills up with zeros, which KeyCombo::Build leaves out.
      codes.resize(4, 0u);
      set->AddControl(KeyCombo::Build(codes[0], codes[1], codes[2], codes[3]));
    }
    // The sets are held by pointer, so growth of the vector does not move a set that is already
    // watching.
    sets.push_back(std::move(set));
  }
  std::vector<std::vector<SetReading>> readings;
  for (int f = 0; f < frames; ++f) {
    Frames(1);
    std::vector<SetReading>& frame = readings.emplace_back();
    for (const auto& set : sets) {
      frame.push_back({set->Held(), set->PressesThisFrame(), set->FrameTime(), set->HeldTime()});
    }
  }
  // The sets go while their manager still exists, and destroying the manager lets the next run
  // start from fresh devices. The readings are plain values and outlive both.
  sets.clear();
  InputDeviceManager::Destroy();
  return readings;
}

TEST_F(WatcherWays, LookingOnlyAtWhatEachEventChangedReadsAsLookingAtEverything) {
  // Six hundred events 1 to 7 ms apart, several in a frame: keys and pad
  // buttons going down and up, pad axes across their thresholds, the mouse
  // button, and a time without focus.
  std::mt19937 pick(11);
  const char* keys[] = {"A", "S", "D", "F", "LCONTROL", "LSHIFT"};
  // The values lie on both sides of the thresholds in use: -1 meets selector 8 and -0.4 does not,
  // while 0.6 and 1 pass the default 0.5.
  const char* values[] = {"-1", "-0.4", "0", "0.6", "1"};
  std::string script = "pad add 1 1 1\n";
  for (int e = 0; e < 600; ++e) {
    script += "wait " + std::to_string(1 + pick() % 7) + "\n";
    const uint32_t what = pick() % 10;
    // The two focus events replace the random event of their turn, leaving the events between them
    // to happen without focus.
    if (e == 300) {
      script += "focus off\n";
    } else if (e == 340) {
      script += "focus on\n";
    } else if (what < 6) {
      script += std::string("key ") + (pick() % 2 != 0 ? "down " : "up ") + keys[pick() % 6] + "\n";
    } else if (what < 8) {
      script += std::string("pad 1 axis ") + (pick() % 2 != 0 ? "X " : "Y ") + values[pick() % 5] + "\n";
    } else if (what < 9) {
      script += std::string("pad 1 ") + (pick() % 2 != 0 ? "down " : "up ") + std::to_string(1 + pick() % 2) + "\n";
    } else {
      script += std::string("mouse ") + (pick() % 2 != 0 ? "down 1" : "up 1") + "\n";
    }
  }
  // Both runs receive the same script text, so a difference can only come from the way the sets
  // are updated.
  const auto changed = RunOverlappingSets(script, false, 260);
  const auto everything = RunOverlappingSets(script, true, 260);
  // The loops index the second result by the sizes of the first, so a mismatch has to stop the
  // test here.
  ASSERT_EQ(changed.size(), everything.size());
  uint32_t held = 0, presses = 0;
  for (size_t f = 0; f < changed.size(); ++f) {
    for (size_t s = 0; s < changed[f].size(); ++s) {
      const SetReading& a = changed[f][s];
      const SetReading& b = everything[f][s];
      ASSERT_EQ(a.held, b.held) << "frame " << f << " set " << s;
      ASSERT_EQ(a.presses, b.presses) << "frame " << f << " set " << s;
      // Times may differ by rounding and get a small tolerance; held states and press counts have
      // to match exactly.
      ASSERT_NEAR(a.frameTime, b.frameTime, 1e-5f) << "frame " << f << " set " << s;
      ASSERT_NEAR(a.heldTime, b.heldTime, 1e-4f) << "frame " << f << " set " << s;
      held += a.held ? 1 : 0;
      presses += a.presses;
    }
  }
  // The run exercised both: sets held and pressed.
  EXPECT_GT(held, 500u);
  EXPECT_GT(presses, 100u);
}

// Both watchers outlive the manager here. Its end must leave them empty and readable, because
// their own destructors still run afterwards.
TEST_F(Watchers, TheManagerGoingDetachesItsWatchers) {
  Start("key down A\n");
  ControlSet set;
  set.AddControl(KeyCombo::Build(Key(30)));
  PhysicalControl control;
  control.AddCode(Key(30));
  Frames(1);
  EXPECT_EQ(control.Value(), 1.0f);
  InputDeviceManager::Destroy();
  EXPECT_EQ(set.RecordCount(), 0u);
  EXPECT_FALSE(set.IsActive());
  EXPECT_EQ(control.Codes().count, 0u);
  EXPECT_EQ(control.Value(), 0.0f);
}

TEST_F(Watchers, TextEntryKeepsTheLast31CodesAndTheCapacity) {
  Start("wait 5\ntext abcdefghijklmnopqrstuvwxyz0123456789\n");
  TextEntryDevice* entry = manager_->GetTextEntryDevice();
  char16_t buffer[4];
  entry->BeginTextEntry(u"sixsix", buffer, 4);
  // A capacity of 4 holds three characters and the closing zero, so the starting text is cut to
  // "six".
  EXPECT_EQ(std::u16string(buffer), u"six");
  bool accepted = true;
  EXPECT_FALSE(entry->PollTextEntry(&accepted));
  char16_t line[64];
  // A second start replaces the running entry and its buffer.
  entry->BeginTextEntry(u"", line, 64);
  Frames(1);
  EXPECT_FALSE(entry->PollTextEntry(&accepted));
  // Of the 36 characters typed within one frame, the first five, a to e, are lost.
  EXPECT_EQ(std::u16string(line), u"fghijklmnopqrstuvwxyz0123456789");  // 36 typed, the last 31 kept
}

TEST_F(Watchers, TextEntryEditsAndEnds) {
  Start("wait 5\ntext ab\nkey down BACK\ntext c\nkey down RETURN\ntext zz\n");
  TextEntryDevice* entry = manager_->GetTextEntryDevice();
  char16_t line[16];
  entry->BeginTextEntry(u"x", line, 16);
  Frames(1);
  bool accepted = false;
  EXPECT_TRUE(entry->PollTextEntry(&accepted));
  EXPECT_TRUE(accepted);
  // The line grows from "x" to "xab", BACK removes the b, and c is added. RETURN ends the entry,
  // so the "zz" behind it is not taken.
  EXPECT_EQ(std::u16string(line), u"xac");
  // The end of an entry is reported once; later polls answer false.
  EXPECT_FALSE(entry->PollTextEntry(&accepted));
  entry->BeginTextEntry(u"", line, 16);
  entry->EndTextEntry();
  EXPECT_TRUE(entry->PollTextEntry(&accepted));
  // Ending from code counts as not accepted, and the poll overwrites the true left from the first
  // entry.
  EXPECT_FALSE(accepted);
}

}  // namespace

namespace {

// Records each drawing call as text, in order, so one comparison checks both the positions and the
// sequence.
struct Drawer final : TextEntryDrawer {
  void FilledBox(float x, float y, float w, float h) override { calls.push_back("box " + Rect(x, y, w, h)); }
  void Frame(float x, float y, float w, float h) override { calls.push_back("frame " + Rect(x, y, w, h)); }
  void Text(float x, float y, const char* text) override { calls.push_back("text " + Rect(x, y, 0, 0) + text); }
  // Eight units per byte and a fixed height of 10 make the expected box easy to work out by hand.
  void Measure(const char* text, float* width, float* height) override {
    *width = 8.0f * static_cast<float>(std::strlen(text));
    *height = 10.0f;
  }
  static std::string Rect(float x, float y, float w, float h) {
    return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + "," +
           std::to_string(static_cast<int>(w)) + "," + std::to_string(static_cast<int>(h)) + " ";
  }
  std::vector<std::string> calls;
};

using TextEntryDrawing = ScriptedInput;

TEST_F(TextEntryDrawing, TheCurrentTextIsDrawnInAFramedBoxUntilTheEntryEnds) {
  Start("");
  TextEntryDevice* entry = manager_->GetTextEntryDevice();
  char16_t line[16];
  // The accented letter fits in one byte, 0xE9, while the last character does not and is drawn as
  // a question mark.
  entry->BeginTextEntry(u"ab\u00e9\u4e2d", line, 16);
  Drawer drawer;
  entry->DrawTextEntry(20, 30, &drawer);
  // A null drawer is accepted and draws nothing: the list below holds the calls of the first
  // drawing only.
  entry->DrawTextEntry(20, 30, nullptr);
  // Four bytes measure 32 by 10. A margin of 4 on each side gives a box at 16,26 of size 40 by 18.
  // The box comes first because the frame and text go on top of it.
  EXPECT_EQ(drawer.calls,
            (std::vector<std::string>{"box 16,26,40,18 ", "frame 16,26,40,18 ", "text 20,30,0,0 ab\xe9?"}));
  entry->EndTextEntry();
  drawer.calls.clear();
  entry->DrawTextEntry(20, 30, &drawer);
  EXPECT_TRUE(drawer.calls.empty());
  EXPECT_EQ(TextEntryDevice::kClassCode, 0x18000000u);
}

}  // namespace
