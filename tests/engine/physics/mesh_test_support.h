// Shared fixture of the mesh tests: a private resource arena, a report
// channel whose Warnings are kept, and helpers that build meshes from
// position and index lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics/triangle_mesh.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"

namespace mesh_test {

class Reports : public ReportListener {
 public:
  void Receive(int32_t, const oStringA& text) override { texts.emplace_back(text.Text()); }
  bool Saw(const std::string& part) const {
    for (const std::string& t : texts) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> texts;
};

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(128), ResourceArena::StartResult::kStarted);
    arena = ResourceArena::Get();
    previous_ = GetReportChannel();
    InstallReportChannel(&channel_);
    SetReportListener(&reports);
    SetReportEchoOff(true);
  }
  void TearDown() override {
    for (oPhysics::TriangleMesh* m : meshes_) m->Release();
    SetReportEchoOff(false);
    SetReportListener(nullptr);
    InstallReportChannel(previous_);
    ResourceArena::Stop();
  }

  // Builds from xyz triples; the fixture releases the mesh.
  oPhysics::TriangleMesh* Build(const std::vector<float>& xyz, std::vector<uint16_t> indices, uint32_t flags,
                                const std::vector<uint32_t>& values = {}, std::vector<uint32_t> materials = {}) {
    oPhysics::TriangleMesh* m =
        oPhysics::TriangleMesh::Build(arena, xyz.data(), 12, static_cast<uint32_t>(xyz.size() / 3), indices.data(),
                                      static_cast<uint32_t>(indices.size()), values.empty() ? nullptr : values.data(),
                                      materials.empty() ? nullptr : materials.data(), flags);
    if (m != nullptr) meshes_.push_back(m);
    return m;
  }

  // A grid of quads in the y = 0 plane, two triangles each, shared corners.
  static void Grid(uint32_t cellsX, uint32_t cellsZ, float cell, std::vector<float>* xyz,
                   std::vector<uint16_t>* indices) {
    for (uint32_t z = 0; z <= cellsZ; ++z) {
      for (uint32_t x = 0; x <= cellsX; ++x) {
        xyz->insert(xyz->end(), {x * cell, 0.0f, z * cell});
      }
    }
    const uint32_t row = cellsX + 1;
    for (uint32_t z = 0; z < cellsZ; ++z) {
      for (uint32_t x = 0; x < cellsX; ++x) {
        const uint16_t a = static_cast<uint16_t>(z * row + x);
        const uint16_t b = static_cast<uint16_t>(a + 1);
        const uint16_t c = static_cast<uint16_t>(a + row);
        const uint16_t d = static_cast<uint16_t>(c + 1);
        indices->insert(indices->end(), {a, c, b, b, c, d});
      }
    }
  }

  ResourceArena* arena = nullptr;
  Reports reports;

 private:
  ReportChannel channel_;
  ReportChannel* previous_ = nullptr;
  std::vector<oPhysics::TriangleMesh*> meshes_;
};

}  // namespace mesh_test
