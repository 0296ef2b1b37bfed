/*
 * Checks body render objects, their layers and the subscriber lists through small doubles that
 * count or record what the base classes ask of them. Factories answer for a kind from their
 * construction until their destruction, so a test keeps them in smart pointers while the static
 * Create functions look them up. The phase tests then call the Run methods directly and read both
 * the flags and the doubles' counters, which shows when a hook was reached and in what state. The
 * event list tests need no body: they run listeners with two slots through a local hub, and move a
 * use count between two plain objects.
 */
#include "galaxy/bodyrender/body_render_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/systems/system_body.h"

namespace {

// A body of any kind code, outside any system.
class KindBody : public SystemBody {
 public:
  explicit KindBody(uint32_t kind) : SystemBody(kind, 0, nullptr, nullptr, nullptr) {}
};

// A render object that records its operations; Build and IsLoaded answer
// what the test sets.
class RecordingObject : public BodyRenderObject {
 public:
  // madeKind is the kind of the factory that made the object, not that of the body. For a body of
  // kind 4 made by the ring factory it is 3, which is how the tests see who served the request.
  RecordingObject(ComponentBase* owner, SystemBody* body, uint32_t madeKind)
      : BodyRenderObject(owner, body), kind(madeKind) {
    MarkConstructed();
  }
  ~RecordingObject() override { MarkDestroyed(); }
  void Attach(ComponentBase*) override {}
  void SubscribePrimary() override {}
  void SubscribeSecondary() override {}
  void UnsubscribePrimary() override {}
  void UnsubscribeSecondary() override {}
  // The counter rises before it is compared, so the answer turns true on call number loadAfter and
  // stays true. With the default of 1 the first call succeeds.
  bool IsLoaded() override { return ++loadCalls >= loadAfter; }
  bool Build() override { return ++buildCalls >= buildAfter; }
  bool Unload() override { return true; }
  bool Teardown() override { return true; }

  uint32_t kind;
  int buildCalls = 0, buildAfter = 1, loadCalls = 0, loadAfter = 1;
};

class RecordingFactory : public BodyRenderObjectFactory {
 public:
  explicit RecordingFactory(uint32_t kind) : BodyRenderObjectFactory(kind) {}
  BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) override {
    // The result is a plain new object that the caller owns; the tests put it in a unique_ptr.
    return new RecordingObject(owner, body, Kind());
  }
};

class RecordingLayer : public BodyRenderLayer {
 public:
  RecordingLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location)
      : BodyRenderLayer(owner, body, location) {
    MarkConstructed();
  }
  bool IsVisualReady() const override { return visual; }
  void Attach(ComponentBase*) override {}
  void Subscribe() override {}
  void Unsubscribe() override {}
  void BuildVisual() override {
    // Samples the flag inside the hook itself. Read after RunBuildPhase it would be set either way
    // and would say nothing about the order.
    builtWithFlag = (Flags() & body_render_flags::kBuilt) != 0;
    visual = true;
  }
  void DestroyVisual() override { visual = false; }
  // Nothing else writes tintApplied, so the test sees it go back to false only if ClearTint drops
  // the tint first and then calls this hook too.
  void ApplyTint() override { tintApplied = HasTint(); }

  bool visual = false, builtWithFlag = false, tintApplied = false;
};

class RecordingLayerFactory : public BodyRenderLayerFactory {
 public:
  explicit RecordingLayerFactory(uint32_t kind) : BodyRenderLayerFactory(kind) {}
  BodyRenderLayer* Create(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location) override {
    return new RecordingLayer(owner, body, location);
  }
};

// A null object also ends at 99, because dynamic_cast of a null pointer gives null. The table can
// therefore use 99 for "nothing was made".
uint32_t KindOf(BodyRenderObject* object) {
  auto* recording = dynamic_cast<RecordingObject*>(object);
  return recording != nullptr ? recording->kind : 99u;
}

TEST(BodyRenderObjectTest, FactoriesAnswerTheirKindsAndRingsServeBothRingKinds) {
  auto star = std::make_unique<RecordingFactory>(1);
  auto planet = std::make_unique<RecordingFactory>(2);
  auto ring = std::make_unique<RecordingFactory>(3);
  auto cluster = std::make_unique<RecordingFactory>(7);
  auto planetLayer = std::make_unique<RecordingLayerFactory>(2);
  auto ringLayer = std::make_unique<RecordingLayerFactory>(3);

  // Kind 4 has no factory of its own and expects 3, the ring factory's kind. The kinds 1 and 7
  // have an object factory but no layer factory, and the last row asks for a kind far past the
  // registered ones.
  const struct {
    uint32_t kind;
    uint32_t made;  // 99: none
    bool layer;
  } cases[] = {{0, 99, false}, {1, 1, false},  {2, 2, true},  {3, 3, true},   {4, 3, true},
               {5, 99, false}, {6, 99, false}, {7, 7, false}, {8, 99, false}, {0xFFFFFFFFu, 99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KindBody body(c.kind);
    std::unique_ptr<BodyRenderObject> object(BodyRenderObject::Create(nullptr, &body));
    EXPECT_EQ(KindOf(object.get()), c.made);
    std::unique_ptr<BodyRenderLayer> layer(BodyRenderLayer::Create(nullptr, &body, BodyLayerLocation()));
    EXPECT_EQ(layer != nullptr, c.layer);
  }

  // Without the ring factories neither ring kind makes anything.
  ring.reset();
  // Destroying a factory takes it out of the lookup. Both ring kinds lose their maker together
  // since they share it.
  ringLayer.reset();
  for (uint32_t kind : {3u, 4u}) {
    KindBody body(kind);
    EXPECT_EQ(BodyRenderObject::Create(nullptr, &body), nullptr);
    EXPECT_EQ(BodyRenderLayer::Create(nullptr, &body, BodyLayerLocation()), nullptr);
  }
  // The removal of the ring factory must leave the other registrations in place.
  EXPECT_EQ(BodyRenderObjectFactory::For(1), star.get());
  EXPECT_EQ(BodyRenderObject::Create(nullptr, nullptr), nullptr);
}

TEST(BodyRenderObjectTest, EachPhaseOperationRunsUntilItFirstSucceedsAndNeverAgain) {
  KindBody body(2);
  RecordingObject object(nullptr, &body, 2);
  // Build fails on calls 1 and 2 and succeeds on call 3. The fourth RunBuildPhase answers from the
  // recorded phase bit, so the counter stays at 3.
  object.buildAfter = 3;
  EXPECT_EQ(object.Flags(), body_render_flags::kConstructed);
  EXPECT_FALSE(object.RunBuildPhase());
  EXPECT_FALSE(object.RunBuildPhase());
  EXPECT_TRUE(object.RunBuildPhase());
  EXPECT_TRUE(object.RunBuildPhase());  // re-entered: not asked again
  EXPECT_EQ(object.buildCalls, 3);
  EXPECT_TRUE(object.RunLoadPhase());
  EXPECT_EQ(object.Flags(),
            body_render_flags::kConstructed | body_render_flags::kPhaseBuilt | body_render_flags::kPhaseLoaded);
  // Released and Constructed with the phase bits ignored is the value the
  // owner destroys at.
  object.SetFlags(body_render_flags::kReleased);
  // The built and loaded phase bits are still set from above, so they have to be masked out before
  // the comparison.
  EXPECT_EQ(object.Flags() & ~body_render_flags::kPhaseBits, body_render_flags::kDoneValue);
  // ClearFlags returns the flags as they are after the clear, not the previous value.
  EXPECT_EQ(object.ClearFlags(body_render_flags::kReleased) & body_render_flags::kReleased, 0u);
}

TEST(BodyRenderObjectTest, LayersBuildOnceWithBuiltSetFirstAndTearDownWhenBuilt) {
  KindBody body(2);
  BodyLayerLocation location;
  location.words[7] = 42;
  RecordingLayer layer(nullptr, &body, location);
  EXPECT_EQ(layer.Location().words[7], 42u);
  EXPECT_FALSE(layer.IsVisible());
  EXPECT_FALSE(layer.IsInView());
  EXPECT_TRUE(layer.RunReadyPhase());
  EXPECT_TRUE(layer.RunBuildPhase());
  EXPECT_TRUE(layer.builtWithFlag);
  EXPECT_TRUE(layer.IsVisualReady());
  layer.SetTint(oVector4(1.0f, 0.5f, 0.25f, 1.0f));
  EXPECT_TRUE(layer.tintApplied);
  layer.ClearTint();
  EXPECT_FALSE(layer.tintApplied);
  EXPECT_TRUE(layer.RunTeardownPhase());
  EXPECT_FALSE(layer.visual);
  EXPECT_EQ(layer.Flags() & body_render_flags::kBuilt, 0u);
  // Teardown clears kBuilt but leaves its own phase bit, which records that the phase has been
  // done.
  EXPECT_NE(layer.Flags() & body_render_flags::kPhaseTornDown, 0u);
}

TEST(BodyRenderObjectTest, ALayerIsInViewOnlyWhileVisibleAndMetByAnActiveView) {
  KindBody body(2);
  RecordingLayer layer(nullptr, &body, BodyLayerLocation());
  oMatrix44 transform = oMatrix44::Identity();
  transform.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  // The layer's centre is taken from the translation, here 5 outside the plane. A sphere of radius
  // 1 stays wholly outside, while one of radius 6 reaches 1 past the plane.
  layer.SetTransform(transform);
  // One plane: inside where z <= 0, so a sphere at z 5 is out below radius 5.
  FrustumPlanes halfSpace;
  halfSpace.SetCounts(1, 0);
  halfSpace.planes[0] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  FrustumPlanes everything;  // no planes: nothing is outside
  const BodyCullingView missed[] = {{BodyCullingView::kActive, &halfSpace}, {0, &everything}};
  const BodyCullingView met[] = {{0, &everything}, {BodyCullingView::kActive, &halfSpace}};
  const struct {
    bool visible;
    const BodyCullingView* views;
    float radius;
    bool inView;
  } cases[] = {
      {true, missed, 1.0f, false},   // outside the active view; the one that sees all is inactive
      {true, missed, 6.0f, true},    // large enough to cross the plane
      {true, met, 1.0f, false},      //
      {false, missed, 6.0f, false},  // the owner's gate is shut
  };
  for (const auto& c : cases) {
    // Starting from true makes a false result the work of UpdateVisibility and not a leftover of
    // the row before.
    layer.SetInView(true);
    layer.SetVisible(c.visible);
    layer.UpdateVisibility(c.views, 2, c.radius);
    EXPECT_EQ(layer.IsInView(), c.inView) << c.radius << " " << c.visible;
  }
  layer.SetVisible(true);
  const BodyCullingView seen[] = {{BodyCullingView::kActive, &everything}};
  // The last row left the layer out of view, so this true has to come from the update and not from
  // the loop's SetInView.
  layer.UpdateVisibility(seen, 1, 1.0f);
  EXPECT_TRUE(layer.IsInView());
}

// --- Event lists ----------------------------------------------------------------------

struct Listener {
  // Two slots let one listener sit in two lists of the same hub at once; each pass type names the
  // slot it uses.
  UpdateSlot first;
  UpdateSlot second;
  int firstRuns = 0, secondRuns = 0;
  bool leaveFirst = false;
  SubscriberHub* moveTo = nullptr;
  bool OnFirst(float) {
    ++firstRuns;
    // Under UpdatePass a true answer asks to leave the list.
    return leaveFirst;
  }
  bool OnSecond(float) {
    ++secondRuns;
    return true;  // answered, but the pass has no removal
  }
};

const UpdatePass<Listener, &Listener::first, float, &Listener::OnFirst> kFirstPass;
const EventPassNoRemoval<Listener, &Listener::second, float, &Listener::OnSecond> kSecondPass;

// SubscribeInHub is given a slot and a pass but no hub, so the slot must carry its hub beforehand.
void Bind(UpdateSlot& slot, SubscriberHub& hub) { slot.hub.pointer = &hub; }

TEST(RenderEventListTest, LeavingOneListKeepsTheOthersAndNoRemovalPassesKeepEveryone) {
  SubscriberHub hub;
  // Sized once and not grown afterwards: the slots are subscribed in place, and a reallocation
  // would move them.
  std::vector<Listener> listeners(3);
  for (Listener& l : listeners) {
    Bind(l.first, hub);
    Bind(l.second, hub);
    ASSERT_NE(render_slots::SubscribeInHub(l.first, kFirstPass), nullptr);
    ASSERT_NE(render_slots::SubscribeInHub(l.second, kSecondPass), nullptr);
  }
  listeners[1].leaveFirst = true;
  const float dt = 0.5f;
  hub.Run(&dt);
  hub.Run(&dt);
  EXPECT_EQ(listeners[0].firstRuns, 2);
  EXPECT_EQ(listeners[1].firstRuns, 1);  // left after its first answer
  EXPECT_EQ(listeners[1].first.slot.GetState(), SubscriberSlot::kNone);
  for (const Listener& l : listeners) EXPECT_EQ(l.secondRuns, 2);
  ComponentUpdateSystem* firstList = hub.FindExistingList(0, kFirstPass);
  ASSERT_NE(firstList, nullptr);
  EXPECT_EQ(firstList->LiveCount(), 2u);  // compacted

  // A slot already listed answers its list without queuing again.
  EXPECT_EQ(render_slots::SubscribeInHub(listeners[0].first, kFirstPass), firstList);
  // Everyone leaving empties the list.
  for (Listener& l : listeners) l.leaveFirst = true;
  hub.Run(&dt);
  EXPECT_EQ(firstList->LiveCount(), 0u);
  render_slots::UnsubscribeGlobal(listeners[0].second.slot, hub, kSecondPass);
  render_slots::UnsubscribeGlobal(listeners[0].second.slot, hub, kSecondPass);  // state 0: nothing
  EXPECT_EQ(listeners[0].second.slot.GetState(), SubscriberSlot::kNone);
}

// The object with a use count that UseCountedRef assigns.
struct Counted {
  // The test's two objects live on the stack, so a reference that deleted its object at count 0
  // would fail here. Assign raises the new object's count and lowers the old one's.
  std::atomic<uint32_t> useCount{0};
};

TEST(RenderEventListTest, UseCountedAssignmentMovesOneUseAndDeletesNothing) {
  Counted a, b;
  UseCountedRef<Counted> ref;
  ref.Assign(&a);
  EXPECT_EQ(a.useCount.load(), 1u);
  ref.Assign(&b);
  EXPECT_EQ(a.useCount.load(), 0u);
  EXPECT_EQ(b.useCount.load(), 1u);
  ref.Assign(nullptr);
  EXPECT_EQ(b.useCount.load(), 0u);
  EXPECT_EQ(ref.Get(), nullptr);
}

}  // namespace
