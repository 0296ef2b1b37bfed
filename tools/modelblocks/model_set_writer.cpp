#include "tools/modelblocks/model_set_writer.h"

#include <algorithm>
#include <cstring>

#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/block_writing.h"
#include "tools/modelblocks/model_pack_writer.h"

namespace modelblocks {

namespace {

uint32_t TypeKey518(const char* type, const char* tag) { return ModelTypeKey(type, tag, 518); }

constexpr uint32_t kMeshRecordBytes = 96;

}  // namespace

uint16_t ModelName(ModelSetParams* params, const std::string& name) {
  for (size_t i = 0; i < params->names.size(); ++i) {
    if (params->names[i] == name) return static_cast<uint16_t>(i);
  }
  params->names.push_back(name);
  return static_cast<uint16_t>(params->names.size() - 1);
}

std::vector<uint8_t> BuildModelNameBlock(const ModelSetParams& params) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < params.names.size(); ++i) {
    const uint32_t hash = i < params.hashes.size() ? params.hashes[i] : HashStringNoCase(params.names[i].c_str());
    AppendRecords(&out, &hash, 1);
  }
  for (const std::string& name : params.names) out.insert(out.end(), name.c_str(), name.c_str() + name.size() + 1);
  return out;
}

std::vector<uint8_t> BuildModelMainBlock(const ModelSetParams& params) {
  std::vector<uint8_t> out;
  for (const ModelBufferParams& b : params.buffers) {
    ModelSetBuffer record{};
    record.cpuBytes = static_cast<uint32_t>(b.cpu.size());
    record.indexBytes = static_cast<uint32_t>(b.indices.size());
    record.vertexBytes = static_cast<uint32_t>(b.vertices.size());
    record.flags = b.flags;
    AppendRecords(&out, &record, 1);
  }
  for (const ModelParams& m : params.models) {
    ModelRecord record{};
    std::memcpy(record.sphere, m.sphere, sizeof record.sphere);
    record.nameCount = static_cast<uint16_t>(m.names.size());
    record.meshCount = static_cast<uint16_t>(m.meshes.size());
    record.linkCount = static_cast<uint16_t>(m.links.size());
    record.drawItemCount = static_cast<uint16_t>(m.drawItems.size());
    // Present-words of the optional pieces.
    if (m.nameBytesPresent) record.nameBytes = Ptr32<uint8_t>::FromOffset(1);
    if (!m.skeleton.empty()) record.skeleton = Ptr32<omModelSkeleton>::FromOffset(1);
    if (!m.physics.empty()) record.physics = Ptr32<omModelPhysicsDescription>::FromOffset(1);
    if (m.collisionPresent) record.collision = Ptr32<uint8_t>::FromOffset(1);
    AppendRecords(&out, &record, 1);
  }
  for (const ModelParams& m : params.models) {
    AlignTo(&out, 2);
    AppendRecords(&out, m.names.data(), m.names.size());
    if (m.nameBytesPresent) {
      std::vector<uint8_t> bytes = m.nameBytes;
      bytes.resize(m.names.size(), 0);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    AlignTo(&out, 4);
    AppendRecords(&out, m.meshes.data(), m.meshes.size());
    AlignTo(&out, 4);
    AppendRecords(&out, m.links.data(), m.links.size());
    AlignTo(&out, 4);
    AppendRecords(&out, m.drawItems.data(), m.drawItems.size());
    if (!m.skeleton.empty()) {
      AlignTo(&out, 16);
      out.insert(out.end(), m.skeleton.begin(), m.skeleton.end());
    }
    if (!m.physics.empty()) {
      AlignTo(&out, 16);
      out.insert(out.end(), m.physics.begin(), m.physics.end());
    }
    if (m.collisionPresent) {
      AlignTo(&out, 4);
      const size_t list = out.size();
      out.resize(list + 32, 0);
      const uint16_t count = static_cast<uint16_t>(m.collisionMeshes.size());
      std::memcpy(out.data() + list, &count, 2);
      AlignTo(&out, 16);
      for (const std::vector<uint8_t>& mesh : m.collisionMeshes) {
        out.resize(out.size() + 16, 0);
        std::vector<uint8_t> record(mesh.begin(), mesh.begin() + std::min<size_t>(mesh.size(), kMeshRecordBytes));
        record.resize(kMeshRecordBytes, 0);
        out.insert(out.end(), record.begin(), record.end());
      }
      for (const std::vector<uint8_t>& mesh : m.collisionMeshes) {
        if (mesh.size() > kMeshRecordBytes) out.insert(out.end(), mesh.begin() + kMeshRecordBytes, mesh.end());
      }
    }
  }
  return out;
}

void AddModelSet(const ModelSetParams& params, const std::vector<uint32_t>& writtenModels, PackWriter* w,
                 ModelPackPlan* plan, std::vector<uint32_t>* modelItems) {
  const uint32_t setType = plan->Type(w, "OMNIX:model-set:mdls", TypeKey518("model-set", "mdls"), 518);
  const uint32_t modelType = plan->Type(w, "OMNIX:model:mdl", TypeKey518("model", "mdl"), 518);
  const uint32_t set = w->AddItem(params.name, setType);
  modelItems->clear();
  for (const ModelParams& m : params.models) modelItems->push_back(w->AddItem(m.name, modelType));

  PackWriterStream& main = plan->main;
  const uint32_t block = static_cast<uint32_t>(main.blocks.size());
  PackWriterBlock header;
  header.bytes.assign(24, 0);
  const uint16_t counts[3] = {static_cast<uint16_t>(params.buffers.size()), static_cast<uint16_t>(params.models.size()),
                              static_cast<uint16_t>(params.names.size())};
  std::memcpy(header.bytes.data() + 2, counts, sizeof counts);
  PackWriterItemLoad load{set, static_cast<uint16_t>(plan->rangeFirst.size() + 1), 0, 0, {}};
  load.steps.push_back({0, BuildModelNameBlock(params)});
  load.steps.push_back({1, BuildModelMainBlock(params)});
  for (uint32_t b = 0; b < params.buffers.size(); ++b) {
    const ModelBufferParams& buffer = params.buffers[b];
    std::vector<uint8_t> bytes = buffer.cpu;
    bytes.insert(bytes.end(), buffer.indices.begin(), buffer.indices.end());
    bytes.insert(bytes.end(), buffer.vertices.begin(), buffer.vertices.end());
    load.steps.push_back({b + 2, bytes});
  }
  main.blocks.push_back(header);
  main.blockDefs.push_back({set, block, 0});
  plan->AddModels(*modelItems, writtenModels);
  main.itemLoads.push_back(load);
}

}  // namespace modelblocks
