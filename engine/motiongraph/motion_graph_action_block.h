// MotionGraphActionBlock: the action handlers of one instance. Game code
// names actions; each handler owns one prefix P, turns action names into
// numbers through the enumerations P + "_LoopEnum" and P + "_OneShotEnum",
// writes P + "_Loop", P + "_Action", P + "_ActionPending" before every
// decision (firing P + "_Update" after a change) and retires the current
// one-shot when a decision raises P + "_CompletionEvent".
//
// Owner's (main game) thread, except WriteVariables, which runs in the
// decision job before the decision. A handler index of -1 (no handler) is
// ignored by every operation.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class MotionGraphRuntime;
class ResourceListener;
class ResourceObject;

struct MotionGraphActionTicket {
  uint32_t handler = 0;
  uint32_t oneShotRequests = 0;
  uint32_t loopRequests = 0;
  uint32_t kind = 0;
};

struct MotionGraphActionLookup {
  int32_t handler = -1;
  int32_t value = -1;
};

class MotionGraphActionHandler : public DataStreamHubListener {
 public:
  MotionGraphActionHandler(const oStringA& prefix, MotionGraphVariableStore* store, DataStreamHub* hub,
                           const MotionGraphRuntime* runtime, ResourceObject* scope);
  ~MotionGraphActionHandler() override;
  MotionGraphActionHandler(const MotionGraphActionHandler&) = delete;
  MotionGraphActionHandler& operator=(const MotionGraphActionHandler&) = delete;

  // Both enumerations loaded and all four variables known.
  bool IsUsable() const { return usable_; }

  void StreamAdded(uint32_t key) override;
  void StreamRemoved(uint32_t) override {}

  int32_t FindOneShot(const char* name) const { return Find(oneShotNames_, name); }
  int32_t FindLoop(const char* name) const { return Find(loopNames_, name); }
  oStringA OneShotName(int32_t value) const { return Name(oneShotNames_, value); }
  oStringA LoopName(int32_t value) const { return Name(loopNames_, value); }
  void QueueOneShot(int32_t value);
  void SetLoop(int32_t value);
  void ClearOneShots();
  MotionGraphActionTicket Ticket(uint32_t handler, uint32_t kind) const;
  bool IsServed(uint32_t oneShotCount, bool strict) const;
  bool IsTicketCurrent(uint32_t oneShotCount, uint32_t loopCount, uint32_t kind) const;
  // (oldest queued one-shot, -1), or (-1, loop value) when none is queued.
  void CurrentActions(int32_t* current, int32_t* pending) const;

  void WriteVariables();
  void EndFrame();

 private:
  static int32_t Find(const std::vector<oStringA>& names, const char* name);
  static oStringA Name(const std::vector<oStringA>& names, int32_t value);
  bool StrictlyServed() const;

  MotionGraphVariableStore* store_;
  const MotionGraphRuntime* runtime_;
  DataStreamHub* hub_;
  std::vector<oStringA> loopNames_;
  std::vector<oStringA> oneShotNames_;
  MotionGraphVariableHandle loop_, action_, pending_, update_;
  int32_t loopValue_ = 0;
  std::deque<int32_t> queue_;
  bool changed_ = true;
  bool completionSeen_ = false;
  bool cleared_ = false;
  uint32_t oneShotRequests_ = 0;
  uint32_t loopRequests_ = 0;
  uint32_t completions_ = 0;
  uint32_t fourth_ = 0;
  oSymbol decisionEvent_;
  oSymbol completionEvent_;
  ResourceRef loopEnum_;
  ResourceRef oneShotEnum_;
  bool usable_ = false;
};

class MotionGraphActionBlock {
 public:
  MotionGraphActionBlock(MotionGraphVariableStore* store, DataStreamHub* hub, const MotionGraphRuntime* runtime,
                         ResourceListener* listener, ResourceObject* scope)
      : store_(store), hub_(hub), runtime_(runtime), listener_(listener), scope_(scope) {}
  ~MotionGraphActionBlock();
  MotionGraphActionBlock(const MotionGraphActionBlock&) = delete;
  MotionGraphActionBlock& operator=(const MotionGraphActionBlock&) = delete;

  // The handler of the prefix (made on first use), or -1 when the prefix
  // has no loaded enumerations or the graph lacks one of its variables.
  int32_t AddHandler(const char* prefix);
  MotionGraphActionLookup FindOneShot(int32_t index, const char* name) const;
  MotionGraphActionLookup FindLoop(int32_t index, const char* name) const;
  oStringA OneShotName(int32_t index, int32_t value) const;
  oStringA LoopName(int32_t index, int32_t value) const;
  void QueueOneShot(int32_t index, int32_t value);
  void SetLoop(int32_t index, int32_t value);
  void ClearOneShots(int32_t index);
  MotionGraphActionTicket GetTicket(int32_t index, uint32_t kind) const;
  bool IsServed(int32_t index, uint32_t oneShotCount, bool strict) const;
  bool IsTicketCurrent(int32_t index, uint32_t oneShotCount, uint32_t loopCount, uint32_t kind) const;
  void CurrentActions(int32_t index, int32_t* current, int32_t* pending) const;

  // Before every decision / after every apply.
  void WriteVariables();
  void EndFrame();

  uint32_t HandlerCount() const { return static_cast<uint32_t>(handlers_.size()); }

 private:
  MotionGraphActionHandler* At(int32_t index) const;

  MotionGraphVariableStore* store_;
  DataStreamHub* hub_;
  const MotionGraphRuntime* runtime_;
  ResourceListener* listener_;
  ResourceObject* scope_;
  std::map<std::string, int32_t> byPrefix_;
  std::vector<MotionGraphActionHandler*> handlers_;
};
