/*
 * Links nodes into a tree and answers lookups by walking from a node towards the root until one
 * holds what is asked for. SetParent keeps both ends of a link in step. A node must not be hung
 * below its own descendant, since the walks end only at a match or a null parent.
 */
#include "galaxy/bodyrender/lighting_node.h"

#include "engine/renderer/lighting_record.h"

namespace {

void IdentityLightingTransform(float out[3][4]) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) out[row][column] = row == column ? 1.0f : 0.0f;
  }
}

}  // namespace

LightingNode::LightingNode() { IdentityLightingTransform(transform); }

LightingNode::~LightingNode() {
  while (!children_.IsEmpty()) {
    LightingNode* child = children_.Back();
    // Cleared so that the child, which lives on, holds no link to this node once it is gone.
    child->parent_ = nullptr;
    children_.Remove(child);
  }
  SetParent(this, nullptr);
  if (record_ != nullptr) record_->Release();
}

void LightingNode::SetParent(LightingNode* node, LightingNode* parent) {
  if (node == nullptr || node->parent_ == parent) return;
  if (parent != nullptr) parent->children_.Append(node);
  if (node->parent_ != nullptr) node->parent_->children_.Remove(node);
  node->parent_ = parent;
}

ILightListSource* LightingNode::FindLightSource(const LightingNode* node) {
  for (; node != nullptr; node = node->parent_) {
    if (node->source_ != nullptr) return node->source_;
  }
  return nullptr;
}

LightingRecord* LightingNode::AcquireLightingRecord(const LightingNode* node) {
  for (; node != nullptr; node = node->parent_) {
    if (node->record_ != nullptr) {
      node->record_->AddRef();
      return node->record_;
    }
  }
  return nullptr;
}

void LightingNode::LightingTransform(const LightingNode* node, float out[3][4]) {
  for (; node != nullptr; node = node->parent_) {
    // The record decides, not the transform: a node without a record is passed over even if its
    // transform was set.
    if (node->record_ != nullptr) {
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) out[row][column] = node->transform[row][column];
      }
      return;
    }
  }
  IdentityLightingTransform(out);
}

void LightingNode::SetLightingRecord(LightingRecord* record) {
  // Taken before the release, so setting the record already held cannot drop its last reference in
  // between.
  if (record != nullptr) record->AddRef();
  if (record_ != nullptr) record_->Release();
  record_ = record;
}
