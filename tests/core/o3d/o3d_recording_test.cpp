// Deferred recording: the bracket on deferred and immediate contexts, the
// first maps of a new list, execution on the immediate context, the thread
// override, and a recorded pass giving what drawing it directly gives.
#include <cstring>
#include <thread>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_command_list.h"
#include "src/core/o3d/o3d_state_block.h"

namespace o3d_test {
namespace {

// Adds a deferred context and a position-only vertex declaration to the draw fixture, and a pass
// that can be run on either kind of context.
class RecordingTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // next line could use a device that was never made.
    if (HasFatalFailure()) return;
    deferred = device->GetDeferredContext(0, true);
    decl = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});
  }
  // Cuts the last argument out of the newest Map text after the mark: a text ending in ",
  // WRITE_DISCARD)" gives "WRITE_DISCARD", since the length leaves out the separator and the
  // closing bracket. Empty when nothing was mapped.
  std::string LastMapType(uint64_t mark) {
    const auto maps = recorder.Texts(mark, {sd3d::Call::Map});
    if (maps.empty()) return "";
    const std::string& t = maps.back();
    return t.substr(t.rfind(", ") + 2, t.size() - t.rfind(", ") - 3);
  }
  o3dSurface* Target() {
    return Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 1, 64, 64, kO3dUsageRenderTarget));
  }

  // One pass: a whole-target clear, a quad clear of the left half, and a
  // triangle of transient vertices and indices.
  void RecordPass(o3dDeviceContext* c, o3dSurface* target, o3dShader* vs, o3dShader* ps) {
    c->SetRenderTarget(0, target);
    c->Clear(0x1, 0xFF204060u, 0.0f, 0);
    // Clear stays inside the viewport, so 32 of the 64 columns turn white and the rest keep the
    // first colour. The null viewport below lifts the limit before the triangle is drawn.
    const o3dViewport half{0, 0, 32, 64, 0.0f, 1.0f};
    c->SetViewport(&half);
    c->Clear(0x1, 0xFFFFFFFFu, 0.0f, 0);
    c->SetViewport(nullptr);
    c->SetVertexShader(vs);
    c->SetPixelShader(ps);
    float* v = static_cast<float*>(c->LockTransientVertices(0, decl, 3));
    // A failed ASSERT here leaves only RecordPass; the calling test goes on with an incomplete
    // pass.
    ASSERT_NE(v, nullptr);
    // Nine floats fill three vertices, as the declaration has one element of three floats.
    for (int i = 0; i < 9; ++i) v[i] = static_cast<float>(i);
    c->UnlockTransientVertices(0);
    uint16_t* idx = static_cast<uint16_t*>(c->LockTransientIndices(o3dFormat_R16u_In16, 3));
    ASSERT_NE(idx, nullptr);
    idx[0] = 0, idx[1] = 1, idx[2] = 2;
    c->UnlockTransientIndices(3);
    c->DrawIndexedPrimitive(4, 1, 0, 3, 0, 0);
  }

  // The block holds references on captured objects, so it goes before the base class takes the
  // device down. This also covers a test that stopped early at an ASSERT.
  void TearDown() override {
    if (block != nullptr) block->Release();
    block = nullptr;
    DrawTest::TearDown();
  }

  o3dDeviceContext* deferred = nullptr;
  o3dVertexDeclaration* decl = nullptr;
  // Owned by the test until released; a test that releases it itself must set it to null, or
  // TearDown would release it twice.
  o3dStateBlock* block = nullptr;
};

TEST_F(RecordingTest, TheBracketOnTheImmediateContextOnlyReleasesTransientBindings) {
  // Code that brackets its work need not know which context it has: on the immediate one this
  // starts nothing, and the finish below answers null instead of a list.
  context->BeginRecording();
  EXPECT_FALSE(context->IsRecording());
  ASSERT_NE(context->LockTransientVertices(0, decl, 3), nullptr);
  context->UnlockTransientVertices(0);
  const uint64_t mark = recorder.Mark();
  EXPECT_EQ(context->FinishCommandList(), nullptr);
  // Locking bound the transient vertex buffer to stream 0; finishing has taken it off again.
  EXPECT_EQ(context->GetStream(0).holder, nullptr);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::FinishCommandList}).empty());
  context->ExecuteCommandList(nullptr);  // nothing
}

TEST_F(RecordingTest, TheFirstLocksOfANewListDiscard) {
  deferred->BeginRecording();
  EXPECT_TRUE(deferred->IsRecording());
  // Locking twice leaves both transient buffers partly used. A second list that simply went on
  // from there would map without discarding, which D3D11 does not allow for the first map of a
  // dynamic buffer in a command list.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(deferred->LockTransientVertices(0, decl, 3), nullptr);
    deferred->UnlockTransientVertices(0);
    ASSERT_NE(deferred->LockTransientIndices(o3dFormat_R16u_In16, 3), nullptr);
    deferred->UnlockTransientIndices(3);
  }
  o3dCommandList* list = deferred->FinishCommandList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetD3D(), nullptr);
  // After the finish and this reset the context no longer counts as recording, and a new bracket
  // can begin.
  deferred->ResetState();
  EXPECT_FALSE(deferred->IsRecording());
  deferred->BeginRecording();
  struct Case {
    const char* name;
    bool vertices;
  };
  for (const Case& c : {Case{"vertices", true}, Case{"indices", false}}) {
    SCOPED_TRACE(c.name);
    // Vertices and indices live in separate buffers, and each needs its own discard. A fresh mark
    // per case keeps the other's map out of LastMapType.
    const uint64_t mark = recorder.Mark();
    if (c.vertices) {
      ASSERT_NE(deferred->LockTransientVertices(0, decl, 3), nullptr);
      deferred->UnlockTransientVertices(0);
    } else {
      ASSERT_NE(deferred->LockTransientIndices(o3dFormat_R16u_In16, 3), nullptr);
      deferred->UnlockTransientIndices(3);
    }
    EXPECT_EQ(LastMapType(mark), "WRITE_DISCARD");
  }
  o3dCommandList* second = deferred->FinishCommandList();
  deferred->ResetState();
  // The lists run in the order they were recorded. The caller owns what FinishCommandList answers
  // and releases it after execution.
  context->ExecuteCommandList(list);
  context->ExecuteCommandList(second);
  list->Release();
  second->Release();
  EXPECT_TRUE(recorder.UnexpectedViolations().empty());
}

TEST_F(RecordingTest, ExecutingAListMakesTheNextDrawResendEverything) {
  BindSimplePipeline();
  // This draw sends the whole pipeline once. Without the list in between, the same draw again
  // would find its state already sent.
  context->DrawPrimitive(4, 1, 0);
  deferred->BeginRecording();
  deferred->SetRenderTarget(0, Target());
  deferred->Clear(0x1, 0xFF000000u, 0.0f, 0);
  o3dCommandList* list = deferred->FinishCommandList();
  deferred->ResetState();
  context->ExecuteCommandList(list);
  list->Release();
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  for (sd3d::Call call : {sd3d::Call::OMSetRenderTargets, sd3d::Call::VSSetShader, sd3d::Call::PSSetShader,
                          sd3d::Call::VSSetConstantBuffers, sd3d::Call::IASetVertexBuffers,
                          sd3d::Call::IASetInputLayout, sd3d::Call::RSSetViewports}) {
    // Exactly one call of each kind: none would leave the draw relying on state from before the
    // list, two would send it needlessly.
    EXPECT_EQ(recorder.Texts(mark, {call}).size(), 1u) << sd3d::CallName(call);
  }
}

TEST_F(RecordingTest, FailedFinishGivesAListThatDoesNothing) {
  deferred->BeginRecording();
  deferred->SetRenderTarget(0, Target());
  deferred->Clear(0x1, 0xFF000000u, 0.0f, 0);
  // Armed after the recording calls, so that only the finish fails.
  recorder.FailNext(sd3d::Call::FinishCommandList, 1, sd3d::kErrorDeviceHung);
  Reports().clear();
  o3dCommandList* list = deferred->FinishCommandList();
  // A deferred context answers a list object even when the device gives none, so the caller still
  // has something to execute and release.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetD3D(), nullptr);
  EXPECT_FALSE(Reports().empty());
  deferred->ResetState();
  const uint64_t mark = recorder.Mark();
  context->ExecuteCommandList(list);
  // Texts without a filter covers each kind of recorded call, so executing the empty list must not
  // reach the device at all.
  EXPECT_TRUE(recorder.Texts(mark).empty());
  list->Release();
}

TEST_F(RecordingTest, ResetStateLeavesNoReferencesAndDefaults) {
  o3dSurface* target = Target();
  BindSimplePipeline();
  block = o3dStateBlock::Capture(*context);
  deferred->BeginRecording();
  // The block fills target 0, and the calls below add target 1 and a transient index buffer, so
  // the reset has bindings of several kinds to clear.
  o3dStateBlock::Apply(*deferred, block);
  EXPECT_EQ(deferred->GetRenderTarget(0), device->GetBackBufferSurface());
  deferred->SetRenderTarget(1, target);
  ASSERT_NE(deferred->LockTransientIndices(o3dFormat_R16u_In16, 3), nullptr);
  deferred->UnlockTransientIndices(3);
  // The list is dropped without being executed; only the context's own state matters here.
  deferred->FinishCommandList()->Release();
  deferred->ResetState();
  for (uint32_t j = 0; j < o3dDeviceContext::kTargets; ++j) EXPECT_EQ(deferred->GetRenderTarget(j), nullptr);
  EXPECT_EQ(deferred->IndexHolder(), nullptr);
  EXPECT_EQ(deferred->GetStream(0).holder, nullptr);
  block->Release();
  block = nullptr;
}

TEST_F(RecordingTest, TheOverrideBelongsToTheThreadThatSetIt) {
  o3dDeviceContext::SetThreadOverride(deferred);
  EXPECT_EQ(o3dDeviceContext::Current(), deferred);
  // Starts at a non-null value, so finding null later proves that the thread ran and asked. The
  // join comes before the read, so the two threads do not race on it.
  o3dDeviceContext* seenElsewhere = deferred;
  std::thread other([&] { seenElsewhere = o3dDeviceContext::Current(); });
  other.join();
  EXPECT_EQ(seenElsewhere, nullptr);  // a thread without a default context
  // The override stays on this thread until cleared, and a later test on the same thread would
  // otherwise get a stale context from Current.
  o3dDeviceContext::SetThreadOverride(nullptr);
  EXPECT_EQ(o3dDeviceContext::Current(), context);
}

TEST_F(RecordingTest, ARecordedPassLeavesWhatDrawingItDirectlyLeaves) {
  // Both passes use the same shaders, so the ids in their draw records can be compared directly.
  o3dShader* vs = Shader(1, 0, {{"POSITION0", 1, 0, 3}});
  o3dShader* ps = Shader(2, 1, {});
  o3dSurface* direct = Target();
  o3dSurface* recorded = Target();

  D3DContext()->ClearDraws();
  RecordPass(context, direct, vs, ps);
  // Copied, because the records are cleared before the list is executed.
  const std::vector<sd3d::DrawRecord> directDraws = D3DContext()->Draws();
  context->ReleaseTransientBuffers();

  deferred->BeginRecording();
  o3dDeviceContext::SetThreadOverride(deferred);
  // Takes the context from Current, so the pass reaches the deferred context through the thread
  // override, as code that is not handed a context would.
  RecordPass(o3dDeviceContext::Current(), recorded, vs, ps);
  o3dCommandList* list = deferred->FinishCommandList();
  deferred->ResetState();
  o3dDeviceContext::SetThreadOverride(nullptr);
  EXPECT_EQ(recorded->Gpu()->resource->SubresourceBytes(0)[0], 0);  // not yet executed
  // Cleared again right before execution, so the records that follow come from the list alone.
  D3DContext()->ClearDraws();
  context->ExecuteCommandList(list);
  list->Release();
  const std::vector<sd3d::DrawRecord> recordedDraws = D3DContext()->Draws();

  const sd3d::Resource* a = direct->Gpu()->resource;
  const sd3d::Resource* b = recorded->Gpu()->resource;
  ASSERT_EQ(a->ByteSize(), b->ByteSize());
  EXPECT_EQ(std::memcmp(a->Bytes(), b->Bytes(), a->ByteSize()), 0);
  EXPECT_EQ(a->Bytes()[0], 0xFF);       // the quad clear of the left half ran
  // Pixel 40 of the first row lies beyond the 32 white columns. Bytes are stored blue first, so
  // 0xFF204060 begins with 0x60.
  EXPECT_EQ(a->Bytes()[40 * 4], 0x60);  // blue of the first clear on the right
  // Must stop on a mismatch: the loop indexes both vectors by the size of the first.
  ASSERT_EQ(recordedDraws.size(), directDraws.size());
  for (size_t i = 0; i < directDraws.size(); ++i) {
    SCOPED_TRACE(i);
    const sd3d::DrawRecord& d = directDraws[i];
    const sd3d::DrawRecord& r = recordedDraws[i];
    EXPECT_EQ(r.call, d.call);
    EXPECT_EQ(r.count, d.count);
    EXPECT_EQ(r.start, d.start);
    EXPECT_EQ(r.topology, d.topology);
    EXPECT_EQ(r.vertexShader, d.vertexShader);
    EXPECT_EQ(r.pixelShader, d.pixelShader);
    EXPECT_EQ(r.inputLayout, d.inputLayout);
    // The two passes draw into different surfaces, so their target ids cannot match each other.
    // Each is compared with the view of its own surface, and a draw without a target is let
    // through as 0.
    EXPECT_EQ(r.targets[0], r.targets[0] != 0 ? recorded->Gpu()->renderTargetView->Id() : 0u);
    EXPECT_EQ(d.targets[0], d.targets[0] != 0 ? direct->Gpu()->renderTargetView->Id() : 0u);
  }
}

}  // namespace
}  // namespace o3d_test
