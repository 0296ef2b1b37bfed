// The profiler's browsing interface (ProfileBrowser) and what it shows: the
// node it stands on and the list of nodes below it (ProfileNodeData: a
// node's name, its call count and its time in microseconds). ProfileView
// holds the two for the machine that browses; the replication layer carries
// them as the kinds "ProfileNodeData" and "oArray<ProfileNodeData>".
//
// The navigation commands only ask: the holder of the profiler carries them
// out and fills the view. Game thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

struct ProfileNodeData {
  oStringA name;
  uint32_t calls = 0;
  uint32_t microseconds = 0;

  bool operator==(const ProfileNodeData& other) const {
    return oStringA::Equals(name, other.name) && calls == other.calls && microseconds == other.microseconds;
  }
};

struct ProfileView {
  ProfileNodeData current;
  oArray<ProfileNodeData> nodes;
};

class ProfileBrowser {
 public:
  static constexpr const char* kInterfaceName = "ProfileBrowser";

  // Back to the root, with new data asked for.
  virtual void ResetToRoot() = 0;
  virtual void GoToParent() = 0;
  virtual void GoToNext() = 0;
  virtual void GoToFirstChild() = 0;
  // Down through the current node.
  virtual void GoDown() = 0;
  // The list of the nodes below the current one.
  virtual void CaptureList() = 0;
  virtual void RequestData() = 0;
  virtual const ProfileNodeData& GetCurrentNode() const = 0;
  virtual const oArray<ProfileNodeData>& GetNodeList() const = 0;

 protected:
  ~ProfileBrowser() = default;
};
