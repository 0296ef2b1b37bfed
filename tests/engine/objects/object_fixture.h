// A small world for object tests: the resource arena, a replication context
// with local id blocks, the object system and factory, a global registry,
// and a recorder of hook events and log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"

namespace object_test {

// Every hook and phase call, as "<tag>:<what>".
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}
inline std::vector<std::string> EventsOf(const std::string& what) {
  std::vector<std::string> picked;
  for (const std::string& e : Events()) {
    if (e.size() > what.size() && e.compare(e.size() - what.size(), what.size(), what) == 0) picked.push_back(e);
  }
  return picked;
}

// The data block of a probe component: its tag and how many times each
// phase fails before it passes.
struct ProbeData {
  char tag[8];
  int32_t failures[4];
};

class Probe : public ComponentBase {
 public:
  Probe(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const auto* d = static_cast<const ProbeData*>(data);
    tag_ = d != nullptr ? d->tag : "?";
    for (int i = 0; i < 4; ++i) failuresLeft_[i] = d != nullptr ? d->failures[i] : 0;
    Record("ctor");
  }
  ~Probe() override { Record("dtor"); }
  bool ReadinessPhase1(ReadinessReporter& r) override { return Phase(0, r); }
  bool ReadinessPhase2(ReadinessReporter& r) override { return Phase(1, r); }
  bool ReadinessPhase3(ReadinessReporter& r) override { return Phase(2, r); }
  bool ReadinessPhase4(ReadinessReporter& r) override { return Phase(3, r); }
  void RegisterInterfaces(ServiceRegistry&, bool clearing) override { Record(clearing ? "9-clear" : "9"); }
  void RegisterVariables(MessageDispatcher&) override { Record("10"); }
  void OnAttached() override { Record("11"); }
  void OnActivated() override { Record("12"); }
  void OnSecondaryOn() override { Record("13"); }
  void OnDeactivated() override { Record("14"); }
  void OnSecondaryOff() override { Record("15"); }

 protected:
  void Record(const char* what) { Events().push_back(tag_ + ":" + what); }
  bool Phase(int index, ReadinessReporter& reporter) {
    Record(("p" + std::to_string(index + 1)).c_str());
    if (failuresLeft_[index] > 0) {
      --failuresLeft_[index];
      return reporter.AddReasonText((tag_ + " waits in phase " + std::to_string(index + 1)).c_str());
    }
    return true;
  }
  std::string tag_;
  int32_t failuresLeft_[4];
};

inline ProbeData MakeProbe(const char* tag, int f1 = 0, int f2 = 0, int f3 = 0, int f4 = 0) {
  ProbeData data = {};
  std::snprintf(data.tag, sizeof(data.tag), "%s", tag);
  data.failures[0] = f1;
  data.failures[1] = f2;
  data.failures[2] = f3;
  data.failures[3] = f4;
  return data;
}

class LogLines {
 public:
  LogLines() { SetObjectLogObserver(&LogLines::Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  size_t CountContaining(const std::string& text) const {
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines_.push_back(line.Text());
  }
  std::vector<std::string> lines_;
};

class ObjectWorld : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(arenaMegabytes_), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    Events().clear();
  }
  void TearDown() override {
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    BeforeArenaStops();
    ResourceArena::Stop();
  }
  // What a fixture keeps in the arena beyond the objects goes here.
  virtual void BeforeArenaStops() {}

  // A prototype of probes (kept until the test ends).
  ObjectPrototype& Prototype(const char* name, const std::vector<ProbeData>& probes, const char* className = "Probe") {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const ProbeData& probe : probes) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(className, &probe, sizeof(probe)));
    }
    return *prototypes_.back();
  }
  GameObjectHandle Create(const ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    return factory_->CreateFromPrototype(prototype, true, parent);
  }
  // Runs passes until done() holds (at most limit passes); answers the
  // number of passes run.
  template <class Done>
  int PassUntil(Done done, int limit = 20, float seconds = 0.016f) {
    int passes = 0;
    while (!done() && passes < limit) {
      system_->RunPass(seconds);
      ++passes;
    }
    return passes;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  // The arena a test's fixture starts (a galaxy needs more).
  uint32_t arenaMegabytes_ = 16;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  ComponentType<Probe> probeType_{"Probe", 4};
};

}  // namespace object_test
