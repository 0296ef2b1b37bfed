#include "engine/oracle/oracle_job.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "src/core/diagnostics/log_file.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"
#include "src/core/text/string.h"

namespace oracle_detail {

void LogMiss(const char* map, uintptr_t node) {
  char text[128];
  std::snprintf(text, sizeof text, "OracleRegistry: no %s entry for node %llx", map,
                static_cast<unsigned long long>(node));
  if (LogFile* log = LogFile::Instance()) log->Write(1, oStringA(text));
}

// The node's local matrix: axis rows with w = 0, the translation row with
// w = 1.
OracleMatrix LocalMatrix(const OracleNode& n) {
  OracleMatrix l;
  std::memcpy(l.m, n.transform, sizeof l.m);
  l.m[3] = 0.0f;
  l.m[7] = 0.0f;
  l.m[11] = 0.0f;
  l.m[15] = 1.0f;
  return l;
}

void Post(JobQueue* queue, const OracleJobRecord& record) {
  void* slot = queue->Reserve(OracleJob::Get(), sizeof(OracleJobRecord), 0);
  std::memcpy(slot, &record, sizeof record);
  queue->Publish();
}

void CloseAndWait(JobQueue* queue) {
  const uint32_t fence = queue->CloseBatch();
  if (fence != 0) queue->WaitForFence(fence, kJobWaitHelp);
}

void RunPass(OracleJobRecord* r) {
  OracleHierarchy* h = r->hierarchy;
  OracleResults* results = r->results;
  OracleClient* client = r->client;
  if (h == nullptr || results == nullptr || client == nullptr) return;
  client->BeginPass(r->viewParamB);
  if (r->hasView != 0) {
    client->SetView(&r->view, r->viewParamA, r->viewParamB);
  } else {
    client->ClearView();
  }
  // World matrices: each node's local matrix into itself and every
  // descendant, parents before children.
  std::vector<OracleHandle> stack;
  if (h->root != nullptr) stack.push_back(h->root);
  std::vector<OracleHandle> walk;
  std::vector<OracleHandle> descendants;
  while (!stack.empty()) {
    OracleHandle n = stack.back();
    stack.pop_back();
    const OracleMatrix local = LocalMatrix(*n);
    walk.clear();
    descendants.clear();
    for (const OracleHandle& c : n->children) {
      stack.push_back(c);
      walk.push_back(c);
    }
    while (!walk.empty()) {
      OracleHandle x = walk.back();
      walk.pop_back();
      descendants.push_back(x);
      for (uint32_t i = 0; h->childSource != nullptr && i < h->childSource->ChildCount(x); ++i) {
        OracleHandle child;
        h->childSource->ChildAt(x, i, &child);
        walk.push_back(child);
      }
    }
    results->SetMatrix(OracleNodeId(n), OracleMultiply(local, results->GetMatrix(OracleNodeId(n))));
    for (const OracleHandle& d : descendants) {
      results->SetMatrix(OracleNodeId(d), OracleMultiply(local, results->GetMatrix(OracleNodeId(d))));
    }
  }
  const int64_t latency = ElapsedNanoseconds() - r->postTime;

  int64_t place = 0, report = 0, classify = 0;
  JobQueue* queue = h->queue;
  if (h->root != nullptr) stack.push_back(h->root);
  while (!stack.empty() && queue != nullptr) {
    OracleHandle n = stack.back();
    stack.pop_back();
    int64_t t = ElapsedNanoseconds();
    for (const OracleHandle& k : n->children) {
      OracleJobRecord sub;
      sub.registry = r->registry;
      sub.nodeId = OracleNodeId(k);
      if (k->item != nullptr) {
        sub.command = OracleJobRecord::kPlaceItem;
        sub.world = results->GetMatrix(sub.nodeId);
        Post(queue, sub);
      }
      if (k->gate != nullptr) {
        sub.command = OracleJobRecord::kPlaceGate;
        sub.world = results->GetMatrix(sub.nodeId);
        Post(queue, sub);
      }
    }
    CloseAndWait(queue);
    place += ElapsedNanoseconds() - t;

    t = ElapsedNanoseconds();
    for (const OracleHandle& k : n->children) {
      if (k->item == nullptr) continue;
      OracleJobRecord sub;
      sub.command = OracleJobRecord::kReportItem;
      sub.registry = r->registry;
      sub.client = client;
      sub.nodeId = OracleNodeId(k);
      sub.attachment = k->item.get();
      Post(queue, sub);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    CloseAndWait(queue);
    report += ElapsedNanoseconds() - t;

    t = ElapsedNanoseconds();
    for (const OracleHandle& k : n->children) {
      if (k->gate == nullptr) {
        stack.push_back(k);
        continue;
      }
      OracleJobRecord sub;
      sub.command = OracleJobRecord::kClassifyGate;
      sub.registry = r->registry;
      sub.results = results;
      sub.client = client;
      sub.nodeId = OracleNodeId(k);
      sub.attachment = k->gate.get();
      Post(queue, sub);
    }
    CloseAndWait(queue);
    classify += ElapsedNanoseconds() - t;

    for (const OracleHandle& k : n->children) {
      if (k->gate != nullptr && results->GetNodeState(OracleNodeId(k)) == 2) stack.push_back(k);
    }
  }
  results->pending = 0;
  results->passLatency = latency;
  results->placeTime = place;
  results->reportTime = report;
  results->classifyTime = classify;
  --h->runningPasses;
}

}  // namespace oracle_detail

OracleMatrix OracleMultiply(const OracleMatrix& a, const OracleMatrix& b) {
  OracleMatrix r;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) {
      r.m[4 * row + c] = a.m[4 * row] * b.m[c] + a.m[4 * row + 1] * b.m[4 + c] + a.m[4 * row + 2] * b.m[8 + c] +
                         a.m[4 * row + 3] * b.m[12 + c];
    }
  }
  return r;
}

const OracleObjectHandle* OracleRegistry::Find(const std::map<uintptr_t, OracleObjectHandle>& map, uintptr_t node) {
  auto at = map.lower_bound(node);
  return at != map.end() && at->first == node ? &at->second : nullptr;
}

void OracleRegistry::Place(const std::map<uintptr_t, OracleObjectHandle>& map, uintptr_t node,
                           const OracleMatrix* world) {
  const OracleObjectHandle* handle = Find(map, node);
  if (handle == nullptr) {
    Missed(&map == &itemMap ? "item" : "gate", node);
    return;
  }
  evaluator_->SetTransform(*handle, world);
  evaluator_->CommitTransform(*handle);
}

uint32_t OracleRegistry::Query(const std::map<uintptr_t, OracleObjectHandle>& map, uintptr_t node) {
  lastQueryTime = ElapsedNanoseconds();
  const OracleObjectHandle* handle = Find(map, node);
  if (handle == nullptr) {
    Missed(&map == &itemMap ? "item" : "gate", node);
    return 0;
  }
  return evaluator_->Query(*handle);
}

void OracleRegistry::Missed(const char* map, uintptr_t node) {
  if (misses_.fetch_add(1) == 0) oracle_detail::LogMiss(map, node);
}

OracleMatrix& OracleResults::GetMatrix(uintptr_t node) {
  std::unique_ptr<OracleMatrix>& slot = matrices_[node];
  if (slot == nullptr) slot = std::make_unique<OracleMatrix>(OracleMatrix::Identity());
  return *slot;
}

void OracleResults::SetMatrix(uintptr_t node, const OracleMatrix& value) {
  std::unique_ptr<OracleMatrix>& slot = matrices_[node];
  if (slot == nullptr) {
    slot = std::make_unique<OracleMatrix>(value);
  } else {
    *slot = value;
  }
}

OracleResults::State& OracleResults::StateOf(uintptr_t node) {
  auto [at, made] = states_.try_emplace(node, State{1, 0});
  (void)made;
  return at->second;
}

int32_t OracleResults::GetNodeState(uintptr_t node) {
  oScopedLock<oLockable> guard(lock_);
  return StateOf(node).state;
}

int32_t OracleResults::GetNodeStep(uintptr_t node) {
  oScopedLock<oLockable> guard(lock_);
  return StateOf(node).step;
}

bool OracleResults::HasState(uintptr_t node) {
  oScopedLock<oLockable> guard(lock_);
  return states_.count(node) != 0;
}

void OracleResults::SetNodeState(uintptr_t node, int32_t state) {
  oScopedLock<oLockable> guard(lock_);
  auto [at, made] = states_.try_emplace(node, State{state, 0});
  if (!made) at->second.state = state;
  switch (state) {
    case 0:
      ++countState0;
      --pending;
      break;
    case 2:
      ++countState2;
      --pending;
      break;
    case 3:
      ++countState3;
      --pending;
      break;
    default:
      break;
  }
}

void OracleJob::Execute(OracleJobRecord* r) {
  switch (r->command) {
    case OracleJobRecord::kPass:
      oracle_detail::RunPass(r);
      break;
    case OracleJobRecord::kPlaceItem:
      if (r->registry != nullptr) r->registry->PlaceItem(r->nodeId, &r->world);
      break;
    case OracleJobRecord::kPlaceGate:
      if (r->registry != nullptr) r->registry->PlaceGate(r->nodeId, &r->world);
      break;
    case OracleJobRecord::kReportItem: {
      if (r->registry == nullptr || r->attachment == nullptr || r->client == nullptr) break;
      const uint32_t v = r->registry->QueryItem(r->nodeId);
      if (r->attachment->kind == 0) {
        r->client->ReportItem0(v, r->attachment->argA, r->attachment->argB);
      } else if (r->attachment->kind == 1) {
        r->client->ReportItem1(v, r->attachment->argA, r->attachment->argB);
      }
      break;
    }
    case OracleJobRecord::kClassifyGate: {
      if (r->registry == nullptr || r->attachment == nullptr || r->client == nullptr || r->results == nullptr) break;
      const int32_t step = r->results->GetNodeStep(r->nodeId);
      int32_t s = 0;
      if (step == 1) {
        s = 2;
      } else if (step == 2) {
        s = 3;
      } else {
        const uint32_t v = r->registry->QueryGate(r->nodeId);
        if (r->attachment->kind == 0) {
          s = r->client->ClassifyGate0(v, r->attachment->argA, r->attachment->argB);
        } else if (r->attachment->kind == 1) {
          s = r->client->ClassifyGate1(v, r->attachment->argA, r->attachment->argB);
        }
      }
      r->results->SetNodeState(r->nodeId, s);
      break;
    }
    default:
      break;
  }
  r->command = OracleJobRecord::kNone;
}

void OracleJob::Run(void* payload) {
  if (payload != nullptr) Execute(static_cast<OracleJobRecord*>(payload));
}

OracleJob* OracleJob::Get() {
  static OracleJob job;
  return &job;
}
