// Deferred contexts: recordings become command lists whose calls, maps and
// clears land on the immediate context only when the list is executed.
#include <array>
#include <cstring>

#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "standin_fixture.h"

namespace sd3d_test {
namespace {

using namespace sd3d;

// Records work on a deferred context, turns it into a command list and runs that list on the
// immediate context, checking that memory changes at the execution and not before. The fixture
// makes a 256-byte dynamic vertex buffer and a 4 x 4 colour target that the tests share. A test
// goes through Write or other context calls, then FinishCommandList into `list`, then
// ExecuteCommandList. The recorder supplies scripted failures, announced violations and the call
// log.
class CommandListTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDevice();
    ASSERT_EQ(device->CreateDeferredContext(0, &deferred), kOk);
    const BufferDesc ring{256, kUsageDynamic, kBindVertexBuffer, kCpuAccessWrite, 0, 0};
    ASSERT_EQ(device->CreateBuffer(&ring, nullptr, &buffer), kOk);
    Texture2DDesc t{};
    t.width = 4, t.height = 4, t.mipLevels = 1, t.arraySize = 1, t.format = kFormatR8G8B8A8Unorm;
    t.sampleDesc.count = 1, t.usage = kUsageDefault, t.bindFlags = kBindRenderTarget;
    ASSERT_EQ(device->CreateTexture2D(&t, nullptr, &target), kOk);
    ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), kOk);
  }
  // The objects go before the device, because the live-object count below must reach zero. `list`
  // may already have been released by the test, or may still hold a recording that refers to the
  // view and the buffer.
  void TearDown() override {
    SafeRelease(list);
    SafeRelease(view);
    SafeRelease(target);
    SafeRelease(buffer);
    SafeRelease(deferred);
    ReleaseDevice();
    EXPECT_EQ(recorder.LiveObjects(), 0u) << ::testing::PrintToString(recorder.LiveObjectLabels());
    StandInTest::TearDown();
  }
  // Fills 16 bytes at `offset`, so `offset` can be at most 240 in the 256-byte buffer. A failing
  // ASSERT returns from this helper and not from the calling test.
  void Write(DeviceContext* c, uint32_t type, uint32_t offset, uint8_t value) {
    MappedSubresource m{};
    ASSERT_EQ(c->Map(buffer, 0, type, 0, &m), kOk);
    std::memset(static_cast<uint8_t*>(m.data) + offset, value, 16);
    c->Unmap(buffer, 0);
  }

  DeviceContext* deferred = nullptr;
  Buffer* buffer = nullptr;
  Texture2D* target = nullptr;
  RenderTargetView* view = nullptr;
  CommandList* list = nullptr;
};

TEST_F(CommandListTest, RecordedWorkLandsOnlyWhenExecuted) {
  const float red[4] = {1, 0, 0, 1};
  Write(deferred, kMapWriteDiscard, 0, 0x11);
  // No-overwrite keeps the bytes of the discard before it, so after execution bytes 0 to 15 hold
  // 0x11 and bytes 16 to 31 hold 0x22.
  Write(deferred, kMapWriteNoOverwrite, 16, 0x22);
  deferred->ClearRenderTargetView(view, red);
  deferred->OMSetRenderTargets(1, &view, nullptr);
  // The temporary arrays die at the end of this statement, so the recording cannot keep pointers
  // to them.
  deferred->IASetVertexBuffers(0, 1, &buffer, std::array<uint32_t, 1>{16}.data(), std::array<uint32_t, 1>{0}.data());
  deferred->Draw(3, 0);
  // Nothing has reached the resources yet.
  EXPECT_EQ(buffer->Bytes()[0], 0);
  EXPECT_EQ(target->Bytes()[0], 0);
  ASSERT_EQ(deferred->FinishCommandList(false, &list), kOk);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(deferred->Bindings().targets[0], nullptr);  // the deferred state is cleared

  // The recording's objects stay referenced by the list.
  EXPECT_GT(view->RefCount(), 1u);
  context->ClearDraws();
  // Taken just before execution, so the texts read later start with ExecuteCommandList and leave
  // out what was logged while recording.
  const uint64_t mark = recorder.Mark();
  context->ExecuteCommandList(list, false);
  EXPECT_EQ(buffer->Bytes()[0], 0x11);
  EXPECT_EQ(buffer->Bytes()[16], 0x22);
  EXPECT_EQ(buffer->Bytes()[32], 0xCD);  // discarded, never written
  EXPECT_EQ(target->Bytes()[0], 255);
  ASSERT_EQ(context->Draws().size(), 1u);
  EXPECT_EQ(context->Draws()[0].targets[0], view->Id());
  EXPECT_EQ(context->Draws()[0].vertexBuffers[0], buffer->Id());
  // Executing clears the immediate context's state afterwards.
  EXPECT_EQ(context->Bindings().targets[0], nullptr);
  const auto texts = recorder.Texts(mark);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front().rfind("ExecuteCommandList(", 0), 0u);
  EXPECT_EQ(texts.back(), "ClearState()");
  SafeRelease(list);
  // One reference is left, the fixture's own: neither the released list nor a context binding
  // still holds the view.
  EXPECT_EQ(view->RefCount(), 1u);
}

TEST_F(CommandListTest, DeferredMapsMustDiscardFirstInEveryList) {
  struct Case {
    const char* name;
    bool discardFirst;
    uint32_t type;
    bool allowed;
  };
  const Case cases[] = {
      {"no-overwrite first", false, kMapWriteNoOverwrite, false},
      {"no-overwrite after a discard", true, kMapWriteNoOverwrite, true},
      {"discard again", true, kMapWriteDiscard, true},
      {"plain write", false, kMapWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.discardFirst) Write(deferred, kMapWriteDiscard, 0, 1);
    // A violation has to be announced before the call that causes it.
    if (!c.allowed) recorder.ExpectViolation(Rule::ForbiddenMap);
    MappedSubresource m{};
    EXPECT_EQ(deferred->Map(buffer, 0, c.type, 0, &m), c.allowed ? kOk : kInvalidArg);
    if (c.allowed) deferred->Unmap(buffer, 0);
    // Finishing in each case, refused maps included, starts a fresh recording, so a discard from
    // one case cannot make the next case's map legal.
    ASSERT_EQ(deferred->FinishCommandList(false, &list), kOk);
    SafeRelease(list);
  }
  // A new list needs a new discard.
  Write(deferred, kMapWriteDiscard, 0, 1);
  ASSERT_EQ(deferred->FinishCommandList(false, &list), kOk);
  SafeRelease(list);
  recorder.ExpectViolation(Rule::ForbiddenMap);
  MappedSubresource m{};
  EXPECT_EQ(deferred->Map(buffer, 0, kMapWriteNoOverwrite, 0, &m), kInvalidArg);
}

TEST_F(CommandListTest, FailedFinishDropsTheRecording) {
  Write(deferred, kMapWriteDiscard, 0, 0x33);
  recorder.FailNext(Call::FinishCommandList, 1, kErrorDeviceHung);
  EXPECT_EQ(deferred->FinishCommandList(false, &list), kErrorDeviceHung);
  EXPECT_EQ(list, nullptr);
  // The next list holds only what was recorded after the failure.
  deferred->Draw(3, 0);
  ASSERT_EQ(deferred->FinishCommandList(false, &list), kOk);
  context->ExecuteCommandList(list, false);
  EXPECT_EQ(buffer->Bytes()[0], 0);
  // The one step is the Draw; the map of 0x33 recorded before the failure is gone, which is why
  // byte 0 is still 0.
  EXPECT_EQ(list->StepCount(), 1u);
}

}  // namespace
}  // namespace sd3d_test
