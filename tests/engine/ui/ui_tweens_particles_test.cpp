#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/ui_particles.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"

namespace tweens_particles_test {

using KitAllocator = sui::HeapSysAllocator;

// A program function that runs a given body.
class Body final : public sui::FunctionHandler {
 public:
  explicit Body(std::function<void(const sui::CallParams&)> body) : body_(std::move(body)) {}
  void Call(const sui::CallParams& params) override { body_(params); }

 private:
  std::function<void(const sui::CallParams&)> body_;
};

// A stage with the clips "emitter" (at 100, 50) and "p0" .. "p5".
class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    sui::MovieData d;
    d.width = 320;
    d.height = 200;
    sui::DisplayRecord emitter;
    emitter.name = d.Intern("emitter");
    emitter.x = 100;
    emitter.y = 50;
    d.displays.push_back(emitter);
    for (int i = 0; i < 6; ++i) {
      sui::DisplayRecord clip;
      clip.name = d.Intern(("p" + std::to_string(i)).c_str());
      d.displays.push_back(clip);
    }
    auto* def = new sui::MovieDef(std::move(d), "particles.suim", sui::LoaderStates{});
    movie = def->CreateInstance(sui::MemoryParams{});
    def->Release();
    ASSERT_NE(movie, nullptr);
  }
  void TearDown() override {
    values.clear();
    for (Body* body : bodies) body->Release();
    if (movie != nullptr) movie->Release();
    sui::System::Shutdown();
    sui::Install(nullptr);
  }

  sui::Value Clip(const char* name) {
    sui::Value v;
    EXPECT_TRUE(movie->GetVariable(&v, ("_root." + std::string(name)).c_str()));
    return v;
  }
  sui::DisplayInfo Info(const sui::Value& clip) {
    sui::DisplayInfo info;
    EXPECT_TRUE(clip.GetDisplayInfo(&info));
    return info;
  }
  double Number(const sui::Value& object, const char* member) {
    sui::Value v;
    object.GetMember(member, &v);
    return KitValue::ToNumber(v);
  }
  // An object with the given members.
  sui::Value Object(std::vector<std::pair<const char*, sui::Value>> members) {
    sui::Value object;
    movie->CreateObject(&object);
    for (auto& [name, value] : members) object.SetMember(name, value);
    values.push_back(object);
    return object;
  }
  sui::Value Function(std::function<void(const sui::CallParams&)> body) {
    auto* handler = new Body(std::move(body));
    bodies.push_back(handler);
    sui::Value function;
    movie->CreateFunction(&function, handler);
    values.push_back(function);
    return function;
  }
  // A native call of the handler with a user word, on `self`.
  sui::Value Native(sui::FunctionHandler* handler, uintptr_t word, const sui::Value& self,
                    std::vector<sui::Value> args = {}) {
    sui::Value result;
    sui::CallParams params{
        movie, self, args.data(), static_cast<uint32_t>(args.size()), &result, reinterpret_cast<void*>(word)};
    handler->Call(params);
    return result;
  }
  // A particle container of the clips (ActionScript's numChildren and
  // getChildAt).
  sui::Value Container(std::vector<sui::Value> children) {
    auto kids = std::make_shared<std::vector<sui::Value>>(std::move(children));
    return Object({{"numChildren", sui::Value(static_cast<int32_t>(kids->size()))},
                   {"getChildAt", Function([kids](const sui::CallParams& p) {
                      const int32_t i = p.argCount > 0 ? p.args[0].GetInt() : -1;
                      if (i >= 0 && i < static_cast<int32_t>(kids->size())) *p.result = (*kids)[i];
                    })}});
  }

  sui::Recorder recorder;
  KitAllocator allocator;
  sui::Movie* movie = nullptr;
  std::vector<sui::Value> values;
  std::vector<Body*> bodies;
};

// ---------------------------------------------------------------------------
// Tweens.

class TweenTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    tweener = new Tweener();
    tweener->SetEnabled(true);
  }
  void TearDown() override {
    tweener->Clear();
    tweener->Release();
    MovieTest::TearDown();
  }
  Tweener* tweener = nullptr;
};

TEST_F(TweenTest, TweensEaseDisplayPropertiesAndMembersThenComplete) {
  const sui::Value owner = Native(tweener, 0, sui::Value());
  EXPECT_EQ(Number(owner, "tag"), 1.0);
  EXPECT_EQ(Number(Native(tweener, 0, sui::Value()), "tag"), 2.0);
  const sui::Value clip = Clip("p0");
  int completed = 0;
  const sui::Value done = Function([&](const sui::CallParams&) { ++completed; });
  // Linear over three steps of 1/30 s: "_x" moves the clip, "_alpha" fades
  // it, "glow" is a plain member.
  Native(tweener, 1, owner,
         {clip, sui::Value(0.1),
          Object({{"_x", sui::Value(int32_t{30})}, {"_alpha", sui::Value(40.0)}, {"glow", sui::Value(3.0)}}),
          sui::Value(int32_t{0}), sui::Value(0.0), done});
  std::vector<double> xs;
  for (int i = 0; i < 3; ++i) {
    tweener->Advance();
    xs.push_back(Info(clip).x);
  }
  EXPECT_NEAR(xs[0], 10.0, 1e-4);
  EXPECT_NEAR(xs[1], 20.0, 1e-4);
  EXPECT_NEAR(xs[2], 30.0, 1e-4);
  EXPECT_NEAR(Number(clip, "glow"), 3.0, 1e-4);
  EXPECT_NEAR(Info(clip).alpha, 40.0, 1e-4);
  EXPECT_EQ(completed, 0);
  tweener->Advance();  // the ended tween: exact end values, its completion
  EXPECT_EQ(Info(clip).x, 30.0);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(tweener->Tweens()[0].tag, 0u);
}

TEST_F(TweenTest, ArgumentsThatAddNothingDurationsNotAboveZeroAndDelays) {
  const sui::Value owner = Native(tweener, 0, sui::Value());
  const sui::Value clip = Clip("p1");
  const sui::Value to = Object({{"_y", sui::Value(40.0)}});
  struct Case {
    std::vector<sui::Value> args;
    bool added;
  };
  const Case cases[] = {
      {{clip, sui::Value(1.0)}, false},                               // two arguments
      {{clip, sui::Value(1.0), to, sui::Value(int32_t{41})}, false},  // past the easing table
      {{clip, sui::Value(1.0), to, sui::Value(-1.0)}, false},
      {{clip, sui::Value(1.0), to, sui::Value(40.9)}, true},  // truncated to 40
      {{clip, sui::Value(1.0), to}, true},                    // easing 0, no delay
  };
  for (const Case& c : cases) {
    const size_t before = tweener->Tweens().size();
    EXPECT_EQ(tweener->CreateTween(1, c.args.data(), static_cast<uint32_t>(c.args.size())), c.added);
    EXPECT_EQ(tweener->Tweens().size(), before + (c.added ? 1 : 0));
  }
  tweener->Clear();

  // A duration of 0, or below it, writes the end values and completes on
  // the first advance.
  for (double duration : {0.0, -5.0}) {
    int completed = 0;
    const sui::Value done = Function([&](const sui::CallParams&) { ++completed; });
    Native(tweener, 1, owner, {clip, sui::Value(duration), to, sui::Value(int32_t{1}), sui::Value(0.0), done});
    tweener->Advance();
    EXPECT_EQ(Info(clip).y, 40.0);
    EXPECT_EQ(completed, 1);
    sui::DisplayInfo back;
    back.has = sui::DisplayInfo::kY;
    back.y = 0;
    clip.SetDisplayInfo(back);
  }

  // A delay of 0.1 s holds three advances; the start is read after it.
  Native(tweener, 1, owner,
         {clip, sui::Value(1.0), Object({{"_y", sui::Value(130.0)}}), sui::Value(int32_t{0}), sui::Value(0.1)});
  for (int i = 0; i < 3; ++i) tweener->Advance();
  EXPECT_EQ(Info(clip).y, 0.0);
  sui::DisplayInfo moved;
  moved.has = sui::DisplayInfo::kY;
  moved.y = 100;
  clip.SetDisplayInfo(moved);
  tweener->Advance();
  EXPECT_NEAR(Info(clip).y, 101.0, 1e-3);  // from 100 towards 130 over 30 steps
}

TEST_F(TweenTest, CompletionsRunAfterTheStepLastFirstAndMayTakeTheFreedSlot) {
  const sui::Value owner = Native(tweener, 0, sui::Value());
  const sui::Value other = Native(tweener, 0, sui::Value());
  const sui::Value clip = Clip("p2");
  std::vector<std::string> order;
  const sui::Value first = Function([&](const sui::CallParams&) {
    order.push_back("first");
    // A new tween from a completion takes the last free record.
    Native(tweener, 1, owner, {clip, sui::Value(1.0), Object({{"_z", sui::Value(5.0)}})});
  });
  const sui::Value second = Function([&](const sui::CallParams&) { order.push_back("second"); });
  const sui::Value to = Object({{"_x", sui::Value(1.0)}});
  Native(tweener, 1, owner, {clip, sui::Value(0.0), to, sui::Value(int32_t{0}), sui::Value(0.0), first});
  Native(tweener, 1, owner, {clip, sui::Value(0.0), to, sui::Value(int32_t{0}), sui::Value(0.0), second});
  Native(tweener, 1, other, {clip, sui::Value(5.0), to});
  tweener->Advance();
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  ASSERT_EQ(tweener->Tweens().size(), 3u);
  EXPECT_EQ(tweener->Tweens()[1].tag, 1u);  // the new tween in the last freed record
  EXPECT_EQ(tweener->Tweens()[0].tag, 0u);

  // "removeAllTweens" frees the caller's own only, without completions (a
  // caller without tweens changes nothing).
  Native(tweener, 2, Native(tweener, 0, sui::Value()));
  EXPECT_EQ(tweener->Tweens()[1].tag, 1u);
  Native(tweener, 2, owner);
  EXPECT_EQ(tweener->Tweens()[1].tag, 0u);
  EXPECT_EQ(tweener->Tweens()[2].tag, 2u);
  // Disabled, the Tweener drops every record.
  tweener->SetEnabled(false);
  tweener->Advance();
  EXPECT_TRUE(tweener->Tweens().empty());
}

// ---------------------------------------------------------------------------
// Particles.

class ParticleTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    system = new ParticleSystem();
  }
  void TearDown() override {
    system->Clear();
    system->Release();
    MovieTest::TearDown();
  }
  // An emitter over plain objects (no display information).
  uint32_t PlainEmitter(int particles, double rate) {
    std::vector<sui::Value> children;
    for (int i = 0; i < particles; ++i) children.push_back(Object({}));
    const uint32_t tag = system->Register(Clip("emitter"), Container(children));
    system->Find(tag)->Params().rate = rate;
    return tag;
  }
  ParticleSystem* system = nullptr;
};

TEST_F(ParticleTest, EmissionAccumulatesFractionsOfTheRate) {
  const struct {
    double rate;
    std::vector<uint32_t> spawned;
  } cases[] = {
      {0.25, {0, 0, 0, 1, 0, 0, 0, 1}}, {2.5, {2, 3, 2, 3}}, {0.5, {0, 1, 0, 1}},  // the default
  };
  for (const auto& c : cases) {
    const uint32_t tag = PlainEmitter(40, c.rate);
    UIParticleEmitter* emitter = system->Find(tag);
    std::vector<uint32_t> spawned;
    for (size_t i = 0; i < c.spawned.size(); ++i) {
      const uint32_t before = emitter->LiveCount();
      emitter->Step();
      spawned.push_back(emitter->LiveCount() - before);
    }
    EXPECT_EQ(spawned, c.spawned) << c.rate;
  }
  // Every template weighs the same: 1 / their number, 0 without any.
  const struct {
    int templates;
    double weight;
  } weights[] = {{2, 0.5}, {4, 0.25}, {1, 1.0}, {0, 0.0}};
  for (const auto& w : weights) {
    EXPECT_EQ(system->Find(PlainEmitter(w.templates, 0.5))->TemplateWeight(), w.weight) << w.templates;
  }
}

TEST_F(ParticleTest, ParticlesMoveUnderGravityDragAndWobbleAndDeadOnesAreRecycledLast) {
  std::vector<sui::Value> clips;
  for (const char* name : {"p0", "p1", "p2"}) clips.push_back(Clip(name));
  const sui::Value container = Container({Clip("emitter"), clips[0], clips[1], clips[2]});
  const uint32_t tag = system->Register(Clip("emitter"), container);
  UIParticleEmitter* emitter = system->Find(tag);
  EXPECT_EQ(emitter->ParticleCount(), 3u);  // the child named "emitter" is not one
  EXPECT_FALSE(Info(clips[0]).visible);
  EXPECT_FALSE(Info(Clip("emitter")).visible);
  UIParticleEmitter::Parameters& p = emitter->Params();
  p.rate = 0;
  p.gravity = 1;
  p.airResistance = 0.5;
  p.speedMin = p.speedMax = 2;
  p.spread = 0;
  p.wobbleMin = p.wobbleMax = 4;  // equal bounds: the target grows by 4, then decays
  p.wobbleEaseMin = p.wobbleEaseMax = 0.5;
  p.wobbleDampingMin = p.wobbleDampingMax = 0.25;

  ASSERT_TRUE(emitter->Spawn());
  const sui::Value first = emitter->Live().front();
  EXPECT_EQ(Info(first).x, 100.0);  // at the origin (no emit distance)
  EXPECT_TRUE(Info(first).visible);
  EXPECT_EQ(Number(first, "vx"), 2.0);
  emitter->Step();
  // target 4; vx = (2 + 4 x 0.5) x 0.5 = 2; vy = (0 + 1 + 4 x 0.5) x 0.5 = 1.5.
  EXPECT_DOUBLE_EQ(Info(first).x, 102.0);
  EXPECT_DOUBLE_EQ(Info(first).y, 51.5);
  EXPECT_DOUBLE_EQ(Number(first, "wobbleTargetX"), 1.0);
  emitter->Step();
  // target 4 + 1; vx = (2 + 5 x 0.5) x 0.5 = 2.25.
  EXPECT_DOUBLE_EQ(Number(first, "vx"), 2.25);
  EXPECT_DOUBLE_EQ(Number(first, "wobbleTargetX"), 1.25);

  // The movie marks it dead: hidden and freed in the next step, and the last
  // clip handed out again.
  first.SetMember("dead", sui::Value(true));
  emitter->Step();
  EXPECT_EQ(emitter->LiveCount(), 0u);
  EXPECT_FALSE(Info(first).visible);
  ASSERT_EQ(emitter->Free().size(), 3u);
  EXPECT_EQ(emitter->Free().back().DataWord(), first.DataWord());
  EXPECT_EQ(system->Emit(tag, 3), 3);
  EXPECT_EQ(emitter->Live().back().DataWord(), first.DataWord());
  emitter->Reset();
  EXPECT_EQ(emitter->LiveCount(), 0u);
  EXPECT_FALSE(Info(first).visible);
}

TEST_F(ParticleTest, NativesSetPlayBurstAndAdvanceWithinBounds) {
  std::vector<sui::Value> clips;
  for (const char* name : {"p0", "p1", "p2", "p3"}) clips.push_back(Clip(name));
  const sui::Value emitterObject = Native(system, 0, sui::Value(), {Clip("emitter"), Container(clips)});
  EXPECT_EQ(Number(emitterObject, "tag"), 0.0);
  UIParticleEmitter* emitter = system->Find(0);
  ASSERT_NE(emitter, nullptr);
  Native(system, 7, emitterObject, {sui::Value(int32_t{0})});  // setRate
  Native(system, 6, emitterObject, {sui::Value(0.0)});         // setSpread
  Native(system, 8, emitterObject, {sui::Value(10.0)});        // setEmitDistanceMin
  Native(system, 9, emitterObject, {sui::Value(10u)});         // setEmitDistanceMax
  EXPECT_EQ(emitter->Params().emitDistanceMax, 10.0);

  // Uniform mode over four clips: the spawn angles fall near 0, 90, 180 and
  // 270 degrees in turn (each jittered by up to an eighth of a turn).
  Native(system, 22, emitterObject, {sui::Value(int32_t{-3})});  // a negative burst spawns nothing
  EXPECT_EQ(emitter->LiveCount(), 0u);
  Native(system, 22, emitterObject, {sui::Value(1e18)});  // stops at the empty free list
  ASSERT_EQ(emitter->LiveCount(), 4u);
  const double cos45 = 10.0 * std::cos(3.1415927 / 4) - 1e-3;
  const sui::DisplayInfo a = Info(emitter->Live()[0]), b = Info(emitter->Live()[1]), c = Info(emitter->Live()[2]),
                         d = Info(emitter->Live()[3]);
  EXPECT_GE(a.x - 100, cos45);
  EXPECT_GE(b.y - 50, cos45);
  EXPECT_LE(c.x - 100, -cos45);
  EXPECT_LE(d.y - 50, -cos45);

  // Only playing emitters move with the frame; "stop" freezes them.
  Native(system, 21, emitterObject);  // reset
  Native(system, 7, emitterObject, {sui::Value(1.0)});
  system->AdvancePlaying();
  EXPECT_EQ(emitter->LiveCount(), 0u);
  Native(system, 19, emitterObject);  // play
  system->AdvancePlaying();
  EXPECT_EQ(emitter->LiveCount(), 1u);
  Native(system, 20, emitterObject);  // stop
  system->AdvancePlaying();
  EXPECT_EQ(emitter->LiveCount(), 1u);

  // forceAdvance runs at most 10,000 steps a call, said once.
  Native(system, 7, emitterObject, {sui::Value(0.0)});
  Native(system, 23, emitterObject, {sui::Value(int32_t{2})});
  EXPECT_EQ(system->CutForcedAdvances(), 0u);
  Native(system, 23, emitterObject, {sui::Value(4e12)});
  EXPECT_EQ(system->CutForcedAdvances(), 1u);

  // A tag that names no emitter does nothing.
  const sui::Value stranger = Object({{"tag", sui::Value(7.0)}});
  Native(system, 22, stranger, {sui::Value(int32_t{1})});
  EXPECT_EQ(system->EmitterCount(), 1u);
  // A container with only the emitter marker gives no particles.
  const uint32_t empty = system->Register(Clip("emitter"), Container({Clip("emitter")}));
  EXPECT_EQ(empty, 1u);
  EXPECT_EQ(system->Emit(empty, 5), 0);
  // A tag Number of 2.9 addresses emitter 2.
  system->Register(Clip("emitter"), Container({}));
  Native(system, 1, Object({{"tag", sui::Value(2.9)}}), {sui::Value(-9.5)});
  EXPECT_EQ(system->Find(2)->Params().gravity, -9.5);
  EXPECT_EQ(system->Find(1)->Params().gravity, 0.0);
}

}  // namespace tweens_particles_test
