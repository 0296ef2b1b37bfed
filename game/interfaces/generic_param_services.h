// The services of the generic parameter components that other game code
// finds through an object's interfaces (self, ancestors, then the global
// registry): the name suffix, the development presets, the kill-when-
// unreferenced count, the LOD group tables, the statistics table and the
// tag list. Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/graphics/lod_group_desc.h"
#include "engine/objects/generic_param_table.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class INameSuffix {
 public:
  static constexpr const char* kInterfaceName = "INameSuffix";
  // The suffix text (null for none).
  virtual const char* GetSuffix() const = 0;

 protected:
  ~INameSuffix() = default;
};

class IDevelopmentPresets {
 public:
  static constexpr const char* kInterfaceName = "IDevelopmentPresets";
  // The "SkippableIndent" setting of the current preset.
  virtual bool GetSkippableIndent() const = 0;
  virtual bool SaveAsCustom() = 0;

 protected:
  ~IDevelopmentPresets() = default;
};

// Counted: the object is killed when the last reference is dropped.
class IKillWhenUnreferenced {
 public:
  static constexpr const char* kInterfaceName = "IKillWhenUnreferenced";
  virtual void AddReference() = 0;
  virtual void ReleaseReference() = 0;
  virtual void KillOwner() = 0;

 protected:
  ~IKillWhenUnreferenced() = default;
};

class ILODGroupSet {
 public:
  static constexpr const char* kInterfaceName = "ILODGroupSet";
  // The table for an object of the radius in the named group (see
  // LODGroupSetComponent); null when none answers.
  virtual const LODTable* FindLODTable(const oSymbol& group, float radius, bool strict) const = 0;
  // Calls visit(group name, radius, table) for every table of every group.
  virtual void VisitGroups(const std::function<void(const char*, float, const LODTable&)>& visit) const = 0;

 protected:
  ~ILODGroupSet() = default;
};

class IStatsParams {
 public:
  static constexpr const char* kInterfaceName = "IStatsParams";
  virtual void SetFirstText(const oStringA& text) = 0;
  virtual void SetSecondText(const oStringA& text) = 0;
  virtual bool IsReady() const = 0;
  virtual GenericParamTable& Table() = 0;

 protected:
  ~IStatsParams() = default;
};

class ITagList {
 public:
  static constexpr const char* kInterfaceName = "ITagList";
  virtual void AddTag(const oSymbol& tag) = 0;
  virtual bool HasTag(const oSymbol& tag) const = 0;
  virtual void GetTags(std::vector<oSymbol>& out) const = 0;

 protected:
  ~ITagList() = default;
};
