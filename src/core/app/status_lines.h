// StatusLineBoard: the debug shell's status lines. Any thread adds a line of
// text and gets its id, replaces the text later and removes the line when it
// is done with it; the shell shows the lines. Ids count up from 0 and are
// never handed out twice; the debug shell takes id 0 for its own frame-rate
// line, so every other user's id is at least 1 (0 can mean "no line").
//
// A change observer (one at a time) hears every new text of a line: a line
// added with a non-empty text and a line whose text was replaced by a
// different one. It is called after the board's lock is given up, on the
// thread that made the change, with a copy of the text.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class StatusLineBoard {
 public:
  // The answer of AddLine when the line could not be stored.
  static constexpr uint32_t kNoLine = 0xFFFFFFFFu;

  StatusLineBoard() = default;
  StatusLineBoard(const StatusLineBoard&) = delete;
  StatusLineBoard& operator=(const StatusLineBoard&) = delete;

  // Stores the text under the next id and answers the id; kNoLine (and no id
  // used up) when the board cannot grow.
  uint32_t AddLine(const oStringA& text);
  // Replaces the text of the line; false when there is no line with the id.
  bool SetLine(uint32_t id, const oStringA& text);
  // Removes the line; false when there is no line with the id.
  bool RemoveLine(uint32_t id);

  // The text of the line; false (text untouched) when there is none.
  bool GetLine(uint32_t id, oStringA& text) const;
  uint32_t LineCount() const;
  // Every line's text in id order (false when the copy could not be made).
  bool CopyLines(oArray<oStringA>& lines) const;

  using ChangeObserver = void (*)(uint32_t id, const oStringA& text, void* user);
  // Null: none.
  void SetChangeObserver(ChangeObserver observer, void* user);

 private:
  struct Line {
    uint32_t id;
    oStringA text;
  };
  // Index of the line with the id in lines_ (kept in id order), or -1.
  int32_t IndexOf(uint32_t id) const;

  void Notify(ChangeObserver observer, void* user, uint32_t id, const oStringA& text) const;

  mutable oCriticalSection lock_;
  oArray<Line> lines_;
  uint32_t nextId_ = 0;
  ChangeObserver observer_ = nullptr;
  void* observerUser_ = nullptr;
};
