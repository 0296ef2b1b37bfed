// ReplTest: the test object of the replicating peer program. It carries one
// replicated variable of each value type (and its chosen fate), one remote
// method per argument family, may have subsidiaries, and reports every
// method it runs. Its digest is a hash of its values, alike on every
// machine that holds the same state.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/net_object.h"
#include "engine/replication/remote_method.h"

namespace replpeer {

// What a ReplTest reports: a method it ran or called, with the hash of its
// argument.
using MethodReport = std::function<void(const char* what, ObjectId id, uint32_t method, uint64_t argumentHash)>;

class ReplTest final : public oNetObject {
 public:
  static constexpr uint32_t kMethods = 29;

  ReplTest(Factory* factory, const GameObjectHandle& record, const MethodReport* report);

  void GoLive() override;
  void GoLiveNow() override;
  void Kill(int32_t reason) override;
  void GatherChanges() override;
  int32_t ChooseFate(int32_t reason, SessionList& sessions) override;

  // One step of changes: every value moves on.
  void Step();
  // Sets the label and the fate (after the layout is settled, so that they
  // travel as changes).
  void Set(const oStringA& text, uint32_t chosenFate);
  // Calls a method with its sample argument (seeded by the object's id);
  // answers whether the method ran here too.
  bool CallMethod(uint32_t method);
  uint64_t Digest() const;
  bool Dead() const { return dead_; }
  // The parent this object was made under (its subsidiaries die with it).
  const GameObjectHandle& MadeUnder() const { return parent_; }

  uint32_t count = 0;
  float ratio = 0.0f;
  double precise = 0.0;
  oArray<uint32_t> list;
  oStringA label;
  uint32_t fate = 1;

 private:
  template <class... Args>
  void Register(uint32_t deliveryClass, uint32_t index);

  const MethodReport* report_;
  GameObjectHandle parent_;
  bool changed_ = false;
  bool dead_ = false;
};

class ReplTestFactory final : public oNetObject::Factory {
 public:
  // The subsidiaries of a parent that dies die with it.
  void KillMadeUnder(const GameObjectHandle& parent, int32_t reason);
  ReplTestFactory(oNetObjectContext* context, const MethodReport* report);
  ~ReplTestFactory() override;
  oNetObject* Create(const GameObjectHandle& record) override;
  // Frees the objects whose records have let them go.
  void Collect();
  const std::vector<std::unique_ptr<ReplTest>>& Objects() const { return objects_; }

 private:
  const MethodReport* report_;
  std::vector<std::unique_ptr<ReplTest>> objects_;
};

}  // namespace replpeer
