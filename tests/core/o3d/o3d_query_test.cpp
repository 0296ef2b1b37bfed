// Queries: which kinds get a device query, the three answers of ReadResult,
// the occlusion words and the re-creation with the back buffer.
#include "src/core/o3d/o3d_query.h"
#include "o3d_draw_fixture.h"

namespace o3d_test {
namespace {

class QueryTest : public DrawTest {};

TEST_F(QueryTest, OnlyMeasurableKindsGetADeviceQuery) {
  const struct {
    uint32_t kind;
    bool device;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, true}, {5, true}, {9, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // CreateQuery answers an object even for a kind without a device query; such an object can
    // still be begun and ended, but sends nothing.
    o3dQuery* q = Keep(device->CreateQuery(c.kind));
    EXPECT_EQ(q->GetD3D() != nullptr, c.device);
    // The answers are 0 for a finished result, 1 for not ready and 2 for a failure.
    EXPECT_EQ(q->ReadResult(nullptr, 0, true), 2u);  // not issued
    const uint64_t mark = recorder.Mark();
    context->BeginQuery(q);
    context->EndQuery(q);
    EXPECT_TRUE(q->Issued());
    EXPECT_EQ(recorder.Texts(mark).size(), c.device ? 2u : 0u);
    // Only events and occlusion are read back.
    if (c.kind != 0 && c.kind != 1) {
      EXPECT_EQ(q->ReadResult(nullptr, 0, true), 2u);
    }
  }
}

TEST_F(QueryTest, OcclusionAnswersNotReadyThenItsWords) {
  BindSimplePipeline();
  o3dQuery* q = Keep(device->CreateQuery(1));
  // The two reads below use up both "not ready" answers, so the loop after them sees a finished
  // query.
  recorder.SetQueryNotReadyCount(2);
  context->BeginQuery(q);
  context->DrawPrimitive(4, 2, 0);  // six vertices
  context->EndQuery(q);
  const uint32_t unset = 0xEEEEEEEEu;
  uint32_t out[2] = {unset, unset};
  EXPECT_EQ(q->ReadResult(out, 8, false), 1u);
  EXPECT_EQ(q->ReadResult(out, 8, true), 1u);
  struct Read {
    uint32_t size;
    bool written;
  };
  // A buffer under 8 bytes still gets the answer 0 but is left untouched. Size 16 is only claimed:
  // out holds 8 bytes, so writing more than two words would run past it.
  for (const Read& r : {Read{0, false}, Read{4, false}, Read{8, true}, Read{16, true}}) {
    SCOPED_TRACE(r.size);
    out[0] = out[1] = unset;
    EXPECT_EQ(q->ReadResult(out, r.size, true), 0u);
    EXPECT_EQ(out[0], r.written ? 6u : unset);
    EXPECT_EQ(out[1], r.written ? 0u : unset);
  }
  // The last argument of GetData follows ReadResult's third: false gives 1, true gives 0.
  const auto reads = recorder.Texts(0, {sd3d::Call::GetData});
  ASSERT_GE(reads.size(), 2u);
  EXPECT_NE(reads[0].find(", 8, 1)"), std::string::npos) << reads[0];  // do not flush
  EXPECT_NE(reads[1].find(", 8, 0)"), std::string::npos) << reads[1];
  recorder.SetQueryNotReadyCount(0);
}

TEST_F(QueryTest, EventsAndFailedQueries) {
  o3dQuery* event = Keep(device->CreateQuery(0));
  // An event needs no BeginQuery; ending it is enough for a result.
  context->EndQuery(event);
  EXPECT_EQ(event->ReadResult(nullptr, 0, true), 0u);
  // Armed just before the creation it should hit; clearing the reports makes sure that the one
  // found below comes from it.
  recorder.FailNext(sd3d::Call::CreateQuery, 1, sd3d::kErrorInvalidCall);
  Reports().clear();
  o3dQuery* failed = Keep(device->CreateQuery(1));
  EXPECT_EQ(failed->GetD3D(), nullptr);
  EXPECT_FALSE(Reports().empty());
  context->BeginQuery(failed);
  context->EndQuery(failed);
  EXPECT_EQ(failed->ReadResult(nullptr, 0, true), 2u);  // no device query counts as a failure
}

TEST_F(QueryTest, BackBufferRebuildMakesTheDeviceQueriesAgain) {
  o3dQuery* q = Keep(device->CreateQuery(1));
  const uint64_t mark = recorder.Mark();
  windows.sizes[Window()] = {640, 480};
  ASSERT_TRUE(device->ResizeBackBuffer());
  // The o3dQuery stays the same object while its device query is replaced, so a pointer taken from
  // GetD3D before a resize must be fetched again.
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::CreateQuery}).size(), 1u);
  EXPECT_NE(q->GetD3D(), nullptr);
}

}  // namespace
}  // namespace o3d_test
