// ServerExerciser (0xC92F1926, pool of 1): loads a game server with many
// simulated clients from inside one client process. Each ExerciserUnit
// ("Unit0001", "Unit0002", ...) has a client of its own (transport,
// replication context, root object) that logs in with a test account,
// links to the server, waits for a server admin, asks for a location at
// the configured body and then flies a circle there, sending a position
// update whenever it has moved strictly more than the update distance.
// The activity makes its first unit at start and one every 0.1 s after
// that up to the target count (250; each typed '+' raises it by one).
//
// Data (after the common first word): the arena slot of the 60-byte
// exerciser record (the target system's name at byte 4 as a slot, the body
// id, the orbit's base point, radius and speed ranges, the update distance
// and the three request values at byte 48). A record or name outside the
// activity's data keeps it from starting (with its reason).
//
// The test accounts come from the settings "ServerExerciser" /
// "AccountPattern" and "PasswordPattern", each holding one "%c" that the
// unit's letter fills. They are for the stand-in servers only and never
// logged. Without a client maker of its own the activity takes its clients
// and patterns from the owner's IExerciserClients at start.
//
// Game thread: the frame-update pass advances the activity and every unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/input/control_watchers.h"
#include "engine/net/machine_handle.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/server_admin_records.h"
#include "game/gameflow/island_claim.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"

class XmlElement;

// The exerciser record, as read from the activity's data.
struct ExerciserData {
  static constexpr uint32_t kBytes = 60;
  oStringA systemName;
  uint32_t bodyId = 0;
  double base[3] = {};
  float radiusMin = 0.0f, radiusMax = 0.0f;
  float speedMin = 0.0f, speedMax = 0.0f;
  float updateDistance = 0.0f;
  float request[3] = {};
};

// The record's bytes (at least kBytes, 4-aligned) with the name already
// resolved.
ExerciserData ReadExerciserData(const uint8_t* record, const char* systemName);

// Unit i's letter ('a' + i mod 5) and its per-letter value.
inline constexpr uint64_t kExerciserLetterValues[5] = {23625, 100000149, 100000514, 100000151, 100000899};
char ExerciserLetter(uint32_t unitIndex);
uint64_t ExerciserLetterValue(uint32_t unitIndex);

// The kind pair of the k-th server admin found (k from 1): (0, 0) when k is
// a multiple of 7, else (1, 0) for a multiple of 13, else (4, 0) for a
// multiple of 11, else (-1, -1).
struct ExerciserKindPair {
  int32_t first;
  int32_t second;
};
ExerciserKindPair ExerciserKindPairFor(uint32_t adminCount);

// The pattern with its one "%c" replaced by the letter (the text is never
// used as a format); empty when the pattern holds no "%c" or more than one.
oStringA FillExerciserPattern(const oStringA& pattern, char letter);

struct ExerciserPatterns {
  oStringA account;
  oStringA password;
};
// The "ServerExerciser" section of a settings root (the root itself when it
// is named so, else its child): "AccountPattern" and "PasswordPattern" as
// child elements or attributes; empty texts where missing.
ExerciserPatterns ReadExerciserPatterns(const XmlElement* settings);

// The location request: the three request values, 0, the per-letter value,
// the kind pair, four zero words and two zero bytes. On the claim record:
// a-c the values, d 0, e the per-letter value, f the kind pair (first in the
// low half), g and h the zero words in pairs, i and j the bytes.
struct ExerciserLocationRequest {
  float values[3] = {};
  float zero = 0.0f;
  uint64_t letterValue = 0;
  ExerciserKindPair kinds = {-1, -1};
  uint32_t words[4] = {};
  uint8_t bytes[2] = {};

  IslandClaimInfo ToClaimInfo() const;
};

// A unit's circle: centre = base + r·A, position = centre + r·(sin θ·B −
// cos θ·A), so angle 0 is the base point.
class ExerciserOrbit {
 public:
  // A a unit vector, H any direction not parallel to it; the basis from
  // both (first row A), B its third row; speed in distance per second.
  void Set(const oVector3d& a, const oVector3d& h, const double base[3], double radius, double speed);
  oVector3d Position() const;
  // Turns the angle by dt × the angular speed; true, with the point, when
  // the new point lies strictly farther than distance from the last one
  // sent (which it then becomes).
  bool Advance(float dt, double distance, oVector3d* point);

  const oVector3d& AxisA() const { return a_; }
  const oVector3d& AxisB() const { return b_; }
  const oVector3d& Centre() const { return centre_; }
  double Radius() const { return radius_; }
  double Angle() const { return angle_; }
  double AngularSpeed() const { return angularSpeed_; }
  const oVector3d& LastSent() const { return lastSent_; }

 private:
  oVector3d a_{1.0, 0.0, 0.0};
  oVector3d b_{0.0, 0.0, 1.0};
  oVector3d centre_{0.0, 0.0, 0.0};
  double radius_ = 0.0;
  double angle_ = 0.0;
  double angularSpeed_ = 0.0;
  oVector3d lastSent_{0.0, 0.0, 0.0};
};

// A unit's simulated client: its own transport and context, its root
// object and the root's login, server register and location claims.
class IExerciserClient {
 public:
  virtual ~IExerciserClient() = default;
  // The transport's and then the context's update.
  virtual void Tick(float dt) = 0;
  virtual bool IsLoggedIn() const = 0;
  // The server has handed the context a block of object ids.
  virtual bool CanAllocateIds() const = 0;
  // The connect step of the primary server link with the login's session
  // values.
  virtual void Connect() = 0;
  // The server admin of the primary link, null while there is none; the
  // register and the location requester it was found through (for the log).
  virtual const void* ServerAdmin() const = 0;
  virtual const void* Register() const = 0;
  virtual const void* Requester() const = 0;
  // The location request; null when it could not be sent.
  virtual std::shared_ptr<IslandClaim> RequestLocation(const DoubleTransform& record,
                                                       const IslandClaimInfo& request) = 0;
  // The claim's position update with the record and two values.
  virtual void SendPosition(IslandClaim& claim, const DoubleTransform& record, float first, float second) = 0;
  // Joins the local machine and the given machine to the context's session
  // of the id, named "Exerciser".
  virtual void JoinSession(const oNet2::MachineHandle& machine, uint64_t sessionId) = 0;
  // The local machine leaves that session (nothing without one).
  virtual void LeaveSession() = 0;
  virtual void KillRoot() = 0;
  // The root object's record is back in its initial life state and only
  // the client holds it.
  virtual bool IsRootTornDown() const = 0;
};

// What a new unit is given.
struct ExerciserUnitSetup {
  uint32_t index = 0;
  char letter = 'a';
  uint64_t letterValue = 0;
  oStringA account;
  oStringA password;
  uint64_t bodyAddress = 0;
  const ExerciserData* data = nullptr;
};

class ExerciserUnit {
 public:
  enum Stage : int32_t {
    kWaitForLogin = 0,
    kWaitForIds = 1,
    kWaitForAdmin = 2,
    kWaitForLocation = 3,
    kFlying = 4,
    kStopped = 5
  };

  // The orbit from A and H (H not parallel to A) and the two fractions
  // (radius and speed within their ranges).
  ExerciserUnit(const ExerciserUnitSetup& setup, std::unique_ptr<IExerciserClient> client, const oVector3d& a,
                const oVector3d& h, double radiusFraction, double speedFraction);
  ~ExerciserUnit();
  ExerciserUnit(const ExerciserUnit&) = delete;
  ExerciserUnit& operator=(const ExerciserUnit&) = delete;

  // The client's tick, then the stages (each stage whose condition holds
  // moves on, and the next one runs in the same frame).
  void Advance(float dt);
  // Stages 0-4 only: releases the location, leaves the session, kills the
  // root; stage 5.
  void Stop();
  // The server joined the link's session.
  void OnJoinSession(const oNet2::MachineHandle& machine, uint64_t sessionId);

  int32_t GetStage() const { return stage_; }
  char Letter() const { return setup_.letter; }
  uint64_t LetterValue() const { return setup_.letterValue; }
  const ExerciserUnitSetup& Setup() const { return setup_; }
  const ExerciserOrbit& Orbit() const { return orbit_; }
  const DoubleTransform& Record() const { return record_; }
  const std::shared_ptr<IslandClaim>& Location() const { return location_; }
  IExerciserClient* Client() const { return client_.get(); }
  bool IsTornDown() const { return client_ == nullptr || client_->IsRootTornDown(); }

  // The process-wide count of server admins found.
  static uint32_t AdminCount();
  static void ResetAdminCount();

 private:
  ExerciserUnitSetup setup_;
  ExerciserData data_;
  std::unique_ptr<IExerciserClient> client_;
  int32_t stage_ = kWaitForLogin;
  ExerciserOrbit orbit_;
  DoubleTransform record_;
  std::shared_ptr<IslandClaim> location_;
};

// Where the activity's units get their clients when none was given: the
// application's service, found through the activity's owner.
class IExerciserClients {
 public:
  static constexpr const char* kInterfaceName = "IExerciserClients";
  // Null: no client for this unit (the reason logged once by the maker).
  virtual std::unique_ptr<IExerciserClient> MakeExerciserClient(const ExerciserUnitSetup& setup) = 0;
  // The test accounts' patterns of the application's settings.
  virtual ExerciserPatterns GetExerciserPatterns() const = 0;

 protected:
  ~IExerciserClients() = default;
};

class ServerExerciser final : public Activity {
 public:
  static constexpr const char* kClassName = "ServerExerciser";
  static constexpr uint32_t kClassKey = 0xC92F1926u;
  static constexpr uint32_t kStartTarget = 250;
  static constexpr float kSpawnInterval = 0.1f;
  static constexpr const char* kRootPrototype = "ServerExerciserRootGameObject";
  static constexpr const char* kAdminPrototype = "ServerAdmin";

  // Makes a unit's client (null: no unit).
  using ClientMaker = std::function<std::unique_ptr<IExerciserClient>(const ExerciserUnitSetup&)>;

  ServerExerciser(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ServerExerciser() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  float GetFloat() const override { return 0.0f; }

  // The frame-update pass: spawning, typed characters, then every unit
  // (false: it stays in the list).
  bool Update(float dt);
  // Makes units c, c + 1, ... while below min(c + n, target).
  void SpawnUnits(uint32_t n);

  void SetClientMaker(ClientMaker maker) { maker_ = std::move(maker); }
  void SetPatterns(const ExerciserPatterns& patterns) { patterns_ = patterns; }
  // The typed text codes, as the keyboard hands them on.
  InputReceiver& Typed() { return typed_; }

  bool HasData() const { return hasData_; }
  const ExerciserData& Data() const { return data_; }
  uint64_t BodyAddress() const { return bodyAddress_; }
  uint32_t Target() const { return target_; }
  float SpawnTimer() const { return spawnTimer_; }
  const std::vector<std::unique_ptr<ExerciserUnit>>& Units() const { return units_; }

 private:
  void ReadTyped(bool count);

  ExerciserData data_;
  bool hasData_ = false;
  oStringA dataFault_;
  uint64_t bodyAddress_ = 0;
  ExerciserPatterns patterns_;
  ClientMaker maker_;
  InputReceiver typed_;
  KissRandom random_;
  uint32_t target_ = 0;
  float spawnTimer_ = 0.0f;
  uint32_t made_ = 0;
  bool noClientLogged_ = false;
  std::vector<std::unique_ptr<ExerciserUnit>> units_;
  SubscriberSlot updateSlot_;

  static const UpdatePass<ServerExerciser, &ServerExerciser::updateSlot_, float, &ServerExerciser::Update> kUpdatePass;
};
