// StreamRequestSet: what an object that shows streamed data holds. One
// group per streamed asset, each group one request per level of detail
// (parts "<asset>_L<k>"); the owner feeds one level-of-detail input and the
// set turns it into one priority per level through the group's weights.
// Sets join list 1 of the streaming hub, whose pass re-applies each set's
// last input every frame; a child set is driven by its parent instead.
//
// A set is made, fed and destroyed on the frame's update thread (the same
// thread that runs the streaming passes). A group holds up to four weighted
// levels; levels from the fifth on get the input itself.
#pragma once

#include <cstdint>

#include "engine/streaming/counted_ptr.h"
#include "engine/streaming/resource_stream.h"
#include "engine/streaming/streaming_hub.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class IResourceStreaming;
class StreamLODWeights;
class StreamProvider;

// One level of an asset: the provider's own stream for the level's name
// (the probe) and the request bound through the streaming service.
struct StreamLODRequest {
  CountedPtr<ResourceStream> probe;
  StreamRequest request;
};

// The requests of one asset, level k at index k. Owns its records.
class StreamLODRequests {
 public:
  StreamLODRequests() = default;
  StreamLODRequests(const StreamLODRequests& other);
  StreamLODRequests& operator=(const StreamLODRequests&) = delete;
  ~StreamLODRequests();

  uint32_t Count() const { return records_.Count(); }
  StreamLODRequest& operator[](uint32_t k) { return *records_[k]; }
  const StreamLODRequest& operator[](uint32_t k) const { return *records_[k]; }
  StreamLODRequest& Append();

 private:
  oArray<StreamLODRequest*> records_;
};

class StreamRequestSet {
 public:
  static constexpr uint32_t kWeightedLevels = 4;

  // Empty; joins list 1 of the streaming hub.
  StreamRequestSet();
  // A copy (second requests on the same streams, same weights, copies of
  // the children, same input) that joins the hub.
  StreamRequestSet(const StreamRequestSet& other);
  StreamRequestSet& operator=(const StreamRequestSet&) = delete;
  ~StreamRequestSet();

  // Appends a group with copies of the requests and the weights (shared,
  // may be null).
  void AddGroup(const StreamLODRequests& requests, const StreamLODWeights* weights);
  // Appends a copy of child, gives its group i this set's group i weights,
  // and takes the copy out of the hub. Answers the copy.
  StreamRequestSet* AddChild(const StreamRequestSet& child);
  void ClearChildren();
  void ApplyLODWeights(float input);

  // n requests for base's levels bound through the service; null when
  // require is set and no level exists (or for null arguments).
  static StreamLODRequests* BuildLODRequests(IResourceStreaming* service, const oSymbol& group,
                                             StreamProvider* provider, const char* base, uint32_t levels, bool require);
  // True when a level below `levels` is not a DummyStream for the provider.
  static bool HasAnyLevel(StreamProvider* provider, const char* base, uint32_t levels);

  float Input() const { return input_; }
  uint32_t GroupCount() const { return groups_.Count(); }
  const StreamLODRequests& GroupRequests(uint32_t i) const { return groups_[i]->requests; }
  const StreamLODWeights* GroupWeights(uint32_t i) const { return groups_[i]->weights; }
  uint32_t ChildCount() const { return children_.Count(); }
  StreamRequestSet* Child(uint32_t i) const { return children_[i]; }
  bool InHub() const { return slot_.GetState() != SubscriberSlot::kNone; }

  bool HubPass(const StreamingPassArgument& argument);
  static const UpdatePassInvoker& PassKey();

 private:
  struct Group {
    StreamLODRequests requests;
    const StreamLODWeights* weights;
  };
  // Gives group i of this set (and of its children) the values.
  void ApplyValues(uint32_t group, const float* values, float input);

  SubscriberSlot slot_;
  oArray<Group*> groups_;
  oArray<StreamRequestSet*> children_;
  float input_ = 0.0f;
};
