// Writer-made cinematic descriptions loaded for real, recording actors,
// actions and resolvers for the cinematic tests.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "src/core/cinematic/cinematic_action.h"
#include "src/core/cinematic/cinematic_actor.h"
#include "src/core/cinematic/cinematic_desc.h"
#include "src/core/cinematic/cinematic_manager.h"
#include "src/core/cinematic/cinematic_player.h"
#include "tools/packwriter/pack_writer.h"

namespace cinematic_test {

struct Key {
  float start;
  const char* action;
  float duration;
};
struct Item {
  const char* actor;
  std::vector<std::vector<Key>> lists;
};
struct Variant {
  const char* name;
  std::vector<Item> items;
};
struct Desc {
  std::vector<Variant> variants;
  std::vector<uint32_t> dependencies = {};
};

// Lays a description out as one block: the description record at 0, then
// its arrays and texts; pointer slots become local relocations.
struct LaidOut {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> slots;  // slot offset -> target offset
};
LaidOut LayOut(const Desc& desc);

// Every recorded call, in order ("begin A@Ship", "update A 0.5", ...).
extern std::vector<std::string> gEvents;
// Parameters the last Begin was handed (-1: none).
extern int gBeginParameters;
std::vector<std::string> TakeEvents();

class RecordingAction final : public CinematicAction {
 public:
  explicit RecordingAction(const char* name) : name_(name) {}
  void Begin(CinematicActor*, CinematicTrack*, const CinematicParameters*) override;
  void Update(float localTime, bool final) override;
  void End() override;
  void Trigger(CinematicActor*, CinematicTrack*) override;

 private:
  std::string name_;
};
CinematicAction* CreateRecordingAction(void* user, const char* name);

class RecordingActor final : public CinematicActor {
 public:
  explicit RecordingActor(std::string name) : name_(std::move(name)) {}
  bool IsPending() override { return pending; }
  bool IsReady() override { return ready; }
  void Activate() override { gEvents.push_back("activate " + name_); }
  void Deactivate() override { gEvents.push_back("deactivate " + name_); }
  void AttachTrack(CinematicTrack*) override { ++tracks; }
  void DetachTrack(CinematicTrack*) override { --tracks; }
  bool pending = false;
  bool ready = true;
  int tracks = 0;

 private:
  std::string name_;
};

// Answers every item from its own table, counting what it is asked.
class CountingResolver final : public CinematicActorResolver {
 public:
  explicit CountingResolver(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~CountingResolver() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  bool Resolve(const CinematicItem* item, CinematicActor** actor, bool*) override {
    asked.push_back(item->ActorName());
    auto it = actors.find(item->ActorName());
    if (it == actors.end()) return false;
    *actor = it->second;
    return true;
  }
  void Release(CinematicActor*) override { ++released; }
  std::map<std::string, CinematicActor*> actors;
  std::vector<std::string> asked;
  int released = 0;

 private:
  bool* destroyed_;
};

class FakeDependencies final : public CinematicDependencySource {
 public:
  // An entry of 0xFFFFFFFF answers -1; others answer their value.
  void Request(int32_t* id, const uint32_t* entry) override {
    *id = *entry == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(*entry);
    requested.push_back(*id);
  }
  bool IsLoaded(int32_t id) override {
    asked.push_back(id);
    return loaded;
  }
  void Release(int32_t id) override { released.push_back(id); }
  bool loaded = false;
  std::vector<int32_t> requested;
  std::vector<int32_t> asked;
  std::vector<int32_t> released;
};

}  // namespace cinematic_test
