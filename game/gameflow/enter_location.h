// EnterLocation (factory key 0xA5F579BC, pool blocks of 20): takes the
// player into the location prepared in slot 2 of the location slots. A
// table of fifteen named steps, each with a start condition and a run,
// evaluated every frame in table order: a step starts once its condition
// holds and runs until it reports completion. Each step that ends writes
// "EnterLocation: Activity=<name>&note=<complete|aborted>&Start=..&Duration=.."
// at log level 1; when the activity ends a summary event (190094942) gives
// every step's timing.
//
// Parameters: 1 the failure state; 2 the longest wait (seconds, float) of
// the final step for remote machines.
//
// Conditions return 0 (not yet), 1 (start) or 2 (start and complete at
// once); runs return 0 (running), 1 (complete), 2 (abort the activity) or
// more (keep running without holding completion back). The final step ends
// the activity by returning 2 once entering has finished.
//
// While slot 2's object is not going live the activity waits (said once).
//
// Online, "WaitForRemoteMachines" starts once the point of focus is being
// placed, the player's ship is live and no session of the focus object
// has a join request unanswered. It records, for the ship and each object
// linked to it, the remote machines of the transport that do not hold the
// object yet, and runs until every one does: its report ("<object> proxy
// on <machine>", "<object> auth clashes", "Machine <machine>") is written
// when its text changes, else at most every 5 s. Objects that die or whose
// remote authority has been silent for 30 s leave the table.
//
// "VSOCalculation" starts once the previous location is shut down and the
// destination is going live, and completes at once: the galaxy map gets
// the galactic position of the destination's system (its container's
// system request), and out of supercruise the destination's sky box
// updates. "UpdateSkyBox" then runs until the galaxy map is ready and the
// player's point of focus is live, and updates the sky box again. A
// missing galaxy map is said once and waited for by neither.
//
// "CreateLocationObjects" starts once the start place is chosen and the
// player's star system (when the galaxy has one for it) is generated to
// level 2: the destination's stations maker rescans, with parameter 2 as
// its wait, and the step runs until its stations are live; the point of
// focus is where they are shared.
//
// From its start the activity holds the delay "EnterLocationProcessing" on
// slot 2; the final step lets it go once the steps it waits for are
// complete, then asks the location slots whether the destination is ready; while it is not, a delays report
// (2849894177) with the slots' reasons is posted whenever the step's timer passes a multiple of 30 s.
//
// Game thread: the frame-update pass calls Update with the frame time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/machine_handle.h"
#include "game/gameflow/flow_activities.h"
#include "game/gameflow/server_list.h"
#include "game/interfaces/location_manager.h"
#include "src/core/maths/vector.h"

class GameWebRequest;
class IGalaxyMapService;
class ILocationManager;
class ILocationStations;
class IRootObjectProvider;
class IslandMigrationComponent;
class ServerAdminRegister;
class StatusLineBoard;
class SystemRequestRef;

struct EnterLocationStep {
  uint32_t status = 0;  // 0 not started, 1 running, 2 complete
  float start = 0.0f;
  float end = -1.0f;
};

class EnterLocation final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xA5F579BCu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kStepCount = 15;
  static constexpr uint32_t kSummaryEvent = 190094942u;
  static constexpr uint32_t kShipProgressEvent = 38693286u;
  static constexpr uint32_t kDelaysEvent = 2849894177u;
  static constexpr float kServerWait = 15.0f;
  static constexpr float kShipReportPeriod = 20.0f;
  static constexpr float kDelaysPeriod = 30.0f;
  static constexpr float kWaitReportPeriod = 5.0f;
  static constexpr float kSilentAuthority = 30.0f;
  // The delay held on slot 2 from the start until the final step has every
  // step it waits for complete.
  static constexpr const char* kProcessingDelay = "EnterLocationProcessing";
  // The destination container's states as entering goes on.
  static constexpr int32_t kContainerMakingObjects = 5;
  static constexpr int32_t kContainerObjectsMade = 6;
  static constexpr int32_t kContainerMachinesSettled = 8;
  static constexpr int32_t kContainerMakingShip = 9;
  static constexpr int32_t kContainerShipInPlace = 10;
  static constexpr int32_t kContainerEntered = 11;
  static const char* const kStepNames[kStepCount];

  EnterLocation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~EnterLocation() override;
  void Start() override;
  bool IsBlocking() const override { return slot_.GetState() != SubscriberSlot::kNone; }
  float GetFloat() const override { return 0.0f; }
  void Stop() override;
  // The frame pass: true once the activity has ended.
  bool Update(float dt);

  // The start pass and the run pass (result 0 keeps going).
  void StartPass();
  uint32_t RunPass(float dt);

  const EnterLocationStep& Step(uint32_t i) const { return steps_[i]; }
  float Elapsed() const { return elapsed_; }
  const oStringA& Note() const { return note_; }

  // The texts of the step line and the summary.
  static oStringA StepLine(const char* name, const char* note, const EnterLocationStep& step, float elapsed);
  static oStringA SummaryText(const EnterLocationStep* steps, float elapsed, bool startup, bool cruising, bool jumpExit,
                              uint32_t matchMaking);
  // The ship progress text: "time=", "&state=", "&GLWR=" of the ship (with
  // "&delays=" and its readiness reason hex-coded while it awaits being
  // ready), then "&<name>State=", "&<name>GLWR=" (and "&<name>Delays=")
  // for each of its subsidiaries in the record's order.
  static oStringA ShipProgressText(float time, const GameObjectHandle& ship);
  // Whether a timer going from before to after crossed a multiple of
  // period (never at 0).
  static bool CrossedMark(float before, float after, float period);
  // The delays report: "time=%.2f&delays=" + the reason hex-coded.
  static oStringA DelaysText(float time, const oStringA& reason);

  // The remote-machine wait table: an object and the remote machines that
  // do not hold it yet.
  struct WaitingObject {
    GameObjectHandle object;
    std::vector<oNet2::MachineHandle> machines;
  };
  const std::vector<WaitingObject>& WaitTable() const { return waiting_; }
  // Records the ship and the objects linked to it against every remote
  // machine of the transport that does not hold them.
  void RecordWaitingMachines(const GameObjectHandle& ship);
  // Drops the machines that now hold their object (an entry left empty
  // goes) and appends "Machine <name>" for each other one, a line each;
  // true while the table holds entries.
  bool ListWaitingMachines(oStringA* text);
  // Drops the objects that are gone or dying (below Constructing) and those
  // whose remote authority machine has been silent for more than 30 s; true
  // while any remain.
  bool PruneWaitingMachines();
  // For each recorded object this machine is the authority of: its name
  // and " proxy on <machine>" for each machine still waited for; for one
  // it is not the authority of that has rival authority claims: its name
  // and " auth clashes". A line each.
  oStringA AuthorityReport() const;
  // The run of "WaitForVQServer", waited seconds after the step started:
  // by the primary link's state, 0 while it connects (or, without a login
  // under way, for up to 15 s), 1 once its server admin registered (the
  // register's link mode goes to 1), 2 when it failed or 15 s passed with
  // none, with the disconnect type set and the failure state asked for.
  uint32_t WaitForVQServer(float waited);
  // No session of the player's focus object has a join request unanswered.
  bool NoPendingSessionJoins() const;
  // The run of "WaitForRemoteMachines": 0 while anything is waited for
  // (its report written as above), 1 once nothing is.
  uint32_t WaitForRemoteMachines(float dt);

  // The position the galaxy map gets for a destination's system request:
  // its star's galactic position in light years once it resolves (the zero
  // vector for no star), else (1, 1, 1, 1), as without a request.
  static oVector4 SystemPosition(const SystemRequestRef* request);

  // Whether a new game server must be joined at the address: false (with
  // the reason logged or noted) without a net context, without a server
  // machine or when the server in use is at that address; else the island
  // migration is asked to change server.
  bool ClientStartNetContext(const ServerEndpoint& address);
  // The rescue server of the list: its link is made, sent the login with
  // the rescue flag and kept as the register's rescue link.
  void SetUpRescueLink(const ServerEndpoint& rescue);

  // The last match-making choice, process-wide {mode, group, solo}.
  static void LastChoice(int32_t out[3]);
  static void ResetLastChoice();

  SubscriberSlot slot_;
  static const UpdatePass<EnterLocation, &EnterLocation::slot_, float, &EnterLocation::Update> kPass;

 private:
  uint32_t Condition(uint32_t step);
  // EstablishServers: the server list asked for a changed choice, and its
  // reply (a new server, a rescue server).
  uint32_t RequestServers(int32_t mode, int32_t group);
  uint32_t ReadServers();
  uint32_t Run(uint32_t step, float dt);
  bool Complete(uint32_t step) const { return steps_[step].status == 2; }
  bool Started(uint32_t step) const { return steps_[step].status != 0; }
  GameObjectHandle Destination() const;
  // VSOCalculation: the galaxy map gets the position of the destination's
  // system; out of supercruise the destination's sky box updates at once.
  void CentreGalaxyMap(const IPlayerCharacter* character) const;
  // The galaxy map, said once when the owner has none.
  IGalaxyMapService* GalaxyMap() const;
  // The destination's sky box, when it has one, updates.
  void UpdateDestinationSkyBox() const;
  // The stations maker of the destination's container or of one of its
  // objects; null when it has none.
  ILocationStations* DestinationStations() const;
  void SetContainerState(int32_t state) const;
  void LogStep(uint32_t step, const char* note) const;
  void PostSummary();
  void PostShipProgress();
  void PostDelays(const oStringA& reason);
  void End();

  ILocationManager* locations_;
  ServerAdminRegister* admins_;
  StatusLineBoard* statusLines_;
  IRootObjectProvider* application_;
  IslandMigrationComponent* migration_;
  std::unique_ptr<GameWebRequest> serverList_;
  EnterLocationStep steps_[kStepCount];
  float elapsed_ = 0.0f;
  float finalTimer_ = 0.0f;
  float shipTimer_ = 0.0f;
  StarSystemRef destinationSystem_;
  uint32_t statusLine_ = 0;
  bool hasStatusLine_ = false;
  oStringA note_;
  bool startup_ = false;
  bool waitLogged_ = false;
  LocationDelay processing_;
  std::vector<WaitingObject> waiting_;
  oStringA waitReport_;
  float waitReportAge_ = 0.0f;
};
