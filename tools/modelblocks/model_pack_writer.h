// Model packs: several model sets of both formats, animation sets, blend
// hierarchies and hierarchy mappings in one packed resource file. Every set's header is a block of the main stream
// ("STATIC") with its item load; each set hands its models the range of the stream's symbol set that belongs to it. A
// second-format part marked `ownStream` becomes a stream of its own, as with WriteModelSet2.
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/modelblocks/animation_set_writer.h"
#include "tools/modelblocks/blend_hierarchy_writer.h"
#include "tools/modelblocks/hierarchy_mapping_writer.h"
#include "tools/modelblocks/model_set2_writer.h"
#include "tools/modelblocks/model_set_writer.h"
#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct ModelPackParams {
  std::vector<ModelSet2Params> sets2;             // second format ("<name>:ms2")
  std::vector<ModelSetParams> sets;               // first format ("<name>:mdls")
  std::vector<AnimationSetParams> animationSets;  // "<name>:manis", after the model sets
  std::vector<BlendHierarchyParams> hierarchies;  // "<name>:hier"
  std::vector<HierarchyMappingParams> mappings;   // "<name>:amxml"
};

// The main stream being built and the streams of own-stream parts.
struct ModelPackPlan {
  PackWriterStream main;
  std::vector<PackWriterStream> partStreams;
  // Per set: the first entry of its symbol range; then the entries
  // {written model item, block placement}.
  std::vector<uint32_t> rangeFirst;
  std::vector<uint32_t> symbols;
  std::map<std::string, uint32_t> types;

  // The type of that qualified name, added on first use.
  uint32_t Type(PackWriter* w, const std::string& qualifiedName, uint32_t key, uint16_t version);
  // Opens the next set's symbol range with its models' placements (no
  // block) and symbol entries.
  void AddModels(const std::vector<uint32_t>& modelItems, const std::vector<uint32_t>& writtenModels);
};

// Adds one set to the plan (writtenModels: the written item index of each
// of its models, empty on the first, probing build); models gets the
// added item index of each model.
void AddModelSet2(const ModelSet2Params& params, const std::vector<uint32_t>& writtenModels, PackWriter* w,
                  ModelPackPlan* plan, std::vector<uint32_t>* models);
void AddModelSet(const ModelSetParams& params, const std::vector<uint32_t>& writtenModels, PackWriter* w,
                 ModelPackPlan* plan, std::vector<uint32_t>* models);

bool WriteModelPack(const ModelPackParams& params, PackWriterOutput& out, std::string* error);

}  // namespace modelblocks
