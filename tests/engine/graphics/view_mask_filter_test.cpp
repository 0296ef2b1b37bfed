// The view mask filter: its accept and enabled tests against the
// renderer's active view bits, and the region and display object its kind
// takes from a display description.
#include "engine/graphics/view_mask_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/modelparts/display_description.h"

namespace view_mask_filter_test {
namespace {

// The count starts at 1 for the test's own reference. Release deletes nothing, because the object
// is a member of Source and its count is read after the filter has gone.
struct Counted final : ViewMaskCounted {
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  int refs = 1;
};

struct Source final : ViewMaskFilterSource {
  ViewMaskCounted* CurrentResource(uint32_t* index) override {
    *index = 7;
    // The index has already been written as 7 when null is returned, so a caller must go by the
    // pointer and not the index.
    if (resource.refs <= 0) return nullptr;
    resource.AddRef();
    return &resource;
  }
  ViewMaskCounted* CreateDisplayObject(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) override {
    // The list stays empty if no display object is asked for, which the tests use to tell the two
    // outcomes apart.
    arguments = {a, b, c, d, e, f};
    display.AddRef();
    return &display;
  }
  Counted resource, display;
  std::vector<int32_t> arguments;
};

TEST(ViewMaskFilterTest, AcceptAndEnabledCompareTheRenderersActiveBitsWithTheFiltersOwn) {
  Source source;
  ViewMaskFilterRenderer renderer(&source);
  renderer.activeViewBits = 0x3;
  ViewMaskFilter* filter = renderer.CreateViewMaskFilter(0, DisplayDescription{});
  struct Case {
    const char* what;
    uint32_t viewBits, viewMask;
    bool accepted, enabled;
  };
  // Only mask bits that are also active count: 0x4 shares nothing with 0x3 and is accepted even by
  // a filter without bits. Mask 0x1 is active but missing from 0x2, so it is rejected, while the
  // filter stays enabled because 0x2 is itself an active bit.
  const Case cases[] = {
      {"no bit in common with the active bits", 0x0, 0x4, true, false},
      {"a shared active bit the filter holds", 0x2, 0x2, true, true},
      {"a shared active bit the filter lacks", 0x2, 0x1, false, true},
      {"cleared view bits", 0x0, 0x1, false, false},
      {"all view bits", ViewMaskFilter::kAllViews, 0x3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    filter->viewBits = c.viewBits;
    EXPECT_EQ(filter->Accept(c.viewMask), c.accepted);
    EXPECT_EQ(filter->IsEnabled(), c.enabled);
  }
}

TEST(ViewMaskFilterTest, EachKindTakesItsRegionOnlyWhenTheDescriptionHasIt) {
  DisplayDescription description;
  description.firstRegion[0] = 1, description.firstRegion[1] = 2, description.firstRegion[2] = 3;
  description.firstRegion[3] = 4;
  description.secondRegion[0] = 5, description.secondRegion[1] = 6, description.secondRegion[2] = 7;
  description.secondRegion[3] = 8;
  struct Case {
    const char* what;
    int32_t kind;
    uint32_t firstWord, secondFlag;
    std::vector<int32_t> region, arguments;
  };
  // The display object gets the region's second, fourth, first and third values between two zeros,
  // so {1, 2, 3, 4} arrives as 0, 2, 4, 1, 3, 0. Each "without" row sets the other kind's field,
  // which must have no effect.
  const Case cases[] = {
      {"kind 0 with a first word", 0, 1, 0, {1, 2, 3, 4}, {0, 2, 4, 1, 3, 0}},
      {"kind 0 without", 0, 0, 1, {0, 0, 0, 0}, {}},
      {"kind 1 with the second flag", 1, 0, 1, {5, 6, 7, 8}, {0, 6, 8, 5, 7, 0}},
      {"kind 1 without", 1, 1, 0, {0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source source;
    description.firstWord = c.firstWord;
    description.secondFlag = c.secondFlag;
    {
      // The inner scope destroys the renderer, and its filter with it, before the counts are read
      // below.
      ViewMaskFilterRenderer renderer(&source);
      ViewMaskFilter* filter = renderer.CreateViewMaskFilter(c.kind, description);
      ASSERT_EQ(renderer.Filters().size(), 1u);
      EXPECT_EQ(filter->GetKind(), c.kind);
      EXPECT_EQ(std::vector<int32_t>(filter->Region(), filter->Region() + 4), c.region);
      EXPECT_EQ(source.arguments, c.arguments);
      EXPECT_EQ(filter->DisplayObject() != nullptr, !c.arguments.empty());
      EXPECT_EQ(filter->Resource(), &source.resource);
      EXPECT_EQ(filter->ResourceIndex(), 7u);
      // One reference is the test's own, the other was added by CurrentResource and is held by the
      // filter.
      EXPECT_EQ(source.resource.refs, 2);
    }
    EXPECT_EQ(source.resource.refs, 1) << "the filter's references go with it";
    // This holds for both outcomes: the count went to 2 and back, or no display object was made
    // and it never moved.
    EXPECT_EQ(source.display.refs, 1);
  }
  // No live resource: the index stays 0.
  Source dead;
  dead.resource.refs = 0;
  // Declared after its source, the renderer is destroyed first, while the objects its filter
  // releases still exist.
  ViewMaskFilterRenderer renderer(&dead);
  EXPECT_EQ(renderer.CreateViewMaskFilter(0, description)->ResourceIndex(), 0u);
}

}  // namespace
}  // namespace view_mask_filter_test
