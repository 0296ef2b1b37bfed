/*
 * Keeps the lines in one array sorted by id, and each public method does its work on it inside a
 * scope that holds the critical section. AddLine and SetLine copy the observer out under that lock
 * and call it through Notify once the scope has closed, so an observer may call back into the
 * board. IndexOf and Notify take no lock: the first needs its caller to hold it, the second is
 * called without it.
 */
#include "src/core/app/status_lines.h"

namespace {

// Holds the board's critical section for one scope.
class StatusBoardLock {
 public:
  explicit StatusBoardLock(oCriticalSection& section) : section_(section) { section_.Lock(); }
  ~StatusBoardLock() { section_.Unlock(); }
  StatusBoardLock(const StatusBoardLock&) = delete;
  StatusBoardLock& operator=(const StatusBoardLock&) = delete;

 private:
  oCriticalSection& section_;
};

}  // namespace

uint32_t StatusLineBoard::AddLine(const oStringA& text) {
  uint32_t id = kNoLine;
  ChangeObserver observer = nullptr;
  void* user = nullptr;
  {
    StatusBoardLock hold(lock_);
    if (nextId_ == kNoLine) return kNoLine;  // every id has been handed out
    if (lines_.Append(Line{nextId_, text}) == nullptr) return kNoLine;
    // Raised after the append has succeeded, so a failed append leaves this id for the next
    // caller.
    id = nextId_++;
    if (!text.IsEmpty()) {
      // Function and user pointer are copied together under the lock, so they belong to each other
      // even if SetChangeObserver runs before Notify. An observer replaced in that gap can still
      // get this one call.
      observer = observer_;
      user = observerUser_;
    }
  }
  Notify(observer, user, id, text);
  return id;
}

bool StatusLineBoard::SetLine(uint32_t id, const oStringA& text) {
  ChangeObserver observer = nullptr;
  void* user = nullptr;
  {
    StatusBoardLock hold(lock_);
    const int32_t index = IndexOf(id);
    if (index < 0) return false;
    oStringA& line = lines_[static_cast<uint32_t>(index)].text;
    // An equal text counts as success but is not reported to the observer.
    if (line == text) return true;
    line = text;
    observer = observer_;
    user = observerUser_;
  }
  Notify(observer, user, id, text);
  return true;
}

void StatusLineBoard::SetChangeObserver(ChangeObserver observer, void* user) {
  StatusBoardLock hold(lock_);
  observer_ = observer;
  observerUser_ = user;
}

void StatusLineBoard::Notify(ChangeObserver observer, void* user, uint32_t id, const oStringA& text) const {
  if (observer != nullptr) observer(id, text, user);
}

bool StatusLineBoard::RemoveLine(uint32_t id) {
  StatusBoardLock hold(lock_);
  const int32_t index = IndexOf(id);
  if (index < 0) return false;
  lines_.EraseAt(static_cast<uint32_t>(index));
  return true;
}

bool StatusLineBoard::GetLine(uint32_t id, oStringA& text) const {
  StatusBoardLock hold(lock_);
  const int32_t index = IndexOf(id);
  if (index < 0) return false;
  text = lines_[static_cast<uint32_t>(index)].text;
  return true;
}

uint32_t StatusLineBoard::LineCount() const {
  StatusBoardLock hold(lock_);
  return lines_.Count();
}

bool StatusLineBoard::CopyLines(oArray<oStringA>& lines) const {
  StatusBoardLock hold(lock_);
  // The output is emptied first, so a failed Reserve leaves the caller with an empty array, not
  // with old lines.
  lines.Clear();
  if (!lines.Reserve(lines_.Count())) return false;
  for (const Line& line : lines_) lines.Append(line.text);
  return true;
}

int32_t StatusLineBoard::IndexOf(uint32_t id) const {
  // Ids are appended in increasing order, so the lines stay sorted by id.
  uint32_t low = 0;
  uint32_t high = lines_.Count();
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (lines_[middle].id < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < lines_.Count() && lines_[low].id == id) return static_cast<int32_t>(low);
  return -1;
}
