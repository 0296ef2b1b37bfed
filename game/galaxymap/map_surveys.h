// The galaxy map's developer surveys, written as text files:
//  - the search utility's results: one block per searched pair of systems
//    (found or not, the waypoints with their legs, the path length and how
//    far it exceeds the straight line), "GalaxyPathTextOutput.log";
//  - the ink blot: the galaxy's stars split into islands of stars that lie
//    within a radius of each other;
//  - the economy survey: for each listed system the nearest system of each
//    of the economies 2, 3, 4 and 5, searched in 10 LY shells up to 100 LY.
// Each runs a bounded step per frame of the map view while its trigger is
// set, and clears its trigger once its file is written.
//
// Game thread (the view's frame update).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class ISystemMetaData;
class SystemAccess;

// A text file written in full on each Flush (and on Close): what was
// written since the last flush is appended.
class SurveyFile {
 public:
  SurveyFile() = default;
  ~SurveyFile() { Close(); }
  SurveyFile(const SurveyFile&) = delete;
  SurveyFile& operator=(const SurveyFile&) = delete;

  // Creates the file anew; false when it cannot be made.
  bool Open(const char* path);
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const char* text);
  void Flush();
  void Close();

 private:
  int fd_ = -1;
  uint64_t written_ = 0;
  std::string pending_;
};

// One searched pair of systems.
struct PathSurveyRecord {
  struct Segment {
    oVector4 from;
    oVector4 to;
    oStringA fromName;
    oStringA toName;
  };
  oStringA startName;
  oStringA endName;
  bool found = false;
  float pathLength = 0.0f;
  uint32_t waypoints = 0;
  float beyond = 0.0f;      // light years beyond the straight line
  float percentage = 0.0f;  // percent beyond the straight line
  std::vector<Segment> segments;
};

// The search utility's results file: the heading, one block per record
// (the records are taken off the list as they are written) and the closing
// line. False when the file cannot be made (the records stay).
bool WritePathSurveyResults(const char* path, std::vector<PathSurveyRecord>* records);

// The ink blot. Collect walks the galaxy; once the walk has ended,
// WriteIslands floods the collected stars into islands and writes them.
class InkBlotSurvey {
 public:
  float radius = 0.0f;
  uint32_t islandLimit = 1;
  // Only systems whose metadata record holds a population.
  bool dataOnly = false;

  // Adds every ready system from the iterator's position on that is not
  // collected yet; stops at the end or at a cell not generated yet. True
  // once the walk has ended.
  bool Collect(GalaxySystemIterator& iterator, const ISystemMetaData* metadata);
  // Adds one system (as the walk does).
  void Add(const SystemRequestRef& system, const ISystemMetaData* metadata);
  // Floods every collected star into islands, writing each island as it is
  // made and then the closing line. Every island takes at least one star, so
  // the loop ends whatever the radius and the limit.
  void WriteIslands(SurveyFile& out, const ISystemMetaData* metadata);

  size_t Collected() const { return visited_.size(); }
  uint32_t Islands() const { return islandCounter_; }

 private:
  bool HasData(const SystemRequestRef& system, const ISystemMetaData* metadata) const;
  // The flood fill: depth first from the seed through the collected stars
  // within the radius of each, on an explicit stack (an island of tens of
  // thousands of stars is no deeper on the call stack than one star).
  void Flood(const SystemRequestRef& seed, std::vector<SystemRequestRef>* island, const ISystemMetaData* metadata);

  std::map<uint64_t, SystemRequestRef> visited_;
  uint32_t islandCounter_ = 0;
};

// The economy survey over a list of systems.
class EconomySurvey {
 public:
  static constexpr uint32_t kEconomies[4] = {2, 3, 4, 5};
  static constexpr float kShellStep = 10.0f;
  static constexpr float kMaxRadius = 100.0f;

  EconomySurvey() = default;
  ~EconomySurvey();
  EconomySurvey(const EconomySurvey&) = delete;
  EconomySurvey& operator=(const EconomySurvey&) = delete;

  std::vector<SystemRequestRef> systems;
  // One step: the next shell of the current system, or its line. False once
  // the list is done (the file is closed then).
  bool Step(SystemAccess& access, const ISystemMetaData* metadata, SurveyFile& out);
  float ShellRadius() const { return radius_; }
  size_t Cursor() const { return cursor_; }
  // Back to the start: no records, the first shell, no lists.
  void Reset();

 private:
  struct Best {
    oStringA text;
    float distance = 3.4028235e38f;
    bool found = false;
  };
  bool Gather(SystemAccess& access, const SystemRequestRef& centre);
  void WriteLine(const SystemRequestRef& system, const ISystemMetaData* metadata, SurveyFile& out) const;
  void NextSystem(SurveyFile& out);

  Best best_[4];
  float radius_ = kShellStep;
  std::vector<SystemRequestRef> candidates_;
  size_t candidate_ = 0;
  bool ready_ = false;
  size_t cursor_ = 0;
  // The shell's walk, kept across frames while a cell is being generated.
  alignas(SphereSystemFilter) unsigned char filterStorage_[sizeof(SphereSystemFilter)];
  SphereSystemFilter* filter_ = nullptr;
  GalaxySystemIterator walk_;
};
