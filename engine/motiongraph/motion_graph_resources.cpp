/*
 * Registers the four resource types that motion graphs need and turns references to loaded
 * resources into checked pointers. Each Checked function finds the loaded block that holds the
 * data, runs the matching validator with that block's bounds and returns an address inside the
 * resource arena, or null on failure. LoadMotionGraphVariableSet uses them to collect a graph's
 * variable definitions. The type pointers are shared state, set by ScriptingStartUp and cleared by
 * ScriptingShutDown.
 */
#include "engine/motiongraph/motion_graph_resources.h"

#include <atomic>
#include <new>

#include "engine/animation/anim_log.h"
#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/motion_graph_node_pool.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/default_block_handler.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

class MotionGraphRawDataHolder : public DefaultBlockHandler {
 public:
  explicit MotionGraphRawDataHolder(void* word) : word_(word) {}
  void* Word() const { return word_; }

 private:
  void* word_;
};

namespace {

MotionGraphResourceType* gGraphType = nullptr;
GenericResourceType* gVarsType = nullptr;
GenericResourceType* gStreamsType = nullptr;
GenericResourceType* gActionEnumType = nullptr;
std::atomic<MotionGraphRecordRules> gRecordRules{nullptr};

// The data of the ref's entry and the loaded block that holds it; false
// with the reason when there is none.
bool FindBlock(const ResourceRef& ref, uint32_t recordBytes, uint32_t* offset, ResourceLoadInfo::BlockSpan* span,
               const char** reason) {
  const uintptr_t address = ref.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  if (address < 4 || arena == nullptr) {
    *reason = nullptr;  // not loaded: no message
    return false;
  }
  const void* data = reinterpret_cast<const void*>(address);
  const ResourceEntry* entry = ref.Entry();
  // Tests recordBytes bytes, the fixed-size top record; for what lies beyond it the callers pass
  // the block's bounds on to the validator.
  if (!arena->Contains(data, recordBytes)) {
    *reason = "the data does not lie in the resource arena";
    return false;
  }
  if (entry == nullptr || entry->loadInfo == nullptr) {
    *reason = "the data belongs to no loaded file";
    return false;
  }
  *offset = arena->OffsetOf(data);
  *span = entry->loadInfo->FindBlock(*offset);
  if (span->size == 0 || *offset < span->start) {
    *reason = "the data lies in no loaded block";
    return false;
  }
  return true;
}

MotionGraphRecordRules RecordRules() {
  // Loaded once into a local, so a SetMotionGraphRecordRules call on another thread cannot slip a
  // null in between the test and the use.
  const MotionGraphRecordRules rules = gRecordRules.load();
  return rules != nullptr ? rules : &StandardActivityRecordRule;
}

}  // namespace

MotionGraphResourceType::MotionGraphResourceType() : ResourceTypeInfo("OMNIX4", "MotionGraph", 5, kMotionGraphTag) {}

ResourceHandler* MotionGraphResourceType::Create(const char* /*itemName*/, void* itemData) {
  return new (std::nothrow) MotionGraphRawDataHolder(itemData);
}

bool ScriptingStartUp() {
  // gGraphType is created last, so a non-null value here means an earlier call finished, and this
  // one changes nothing.
  if (gGraphType != nullptr) return true;
  MotionGraphNodePool::Start();  // without it nodes come from the heap
  gVarsType = RegisterResourceType("Project", "MotionGraphVariableDefs", 1, kMotionGraphVarsTag);
  gStreamsType = RegisterResourceType("Project", "DataStreamResourceDataList", 1, kDataStreamsTag);
  gActionEnumType = RegisterResourceType("Project", "MotionGraphActionEnum", 1, kActionEnumTag);
  gGraphType = new (std::nothrow) MotionGraphResourceType();
  if (gVarsType == nullptr || gStreamsType == nullptr || gActionEnumType == nullptr || gGraphType == nullptr) {
    // Undoes a partial start: the types that were made are deleted, delete ignores the null ones,
    // and the node pool is stopped. All four pointers end up null, so a later call can try again.
    ScriptingShutDown();
    return false;
  }
  return true;
}

void ScriptingShutDown() {
  MotionGraphNodePool::Stop();
  delete gVarsType;
  delete gStreamsType;
  delete gGraphType;
  delete gActionEnumType;
  gActionEnumType = nullptr;
  gVarsType = nullptr;
  gStreamsType = nullptr;
  gGraphType = nullptr;
}

ResourceTypeInfo* MotionGraphType() { return gGraphType; }
ResourceTypeInfo* MotionGraphVariableDefsType() { return gVarsType; }
ResourceTypeInfo* DataStreamListType() { return gStreamsType; }
ResourceTypeInfo* ActionEnumType() { return gActionEnumType; }

const MotionGraphActionEnumData* CheckedActionEnum(const ResourceRef& ref, const char* name) {
  // The lock object spans lookup and validation and is gone once the caller has the pointer. The
  // result is no copy but an address in the arena, so it depends on the resource staying loaded.
  ResourceLock lock;
  uint32_t offset = 0;
  ResourceLoadInfo::BlockSpan span;
  const char* reason = nullptr;
  if (!FindBlock(ref, sizeof(MotionGraphActionEnumData), &offset, &span, &reason)) {
    if (reason != nullptr) AnimLog("MotionGraphActionEnum '%s': %s", name, reason);
    return nullptr;
  }
  oStringA error;
  // Get() is not null here, because FindBlock fails without an arena. Offsets count from the arena
  // base, so base + offset leads back to the ref's data.
  const auto* base = reinterpret_cast<const uint8_t*>(ResourceArena::Get()->Base());
  if (!ValidateMotionGraphActionEnum(base, span.start, span.size, offset, &error)) {
    AnimLog("MotionGraphActionEnum '%s': %s", name, error.Text());
    return nullptr;
  }
  return reinterpret_cast<const MotionGraphActionEnumData*>(base + offset);
}

// Qualifying appends a colon and the type tag: "walk" becomes "walk:" followed by kMotionGraphTag.
// A null name counts as empty, so when qualified it still yields the colon and the tag.
oStringA MotionGraphResourceName(const char* name, bool qualify) {
  oStringA text(name != nullptr ? name : "");
  if (qualify) {
    text.AppendCString(":");
    text.AppendCString(kMotionGraphTag);
  }
  return text;
}

// Null brings back StandardActivityRecordRule. The new rules apply from the next
// CheckedMotionGraph call; graphs already checked are not revisited.
void SetMotionGraphRecordRules(MotionGraphRecordRules rules) { gRecordRules.store(rules); }

const MotionGraphData* CheckedMotionGraph(const ResourceRef& ref, const char* name) {
  ResourceLock lock;
  uint32_t offset = 0;
  ResourceLoadInfo::BlockSpan span;
  const char* reason = nullptr;
  if (!FindBlock(ref, sizeof(MotionGraphData), &offset, &span, &reason)) {
    if (reason != nullptr) AnimLog("MotionGraph '%s': %s", name, reason);
    return nullptr;
  }
  oStringA error;
  const auto* base = reinterpret_cast<const uint8_t*>(ResourceArena::Get()->Base());
  // Unlike the other two checks, this one also hands the validator the current record rules, so
  // they must be set before the graphs they should govern are checked.
  if (!ValidateMotionGraph(base, span.start, span.size, offset, RecordRules(), &error)) {
    AnimLog("MotionGraph '%s': %s", name, error.Text());
    return nullptr;
  }
  return reinterpret_cast<const MotionGraphData*>(base + offset);
}

const MotionGraphVariableDefsData* CheckedVariableDefs(const ResourceRef& ref, const char* name) {
  ResourceLock lock;
  uint32_t offset = 0;
  ResourceLoadInfo::BlockSpan span;
  const char* reason = nullptr;
  if (!FindBlock(ref, sizeof(MotionGraphVariableDefsData), &offset, &span, &reason)) {
    if (reason != nullptr) AnimLog("MotionGraphVariableDefs '%s': %s", name, reason);
    return nullptr;
  }
  oStringA error;
  const auto* base = reinterpret_cast<const uint8_t*>(ResourceArena::Get()->Base());
  if (!ValidateMotionGraphVariableDefs(base, span.start, span.size, offset, &error)) {
    AnimLog("MotionGraphVariableDefs '%s': %s", name, error.Text());
    return nullptr;
  }
  return reinterpret_cast<const MotionGraphVariableDefsData*>(base + offset);
}

// Null comes back only when the set itself cannot be allocated. A graph that is not loaded or
// fails its check yields a set with just the standard variables, and a definition list that fails
// is skipped while the others are still added. The caller owns the set.
MotionGraphVariableSet* LoadMotionGraphVariableSet(const char* graphName, ResourceListener* /*listener*/,
                                                   ResourceObject* scope) {
  // The references below live only while the set is built: a listener
  // belongs to one reference at a time, so the instance keeps its own.
  const oStringA qualified = MotionGraphResourceName(graphName, true);
  ResourceRef graphRef(qualified, scope);
  auto* set = new (std::nothrow) MotionGraphVariableSet();
  if (set == nullptr) return nullptr;
  set->AddStandardVariables();
  if (const MotionGraphData* graph = CheckedMotionGraph(graphRef, graphName)) {
    if (const auto* list = graph->variableDefs.Get()) {
      const Ptr32<MotionGraphVariableDefsRef>* items = list->items.Get();
      // A count above 0 with a null item array reads nothing; entries that are null or have no
      // name are passed over.
      for (uint32_t i = 0; items != nullptr && i < list->count; ++i) {
        const MotionGraphVariableDefsRef* entry = items[i].Get();
        const char* name = entry != nullptr ? entry->resourceName.Get() : nullptr;
        if (name == nullptr) continue;
        oStringA defsName(name);
        defsName.AppendCString(":");
        defsName.AppendCString(kMotionGraphVarsTag);
        // This reference ends with each pass, while graphRef lives until the function returns and
        // so covers the list being walked.
        ResourceRef defsRef(defsName, scope);
        if (const MotionGraphVariableDefsData* defs = CheckedVariableDefs(defsRef, name)) set->AddDefinitions(*defs);
      }
    }
  }
  set->FinishBuilding();
  return set;
}
