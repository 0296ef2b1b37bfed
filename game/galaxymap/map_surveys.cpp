/*
 * Writes three text surveys through SurveyFile, which gathers text in memory and puts it on disk
 * at Flush or Close. The path results go out in a single call. The ink blot fills visited_ through
 * Collect, possibly over many calls, and WriteIslands then empties that set island by island. The
 * economy survey is driven by repeated Step calls: Gather lists the stars of a growing sphere,
 * Step keeps the nearest match per economy, and NextSystem moves on or closes the file. For the
 * last two the caller opens the file.
 */
#include "game/galaxymap/map_surveys.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <new>

#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/model/economy_names.h"
#include "galaxy/sectors/system_access.h"
#include "src/core/platform/native_file.h"
#include "src/core/serialisation/random.h"

namespace {

float Distance(oVector4 a, oVector4 b) { return Length3f(a - b); }

oStringA Name(const SystemRequestRef& system) { return system ? system.GetName() : oStringA(); }

void Append(std::string* text, const char* format, ...) O_PRINTF_FORMAT(2, 3);
void Append(std::string* text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const oStringA formatted = oStringA::FromFormatV(format, arguments);
  va_end(arguments);
  text->append(formatted.Text(), static_cast<size_t>(formatted.Length()));
}

const SystemMetaData* MetaOf(const SystemRequestRef& system, const ISystemMetaData* metadata) {
  return system && metadata != nullptr ? metadata->FindMetaData(system.GetAddress().Value()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The file.

bool SurveyFile::Open(const char* path) {
  // Closing first flushes pending text to the file it was meant for; only then may written_ go
  // back to 0 for the new one.
  Close();
  fd_ = NativeFileOpen(path, false, true, kNativeCreateAlways, false);
  written_ = 0;
  return fd_ >= 0;
}

void SurveyFile::Write(const char* text) {
  if (fd_ >= 0 && text != nullptr) pending_ += text;
}

void SurveyFile::Flush() {
  if (fd_ < 0 || pending_.empty()) return;
  const int64_t n = NativeFileWriteAt(fd_, written_, pending_.data(), pending_.size());
  if (n > 0) written_ += static_cast<uint64_t>(n);
  pending_.clear();
}

void SurveyFile::Close() {
  if (fd_ < 0) return;
  // The flush needs the descriptor still open. Setting fd_ to -1 afterwards makes a second Close,
  // such as the destructor's, do nothing.
  Flush();
  NativeFileClose(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------------------
// The search utility's results.

bool WritePathSurveyResults(const char* path, std::vector<PathSurveyRecord>* records) {
  SurveyFile out;
  if (!out.Open(path)) return false;
  out.Write("Results of Galaxy Map Search Utility");
  for (const PathSurveyRecord& r : *records) {
    std::string text;
    if (r.found) {
      Append(&text, "--------\n Start star: %s \n End star: %s \n Path found: %u \n Number of waypoints: %u\n******",
             r.startName.Text(), r.endName.Text(), 1u, r.waypoints);
      // Legs are measured here from the segment's end points, while the length, excess and
      // percentage are printed as the record holds them.
      for (const PathSurveyRecord::Segment& s : r.segments)
        Append(&text, "%s -- %s: %.3f LY\n", s.fromName.Text(), s.toName.Text(),
               static_cast<double>(Distance(s.from, s.to)));
      Append(&text,
             "******\n Path length (LY): %.3f \n Distance beyond straight line (LY): %.3f \n Percentage beyond "
             "straight line (percent): %.3f \n--------",
             static_cast<double>(r.pathLength), static_cast<double>(r.beyond), static_cast<double>(r.percentage));
    } else {
      Append(&text, "--------\n Start star: %s \n End star: %s \n Path found: %u\n-------- ", r.startName.Text(),
             r.endName.Text(), 0u);
    }
    out.Write(text.c_str());
  }
  records->clear();
  out.Write("End of Galaxy Map Search Utility Results");
  out.Close();
  return true;
}

// ---------------------------------------------------------------------------
// The ink blot.

bool InkBlotSurvey::HasData(const SystemRequestRef& system, const ISystemMetaData* metadata) const {
  const SystemMetaData* meta = MetaOf(system, metadata);
  return meta != nullptr && meta->population != 0;
}

void InkBlotSurvey::Add(const SystemRequestRef& system, const ISystemMetaData* metadata) {
  if (!system) return;
  if (system->State() == SystemRequest::kUnresolved) system.Resolve();
  if (system->State() != SystemRequest::kResolved) return;
  const uint64_t key = system.GetAddress().Value();
  if (visited_.count(key) != 0) return;
  if (dataOnly && !HasData(system, metadata)) return;
  visited_.emplace(key, system);
}

bool InkBlotSurvey::Collect(GalaxySystemIterator& iterator, const ISystemMetaData* metadata) {
  for (;;) {
    // Advance must succeed before State and Current are read. After a false answer the caller
    // calls again with the same iterator; the stars added so far stay in visited_.
    if (!iterator.Advance()) return false;  // a cell still being generated
    if (iterator.State() == GalaxySystemIterator::kEnded) return true;
    Add(iterator.Current(), metadata);
    iterator.Next();
  }
}

void InkBlotSurvey::Flood(const SystemRequestRef& seed, std::vector<SystemRequestRef>* island,
                          const ISystemMetaData* metadata) {
  // A level of the fill: the star it started from and the last collected
  // star it has taken. Its reach (the collected stars within the radius,
  // in address order) is read from the set as the fill goes: the set only
  // loses stars, so the stars of the reach still collected are exactly the
  // collected stars within the radius, and each level takes them in the
  // same order as a reach listed when the level began.
  struct Level {
    oVector4 from;
    uint64_t last = 0;
    bool started = false;
  };
  std::set<uint64_t> members;
  for (const SystemRequestRef& m : *island) members.insert(m.GetAddress().Value());
  // The lookup goes by key rather than by a kept iterator, so it works although the star in last
  // has been erased, possibly along with others taken by deeper levels.
  auto next = [&](const Level& level) {
    auto it = level.started ? visited_.upper_bound(level.last) : visited_.begin();
    for (; it != visited_.end(); ++it) {
      // The comparison is strict: a radius of 0 reaches nothing, not even a star at distance 0,
      // and a NaN distance is passed over.
      if (!(Distance(it->second.GetPosition(), level.from) < radius)) continue;
      if (dataOnly && !HasData(it->second, metadata)) continue;
      break;
    }
    return it;
  };

  std::vector<Level> stack;
  // Without a seed the fill starts at the origin. For stars at 0, 4 and 8 on a line, a radius of 5
  // and room for three, a seed at 0 takes them all: 8 is out of its own reach but within that of
  // 4.
  stack.push_back(Level{seed ? seed.GetPosition() : oVector4::Zero()});
  while (!stack.empty()) {
    const auto it = next(stack.back());
    if (it == visited_.end()) {
      stack.pop_back();
      continue;
    }
    // Once the island is full every level stops.
    if (island->size() >= islandLimit) break;
    stack.back().last = it->first;
    stack.back().started = true;
    // The copy keeps the star usable after the erase, which destroys the map's own reference.
    const SystemRequestRef f = it->second;
    if (members.insert(it->first).second) island->push_back(f);
    visited_.erase(it);
    stack.push_back(Level{f.GetPosition()});
  }
}

void InkBlotSurvey::WriteIslands(SurveyFile& out, const ISystemMetaData* metadata) {
  SystemRequestRef seed;
  while (!visited_.empty()) {
    ++islandCounter_;
    std::vector<SystemRequestRef> island;
    // The first round has no seed. A seed drawn later is still in visited_, so the fill can take
    // it as a star at distance 0 from itself.
    Flood(seed, &island, metadata);
    // A seed that reached nothing (no radius, or no room) is an island of
    // its own: every round takes at least one star off the set.
    if (island.empty() && seed) {
      const auto it = visited_.find(seed.GetAddress().Value());
      if (it != visited_.end()) {
        island.push_back(it->second);
        visited_.erase(it);
      }
    }
    seed.Release();
    if (!visited_.empty()) {
      auto it = visited_.begin();
      // std::advance steps through the map node by node, so a draw costs time in proportion to the
      // index.
      std::advance(it, RandomIntRange(0, static_cast<int32_t>(visited_.size()) - 1));
      seed = it->second;
    }
    std::string text;
    Append(&text, "Island #%u contains %u points\n", islandCounter_, static_cast<uint32_t>(island.size()));
    for (const SystemRequestRef& member : island) Append(&text, "%s\n", Name(member).Text());
    text += "\n";
    out.Write(text.c_str());
    if (islandCounter_ % 100 == 0) out.Flush();
  }
  out.Write("End of Galaxy Map Ink Blot Utility Results");
  out.Flush();
  out.Close();
}

// ---------------------------------------------------------------------------
// The economy survey.

EconomySurvey::~EconomySurvey() {
  // The walk was started on filter_, so it is dropped before the filter is destroyed. The filter
  // lives in filterStorage_, hence the explicit destructor call instead of delete.
  walk_ = GalaxySystemIterator();
  if (filter_ != nullptr) filter_->~SphereSystemFilter();
}

bool EconomySurvey::Gather(SystemAccess& access, const SystemRequestRef& centre) {
  // A non-null filter_ marks a walk in progress, which later calls resume; the centre and radius_
  // are read only when a walk starts. Each walk covers the whole sphere and adds to the list, so
  // stars of smaller shells appear again.
  if (filter_ == nullptr) {
    filter_ = access.MakeSphereFilter(filterStorage_, centre.GetPosition(), radius_, 0xFFFFFFFFu, 0xFFFFFFFFu);
    walk_ = GalaxySystemIterator::Start(filter_);
  }
  for (;;) {
    if (!walk_.Advance()) return false;
    if (walk_.State() == GalaxySystemIterator::kEnded) break;
    candidates_.push_back(walk_.Current());
    walk_.Next();
  }
  walk_ = GalaxySystemIterator();
  filter_->~SphereSystemFilter();
  filter_ = nullptr;
  return true;
}

void EconomySurvey::WriteLine(const SystemRequestRef& system, const ISystemMetaData* metadata, SurveyFile& out) const {
  const SystemMetaData* meta = MetaOf(system, metadata);
  const oVector4 p = system.GetPosition();
  // A system without metadata is named by economy code 1, the same fallback Step uses. The four
  // last columns follow the order of kEconomies.
  const oStringA economy = GetEconomyName(meta != nullptr ? static_cast<int32_t>(meta->primaryEconomy) : 1);
  const oStringA line = oStringA::FromFormat("%s,%.2f,%.2f,%.2f,$economy_%s;,%s,%s,%s,%s\n", Name(system).Text(),
                                             static_cast<double>(p.x()), static_cast<double>(p.y()),
                                             static_cast<double>(p.z()), economy.Text(), best_[0].text.Text(),
                                             best_[1].text.Text(), best_[2].text.Text(), best_[3].text.Text());
  out.Write(line.Text());
}

void EconomySurvey::Reset() {
  for (Best& b : best_) b = Best();
  candidates_.clear();
  candidate_ = 0;
  radius_ = kShellStep;
  ready_ = false;
  cursor_ = 0;
  systems.clear();
  walk_ = GalaxySystemIterator();
  if (filter_ != nullptr) filter_->~SphereSystemFilter();
  filter_ = nullptr;
}

// After the last system the list is emptied, which is what makes Step answer false; the cursor
// returns to 0 so that a new list starts at its first entry.
void EconomySurvey::NextSystem(SurveyFile& out) {
  for (Best& b : best_) b = Best();
  candidates_.clear();
  candidate_ = 0;
  radius_ = kShellStep;
  ready_ = false;
  if (++cursor_ >= systems.size()) {
    out.Flush();
    out.Close();
    systems.clear();
    cursor_ = 0;
  }
}

bool EconomySurvey::Step(SystemAccess& access, const ISystemMetaData* metadata, SurveyFile& out) {
  if (cursor_ >= systems.size()) return false;
  const SystemRequestRef s = systems[cursor_];
  if (!ready_) {
    if (!Gather(access, s)) return true;
    candidate_ = 0;
    ready_ = true;
  }
  const oVector4 centre = s.GetPosition();
  for (; candidate_ < candidates_.size(); ++candidate_) {
    const SystemRequestRef& c = candidates_[candidate_];
    // The comma expression asks for the system and reads its state again. Returning leaves
    // candidate_ in place and ready_ set, so the next step resumes at this star without gathering
    // again.
    if (c && c->State() == SystemRequest::kUnresolved && (c.Resolve(), c->State() == SystemRequest::kUnresolved))
      return true;  // not ready: this frame's step ends here
    if (c == s || (c && c.GetAddress().Value() == s.GetAddress().Value())) continue;
    const float d = Distance(c.GetPosition(), centre);
    // Stars nearer than the previous radius were judged in an earlier shell: at radius_ 30,
    // anything under 20 is skipped.
    if (d < radius_ - kShellStep) continue;
    const SystemMetaData* meta = MetaOf(c, metadata);
    // Codes 0 and 1 are not in kEconomies, so a null system or one without metadata cannot match.
    const uint32_t code = !c ? 0u : meta != nullptr ? meta->primaryEconomy : 1u;
    for (int k = 0; k < 4; ++k) {
      if (code != kEconomies[k] || !(d < best_[k].distance)) continue;
      best_[k].distance = d;
      best_[k].text = oStringA::FromFormat("\"%s\",%.2f", Name(c).Text(), static_cast<double>(d));
      best_[k].found = true;
    }
  }
  if (best_[0].found && best_[1].found && best_[2].found && best_[3].found) {
    // The line has to be written before NextSystem, which clears best_.
    WriteLine(s, metadata, out);
    NextSystem(out);
    return !systems.empty();
  }
  // Radii 10, 20 and so on up to 100 are searched; 110 ends the system, whose line is still
  // written with whatever was found.
  radius_ += kShellStep;
  if (radius_ > kMaxRadius) {
    out.Write(oStringA::FromFormat("%s could not find all economy types within 100LY \n", Name(s).Text()).Text());
    WriteLine(s, metadata, out);
    NextSystem(out);
    return !systems.empty();
  }
  ready_ = false;
  return true;
}
