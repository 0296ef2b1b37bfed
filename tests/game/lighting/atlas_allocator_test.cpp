#include "game/lighting/atlas_allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Rect {
  float x0, y0, x1, y1;
};

void ExpectPlacedAt(const AtlasRequest& request, const Rect& at) {
  ASSERT_TRUE(request.placed);
  EXPECT_FLOAT_EQ(request.x0, at.x0);
  EXPECT_FLOAT_EQ(request.y0, at.y0);
  EXPECT_FLOAT_EQ(request.x1, at.x1);
  EXPECT_FLOAT_EQ(request.y1, at.y1);
}

}  // namespace

// Requests packed one Pack at a time into the 2048 x 2048 target: where
// each lands (or that it finds no room).
TEST(AtlasAllocatorTest, RequestsLandInTheFirstFreeLeafThatHoldsThem) {
  struct Size {
    uint32_t width, height;
    bool fits;
    Rect at;
  };
  struct Row {
    const char* what;
    std::vector<Size> sizes;
  };
  const Row rows[] = {
      {"the whole target fills the root; nothing fits after it", {{2048, 2048, true, {0, 0, 1, 1}}, {1, 1, false, {}}}},
      {"a half splits the root across its width; a quarter splits the right half across its height",
       {{1024, 2048, true, {0, 0, 0.5f, 1}},
        {1024, 1024, true, {0.5f, 0, 1, 0.5f}},
        {1024, 1024, true, {0.5f, 0.5f, 1, 1}},
        {1024, 1024, false, {}}}},
      {"a wide strip splits across the height",
       {{2048, 512, true, {0, 0, 1, 0.25f}}, {512, 512, true, {0, 0.25f, 0.25f, 0.5f}}}},
      {"larger than the target", {{2049, 16, false, {}}, {2048, 16, true, {0, 0, 1, 16.0f / 2048}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AtlasAllocator atlas;
    std::vector<AtlasRequest> requests(row.sizes.size());
    for (size_t i = 0; i < row.sizes.size(); ++i) {
      SCOPED_TRACE(i);
      requests[i].width = row.sizes[i].width;
      requests[i].height = row.sizes[i].height;
      AtlasRequest* one = &requests[i];
      EXPECT_EQ(atlas.Pack(&one, 1), row.sizes[i].fits);
      if (row.sizes[i].fits) {
        ExpectPlacedAt(requests[i], row.sizes[i].at);
        EXPECT_EQ(atlas.NodeOf(one)->request, one);
      } else {
        EXPECT_FALSE(requests[i].placed);
        EXPECT_EQ(atlas.NodeOf(one), nullptr);
      }
    }
  }
}

TEST(AtlasAllocatorTest, TheWholeTargetTakesTheRootWithoutASplit) {
  AtlasAllocator atlas;
  AtlasRequest whole{2048, 2048};
  AtlasRequest* one = &whole;
  ASSERT_TRUE(atlas.Pack(&one, 1));
  EXPECT_TRUE(atlas.Root().IsLeaf());
  EXPECT_EQ(atlas.Root().request, &whole);
  // Packed again it is not placed a second time.
  EXPECT_TRUE(atlas.Pack(&one, 1));
  EXPECT_EQ(atlas.PlacedCount(), 1u);
}

// The two halves of a split go back into one free root once both are
// released, up through every level; with one still there the other's leaf
// stays free for the next request of its size.
TEST(AtlasAllocatorTest, ReleasingSiblingsMergesThemBackUpTheTree) {
  AtlasAllocator atlas;
  AtlasRequest left{1024, 2048};
  AtlasRequest top{1024, 1024};
  AtlasRequest bottom{1024, 1024};
  AtlasRequest* all[] = {&left, &top, &bottom};
  ASSERT_TRUE(atlas.Pack(all, 3));
  const AtlasNode& root = atlas.Root();
  ASSERT_FALSE(root.IsLeaf());
  ASSERT_FALSE(root.second->IsLeaf());

  AtlasRequest* first[] = {&top};
  atlas.Release(first, 1);
  EXPECT_FALSE(top.placed);
  EXPECT_FALSE(root.second->IsLeaf()) << "the bottom quarter still holds its sibling apart";
  AtlasRequest again{1024, 1024};
  AtlasRequest* reuse = &again;
  ASSERT_TRUE(atlas.Pack(&reuse, 1));
  ExpectPlacedAt(again, {0.5f, 0, 1, 0.5f});

  AtlasRequest* rest[] = {&again, &bottom, &left, &top};  // top twice: ignored
  atlas.Release(rest, 4);
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(root.request, nullptr);
  EXPECT_EQ(atlas.PlacedCount(), 0u);
  AtlasRequest whole{2048, 2048};
  AtlasRequest* one = &whole;
  EXPECT_TRUE(atlas.Pack(&one, 1));
  ExpectPlacedAt(whole, {0, 0, 1, 1});
}

// A request without room stays unplaced; the next Pack tries it again and
// places it once room is free, leaving the placed ones where they are.
TEST(AtlasAllocatorTest, ARequestWithoutRoomIsTriedAgainByTheNextPack) {
  AtlasAllocator atlas;
  AtlasRequest big{2048, 1536};
  AtlasRequest waiting{1024, 1024};
  AtlasRequest* both[] = {&big, &waiting};
  EXPECT_FALSE(atlas.Pack(both, 2));
  EXPECT_TRUE(big.placed);
  EXPECT_FALSE(waiting.placed);
  EXPECT_FALSE(atlas.Pack(both, 2));
  EXPECT_FALSE(waiting.placed);

  AtlasRequest* gone = &big;
  atlas.Release(&gone, 1);
  EXPECT_TRUE(atlas.Root().IsLeaf());
  // Now the waiting one goes first and the big one waits in its turn.
  AtlasRequest* swapped[] = {&waiting, &big};
  EXPECT_FALSE(atlas.Pack(swapped, 2));
  ExpectPlacedAt(waiting, {0, 0, 0.5f, 0.5f});
  EXPECT_FALSE(big.placed);
  atlas.Release(&swapped[0], 1);
  EXPECT_TRUE(atlas.Pack(swapped + 1, 1));
  ExpectPlacedAt(big, {0, 0, 1, 0.75f});
}
