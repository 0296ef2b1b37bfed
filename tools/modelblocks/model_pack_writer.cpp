/*
 * Lays out a whole pack in two passes over the same plan. The symbol set must name models by their
 * written item index, which is known only after a build, so a probing pass runs first with zeros
 * in those places. The second pass repeats the same additions in the same order and fills in the
 * learned indices. Sets, hierarchies and mappings share one plan, which collects the main stream,
 * the part streams and the symbol entries until all are added.
 */
#include "tools/modelblocks/model_pack_writer.h"

#include "src/core/file/packed_stream_tables.h"
#include "tools/modelblocks/block_writing.h"

namespace modelblocks {

// Key and version count just on the first call for a name; later calls answer the stored index and
// ignore them.
uint32_t ModelPackPlan::Type(PackWriter* w, const std::string& qualifiedName, uint32_t key, uint16_t version) {
  const auto it = types.find(qualifiedName);
  if (it != types.end()) return it->second;
  const uint32_t type = w->AddType(qualifiedName, key, version);
  types.emplace(qualifiedName, type);
  return type;
}

void ModelPackPlan::AddModels(const std::vector<uint32_t>& modelItems, const std::vector<uint32_t>& writtenModels) {
  // An entry is two words, hence the halving. If a first set has 3 models and a second has 2,
  // their ranges start at entries 0 and 3.
  rangeFirst.push_back(static_cast<uint32_t>(symbols.size() / 2));
  for (size_t i = 0; i < modelItems.size(); ++i) {
    symbols.push_back(i < writtenModels.size() ? writtenModels[i] : 0);
    // The size is read before the push below, so the entry points at this model's own placement.
    symbols.push_back(static_cast<uint32_t>(main.blockDefs.size()));
    main.blockDefs.push_back({modelItems[i], kPackedNoBlock, 0});
  }
}

namespace {

// Every set into one writer; models gets the added item index of every
// model in set order (second format first).
// The parts of the pack's animation sets, hierarchies and mappings, built
// once.
struct BuiltParts {
  std::vector<AnimationSetParts> animationSets;
  std::vector<BlendHierarchyParts> hierarchies;
  std::vector<HierarchyMappingParts> mappings;
};

// Sets add their models in a fixed order, and written must follow that same order, since it is
// matched by position alone. Hierarchies and mappings add nothing to models.
void Plan(const ModelPackParams& params, const BuiltParts& built, const std::vector<uint32_t>& written, PackWriter* w,
          std::vector<uint32_t>* models) {
  ModelPackPlan plan;
  plan.main.name = "STATIC";
  models->clear();
  std::vector<uint32_t> items;
  // Cuts out the next set's share of written, starting at the number of models added so far. With
  // 3 models already added, a set of 2 gets written[3] and written[4]. It must therefore run
  // before that set's items are appended to models. On the probing pass written is empty and so is
  // the answer.
  auto writtenOf = [&](size_t count) {
    const size_t first = models->size();
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count && first + i < written.size(); ++i) out.push_back(written[first + i]);
    return out;
  };
  for (const ModelSet2Params& set : params.sets2) {
    AddModelSet2(set, writtenOf(set.models.size()), w, &plan, &items);
    models->insert(models->end(), items.begin(), items.end());
  }
  for (const ModelSetParams& set : params.sets) {
    AddModelSet(set, writtenOf(set.models.size()), w, &plan, &items);
    models->insert(models->end(), items.begin(), items.end());
  }
  for (size_t i = 0; i < params.animationSets.size(); ++i) {
    const AnimationSetParams& set = params.animationSets[i];
    AddAnimationSet(set, built.animationSets[i], writtenOf(set.animations.size()), w, &plan, &items);
    models->insert(models->end(), items.begin(), items.end());
  }
  for (size_t i = 0; i < params.hierarchies.size(); ++i) {
    AddBlendHierarchy(params.hierarchies[i], built.hierarchies[i], w, &plan);
  }
  for (size_t i = 0; i < params.mappings.size(); ++i)
    AddHierarchyMapping(params.mappings[i], built.mappings[i], w, &plan);
  // The symbol set: range and symbol counts, two unused words, {0, first
  // entry} per range, then the entries.
  std::vector<uint32_t>& words = plan.main.symbolSet;
  // Built after the last set, when the counts are final. Two sets with 3 and 2 models give the
  // head {2, 5, 0, 0}, the pairs {0, 0} and {0, 3}, then ten words of entries.
  words = {static_cast<uint32_t>(plan.rangeFirst.size()), static_cast<uint32_t>(plan.symbols.size() / 2), 0, 0};
  for (uint32_t first : plan.rangeFirst) {
    words.push_back(0);
    words.push_back(first);
  }
  words.insert(words.end(), plan.symbols.begin(), plan.symbols.end());
  w->AddStream(plan.main);
  for (const PackWriterStream& s : plan.partStreams) w->AddStream(s);
}

}  // namespace

bool WriteModelPack(const ModelPackParams& params, PackWriterOutput& out, std::string* error) {
  // Counts are checked before anything is built, so a refusal here leaves out untouched.
  for (const ModelSet2Params& set : params.sets2) {
    if (set.parts.size() > 0xFFFF || set.models.size() > 0xFFFF || set.declarations.size() > 0xFFFF) {
      return Refuse(error, "set '" + set.name + "': too many parts, models or declarations");
    }
  }
  for (const ModelSetParams& set : params.sets) {
    if (set.buffers.size() > 0xFFFF || set.models.size() > 0xFFFF || set.names.size() > 0xFFFF) {
      return Refuse(error, "set '" + set.name + "': too many buffers, models or names");
    }
  }
  if (params.sets2.size() + params.sets.size() + params.animationSets.size() > 0xFFFF) {
    return Refuse(error, "too many sets");
  }
  // Built once and shared by both passes, so a bad animation set, hierarchy or mapping is refused
  // before any pack is laid out.
  BuiltParts built;
  built.animationSets.resize(params.animationSets.size());
  for (size_t i = 0; i < params.animationSets.size(); ++i) {
    if (!BuildAnimationSet(params.animationSets[i], &built.animationSets[i], error)) return false;
  }
  built.hierarchies.resize(params.hierarchies.size());
  for (size_t i = 0; i < params.hierarchies.size(); ++i) {
    if (!BuildBlendHierarchy(params.hierarchies[i], &built.hierarchies[i], error)) return false;
  }
  built.mappings.resize(params.mappings.size());
  for (size_t i = 0; i < params.mappings.size(); ++i) {
    if (!BuildHierarchyMapping(params.mappings[i], &built.mappings[i], error)) return false;
  }
  // A first build learns the written item indices that the symbol set names.
  std::vector<uint32_t> models;
  PackWriter probe;
  Plan(params, built, {}, &probe, &models);
  PackWriterOutput first;
  if (!probe.Build(first, error)) return false;
  std::vector<uint32_t> written;
  // ItemIndex is asked after Build has succeeded; it turns the index AddItem gave into the one in
  // the written pack. The result keeps the order of models, as writtenOf needs.
  for (uint32_t item : models) written.push_back(probe.ItemIndex(item));
  PackWriter w;
  // A fresh writer gets the same items again, so the indices learned from the probe hold here as
  // well. The zeros in the symbol entries are replaced without changing how many there are.
  Plan(params, built, written, &w, &models);
  return w.Build(out, error);
}

bool WriteModelSet2(const ModelSet2Params& params, PackWriterOutput& out, std::string* error) {
  ModelPackParams pack;
  pack.sets2 = {params};
  return WriteModelPack(pack, out, error);
}

bool WriteModelSet(const ModelSetParams& params, PackWriterOutput& out, std::string* error) {
  ModelPackParams pack;
  pack.sets = {params};
  return WriteModelPack(pack, out, error);
}

}  // namespace modelblocks
