// A device with its immediate context, and makers of shaders, declarations
// and vertex buffers that the fixture releases at the end of a test.
#pragma once

#include <vector>

#include "o3d_device_fixture.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tools/effectwriter/shader_record_writer.h"

namespace o3d_test {

// A texture binding with a plain count.
class FakeBinding : public o3dTextureBinding {
 public:
  o3dSamplerState* GetSampler() const override { return nullptr; }
  sd3d::ShaderResourceView* GetView() const override { return nullptr; }
  // The fake stands in as its own texture, so two fakes never compare as the same texture.
  const void* GetTexture() const override { return this; }
  int32_t GetRefCount() const override { return refs; }
  void AddBindingRef() override { ++refs; }
  void ReleaseBindingRef() override { --refs; }
  // A plain counter that a test may set directly. Reaching zero deletes nothing, so a fake can
  // live on the stack.
  int32_t refs = 1;
};

using effectwriter::ShaderInputEntry;
using effectwriter::ShaderRecordDesc;

class DrawTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    context = device->GetImmediateContext();
  }
  // Releases while the device still exists, because the base TearDown comes last.
  void TearDown() override {
    for (o3dDeviceObject* o : held) o->Release();
    held.clear();
    DeviceTest::TearDown();
  }
  // Adds one release per call, so an object handed out twice is held twice and gives back both
  // references. Null passes through unheld, which lets a test check a refused creation.
  template <typename T>
  T* Keep(T* object) {
    if (object != nullptr) held.push_back(object);
    return object;
  }
  // Builds a record in memory and creates the shader from it. Kind 0 is used for vertex shaders
  // and 1 for pixel shaders; register counts are in 16-byte units, starts in bytes.
  o3dShader* Shader(uint32_t id, uint16_t kind, std::vector<ShaderInputEntry> inputs, uint16_t ownRegisters = 0,
                    uint16_t ownStart = 0, uint16_t sharedStart = 0) {
    ShaderRecordDesc d;
    d.key[0] = id;
    d.kind = kind;
    d.inputs = std::move(inputs);
    d.ownRegisterCount = ownRegisters;
    d.ownStart = ownStart;
    d.sharedStart = sharedStart;
    // Derived from the description, so it has to follow the inputs.
    d.byteCode = effectwriter::MatchingByteCode(d);
    const std::vector<uint8_t> record = effectwriter::WriteShaderRecord(d);
    return Keep(device->CreateShader(record.data(), record.size()));
  }
  // With -1 the stride comes from the elements; stream 2 makes them step per instance.
  o3dVertexDeclaration* Declaration(std::vector<o3dVertexElement> elements, uint8_t stream = 1) {
    return Keep(device->GetVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()), stream, -1));
  }
  o3dVertexBuffer* Buffer(o3dVertexDeclaration* declaration, uint32_t count) {
    o3dVertexBuffer* b = Keep(device->CreateVertexBuffer(declaration, count, 0));
    EXPECT_TRUE(b->EnsureResource());
    return b;
  }
  // A position-only shader drawing a bound stream.
  void BindSimplePipeline() {
    o3dShader* vs = Shader(1, 0, {{"POSITION0", 1, 0, 3}});
    o3dVertexDeclaration* decl = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});
    context->SetVertexShader(vs);
    context->SetPixelShader(Shader(2, 1, {}));
    // Large enough for the longest draw here: 20000 quads from vertex 10 end at 80010.
    context->SetStreamSource(0, Buffer(decl, 100000), 0, nullptr);
  }

  o3dDeviceContext* context = nullptr;
  std::vector<o3dDeviceObject*> held;
};

}  // namespace o3d_test
