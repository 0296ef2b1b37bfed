// ArenaRecordFinder: the first record of one resource type among the
// resources a data unit delivers (given a name, the first of that name, its
// ":<tag>" qualifier aside), with the loaded file whose blocks bound it and
// the record's arena offset, ready for an ArenaItemChecker.
#pragma once

#include <cstdint>

#include "engine/objects/prototype_item.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/string.h"

class ArenaRecordFinder final : public ResourceVisitor {
 public:
  // Neither text is copied: both outlive the finder.
  explicit ArenaRecordFinder(const char* typeName, const char* name = nullptr) : typeName_(typeName), name_(name) {}

  void VisitFile(ResourceLoadInfo* file) override;
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override;

  // Null until a record is found.
  const ResourceLoadInfo* Found() const { return found_; }
  uint32_t Offset() const { return offset_; }
  // The record's resource name as delivered.
  const oStringA& Name() const { return foundName_; }
  // The checker over the found record's file (Found() must be set).
  ArenaItemChecker Checker() const { return ArenaItemChecker(&FindLoadedBlock, found_); }

 private:
  const char* typeName_;
  const char* name_;
  ResourceLoadInfo* file_ = nullptr;
  const ResourceLoadInfo* found_ = nullptr;
  uint32_t offset_ = 0;
  oStringA foundName_;
};
