// A probe activity whose behaviour its test scripts, the arena the
// definitions live in, and a recorder of hook calls and log lines.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"

namespace activity_test {

// What a probe does, by its tag (parameter 0).
struct Script {
  int notReadyPolls = 0;  // IsReadyToStart answers false this many times
  // Read afresh at each query, so a test can flip it between updates; the two poll counts run down
  // instead.
  bool blocking = false;
  int notDestroyPolls = 0;  // IsReadyToDestroy answers false this many times
  int completions = 0;      // the int query
};

struct World {
  std::vector<std::string> events;
  std::map<uint32_t, Script> scripts;
  std::vector<std::string> logLines;
  std::vector<float> floats;  // probe 'f' floats seen at each OnStarted / Stop
};
// The type builds probes from an owner and a block alone, so they reach the test's world through
// this pointer. Returning a reference lets SetUp and TearDown assign it, and inline keeps one
// pointer for all files that include this.
inline World*& TheWorld() {
  static World* world = nullptr;
  return world;
}

class Probe : public Activity {
 public:
  Probe(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  // Recording needs the world, so a probe has to be gone before TearDown clears the pointer.
  ~Probe() override { Record("destroy"); }
  // Whoever asks uses up a refusal, an update or a request for reasons alike: with 2 left the
  // answers are false, false, true.
  bool IsReadyToStart(ReadinessReporter& reporter) override {
    Script& s = MyScript();
    if (s.notReadyPolls > 0) {
      --s.notReadyPolls;
      return reporter.AddReasonText((Tag() + " not ready").c_str());
    }
    return true;
  }
  void Start() override { Record("Start"); }
  void OnEnterBegins() override { Record("4"); }
  void OnStarted() override { Record("5"); }
  bool IsBlocking() const override { return MyScript().blocking; }
  int32_t GetInt() const override { return MyScript().completions; }
  void OnStopping() override { Record("9"); }
  void OnLeaveEnds() override { Record("10"); }
  void Stop() override { Record("Stop"); }
  bool IsReadyToDestroy(ReadinessReporter& reporter) override {
    Script& s = MyScript();
    if (s.notDestroyPolls > 0) {
      --s.notDestroyPolls;
      return reporter.AddReasonText((Tag() + " busy").c_str());
    }
    return true;
  }
  std::string Tag() const { return std::string(1, static_cast<char>(Param(0))); }

 private:
  // A tag without a script gets a default one on first use: ready at once, not blocking, destroyed
  // at once.
  Script& MyScript() const { return TheWorld()->scripts[Param(0)]; }
  void Record(const char* what) const { TheWorld()->events.push_back(Tag() + ":" + what); }
};

class ActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    TheWorld() = &world_;
    // AddProbe makes its class key from this same name, so the two have to stay equal.
    type_ = std::make_unique<ActivityType<Probe>>("Probe", 4);
    ASSERT_TRUE(type_->IsRegistered());
    SetObjectLogObserver(
        [](uint32_t level, const oStringA& line, void* user) {
          static_cast<World*>(user)->logLines.push_back(std::to_string(level) + " " + line.Text());
        },
        &world_);
  }
  void TearDown() override {
    // The observer holds a pointer to world_, so it goes first. The definitions and the type go
    // while the arena still runs.
    SetObjectLogObserver(nullptr, nullptr);
    for (StateMachineDefinition* d : definitions_) StateMachineBuilder::FreeDefinition(d);
    type_.reset();
    TheWorld() = nullptr;
    ResourceArena::Stop();
  }

  // Events since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    // The swap leaves world_.events empty for the next call.
    taken.swap(world_.events);
    return taken;
  }
  // Searches the lines collected so far without using them up; a test that looks for the same text
  // twice clears logLines in between.
  bool Logged(const std::string& part) const {
    for (const std::string& line : world_.logLines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  StateMachineDefinition* Build(StateMachineBuilder& builder, uint32_t* bytes) {
    oStringA error;
    StateMachineDefinition* d = builder.Build(bytes, &error);
    EXPECT_NE(d, nullptr) << error.Text();
    // Kept for TearDown to free, so callers must not free it themselves. A failed build returns
    // null and is not kept.
    if (d != nullptr) definitions_.push_back(d);
    return d;
  }
  static void AddProbe(StateMachineBuilder& builder, char tag) {
    const uint32_t params[] = {static_cast<uint32_t>(tag)};
    builder.AddActivity(ClassKeyOf("Probe"), params, 1);
  }

  World world_;
  std::unique_ptr<ActivityType<Probe>> type_;
  std::vector<StateMachineDefinition*> definitions_;
};

// An owner outside any game object.
class BareOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
};

}  // namespace activity_test
