/*
 * Checks how lists of ending and starting activity definitions become transition requests, and how
 * activity and transition factories are looked up by name. The registry asks the factory of a
 * definition's type whether it can continue or be smoothed, and groups what is left by default
 * transition name. A test factory answers from the first letter of the display name, so the names
 * chosen in a case decide its outcome. Requests are turned into short texts and compared in order.
 * Slots are tried as well: they put a placeholder where the registry returns null.
 */
#include "engine/motiongraph/activity_factory_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/motiongraph/motion_graph_fixture.h"
#include "tests/engine/motiongraph/motion_graph_recorders.h"

namespace {

// Counts destroyed factories across all tests of the program, registry teardown included, so a
// test sets it to 0 before it counts.
int gDestroyed = 0;

// Smooths between definitions whose display names share their first letter.
class LetterFactory : public MotionGraphActivityFactory {
 public:
  LetterFactory(const char* defaultName, const char* sameKind, bool canContinue = true)
      : MotionGraphActivityFactory(defaultName, sameKind), canContinue_(canContinue) {}
  ~LetterFactory() override { ++gDestroyed; }
  MotionGraphActivity* Create(const ActivityDefinition* definition) override {
    return new RecordingActivity(definition, nullptr, {});
  }
  bool CanSmooth(const ActivityDefinition* from, const ActivityDefinition* to) const override {
    // An empty same-kind name rules out smoothing altogether, whatever the letters. Of the
    // factories registered below, only the first has such a name.
    return !SameKindTransition().IsEmpty() && ActivityDisplayName(from)[0] == ActivityDisplayName(to)[0];
  }
  bool CanContinue(const ActivityDefinition*) const override { return canContinue_; }

 private:
  bool canContinue_;
};

class ActivityFactoryRegistryTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    block = std::make_unique<GraphBlock>(8192);
    g = std::make_unique<GraphMaker>(*block);
    // The registry takes over the factories. Three types share the default CrossFade, which lets
    // the tests show that grouping goes by transition name and not by type.
    registry.Register("AnimationActivity", new LetterFactory("CrossFade", "AnimationActivitySmoothTransition"));
    registry.Register("DataStreamProducerActivity", new LetterFactory("CrossFade", ""));
    registry.Register("SetVisValuesActivity", new LetterFactory("Snap", ""));
    registry.Register("FrozenActivity", new LetterFactory("CrossFade", "", false));
  }
  void TearDown() override {
    // The maker writes into the block and refers to it, so it goes first, and both go before the
    // arena is closed.
    g.reset();
    block.reset();
    ArenaTest::TearDown();
  }
  const ActivityDefinition* Def(const char* name, const char* type) { return g->A(g->Activity(name, type)); }
  // Each request as "old,old>new,new:name".
  std::vector<std::string> Build(std::initializer_list<const ActivityDefinition*> olds,
                                 std::initializer_list<const ActivityDefinition*> news) {
    oArray<const ActivityDefinition*> o, n;
    for (auto* d : olds) o.Append(d);
    for (auto* d : news) n.Append(d);
    oArray<TransitionRequest*> out;
    registry.BuildTransitions(o, n, out);
    std::vector<std::string> texts;
    for (TransitionRequest* request : out) {
      std::string text;
      for (auto* d : request->oldDefinitions) text += std::string(text.empty() ? "" : ",") + ActivityDisplayName(d);
      text += ">";
      // The old names can use an empty text as the sign for no comma, but here the text already
      // holds the arrow, so a flag is needed.
      bool first = true;
      for (auto* d : request->newDefinitions) {
        text += std::string(first ? "" : ",") + ActivityDisplayName(d);
        first = false;
      }
      texts.push_back(text + ":" + request->GetName());
      // The requests belong to the caller once built. Name and definitions are copied into the
      // text before this call ends the request.
      request->Destroy();
    }
    return texts;
  }

  std::unique_ptr<GraphBlock> block;
  std::unique_ptr<GraphMaker> g;
  ActivityFactoryRegistry registry;
};

using Texts = std::vector<std::string>;

TEST_F(ActivityFactoryRegistryTest, BuildTransitionsPairsThenGroupsByDefaultTransition) {
  const auto* shared = Def("Shared", "AnimationActivity");
  const auto* walkA = Def("WalkA", "AnimationActivity");
  const auto* walkB = Def("WalkB", "AnimationActivity");
  const auto* run = Def("Run", "AnimationActivity");
  const auto* a = Def("A", "DataStreamProducerActivity");
  const auto* b = Def("B", "DataStreamProducerActivity");
  const auto* c = Def("C", "DataStreamProducerActivity");
  const auto* d = Def("D", "DataStreamProducerActivity");
  const auto* vis = Def("Vis", "SetVisValuesActivity");
  const auto* odd = Def("Odd", "Unregistered");
  const auto* odd2 = Def("Odd2", "AlsoUnregistered");
  const auto* frozen = Def("Frozen", "FrozenActivity");
  struct Case {
    const char* what;
    std::initializer_list<const ActivityDefinition*> olds, news;
    Texts expected;
  };
  // WalkA and WalkB share a W and are smoothed, while Run does not and falls to the group. A, B
  // and C have the same type as D but no smoothing name, so they all end in one request. Odd and
  // Odd2 differ in type, yet both have the empty default name and so meet.
  const Case cases[] = {
      {"a shared definition continues", {shared}, {shared}, {}},
      {"compatible animations are smoothed", {walkA}, {walkB}, {"WalkA>WalkB:AnimationActivitySmoothTransition"}},
      {"incompatible animations cross-fade", {walkA}, {run}, {"WalkA>Run:CrossFade"}},
      {"nothing pairs: one group", {a, b, c}, {d}, {"A,B,C>D:CrossFade"}},
      {"no old activities: a request per group", {}, {a, vis, run}, {"<none>"}},
      {"unregistered types group under the empty name", {odd}, {odd2, a}, {"Odd>Odd2:", ">A:CrossFade"}},
      {"a type that cannot continue is grouped", {frozen}, {frozen}, {"Frozen>Frozen:CrossFade"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Texts expected = k.expected;
    // The marker stands for two requests: A and Run differ in type but share CrossFade, while Vis
    // has Snap. With no old activities the text begins with the arrow.
    if (expected == Texts{"<none>"}) expected = {">A,Run:CrossFade", ">Vis:Snap"};
    EXPECT_EQ(Build(k.olds, k.news), expected);
  }
}

TEST_F(ActivityFactoryRegistryTest, FactoriesAreFoundByExactNameAndReplacedByALaterRegistration) {
  const auto* anim = Def("Idle", "AnimationActivity");
  // Differs from the registered type only in case, which is enough to make it unknown: no
  // activity, an empty transition name and no continuing.
  const auto* lower = Def("Idle", "animationactivity");
  MotionGraphActivity* made = registry.CreateActivity(anim);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetDefinition(), anim);
  delete made;
  EXPECT_EQ(registry.CreateActivity(lower), nullptr);
  EXPECT_STREQ(registry.DefaultTransitionName(lower).Text(), "");
  EXPECT_FALSE(registry.CanContinue(lower));

  gDestroyed = 0;
  registry.Register("AnimationActivity", new LetterFactory("Blend", ""));
  // Registering a name again destroys the old factory at once, so a pointer to it must not be
  // kept.
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_STREQ(registry.DefaultTransitionName(anim).Text(), "Blend");

  // Through the instance's slot, an unknown type becomes the placeholder.
  ActivityFactorySlot slot;
  slot.override_ = &registry;
  MotionGraphActivity* placeholder = slot.Create(lower);
  EXPECT_EQ(placeholder->GetTypeId(), TestActivity::kTypeId);
  delete placeholder;
}

TEST_F(ActivityFactoryRegistryTest, TransitionsAreMadeOnlyForRegisteredNames) {
  struct Fade : MotionGraphTransitionFactory {
    MotionGraphTransition* Create(TransitionRequest* request, const MotionGraphDefinition*) override {
      return new TestTransition(request);
    }
  };
  TransitionFactoryRegistry transitions;
  transitions.Register("CrossFade", new Fade());
  // These requests live on the stack and the transition only points to its request, so each
  // transition is deleted before they go out of scope.
  TransitionRequest named, unnamed, unknown;
  named.name = "CrossFade";
  unknown.name = "crossfade";
  MotionGraphTransition* made = transitions.CreateTransition(&named, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRequest(), &named);
  delete made;
  EXPECT_EQ(transitions.CreateTransition(&unnamed, nullptr), nullptr);
  EXPECT_EQ(transitions.CreateTransition(&unknown, nullptr), nullptr);
  TransitionFactorySlot slot;
  slot.override_ = &transitions;
  MotionGraphTransition* placeholder = slot.Create(&unknown, nullptr);
  // The placeholder is finished from the start, so a graph waiting for an unknown transition is
  // not held up.
  EXPECT_TRUE(placeholder->IsFinished());
  delete placeholder;
}

}  // namespace
