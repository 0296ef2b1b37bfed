// DoHyperspaceActivity (factory key 0xDA45C979, pool blocks of 1): the step
// of the main game flow that turns the player's jump target into a place
// the client can enter. It tells the web API about the jump (PUT
// "1.5/vantor/commander/hyperspace", body "cmdrId=<id>&systemAddr=<55-bit
// address>"), reads the "systemKey" the server answers, asks the
// star-system layer for the destination system with that key, waits until
// the system is ready and then gives the player character a jump
// destination placed outside the system's main star (distance factor 1.65,
// tilt 0.4 rad). It blocks the state machine until it has placed the arrival or
// the game flow holds a disconnect reason; a refused jump reports
// "Hyperspace. Reason: " and the server's "message" as the disconnect,
// typed by the HTTP status (DisconnectTypeFromHttpStatus). A system
// without a star keeps it waiting.
//
// The jump is only sent for a local player character that the web API
// keeps (IPlayerCharacter::IsServerCommander) and whose commander id is
// known; otherwise, or when the reply carries no key, the destination is
// asked for without a key. A reply that does not parse is read as one
// without a message or key. The activity never times out by itself.
//
// Game thread: the state machine starts, polls and stops it; the
// frame-update hub runs Update.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "galaxy/systems/star_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class GameWebRequest;
class IKilnstar;
class IMainGameFlow;
class IPlayerCharacter;
class IPlayerService;

// The disconnect kind of a failed request's HTTP status: 3 without a
// status, 4 for 400-499, 5 for 500-599, 2 for anything else.
uint32_t DisconnectTypeFromHttpStatus(uint32_t status);

// What a hyperspace reply says: its "systemKey" child (as an unsigned
// 64-bit decimal, 0 when unreadable) and its "message" child's text. A
// reply that does not parse has neither.
struct HyperspaceReply {
  bool parsed = false;
  bool hasKey = false;
  uint64_t systemKey = 0;
  oStringA message;
};
HyperspaceReply ReadHyperspaceReply(const oStringA& text);

class DoHyperspaceActivity final : public Activity {
 public:
  static constexpr uint32_t kFactoryKey = 0xDA45C979u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr float kArrivalDistanceFactor = 1.65f;
  static constexpr float kArrivalTilt = 0.4f;
  // The destination system's level and state before the arrival is placed.
  static constexpr uint32_t kReadyLevel = 2;

  DoHyperspaceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DoHyperspaceActivity() override;
  const char* TypeName() const override { return "DoHyperspaceActivity"; }
  // Sends the jump when the local character may make it, and joins the
  // frame update.
  void Start() override;
  // Until the arrival is placed or the flow holds a disconnect reason.
  bool IsBlocking() const override;
  // Leaves the frame update.
  void Stop() override;

  // One frame; true once finished with the update list.
  bool Update(float dt);

  bool IsPlaced() const { return placed_; }
  const StarSystemRef& Destination() const { return destination_; }
  // Whether the jump was sent at Start.
  bool RequestSent() const { return sent_; }

  SubscriberSlot slot_;
  static const UpdatePass<DoHyperspaceActivity, &DoHyperspaceActivity::slot_, float, &DoHyperspaceActivity::Update>
      kPass;

 private:
  IPlayerCharacter* LocalCharacter() const;
  // The local character's destination address, masked to the system part;
  // false without a character or a destination.
  bool DestinationSystem(SystemAddress* out) const;
  bool UpdateRequest();
  bool Place();

  IPlayerService* players_;
  IMainGameFlow* flow_;
  IKilnstar* systems_;
  std::unique_ptr<GameWebRequest> request_;
  StarSystemRef destination_;
  bool sent_ = false;
  bool answered_ = false;
  bool placed_ = false;
};
