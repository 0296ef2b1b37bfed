// The game flow's step activities: logging in, choosing and loading the
// commander, setting the starting place and ship, watching for
// disconnects, leaving the game and quitting; the online flag and the
// session wait between the login and the game mode; the server's item
// balancing and the render feature switches.
//
// Each reports its outcome by asking the state machine that runs it to go
// to a state named in its parameter block (parameter N is word N after
// the block's first word; a parameter beyond the block reads 0, a null
// state means no transition). A service the owner does not offer is said
// once by each activity that needs it ("<TypeName>: no <service>"); the
// activity then neither blocks nor moves the machine.
//
// Game thread: the state machine creates, starts, polls and stops them;
// the frame-update hub runs their passes with the frame time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/graphics/hardware_detection.h"
#include "engine/graphics/movie_texture.h"
#include "engine/input/control_groups.h"
#include "engine/replication/game_object_handle.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "engine/video/movie_player.h"
#include "galaxy/systems/star_system.h"
#include "game/gameflow/flow_services.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class ClientResourceFile;
class GameWebRequest;
class IClientResourceCache;
class ICodeStateMachine;
class IGraphicsManager;
class IItemDatabase;
class ServerAdminRegister;
class IMainGameFlow;
class ICommanderDataService;
class IPlayerCharacter;
struct ShipDestroyedEvent;
struct StateRecord;

// What the flow's activities share: the machine, the flow, the commander
// service and the missing-service report.
class FlowActivity : public Activity {
 public:
  FlowActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  // Goes to the state in parameter n + 1 (word n + 1); false when it names
  // none.
  bool GoTo(uint32_t n);
  // The text the slot of parameter n + 1 names ("" for none, or for a text
  // that does not end inside the activity's data).
  const char* ParamText(uint32_t n) const;
  // Says "<TypeName>: no <service>" once in this activity's life.
  void ReportMissing(const char* service) const;

 protected:
  ICodeStateMachine* machine_;
  IMainGameFlow* flow_;
  ICommanderDataService* commanders_;
  // The player character of the commander object (null when not live).
  IPlayerCharacter* PlayerCharacter() const;

 private:
  mutable MissingServiceNotes missing_;
};

class RequireLogin final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xEA08EFBBu;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  // Refused -> 3; not active -> 2; logged in -> 1; else 4.
  void Start() override;
  // While the commander data are not ready.
  bool IsBlocking() const override;
};

class ChoosePlayerCharacter final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xABE90980u;
  static constexpr uint32_t kPoolBlock = 20;
  ChoosePlayerCharacter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ChoosePlayerCharacter() override;
  void Start() override;
  bool IsBlocking() const override { return slot_.GetState() != SubscriberSlot::kNone; }
  void Stop() override;
  // Waits for the previous object to go, makes the new one, true once live.
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<ChoosePlayerCharacter, &ChoosePlayerCharacter::slot_, float, &ChoosePlayerCharacter::Update>
      kPass;

 private:
  GameObjectHandle previous_;
  bool created_ = false;
};

class LoadGame final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x71898E1Fu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kFailureEvent = 474197950u;
  static constexpr uint32_t kSecondFailureEvent = 297676905u;
  LoadGame(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LoadGame() override;
  void Start() override;
  bool IsBlocking() const override;
  void Stop() override;
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<LoadGame, &LoadGame::slot_, float, &LoadGame::Update> kPass;

 private:
  GameObjectHandle commander_;
  bool firstAttempt_ = true;
};

// Parameters: 1 unread; 2 system name; 3 body id; a position and a
// direction (three doubles each, two words a double); a flag; the
// randomness (float); the orientation mode (1 faces back along the
// position); a byte flag that, when set, gives the galaxy map the
// position of the system's star (the zero vector without a star record).
class SetStartingLocation final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xD94386D6u;
  static constexpr uint32_t kPoolBlock = 20;
  SetStartingLocation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

  uint64_t BodyAddress() const { return bodyAddress_; }

 private:
  void RequestSystem();
  double ParamDouble(uint32_t n) const;
  uint64_t bodyAddress_ = 0;
  StarSystemRef system_;
  bool galaxyMissing_ = false;
};

class SetStartingLocationRandomness final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x1C264BD0u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
};

class SetStartingShip final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xC4FA7931u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
};

class CheckForDisconnect final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x5C4A2A54u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  ~CheckForDisconnect() override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<CheckForDisconnect, &CheckForDisconnect::slot_, float, &CheckForDisconnect::Update> kPass;
};

// The in-game watch: disconnects (parameter 4), the scenario's results (2
// and 3) and the destruction of the local player's ship (parameter 1; 3
// during a scenario; without a state there the watch goes on).
class CheckInGameExitConditions final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x1A2BBEA8u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  ~CheckInGameExitConditions() override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  // A ship was destroyed: handled (true) when it was the local player's.
  bool OnShipDestroyed(const ShipDestroyedEvent* event);

  SubscriberSlot slot_;
  SubscriberSlot destroyedSlot_;
  static const UpdatePass<CheckInGameExitConditions, &CheckInGameExitConditions::slot_, float,
                          &CheckInGameExitConditions::Update>
      kPass;
  static const UpdatePass<CheckInGameExitConditions, &CheckInGameExitConditions::destroyedSlot_,
                          const ShipDestroyedEvent*, &CheckInGameExitConditions::OnShipDestroyed>
      kDestroyedPass;

 private:
  GameObjectHandle commander_;
};

class ClearDisconnectRequests final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x5FE55F92u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
};

// Leaves the game: the ship begins to leave, the location's exit phases
// run, the ship and in-flight state are let go, the locations close
// (unless parameter 1 is 2).
class PrepareForExit final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x4DB206F5u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  ~PrepareForExit() override;
  void Start() override;
  bool IsBlocking() const override { return step_ != 4; }
  void Stop() override;
  bool Update(float dt);
  uint32_t Step() const { return step_; }

  SubscriberSlot slot_;
  static const UpdatePass<PrepareForExit, &PrepareForExit::slot_, float, &PrepareForExit::Update> kPass;

 private:
  uint32_t step_ = 0;
};

// Switches the current location's camera to the state its parameter 1
// names: slot 0's location object, going live or later, makes its camera
// object on demand; a camera going live or later that takes camera events
// is sent the name. Anything missing on the way: nothing happens.
class SetLocationCameraState final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x68DB8814u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
};

// Logs a logged-in user out ("user/logout", not waited for), ends the run
// loop and holds the state for ever.
class QuitApplication final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xEBEDF01Cu;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
  bool IsBlocking() const override { return true; }
};

class PauseGame final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xAF7C79DDu;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
  void Stop() override;
};

// Parameter 1: the frames the paused application steps.
class InjectSingleStep final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x35925AA0u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
};

// Ends a stand-alone scenario (none is built, so none is ever present) and
// clears the player character's in-game data.
class ClearInGameData final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xF1950677u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
};

// Waits parameter 1 seconds of game time: the game-time hub that the
// owner's ancestors offer runs it with the game clock's time step. Without
// a hub it neither blocks nor finishes (said once).
class WaitSomeGameTime final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x4A0B9897u;
  static constexpr uint32_t kPoolBlock = 32;
  WaitSomeGameTime(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~WaitSomeGameTime() override;
  void Start() override;
  // Parameter 1 is greater than the elapsed time.
  bool IsBlocking() const override;
  // The time left, never below 0.
  float GetFloat() const override;
  void Stop() override;
  // Adds the time step; true once the wait is over.
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<WaitSomeGameTime, &WaitSomeGameTime::slot_, float, &WaitSomeGameTime::Update> kPass;

 private:
  float Wait() const;
  SubscriberHub* hub_ = nullptr;
  float elapsed_ = 0.0f;
};

// Keeps a star system loaded for as long as the state lasts: parameter 1
// the system's name, 2 and 3 the low and high words of its key.
class LoadSystemWithKey final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x944EEC0Fu;
  static constexpr uint32_t kPoolBlock = 1;
  LoadSystemWithKey(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  // The galaxy may not know the name yet: asked again before the start.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

  const StarSystemRef& System() const { return system_; }

 private:
  void RequestSystem();
  StarSystemRef system_;
};

// The language of a player's key in a table of (key, language) pairs: the
// first key equal to it as a whole, ignoring case; "English/UK" when none
// is, or when its language is empty.
oStringA LanguageOfKey(const oArray<StartupLanguagePair>& table, const oStringA& key);

// Switches the game's language to the player's, unless the application has
// a language of its own; parameter 1 the state to go to once it is loaded.
class ChangeLanguageActivity final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xEE88941Cu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kDefaultLanguage = "English/UK";
  ChangeLanguageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ChangeLanguageActivity() override;
  void Start() override;
  bool IsBlocking() const override { return !done_; }
  void Stop() override;
  // True once the language has loaded.
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<ChangeLanguageActivity, &ChangeLanguageActivity::slot_, float,
                          &ChangeLanguageActivity::Update>
      kPass;

 private:
  IStellarResourceGroups* groups_ = nullptr;
  bool done_ = false;
};

// Holds a control scheme (a control group request of the input manager)
// while the state lasts: the flow's scheme name, or parameter 1 when the
// flow has none; parameter 2 set asks for the group to stay off, clear for
// it to run; parameter 3 the request's priority.
class ControlFlightInputScheme final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x726F5589u;
  static constexpr uint32_t kPoolBlock = 20;
  using FlowActivity::FlowActivity;
  void Start() override;
  // Lets the held request go.
  void Stop() override { scheme_.Reset(); }
  const ControlGroupRequestRef& Scheme() const { return scheme_; }

 private:
  ControlGroupRequestRef scheme_;
};

// Saves the player's commander: parameter 1 the state after a failed save,
// parameter 2 the name of a Boolean game parameter that gates the save (a
// gate that is false, or missing, saves nothing; a true one is cleared).
// Only a server commander of a logged-in user is saved; the application
// hears of every save asked for.
class SaveGame final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xE2B57B6Eu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kFailureEvent = 1820425441u;
  static constexpr int32_t kFailureDisconnect = 2;
  SaveGame(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SaveGame() override;
  void Start() override;
  bool IsBlocking() const override { return slot_.GetState() != SubscriberSlot::kNone; }
  void Stop() override;
  // Starts the save unless one runs, then true once it has finished.
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<SaveGame, &SaveGame::slot_, float, &SaveGame::Update> kPass;

 private:
  GameObjectHandle commander_;
  GameObjectHandle toSave_;
  bool saving_ = false;
};

// Deletes the player's save on the server ("commander/savegame", DELETE,
// the commander's id with "&fullDelete=1"): parameter 1 the state after a
// deletion, parameter 2 after a failed one. A deletion resets the commander
// object's stored commander, drops the commander data, hands the reply to
// the commander data service as the new commander document and asks the
// current server admin for its fresh data (AdminQueryRequestB).
class ClearGame final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xF34979A6u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kResultEvent = 3385515642u;
  ClearGame(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ClearGame() override;
  void Start() override;
  bool IsBlocking() const override { return slot_.GetState() != SubscriberSlot::kNone; }
  void Stop() override;
  // True once the deletion's reply is handled.
  bool Update(float dt);

  SubscriberSlot slot_;
  static const UpdatePass<ClearGame, &ClearGame::slot_, float, &ClearGame::Update> kPass;

 private:
  std::unique_ptr<GameWebRequest> request_;
  bool sent_ = false;
};

// Plays a movie: parameter 1 its name, 2 asks the hardware detection
// whether playback is supported (without it the answer is no), 3 the
// control that skips it (taken only when playback is supported), 4 the
// texture list value, 5 when set the movie does not hold the state, 6 when
// set the movie plays with its sound. Each frame a movie that is closing
// while playback is not supported calls the hardware detection's fallback
// with 1.
//
// Its states: 0 opening, 1 ready, 2 playing, 3 closing, 4 closed. Opening
// makes the movie texture and the movie player, then asks the player to
// open and to start, once each state of the player allows it; a player
// that cannot be made, or refuses a request, closes the movie. Once started
// by the state machine, a ready movie plays when the player accepts the
// play request, else closes. A player that ends (its state 7), a press of
// the skip control or Stop close it. Closing winds the player down by its
// state (made or ended: destroyed; open: started, so that it can stop;
// started or playing: stopped; stopping: finished) and, once it is gone,
// drops the texture. While the player is started or playing, the texture
// pass of the render phase gives the texture the screen size and the
// player's current frame.
class PlayMovie final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xE158541Bu;
  static constexpr uint32_t kPoolBlock = 20;
  enum PlayerState : uint32_t { kOpening = 0, kReady = 1, kPlaying = 2, kClosing = 3, kClosed = 4 };
  PlayMovie(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PlayMovie() override;
  // Player state 1 or 3.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // Playing and the movie holds the state.
  bool IsBlocking() const override;
  void Stop() override;
  // Closed.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  // The frame pass: never leaves the list (the destructor does).
  bool Update(float dt);
  // The texture pass (the render phase's context, unused).
  bool UpdateTexture(const void* context);
  uint32_t GetPlayerState() const { return state_; }
  const oStringA& MovieName() const { return name_; }
  bool HoldsSkipControl() const { return static_cast<bool>(skip_); }

  SubscriberSlot slot_;
  SubscriberSlot textureSlot_;
  static const UpdatePass<PlayMovie, &PlayMovie::slot_, float, &PlayMovie::Update> kPass;
  static const UpdatePass<PlayMovie, &PlayMovie::textureSlot_, const void*, &PlayMovie::UpdateTexture> kTexturePass;

 private:
  void Open();
  void Close();
  bool SkipPressed() const;
  oStringA name_;
  uint32_t state_ = kOpening;
  bool started_ = false;
  bool stopRequested_ = false;
  bool playbackSupported_ = true;
  HardwareDetectionService* hardware_ = nullptr;
  InputControlRef skip_;
  std::unique_ptr<MoviePlayer> player_;
  std::unique_ptr<MovieTexture> texture_;
  SubscriberHub* renderHub_ = nullptr;
};

// Shows a banner over the screen while its state lasts: parameter 1 the
// banner's item (its data must be loaded before the banner starts), 2 the
// name of the banner's texture in the item's data, 3 the layout (2 the
// second placement form of the overlay, else the first, its first flag set
// for 1), 4 the state list value, 5 the fit mode (0 inside the screen, 1
// filling it; see FitBanner).
//
// Its states: 0 idle, 1 starting, 2 shown, 3 closing, 4 closed. The state
// pass of the frame update joins the render phase's draw list at 1 and
// leaves it at 3, leaving its own list at 4. The draw pass fits the
// texture's size into the screen and draws the quad through the overlay
// with the whole texture, the identity transform and a zero vector. A
// texture that cannot be found, or that has no device texture yet, is not
// drawn.
class ShowBanner final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x7D8B8E5Cu;
  static constexpr uint32_t kPoolBlock = 20;
  enum BannerState : uint32_t { kIdle = 0, kStarting = 1, kShown = 2, kClosing = 3, kClosed = 4 };
  ShowBanner(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ShowBanner() override;
  // The item's data is loaded.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // Starting or shown: closing.
  void Stop() override;
  // Idle or closed.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  // The state pass: true (leave the list) once closed.
  bool StateStep(float dt);
  // The draw pass (the render phase's context, unused): never leaves.
  bool Draw(const void* context);
  uint32_t GetBannerState() const { return state_; }
  // The banner texture's data word (low two bits clear; 0 when not found).
  uintptr_t TextureWord() const { return textureWord_; }

  SubscriberSlot slot_;
  SubscriberSlot drawSlot_;
  static const UpdatePass<ShowBanner, &ShowBanner::slot_, float, &ShowBanner::StateStep> kPass;
  static const UpdatePass<ShowBanner, &ShowBanner::drawSlot_, const void*, &ShowBanner::Draw> kDrawPass;

 private:
  IGraphicsManager* graphics_ = nullptr;
  IItemDatabase* items_ = nullptr;
  SubscriberHub* renderHub_ = nullptr;
  ItemHandle item_;
  ItemDataRef data_;
  uintptr_t textureWord_ = 0;
  uint32_t state_ = kIdle;
};

// Sets the flow's online flag from the web login: online while the login
// is active, offline otherwise. Done at once.
class SetOnlineFromLogin final : public FlowActivity {
 public:
  static constexpr uint32_t kPoolBlock = 1;
  using FlowActivity::FlowActivity;
  void Start() override;
};

// Online, holds its state until the flow can start a session (the object-id
// provider hands out ids and the primary link has a server admin), so the
// connection activity beside it runs until then; offline it holds nothing.
class WaitForSessionStart final : public FlowActivity {
 public:
  static constexpr uint32_t kPoolBlock = 1;
  using FlowActivity::FlowActivity;
  void Start() override;
  bool IsBlocking() const override;
};

// Online, once the primary link has a server admin: asks the server
// resource cache for the client item balancing overlay (fetched from the
// server admin when the local copy is missing or differs), waits until it
// is loaded and has the item database open its client balancing. Without
// the server admin register it is done at once. A file the server cannot
// give (or that fails its check) ends the wait without opening it, said
// once in the log.
class AccessServerResourceActivity final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0x4AC154C3u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kOverlayPath = "Balancing\\Items\\Items_Balancing";
  static constexpr const char* kOverlayExtension = ".ovl";
  static constexpr float kFloatQuery = 1000.0f;
  AccessServerResourceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AccessServerResourceActivity() override;
  void Start() override;
  bool IsBlocking() const override { return progress_ == 0.0f; }
  float GetFloat() const override { return kFloatQuery; }
  void Stop() override;
  bool Update(float dt);
  float Progress() const { return progress_; }

  SubscriberSlot slot_;
  static const UpdatePass<AccessServerResourceActivity, &AccessServerResourceActivity::slot_, float,
                          &AccessServerResourceActivity::Update>
      kPass;

 private:
  bool Finish();

  ServerAdminRegister* admins_;
  IClientResourceCache* resources_;
  IItemDatabase* items_;
  std::shared_ptr<ClientResourceFile> overlay_;
  float progress_ = 0.0f;
};

// Parameter 1 holds two 16-bit switches: the low one sets or clears bit
// 0x80 of the render feature word, the high one bit 0x10; every other bit
// stays. Done at once.
class RenderFeatureEnable final : public FlowActivity {
 public:
  static constexpr uint32_t kFactoryKey = 0xA105A5F8u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kFirstBit = 0x80u;
  static constexpr uint32_t kSecondBit = 0x10u;
  using FlowActivity::FlowActivity;
  void Start() override;
};
