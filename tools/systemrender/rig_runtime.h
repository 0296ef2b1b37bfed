// What the tools that fly ships on kinematic rigs start before their sets
// mount: the model kinds (on the tool's device, or headless without one, so
// that the shared hull pack loads: a ship's hull body is its rig's collision
// model), the animation services the skeletons need and the kinematics
// module (the rig component and the "KRig" kind). Model kinds another part
// of the tool registered first (a drawing view's) are used as they are and
// left to it. Start before the sets mount; let go after the item database.
//
// Single-threaded (the tools' start-up and shut-down).
#pragma once

#include <string>

class o3dDevice;

namespace systemrender {

// The item set's shared item data for rigs: the ships' hulls, then the rigs
// that name them.
inline constexpr const char* kRigSharedItemData = "StandInShipHulls,StandInRigs";

class RigRuntime {
 public:
  RigRuntime() = default;
  ~RigRuntime();
  RigRuntime(const RigRuntime&) = delete;
  RigRuntime& operator=(const RigRuntime&) = delete;

  // The file and resource systems first (the model kinds start on them);
  // false with the reason when anything cannot start.
  bool Start(o3dDevice* device, std::string* error);

 private:
  bool files_ = false;
  bool resources_ = false;
  bool jobs_ = false;
  bool anim_ = false;
  bool models_ = false;
  bool ownModels_ = false;
  bool kinematics_ = false;
};

}  // namespace systemrender
