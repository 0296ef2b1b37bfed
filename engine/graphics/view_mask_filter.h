// ViewMaskFilter: decides for a model part with display descriptions in
// which views it is drawn. The second-format model renderer makes one
// filter per description (kind 0 for the first, kind 1 for the second):
// the filter holds the renderer's current resource, a display object over
// the region its kind selects, a transform and a mask of view bits (all
// set at first). A view mask with no bit among the renderer's active view
// bits is always accepted; one that shares bits with them is accepted when
// those bits meet the filter's own.
//
// Threads: the thread that sets up and draws the renderer's models. Bad
// input: a description without the region its kind asks for leaves the
// region zero and makes no display object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/maths/matrix.h"

struct DisplayDescription;

// A counted object of the renderer's source (a resource or a display
// object).
class ViewMaskCounted {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  ~ViewMaskCounted() = default;
};

// Where the renderer's resource and display objects come from.
class ViewMaskFilterSource {
 public:
  // The current resource (a reference for the caller, or null) and its
  // index.
  virtual ViewMaskCounted* CurrentResource(uint32_t* index) = 0;
  // A display object (a reference for the caller, or null).
  virtual ViewMaskCounted* CreateDisplayObject(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) = 0;

 protected:
  ~ViewMaskFilterSource() = default;
};

class ViewMaskFilterRenderer;

class ViewMaskFilter {
 public:
  static constexpr uint32_t kAllViews = 0xFFFFFFFFu;

  ViewMaskFilter(ViewMaskFilterRenderer* renderer, int32_t kind) : kind_(kind), renderer_(renderer) {}
  // Releases the display object, then the resource.
  ~ViewMaskFilter();
  ViewMaskFilter(const ViewMaskFilter&) = delete;
  ViewMaskFilter& operator=(const ViewMaskFilter&) = delete;

  void Setup(ViewMaskFilterSource* source, const DisplayDescription& description);
  bool Accept(uint32_t viewMask) const;
  bool IsEnabled() const;
  void SetTransform(const oMatrix44& transform) { transform_ = transform; }
  int32_t GetKind() const { return kind_; }

  uint32_t viewBits = kAllViews;
  const int32_t* Region() const { return region_; }
  ViewMaskCounted* Resource() const { return resource_; }
  uint32_t ResourceIndex() const { return resourceIndex_; }
  ViewMaskCounted* DisplayObject() const { return display_; }
  const oMatrix44& Transform() const { return transform_; }

 private:
  int32_t kind_;
  ViewMaskCounted* resource_ = nullptr;
  uint32_t resourceIndex_ = 0;
  ViewMaskCounted* display_ = nullptr;
  int32_t region_[4] = {0, 0, 0, 0};
  ViewMaskFilterRenderer* renderer_;
  oMatrix44 transform_ = oMatrix44::Identity();
};

// The renderer's side: its active view bits (1 at first), its filter list
// and its source.
class ViewMaskFilterRenderer {
 public:
  explicit ViewMaskFilterRenderer(ViewMaskFilterSource* source) : source_(source) {}

  ViewMaskFilter* CreateViewMaskFilter(int32_t kind, const DisplayDescription& description);

  uint32_t activeViewBits = 1;
  const std::vector<std::unique_ptr<ViewMaskFilter>>& Filters() const { return filters_; }

 private:
  ViewMaskFilterSource* source_;
  std::vector<std::unique_ptr<ViewMaskFilter>> filters_;
};
