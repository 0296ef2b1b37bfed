// IslandClaim: the client's claim on one island of a game server. It holds
// the claim id, the claim data sent with it, the "Island" and "Wake"
// sessions the server answers with, whether it is claimed, and the
// listeners (locations) to tell when it is.
//
// Game thread only; the claim operations take no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/replication/server_admin_records.h"
#include "engine/replication/session.h"
#include "src/core/text/string.h"

class IslandClaim;
class ServerAdmin;
class ServerAdminRegister;
class ServerLink;

class IIslandClaimListener {
 public:
  virtual void OnIslandClaimed(IslandClaim& claim) = 0;

 protected:
  ~IIslandClaimListener() = default;
};

class IslandClaim : public std::enable_shared_from_this<IslandClaim> {
 public:
  explicit IslandClaim(uint32_t id) : id_(id) {}
  // A claim with an id releases it: the server admin of its link is told,
  // and the register may hand the id out again.
  ~IslandClaim();
  IslandClaim(const IslandClaim&) = delete;
  IslandClaim& operator=(const IslandClaim&) = delete;

  uint32_t Id() const { return id_; }
  // "0x" and eight lower-case hexadecimal digits.
  oStringA GetIdText() const;
  // A listener already added stays once.
  void AddListener(IIslandClaimListener* listener);
  void RemoveListener(IIslandClaimListener* listener);

  // The server's answer: joins the local machine to both sessions, adds
  // every listed machine to both, keeps the sessions (replacing earlier
  // ones), marks the claim claimed and tells every listener.
  void OnClaimed(const SessionHandle& island, const SessionHandle& wake,
                 const std::vector<oNet2::MachineHandle>& machines);

  bool IsClaimed() const { return claimed_; }
  const SessionHandle& IslandSession() const { return island_; }
  const SessionHandle& WakeSession() const { return wake_; }
  IslandClaimInfo& Info() { return info_; }
  PreallocationRecord& Preallocation() { return preallocation_; }
  DoubleTransform& Placement() { return placement_; }
  // The primary link at the time of the claim; its admin is the claim's.
  const std::shared_ptr<ServerLink>& Link() const { return link_; }
  // A migration moves the claim to another server's link.
  void SetLink(const std::shared_ptr<ServerLink>& link) { link_ = link; }
  ServerAdmin* Admin() const;
  // Tells the claim's server admin that the island is released now and
  // gives the id back (the claim keeps its sessions); nothing without an id.
  void ReleaseClaim();
  // Tells the claim's server admin the location's new frame and area
  // figures; nothing without an id or an admin.
  void UpdateArea(const DoubleTransform& placement, float inner, float outer);

 private:
  friend class ServerAdminRegister;
  uint32_t id_;
  ServerAdminRegister* owner_ = nullptr;
  DoubleTransform placement_;
  std::shared_ptr<ServerLink> link_;
  IslandClaimInfo info_;
  PreallocationRecord preallocation_;
  SessionHandle island_;
  SessionHandle wake_;
  bool claimed_ = false;
  std::unordered_set<IIslandClaimListener*> listeners_;
};
