// The stand-in models: procedural model sets built from the source
// description data/standin/models/StandInModels.xml into one model pack
// ("StandInModels.ovl").
//
// A <Hull> becomes a second-format set of one model: a skeleton of the
// bones it lists (positions in model space, parents before children) with
// its float and flag channels, and two levels. Level 0 (part 0) draws the
// body skinned in the vertex shader through a palette window, the canopy
// rigidly on its bone through a layered material slot, the landing gear
// skinned on the CPU (legs and struts in a draw group shown by the flag
// channel, doors bulged by a morph target weighted by the float channel,
// knees blended between strut and leg) and the turret from the packed
// skinned layout as triangle strips with vertex colours, plus a cloth
// pennant on the mast that collides with a sphere and a capsule. Level 1
// (part 1) draws a coarser body and the gear. The physics description holds
// the body and the turret as two bodies and a hinge between them; a hull
// given a "capsule" (a flying ship's) holds one body instead: the box of
// its width, height and length and the navigation capsule along z, whose
// filter word is kNavigationCapsuleFilter, with the box's mass at density 1;
// its bounding sphere then encloses the box.
//
// A <Rig> becomes a second-format set of one model that draws nothing:
// a skeleton of the bones it lists (as a hull's, each also turned in model
// space when it gives a "turn": "x y z degrees") with its flag channels,
// for animations to move and be read bone by bone (a scenario's rig).
//
// A <Crate> becomes a first-format set of one model: a box of vertex format
// 9 with a collision mesh, for instanced batches.
//
// A <Bubble> becomes a second-format set of one model: an ellipsoid around
// a ship (the shield's bubble) on one bone, drawn rigidly with one material,
// and a physics description of one body, a box of the ellipsoid's half
// extents (what weapons hit).
//
// A <Label> becomes a second-format set of one model: a flat quad of one
// material in the model's x-y plane, facing +z, on one bone, its texture
// coordinates running from (0, 0) at its top left corner to (1, 1) at its
// bottom right as the camera sees it (a label's cell of an atlas, which
// its material scales and offsets). The map turns a label to face the
// camera with the label's +x to the camera's left, so the quad is laid out
// that way: what the viewer sees as right is the model's -x, and the
// quad's centre lies at its "offset" (right up) from the origin as seen,
// (-right, up) in the model. It has no physics.
//
// The hull needs the bones it attaches its pieces to by name (kHullBones);
// a description without one of them is refused.
//
// Tool code only; single-threaded. The arena must be running (collision
// meshes are built in it). Failures answer false with a text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelblocks/model_pack_writer.h"

namespace standin_models {

struct BoneSource {
  std::string name;
  std::string parent;  // empty: the root
  std::array<float, 3> at = {0, 0, 0};
  // A skeleton-only rig's bone turn in model space, as a unit quaternion
  // (x, y, z, w); read from "turn" as an axis and degrees about it
  // (right-handed), none by default.
  std::array<float, 4> turn = {0, 0, 0, 1};
};

struct HullSource {
  std::string name;
  std::string set;
  float length = 12.0f;
  float width = 4.0f;
  float height = 2.0f;
  uint32_t segments = 12;  // body stations at level 0 (level 1 takes half)
  std::vector<BoneSource> bones;
  std::vector<std::string> floatChannels;
  std::vector<std::string> flagChannels;
  // Material names by role: paint, glass, gear, turret, pennant.
  std::array<std::string, 5> materials;
  uint32_t pennantColumns = 8;
  uint32_t pennantRows = 4;
  float pennantLength = 2.4f;
  float pennantHeight = 0.8f;
  // A flying ship's hull ("capsule", radius and length): the collision is
  // one body, the box of the hull's width, height and length with the
  // navigation capsule along z (filter word 64), and the bounding sphere
  // encloses the box. 0: the turret body and the sphere of the length.
  float capsuleRadius = 0.0f;
  float capsuleLength = 0.0f;
  // A skeleton-only rig's collision ("box", x, y and z in metres about the
  // model's origin): one body of that box (every filter bit) with the box's
  // mass at density 1, and a bounding sphere through the box's corners.
  // All 0: the rig has no collision and its sphere reaches its bones. A
  // rig's "capsule" (radius and length, with a box) adds the navigation
  // capsule along z to that body, as a flying ship's hull has it.
  std::array<float, 3> box = {0.0f, 0.0f, 0.0f};
};

struct CrateSource {
  std::string name;
  std::string set;
  float size = 1.0f;
};

struct BubbleSource {
  std::string name;
  std::string set;
  std::string material;
  // The ellipsoid's full extents along z (length), x (width) and y (height).
  float length = 24.0f;
  float width = 12.0f;
  float height = 8.0f;
  uint32_t rings = 8;      // latitude bands
  uint32_t segments = 16;  // longitude bands
};

struct LabelSource {
  std::string name;
  std::string set;
  std::string material;
  float width = 1.0f;
  float height = 0.25f;
  float offset[2] = {0.0f, 0.0f};
};

// A rock of the ring and asteroid cells: a first-format model whose meshes
// are its levels of detail, finest first (a lumpy sphere of half as many
// bands at each level, all of one material), with one sphere body of its
// radius.
struct RockSource {
  std::string name;
  std::string set;
  std::string material;
  float radius = 1.0f;
  uint32_t levels = 3;  // 1 to 3
  uint32_t seed = 1;    // the lumps
};

struct Sources {
  std::vector<HullSource> hulls;
  // Skeleton-only models: their names, sets, bones and flag channels.
  std::vector<HullSource> rigs;
  std::vector<CrateSource> crates;
  std::vector<BubbleSource> bubbles;
  std::vector<RockSource> rocks;
  std::vector<LabelSource> labels;
};

// The filter word of a ship hull's navigation capsule: the compound child
// the ship's flight code looks for.
constexpr uint32_t kNavigationCapsuleFilter = 64;
// The filter word of a shield bubble's box: met by other bodies (1) and by
// the weapons' probes and blast spheres (2).
constexpr uint32_t kBubbleFilter = 3;

// The bones a hull attaches its pieces to.
extern const char* const kHullBones[];
extern const uint32_t kHullBoneCount;
// The material roles, in the order of HullSource::materials.
extern const char* const kMaterialRoles[5];

bool ReadSources(const std::string& xml, Sources* out, std::string* error);
bool BuildHull(const HullSource& hull, modelblocks::ModelSet2Params* out, std::string* error);
bool BuildRig(const HullSource& rig, modelblocks::ModelSet2Params* out, std::string* error);
bool BuildCrate(const CrateSource& crate, modelblocks::ModelSetParams* out, std::string* error);
bool BuildBubble(const BubbleSource& bubble, modelblocks::ModelSet2Params* out, std::string* error);
bool BuildRock(const RockSource& rock, modelblocks::ModelSetParams* out);
bool BuildLabel(const LabelSource& label, modelblocks::ModelSet2Params* out, std::string* error);
bool BuildPack(const Sources& sources, modelblocks::ModelPackParams* out, std::string* error);
// Reads the description and writes the pack next to base (base + ".ovl");
// with anims, the stand-in animations of that description too.
bool WriteStandInModels(const std::string& xml, const std::string& base, std::string* error,
                        const std::string& anims = std::string());
// Writes each set of the description as a fuzz seed named after the set:
// <folder>/model2_set_fuzzer/ and <folder>/model_set_fuzzer/.
bool WriteStandInModelSeeds(const std::string& xml, const std::string& folder, std::string* error);

}  // namespace standin_models
