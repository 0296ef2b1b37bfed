#include "tools/modelblocks/model_set2_writer.h"

#include <cstring>

#include "src/core/file/packed_stream_tables.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/block_writing.h"
#include "tools/modelblocks/model_pack_writer.h"

namespace modelblocks {

namespace {

uint32_t Key(const char* type, const char* tag) { return ModelTypeKey(type, tag, 14); }

}  // namespace

uint16_t Model2Name(ModelSet2Params* params, const std::string& name) {
  for (size_t i = 0; i < params->names.size(); ++i) {
    if (params->names[i] == name) return static_cast<uint16_t>(i);
  }
  params->names.push_back(name);
  return static_cast<uint16_t>(params->names.size() - 1);
}

std::string Model2PartStreamName(const std::string& set, uint32_t part) { return set + ".part" + std::to_string(part); }

std::vector<uint8_t> BuildModel2NameBlock(const ModelSet2Params& params) {
  // Element names are looked up in (or added to) a copy of the table.
  ModelSet2Params p = params;
  std::vector<std::vector<uint16_t>> elementNames;
  for (const auto& declaration : params.declarations) {
    std::vector<uint16_t> names;
    for (const Model2Element& e : declaration) names.push_back(Model2Name(&p, e.name));
    elementNames.push_back(names);
  }
  std::vector<uint8_t> out;
  for (size_t i = 0; i < p.names.size(); ++i) {
    const uint32_t hash = i < p.hashes.size() ? p.hashes[i] : HashStringNoCase(p.names[i].c_str());
    AppendRecords(&out, &hash, 1);
  }
  for (const std::string& name : p.names) out.insert(out.end(), name.c_str(), name.c_str() + name.size() + 1);
  AlignTo(&out, 2);
  for (size_t d = 0; d < params.declarations.size(); ++d) {
    const uint16_t n = static_cast<uint16_t>(params.declarations[d].size());
    AppendRecords(&out, &n, 1);
    for (size_t e = 0; e < n; ++e) {
      const Model2Element& element = params.declarations[d][e];
      AppendRecords(&out, &elementNames[d][e], 1);
      out.push_back(element.usage);
      out.push_back(element.format);
    }
  }
  return out;
}

std::vector<uint8_t> BuildModel2Body(const ModelSet2Params& params) {
  std::vector<uint8_t> out;
  for (const Model2PartParams& part : params.parts) {
    omModel2Part record{};
    record.cpuBytes = static_cast<uint32_t>(part.cpu.size());
    record.indexBytes = static_cast<uint32_t>(part.indices.size());
    record.vertexBytes = static_cast<uint32_t>(part.vertices.size());
    AppendRecords(&out, &record, 1);
  }
  for (const Model2ModelParams& m : params.models) {
    omModel2Model record{};
    std::memcpy(record.sphere, m.sphere, sizeof record.sphere);
    record.materialSlotCount = static_cast<uint16_t>(m.materialSlots.size());
    record.levelCount = static_cast<uint16_t>(m.levels.size());
    record.linkCount = static_cast<uint16_t>(m.links.size());
    record.streamCount = static_cast<uint16_t>(m.streams.size());
    record.simPieceCount = static_cast<uint16_t>(m.simPieces.size());
    record.capsuleCount = static_cast<uint16_t>(m.capsules.size());
    record.sphereCount = static_cast<uint16_t>(m.spheres.size());
    record.paletteBoneCount = m.paletteBoneCount;
    std::memcpy(record.blendCounts, m.blendCounts, sizeof record.blendCounts);
    // Present-words of the skeleton and the physics description.
    if (!m.skeleton.empty()) record.skeleton = Ptr32<omModelSkeleton>::FromOffset(1);
    if (!m.physics.empty()) record.physics = Ptr32<omModelPhysicsDescription>::FromOffset(1);
    AppendRecords(&out, &record, 1);
  }
  for (const Model2ModelParams& m : params.models) {
    AlignTo(&out, 2);
    AppendRecords(&out, m.materialSlots.data(), m.materialSlots.size());
    AppendRecords(&out, m.variantBytes.data(), m.variantBytes.size());
    AlignTo(&out, 4);
    AppendRecords(&out, m.levels.data(), m.levels.size());
    AlignTo(&out, 4);
    AppendRecords(&out, m.links.data(), m.links.size());
    if (!m.streams.empty()) AlignTo(&out, 4);
    AppendRecords(&out, m.streams.data(), m.streams.size());
    if (!m.simPieces.empty()) AlignTo(&out, 4);
    AppendRecords(&out, m.simPieces.data(), m.simPieces.size());
    AlignTo(&out, 4);
    AppendRecords(&out, m.capsules.data(), m.capsules.size());
    AlignTo(&out, 4);
    AppendRecords(&out, m.spheres.data(), m.spheres.size());
    if (!m.skeleton.empty()) {
      AlignTo(&out, 16);
      out.insert(out.end(), m.skeleton.begin(), m.skeleton.end());
    }
    if (!m.physics.empty()) {
      AlignTo(&out, 16);
      out.insert(out.end(), m.physics.begin(), m.physics.end());
    }
    AppendRecords(&out, m.blendEntries.data(), m.blendEntries.size());
  }
  return out;
}

void AddModelSet2(const ModelSet2Params& params, const std::vector<uint32_t>& writtenModels, PackWriter* w,
                  ModelPackPlan* plan, std::vector<uint32_t>* modelItems) {
  const uint32_t setType = plan->Type(w, "OMNIX:modelSet2:ms2", Key("modelSet2", "ms2"), 14);
  const uint32_t modelType = plan->Type(w, "OMNIX:model2:mdl2", Key("model2", "mdl2"), 14);
  const uint32_t set = w->AddItem(params.name, setType);
  modelItems->clear();
  for (const Model2ModelParams& m : params.models) modelItems->push_back(w->AddItem(m.name, modelType));
  const uint32_t partCount = static_cast<uint32_t>(params.parts.size());

  PackWriterStream& main = plan->main;
  const uint32_t block = static_cast<uint32_t>(main.blocks.size());
  PackWriterBlock header;
  header.bytes.assign(28 + 4 * partCount, 0);
  const uint16_t counts[4] = {static_cast<uint16_t>(partCount), static_cast<uint16_t>(params.models.size()), 0,
                              static_cast<uint16_t>(params.declarations.size())};
  std::memcpy(header.bytes.data() + 4, counts, sizeof counts);
  // The name count includes the names the declarations add.
  ModelSet2Params named = params;
  for (const auto& declaration : params.declarations) {
    for (const Model2Element& e : declaration) Model2Name(&named, e.name);
  }
  const uint16_t nameCount = static_cast<uint16_t>(named.names.size());
  std::memcpy(header.bytes.data() + 8, &nameCount, 2);
  header.pointerSlots = {24};
  main.locals.push_back({block, 24, block, 28});
  PackWriterItemLoad load{set, static_cast<uint16_t>(plan->rangeFirst.size() + 1), 0, 0, {}};
  load.steps.push_back({0, BuildModel2NameBlock(params)});
  load.steps.push_back({1, BuildModel2Body(params)});
  for (uint32_t p = 0; p < partCount; ++p) {
    const Model2PartParams& part = params.parts[p];
    std::vector<uint8_t> bytes = part.cpu;
    bytes.insert(bytes.end(), part.indices.begin(), part.indices.end());
    bytes.insert(bytes.end(), part.vertices.begin(), part.vertices.end());
    if (!part.ownStream) {
      const uint32_t inFile = omModel2SetHeader::kInFile;
      std::memcpy(header.bytes.data() + 28 + 4 * p, &inFile, 4);
      load.steps.push_back({p + 2, bytes});
      continue;
    }
    const uint32_t streamType =
        plan->Type(w, "OMNIX:model2stream:model2stream", Key("model2stream", "model2stream"), 14);
    const uint32_t item = w->AddItem(Model2PartStreamName(params.name, p), streamType);
    header.pointerSlots.push_back(28 + 4 * p);
    main.symbolRelocations.push_back({block, 28 + 4 * p, item});
    PackWriterStream stream;
    stream.name = Model2PartStreamName(params.name, p);
    PackWriterBlock record;
    record.bytes.assign(4, 0);
    record.pointerSlots = {0};
    stream.blocks = {record};
    stream.blockDefs = {{item, 0, 0}};
    stream.itemLoads.push_back({item, 0, 0, 0, {{p + 2, bytes}}});
    plan->partStreams.push_back(stream);
    // The record's word points at the set header (streams count from the
    // main one, 0).
    w->AddCrossStream({static_cast<uint32_t>(plan->partStreams.size()), 0, 0, 0, block, 0, 0});
  }
  main.blocks.push_back(header);
  main.blockDefs.push_back({set, block, 0});
  plan->AddModels(*modelItems, writtenModels);
  main.itemLoads.push_back(load);
}

}  // namespace modelblocks
