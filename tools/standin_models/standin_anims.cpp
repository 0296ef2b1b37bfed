/*
 * Reads an XML description of animations, blend hierarchies and mappings, checks it against the
 * bones and channels of one hull or rig, and adds the result to a model pack. ReadHullAnims finds
 * the skeleton by name and hands each child element to ReadAnimation, ReadHierarchy or
 * ReadMapping, which fill a params struct in place. The points of a track are resampled by At to
 * one key per frame, so tracks of one animation have equally many keys however many points they
 * were given. A refusal ends the read with a message, and the pack may by then hold some
 * hierarchies and mappings.
 */
#include "tools/standin_models/standin_anims.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "src/core/xml/xml_document.h"

namespace standin_models {

// Named rather than anonymous: the tool builds as one unit with the model
// description reader.
namespace anim_sources {

using modelblocks::AnimationParams;

bool Refuse(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

std::string Attr(const XmlElement* e, const char* name) { return e->GetAttributeString(name, oStringA()).Text(); }

// Reading stops at the first word that is not a number, so "1 2 x 3" gives 1 and 2. Text without a
// leading number gives an empty list, which the callers test for.
std::vector<float> Floats(const std::string& text) {
  std::vector<float> out;
  std::istringstream in(text);
  float v;
  while (in >> v) out.push_back(v);
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The value at frame f of points of width values each, evenly spaced over
// frames frames and joined linearly (held with hold).
std::vector<float> At(const std::vector<float>& points, size_t width, uint32_t f, uint32_t frames, bool hold) {
  // The callers make sure that points is not empty and that width divides its size.
  const size_t count = points.size() / width;
  std::vector<float> out(width, 0.0f);
  // A single point is constant over time. A single frame has to leave here as well, since frames -
  // 1 is the divisor below.
  if (count == 1 || frames == 1) {
    std::copy(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(width), out.begin());
    return out;
  }
  // The frame's position measured in points: with 3 points over 31 frames, frame 20 is at 20 / 30
  // x 2 = 1.33, a third of the way from point 1 to point 2.
  const float u = static_cast<float>(f) / static_cast<float>(frames - 1) * static_cast<float>(count - 1);
  // On the last frame u equals count - 1. Capping i at count - 2 makes that frame the end of the
  // last pair, with t = 1, instead of a read past the points.
  const size_t i = std::min(static_cast<size_t>(u), count - 2);
  // With hold, t stays 0 until the next point is reached. Because i follows u, that leaves t = 1
  // to the very last frame, so the last point of a held track shows on one frame only.
  const float t = hold ? (u >= static_cast<float>(i + 1) ? 1.0f : 0.0f) : u - static_cast<float>(i);
  for (size_t k = 0; k < width; ++k) out[k] = points[i * width + k] * (1.0f - t) + points[(i + 1) * width + k] * t;
  return out;
}

// Name lookups over a borrowed description. Bone and Index return the position in the list, or -1
// for an unknown name, and that position is what the tracks store.
struct Hull {
  const HullSource* source = nullptr;
  int32_t Bone(const std::string& name) const {
    for (size_t i = 0; i < source->bones.size(); ++i) {
      if (source->bones[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // The bone's place relative to its parent.
  std::array<float, 3> Local(int32_t bone) const {
    const BoneSource& b = source->bones[static_cast<size_t>(bone)];
    std::array<float, 3> at = b.at;
    const int32_t parent = b.parent.empty() ? -1 : Bone(b.parent);
    if (parent >= 0) {
      // Places in the description are relative to the model, so the parent's is taken off: a bone
      // at y = 5 under a parent at y = 2 has a local y of 3. A bone without a parent keeps its
      // place.
      for (int k = 0; k < 3; ++k) at[k] -= source->bones[static_cast<size_t>(parent)].at[k];
    }
    return at;
  }
  static int32_t Index(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int32_t>(it - names.begin());
  }
};

bool ReadAnimation(const XmlElement* e, const Hull& hull, float rate, AnimationParams* a, std::string* error) {
  a->name = Attr(e, "name");
  a->duration = e->GetAttributeFloat("duration", 1.0f);
  a->quantised = e->GetAttributeBool("quantised", false);
  a->additive = e->GetAttributeBool("additive", false);
  const std::string prefix = "animation '" + a->name + "': ";
  // The negated comparison refuses a duration that is not a number as well as zero and negative
  // ones.
  if (a->name.empty() || !(a->duration > 0.0f) || a->duration > 600.0f) {
    return Refuse(error, prefix + "a name and a duration of up to 600 s are needed");
  }
  // The extra frame lets both ends of the duration have a key: 1.5 s at 30 frames a second is 45
  // steps and 46 frames.
  const uint32_t n = static_cast<uint32_t>(std::lround(a->duration * rate)) + 1;
  a->frameCount = n;
  for (uint32_t k = 0; k < e->Children().Count(); ++k) {
    const XmlElement* c = e->Children().At(k);
    const std::string what = c->GetNameField().Text();
    const std::vector<float> values = Floats(Attr(c, what == "Rotation" ? "angles" : "values"));
    const size_t width = what == "Translation" ? 3 : 1;
    // Keeps the precondition of At: at least one whole point.
    if (values.empty() || values.size() % width != 0) return Refuse(error, prefix + "a <" + what + "> without values");
    if (what == "Rotation" || what == "Translation") {
      const std::string boneName = Attr(c, "bone");
      const int32_t bone = hull.Bone(boneName);
      if (bone < 0) return Refuse(error, prefix + "no bone '" + boneName + "'");
      if (what == "Rotation") {
        std::vector<float> axis = Floats(Attr(c, "axis"));
        const float l = axis.size() == 3 ? std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) : 0;
        if (!(l > 0.0f)) return Refuse(error, prefix + "a <Rotation> needs an axis");
        modelblocks::AnimRotationTrack t{boneName, static_cast<uint8_t>(bone), {}};
        for (uint32_t f = 0; f < n; ++f) {
          // Angles are joined before they become quaternions, so a track from 0 to several full
          // turns really spins through them. Dividing the sine by the axis length spares the axis
          // from being of unit length: axis 0 2 0 with an angle of pi gives s = 0.5 and the key 0,
          // 1, 0, 0.
          const float half = 0.5f * At(values, 1, f, n, false)[0];
          const float s = std::sin(half) / l;
          t.keys.push_back({axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)});
        }
        a->rotationTracks.push_back(t);
      } else {
        const std::array<float, 3> local = hull.Local(bone);
        modelblocks::AnimVectorTrack t{boneName, static_cast<uint8_t>(bone), {}};
        for (uint32_t f = 0; f < n; ++f) {
          const std::vector<float> v = At(values, 3, f, n, false);
          // The values are offsets on top of the bone's rest place, so a track of zeros leaves the
          // bone where the skeleton has it.
          t.keys.push_back({local[0] + v[0], local[1] + v[1], local[2] + v[2]});
        }
        a->vectorTracks.push_back(t);
      }
      // Bone tracks are done here; the code below reads a channel or curve name, which they do not
      // have.
      continue;
    }
    const std::string name = Attr(c, what == "Flag" || what == "Float" ? "channel" : "name");
    std::vector<float> keys;
    // Flags are held between points, since a joined value would count as set as soon as it left
    // zero. The other kinds are joined linearly.
    for (uint32_t f = 0; f < n; ++f) keys.push_back(At(values, 1, f, n, what == "Flag")[0]);
    if (what == "Flag") {
      const int32_t slot = Hull::Index(hull.source->flagChannels, name);
      if (slot < 0) return Refuse(error, prefix + "no flag channel '" + name + "'");
      modelblocks::AnimFlagChannel ch{name, static_cast<uint8_t>(slot), {}};
      for (float v : keys) ch.keys.push_back(v != 0.0f ? 1 : 0);
      a->flagChannels.push_back(ch);
    } else if (what == "Float") {
      const int32_t slot = Hull::Index(hull.source->floatChannels, name);
      if (slot < 0) return Refuse(error, prefix + "no float channel '" + name + "'");
      a->floatChannels.push_back({name, "", static_cast<uint8_t>(slot), keys});
    } else if (what == "Curve") {
      a->curves.push_back({name, "", "", keys});
    } else if (what == "Event") {
      a->eventCurves.push_back({name, Attr(c, "param1"), Attr(c, "param2"), keys});
    } else {
      return Refuse(error, prefix + "an unknown <" + what + ">");
    }
    // Channel lookups have refused an empty name by now, so this is for curves and events. The
    // entry was already added, but the caller discards the set on failure.
    if (name.empty()) return Refuse(error, prefix + "a <" + what + "> without a name");
  }
  return true;
}

bool ReadHierarchy(const XmlElement* e, const Hull& hull, modelblocks::BlendHierarchyParams* h, std::string* error) {
  h->name = Attr(e, "name");
  h->root = Attr(e, "root");
  for (uint32_t k = 0; k < e->Children().Count(); ++k) {
    const XmlElement* c = e->Children().At(k);
    const std::string what = c->GetNameField().Text();
    if (what == "Node") {
      const std::string kind = Attr(c, "kind");
      // A kind of 0 is the answer for a name that is not known.
      if (modelblocks::HierNodeKind(kind) == 0)
        return Refuse(error, "hierarchy '" + h->name + "': kind '" + kind + "'");
      h->nodes.push_back({modelblocks::HierNodeKind(kind), Attr(c, "name"), Attr(c, "switch")});
    } else if (what == "Switch") {
      modelblocks::HierSwitchParams s{Attr(c, "name"), true, {}, c->GetAttributeFloat("blend", 0.0f)};
      // Bones of a switch are stored as indices into the skeleton, so they are resolved now; nodes
      // and links stay names.
      for (const std::string& bone : Words(Attr(c, "bones"))) {
        if (hull.Bone(bone) < 0) return Refuse(error, "hierarchy '" + h->name + "': no bone '" + bone + "'");
        s.bones.push_back(static_cast<uint32_t>(hull.Bone(bone)));
      }
      h->switches.push_back(s);
    } else if (what == "Link") {
      h->links.push_back({Attr(c, "parent"), Attr(c, "child")});
    } else if (what == "Extra") {
      h->extraLinks.push_back({Attr(c, "node"), Attr(c, "child")});
    } else {
      return Refuse(error, "hierarchy '" + h->name + "': an unknown <" + what + ">");
    }
  }
  return true;
}

bool ReadMapping(const XmlElement* e, modelblocks::HierarchyMappingParams* m, std::string* error) {
  m->name = Attr(e, "name");
  for (uint32_t k = 0; k < e->Children().Count(); ++k) {
    const XmlElement* c = e->Children().At(k);
    const std::string what = c->GetNameField().Text();
    if (what == "Leaf") {
      modelblocks::MappingLeafParams l;
      l.node = Attr(c, "node");
      l.animation = Attr(c, "animation");
      l.flags = c->GetAttributeUInt("flags", 0x8);  // not reversed
      l.phase = c->GetAttributeFloat("phase", 0.0f);
      l.rate = c->GetAttributeFloat("rate", 1.0f);
      l.syncGroup = Attr(c, "sync");
      m->leaves.push_back(l);
    } else if (what == "Blend") {
      modelblocks::MappingBlendParams b{Attr(c, "node"), {}};
      // Each child is taken as an input whatever its element name, with full weights when none are
      // given.
      for (uint32_t i = 0; i < c->Children().Count(); ++i) {
        const XmlElement* in = c->Children().At(i);
        b.inputs.push_back({Attr(in, "child"), static_cast<uint16_t>(in->GetAttributeUInt("priority", 0)),
                            in->GetAttributeFloat("w0", 1.0f), in->GetAttributeFloat("w1", 1.0f),
                            in->GetAttributeFloat("w2", 1.0f)});
      }
      m->blends.push_back(b);
    } else if (what == "Binding") {
      m->bindings.push_back({Attr(c, "node"), Attr(c, "binding")});
    } else {
      return Refuse(error, "mapping '" + m->name + "': an unknown <" + what + ">");
    }
  }
  return true;
}

}  // namespace anim_sources

// The sources must be the ones the pack's models were built from, because the tracks store bone
// and channel positions found in them.
bool ReadHullAnims(const std::string& xml, const Sources& models, modelblocks::ModelPackParams* pack,
                   std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Collapse)) {
    return anim_sources::Refuse(error, std::string("XML: ") + parseError.Text());
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("StandInHullAnims")) {
    return anim_sources::Refuse(error, "the root element is not <StandInHullAnims>");
  }
  anim_sources::Hull hull;
  const std::string hullName = anim_sources::Attr(root, "hull");
  for (const HullSource& h : models.hulls) {
    if (h.name == hullName) hull.source = &h;
  }
  // Rigs are searched after hulls and the search does not stop at a match, so a rig wins over a
  // hull of the same name.
  for (const HullSource& h : models.rigs) {
    if (h.name == hullName) hull.source = &h;
  }
  if (hull.source == nullptr) return anim_sources::Refuse(error, "no hull '" + hullName + "' in the model description");
  const float rate = root->GetAttributeFloat("rate", 30.0f);
  if (!(rate >= 1.0f && rate <= 240.0f)) return anim_sources::Refuse(error, "the frame rate is not 1 to 240");
  modelblocks::AnimationSetParams set;
  set.name = anim_sources::Attr(root, "set");
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    const XmlElement* e = root->Children().At(i);
    const std::string kind = e->GetNameField().Text();
    if (kind == "Animation") {
      set.animations.emplace_back();
      if (!anim_sources::ReadAnimation(e, hull, rate, &set.animations.back(), error)) return false;
    } else if (kind == "Hierarchy") {
      pack->hierarchies.emplace_back();
      if (!anim_sources::ReadHierarchy(e, hull, &pack->hierarchies.back(), error)) return false;
    } else if (kind == "Mapping") {
      pack->mappings.emplace_back();
      if (!anim_sources::ReadMapping(e, &pack->mappings.back(), error)) return false;
    } else {
      return anim_sources::Refuse(error, "an unknown <" + kind + ">");
    }
  }
  // Added last and only when it holds something, so a failed read never leaves a half-filled
  // animation set in the pack.
  if (!set.animations.empty()) pack->animationSets.push_back(set);
  return true;
}

}  // namespace standin_models
