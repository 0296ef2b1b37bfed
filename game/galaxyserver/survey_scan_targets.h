// The survey client's scan targets of the current star system: per
// scannable body (kinds 1, 2 and 7) a SurveyScanTarget with the body target
// object the body scanner aims at and the two groups (2 and 3) of 22
// surface points whose objects the point scanners aim at. Targets are made
// once the current system is ready at detail level 2 and its survey
// records are complete; they go at a system switch. Leaving a location
// kills the targets' objects but keeps the targets: body target objects
// come back with the next update, point objects with the next SpawnGroup.
//
// Points are shared with the point objects' components, which may outlive
// a target for a frame; a point names its target weakly.
//
// What the targets need of the world (the star-system manager, the
// location object, the spawner, the player's ship) comes through the
// survey client's host. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/survey_data.h"
#include "src/core/text/string.h"

class SurveyCache;
class IKilnstar;
class SurveyClientHost;
struct RenderTransform;

struct SurveyPoint {
  enum State : int32_t { kIdle = 0, kScanning = 1, kScanned = 2 };

  std::weak_ptr<SurveyScanTarget> target;
  int32_t group = 0;
  uint64_t body = 0;
  // On the sphere of 1.01 x the body's radius, in the body's frame: the
  // exact grid position (for coverage) and the object's, moved inside the
  // patch at random.
  SurveyVector grid;
  SurveyVector object;
  // The first value is the patch radius.
  float patch[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t state = kIdle;
  bool covered = false;
};

struct SurveyPointGroup {
  int32_t group = 0;
  std::vector<std::shared_ptr<SurveyPoint>> points;
  std::vector<GameObjectHandle> spawned;

  // Covered points / points (0 without points).
  float CoveredFraction() const;
  void KillObjects();
};

class SurveyScanTarget {
 public:
  SurveyScanTarget(const oStringA& bodyTargetTemplate, const oStringA& pointTemplate, SystemBodyRef body,
                   bool hadRecord);

  uint64_t Body() const { return body_->Address().Value(); }
  const SystemBody* BodyRecord() const { return body_.Get(); }
  const oStringA& BodyTargetTemplate() const { return bodyTargetTemplate_; }
  const oStringA& PointTemplate() const { return pointTemplate_; }
  // The body had a survey record when the target was made.
  bool HadRecord() const { return hadRecord_; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  SurveyPointGroup* Group(int32_t group);
  std::map<int32_t, SurveyPointGroup>& Groups() { return groups_; }
  const GameObjectHandle& BodyTargetObject() const { return bodyTarget_; }
  void SetBodyTargetObject(const GameObjectHandle& object) { bodyTarget_ = object; }
  // Kills the body target object and every spawned point object.
  void KillObjects();

  // Makes the groups 2 and 3 with their points (random offsets from the
  // generator).
  static void MakeGroups(const std::shared_ptr<SurveyScanTarget>& target, std::mt19937& random);

 private:
  oStringA bodyTargetTemplate_;
  oStringA pointTemplate_;
  SystemBodyRef body_;
  bool hadRecord_ = false;
  bool active_ = false;
  std::map<int32_t, SurveyPointGroup> groups_;
  GameObjectHandle bodyTarget_;
};

class SurveyScanTargets {
 public:
  static constexpr int32_t kFirstPointGroup = 2;
  static constexpr int32_t kLastPointGroup = 3;

  SurveyScanTargets(SurveyCache& cache, SurveyClientHost* host);
  ~SurveyScanTargets();
  SurveyScanTargets(const SurveyScanTargets&) = delete;
  SurveyScanTargets& operator=(const SurveyScanTargets&) = delete;

  void SetTemplates(const oStringA& bodyTarget, const oStringA& point) {
    bodyTargetTemplate_ = bodyTarget;
    pointTemplate_ = point;
  }

  // Makes the current system's targets when it has none, then spawns the
  // body target objects the bodies need.
  void Update(const StarSystem* current);
  // Kills every object and drops the targets (a system switch, the client
  // stopping).
  void Clear();
  size_t Count() const { return targets_.size(); }

  SurveyScanTarget* Find(uint64_t body) const;
  int32_t TargetState(uint64_t body);
  bool PickBodyTarget(const StarSystem* current, const oMatrix44& view, float range, float cone, GameObjectHandle* out,
                      float* score);
  bool PickPointTarget(const StarSystem* current, int32_t group, const oMatrix44& view, float range, float cone,
                       GameObjectHandle* out, float* score);
  bool HasActiveGroup(uint64_t body, int32_t group) const;
  void SpawnGroup(uint64_t body, int32_t group);
  void OnPointScanStarted(const GameObjectHandle& point);
  void OnPointScanStopped(const GameObjectHandle& point);
  void OnPointScanned(const GameObjectHandle& point, int32_t group, float threshold);
  void MarkActive(uint64_t body, bool active);
  void OnLocationLeft(const GameObjectHandle& location);

  // What recorded bits do to a body's target, before they are sent or set:
  // it stops being scanned; bit 0 tells the location's survey event
  // listener, bit 1 disables the body target, bits 2 and 3 kill their
  // group's objects.
  void ApplyRecordedBits(uint64_t body, const std::vector<int32_t>& bits);
  // A scan's outcome: success kills the body target object, failure makes
  // it scannable again.
  void ApplyScanOutcome(uint64_t body, bool succeeded);

  // The body's frame in scene space (identity rows when the manager does
  // not hold the body), and a position of its frame carried into it.
  static RenderTransform BodyFrame(IKilnstar* kilnstar, uint64_t body);
  static SurveyVector Apply(const RenderTransform& frame, const SurveyVector& position);
  // The position of an object's ILocation; false without one.
  static bool ObjectPosition(const GameObjectHandle& object, SurveyVector* out);
  // The view's rows as the geometry takes them.
  static struct SurveyView ViewOf(const oMatrix44& view);

 private:
  struct NearBody {
    uint64_t address = 0;
    SurveySphere sphere;
  };
  std::vector<NearBody> BodiesInRange(const StarSystem* current, const SurveyVector& from, float range) const;
  GameObjectHandle Spawn(const oStringA& prototype, const GameObjectHandle& parent, uint64_t body,
                         const SurveyVector& position);
  void UpdateTarget(SurveyScanTarget& target, bool surfaceScanner, const GameObjectHandle& location,
                    bool locationHasSystem);

  SurveyCache& cache_;
  SurveyClientHost* host_;
  oStringA bodyTargetTemplate_;
  oStringA pointTemplate_;
  std::unordered_map<uint64_t, std::shared_ptr<SurveyScanTarget>> targets_;
  std::mt19937 random_;
};
