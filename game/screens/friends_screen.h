// FriendsManagementScreen: the screen on "FriendsManagement" where the
// player manages friends, blocked users and private groups. The movie's
// events start the user requests of the social calls, one at a time (a new
// call destroys the one still pending, whose reply is never read); each
// frame the pending request is polled and its reply, read by the panel
// shown (the mode) and the call, becomes a message to the movie.
//
// Modes: 1 friends list, 2 user search, 3 groups list, 4 group search,
// 5 group roster, 6 group details, 7 blocked list ("OnPanel").
//
// Opening copies the commander data service's private groups; when they
// hold the player's own group (whose id is the player's user id)
// "SetInitData" (id, name) goes first; then "Show". A failed request shows
// "SetMessage" "$DIALOG_Server_Error_Text; <status>" and the screen keeps
// its data. Closing hands the groups back when a reply changed them.
//
// Messages and their values (lists are arrays of data objects):
//   "SetFriendsData" (requests {id, name}; friends whose presence is
//     "auto" and the other friends {id, name, location, ignored})
//   "SetBlockedData" (blocked users as the other friends)
//   "SetGroupRosterData" {id, name, own, requests, online, others}
//   "SetFriendSearchData" (results {id, name, location[, requestSent,
//     isFriend]}, count)
//   "SetGroupSearchData" (results {id, name[, members, pending,
//     notPending]})
//   "SetGroupsData" (groups {id, name, members}, invitations {id, name})
//   "SetFriendOptions" / "SetGroupMemberOptions" {id, isFriend, canIgnore,
//     canInvite, canRemove}
//   "SetUpdateNotify" (a group {id, name, members} or null, code)
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "game/commander/social_calls.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/commander_data_service.h"

class UIMovieProxy;

class FriendsManagementScreen final : public UiScreenActivity, public IUIFriendsAndGroupsEvents {
 public:
  static constexpr const char* kClassName = "FriendsManagementScreen";
  static constexpr uint32_t kClassKey = 0xD71D9C2D;
  static constexpr const char* kMovie = "FriendsManagement";
  static constexpr const char* kServerErrorText = "$DIALOG_Server_Error_Text;";
  enum Mode : uint32_t {
    kFriends = 1,
    kUserSearch = 2,
    kGroups = 3,
    kGroupSearch = 4,
    kGroupRoster = 5,
    kGroupDetails = 6,
    kBlocked = 7,
  };
  // The option kinds of a friend or a member.
  enum OptionKind : uint32_t { kRemove = 0, kIgnore = 2, kInviteToOwnGroup = 3, kReject = 4 };

  FriendsManagementScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FriendsManagementScreen() override;

  const char* TypeName() const override { return kClassName; }
  void OnMovieOpened() override;
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<FriendsManagementScreen>(); }

  // --- the movie's events ---------------------------------------------------
  void OnPanel(uint32_t panel) override;
  void OnGetFriendsData() override { shownFriendsVersion_ = ~0u; }
  void OnSetFriendRequestAccept(uint32_t user, bool accept) override;
  void OnGetFriendOptions(uint32_t user) override { ShowOptions(user, true); }
  void OnSetChosenFriendOption(uint32_t user, uint32_t kind) override;
  void OnGetFriendSearch(const oStringA& text) override;
  void OnSendFriendRequest(uint32_t user) override;
  void OnCancelFriendRequest(uint32_t user) override;
  void OnGetGroupsData() override;
  void OnSetGroupRequestAccept(uint32_t user, bool accept) override { AnswerMember(user, accept); }
  void OnSetGroupInviteAccept(uint32_t user, bool accept) override { AnswerMember(user, accept); }
  void OnGetGroupRoster(uint32_t group) override;
  void OnGetGroupMemberOptions(uint32_t member) override { ShowOptions(member, false); }
  void OnSetChosenGroupMemberOption(uint32_t member, uint32_t kind) override;
  void OnGetYourGroupData() override;
  void OnSetGroupCreate(const oStringA& name, bool autoAccept) override;
  void OnGetGroupSearch(const oStringA& text) override;
  void OnSendGroupJoinRequest(uint32_t group) override { JoinOrLeave(group, true); }
  void OnCancelGroupJoinRequest(uint32_t group) override { JoinOrLeave(group, false); }
  void OnSetLeaveGroup(uint32_t group) override { JoinOrLeave(group, false); }
  void OnSetDisbandGroup(uint32_t group) override;
  void OnGetBlockedPlayers() override;
  void OnSetPlayerUnblock(uint32_t user) override;
  // Text input is the movie's own.
  void OnTextInputBegin() override {}
  void OnTextInputEnd() override {}
  // The player saw the failure.
  void OnSetMessageWindowSelectOk() override { failed_ = false; }
  void OnExit() override;

  uint32_t CurrentMode() const { return mode_; }
  bool Failed() const { return failed_; }
  const SocialCallHolder& Calls() const { return calls_; }
  const FriendMap& Friends() const { return friends_; }
  const FriendMap& Roster() const { return roster_; }
  const FriendMap& Blocked() const { return blocked_; }
  const PrivateGroups& Groups() const { return groups_; }

 private:
  GameWebRequest* Start(SocialCall call, const WebRequestParams::WebApiQuery& query);
  uint32_t OwnGroup() const { return host_ != nullptr ? host_->GetLocalUserId() : 0; }
  // Reads a roster reply of the group into the roster, emptied first when
  // it held another group's.
  void ReadRoster(const oStringA& reply, uint32_t group);
  void ShowOptions(uint32_t user, bool isFriend);
  void AnswerMember(uint32_t user, bool accept);
  void JoinOrLeave(uint32_t group, bool join);
  void OnReply(GameWebRequest& request);
  void Notify(uint32_t code, UIValueRef data = nullptr);
  void SendFriends();
  void SendRoster();
  void SendFriendSearch();
  void SendGroupSearch();
  void SendGroups();
  void SendOptions(uint32_t user, bool isFriend);
  UIValueRef GroupItem(uint32_t id, const GroupEntry& group) const;

  ICommanderDataService* host_;
  ScreenHandlers handlers_;
  UIMovieProxy* proxy_ = nullptr;
  FriendMap friends_, roster_, blocked_;
  PrivateGroups groups_;
  std::vector<UserSearchResult> found_;
  SocialCallHolder calls_;
  uint32_t mode_ = kFriends;
  // The group whose roster is shown, and the one the roster map holds.
  uint32_t shownGroup_ = ~0u;
  uint32_t rosterGroup_ = ~0u;
  // An options request waiting for the player's own roster.
  uint32_t pendingUser_ = ~0u;
  bool rosterCheck_ = false;
  bool memberCheck_ = false;
  bool rereadUser_ = false;
  bool groupsChanged_ = false;
  bool failed_ = false;
  uint32_t shownFriendsVersion_ = ~0u;
};
