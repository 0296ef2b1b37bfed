// RenderFeature: one named quality feature of the render feature set with
// its list of levels (read from the feature's element of the graphics
// configuration) and the current level. SetLevel selects a level and
// applies it: a level past the last selects the last (below 0: the first);
// a feature without levels keeps everything as it is. Composite features
// ("Environment", "FX") hold items {feature, level} per level and set them
// only when their own level changes; an index past their levels changes
// nothing.
//
// RunLoop thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/feature_levels.h"
#include "src/core/text/string.h"

class XmlElement;

class RenderFeature {
 public:
  explicit RenderFeature(const char* name) : name_(name) {}
  virtual ~RenderFeature() = default;
  RenderFeature(const RenderFeature&) = delete;
  RenderFeature& operator=(const RenderFeature&) = delete;

  oStringA Name() const { return oStringA(name_); }
  const char* NameText() const { return name_; }
  virtual uint32_t GetLevelCount() const = 0;
  // The level's LocalisationName (empty for none, or past the levels).
  virtual oStringA GetLevelName(uint32_t level) const = 0;
  int32_t GetLevel() const { return level_; }
  virtual void SetLevel(int32_t level) = 0;
  // The last level's index (0 without levels).
  uint32_t LastLevel() const { return GetLevelCount() == 0 ? 0 : GetLevelCount() - 1; }

 protected:
  int32_t level_ = 0;

 private:
  const char* name_;
};

template <class Level>
class LevelFeature : public RenderFeature {
 public:
  using RenderFeature::RenderFeature;

  uint32_t GetLevelCount() const override { return static_cast<uint32_t>(levels_.size()); }
  oStringA GetLevelName(uint32_t level) const override {
    return level < levels_.size() ? levels_[level].name : oStringA();
  }
  void SetLevel(int32_t level) override {
    if (levels_.empty()) return;
    const int32_t last = static_cast<int32_t>(levels_.size()) - 1;
    const uint32_t index = static_cast<uint32_t>(level < 0 ? 0 : (level > last ? last : level));
    Apply(index, levels_[index]);
  }
  // Empties the levels and reads one per child element.
  void ReadLevels(const XmlElement* element) { ReadFeatureLevels(element, levels_); }
  const std::vector<Level>& Levels() const { return levels_; }
  std::vector<Level>& MutableLevels() { return levels_; }
  // The current level's record (null without levels).
  const Level* Current() const {
    return level_ >= 0 && static_cast<size_t>(level_) < levels_.size() ? &levels_[level_] : nullptr;
  }

 protected:
  // Stores the index; features with a target apply the record too.
  virtual void Apply(uint32_t index, const Level& level) {
    (void)level;
    level_ = static_cast<int32_t>(index);
  }

 private:
  std::vector<Level> levels_;
};

// "Environment" and "FX".
class CompositeRenderFeature final : public RenderFeature {
 public:
  struct Item {
    RenderFeature* feature;
    uint32_t level;
  };
  struct Level {
    oStringA name;
    std::vector<Item> items;
  };

  using RenderFeature::RenderFeature;
  uint32_t GetLevelCount() const override { return static_cast<uint32_t>(levels_.size()); }
  oStringA GetLevelName(uint32_t level) const override {
    return level < levels_.size() ? levels_[level].name : oStringA();
  }
  void SetLevel(int32_t level) override;
  std::vector<Level>& MutableLevels() { return levels_; }
  const std::vector<Level>& Levels() const { return levels_; }

 private:
  std::vector<Level> levels_;
};
