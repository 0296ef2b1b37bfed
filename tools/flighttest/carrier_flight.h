// A carrier group's watch: the group object of a "carrier" line and the
// flown ship its fighters are sent against. Its lines, each
// "carrier <t> ...":
//   member <i> <role> made [<s> s after the last fighter]
//                      a member's ship made (a fighter's with the time
//                      since the fighter before it)
//   leader is member <i>
//                      the group chose its leader
//   fighting <n>       the count of the group's fighting set, whenever it
//                      changes
//   member <i> <role> sent against <target>
//   member <i> <role> recalled
//                      the carrier's fighter management sent the fighter
//                      against a target, or called it back into formation
//   shares <target> <n>[, <target> <n>]... | shares none
//                      how many fighters each target has, after a frame
//                      that changed it (targets in name order)
// and once a second for each live member:
//   member <i> <role> status <status> duty "<duty>" unit "<state>"
//                      <d> m from the ship [<d> m from the capital ship]
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/replication/game_object_handle.h"

namespace flighttest {

class CarrierWatch {
 public:
  // Fits a member's ship with sensors; false when it cannot.
  using Fit = std::function<bool(const GameObjectHandle& member)>;
  // What the lines call a target ("the ship", "contact 1", ...).
  using Name = std::function<std::string(const GameObjectHandle& target)>;

  CarrierWatch(const GameObjectHandle& group, const GameObjectHandle& ship, Fit fit, Name name)
      : group_(group), ship_(ship), fit_(std::move(fit)), name_(std::move(name)) {}

  // Once a frame, after the frame's passes; false once a member could not
  // be fitted.
  bool Frame(double now, std::vector<std::string>* lines);

 private:
  struct Member {
    GameObjectHandle object;
    bool fitted = false;
  };

  // The fighter management's sendings: one line a change, then the shares.
  void Sendings(double now, std::vector<std::string>* lines);

  GameObjectHandle group_, ship_;
  Fit fit_;
  Name name_;
  std::vector<Member> members_;
  // Each fighter's target as last seen (member index, target).
  std::map<int32_t, GameObjectHandle> sent_;
  int32_t leader_ = -1;
  int32_t fighting_ = -1;
  double lastFighter_ = -1.0;
  double nextReport_ = 0.0;
};

}  // namespace flighttest
