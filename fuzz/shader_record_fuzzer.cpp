// libFuzzer target for shader records: the input is a shader chunk handed to
// the device's shader creation; a shader that is made is then asked for input
// layouts of declarations chosen by the input's first bytes. Records that lie
// about their signature, byte code, counts, ranges or registers must be
// refused; nothing may read outside the input.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt), then
//   ./shader_record_fuzzer -max_total_time=30 -max_len=1024
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/memory/early_setup.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

sd3d::Recorder* gRecorder = nullptr;
o3dSystem* gSystem = nullptr;
o3dDevice* gDevice = nullptr;
o3dVertexDeclaration* gDeclarations[4] = {};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gRecorder = new sd3d::Recorder();
  gRecorder->SetCountersOnly(true);
  gRecorder->AddAdapter(sd3d::MakeAdapter("Fuzz", {sd3d::MakeOutput("D", 0, {{64, 64}})}));
  sd3d::Install(gRecorder);
  gSystem = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = reinterpret_cast<void*>(uintptr_t{1});
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = desc.height = 64;
  gDevice = o3dDevice::Create(gSystem, 0, desc.window, desc);
  const o3dVertexElement a[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0}, {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
  const o3dVertexElement b[] = {{o3dFormat_R32G32f_In32, "TEXCOORD", 0}, {o3dFormat_R8G8B8A8un_In8, "COLOR", 0}};
  const o3dVertexElement c[] = {{o3dFormat_R8G8B8A8u_In8, "BLENDINDICES", 0}, {o3dFormat_R32f_In32, "BLENDWEIGHT", 0}};
  gDeclarations[0] = gDevice->GetVertexDeclaration(a, 2, 1, -1);
  gDeclarations[1] = gDevice->GetVertexDeclaration(b, 2, 1, -1);
  gDeclarations[2] = gDevice->GetVertexDeclaration(c, 2, 2, -1);
  gDeclarations[3] = gDevice->GetVertexDeclaration(a, 2, 0, -1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDevice == nullptr || size < 1) return 0;
  // The record gets its own exact-size copy so reads past it are caught.
  std::vector<uint8_t> record(data + 1, data + size);
  o3dShader* shader = gDevice->CreateShader(record.empty() ? nullptr : record.data(), record.size());
  if (shader != nullptr) {
    o3dVertexDeclaration* list[5] = {};
    uint32_t n = 0;
    for (uint32_t bit = 0; bit < 4; ++bit) {
      if ((data[0] >> bit) & 1u) list[n++] = gDeclarations[(bit + (data[0] >> 4)) % 4];
    }
    shader->GetInputLayout(list);
    shader->Release();
  }
  return 0;
}
