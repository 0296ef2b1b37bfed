// IStationVoice: the docked station's voice and screen sounds as the
// station services drive them (declared minimal here for the station
// voice's owner to extend). ServiceScreen starts (open) or ends a service
// screen's voice mode (kinds: 0 services menu, 1 rearm, 2 repair, 3
// missions, 4 law offices, 5 outfitting, 6 shipyard, 7 market, 8
// cartography); ServicePurchase follows a confirmed quick purchase (1
// refuel all, 2 refuel partially, 3 rearm all, 4 repair all); RearmDone
// follows a confirmed rearm (1 every module, 2 one row), RepairDone a
// confirmed repair (1 everything, 2 a module, 3 the hull, 4 tear and
// wear); LawDone
// follows a settled law office transaction (1 a payment, 2 a redemption);
// the mission cues follow the missions board's accepts and declines;
// ShipyardTransaction (1) follows a shipyard trade sent to the server;
// CartographyCue follows the cartographer's choices (1 a sale, 2 selling
// everything, 3 a purchase); ModuleFitted follows the outfitting screen's
// module change with the category mask of the item last bought (0 none).
// A service of
// the owner's ancestors. Game thread.
#pragma once

#include <cstdint>

class IStationVoice {
 public:
  static constexpr const char* kInterfaceName = "IStationVoice";
  static constexpr uint32_t kMarket = 7;
  static constexpr uint32_t kLawOffices = 4;
  static constexpr uint32_t kShipyard = 6;
  static constexpr uint32_t kOutfitting = 5;
  static constexpr uint32_t kRearm = 1;
  static constexpr uint32_t kRearmAll = 1;
  static constexpr uint32_t kRearmSingle = 2;
  static constexpr uint32_t kRepair = 2;
  static constexpr uint32_t kRepairedAll = 1;
  static constexpr uint32_t kRepairedModule = 2;
  static constexpr uint32_t kRepairedHull = 3;
  static constexpr uint32_t kRepairedWear = 4;

  virtual void ServiceScreen(uint32_t kind, bool open) = 0;
  virtual void ServicePurchase(uint32_t kind) = 0;
  virtual void LawDone(uint32_t kind) = 0;
  virtual void RearmDone(uint32_t kind) { (void)kind; }
  virtual void RepairDone(uint32_t kind) { (void)kind; }
  virtual void ShipyardTransaction(uint32_t kind) { (void)kind; }
  virtual void CartographyCue(uint32_t cue) { (void)cue; }
  virtual void ModuleFitted(uint64_t category) { (void)category; }
  // The outfitting screen shows a decal on the ship.
  virtual void DecalSelected() {}
  // A cue of the missions board (2 accept or hand in, 3 decline) for an
  // offer on the board or for one of the player's missions.
  virtual void AvailableMissionCue(uint32_t cue) { (void)cue; }
  virtual void ActiveMissionCue(uint32_t cue) { (void)cue; }

 protected:
  ~IStationVoice() = default;
};
