#include "src/core/diagnostics/debug_line_group.h"

#include "src/core/serialisation/type_id.h"

DebugLineGroup::DebugLineGroup(const oStringA& firstString, const oStringA& label)
    : firstString_(firstString), label_(label) {}

DebugLineGroup::~DebugLineGroup() { children_.DeleteAll(); }

int32_t DebugLineGroup::TypeIdOfClass() {
  static const int32_t id = gClassTypeIdFamily.Next();
  return id;
}

void DebugLineGroup::GetTypeId(int32_t& out) const { out = TypeIdOfClass(); }

void DebugLineGroup::AddChild(DebugLineSource* child) {
  if (child == nullptr) return;
  ChildTree::InsertResult result = children_.Insert(child, 0);
  if (result.node != nullptr) result.node->value = 0;
}

void DebugLineGroup::Clear() {
  current_ = nullptr;
  children_.DeleteAll();
  total_ = 0;
}

uint32_t DebugLineGroup::UpdateLineOffsets() {
  uint32_t sum = 0;
  for (oTreeLink* link = children_.Begin(); link != children_.End(); link = children_.Next(link)) {
    ChildTree::Node* node = ChildTree::AsNode(link);
    node->value = sum;
    sum += node->key->GetLineCount();
  }
  total_ = sum;
  return sum;
}

uint32_t DebugLineGroup::GetLineCount() {
  uint32_t sum = 0;
  for (oTreeLink* link = children_.Begin(); link != children_.End(); link = children_.Next(link)) {
    sum += ChildTree::AsNode(link)->key->GetLineCount();
  }
  return sum;
}

DebugLineSource* DebugLineGroup::FindChildForLine(uint32_t line) {
  UpdateLineOffsets();
  DebugLineSource* found = nullptr;
  for (oTreeLink* link = children_.Begin(); link != children_.End(); link = children_.Next(link)) {
    ChildTree::Node* node = ChildTree::AsNode(link);
    if (node->value <= line) found = node->key;
  }
  return found;
}

bool DebugLineGroup::Locate(uint32_t line, DebugLineSource*& child, uint32_t& local) {
  child = FindChildForLine(line);
  if (child == nullptr) return false;
  ChildTree::Node* node = children_.Find(child);
  if (node == nullptr) return false;
  local = line - node->value;
  return true;
}

void DebugLineGroup::GetLineText(oStringA& out, uint32_t line) {
  DebugLineSource* child = nullptr;
  uint32_t local = 0;
  if (!Locate(line, child, local)) {
    out = oStringA();
    return;
  }
  const oStringA label = child->GetLabel();
  oStringA text;
  child->GetLineText(text, local);
  if (!label.IsEmpty() && !text.IsEmpty()) {
    out = label.PlusCString(" : ") + text;
  } else {
    out = label + text;
  }
}

void DebugLineGroup::OnLineAction(uint32_t line, void* argument) {
  DebugLineSource* child = nullptr;
  uint32_t local = 0;
  if (Locate(line, child, local)) child->OnLineAction(local, argument);
}

void DebugLineGroup::QueryLine(uint32_t line, void*& outObject, uint32_t& outIndex) {
  DebugLineSource* child = nullptr;
  uint32_t local = 0;
  if (Locate(line, child, local)) {
    child->QueryLine(local, outObject, outIndex);
    return;
  }
  outObject = nullptr;
  outIndex = 0;
}

void DebugLineGroup::ForwardA() {
  if (current_ != nullptr) current_->ForwardA();
}

void DebugLineGroup::ForwardB() {
  if (current_ != nullptr) current_->ForwardB();
}
