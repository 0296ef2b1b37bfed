// ISurveyData: what the player's survey client knows of the bodies of the
// star systems the game looks at, for the maps, the HUD panels, the radar
// and the scanner modules: per body a 32-bit mask of survey bits (0
// discovered, 1 scanned, 2 detailed surface scan, 3 a fourth level handled
// like 2), mirrored from the web API server, and the operations that record
// new bits and ask the server for what it holds.
//
// SurveyBodyRecord is one body's record: mask -1 while unknown (no answer
// yet), pending while a request about the body is unanswered. The client
// hands out one shared always-known record for stations and the bodies of
// fully surveyed systems: known, not empty, every bit set, scanned, never
// pending.
//
// The scan targets: for every scannable body of the current system the
// client keeps a SurveyScanTarget: a body target object placed at the body
// while the body lacks the bit a body scan gives, and two groups (2 and 3)
// of 22 surface points whose objects are spawned on demand for surface
// scans. The scanner modules pick targets and report their progress
// through the target operations below; ISurveyBodyTarget and ISurveyPoint
// are the interfaces of the two kinds of target object.
//
// The target operations answer "none" where an implementation keeps no
// targets (the recording fakes of other subsystems' tests).
//
// Registered on the player's game object by the survey client component.
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "src/core/maths/matrix.h"

class GameObjectHandle;
class SurveyScanTarget;
struct SurveyPoint;

struct SurveyVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct SurveySphere {
  SurveyVector centre;
  float radius = 0.0f;
};

struct SurveyBodyRecord {
  static constexpr int32_t kUnknown = -1;
  int32_t mask = kUnknown;
  bool pending = true;
  // The always-known record.
  bool allKnown = false;

  bool IsKnown() const { return allKnown || mask != kUnknown; }
  bool IsEmpty() const { return !allKnown && mask == 0; }
  // Bit (n mod 32); the unknown mask answers true for every bit.
  bool HasBit(int32_t bit) const {
    return allKnown || (static_cast<uint32_t>(mask) >> (static_cast<uint32_t>(bit) & 31u) & 1u) != 0;
  }
  bool IsScanned() const { return allKnown || (mask & 3) == 3; }
  bool IsPending() const { return !allKnown && pending; }
};

// One star system's survey record.
struct SurveySystemRecord {
  std::map<uint64_t, SurveyBodyRecord> bodies;
  // The star-system detail level reached: 0 none, 1 or 2.
  int32_t detailLevel = 0;
  // The level-2 key once the system was generated at level 2, else 0.
  uint64_t systemKey = 0;
  // Bodies of kinds 1, 2 and 7 of the generated system; 0 until known.
  int32_t scannableBodies = 0;
  // A key reply arrived while no body of the system had any bit.
  bool keyReceived = false;
  // The pending-system step looked at the system and has not yet created
  // its body records.
  bool queued = false;
};

class ISurveyData {
 public:
  static constexpr const char* kInterfaceName = "ISurveyData";

  // The system's record when every one of its scannable bodies has a known
  // record; otherwise asks for the system's survey info and answers false.
  virtual bool GetCompleteSystem(uint64_t system, const SurveySystemRecord** out) = 0;
  // The body's record (the always-known one for stations and fully
  // surveyed systems); false, asking the server, while it is not known.
  virtual bool GetBodyRecord(uint64_t body, const SurveyBodyRecord** out) = 0;
  // Whether anything of the system is known to the commander (*flag);
  // false while that cannot be told yet (a key request is then made).
  virtual bool HasSurveyPresence(uint64_t system, bool* flag) = 0;
  // Fully surveyed for everyone, or known to the survey client.
  virtual bool IsSystemListed(uint64_t system) = 0;
  // Kinds 1, 2 and 7.
  virtual bool IsScannableKind(uint32_t kind) const = 0;
  // Bits 0 and 1: kinds 1, 2 and 7; bits 2 and 3: kinds 1 and 2.
  virtual bool CanHoldBit(uint32_t kind, int32_t bit) const = 0;
  // A bit of one body (a body scan), and bits of several bodies of one
  // system (a multiscan): sent to the server online, set locally offline.
  virtual void RecordBit(uint64_t body, int32_t bit) = 0;
  virtual void RecordBits(uint64_t system, const std::vector<uint64_t>& bodies, const std::vector<int32_t>& bits) = 0;
  virtual void RequestSystemInfo(uint64_t system) = 0;
  virtual void RequestBodyInfo(uint64_t body) = 0;
  // The star system of the location object's place becomes the current
  // one (nothing for an object without a location container, or a fixed
  // one).
  virtual void OnLocationEntered(const GameObjectHandle& location) = 0;

  // --- Scan targets (views are transforms whose rows are right, up,
  // forward and position) ---
  // The body's target, or null.
  virtual SurveyScanTarget* FindScanTarget(uint64_t body) {
    (void)body;
    return nullptr;
  }
  // 0 no target, 1 the target is being scanned, 2 the body's record is
  // pending, else 0.
  virtual int32_t TargetState(uint64_t body) {
    (void)body;
    return 0;
  }
  // The best body target object (or point object of the group) in view,
  // with its score in *score; false (out and score left) when none scores
  // above 0.
  virtual bool PickBodyTarget(const oMatrix44& view, float range, float cone, GameObjectHandle* out, float* score) {
    (void)view, (void)range, (void)cone, (void)out, (void)score;
    return false;
  }
  virtual bool PickPointTarget(int32_t group, const oMatrix44& view, float range, float cone, GameObjectHandle* out,
                               float* score) {
    (void)group, (void)view, (void)range, (void)cone, (void)out, (void)score;
    return false;
  }
  // Whether the object is in view: within range (a range below
  // 1.1920929e-7 ignores distance), hidden by no occluder and less than
  // cone degrees off the view's forward axis; *score (cone - angle) / cone.
  virtual bool TestInView(const GameObjectHandle& object, float range, float cone, const oMatrix44& view,
                          const std::vector<SurveySphere>& occluders, float* score) {
    (void)object, (void)range, (void)cone, (void)view, (void)occluders, (void)score;
    return false;
  }
  // The body's target has the group and the group's objects are spawned.
  virtual bool HasActiveGroup(uint64_t body, int32_t group) {
    (void)body, (void)group;
    return false;
  }
  // Spawns one object per point of the group unless they are spawned.
  virtual void SpawnGroup(uint64_t body, int32_t group) { (void)body, (void)group; }
  // A scanner began, stopped or completed its scan of a point object; a
  // completed scan records the group's bit once the covered fraction of the
  // group's points is above threshold.
  virtual void OnPointScanStarted(const GameObjectHandle& point) { (void)point; }
  virtual void OnPointScanStopped(const GameObjectHandle& point) { (void)point; }
  virtual void OnPointScanned(const GameObjectHandle& point, int32_t group, float threshold) {
    (void)point, (void)group, (void)threshold;
  }
  virtual void MarkTargetActive(uint64_t body) { (void)body; }
  virtual void MarkTargetInactive(uint64_t body) { (void)body; }
  // The location object is being left: the target objects go, the targets
  // stay (nothing for an object without a location container, or a fixed
  // one).
  virtual void OnLocationLeft(const GameObjectHandle& location) { (void)location; }

 protected:
  ~ISurveyData() = default;
};

// The body target object's interface (SurveyBodyTargetComponent). State:
// 0 idle, 1 being scanned, 2 scanned.
class ISurveyBodyTarget {
 public:
  static constexpr const char* kInterfaceName = "ISurveyBodyTarget";

  virtual void Link(SurveyScanTarget* target, uint64_t body) = 0;
  // Enabled and not scanned.
  virtual bool IsScannable() const = 0;
  virtual void BeginScan() = 0;
  // Back to idle unless scanned.
  virtual void StopScan() = 0;
  virtual void CompleteScan() = 0;
  virtual uint64_t GetBodyAddress() const = 0;
  // A scanned target returns to idle.
  virtual void SetEnabled(bool enabled) = 0;
  virtual int32_t GetState() const = 0;

 protected:
  ~ISurveyBodyTarget() = default;
};

// A surface point object's interface (SurveyPointComponent); the state is
// the point's own.
class ISurveyPoint {
 public:
  static constexpr const char* kInterfaceName = "ISurveyPoint";

  virtual void Link(const std::shared_ptr<SurveyPoint>& point) = 0;
  virtual bool IsScannable() const = 0;
  virtual void BeginScan() = 0;
  // Unless scanned: idle, progress 0.
  virtual void StopScan() = 0;
  // Scanned, then the points of its group within its patch radius of the
  // object are covered.
  virtual void CompleteScan() = 0;
  // The patch values, the first being the patch radius.
  virtual const float* GetPatch() const = 0;
  // The point's target (null once it is gone).
  virtual std::shared_ptr<SurveyScanTarget> GetScanTarget() const = 0;
  virtual float GetProgress() const = 0;
  virtual void SetProgress(float progress) = 0;
  // Whether target picking found the point in view.
  virtual void SetVisible(bool visible) = 0;

 protected:
  ~ISurveyPoint() = default;
};
