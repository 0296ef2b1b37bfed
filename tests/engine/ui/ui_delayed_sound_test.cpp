/*
 * Steps a sound event through its delay until it is handed back for playing, and asks a listener
 * whether the movies a group needs are loaded. The sound is armed once and then stepped with frame
 * times. The listener asks a callback about loaded movies, here backed by a set the test edits
 * between questions.
 */
#include "engine/ui/ui_delayed_sound.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(UIDelayedSound, PlaysAtTheArmedStepThatEndsTheDelay) {
  struct Case {
    const char* what;
    float delay;
    float frameTime;
    int playsAtStep;  // -1: never within 10 steps
  };
  // Armed, the delay runs down by frameTime / 0.055 a step.
  const Case cases[] = {
      {"one step is enough", 0.5f, 0.055f, 1},
      {"three steps", 2.5f, 0.055f, 3},
      {"a zero delay never counts down", 0.0f, 0.055f, -1},
      {"no time passes", 1.0f, 0.0f, -1},
  };
  // With 2.5 and one unit a step, the delay runs 1.5, 0.5, -0.5, so step 3 returns the event. The
  // loop goes on to step 10 to catch a second return.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIDelayedSound sound;
    sound.Arm("ui_chime", c.delay);
    int played = -1;
    for (int step = 1; step <= 10; ++step) {
      const char* event = sound.Step(c.frameTime);
      if (event != nullptr) {
        EXPECT_EQ(played, -1) << "played twice";
        EXPECT_STREQ(event, "ui_chime");
        played = step;
      }
    }
    EXPECT_EQ(played, c.playsAtStep);
    // Returning the event disarms the sound; the cases that never play are still armed after ten
    // steps.
    EXPECT_EQ(sound.Armed(), c.playsAtStep == -1);
  }
  // Never armed: nothing plays.
  UIDelayedSound idle;
  EXPECT_EQ(idle.Step(1.0f), nullptr);
}

TEST(UIStreamingListener, AGroupIsReadyOnceEveryMovieItNeedsIsLoaded) {
  std::set<std::string> loaded;
  UIStreamingListener listener([&loaded](const oSymbol& movie) { return loaded.count(movie.Text()) != 0; });
  EXPECT_TRUE(listener.IsGroupReady(7));  // nobody needs it
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    const oSymbol hud{oStringA("Hud")}, map{oStringA("Map")};
    listener.AddNeed(hud, 7);
    listener.AddNeed(map, 7);
    listener.AddNeed(map, 7);
    listener.AddNeed(map, 8);
    EXPECT_FALSE(listener.IsGroupReady(7));
    loaded.insert("Hud");
    EXPECT_FALSE(listener.IsGroupReady(7));
    EXPECT_FALSE(listener.IsGroupReady(8));
    loaded.insert("Map");
    EXPECT_TRUE(listener.IsGroupReady(7));
    loaded.erase("Map");
    // Map was added twice for group 7, yet one removal is enough: repeated needs count once. Group
    // 8 keeps its own need for Map.
    listener.RemoveNeed(map, 7);
    EXPECT_TRUE(listener.IsGroupReady(7));
    EXPECT_FALSE(listener.IsGroupReady(8));
    listener.RemoveNeed(map, 8);
    listener.RemoveNeed(hud, 7);
    EXPECT_TRUE(listener.IsGroupReady(8));
  }
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
