// The motion graph's resource kinds and the loading of one graph:
//   "OMNIX4" "MotionGraph" 5, tag "motiongraph": the packed graph record
//     (MotionGraphData), held by the two-word raw-data holder;
//   "Project" "MotionGraphVariableDefs" 1, tag "motiongraphvars";
//   "Project" "DataStreamResourceDataList" 1, tag "datastreams";
//   "Project" "MotionGraphActionEnum" 1, tag "actionenum": the names of an
//     action handler's looping or one-shot actions.
// ScriptingStartUp registers the three, ScriptingShutDown destroys them
// (start-up thread, no load running).
//
// A graph record is read only once ValidateMotionGraph has accepted it
// against the loaded block that holds it; a refused graph logs
// "MotionGraph '<name>': <reason>" and reads as not loaded. Loading runs on
// the owner's thread.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_data.h"
#include "engine/motiongraph/motion_graph_validate.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

class MotionGraphVariableSet;
class ResourceListener;
class ResourceObject;
class ResourceRef;

constexpr const char* kMotionGraphTag = "motiongraph";
constexpr const char* kMotionGraphVarsTag = "motiongraphvars";
constexpr const char* kDataStreamsTag = "datastreams";
constexpr const char* kActionEnumTag = "actionenum";

// The "motiongraph" type: its create operation makes the raw-data holder
// {holder interface, the word the loader hands over}.
class MotionGraphResourceType : public ResourceTypeInfo {
 public:
  MotionGraphResourceType();
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
};

// The raw-data holder: the item's word as the loader handed it, nothing
// converted.
class MotionGraphRawDataHolder;

bool ScriptingStartUp();
void ScriptingShutDown();
// The registrations while started (null otherwise).
ResourceTypeInfo* MotionGraphType();
ResourceTypeInfo* MotionGraphVariableDefsType();
ResourceTypeInfo* DataStreamListType();
ResourceTypeInfo* ActionEnumType();

// An action enumeration: {u32 count; pointer to count names}.
struct MotionGraphActionEnumData {
  uint32_t count;
  Ptr32<Ptr32<const char>> names;
};
static_assert(sizeof(MotionGraphActionEnumData) == 8);
// The validated enumeration the ref is bound to, or null (not loaded, or
// refused: logged).
const MotionGraphActionEnumData* CheckedActionEnum(const ResourceRef& ref, const char* name);

// The graph's resource name: name + ":motiongraph" when qualify is set,
// else name unchanged.
oStringA MotionGraphResourceName(const char* name, bool qualify);

// The activity types' record rules for the graph check (null, the default:
// StandardActivityRecordRule). An owner with further types installs rules
// that answer its own and pass the rest on to the standard ones.
void SetMotionGraphRecordRules(MotionGraphRecordRules rules);

// The validated graph record the ref is bound to, or null (not loaded, or
// refused: logged under name).
const MotionGraphData* CheckedMotionGraph(const ResourceRef& ref, const char* name);
// The validated variable definitions the ref is bound to, or null (not
// loaded, or refused: logged).
const MotionGraphVariableDefsData* CheckedVariableDefs(const ResourceRef& ref, const char* name);

// Steps 1-4 of binding: a new set with the standard variables and the
// definitions of every loaded "motiongraphvars" resource the graph lists, in
// order (unloaded ones skipped). The graph is looked up in scope. Never null
// unless out of memory.
MotionGraphVariableSet* LoadMotionGraphVariableSet(const char* graphName, ResourceListener* listener,
                                                   ResourceObject* scope);
