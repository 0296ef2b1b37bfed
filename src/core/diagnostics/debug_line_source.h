// DebugLineSource: something that shows a numbered list of text lines in
// the developer overlay (a streaming manager, a line group, a screen's
// sub-list). Lines are numbered from 0; a line past the count gives empty
// text and does nothing. Called on the thread that draws the debug view.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class DebugLineSource {
 public:
  virtual void GetTypeId(int32_t& out) const = 0;
  virtual bool IsExpandable() const { return false; }
  virtual ~DebugLineSource() = default;
  virtual oStringA GetFirstString() const = 0;
  virtual oStringA GetLabel() const = 0;
  virtual uint32_t GetLineCount() = 0;
  virtual void GetLineText(oStringA& out, uint32_t line) = 0;
  // The user chose the line; the argument is the caller's (a panel for the
  // streaming views).
  virtual void OnLineAction(uint32_t line, void* argument) = 0;
  virtual void ForwardA() {}
  virtual void ForwardB() {}
  virtual void OnSelect(void* argument) { (void)argument; }
  virtual bool Accepts(void* argument) {
    (void)argument;
    return false;
  }
  // What the line stands for: {object, index}; zero for nothing.
  virtual void QueryLine(uint32_t line, void*& outObject, uint32_t& outIndex) = 0;
};
