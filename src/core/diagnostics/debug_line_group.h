// DebugLineGroup: a line source that shows the lines of several child line
// sources as one numbered list, children in the order of their identity.
// The group does not own its children: destroying or clearing it leaves
// them alive, and a child must be taken out (Clear) before it goes.
// Lines past the end belong to the last child; an empty group answers empty
// text, no action and a zero query. No locks: the drawing thread only.
#pragma once

#include <cstdint>

#include "src/core/containers/tree_map.h"
#include "src/core/diagnostics/debug_line_source.h"
#include "src/core/text/string.h"

class DebugLineGroup : public DebugLineSource {
 public:
  DebugLineGroup(const oStringA& firstString, const oStringA& label);
  ~DebugLineGroup() override;

  void GetTypeId(int32_t& out) const override;
  oStringA GetFirstString() const override { return firstString_; }
  oStringA GetLabel() const override { return label_; }
  uint32_t GetLineCount() override;
  // The child's label and its line joined by " : " (only the non-empty one
  // when either is empty).
  void GetLineText(oStringA& out, uint32_t line) override;
  void OnLineAction(uint32_t line, void* argument) override;
  void ForwardA() override;
  void ForwardB() override;
  void QueryLine(uint32_t line, void*& outObject, uint32_t& outIndex) override;

  // Adds the child (an existing one keeps its place); its offset is cleared.
  void AddChild(DebugLineSource* child);
  // Forgets every child and the current child.
  void Clear();
  void SetCurrentChild(DebugLineSource* child) { current_ = child; }

  // Recomputes each child's first line index; answers the total.
  uint32_t UpdateLineOffsets();
  // The child that shows the line (the last one whose first line is not
  // above it); null for an empty group.
  DebugLineSource* FindChildForLine(uint32_t line);
  uint32_t ChildCount() const { return children_.Count(); }

  static int32_t TypeIdOfClass();

 private:
  using ChildTree = oTreeMap<DebugLineSource*, uint32_t>;
  // The child for the line and its local index; false when none.
  bool Locate(uint32_t line, DebugLineSource*& child, uint32_t& local);

  oStringA firstString_;
  oStringA label_;
  ChildTree children_;
  uint32_t total_ = 0;
  DebugLineSource* current_ = nullptr;
};
