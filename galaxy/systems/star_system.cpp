/*
 * Takes a star system from an empty record to a linked, readable tree of bodies, and tears it down
 * again. MakeReadyStep is called repeatedly: it lets a generator work in slices of the allowance,
 * then Link flattens the tree into the breadth-first table with one frame record per entry. The
 * state word carries progress between steps and is published with release stores, so a thread that
 * reads Ready also sees the finished table. Bodies enter and leave through AddBody and RemoveBody,
 * which keep the map, the primary and reference pointers, the change stamp and the listeners in
 * step.
 */
#include "galaxy/systems/star_system.h"

#include <cinttypes>
#include <cstdio>

#include "galaxy/sectors/system_overrides.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"

namespace {

std::atomic<StarSystemLogSink> gLogSink{nullptr};

// The sink is loaded once into a local, so a sink cleared by another thread between the test and
// the call cannot lead to a call through null.
void LogLine(const char* line) {
  const StarSystemLogSink sink = gLogSink.load(std::memory_order_acquire);
  if (sink != nullptr) {
    sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

template <class I>
I* Lookup(const ServiceFinder* owner) {
  return owner != nullptr ? static_cast<I*>(owner->FindNewest(InterfaceIdOf<I>())) : nullptr;
}

// The body stamps of every system come from this one counter.
std::atomic<uint64_t> gBodyChangeStamps{0};

// fetch_add returns the value before the addition, so the first stamp is 1 and a reader may keep 0
// for "nothing seen yet". Relaxed order is enough for uniqueness; the stores of the stamps do the
// publishing.
uint64_t NextBodyChangeStamp() { return gBodyChangeStamps.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

void SetStarSystemLogSink(StarSystemLogSink sink) { gLogSink.store(sink, std::memory_order_release); }

StarSystem::StarSystem(const ServiceFinder* owner, const SystemRequestRef& request, uint32_t flag)
    : bodyChanges_(NextBodyChangeStamp()),
      frameChanges_(NextBodyChangeStamp()),
      flag_(flag),
      request_(request),
      systemAddress_(request.GetAddress()) {
  overrides_ = Lookup<SystemOverrideIndex>(owner);
  galaxy_ = Lookup<IGalaxy>(owner);
  factions_ = Lookup<IFactionService>(owner);
  planetOverrides_ = Lookup<IPlanetOverrides>(owner);
  generators_ = Lookup<IStarSystemGeneratorFactory>(owner);
}

// Reset runs while the map and listeners still exist, because each deleted body calls back into
// RemoveBody.
StarSystem::~StarSystem() {
  Reset();
  delete generator_;
  generator_ = nullptr;
}

// The count moves in steps of 2 above the mark bit, and the mark is set in the same exchange: 0
// becomes 3, a swept 2 becomes 5, a marked 3 becomes 5.
void StarSystem::AddRef() {
  uint32_t c = count_.load(std::memory_order_relaxed);
  while (!count_.compare_exchange_weak(c, (c + 2) | 1u, std::memory_order_acq_rel)) {
  }
}

// Subtracting 2 leaves the mark alone, so the last release turns 3 into 1 and destroys nothing.
// Each call needs an earlier AddRef; below 2 the unsigned count would wrap.
void StarSystem::Release() {
  uint32_t c = count_.load(std::memory_order_relaxed);
  while (!count_.compare_exchange_weak(c, c - 2, std::memory_order_acq_rel)) {
  }
}

// One call can pass through several states when the generator finishes at once. A system in kReset
// does nothing here until SetUnmade puts it back at the start, and a wanted level of 0 stops any
// work.
bool StarSystem::MakeReadyStep(float allowance) {
  if (galaxy_ == nullptr || !galaxy_->IsLoaded() || wantedLevel_ == 0) return false;
  const uint32_t state = GetState();
  if (state == kUnmade || state == kGenerating) {
    // A request that resolved to no star is generated too: the generator
    // finishes it at once as an empty system, so that its make-ready steps
    // end. A system without a request waits for one.
    if (request_) {
      if (request_->State() == SystemRequest::kUnresolved) request_->Resolve();
      if (request_->State() != SystemRequest::kUnresolved || generator_ != nullptr) Generate(allowance);
    } else if (generator_ != nullptr) {
      // A generator already begun is carried on even when the request is empty.
      Generate(allowance);
    }
  }
  // The state is read afresh because Generate may just have moved it to kGenerated.
  if (GetState() == kGenerated) Link();
  return GetState() == kReady;
}

// The first call creates the generator and settles the names; later calls only feed it and run
// another slice. If no generator can be created the state stays kUnmade, so the next step tries
// again.
void StarSystem::Generate(float allowance) {
  if (generator_ == nullptr) {
    name_ = request_ ? request_.GetName() : oStringA();
    if (generators_ == nullptr) return;  // nothing can make the system
    generator_ = generators_->Create(this, request_.Get(), wantedLevel_, systemKey_);
    if (generator_ == nullptr) return;
    state_.store(kGenerating, std::memory_order_release);
    // The authored star-system resource of that name gives the display
    // name; without one it is the star's name.
    const oStringA authored = galaxy_ != nullptr ? galaxy_->AuthoredSystemName(name_.Text()) : oStringA();
    displayName_ = authored.IsEmpty() ? name_ : authored;
    // The generator reads the checked authored records of the system's
    // authored resource (none: a procedural system).
    generator_->SetAuthoredData(galaxy_ != nullptr ? galaxy_->AuthoredSystemRecord(name_.Text()) : nullptr);
  }
  // An overridden star's record carries authored data (from byte 60 on);
  // its checked records replace the resource's, asked again every step.
  if (galaxy_ != nullptr && request_ && request_->Star() != nullptr && request_->Star()->overridden != 0) {
    generator_->SetAuthoredData(galaxy_->OverrideAuthoredRecord(systemAddress_));
  }
  // The generator reports its end through SetGenerated and the bodies outlive it, so it can be
  // deleted here.
  if (generator_->GenerateStaged(allowance)) {
    delete generator_;
    generator_ = nullptr;
  }
}

void StarSystem::CountBodyChange() { bodyChanges_.store(NextBodyChangeStamp(), std::memory_order_release); }

void StarSystem::CountFrameChange() { frameChanges_.store(NextBodyChangeStamp(), std::memory_order_release); }

// Children of one body end up side by side. For a primary P with children A and B, and C under A,
// the table is P, A, B, C: P gets firstChild 1 and count 2, A gets 3 and 1, B and C get 4 and 0.
// With a count of 0, firstChild points at no child of that body.
void StarSystem::Link() {
  state_.store(kLinking, std::memory_order_release);
  bodyTable_.Clear();
  if (primaryBody_ != nullptr) {
    bodyTable_.Append(TableEntry{1, 0, primaryBody_});
    primaryBody_->tableIndex_ = 0;
    // The table is its own queue: entries are taken in the order they were
    // appended.
    for (uint32_t next = 0; next < bodyTable_.Count(); ++next) {
      bodyTable_[next].firstChild = bodyTable_.Count();
      SystemBody* body = bodyTable_[next].body;
      for (SystemBody* child : body->children_) {
        // The entry is indexed anew each time, since Append may move the table's storage.
        ++bodyTable_[next].childCount;
        child->tableIndex_ = static_cast<int32_t>(bodyTable_.Count());
        bodyTable_.Append(TableEntry{0, 0, child});
      }
    }
  }
  BodyFrameRecord identity;
  for (oMatrix44d& frame : identity.frames) frame = oMatrix44d::Identity();
  frameRecords_.Clear();
  // Record i belongs to table entry i, the same number as the body's tableIndex_.
  frameRecords_.Resize(bodyTable_.Count(), identity);
  CountBodyChange();
  state_.store(kReady, std::memory_order_release);
  if (planetOverrides_ != nullptr && planetOverrides_->HasOverridesInSystem(systemAddress_)) {
    for (const TableEntry& entry : bodyTable_) {
      if (entry.body->Kind() == kBodyPlanet) {
        planetOverrides_->ApplyOverride(entry.body->Address(), static_cast<PlanetBody*>(entry.body)->render);
      }
    }
  }
  // A step of zero seconds composes the frames without moving the bodies in time.
  Advance(0.0);
}

// The loop ends only because deleting a body erases it from the map through RemoveBody. That also
// invalidates the node, so each pass searches again from the first one.
void StarSystem::Reset() {
  state_.store(kResetting, std::memory_order_release);
  // Leaves first: each pass destroys the first body without children.
  while (!bodies_.IsEmpty()) {
    SystemBody* leaf = nullptr;
    for (const BodyMap::Node* node = bodies_.First(); node != nullptr; node = bodies_.Next(node)) {
      if (node->value->children_.IsEmpty()) {
        leaf = node->value;
        break;
      }
    }
    if (leaf == nullptr) leaf = bodies_.First()->value;  // a cycle cannot arise; never stall
    delete leaf;
  }
  primaryBody_ = nullptr;
  referenceBody_ = nullptr;
  nextBodyId_ = 0;
  frameRecords_.Clear();
  bodyTable_.Clear();
  CountBodyChange();
  state_.store(kReset, std::memory_order_release);
}

// Ids run from 0 to kMaxBodyId. Removing a body does not give its id back; Reset starts again from
// 0.
bool StarSystem::TakeBodyId(uint32_t* id) {
  if (nextBodyId_ > BodyAddress::kMaxBodyId) {
    char line[160];
    std::snprintf(line, sizeof line, "StarSystem %" PRIu64 ": body refused, all %u body ids are taken",
                  systemAddress_.Value(), BodyAddress::kMaxBodyId + 1);
    LogLine(line);
    return false;
  }
  *id = nextBodyId_++;
  return true;
}

// The first body added while there is no primary becomes the root that Link starts from.
void StarSystem::AddBody(SystemBody* body) {
  bodies_.Insert(body->Address().Value(), body);
  CountBodyChange();
  if (primaryBody_ == nullptr) primaryBody_ = body;
  for (IBodyListener* listener : listeners_) listener->BodyAdded(body);
}

// The body is found by its address, which must therefore be the one it was added under. Listeners
// are told during its destruction and must not keep the pointer.
void StarSystem::RemoveBody(SystemBody* body) {
  bodies_.Erase(body->Address().Value());
  CountBodyChange();
  if (primaryBody_ == body) primaryBody_ = nullptr;
  if (referenceBody_ == body) referenceBody_ = nullptr;
  for (IBodyListener* listener : listeners_) listener->BodyRemoved(body);
}

void StarSystem::RemoveListener(IBodyListener* listener) { listeners_.Remove(listener); }

SystemBodyRef StarSystem::FindBody(BodyAddress address) const {
  const BodyMap::Node* node = bodies_.Find(address.Value());
  return node != nullptr ? SystemBodyRef(node->value, true) : SystemBodyRef();
}

SystemBodyRef StarSystem::FindStationById(uint64_t id) const {
  for (const BodyMap::Node* node = bodies_.First(); node != nullptr; node = bodies_.Next(node)) {
    if (node->value->Kind() == kBodyStation && static_cast<const StationBody*>(node->value)->stationId == id) {
      return SystemBodyRef(node->value, true);
    }
  }
  return SystemBodyRef();
}

// The heaviest star wins. Starting from -1 lets a star of mass 0 be chosen, and equal masses keep
// the first in bucket order.
SystemBodyRef StarSystem::FindLeadingStar() const {
  SystemBody* best = nullptr;
  float bestMass = -1.0f;
  for (const BodyMap::Node* node = bodies_.First(); node != nullptr; node = bodies_.Next(node)) {
    if (node->value->Kind() != kBodyStar) continue;
    const float mass = static_cast<const StarBody*>(node->value)->mass;
    if (mass > bestMass) {
      bestMass = mass;
      best = node->value;
    }
  }
  return best != nullptr ? SystemBodyRef(best, true) : SystemBodyRef();
}

// Follows a single path down, not the whole tree: with children null, planet, star, it goes on to
// the planet and never visits the star beside it.
bool StarSystem::CollectStars(oArray<SystemBodyRef>* stars, SystemBody* body) const {
  bool found = false;
  while (body != nullptr) {
    if (body->Kind() == kBodyStar) {
      stars->Append(SystemBodyRef(body, true));
      found = true;
    }
    SystemBody* next = nullptr;
    for (SystemBody* child : body->Children()) {
      if (child != nullptr) {
        next = child;
        break;
      }
    }
    body = next;
  }
  return found;
}

void StarSystem::UpdateAllVisibility() {
  for (const BodyMap::Node* node = bodies_.First(); node != nullptr; node = bodies_.Next(node)) {
    node->value->UpdateVisibility();
  }
}

// Without a faction service the given faction comes back unchanged and the other two ids are
// ignored.
uint64_t StarSystem::FactionsForStation(uint64_t faction, uint64_t government, uint64_t allegiance) {
  return factions_ != nullptr ? factions_->ForStation(faction, government, allegiance) : faction;
}

oStringA StarSystem::DescribeDelay(const StarSystem* system) {
  const char* kInvalid = "<INVALID SIMULATION UNIT>";
  if (system == nullptr) {
    return oStringA::FromFormat(
        "Delayed by simulation unit not starting up. Simulation unit name: %s. System name: %s. System address: %llu.",
        kInvalid, kInvalid, 0ull);
  }
  // Kept in a local so that its text stays alive until the format call has read it.
  const oStringA starName = system->request_.GetName();
  const char* display = system->displayName_.Text();
  const char* star = starName.Text();
  return oStringA::FromFormat(
      "Delayed by simulation unit not starting up. Simulation unit name: %s. System name: %s. System address: %llu.",
      display != nullptr ? display : "", star != nullptr ? star : "",
      static_cast<unsigned long long>(system->systemAddress_.Value()));
}
