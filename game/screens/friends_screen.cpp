/*
 * Turns the friends movie's events into web calls and the replies into data objects the movie can
 * show. An event handler calls Start, which hands the request to calls_; Update polls it, and
 * OnReply picks a reader by the current mode and the kind of call. Readers fill friends_, roster_,
 * blocked_, groups_ or found_, and the Send methods build their messages from those maps, so a map
 * must be filled before its Send method runs. OwnGroup ties the parts together, since the player's
 * user id doubles as the id of the player's group. The proxy exists between OnMovieOpened and
 * OnMovieClosing, and the senders do nothing without it.
 */
#include "game/screens/friends_screen.h"

#include <utility>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "game/commander/user_reply.h"
#include "game/gameflow_api/web_request_context.h"

namespace {

// The names the messages below are sent under, closed by a null entry. A new message needs its
// name here as well as at its Invoke call.
const char* const kFriendsMethods[] = {"SetInitData",
                                       "Show",
                                       "SetMessage",
                                       "SetUpdateNotify",
                                       "SetFriendsData",
                                       "SetBlockedData",
                                       "SetGroupRosterData",
                                       "SetFriendSearchData",
                                       "SetFriendOptions",
                                       "SetGroupSearchData",
                                       "SetGroupsData",
                                       "SetGroupMemberOptions",
                                       nullptr};
using FriendsProxy = ScreenProxy<kFriendsMethods>;

// Builds the two-field form of an entry, for received requests. The number in the object's type
// matches the count of fields set, and the indexes run from 0. Gives null when the object cannot
// be made.
UIValueRef RequestItem(uint32_t id, const FriendEntry& entry) {
  UIRef<UIDataObject> item = UIDataObject2::Create();
  if (item.Get() == nullptr) return nullptr;
  item->SetUIntField(0, "id", id);
  item->SetCountedStringField(1, "name", entry.name);
  return UIValueRef(item);
}

// The four-field form for accepted friends, which adds the last location and the ignored flag.
// Blocked users and roster members go through it too, as ListsOf serves those maps as well.
UIValueRef FriendItem(uint32_t id, const FriendEntry& entry) {
  UIRef<UIDataObject> item = UIDataObject4::Create();
  if (item.Get() == nullptr) return nullptr;
  item->SetUIntField(0, "id", id);
  item->SetCountedStringField(1, "name", entry.name);
  item->SetCountedStringField(2, "location", entry.lastLocation);
  item->SetBoolField(3, "ignored", entry.ignored);
  return UIValueRef(item);
}

// The arrays exist as soon as the struct does, so a group without entries goes to the movie as an
// empty array.
struct FriendLists {
  UIRef<UIValueArray> requests = UIValueArray::Create();
  UIRef<UIValueArray> online = UIValueArray::Create();
  UIRef<UIValueArray> others = UIValueArray::Create();
};

// Received requests, friends whose presence is "auto", the other friends;
// requests we sent are not shown.
FriendLists ListsOf(const FriendMap& users) {
  // State 1 is a received request and state 2 an accepted friend; state 0, a request the player
  // sent, matches neither branch. An entry with state 2 and presenceAuto false, for example, lands
  // in others.
  FriendLists lists;
  for (const auto& [id, entry] : users) {
    if (entry.state == 1) {
      lists.requests->Append(RequestItem(id, entry));
    } else if (entry.state == 2) {
      (entry.presenceAuto ? lists.online : lists.others)->Append(FriendItem(id, entry));
    }
  }
  return lists;
}

}  // namespace

// Without an owner host_ stays null, and the methods below check for that. The handlers are only
// prepared here; OnMovieOpened attaches them.
FriendsManagementScreen::FriendsManagementScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      host_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      handlers_(static_cast<IUIFriendsAndGroupsEvents*>(this), &UIHandlerSets::AddFriendsAndGroupsHandlers) {}

// Detaches here as well as in OnMovieClosing, so the movie keeps no handler to this object if it
// is destroyed without that call.
FriendsManagementScreen::~FriendsManagementScreen() { handlers_.Detach(Binding().Interface()); }

void FriendsManagementScreen::ReadRoster(const oStringA& reply, uint32_t group) {
  // A reply for the same group is read over the entries already held, while another group's
  // entries go first so that members of two groups never mix. The group is recorded afterwards
  // because this test needs the old value.
  if (rosterGroup_ != group) roster_.clear();
  ReadUserList(reply, roster_);
  rosterGroup_ = group;
}

void FriendsManagementScreen::OnMovieOpened() {
  // Without a proxy nothing is attached or copied, so the events stay unconnected.
  proxy_ = Binding().GetProxy<FriendsProxy>();
  if (proxy_ == nullptr) return;
  handlers_.Attach(Binding().Interface());
  // Works on a copy of the service's groups. Replies change the copy, and OnMovieClosing writes it
  // back only when groupsChanged_ was set, so a visit without group replies leaves the service's
  // data alone.
  groups_ = host_ != nullptr && host_->GetPrivateGroups() != nullptr ? *host_->GetPrivateGroups() : PrivateGroups();
  groupsChanged_ = false;
  const auto own = groups_.find(OwnGroup());
  if (own != groups_.end()) {
    proxy_->Invoke2("SetInitData", UIValue::MakeUInt(own->first), UIValue::MakeString(own->second.name));
  }
  proxy_->Show();
}

void FriendsManagementScreen::OnMovieClosing() {
  handlers_.Detach(Binding().Interface());
  if (groupsChanged_ && host_ != nullptr) host_->SetPrivateGroups(groups_);
  groupsChanged_ = false;
  proxy_ = nullptr;
}

// Replaces whatever call is pending, so an event fired before the last reply arrived gives up that
// reply. The request belongs to calls_; callers must not keep the pointer beyond the next Start or
// Drop.
GameWebRequest* FriendsManagementScreen::Start(SocialCall call, const WebRequestParams::WebApiQuery& query) {
  GameWebRequest* request = calls_.StartCall(WebRequestContext(Owner()), call);
  request->Send(query);
  return request;
}

void FriendsManagementScreen::OnPanel(uint32_t panel) {
  // Numbers outside 1 to 7 keep the current mode. The mode is read when a reply arrives, not when
  // its call started, so a panel change in between also changes how that reply is read.
  if (panel >= kFriends && panel <= kBlocked) mode_ = panel;
}

void FriendsManagementScreen::OnSetFriendRequestAccept(uint32_t user, bool accept) {
  Start(SocialCall::kChangeFriendStatus, WebRequestParams::UserFriendsChange(user, accept));
}

// Removing a friend is the same request as declining or cancelling one: a friends change with
// false. Kinds without a branch, such as kReject, start nothing.
void FriendsManagementScreen::OnSetChosenFriendOption(uint32_t user, uint32_t kind) {
  if (kind == kRemove) {
    Start(SocialCall::kChangeFriendStatus, WebRequestParams::UserFriendsChange(user, false));
  } else if (kind == kIgnore) {
    Start(SocialCall::kSetUserIgnore, WebRequestParams::UserIgnoreChange(user, true));
  } else if (kind == kInviteToOwnGroup) {
    Start(SocialCall::kInviteUserToOwnGroup, WebRequestParams::PrivateGroupInvite(user));
  }
}

void FriendsManagementScreen::OnGetFriendSearch(const oStringA& text) {
  // The flag tells the two searches apart: false here for users, true in OnGetGroupSearch for
  // groups. Both replies fill found_.
  Start(SocialCall::kSearchForUsers, WebRequestParams::UserSearch(text, false));
}

void FriendsManagementScreen::OnSendFriendRequest(uint32_t user) {
  Start(SocialCall::kChangeFriendStatus, WebRequestParams::UserFriendsChange(user, true));
}

void FriendsManagementScreen::OnCancelFriendRequest(uint32_t user) {
  Start(SocialCall::kChangeFriendStatus, WebRequestParams::UserFriendsChange(user, false));
}

void FriendsManagementScreen::OnGetGroupsData() { Start(SocialCall::kGetUserData, WebRequestParams::Empty()); }

// Serves join requests and invitations alike; the movie's two events differ in name but end in the
// same call with the user's id.
void FriendsManagementScreen::AnswerMember(uint32_t user, bool accept) {
  Start(SocialCall::kChangeOwnGroupMembership, WebRequestParams::PrivateGroupAnswer(user, accept));
}

void FriendsManagementScreen::OnGetGroupRoster(uint32_t group) {
  // Set before the call starts, because OnReply files the roster under shownGroup_ and SendRoster
  // takes the id, name and own flag from it.
  shownGroup_ = group;
  Start(SocialCall::kGetGroupRoster, WebRequestParams::PrivateGroupQuery(group));
}

void FriendsManagementScreen::OnSetChosenGroupMemberOption(uint32_t member, uint32_t kind) {
  if (kind == kIgnore) {
    Start(SocialCall::kSetUserIgnore, WebRequestParams::UserIgnoreChange(member, true));
  } else if (kind == kInviteToOwnGroup) {
    // Inviting takes just the member's id, as the target is the player's own group. Of the option
    // kinds, kRemove has no branch here.
    Start(SocialCall::kInviteUserToOwnGroup, WebRequestParams::PrivateGroupInvite(member));
  } else if (kind == kReject) {
    Start(SocialCall::kChangeOwnGroupMembership, WebRequestParams::PrivateGroupAnswer(member, false));
  }
}

void FriendsManagementScreen::OnGetYourGroupData() {
  // Leaves shownGroup_ as it was. In the group details mode the reply's text is not read: its
  // arrival makes OnReply send the own group from groups_.
  Start(SocialCall::kGetGroupRoster, WebRequestParams::PrivateGroupQuery(OwnGroup()));
}

void FriendsManagementScreen::OnSetGroupCreate(const oStringA& name, bool autoAccept) {
  (void)name;  // a private group is named after its owner
  // Creating and disbanding are one call with different flags: true here with the chosen
  // auto-accept, and false for both in OnSetDisbandGroup.
  Start(SocialCall::kChangeOwnGroupStatus, WebRequestParams::UserPrivacy(true, autoAccept));
}

void FriendsManagementScreen::OnGetGroupSearch(const oStringA& text) {
  Start(SocialCall::kSearchForUsers, WebRequestParams::UserSearch(text, true));
}

// With join false it covers two events, taking back a join request and leaving a group.
void FriendsManagementScreen::JoinOrLeave(uint32_t group, bool join) {
  Start(SocialCall::kJoinOtherGroup, WebRequestParams::PrivateGroupMembership(group, join));
}

void FriendsManagementScreen::OnSetDisbandGroup(uint32_t group) {
  (void)group;  // the player's own group
  Start(SocialCall::kChangeOwnGroupStatus, WebRequestParams::UserPrivacy(false, false));
}

void FriendsManagementScreen::OnGetBlockedPlayers() {
  Start(SocialCall::kGetUserIgnoreList, WebRequestParams::Empty());
}

void FriendsManagementScreen::OnSetPlayerUnblock(uint32_t user) {
  Start(SocialCall::kSetUserIgnore, WebRequestParams::UserIgnoreChange(user, false));
}

void FriendsManagementScreen::OnExit() {
  // The first state parameter wins and the second is a fallback. With neither, or without a state
  // machine, the screen stays open.
  const StateRecord* state = ParamState(0);
  if (state == nullptr) state = ParamState(1);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

// Options wait for the player's own roster when the player has a group:
// whether the user can be invited depends on it.
void FriendsManagementScreen::ShowOptions(uint32_t user, bool isFriend) {
  if (groups_.count(OwnGroup()) == 0) {
    // Without an own group there is nobody to invite to, so the roster cannot change the answer
    // and the options go out at once.
    SendOptions(user, isFriend);
    return;
  }
  // The user and the flag must outlive this call because the answer is sent from OnReply. The flag
  // chosen here is tested in one mode each: rosterCheck_ in the friends list, memberCheck_ in the
  // group roster.
  pendingUser_ = user;
  (isFriend ? rosterCheck_ : memberCheck_) = true;
  Start(SocialCall::kGetGroupRoster, WebRequestParams::PrivateGroupQuery(OwnGroup()));
}

bool FriendsManagementScreen::Update(float seconds) {
  (void)seconds;
  // OnReply sets this flag instead of starting the call itself: a call started there would replace
  // the request being read, and the Drop at the end of this method would then discard it.
  if (rereadUser_) {
    rereadUser_ = false;
    Start(SocialCall::kGetUserData, WebRequestParams::Empty());
  }
  // Copies the service's friends when their version differs from the one last shown.
  // OnGetFriendsData sets the shown version to the largest unsigned value, which forces a resend
  // even though nothing changed.
  if (mode_ == kFriends && host_ != nullptr && host_->GetFriends() != nullptr &&
      host_->GetFriendsVersion() != shownFriendsVersion_) {
    shownFriendsVersion_ = host_->GetFriendsVersion();
    friends_ = *host_->GetFriends();
    SendFriends();
  }
  GameWebRequest* request = calls_.Pending();
  // A false Update means the request is still under way, so it is polled again next frame.
  if (request == nullptr || !request->Update()) return false;
  if (!request->Succeeded()) {
    if (proxy_ != nullptr) {
      proxy_->Invoke("SetMessage",
                     UIValue::MakeString(oStringA::FromFormat("%s %u", kServerErrorText, request->GetHttpStatus())));
    }
    // Stays set until the player confirms the message window.
    failed_ = true;
  } else {
    OnReply(*request);
  }
  // Dropped last, since OnReply still uses the request and asks calls_ which call it was.
  calls_.Drop();
  return false;
}

void FriendsManagementScreen::OnReply(GameWebRequest& request) {
  const oStringA reply = request.GetReplyText();
  switch (mode_) {
    case kFriends:
      if (calls_.IsCall(SocialCall::kSetUserIgnore)) {
        Notify(4);
        if (host_ != nullptr) host_->RequestUserData();
      } else if (calls_.IsCall(SocialCall::kInviteUserToOwnGroup)) {
        Notify(11);
      } else if (calls_.IsCall(SocialCall::kGetGroupRoster) && rosterCheck_) {
        // Files the reply under the own group, which SendOptions needs to find the user in the
        // roster. The flag is cleared afterwards so that later rosters are not taken for this
        // check.
        ReadRoster(reply, OwnGroup());
        SendOptions(pendingUser_, true);
        rosterCheck_ = false;
      } else {
        // Calls not named above, such as a changed friend status, are read as a user list, and the
        // whole friends list is sent again.
        ReadUserList(reply, friends_);
        SendFriends();
      }
      break;
    case kUserSearch:
      if (calls_.IsCall(SocialCall::kSearchForUsers)) {
        ReadUserSearchReply(reply, found_);
        SendFriendSearch();
      } else {
        ReadUserList(reply, friends_);
        Notify(1);
      }
      break;
    case kGroups:
      if (calls_.IsCall(SocialCall::kGetUserData)) {
        ReadPrivateGroupsReply(reply, groups_);
        groupsChanged_ = true;
        SendGroups();
      } else if (calls_.IsCall(SocialCall::kChangeOwnGroupMembership)) {
        // This reply is not read as groups; the player's data is fetched anew on the next frame
        // and its reply refreshes the list.
        rereadUser_ = true;
      }
      break;
    case kGroupSearch:
      if (calls_.IsCall(SocialCall::kSearchForUsers)) {
        ReadUserSearchReply(reply, found_);
        SendGroupSearch();
      } else {
        ReadPrivateGroupsReply(reply, groups_);
        groupsChanged_ = true;
        Notify(6);
      }
      break;
    case kGroupRoster:
      if (calls_.IsCall(SocialCall::kGetGroupRoster) || calls_.IsCall(SocialCall::kChangeOwnGroupMembership)) {
        if (memberCheck_) {
          // The player's own roster, fetched for the member's options.
          ReadRoster(reply, OwnGroup());
          // By now roster_ holds the own group, while shownGroup_ still names the group on screen;
          // SendOptions relies on that difference.
          SendOptions(pendingUser_, false);
          memberCheck_ = false;
        } else {
          ReadRoster(reply, shownGroup_);
          SendRoster();
        }
      } else if (calls_.IsCall(SocialCall::kChangeOwnGroupStatus)) {
        Notify(10);
      } else if (calls_.IsCall(SocialCall::kJoinOtherGroup)) {
        Notify(9);
      } else if (calls_.IsCall(SocialCall::kInviteUserToOwnGroup)) {
        Notify(11);
      } else if (calls_.IsCall(SocialCall::kSetUserIgnore)) {
        Notify(4);
      }
      break;
    case kGroupDetails: {
      const auto found = groups_.find(OwnGroup());
      Notify(7, found != groups_.end() ? GroupItem(found->first, found->second) : nullptr);
      break;
    }
    case kBlocked: {
      // The reply is the whole ignore list: a user unblocked meanwhile is
      // no longer on it and must not stay shown.
      FriendMap blocked;
      // Read into a fresh map first, so a reply that cannot be read leaves the former list
      // standing.
      if (ReadUserList(reply, blocked)) blocked_ = std::move(blocked);
      if (proxy_ != nullptr) proxy_->Invoke("SetBlockedData", UIValueRef(ListsOf(blocked_).others));
      break;
    }
    default:
      break;
  }
}

void FriendsManagementScreen::Notify(uint32_t code, UIValueRef data) {
  // The data goes first and the code second, with null data when the caller gives none.
  if (proxy_ != nullptr) proxy_->Invoke2("SetUpdateNotify", data, UIValue::MakeInt(static_cast<int32_t>(code)));
}

void FriendsManagementScreen::SendFriends() {
  if (proxy_ == nullptr) return;
  const FriendLists lists = ListsOf(friends_);
  proxy_->Invoke3("SetFriendsData", UIValueRef(lists.requests), UIValueRef(lists.online), UIValueRef(lists.others));
}

void FriendsManagementScreen::SendRoster() {
  if (proxy_ == nullptr) return;
  UIRef<UIDataObject> data = UIDataObject6::Create();
  if (data.Get() == nullptr) return;
  const auto group = groups_.find(shownGroup_);
  const FriendLists lists = ListsOf(roster_);
  data->SetUIntField(0, "id", shownGroup_);
  // A roster can be shown for a group the player does not belong to; it is then missing from
  // groups_ and the name stays empty.
  data->SetCountedStringField(1, "name", group != groups_.end() ? group->second.name : oStringA());
  data->SetBoolField(2, "own", shownGroup_ == OwnGroup());
  data->SetObjectField(3, "requests", UIValueRef(lists.requests));
  data->SetObjectField(4, "online", UIValueRef(lists.online));
  data->SetObjectField(5, "others", UIValueRef(lists.others));
  proxy_->Invoke("SetGroupRosterData", UIValueRef(data));
}

void FriendsManagementScreen::SendFriendSearch() {
  if (proxy_ == nullptr) return;
  // Hits already in friends_ get two more fields. State 0 gives requestSent true and state 2 gives
  // isFriend true; a hit with state 1 has both false. The count sent is that of found_, whatever
  // was skipped.
  UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(found_.size()));
  for (const UserSearchResult& result : found_) {
    const auto known = friends_.find(result.userId);
    UIRef<UIDataObject> item = known != friends_.end() ? UIDataObject5::Create() : UIDataObject3::Create();
    if (item.Get() == nullptr) continue;
    item->SetUIntField(0, "id", result.userId);
    item->SetCountedStringField(1, "name", result.name);
    item->SetCountedStringField(2, "location", known != friends_.end() ? known->second.lastLocation : oStringA());
    if (known != friends_.end()) {
      item->SetBoolField(3, "requestSent", known->second.state == 0);
      item->SetBoolField(4, "isFriend", known->second.state == 2);
    }
    items->Append(UIValueRef(item));
  }
  proxy_->Invoke2("SetFriendSearchData", UIValueRef(items), UIValue::MakeUInt(static_cast<uint32_t>(found_.size())));
}

void FriendsManagementScreen::SendGroupSearch() {
  if (proxy_ == nullptr) return;
  UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(found_.size()));
  for (const UserSearchResult& result : found_) {
    // A group carries its owner's user id, so a found user's id can be looked up directly in
    // groups_. Known groups get member count and pending fields, unknown ones id and name alone.
    const auto known = groups_.find(result.userId);
    UIRef<UIDataObject> item = known != groups_.end() ? UIDataObject5::Create() : UIDataObject2::Create();
    if (item.Get() == nullptr) continue;
    item->SetUIntField(0, "id", result.userId);
    item->SetCountedStringField(1, "name", result.name);
    if (known != groups_.end()) {
      item->SetUIntField(2, "members", known->second.members);
      item->SetBoolField(3, "pending", known->second.pending);
      item->SetBoolField(4, "notPending", !known->second.pending);
    }
    items->Append(UIValueRef(item));
  }
  proxy_->Invoke("SetGroupSearchData", UIValueRef(items));
}

UIValueRef FriendsManagementScreen::GroupItem(uint32_t id, const GroupEntry& group) const {
  UIRef<UIDataObject> item = UIDataObject3::Create();
  if (item.Get() == nullptr) return nullptr;
  item->SetUIntField(0, "id", id);
  item->SetCountedStringField(1, "name", group.name);
  item->SetUIntField(2, "members", group.members);
  return UIValueRef(item);
}

void FriendsManagementScreen::SendGroups() {
  if (proxy_ == nullptr) return;
  UIRef<UIValueArray> groups = UIValueArray::Create();
  UIRef<UIValueArray> invitations = UIValueArray::Create();
  for (const auto& [id, group] : groups_) {
    // Full memberships go to groups, and pending ones the player may accept go to invitations. A
    // pending group without canAccept appears in neither list.
    if (!group.pending) {
      groups->Append(GroupItem(id, group));
    } else if (group.canAccept) {
      UIRef<UIDataObject> item = UIDataObject2::Create();
      if (item.Get() == nullptr) continue;
      item->SetUIntField(0, "id", id);
      item->SetCountedStringField(1, "name", group.name);
      invitations->Append(UIValueRef(item));
    }
  }
  proxy_->Invoke2("SetGroupsData", UIValueRef(groups), UIValueRef(invitations));
}

void FriendsManagementScreen::SendOptions(uint32_t user, bool isFriend) {
  if (proxy_ == nullptr) return;
  const uint32_t self = OwnGroup();
  const bool hasGroup = groups_.count(self) != 0;
  // roster_ counts only while it holds the own group; a user found in another group's roster says
  // nothing about being in the player's.
  const bool inOwnRoster = rosterGroup_ == self && roster_.count(user) != 0;
  UIRef<UIDataObject> item = UIDataObject5::Create();
  if (item.Get() == nullptr) return;
  item->SetUIntField(0, "id", user);
  item->SetBoolField(1, "isFriend", isFriend);
  if (isFriend) {
    const auto known = friends_.find(user);
    // A user missing from friends_ counts as not ignored, so ignoring is offered.
    item->SetBoolField(2, "canIgnore", known == friends_.end() || !known->second.ignored);
    item->SetBoolField(3, "canInvite", hasGroup && !inOwnRoster);
    item->SetBoolField(4, "canRemove", false);
  } else {
    item->SetBoolField(2, "canIgnore", user != self);
    // For another user, viewing the own group gives canInvite false and canRemove true. Viewing
    // someone else's gives canRemove false, and canInvite true if the player has a group that user
    // is not in.
    item->SetBoolField(3, "canInvite", user != self && hasGroup && shownGroup_ != self && !inOwnRoster);
    item->SetBoolField(4, "canRemove", shownGroup_ == self && user != self);
  }
  proxy_->Invoke(isFriend ? "SetFriendOptions" : "SetGroupMemberOptions", UIValueRef(item));
}
