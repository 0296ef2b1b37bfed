/*
 * Spreads one level-of-detail input over the stream requests of a tree of sets. ApplyLODWeights
 * computes the values of each group, and ApplyValues writes them into the requests and hands the
 * same values to the children. The hub pass repeats this with the stored input. The copy
 * constructor joins the hub, so a copy kept as a child has to leave it again at once.
 * BuildLODRequests makes the requests that AddGroup copies into a group.
 */
#include "engine/streaming/stream_request_set.h"

#include "engine/streaming/stream_lod_weights.h"
#include "engine/streaming/stream_provider.h"
#include "engine/streaming/streaming_interfaces.h"

// --- StreamLODRequests -------------------------------------------------------

StreamLODRequests::StreamLODRequests(const StreamLODRequests& other) {
  for (const StreamLODRequest* record : other.records_) {
    StreamLODRequest& copy = Append();
    copy.probe = record->probe;
    copy.request = record->request;
  }
}

StreamLODRequests::~StreamLODRequests() {
  for (StreamLODRequest* record : records_) delete record;
}

// Each record is allocated on its own, so the returned reference stays valid when the array grows.
StreamLODRequest& StreamLODRequests::Append() {
  StreamLODRequest* record = new StreamLODRequest();
  records_.Append(record);
  return *record;
}

// --- StreamRequestSet --------------------------------------------------------

const UpdatePassInvoker& StreamRequestSet::PassKey() {
  static const UpdatePass<StreamRequestSet, &StreamRequestSet::slot_, const StreamingPassArgument&,
                          &StreamRequestSet::HubPass>
      key;
  return key;
}

StreamRequestSet::StreamRequestSet() { JoinStreamingList(slot_, kStreamingListRequestSets, PassKey()); }

StreamRequestSet::StreamRequestSet(const StreamRequestSet& other) : input_(other.input_) {
  for (const Group* group : other.groups_) groups_.Append(new Group{group->requests, group->weights});
  for (const StreamRequestSet* child : other.children_) {
    StreamRequestSet* copy = new StreamRequestSet(*child);
    // Left in the hub, the child would also be driven by its own stored input and weights, besides
    // the values from its parent.
    LeaveStreamingList(copy->slot_, PassKey());
    children_.Append(copy);
  }
  JoinStreamingList(slot_, kStreamingListRequestSets, PassKey());
}

StreamRequestSet::~StreamRequestSet() {
  LeaveStreamingList(slot_, PassKey());
  ClearChildren();
  for (Group* group : groups_) delete group;
}

// Only the pointer to the weights is kept, so the table must outlive this set and its copies.
void StreamRequestSet::AddGroup(const StreamLODRequests& requests, const StreamLODWeights* weights) {
  groups_.Append(new Group{requests, weights});
}

StreamRequestSet* StreamRequestSet::AddChild(const StreamRequestSet& child) {
  StreamRequestSet* copy = new StreamRequestSet(child);
  LeaveStreamingList(copy->slot_, PassKey());
  // Groups are matched by index. A child with three groups under a parent with two keeps its own
  // weights for the third.
  for (uint32_t i = 0; i < groups_.Count() && i < copy->groups_.Count(); ++i) {
    copy->groups_[i]->weights = groups_[i]->weights;
  }
  children_.Append(copy);
  return copy;
}

void StreamRequestSet::ClearChildren() {
  for (StreamRequestSet* child : children_) delete child;
  children_.Clear();
}

void StreamRequestSet::ApplyValues(uint32_t group, const float* values, float input) {
  input_ = input;
  if (group < groups_.Count()) {
    StreamLODRequests& requests = groups_[group]->requests;
    for (uint32_t k = 0; k < requests.Count(); ++k) {
      StreamRequest& request = requests[k].request;
      // values holds four entries, so the fifth request (k = 4) and later ones must not index it.
      request.SetPriority(k < kWeightedLevels ? values[k] : input);
    }
  }
  for (StreamRequestSet* child : children_) child->ApplyValues(group, values, input);
}

void StreamRequestSet::ApplyLODWeights(float input) {
  input_ = input;
  for (uint32_t i = 0; i < groups_.Count(); ++i) {
    float values[kWeightedLevels];
    for (uint32_t k = 0; k < kWeightedLevels; ++k)
      values[k] = StreamLODWeights::LevelValue(groups_[i]->weights, k, input);
    ApplyValues(i, values, input);
  }
}

bool StreamRequestSet::HubPass(const StreamingPassArgument& argument) {
  (void)argument;
  ApplyLODWeights(input_);
  return false;
}

namespace {

oStringA LevelName(const char* base, uint32_t k) { return oStringA::FromFormat("%s_L%u", base, k); }

}  // namespace

bool StreamRequestSet::HasAnyLevel(StreamProvider* provider, const char* base, uint32_t levels) {
  if (provider == nullptr || base == nullptr) return false;
  for (uint32_t k = 0; k < levels; ++k) {
    // The stream arrives with count 0; the counted pointer takes the first reference and gives it
    // back at the end of each turn.
    CountedPtr<ResourceStream> stream(provider->GetStream(LevelName(base, k)));
    if (!stream->IsDummy()) return true;
  }
  return false;
}

// The caller owns the returned object. Without require, levels the provider lacks are still bound.
StreamLODRequests* StreamRequestSet::BuildLODRequests(IResourceStreaming* service, const oSymbol& group,
                                                      StreamProvider* provider, const char* base, uint32_t levels,
                                                      bool require) {
  if (service == nullptr || provider == nullptr || base == nullptr) return nullptr;
  if (require && !HasAnyLevel(provider, base, levels)) return nullptr;
  StreamLODRequests* requests = new StreamLODRequests();
  for (uint32_t k = 0; k < levels; ++k) requests->Append();
  // Binds from the highest level down, which is why all records are appended first. For levels = 3
  // the order is 2, 1, 0.
  for (uint32_t k = levels; k-- > 0;) {
    const oStringA name = LevelName(base, k);
    StreamLODRequest& record = (*requests)[k];
    record.probe.Reset(provider->GetStream(name));
    // The probe came from its own GetStream call, so the stream bound here can be a different
    // object of the same name.
    service->GetStreamRequest(record.request, group, provider, name);
  }
  return requests;
}
