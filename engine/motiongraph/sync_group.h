// Synchronisation groups: objects that must start an animation together
// and stay in step share a counted SyncGroup, which game code creates, names
// and sets into the SyncGroupRegistry of every taking part instance (one
// registry per graph runtime). Activities join a group by name and ask it
// whether every participant is present, which member leads, and have the
// leader's time passed to the others.
//
// Main game thread only (the apply phase or game code outside the decision
// jobs); nothing is locked. Participants are visited in the order their
// registries were made (a serial number), memberships in join order; only
// live memberships (member and group both still set) count.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/motiongraph/motion_graph_activity.h"
#include "src/core/text/symbol.h"

class SyncGroup;
class SyncGroupRegistry;

// What a joining activity implements.
class SyncMember {
 public:
  virtual ~SyncMember() = default;
  // 0 refuses synchronisation.
  virtual uint32_t GetSyncRole() const = 0;
  virtual void SyncTo(float time) = 0;
  virtual bool IsSyncReady() const = 0;
};

// One join; counted. Leave clears the member and gives the group reference
// back, after which the group ignores the entry.
class SyncMembership {
 public:
  SyncMembership(SyncMember* member, SyncGroup* group);
  void AddReference() { ++references_; }
  void Release();
  void Leave();
  bool IsLive() const { return member_ != nullptr && group_ != nullptr; }
  SyncMember* Member() const { return member_; }
  SyncGroup* Group() const { return group_; }

 private:
  ~SyncMembership();
  uint32_t references_ = 1;
  SyncMember* member_;
  SyncGroup* group_;
};

// The cell a joining activity owns: one reference to its membership.
struct SyncMembershipHandle {
  explicit SyncMembershipHandle(SyncMembership* held) : membership(held) { membership->AddReference(); }
  ~SyncMembershipHandle() { membership->Release(); }
  SyncMembershipHandle(const SyncMembershipHandle&) = delete;
  SyncMembershipHandle& operator=(const SyncMembershipHandle&) = delete;
  SyncMembership* membership;
};

class SyncGroup {
 public:
  // Starts with one reference (its creator's).
  SyncGroup(const oSymbol& name, uint32_t required) : name_(name), required_(required) {}
  void AddReference() { ++references_; }
  void Release();

  void AddMembership(SyncGroupRegistry* registry, SyncMembership* membership);
  // Every participant has a live membership, none refuses, at least one is
  // ready, and there are at least as many participants as required.
  bool IsSynchronised() const;
  // Whether membership is the first live, ready one.
  bool IsLeader(const SyncMembership* membership) const;
  // SyncTo(time) on every live member but the leader.
  void PublishTime(float time);
  // A registry that goes leaves the group.
  void RemoveParticipant(SyncGroupRegistry* registry);

  const oSymbol& Name() const { return name_; }
  uint32_t ParticipantCount() const { return static_cast<uint32_t>(participants_.size()); }
  uint32_t References() const { return references_; }

 private:
  virtual ~SyncGroup();
  const SyncMembership* Leader() const;

  uint32_t references_ = 1;
  oSymbol name_;
  struct Participant {
    SyncGroupRegistry* registry;
    std::vector<SyncMembership*> memberships;
  };
  std::map<uint64_t, Participant> participants_;  // by registry serial
  uint32_t required_;
};

class SyncGroupRegistry : public SyncGroupJoin {
 public:
  SyncGroupRegistry();
  ~SyncGroupRegistry() override;
  SyncGroupRegistry(const SyncGroupRegistry&) = delete;
  SyncGroupRegistry& operator=(const SyncGroupRegistry&) = delete;

  // Holds the group under its name (replacing, and releasing, another group
  // of that name).
  void Set(SyncGroup* group);
  // Drops whatever group is held under the group's name.
  void Remove(SyncGroup* group);
  SyncMembershipHandle* Join(const oSymbol& name, SyncMember* member) override;

  uint64_t Serial() const { return serial_; }
  SyncGroup* Find(const oSymbol& name) const;

 private:
  uint64_t serial_;
  std::map<uint16_t, SyncGroup*> groups_;  // by the name's symbol number
  std::map<uint16_t, oSymbol> names_;
};
