/*
 * Builds filters from display descriptions and tests view masks against them. The renderer owns
 * its filters, and each filter reads the renderer's active view bits at every test, so a change
 * there takes effect without another Setup.
 */
#include "engine/graphics/view_mask_filter.h"

#include "engine/modelparts/display_description.h"

ViewMaskFilter::~ViewMaskFilter() {
  if (display_ != nullptr) display_->Release();
  display_ = nullptr;
  if (resource_ != nullptr) resource_->Release();
  resource_ = nullptr;
}

void ViewMaskFilter::Setup(ViewMaskFilterSource* source, const DisplayDescription& description) {
  if (source == nullptr) return;
  uint32_t index = 0;
  ViewMaskCounted* resource = source->CurrentResource(&index);
  if (resource_ != nullptr) resource_->Release();
  resource_ = resource;
  // The index is kept only with a resource, so it reads 0 when the source gives none.
  resourceIndex_ = resource_ != nullptr ? index : 0;
  const int32_t* region = nullptr;
  if (kind_ == 0 && description.firstWord != 0) region = description.firstRegion;
  if (kind_ == 1 && description.secondFlag != 0) region = description.secondRegion;
  if (region == nullptr) return;
  for (int i = 0; i < 4; ++i) region_[i] = region[i];
  ViewMaskCounted* display = source->CreateDisplayObject(0, region_[1], region_[3], region_[0], region_[2], 0);
  if (display_ != nullptr) display_->Release();
  display_ = display;
}

bool ViewMaskFilter::Accept(uint32_t viewMask) const {
  const uint32_t active = renderer_ != nullptr ? renderer_->activeViewBits : 0;
  const uint32_t b = viewMask & active;
  // With active bits 0011, a view mask of 0110 leaves 0010: a filter holding only 0001 rejects it,
  // while a mask of 0100 leaves nothing and is accepted.
  return b == 0 || (b & viewBits) != 0;
}

bool ViewMaskFilter::IsEnabled() const {
  const uint32_t active = renderer_ != nullptr ? renderer_->activeViewBits : 0;
  return (active & viewBits) != 0;
}

ViewMaskFilter* ViewMaskFilterRenderer::CreateViewMaskFilter(int32_t kind, const DisplayDescription& description) {
  auto filter = std::make_unique<ViewMaskFilter>(this, kind);
  filter->Setup(source_, description);
  filters_.push_back(std::move(filter));
  // The returned pointer is borrowed; it stays valid when the vector grows, since only the owning
  // pointers move.
  return filters_.back().get();
}
