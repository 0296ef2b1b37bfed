/*
 * Owns the notice records while a display list is lent bare pointers to them, from Post until
 * Advance or the destructor detaches them.
 */
#include "game/frontend/ui_notice_list.h"

#include <cmath>

UiNoticeList::~UiNoticeList() {
  for (Entry& entry : entries_) Detach(entry.record.get());
}

void UiNoticeList::Detach(UiNoticeRecord* record) {
  if (record->list != nullptr) record->list->Detach(record);
  record->list = nullptr;
}

bool UiNoticeList::Post(const char* text) {
  if (text == nullptr || owner_ == nullptr) return false;
  IUiNoticeDisplayList* display = owner_->NoticeDisplayList();
  if (display == nullptr) return false;
  owner_->RegisterNoticeText(text);
  Entry& entry = entries_.emplace_back();
  entry.record = std::make_unique<UiNoticeRecord>();
  entry.record->displayText = std::string("&") + text;
  entry.record->kind = UiNoticeRecord::kTimedNotice;
  entry.record->owner = nullptr;
  entry.secondsLeft = kDisplaySeconds;
  Detach(entry.record.get());
  entry.record->list = display;
  return display->Attach(entry.record.get());
}

void UiNoticeList::Advance(float seconds) {
  // A NaN step would fail the test below for every entry and expire them all at once, and a
  // negative one would lengthen their time.
  if (!std::isfinite(seconds) || seconds < 0.0f) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    it->secondsLeft -= seconds;
    if (it->secondsLeft > 0.0f) {
      ++it;
      continue;
    }
    // Detach must come before erase, which frees the record.
    Detach(it->record.get());
    it = entries_.erase(it);
  }
}
