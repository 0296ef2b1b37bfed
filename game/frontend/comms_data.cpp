/*
 * Builds the keyed UI values that the comms panel's movies receive. Each builder takes a new
 * object with a fixed number of slots and fills them by index from 0, so the template argument has
 * to change together with the fields. If the object cannot be made, the builder returns null
 * before it touches a field, and callers have to allow for that.
 */
#include "game/frontend/comms_data.h"

#include <utility>

namespace UIData {

UIValueRef MakeCommsLogLine(int32_t type, const oStringA& target, const oStringA& message, int32_t group) {
  UIRef<UIDataObject> line = UIDataObjectN<4>::Create();
  if (line.Get() == nullptr) return nullptr;
  line->SetInt(0, "type", type);
  line->SetString(1, "target", target);
  line->SetString(2, "message", message);
  line->SetInt(3, "group", group);
  return line;
}

UIValueRef MakeSystemLogEntry(const oStringA& message) {
  UIRef<UIDataObject> line = UIDataObjectN<2>::Create();
  if (line.Get() == nullptr) return nullptr;
  line->SetInt(0, "type", 2);
  line->SetString(1, "message", message);
  return line;
}

UIValueRef MakePopupEntry(int32_t id, const char* label) {
  UIRef<UIDataObject> entry = UIDataObjectN<2>::Create();
  if (entry.Get() == nullptr) return nullptr;
  entry->SetInt(0, "id", id);
  entry->SetText(1, "label", label);
  return entry;
}

// The id is unsigned here, so an int32_t id of -1 converts to 4294967295 on the way in. The
// reference to `buttons` is taken over; if no object can be made, it is released on return.
UIValueRef MakePlayerPopup(uint32_t playerId, uint64_t objectId, UIValueRef buttons) {
  UIRef<UIDataObject> popup = UIDataObjectN<3>::Create();
  if (popup.Get() == nullptr) return nullptr;
  popup->SetUInt(0, "playerID", playerId);
  popup->SetValue(1, "objectID", UIValue::MakeUInt64(objectId));
  popup->SetValue(2, "buttons", std::move(buttons));
  return popup;
}

UIValueRef MakeChatLogDate(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                           const char* playerName, bool audioAvailable) {
  UIRef<UIDataObject> date = UIDataObjectN<7>::Create();
  if (date.Get() == nullptr) return nullptr;
  date->SetUInt(0, "year", year);
  date->SetUInt(1, "month", month);
  date->SetUInt(2, "day", day);
  date->SetUInt(3, "hour", hour);
  date->SetUInt(4, "minute", minute);
  date->SetText(5, "playerName", playerName);
  date->SetBool(6, "audioAvailable", audioAvailable);
  return date;
}

}  // namespace UIData
