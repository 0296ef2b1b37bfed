/*
 * Checks that a PreRenderCallbackNode calls its registered callbacks in order each time it
 * renders, handing each the pipeline's fragment render manager. NotingCallback writes its name
 * into a shared log, and the test compares that log after each Render. The node keeps plain
 * pointers in a list that may hold duplicates, and Unregister changes that same list from case to
 * case.
 */
#include "engine/renderer/pre_render_callback_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/renderer/render_pipeline.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace pre_render_test {

// Notes its name and the manager it was handed in a shared log.
class NotingCallback final : public IPreRenderCallback {
 public:
  // The log and the seen pointer are shared between callbacks and owned by the test, so seen holds
  // the manager from the latest call.
  NotingCallback(const char* name, std::vector<std::string>* log, oFragmentRenderManager** seen)
      : name_(name), log_(log), seen_(seen) {}
  void PreRender(oFragmentRenderManager& manager) override {
    log_->push_back(name_);
    *seen_ = &manager;
  }

 private:
  const char* name_;
  std::vector<std::string>* log_;
  oFragmentRenderManager** seen_;
};

}  // namespace pre_render_test

class PreRenderCallbackNodeTest : public lighting_test::DeferredLightingTest {};

TEST_F(PreRenderCallbackNodeTest, CallbacksRunInRegistrationOrderWithTheManager) {
  // The node is built on this pipeline, so it lives in the inner block and is gone before the
  // pipeline is deleted.
  RenderPipeline* pipeline = new RenderPipeline(manager.get(), device);
  {
    PreRenderCallbackNode node(pipeline);
    std::vector<std::string> log;
    oFragmentRenderManager* seen = nullptr;
    pre_render_test::NotingCallback a("a", &log, &seen), b("b", &log, &seen), stranger("c", &log, &seen);
    // An empty list calls nothing.
    node.Render(nullptr);
    EXPECT_TRUE(log.empty());

    node.Register(&a);
    node.Register(&b);
    // A second registration is kept as an entry of its own, so a runs twice per Render.
    node.Register(&a);
    node.Render(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(seen, manager.get());

    struct Case {
      const char* label;
      IPreRenderCallback* removed;
      std::vector<std::string> calls;
    };
    // The cases share one list and build on each other: a, b, a stays as it is, then shrinks to b,
    // then to nothing. Their order therefore matters.
    const Case cases[] = {{"not registered: nothing changes", &stranger, {"a", "b", "a"}},
                          {"registered twice: both go, the order of the rest stays", &a, {"b"}},
                          {"the last one", &b, {}}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      node.Unregister(c.removed);
      // Cleared so that the log holds the calls of this Render alone.
      log.clear();
      node.Render(nullptr);
      EXPECT_EQ(log, c.calls);
    }
  }
  delete pipeline;
}
