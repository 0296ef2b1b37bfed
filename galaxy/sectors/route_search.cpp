#include "galaxy/sectors/route_search.h"

#include <cmath>

#include "galaxy/sectors/system_access.h"

namespace {

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    const char a = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    const char b = *prefix >= 'A' && *prefix <= 'Z' ? static_cast<char>(*prefix - 'A' + 'a') : *prefix;
    if (a != b) return false;  // also at the text's end
  }
  return true;
}

}  // namespace

bool IsExcludedRouteName(const char* name) {
  return StartsWithNoCase(name, "Test") || StartsWithNoCase(name, "Vorune") || StartsWithNoCase(name, "KAPPA DORIN");
}

float RouteDistance(oVector4 a, oVector4 b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool RouteQuery::Succeeded() const {
  return Done() && !route.empty() && !waypoints.empty() && route.back() == waypoints.back();
}

RouteSearch::RouteSearch(SystemAccess& access, JobQueue* queue)
    : access_(access), queue_(queue), query_(new RouteQuery) {
  query_->AddRef();
}

RouteSearch::~RouteSearch() { query_->Release(); }

void RouteSearch::Reset() {
  RouteQuery* fresh = new RouteQuery;
  fresh->AddRef();
  query_->Release();
  query_ = fresh;
}

void RouteSearch::Start(const std::vector<SystemRequestRef>& waypoints, uint32_t kindMaskLow, uint32_t kindMaskHigh,
                        const std::unordered_set<const SystemRequest*>& avoidSet, float jumpRange, float maxRouteLength,
                        bool catalogueOnly) {
  RouteQuery* query = new RouteQuery;
  query->waypoints = waypoints;
  query->kindMaskLow = kindMaskLow;
  query->kindMaskHigh = kindMaskHigh;
  query->avoidSet = avoidSet;
  query->jumpRange = jumpRange;
  query->maxRouteLength = maxRouteLength;
  query->maxClosedNodes = query_->maxClosedNodes;
  query->maxLegTime = query_->maxLegTime;
  query->AddRef();
  query_->Release();
  query_ = query;
  InterSystemPathFindJob* job = new InterSystemPathFindJob(access_, query_, catalogueOnly);
  lastExpanded_ = 0;
  if (queue_ == nullptr) {
    lastExpanded_ = job->FindRoute();
    delete job;
  } else if (!queue_->PostJob(job, 0)) {
    job->Cancel(nullptr);
  }
}

InterSystemPathFindJob::InterSystemPathFindJob(SystemAccess& access, RouteQuery* query, bool catalogueOnly)
    : JobDescriptor("InterSystemPathFindJob", 0),
      access_(access),
      query_(query),
      catalogueOnly_(catalogueOnly),
      walks_(access.Requests(), KindSet(query->kindMaskLow, query->kindMaskHigh)) {
  query_->AddRef();
}

InterSystemPathFindJob::~InterSystemPathFindJob() {
  closed_.Clear();
  walks_.Clear();
  open_.clear();
  query_->Release();
}

void InterSystemPathFindJob::Run(void*) {
  FindRoute();
  delete this;
}

void InterSystemPathFindJob::Cancel(void*) {
  query_->done.store(true, std::memory_order_release);
  delete this;
}

void InterSystemPathFindJob::Push(Node node) {
  open_.push_back(std::move(node));
  size_t i = open_.size() - 1;
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (open_[parent].f < open_[i].f) break;
    std::swap(open_[parent], open_[i]);
    i = parent;
  }
}

InterSystemPathFindJob::Node InterSystemPathFindJob::Take() {
  std::swap(open_.front(), open_.back());
  const size_t size = open_.size() - 1;
  size_t i = 0;
  for (;;) {
    const size_t left = 2 * i + 1, right = left + 1;
    if (left >= size) break;
    const size_t child = right < size && open_[right].f < open_[left].f ? right : left;
    if (open_[i].f < open_[child].f) break;
    std::swap(open_[i], open_[child]);
    i = child;
  }
  Node taken = std::move(open_.back());
  open_.pop_back();
  return taken;
}

const InterSystemPathFindJob::Node* InterSystemPathFindJob::ClosedNodes::Find(const SystemRequest* system) const {
  if (system == nullptr || slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = (reinterpret_cast<uintptr_t>(system) * 0x9E3779B97F4A7C15ull) >> 32 & mask;; i = (i + 1) & mask) {
    if (slots_[i].system == system) return &nodes_[slots_[i].node];
    if (slots_[i].system == nullptr) return nullptr;
  }
}

void InterSystemPathFindJob::ClosedNodes::Insert(const Node& node) {
  if ((nodes_.size() + 1) * 2 > slots_.size()) {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, Slot{nullptr, 0});
    const size_t mask = slots_.size() - 1;
    for (uint32_t n = 0; n < nodes_.size(); ++n) {
      size_t i = (reinterpret_cast<uintptr_t>(nodes_[n].system.Get()) * 0x9E3779B97F4A7C15ull) >> 32 & mask;
      while (slots_[i].system != nullptr) i = (i + 1) & mask;
      slots_[i] = {nodes_[n].system.Get(), n};
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = (reinterpret_cast<uintptr_t>(node.system.Get()) * 0x9E3779B97F4A7C15ull) >> 32 & mask;
  while (slots_[i].system != nullptr) i = (i + 1) & mask;
  slots_[i] = {node.system.Get(), static_cast<uint32_t>(nodes_.size())};
  nodes_.push_back(node);
}

void InterSystemPathFindJob::ClosedNodes::Clear() {
  nodes_.clear();
  slots_.clear();
}

// One node's neighbours: every system in jump range that is neither closed
// nor avoided goes on the open list.
class InterSystemPathFindJob::Expansion final : public SphereWalkCache::Visitor {
 public:
  Expansion(InterSystemPathFindJob& job, const Node& node, oVector4 at, oVector4 goal)
      : job_(job), node_(node), at_(at), goal_(goal) {}
  void Visit(const SystemRequestRef& s, oVector4 p) override {
    if (job_.closed_.Find(s.Get()) != nullptr) return;
    if (!job_.query_->avoidSet.empty() && job_.query_->avoidSet.count(s.Get()) != 0) return;
    const float g = node_.g + RouteDistance(p, at_);
    job_.Push({s, node_.system, g, g + RouteDistance(p, goal_)});
  }
  bool Stop() override { return job_.Abandoned(); }

 private:
  InterSystemPathFindJob& job_;
  const Node& node_;
  oVector4 at_, goal_;
};

bool InterSystemPathFindJob::Unusable(const SystemRequestRef& system) const {
  const SectorStar* star = system ? system->Star() : nullptr;
  if (star == nullptr) return true;
  if (star->primaryId != -1) return true;
  if (catalogueOnly_ && star->ownId == -1) return true;
  const oStringA name = system.GetName();
  return IsExcludedRouteName(name.Text());
}

uint32_t InterSystemPathFindJob::FindRoute() {
  RouteQuery& q = *query_;
  uint32_t expanded = 0;
  bool abandoned = false;
  if (!q.waypoints.empty()) {
    q.route.push_back(q.waypoints.front());
    const size_t count = q.waypoints.size();
    const bool within =
        RouteDistance(q.waypoints.front().GetPosition(), q.waypoints.back().GetPosition()) <= q.maxRouteLength;
    for (size_t w = 1; w < count && within && !abandoned; ++w) {
      const SystemRequestRef goal = q.route.back();
      const SystemRequestRef& start = q.waypoints[w];
      const oVector4 goalPosition = goal.GetPosition();
      closed_.Clear();
      Push({start, start, 0.0f, 0.0f});
      q.progress.store(q.progress.load(std::memory_order_relaxed) + 1.0f / static_cast<float>(count - 1),
                       std::memory_order_relaxed);
      const auto legStart = std::chrono::steady_clock::now();
      bool found = false;
      while (!open_.empty()) {
        Node node = Take();
        if (closed_.Find(node.system.Get()) != nullptr || Unusable(node.system)) continue;
        closed_.Insert(node);
        if (node.system == goal) {
          found = true;
          break;
        }
        if (closed_.Size() >= q.maxClosedNodes || std::chrono::steady_clock::now() - legStart > q.maxLegTime) break;
        if (q.maxRouteLength < q.routeLength + node.g) continue;
        ++expanded;
        const oVector4 at = node.system.GetPosition();
        Expansion expansion(*this, node, at, goalPosition);
        abandoned = !walks_.Walk(at, q.jumpRange, expansion);
        if (abandoned) break;
      }
      open_.clear();
      open_.shrink_to_fit();
      if (abandoned) break;
      const Node* reached = closed_.Find(goal.Get());
      if (found && reached != nullptr) {
        q.routeLength += reached->g;
        const SystemRequest* current = goal.Get();
        while (current != start.Get()) {
          const Node* n = closed_.Find(current);
          if (n == nullptr) break;  // every parent is closed before its children
          q.route.push_back(n->parent);
          current = n->parent.Get();
        }
      }
    }
  }
  closed_.Clear();
  walks_.Clear();
  if (!abandoned) q.progress.store(1.0f, std::memory_order_relaxed);
  q.done.store(true, std::memory_order_release);
  return expanded;
}
