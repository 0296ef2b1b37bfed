// UiNoticeList: timed on-screen notices. Posting a text hands it to the
// owner's registration, appends an entry, makes the notice record
// {"&" + text (shown as it stands, not translated), kind 2, no owner} and
// puts it on the owner's display list for 5 seconds; Post answers what the
// display list answers. Advance counts the entries down and takes each
// expired record off its display list.
//
// Threads: the game thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class IUiNoticeDisplayList;

struct UiNoticeRecord {
  static constexpr int32_t kTimedNotice = 2;
  std::string displayText;
  int32_t kind = kTimedNotice;
  const void* owner = nullptr;
  // The display list the record is on (null: none).
  IUiNoticeDisplayList* list = nullptr;
};

// Where notice records are shown.
class IUiNoticeDisplayList {
 public:
  // Shows the record; false when it cannot be shown.
  virtual bool Attach(UiNoticeRecord* record) = 0;
  virtual void Detach(UiNoticeRecord* record) = 0;

 protected:
  ~IUiNoticeDisplayList() = default;
};

// The owner of the notices: its registration of texts and its display list.
class IUiNoticeOwner {
 public:
  virtual void RegisterNoticeText(const char* text) = 0;
  virtual IUiNoticeDisplayList* NoticeDisplayList() = 0;

 protected:
  ~IUiNoticeOwner() = default;
};

class UiNoticeList {
 public:
  static constexpr float kDisplaySeconds = 5.0f;

  explicit UiNoticeList(IUiNoticeOwner* owner) : owner_(owner) {}
  ~UiNoticeList();
  UiNoticeList(const UiNoticeList&) = delete;
  UiNoticeList& operator=(const UiNoticeList&) = delete;

  // False for a null text or an owner without a display list (nothing is
  // queued then).
  bool Post(const char* text);
  void Advance(float seconds);

  size_t Count() const { return entries_.size(); }
  // The oldest entry's record and time left (null / 0 when empty).
  const UiNoticeRecord* Front() const { return entries_.empty() ? nullptr : entries_.front().record.get(); }
  float FrontSecondsLeft() const { return entries_.empty() ? 0.0f : entries_.front().secondsLeft; }

 private:
  struct Entry {
    std::unique_ptr<UiNoticeRecord> record;
    float secondsLeft = 0.0f;
  };
  static void Detach(UiNoticeRecord* record);

  IUiNoticeOwner* owner_;
  std::list<Entry> entries_;
};
