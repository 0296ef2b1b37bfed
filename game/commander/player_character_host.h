// PlayerCharacterHost: the one component per client that holds the
// account's user data and the player character. From going live it reads
// the user data (GET "1.5/vantor/user") in frames in which the web API
// login is up, sending a new request after a failed one, until a reply is
// accepted. It creates the player character from the prototype
// "PlayerCharacter" (kind 0 the local placeholder, named from the host's
// data block; any other kind from the first commander summary), holds its
// handle, knows the other players' characters and keeps the last failure
// for the front end. It implements ICommanderDataService, and is the
// hierarchy's player service: the held character and its current ship.
//
// Game thread; the per-frame update runs in the frame-update hub.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/commander/user_reply.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/commander_record.h"
#include "src/core/app/subscriber_hub.h"

class UserRequest;

class PlayerCharacterHost final : public ComponentBase, public ICommanderDataService, public IPlayerService {
 public:
  static constexpr const char* kClassName = "PlayerCharacterHost";
  // The host's own registration keeps the commander data's name.
  static constexpr const char* kInterfaceName = ICommanderDataService::kInterfaceName;
  static constexpr uint32_t kClassKey = 0x1991494D;
  static constexpr const char* kPrototypeName = "PlayerCharacter";
  // The largest number of cargo units a ship line of a taken document may
  // hold (the bound the commander's save uses until it knows the ships).
  static constexpr uint32_t kDocumentCargoUnitLimit = 1u << 16;

  PlayerCharacterHost(GameObject* owner, const void* data);
  ~PlayerCharacterHost() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;

  // --- IPlayerService --------------------------------------------------------
  using IPlayerService::GetLocalCharacter;
  GameObjectHandle GetLocalCharacter() const override { return character_; }
  GameObjectHandle GetLocalShip() const override { return GetCharacterShip(); }

  // --- ICommanderDataService ------------------------------------------------
  uint32_t GetLocalUserId() const override { return user_.userId; }
  uint64_t GetTalkSessionId() const override { return user_.commsId; }
  GameObjectHandle GetCommanderObject() const override { return character_; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return known_; }
  bool IsUserDataLoaded() const override { return user_.loaded; }
  const oStringA* GetDisplayName() const override { return &user_.displayName; }
  const oStringA* GetLastCommanderName() const override { return &user_.lastCommanderName; }
  void SetLastCommanderName(const oStringA& name) override { user_.lastCommanderName = name; }
  const std::vector<CommanderSummary>* GetCommanderSummaries() const override { return &user_.commanders; }
  const CommanderSummary* FindCommanderSummary(uint64_t commanderId) const override;
  const PrivateGroups* GetPrivateGroups() const override { return &user_.privateGroups; }
  void SetPrivateGroups(const PrivateGroups& groups) override { user_.privateGroups = groups; }
  void SetCommanderSummaries(const std::vector<CommanderSummary>& commanders) override {
    user_.commanders = commanders;
  }
  const FriendMap* GetFriends() const override { return &friends_; }
  uint32_t GetFriendsVersion() const override { return friendsVersion_; }
  // The friends as their list was last read (the version moves on).
  void SetFriends(const FriendMap& friends) {
    friends_ = friends;
    ++friendsVersion_;
  }
  // Reads the user data again in the frames that follow (the data held
  // stays until a new reply is accepted).
  void RequestUserData() override;
  bool IsReady() const override;
  void CreateCharacter(uint8_t kind) override;
  void DestroyCharacter() override;
  GameObjectHandle GetCharacterShip() const override;
  void AddKnownCharacter(const GameObjectHandle& character) override { known_.push_back(character); }
  void RemoveKnownCharacter(const GameObjectHandle& character) override;
  GameObjectHandle FindCharacterByUserId(uint32_t userId) const override;
  void SetLastFailure(int32_t code, const oStringA& text) override;
  // The game flow's names of the ready test and of destroying and creating
  // the character (the first flag: a commander character of kind 1, else
  // the local placeholder).
  bool IsDataReady() const override { return IsReady(); }
  bool HasCurrentRecord() const override { return record_ != nullptr; }
  void ReleaseCommanderObject() override;
  void CreateCommanderObject(bool first, bool second) override;
  // Read as the commander document (ships' cargo lines bounded as the
  // commander's save bounds them); a document without a save still gives
  // a record.
  bool TakeCommanderDocument(const oStringA& document) override;
  const CommanderRecord* CurrentRecord() const { return record_.get(); }
  void ClearLastFailure() override { failure_ = HostFailure(); }
  HostFailure GetLastFailure() const override { return failure_; }

  const UserData& GetUserData() const { return user_; }
  // Reads a user reply into the user data; true when it was accepted.
  bool TakeUserReply(const oStringA& reply) { return ReadUserReply(reply, user_); }
  // The user data poll; true (leave the list) once the data has loaded.
  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<PlayerCharacterHost, &PlayerCharacterHost::slot_, float, &PlayerCharacterHost::Update> kPass;

 private:
  oStringA placeholderName_;
  GameObjectHandle character_;
  std::vector<GameObjectHandle> known_;
  std::unique_ptr<UserRequest> userRequest_;
  UserData user_;
  bool rereadUser_ = false;
  bool activated_ = false;
  FriendMap friends_;
  uint32_t friendsVersion_ = 0;
  HostFailure failure_;
  std::unique_ptr<CommanderRecord> record_;
};
