// The stand-in rig's node table and controls from its settings, its ready
// delay, the refusal of tables that do not fit their settings, child rigs
// hung on its nodes, and its body's collisions with another body switched
// off and on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "game/kinematics/standin_kinematic_rig.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/quiet_physics_system.h"

namespace {

struct Header {
  float size[3] = {20.0f, 8.0f, 40.0f};
  float capsule[2] = {0.0f, 0.0f};
  uint32_t itemName = 0;
  float readyDelay = 0.0f;
  uint32_t nodeCount = 0;
  uint32_t controlCount = 0;
};
// Three floats, two floats and four 4-byte fields give 12 + 8 + 16 = 36 bytes with no padding.
// Settings copies the struct as it lies in memory, so a field added or widened here would shift
// both tables behind it.
static_assert(sizeof(Header) == 36, "the tables start at byte 36");

// Makes one node record whose local frame is a turn of yaw radians about y followed by a move to
// position. The parent is the index of another record in the same table, and -1 hangs the node on
// the root.
StandInRigNodeRecord NodeAt(uint32_t name, int32_t parent, oVector4 position, float yaw = 0.0f) {
  StandInRigNodeRecord node;
  node.name = name;
  node.parent = parent;
  const float c = std::cos(yaw), s = std::sin(yaw);
  // The rows are the node's x, y and z axes and then its translation. With a yaw of a quarter
  // turn, c is 0 and s is 1, so the x axis becomes (0, 0, -1) and the z axis (1, 0, 0).
  const float rows[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, position.x(), position.Lane(1), position.Lane(2), 1};
  std::memcpy(node.local, rows, sizeof rows);
  return node;
}

// The physics system of the rig's object: the pair exceptions it was asked
// to add and remove.
class ExceptionRecorder final : public ComponentBase, public QuietPhysicsSystem {
 public:
  static constexpr const char* kClassName = "ExceptionRecorder";
  ExceptionRecorder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Offers the recorder as the object's physics system, which is how a rig on the same object
  // comes to call it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPhysicsSystem>(registry, static_cast<IPhysicsSystem*>(this), clearing);
  }
  // One request: add is true for an added exception and false for a removed one. Bodies are kept
  // as addresses, so two entries are equal only when they name the same body objects in the same
  // order.
  struct Entry {
    bool add;
    const oPhysics::Body* body;
    const oPhysics::Body* partner;
    bool operator==(const Entry&) const = default;
  };
  // Writes the request down and does nothing else; no collision pair changes.
  void QueueAddException(oPhysics::Body* body, oPhysics::Body* partner) override {
    log.push_back({true, body, partner});
  }
  void QueueRemoveException(oPhysics::Body* body, oPhysics::Body* partner) override {
    log.push_back({false, body, partner});
  }
  // Requests in the order they came, so a test can check the sequence as well as the content.
  std::vector<Entry> log;
};

// Owns what a rig under test is built from: the name texts, the settings bytes and the object
// handles, all kept until TearDown or later.
class StandInRigNodes : public object_test::ObjectWorld {
 protected:
  void TearDown() override {
    // The handles go first, then the texts that the rigs' records refer to by offset, and the base
    // world last.
    objects_.clear();
    for (char* text : texts_) ResourceArena::Get()->Free(text);
    ObjectWorld::TearDown();
  }
  // Copies the text with its terminating zero into the resource arena and returns the offset that
  // a record's name field holds. Each call makes a new copy, even for equal text, and TearDown
  // frees them all.
  uint32_t Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    texts_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  static std::vector<uint8_t> Settings(Header header, const std::vector<StandInRigNodeRecord>& nodes,
                                       const std::vector<StandInRigControlRecord>& controls) {
    // A count of 0 is filled in from the list, while any other count is kept as given. That lets a
    // test claim more records than it supplies, as the case with nodeCount 3 and one node does.
    if (header.nodeCount == 0) header.nodeCount = static_cast<uint32_t>(nodes.size());
    if (header.controlCount == 0) header.controlCount = static_cast<uint32_t>(controls.size());
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (const auto& node : nodes) {
      const auto* p = reinterpret_cast<const uint8_t*>(&node);
      bytes.insert(bytes.end(), p, p + sizeof node);
    }
    for (const auto& control : controls) {
      const auto* p = reinterpret_cast<const uint8_t*>(&control);
      bytes.insert(bytes.end(), p, p + sizeof control);
    }
    return bytes;
  }
  // Makes a live object with one rig component from the settings and returns the rig, or null if
  // the object offers no rig interface. The object's handle is also written to handle when one is
  // passed.
  StandInKinematicRig* MakeRig(const std::vector<uint8_t>& settings, GameObjectHandle* handle = nullptr) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Rig"));
    // The bytes are copied into the fixture, so the caller may pass a temporary. When settings_
    // grows, the inner vectors are moved and keep their buffers, so the address given to an
    // earlier prototype stays valid.
    settings_.push_back(settings);
    EXPECT_TRUE(prototypes_.back()->AddComponent(StandInKinematicRig::kClassName, settings_.back().data(),
                                                 static_cast<uint32_t>(settings_.back().size())));
    GameObjectHandle object = Create(*prototypes_.back());
    objects_.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    if (handle != nullptr) *handle = object;
    return static_cast<StandInKinematicRig*>(object.GetInterface<IKinematicRig>());
  }
  // Runs one frame of dt seconds on the global frame hub; the ready delay counts down by these
  // calls.
  void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  ComponentType<StandInKinematicRig> rigType_{StandInKinematicRig::kClassName, 8};
  ComponentType<ExceptionRecorder> recorderType_{ExceptionRecorder::kClassName, 2};
  std::vector<char*> texts_;
  std::vector<std::vector<uint8_t>> settings_;
  std::vector<GameObjectHandle> objects_;
};

TEST_F(StandInRigNodes, NodesFollowTheRootThroughTheirParentsAndControlsStartAsListed) {
  const std::vector<StandInRigNodeRecord> nodes = {
      NodeAt(Text("!Front"), -1, oVector4(0.0f, 0.0f, 50.0f)),
      NodeAt(Text("!AttachFront0"), 0, oVector4(10.0f, 0.0f, 0.0f), 1.5707964f),
      NodeAt(Text("!Rear"), -1, oVector4(0.0f, 0.0f, -50.0f)),
  };
  StandInKinematicRig* rig = MakeRig(Settings(Header(), nodes, {{Text("Rotation"), 0.25f}}));
  ASSERT_NE(rig, nullptr);
  ASSERT_TRUE(rig->IsReady()) << rig->TableError().Text();

  oMatrix44 root = oMatrix44::Identity();
  root.translation = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
  rig->SetRootTransform(root);
  const KinematicOutput* attach = rig->FindOutput("!AttachFront0");
  ASSERT_NE(attach, nullptr);
  // A node's world frame is its local frame times the world frame of the part it sits on, in that
  // order, since vectors are rows.
  const oMatrix44 world = RowProduct(attach->local, *attach->partWorld);
  // 50 m ahead of the root, then 10 m along the front node's x.
  EXPECT_NEAR(world.translation.x(), 1010.0f, 1e-3f);
  EXPECT_NEAR(world.translation.Lane(2), 50.0f, 1e-3f);
  EXPECT_NEAR(rig->NodeWorld("!AttachFront0")->translation.x(), 1010.0f, 1e-3f);
  EXPECT_EQ(rig->FindOutput("!Nowhere"), nullptr);
  EXPECT_EQ(rig->FindOutput(nullptr), nullptr);

  float* rotation = rig->FindControl("Rotation", 0);
  ASSERT_NE(rotation, nullptr);
  EXPECT_FLOAT_EQ(*rotation, 0.25f);
  // This control is not in the settings, which list "Rotation" alone, so the rig brings it itself.
  // "Doors" is in neither set and answers null.
  EXPECT_NE(rig->FindControl("PitchControl", 0), nullptr);
  EXPECT_EQ(rig->FindControl("Doors", 0), nullptr);
}

// Each case breaks one rule of the tables. The rig component still exists, but it stays unready,
// answers no node and gives the reason in its readiness report.
TEST_F(StandInRigNodes, TablesThatDoNotFitTheirSettingsKeepTheRigFromBeingReady) {
  struct Case {
    const char* what;
    Header header;
    std::vector<StandInRigNodeRecord> nodes;
    std::vector<StandInRigControlRecord> controls;
    const char* reason;
  };
  const uint32_t name = Text("!Front");
  Header tooMany;
  tooMany.nodeCount = 3;  // one node present
  Header hugeCount;
  // Record sizes are multiples of 4, so 0x40000000 times the size is a multiple of 2^32 and wraps
  // to 0 in 32 bits. A bounds check done in 32 bits would therefore let this count through.
  hugeCount.nodeCount = 0x40000000u;
  StandInRigNodeRecord notFinite = NodeAt(name, -1, oVector4(0.0f, 0.0f, 0.0f));
  // Element 5 is the y lane of the second row, so the bad number sits in the rotation and not in
  // the translation.
  notFinite.local[5] = NAN;
  const std::vector<Case> cases = {
      {"count past the settings", tooMany, {NodeAt(name, -1, oVector4(0, 0, 0))}, {}, "run past"},
      {"a count that would overflow", hugeCount, {}, {}, "run past"},
      {"a parent listed later",
       Header(),
       {NodeAt(name, 1, oVector4(0, 0, 0)), NodeAt(name, -1, oVector4(0, 0, 0))},
       {},
       "node 0 is refused"},
      {"a parent below -1", Header(), {NodeAt(name, -2, oVector4(0, 0, 0))}, {}, "node 0 is refused"},
      {"a node without a name",
       Header(),
       {NodeAt(name, -1, oVector4(0, 0, 0)), NodeAt(0, 0, oVector4(0, 0, 0))},
       {},
       "node 1 is refused"},
      {"a frame that is not finite", Header(), {notFinite}, {}, "node 0 is refused"},
      {"a control without a name", Header(), {}, {{0, 1.0f}}, "control 0 is refused"},
      {"a control value that is not finite", Header(), {}, {{name, INFINITY}}, "control 0 is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInKinematicRig* rig = MakeRig(Settings(c.header, c.nodes, c.controls));
    ASSERT_NE(rig, nullptr);
    EXPECT_FALSE(rig->IsReady());
    // In the case whose second node has no name, "!Front" itself is a sound record. It is still
    // not found: one refused record withholds the whole table.
    EXPECT_EQ(rig->FindOutput("!Front"), nullptr);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(rig->ReadinessPhase1(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(c.reason), std::string::npos) << reporter.Text().Text();
  }
}

TEST_F(StandInRigNodes, TheRigIsReadyOnceItsDelayHasPassedInFrames) {
  Header header;
  header.readyDelay = 0.5f;
  StandInKinematicRig* rig = MakeRig(Settings(header, {NodeAt(Text("!Front"), -1, oVector4(0, 0, 1))}, {}));
  ASSERT_NE(rig, nullptr);
  EXPECT_FALSE(rig->IsReady());
  EXPECT_EQ(rig->FindOutput("!Front"), nullptr);
  // Quarters add up without rounding, so two frames make exactly 0.5 and the rig has to be ready
  // when the delay is reached, not only when it is passed.
  Frame(0.25f);
  EXPECT_FALSE(rig->IsReady());
  Frame(0.25f);
  EXPECT_TRUE(rig->IsReady());
  EXPECT_NE(rig->FindOutput("!Front"), nullptr);
  // Without a delay the rig is ready at once.
  EXPECT_TRUE(MakeRig(Settings(Header(), {}, {}))->IsReady());
}

// Nodes by name answer every index of that name in table order, writing
// no more than the capacity; a binding by index is the node's record.
// Before the rig is ready neither answers.
TEST_F(StandInRigNodes, NodesByNameAnswerTheirIndicesAndBindings) {
  // Nodes 0 and 2 share this one name, with "!Front" between them, so the answers must be table
  // indices and not a running count.
  const uint32_t siphon = Text("Root!DroneAttach_SiphonCargo");
  const std::vector<StandInRigNodeRecord> nodes = {
      NodeAt(siphon, -1, oVector4(-8.0f, -6.0f, 0.0f)),
      NodeAt(Text("!Front"), -1, oVector4(0.0f, 0.0f, 50.0f)),
      NodeAt(siphon, 1, oVector4(8.0f, -6.0f, 0.0f)),
  };
  StandInKinematicRig* rig = MakeRig(Settings(Header(), nodes, {}));
  ASSERT_NE(rig, nullptr);
  ASSERT_TRUE(rig->IsReady()) << rig->TableError().Text();

  const struct {
    const char* name;
    uint32_t capacity;
    uint32_t count;
    std::vector<uint32_t> written;
  } cases[] = {
      {"Root!DroneAttach_SiphonCargo", 8, 2, {0, 2}},
      {"Root!DroneAttach_SiphonCargo", 1, 2, {0}},
      {"Root!DroneAttach_SiphonCargo", 0, 2, {}},
      {"!Front", 8, 1, {1}},
      {"root!droneattach_siphoncargo", 8, 0, {}},  // names match exactly
      {"!Nowhere", 8, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(c.capacity));
    // The 99s mark slots that must stay untouched. With capacity 1 the call returns 2, the full
    // number of matches, yet writes only index 0, so a caller can learn the size it needs.
    uint32_t found[8] = {99, 99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(rig->FindNodesByName(c.name, found, c.capacity), c.count);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(found[i], i < c.written.size() ? c.written[i] : 99u) << i;
  }
  EXPECT_EQ(rig->FindNodesByName(nullptr, nullptr, 0), 0u);

  const KinematicOutput* second = rig->GetNodeBinding(2);
  ASSERT_NE(second, nullptr);
  // The second siphon node hangs on "!Front": 50 m ahead, 8 m to the side.
  const oMatrix44 world = RowProduct(second->local, *second->partWorld);
  EXPECT_NEAR(world.translation.x(), 8.0f, 1e-4f);
  EXPECT_NEAR(world.translation.Lane(2), 50.0f, 1e-4f);
  // For a name held by several nodes, FindOutput gives the first in the table, and it is the same
  // record that the index gives.
  EXPECT_EQ(rig->GetNodeBinding(0), rig->FindOutput("Root!DroneAttach_SiphonCargo"));
  // The table has three nodes, so index 3 is the first one past its end.
  EXPECT_EQ(rig->GetNodeBinding(3), nullptr);

  Header delayed;
  delayed.readyDelay = 1.0f;
  StandInKinematicRig* waiting = MakeRig(Settings(delayed, nodes, {}));
  ASSERT_NE(waiting, nullptr);
  ASSERT_FALSE(waiting->IsReady());
  // A null buffer goes with capacity 0, where nothing is written. The ready rig counts one
  // "!Front", so the 0 here comes from the waiting.
  EXPECT_EQ(waiting->FindNodesByName("!Front", nullptr, 0), 0u);
  EXPECT_EQ(waiting->GetNodeBinding(0), nullptr);
}

// Hanging must place the child's root at the inverse of the child node's local frame times the
// parent node's world frame. Both nodes have an offset and a turn of their own, so matching
// positions alone would not pass.
TEST_F(StandInRigNodes, AChildRigHungOnANodeKeepsItsNodeOnTheParentNode) {
  GameObjectHandle parentHandle, childHandle;
  StandInKinematicRig* parent =
      MakeRig(Settings(Header(), {NodeAt(Text("!AttachPoint0"), -1, oVector4(0, 30, 0), 0.5f)}, {}), &parentHandle);
  StandInKinematicRig* child =
      MakeRig(Settings(Header(), {NodeAt(Text("!JoinPoint"), -1, oVector4(0, -2, 4), -0.3f)}, {}), &childHandle);
  ASSERT_TRUE(parent != nullptr && child != nullptr);
  const KinematicOutput* parentNode = parent->FindOutput("!AttachPoint0");
  const KinematicOutput* childNode = child->FindOutput("!JoinPoint");
  ASSERT_TRUE(parentNode != nullptr && childNode != nullptr);
  // Nodes of the wrong rigs are refused.
  EXPECT_FALSE(parent->AttachChildNode(childNode, childHandle, childNode, 0));
  // Here the rig would be hung on itself, by its own node.
  EXPECT_FALSE(parent->AttachChildNode(parentNode, parentHandle, parentNode, 0));
  ASSERT_TRUE(parent->AttachChildNode(parentNode, childHandle, childNode, 2));

  oMatrix44 moved = oMatrix44::Identity();
  moved.RotateY(oVector4::Splat(1.0f));
  // Set after the turn, so the turn cannot change it.
  moved.translation = oVector4(-50.0f, 5.0f, 200.0f, 1.0f);
  parent->SetRootTransform(moved);
  // Advancing the parent alone has to carry the child along; the child is never advanced here.
  parent->Advance();
  const oMatrix44& on = *parent->NodeWorld("!AttachPoint0");
  const oMatrix44& joined = *child->NodeWorld("!JoinPoint");
  // The fourth row is the translation, so turn and place are both compared.
  for (int row = 0; row < 4; ++row) {
    for (int lane = 0; lane < 3; ++lane) {
      EXPECT_NEAR(joined.Row(row).Lane(lane), on.Row(row).Lane(lane), 1e-3f) << row << " " << lane;
    }
  }
}

// A munition leaving the ship must not strike the ship's body: the rig
// switches its body's collisions with the munition's off, and on again, as
// pair exceptions of the physics system; a missing body or the rig's own
// asks nothing.
TEST_F(StandInRigNodes, CollisionsWithABodyAreSwitchedOffAndOnAsPairExceptionsOfTheRigsBody) {
  // Built by hand because MakeRig adds only a rig, and this object needs the recorder beside it.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("RigInPhysics"));
  const std::vector<uint8_t> settings = Settings(Header(), {}, {});
  settings_.push_back(settings);
  ASSERT_TRUE(prototypes_.back()->AddComponent(ExceptionRecorder::kClassName, nullptr, 0));
  ASSERT_TRUE(prototypes_.back()->AddComponent(StandInKinematicRig::kClassName, settings_.back().data(),
                                               static_cast<uint32_t>(settings_.back().size())));
  const GameObjectHandle object = Create(*prototypes_.back());
  objects_.push_back(object);
  GameObject::FromHandle(object)->GoLive();
  auto* rig = static_cast<StandInKinematicRig*>(object.GetInterface<IKinematicRig>());
  auto* physics = static_cast<ExceptionRecorder*>(object.GetInterface<IPhysicsSystem>());
  ASSERT_NE(rig, nullptr);
  ASSERT_NE(physics, nullptr);
  const oPhysics::RigidBody* own = rig->GetRigBody();
  ASSERT_NE(own, nullptr);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 2.0f);
  oPhysics::RigidBody munition(oMatrix44::Identity(), mass);

  rig->ExcludeCollisionsWithBody(&munition);
  rig->RestoreCollisionsWithBody(&munition);
  rig->ExcludeCollisionsWithBody(nullptr);
  rig->ExcludeCollisionsWithBody(rig->GetRigBody());
  rig->RestoreCollisionsWithBody(nullptr);
  // Five calls leave two entries: the null body and the rig's own add nothing to the log.
  const std::vector<ExceptionRecorder::Entry> expected = {{true, own, &munition}, {false, own, &munition}};
  EXPECT_EQ(physics->log, expected);
}

}  // namespace
