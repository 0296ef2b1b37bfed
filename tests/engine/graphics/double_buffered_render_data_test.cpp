/*
 * Exercises a pair of vertex and index buffer sets in which the back set is mapped for a producer
 * while the front set holds what was last published. The producer writes through the mapped
 * pointers, records its counts and sets pending; a swap, run by hand or through a subscriber hub,
 * then unmaps the back set, exchanges the two and maps the new back set. The tests follow that
 * cycle along with the byte counters, the cutting of counts that are too large, and the cases
 * where no buffer exists. The fixture's counter baselines and captured log lines are what the
 * results are measured against.
 */
#include "engine/graphics/double_buffered_render_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

class RenderDataTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    SetGraphicsLogObserver(
        [](const oStringA& text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text.Text()); },
        &lines);
    // The byte counters are static and shared by all instances, so the tests compare against their
    // values at the start, not against zero.
    vertexBytes = DoubleBufferedRenderData::VertexBufferBytes();
    indexBytes = DoubleBufferedRenderData::IndexBufferBytes();
    cpuBytes = DoubleBufferedRenderData::CpuCopyBytes();
  }
  void TearDown() override {
    ReleasePositionDeclaration();
    // The observer holds the address of this fixture's lines, so it has to be removed before the
    // fixture goes away.
    SetGraphicsLogObserver(nullptr, nullptr);
    DrawTest::TearDown();
  }
  // Room for 6 vertices and 9 indices, declaration slot 0 and user value 7; the expected numbers
  // in the tests follow from these. Without a hub nothing triggers the swap, and the test calls
  // SwapIfPending itself.
  std::unique_ptr<DoubleBufferedRenderData> Make(bool cpuCopies, SubscriberHub* hub = nullptr) {
    return std::make_unique<DoubleBufferedRenderData>(device, &owner, 0, 7, cpuCopies, 6, 9, hub);
  }

  int owner = 0;
  uint32_t vertexBytes = 0, indexBytes = 0, cpuBytes = 0;
  std::vector<std::string> lines;
};

TEST_F(RenderDataTest, CreatedMappedAndCountedAndTheCountersReturnAfterDestruction) {
  ASSERT_TRUE(CreatePositionDeclaration(device));
  {
    auto data = Make(true);
    // Two sets of 6 vertices at 12 bytes are 144 bytes, and two of 9 indices at 2 bytes are 36.
    // The CPU copies double one set's 72 + 18, giving 180.
    EXPECT_EQ(DoubleBufferedRenderData::VertexBufferBytes(), vertexBytes + 2 * 12 * 6);
    EXPECT_EQ(DoubleBufferedRenderData::IndexBufferBytes(), indexBytes + 2 * 2 * 9);
    EXPECT_EQ(DoubleBufferedRenderData::CpuCopyBytes(), cpuBytes + 2 * (12 * 6 + 2 * 9));
    EXPECT_NE(data->mappedVertices, nullptr);
    EXPECT_NE(data->mappedIndices, nullptr);
    EXPECT_EQ(data->mappedVertexCapacity, 6u);
    EXPECT_EQ(data->mappedIndexCapacity, 9u);
    EXPECT_EQ(data->Back()->vertexMapped, 1);
    EXPECT_EQ(data->Back()->indexMapped, 1);
    EXPECT_EQ(data->Front()->vertexMapped, 0);
    EXPECT_EQ(data->Back()->vertexBuffer->Usage(), DoubleBufferedRenderData::kVertexUsage);
    EXPECT_EQ(data->Back()->indexBuffer->Usage(), DoubleBufferedRenderData::kIndexUsage);
    EXPECT_EQ(data->Owner(), &owner);
    EXPECT_EQ(data->UserValue(), 7u);
  }
  EXPECT_EQ(DoubleBufferedRenderData::VertexBufferBytes(), vertexBytes);
  EXPECT_EQ(DoubleBufferedRenderData::IndexBufferBytes(), indexBytes);
  EXPECT_EQ(DoubleBufferedRenderData::CpuCopyBytes(), cpuBytes);
}

TEST_F(RenderDataTest, TheSwapHubPublishesPendingDataOnceAndNothingWithout) {
  ASSERT_TRUE(CreatePositionDeclaration(device));
  // Declared before the data so that it outlives it, because the data unsubscribes from the hub
  // when destroyed.
  SubscriberHub hub;
  auto data = Make(true, &hub);
  // Both pointers are kept from before the swap, since Front and Back change their meaning once it
  // has run.
  MeshBufferSet* front = data->Front();
  MeshBufferSet* back = data->Back();
  uint8_t* mapped = data->mappedVertices;

  hub.Run(nullptr);  // nothing pending
  hub.Run(nullptr);
  EXPECT_EQ(data->Front(), front);
  EXPECT_EQ(data->Back(), back);
  EXPECT_EQ(data->mappedVertices, mapped);

  data->vertexCursor = 2;
  data->verticesWritten = 2;
  data->indicesWritten = 3;
  data->pending = 1;
  hub.Run(nullptr);
  EXPECT_EQ(data->pending, 0);
  EXPECT_EQ(data->Front(), back);
  EXPECT_EQ(data->Back(), front);
  EXPECT_EQ(back->verticesWritten, 2u);
  EXPECT_EQ(back->indicesWritten, 3u);
  EXPECT_EQ(back->vertexMapped, 0);
  EXPECT_FALSE(back->vertexBuffer->IsLocked());
  EXPECT_EQ(back->cpuVertices, nullptr);  // freed when first published
  // Only the published set has given up its copy, so 90 of the 180 bytes remain, those of the
  // other set.
  EXPECT_EQ(DoubleBufferedRenderData::CpuCopyBytes(), cpuBytes + (12 * 6 + 2 * 9));
  EXPECT_TRUE(front->vertexBuffer->IsLocked());
  EXPECT_EQ(data->vertexCursor, 0u);
  EXPECT_NE(data->mappedVertices, nullptr);

  data.reset();  // unsubscribes: the hub runs without it
  hub.Run(nullptr);
}

TEST_F(RenderDataTest, WrittenCountsAboveTheCapacitiesAreCutAndReportedOnce) {
  ASSERT_TRUE(CreatePositionDeclaration(device));
  auto data = Make(false);
  // The sets change places each round, so two rounds publish each of them once with counts over
  // the room: 40 against 6 and 10 against 9.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    MeshBufferSet* publishing = data->Back();
    data->verticesWritten = 40;
    data->indicesWritten = 10;
    data->pending = 1;
    // The cut makes the call return false, yet the set is still published with the counts limited
    // to its room.
    EXPECT_FALSE(data->SwapIfPending());
    EXPECT_EQ(publishing->verticesWritten, 6u);
    EXPECT_EQ(publishing->indicesWritten, 9u);
  }
  // Each overrun is counted, but only the first one writes a log line.
  EXPECT_EQ(data->OverrunReports(), 2u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Double-buffered render data: 40 vertices and 10 indices written into room for 6 and 9; cut to the room");
}

TEST_F(RenderDataTest, WithoutADeclarationNothingIsMappedAndTheProducerSeesNull) {
  auto data = Make(false);  // slot 0 of the table is empty
  EXPECT_EQ(data->Back()->vertexBuffer, nullptr);
  EXPECT_EQ(data->mappedVertices, nullptr);
  EXPECT_EQ(data->mappedIndices, nullptr);
  EXPECT_EQ(data->Back()->indexMapped, 0);
  data->pending = 1;
  EXPECT_FALSE(data->SwapIfPending());
  EXPECT_EQ(data->mappedVertices, nullptr);
}

TEST_F(RenderDataTest, DestroyingWithAMappedBackSetUnmapsItFirst) {
  ASSERT_TRUE(CreatePositionDeclaration(device));
  auto data = Make(false);
  o3dVertexBuffer* buffer = data->Back()->vertexBuffer;
  // The extra reference keeps the buffer alive after the data is destroyed, so that its lock state
  // can still be read.
  buffer->AddRef();
  ASSERT_TRUE(buffer->IsLocked());
  data.reset();
  EXPECT_FALSE(buffer->IsLocked());
  buffer->Release();
}

TEST_F(RenderDataTest, CpuCopyOfTooManyVerticesFailsLikeAnAllocation) {
  ASSERT_TRUE(CreatePositionDeclaration(device));
  MeshBufferSet set(nullptr, 0, MeshBufferSet::kMaxCpuVertices + 1, 4, true, false);
  EXPECT_EQ(set.cpuVertices, nullptr);
  // The vertex limit fails the vertex copy alone; the index copy of the same set is still
  // allocated.
  EXPECT_NE(set.cpuIndices, nullptr);
  EXPECT_EQ(set.vertexBuffer, nullptr);  // no device
}

}  // namespace
