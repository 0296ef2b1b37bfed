/*
 * Packs the friends panel's values into fixed-size UI objects, setting each member by slot number
 * and name.
 */
#include "game/frontend/ui_friends_data.h"

namespace UIData {

UIRef<UIDataObject> MakeFriendOptions(uint32_t playerId, bool canUnfriend, bool canMessage, bool canBlock,
                                      bool canInvite, bool canKick) {
  // The template argument is the number of slots and has to cover the indices 0 to 5 used below,
  // so another member needs a larger size too.
  UIRef<UIDataObject> options = UIDataObjectN<6>::Create();
  if (options.Get() == nullptr) return options;
  options->SetUIntField(0, "playerId", playerId);
  options->SetBoolField(1, "canUnfriend", canUnfriend);
  options->SetBoolField(2, "canMessage", canMessage);
  options->SetBoolField(3, "canBlock", canBlock);
  options->SetBoolField(4, "canInvite", canInvite);
  options->SetBoolField(5, "canKick", canKick);
  return options;
}

UIRef<UIDataObject> MakeFriendLists(const UIValueRef& requests, const UIValueRef& online, const UIValueRef& offline) {
  UIRef<UIDataObject> lists = UIDataObjectN<3>::Create();
  // Tested before any write, since Create can give a null reference; the caller receives that same
  // null.
  if (lists.Get() == nullptr) return lists;
  lists->SetObjectField(0, "requests", requests);
  lists->SetObjectField(1, "online", online);
  lists->SetObjectField(2, "offline", offline);
  return lists;
}

}  // namespace UIData
