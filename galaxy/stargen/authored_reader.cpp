/*
 * Turns a stored block into linked records by a recursive walk from the system record: a node
 * reads its body or its two members, then its satellites, which lead to further nodes or to
 * clusters. A record's whole length is checked before its fixed offsets are read, so the raw
 * accessors check nothing themselves. Records are appended to the image's deques, whose elements
 * stay put as more are added, so pointers between them hold. The first failure travels up as false
 * and empties the image; only a complete walk marks it readable. The name walk follows the same
 * tree later and relies on links the read has already proved non-null.
 */
#include "galaxy/stargen/authored_reader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

// Reads the stored records of one block into an image; the first failure
// ends the read with its message.
class AuthoredBlockReader {
 public:
  // Keeps a reference to the block and a plain pointer to the image, so both must outlive the
  // reader.
  AuthoredBlockReader(const AuthoredBlock& block, AuthoredSystemImage* image) : b_(block), image_(image) {}

  bool ReadSystem() {
    const uint64_t at = b_.root;
    if (!Holds(at, 36, "system record")) return false;
    AuthoredSystem& s = image_->system_;
    s.fullyAuthored = U32(at);
    // The angles sit at offsets 4, 12 and 20; the last ends at 28, where the root slot begins.
    for (uint32_t i = 0; i < 3; ++i) {
      if (!Value(at + 4 + 8 * i, kAngleUnitCount, "orientation angle", &s.angles[i])) return false;
    }
    if (!Text(U32(at + 32), &s.name)) return false;
    const uint32_t root = U32(at + 28);
    if (root == 0) {
      // A permitted rootless system still counts as a successful read, so users of the record must
      // expect a null root.
      if (!b_.rootless) return Fail(at, "system record without a root node");
      s.root = nullptr;
      return true;
    }
    return Node(root, 0, &s.root);
  }

  const oStringA& Error() const { return error_; }

 private:
  // --- Checked reads -------------------------------------------------------------
  bool Fail(uint64_t at, const char* what) {
    // A longer message is cut to the buffer by snprintf. The constant false result lets a caller
    // record the error and leave in one return statement.
    char line[160];
    std::snprintf(line, sizeof line, "authored system record at %" PRIu64 ": %s", at, what);
    error_ = oStringA(line);
    return false;
  }
  bool Holds(uint64_t at, uint64_t length, const char* what) {
    // The order matters: once at <= end is known, end - at cannot wrap, and comparing it with the
    // length avoids an overflowing at + length. With start 0 and end 100, a 36-byte record at 64
    // fits, while at 70 only 30 bytes remain and it is refused. Address 0 is refused even when the
    // block starts there, because 0 means no slot.
    if (at == 0 || at < b_.start || at > b_.end || length > b_.end - at) {
      char line[96];
      std::snprintf(line, sizeof line, "%s outside its block", what);
      return Fail(at, line);
    }
    return true;
  }
  bool Count(const char* what) {
    // The 4096th record still passes and the 4097th fails. Having no single culprit, the message
    // gives position 0.
    if (++records_ > AuthoredSystemImage::kMaxRecords) return Fail(0, what);
    return true;
  }
  // These accessors do no range check; the caller must first have passed Holds for the bytes.
  uint8_t U8(uint64_t at) const { return b_.base[at]; }
  uint32_t U32(uint64_t at) const {
    uint32_t v;
    // The copy makes unaligned addresses legal. Bytes are taken in host order, so the stored
    // little-endian layout needs a little-endian host.
    std::memcpy(&v, b_.base + at, 4);
    return v;
  }
  float F32(uint64_t at) const {
    float v;
    std::memcpy(&v, b_.base + at, 4);
    return v;
  }
  // A value whose unit indexes a table of `units` entries (0: no unit).
  bool Value(uint64_t at, uint16_t units, const char* what, AuthoredValue* out) {
    out->value = F32(at);
    std::memcpy(&out->unit, b_.base + at + 4, 2);
    std::memcpy(&out->present, b_.base + at + 6, 2);
    // The unit is checked even when the value is marked absent, so later table lookups by unit
    // need not look at the present mark first.
    if (units != 0 && out->unit >= units) {
      char line[96];
      std::snprintf(line, sizeof line, "%s with unit index %u", what, static_cast<unsigned>(out->unit));
      return Fail(at, line);
    }
    return true;
  }
  bool Orbit(uint64_t at, AuthoredOrbit* out) {
    // The second value, the eccentricity, has no unit table; its 0 switches the unit check off, so
    // any stored unit word is kept.
    static const uint16_t units[7] = {
        kDistanceUnitCount, 0, kTimeUnitCount, kAngleUnitCount, kAngleUnitCount, kAngleUnitCount, kAngleUnitCount};
    for (uint32_t i = 0; i < 7; ++i) {
      if (!Value(at + 8 * i, units[i], "orbit value", &out->values[i])) return false;
    }
    return true;
  }
  // A text slot: null for 0, else a copy of the text, which must end inside
  // the block.
  bool Text(uint32_t slot, const char** out) {
    *out = nullptr;
    if (slot == 0) return true;
    // Asking for one byte puts the slot strictly before the end, so the search length below is at
    // least 1.
    if (!Holds(slot, 1, "text")) return false;
    const void* nul = std::memchr(b_.base + slot, 0, static_cast<size_t>(b_.end - slot));
    if (nul == nullptr) return Fail(slot, "text not ended inside its block");
    // The pointer handed out stays valid because a deque does not move its strings when it grows;
    // a moved short string could take its characters with it.
    image_->texts_.emplace_back(reinterpret_cast<const char*>(b_.base + slot));
    *out = image_->texts_.back().c_str();
    return true;
  }
  // A star key: a text slot (0 for none) whose text names a star: not
  // empty, no control characters.
  bool StarKey(uint32_t slot, const char** out) {
    if (!Text(slot, out)) return false;
    if (*out == nullptr) return true;
    const char* key = *out;
    *out = nullptr;
    if (key[0] == '\0') return Fail(slot, "empty star key");
    for (const char* c = key; *c != '\0'; ++c) {
      // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
      // would be refused as control characters; multi-byte text therefore passes.
      const auto byte = static_cast<unsigned char>(*c);
      if (byte < 0x20 || byte == 0x7F) return Fail(slot, "star key is not text");
    }
    *out = key;
    return true;
  }

  // --- Records -------------------------------------------------------------------
  bool Node(uint32_t at, uint32_t depth, const AuthoredNode** out) {
    *out = nullptr;
    // An orbit costs two levels, one for the satellite and one for its payload: a root star is at
    // depth 0, its planet's orbit at 1, the planet at 2, a moon's orbit at 3 and the moon at 4.
    // Depth 64 is accepted. The limit also ends a chain that leads back to itself.
    if (depth > AuthoredSystemImage::kMaxDepth) return Fail(at, "tree deeper than 64 levels");
    // Records are counted per visit, so one reached through two slots is built and counted twice.
    // Depth alone would not bound this: pairs naming the same next pair twice double the work at
    // each level. The 16 bytes checked here cover a body node and the kind byte of any other.
    if (!Count("more than 4096 records") || !Holds(at, 16, "node")) return false;
    // This reference is used after the recursive reads below have appended more nodes, which works
    // only because a deque leaves its elements in place.
    AuthoredNode& n = image_->nodes_.emplace_back();
    n = AuthoredNode{};
    n.kind = U8(at);
    uint64_t list = 0;
    uint32_t count = 0;
    if (n.kind == kAuthoredBodyNode) {
      const uint32_t body = U32(at + 4);
      if (body == 0) return Fail(at, "body node without a body");
      if (!Body(body, &n.body)) return false;
      list = U32(at + 8);
      count = U8(at + 12);
    } else if (n.kind == kAuthoredPairNode) {
      // A pair is longer than the 16 bytes checked so far, so its full length is checked before
      // the orbit and slots are read.
      if (!Holds(at, 76, "pair node") || !Orbit(at + 4, &n.orbit)) return false;
      const uint32_t first = U32(at + 60);
      const uint32_t second = U32(at + 64);
      if (first == 0 || second == 0) return Fail(at, "pair node without both members");
      if (!Node(first, depth + 1, &n.first) || !Node(second, depth + 1, &n.second)) return false;
      list = U32(at + 68);
      count = U8(at + 72);
    } else {
      return Fail(at, "node of an unknown kind");
    }
    n.childCount = static_cast<uint8_t>(count);
    if (count != 0) {
      // A nonzero count with a list slot of 0 fails here, since Holds refuses address 0.
      if (!Holds(list, uint64_t{4} * count, "child list")) return false;
      // The list gets its full size at once, so its data pointer never changes while the children
      // are read. A zero slot inside the list is refused by Child, so a finished list has no null
      // entries.
      std::vector<const AuthoredChild*>& children = image_->childLists_.emplace_back(count, nullptr);
      for (uint32_t i = 0; i < count; ++i) {
        if (!Child(U32(list + 4 * i), depth + 1, &children[i])) return false;
      }
      n.children = children.data();
    }
    *out = &n;
    return true;
  }

  bool Child(uint32_t at, uint32_t depth, const AuthoredChild** out) {
    // Satellites share the depth count with nodes, so the limit covers both kinds of step.
    if (depth > AuthoredSystemImage::kMaxDepth) return Fail(at, "tree deeper than 64 levels");
    if (!Count("more than 4096 records") || !Holds(at, 72, "satellite")) return false;
    AuthoredChild& c = image_->children_.emplace_back();
    c = AuthoredChild{};
    c.kind = U8(at);
    if (c.kind == kAuthoredOrbitChild) {
      if (!Orbit(at + 4, &c.orbit)) return false;
      const uint32_t payload = U32(at + 60);
      if (payload == 0) return Fail(at, "orbit without a payload");
      if (!Node(payload, depth + 1, &c.payload)) return false;
      const uint32_t leading = U32(at + 64);
      const uint32_t trailing = U32(at + 68);
      // Trojans are optional, so a 0 slot leaves the null set above; a nonzero slot must read as a
      // complete node at the payload's depth.
      if (leading != 0 && !Node(leading, depth + 1, &c.leadingTrojan)) return false;
      if (trailing != 0 && !Node(trailing, depth + 1, &c.trailingTrojan)) return false;
    } else if (c.kind == kAuthoredBeltChild) {
      c.ringClass = U8(at + 1);
      if (c.ringClass >= 4) return Fail(at, "belt or ring of an unknown ring class");
      // The checks run in order and stop at the first failure, which decides the message reported.
      // The gap from 36 to 44 holds the cluster list and its count, read below.
      if (!Value(at + 4, kDistanceUnitCount, "inner radius", &c.innerRadius) ||
          !Value(at + 12, kDistanceUnitCount, "outer radius", &c.outerRadius) ||
          !Value(at + 20, kDistanceUnitCount, "thickness", &c.thickness) ||
          !Value(at + 28, kMassUnitCount, "belt mass", &c.mass) || !Text(U32(at + 44), &c.disc.name) ||
          !Text(U32(at + 48), &c.disc.texts[0]) || !Text(U32(at + 52), &c.disc.texts[1]) ||
          !Value(at + 56, kAngleUnitCount, "belt angle", &c.disc.angle) ||
          !Value(at + 64, kTimeUnitCount, "belt period", &c.disc.period)) {
        return false;
      }
      const uint32_t list = U32(at + 36);
      const uint32_t count = U8(at + 40);
      c.clusterCount = static_cast<uint8_t>(count);
      if (count != 0) {
        // Follows the same scheme as a node's child list: one full-size vector, and no null
        // entries after success.
        if (!Holds(list, uint64_t{4} * count, "cluster list")) return false;
        std::vector<const AuthoredCluster*>& clusters = image_->clusterLists_.emplace_back(count, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
          if (!Cluster(U32(list + 4 * i), &clusters[i])) return false;
        }
        c.clusters = clusters.data();
      }
    } else {
      return Fail(at, "satellite of an unknown kind");
    }
    *out = &c;
    return true;
  }

  bool Body(uint32_t at, const AuthoredBody** out) {
    if (!Count("more than 4096 records") || !Holds(at, 60, "body")) return false;
    AuthoredBody& body = image_->bodies_.emplace_back();
    body = AuthoredBody{};
    body.type = U8(at);
    body.atmosphereClass = U8(at + 1);
    body.atmosphereThickness = U8(at + 2);
    body.classCode = U8(at + 3);
    body.volcanismStrength = U8(at + 4);
    body.spinFixed = U8(at + 5);
    body.settlementFlag = U8(at + 6);
    if (body.type > kAuthoredStation) return Fail(at, "body of an unknown type");
    // Only a star's word at 8 is a slot; other bodies leave it unread.
    if (body.type == kAuthoredStar && !StarKey(U32(at + 8), &body.starKey)) return false;
    // The marker values 21 and 4 themselves pass here as "not prescribed". The class code and
    // volcanism strength are taken over without a range check.
    if (body.atmosphereClass > kAuthoredNoAtmosphereClass) return Fail(at, "unknown atmosphere class");
    if (body.atmosphereThickness > kAuthoredThicknessUnset) return Fail(at, "unknown atmosphere thickness");
    if (!Text(U32(at + 12), &body.name) || !Value(at + 16, kMassUnitCount, "body mass", &body.mass) ||
        !Value(at + 24, kDistanceUnitCount, "body radius", &body.radius) ||
        !Value(at + 32, kTimeUnitCount, "rotation period", &body.rotationPeriod) ||
        !Value(at + 40, kAngleUnitCount, "tilt", &body.tilt)) {
      return false;
    }
    // Atmosphere and geology are not counted as records; each body has at most one of each, so the
    // limit on bodies bounds them too.
    if (const uint32_t slot = U32(at + 48); slot != 0) {
      if (!Holds(slot, 112, "atmosphere")) return false;
      AuthoredAtmosphere& a = image_->atmospheres_.emplace_back();
      a.surfaceTemperature = F32(slot);
      // Each material takes 8 bytes from offset 4; the last pair lies at 100 and 104 and ends at
      // 108, where the life flags begin.
      for (uint32_t i = 0; i < 13; ++i) {
        a.amounts[i][0] = F32(slot + 4 + 8 * i);
        a.amounts[i][1] = F32(slot + 8 + 8 * i);
      }
      a.lifeFlags = U8(slot + 108);
      a.terraformed = U8(slot + 109);
      body.atmosphere = &a;
    }
    if (const uint32_t slot = U32(at + 52); slot != 0) {
      if (!Holds(slot, 128, "geology")) return false;
      AuthoredGeology& g = image_->geologies_.emplace_back();
      for (uint32_t i = 0; i < 13; ++i) {
        g.materials[i].activity = F32(slot + 8 * i);
        g.materials[i].phase = U8(slot + 8 * i + 4);
        if (g.materials[i].phase > 2) return Fail(slot, "geology with an unknown phase");
        // The stored padding is not copied; zeroing it keeps the record's bytes independent of
        // what the block held there.
        std::memset(g.materials[i].padding, 0, sizeof g.materials[i].padding);
      }
      g.internalHeatIndex = F32(slot + 104);
      g.totalHeatIndex = F32(slot + 108);
      g.magneticMoment = F32(slot + 112);
      g.magnetosphereRadius = F32(slot + 116);
      g.internalTemperature = F32(slot + 120);
      g.unused = 0.0f;
      body.geology = &g;
    }
    // A station slot is followed for any body type, but only a station body must have one.
    if (const uint32_t slot = U32(at + 56); slot != 0) {
      if (!Station(slot, &body.station)) return false;
    }
    // The name walk reads a station body's record without a null check and depends on this
    // refusal.
    if (body.type == kAuthoredStation && body.station == nullptr) return Fail(at, "station body without its record");
    *out = &body;
    return true;
  }

  bool Cluster(uint32_t at, const AuthoredCluster** out) {
    if (!Count("more than 4096 records") || !Holds(at, 52, "cluster")) return false;
    AuthoredCluster& c = image_->clusters_.emplace_back();
    c = AuthoredCluster{};
    if (!Value(at, kDistanceUnitCount, "cluster distance", &c.distance) ||
        !Value(at + 8, kDistanceUnitCount, "cluster offset", &c.verticalOffset) ||
        !Value(at + 16, kAngleUnitCount, "cluster angle", &c.angle)) {
      return false;
    }
    c.kind = U8(at + 24);
    if (c.kind > 1) return Fail(at, "cluster of an unknown kind");
    if (!Value(at + 28, kMassUnitCount, "cluster mass", &c.mass) ||
        !Value(at + 36, kDistanceUnitCount, "cluster radius", &c.radius) || !Text(U32(at + 44), &c.name)) {
      return false;
    }
    if (const uint32_t slot = U32(at + 48); slot != 0) {
      if (!Station(slot, &c.station)) return false;
    }
    // A kind 0 entry is named through its station alone, so the name walk dereferences it
    // unchecked; for kind 1 the station may be null.
    if (c.kind == 0 && c.station == nullptr) return Fail(at, "belt station without its record");
    *out = &c;
    return true;
  }

  bool Station(uint32_t at, const AuthoredStationRecord** out) {
    if (!Count("more than 4096 records") || !Holds(at, 72, "station")) return false;
    AuthoredStationRecord& s = image_->stations_.emplace_back();
    s = AuthoredStationRecord{};
    // Absent texts stay null and do not fail the record; a text that runs out of the block does.
    if (!Text(U32(at), &s.name) || !Text(U32(at + 24), &s.texts[0]) || !Text(U32(at + 28), &s.texts[1])) return false;
    s.influenceRadius = F32(at + 4);
    s.size = F32(at + 8);
    for (uint32_t i = 0; i < 3; ++i) s.rotation[i] = F32(at + 12 + 4 * i);
    std::memcpy(&s.id, b_.base + at + 32, 8);
    std::memcpy(s.information, b_.base + at + 40, 32);
    *out = &s;
    return true;
  }

  const AuthoredBlock& b_;
  AuthoredSystemImage* image_;
  // One budget for the whole read, shared by nodes, satellites, bodies, clusters and stations.
  uint32_t records_ = 0;
  oStringA error_;
};

// Destroys the records, so pointers taken from an earlier read dangle afterwards.
void AuthoredSystemImage::Clear() {
  ok_ = false;
  system_ = AuthoredSystem{};
  nodes_.clear();
  children_.clear();
  bodies_.clear();
  clusters_.clear();
  stations_.clear();
  atmospheres_.clear();
  geologies_.clear();
  childLists_.clear();
  clusterLists_.clear();
  texts_.clear();
}

bool AuthoredSystemImage::Read(const AuthoredBlock& block, oStringA* error) {
  // Clearing comes before the block check, so even a refused block leaves no records from an
  // earlier read.
  Clear();
  if (block.base == nullptr || block.end < block.start) {
    if (error != nullptr) *error = oStringA("authored system: no block to read");
    return false;
  }
  AuthoredBlockReader reader(block, this);
  if (!reader.ReadSystem()) {
    if (error != nullptr) *error = reader.Error();
    // Drops the records built before the failure. The message survives because it lives in the
    // reader, not in the image.
    Clear();
    return false;
  }
  // Set last, since System and VisitNames treat the image as empty until this is true.
  ok_ = true;
  return true;
}

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Declared ahead because nodes and satellites visit each other recursively.
void VisitNode(const AuthoredNode* node, const std::function<void(const char*)>& visit);

void VisitChild(const AuthoredChild* child, const std::function<void(const char*)>& visit) {
  if (child->kind == kAuthoredOrbitChild) {
    VisitNode(child->payload, visit);
    if (child->leadingTrojan != nullptr) VisitNode(child->leadingTrojan, visit);
    if (child->trailingTrojan != nullptr) VisitNode(child->trailingTrojan, visit);
    return;
  }
  for (uint32_t i = 0; i < child->clusterCount; ++i) {
    const AuthoredCluster* c = child->clusters[i];
    if (c->kind == 0) {
      visit(OrEmpty(c->station->name));
    } else {
      // A centre station without a name falls back to the cluster's own name, but a present,
      // zero-length station name is not null and is used as it is.
      visit(c->station != nullptr && c->station->name != nullptr ? c->station->name : OrEmpty(c->name));
    }
  }
}

void VisitNode(const AuthoredNode* node, const std::function<void(const char*)>& visit) {
  if (node->kind == kAuthoredBodyNode) {
    const AuthoredBody* body = node->body;
    if (body->type == kAuthoredStation) {
      visit(OrEmpty(body->station->name));
    } else {
      visit(OrEmpty(body->name));
    }
  } else {
    // A pair has no name of its own: its first member is visited with all its satellites, then the
    // second, then the satellites of the pair itself.
    VisitNode(node->first, visit);
    VisitNode(node->second, visit);
  }
  for (uint32_t i = 0; i < node->childCount; ++i) VisitChild(node->children[i], visit);
}

}  // namespace

void AuthoredSystemImage::VisitNames(const std::function<void(const char* name)>& visit) const {
  // A rootless system is readable but offers no names.
  if (ok_ && system_.root != nullptr) VisitNode(system_.root, visit);
}

AuthoredBlock AuthoredBlockOver(const uint8_t* bytes, size_t size, uint64_t root) {
  // The bytes are not copied and must stay alive until Read has finished. The rootless mark keeps
  // its default, so a root node is required. As address 0 is refused, the system record cannot sit
  // at byte 0; a root of 4, for example, needs a size of at least 40.
  AuthoredBlock block;
  block.base = bytes;
  block.start = 0;
  block.end = size;
  block.root = root;
  return block;
}
