// The render value broadcaster: who hears a new value and in which order,
// removals during a round, and the wait for registered callbacks.
#include "game/graphics/render_value_broadcaster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace render_value_broadcaster_test {
namespace {

// Writes each call as "name=value" into a log shared by all listeners of a test, so one vector
// shows who was called and in which order. The log is not owned and must outlive the listener.
struct Listener final : IRenderValueCallback {
  Listener(std::string n, std::vector<std::string>* heard) : name(std::move(n)), log(heard) {}
  void OnRenderValue(int32_t value) override {
    log->push_back(name + "=" + std::to_string(value));
    // Runs after the entry is written, so a listener that removes itself from here still shows up
    // in the log for this round.
    if (then) then();
  }
  std::string name;
  std::vector<std::string>* log;
  std::function<void()> then;
};

TEST(RenderValueBroadcasterTest, ANewValueReachesTheInfrastructureFirstThenTheOthersInTheirOrder) {
  RenderValueBroadcaster broadcaster(nullptr, nullptr);
  std::vector<std::string> heard;
  Listener a("a", &heard), b("b", &heard), infra("infra", &heard);
  broadcaster.AddCallback(&a);
  broadcaster.AddCallback(&b);
  broadcaster.AddInfrastructureCallback(&infra);
  broadcaster.SetValue(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"infra=3", "a=3", "b=3"}));
  EXPECT_EQ(broadcaster.GetValue(), 3);
  heard.clear();
  broadcaster.SetValue(3);
  EXPECT_TRUE(heard.empty()) << "the held value calls no callback";

  Listener stranger("x", &heard);
  broadcaster.RemoveCallback(&stranger);
  // `a` is registered, but in the ordinary list, so removing it from the infrastructure list must
  // leave both counts alone.
  broadcaster.RemoveInfrastructureCallback(&a);
  EXPECT_EQ(broadcaster.CallbackCount(), 2u) << "removing what is not registered changes nothing";
  EXPECT_EQ(broadcaster.InfrastructureCallbackCount(), 1u);
  // Removal moves the last entry into the freed place.
  Listener c("c", &heard);
  broadcaster.AddCallback(&c);
  // The list is a, b, c; c takes the place of a, which gives c, b. That is why c hears 4 before b
  // does.
  broadcaster.RemoveCallback(&a);
  broadcaster.SetValue(4);
  EXPECT_EQ(heard, (std::vector<std::string>{"infra=4", "c=4", "b=4"}));
}

TEST(RenderValueBroadcasterTest, CallbacksRemovedDuringARoundAreNeitherSkippedNorRepeatedNorCalledAfterRemoval) {
  struct Case {
    const char* what;
    int remover;  // which listener removes on hearing
    int removed;  // whom it removes
    std::vector<std::string> heard;
  };
  // Listeners a, b, c, d in order; the removal swaps the last into place.
  const Case cases[] = {
      {"a removes itself", 0, 0, {"a=1", "b=1", "c=1", "d=1"}},
      {"b removes a (already called)", 1, 0, {"a=1", "b=1", "c=1", "d=1"}},
      {"a removes c (not yet called)", 0, 2, {"a=1", "b=1", "d=1"}},
      {"b removes d, the last", 1, 3, {"a=1", "b=1", "c=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderValueBroadcaster broadcaster(nullptr, nullptr);
    std::vector<std::string> heard;
    Listener listeners[] = {{"a", &heard}, {"b", &heard}, {"c", &heard}, {"d", &heard}};
    for (Listener& l : listeners) broadcaster.AddCallback(&l);
    // The list holds the addresses of the array's elements, so the action can be set after
    // registration and still runs in the round below.
    listeners[c.remover].then = [&] { broadcaster.RemoveCallback(&listeners[c.removed]); };
    broadcaster.SetValue(1);
    // When b removes a, d moves to index 0, which the round has already passed, yet d must still
    // be heard once and after c. When a removes c, d moves to index 2 and follows b.
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(broadcaster.CallbackCount(), 3u);
  }
}

TEST(RenderValueBroadcasterTest, ItWaitsForBothCallbackListsAndTakesItsInitialValueFromItsData) {
  const int32_t initial = 7;
  RenderValueBroadcaster broadcaster(nullptr, &initial);
  // The constructor gets only an address, so the size of the data is given separately before phase
  // 1 reads the value.
  broadcaster.SetDataBytes(sizeof(initial));
  ReadinessReporter reporter(true);
  EXPECT_TRUE(broadcaster.ReadinessPhase1(reporter));
  EXPECT_EQ(broadcaster.GetValue(), 7);
  std::vector<std::string> heard;
  Listener a("a", &heard), b("b", &heard);
  broadcaster.AddCallback(&a);
  broadcaster.AddInfrastructureCallback(&b);
  // Both lists hold one callback here, and the report names only `m_callbacks`; the second list is
  // reported once the first is empty.
  EXPECT_FALSE(broadcaster.ReadinessPhase3(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_callbacks' with 1 element.");
  broadcaster.RemoveCallback(&a);
  reporter.Clear();
  EXPECT_FALSE(broadcaster.ReadinessPhase3(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_infrastructureCallbacks' with 1 element.");
  broadcaster.RemoveInfrastructureCallback(&b);
  EXPECT_TRUE(broadcaster.ReadinessPhase3(reporter));
}

}  // namespace
}  // namespace render_value_broadcaster_test
