#include "tools/particlewriter/particle_xml.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "src/core/file/packed_file.h"
#include "src/core/xml/xml_document.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// One attribute: the field it fills inside its record.
struct Field {
  const char* name;
  uint32_t offset;
  char type;  // 'f' f32, 'i' i32, 'u' u32, 'h' u16, 'b' byte
  uint32_t count;
};

constexpr Field kHeaderFields[] = {
    {"sort", offsetof(ParticleEffectHeader, sortMode), 'i', 1},
    {"space", offsetof(ParticleEffectHeader, space), 'i', 1},
    {"prewarm", offsetof(ParticleEffectHeader, preWarmSeconds), 'f', 1},
    {"texture", offsetof(ParticleEffectHeader, texture), 'u', 1},
    {"textureHandle", offsetof(ParticleEffectHeader, textureHandle), 'u', 1},
    {"adjustment", offsetof(ParticleEffectHeader, relocationAdjustment), 'i', 1},
};

constexpr Field kEmitterFields[] = {
    {"shape", offsetof(EmitterDesc, shape), 'i', 1},
    {"space", offsetof(EmitterDesc, space), 'i', 1},
    {"sorted", offsetof(EmitterDesc, sorted), 'i', 1},
    {"mode", offsetof(EmitterDesc, emissionMode), 'i', 1},
    {"externalAcceleration", offsetof(EmitterDesc, externalAcceleration), 'i', 1},
    {"position", offsetof(EmitterDesc, positionMode), 'i', 1},
    {"direction", offsetof(EmitterDesc, directionMode), 'i', 1},
    {"delay", offsetof(EmitterDesc, startDelay), 'f', 1},
    {"duration", offsetof(EmitterDesc, cycleDuration), 'f', 1},
    {"spawns", offsetof(EmitterDesc, spawns), 'b', 1},
    {"turbulence", offsetof(EmitterDesc, turbulence), 'b', 1},
};

constexpr Field kEmitterKeyFields[] = {
    {"time", offsetof(EmitterKey, time), 'f', 1},
    {"acceleration", offsetof(EmitterKey, acceleration), 'f', 3},
    {"drag", offsetof(EmitterKey, drag), 'f', 1},
    {"rate", offsetof(EmitterKey, rate), 'f', 1},
    {"gap", offsetof(EmitterKey, gap), 'f', 1},
    {"offset", offsetof(EmitterKey, offset), 'f', 3},
    {"vector", offsetof(EmitterKey, unusedVector), 'f', 3},
    {"rgba", offsetof(EmitterKey, colour), 'b', 4},
    {"shape", offsetof(EmitterKey, shape), 'f', 8},
};

constexpr Field kSpeedFields[] = {
    {"time", offsetof(SpeedKey, time), 'f', 1},
    {"min", offsetof(SpeedKey, minimum), 'f', 1},
    {"max", offsetof(SpeedKey, maximum), 'f', 1},
};

constexpr Field kMaterialFields[] = {
    {"kind", offsetof(ParticleMaterialDesc, kind), 'i', 1},
    {"life", offsetof(ParticleMaterialDesc, life), 'f', 2},
    {"rotation", offsetof(ParticleMaterialDesc, startRotation), 'f', 2},
    {"modelAxis", offsetof(ParticleMaterialDesc, modelAxis), 'f', 3},
    {"axis", offsetof(ParticleMaterialDesc, particleAxis), 'f', 3},
    {"alignment", offsetof(ParticleMaterialDesc, alignment), 'i', 1},
    {"shapeValue", offsetof(ParticleMaterialDesc, shapeValue), 'i', 1},
    {"turbulence", offsetof(ParticleMaterialDesc, turbulencePercent), 'f', 1},
    {"collision", offsetof(ParticleMaterialDesc, collisionMode), 'i', 1},
    {"restitution", offsetof(ParticleMaterialDesc, restitution), 'f', 1},
    {"friction", offsetof(ParticleMaterialDesc, friction), 'f', 1},
    {"restSpeed", offsetof(ParticleMaterialDesc, restSpeed), 'f', 1},
    {"collisionChance", offsetof(ParticleMaterialDesc, collisionChance), 'f', 1},
    {"stretchMin", offsetof(ParticleMaterialDesc, stretchMinimum), 'f', 1},
    {"stretchMax", offsetof(ParticleMaterialDesc, stretchMaximum), 'f', 1},
    {"stretchDivisor", offsetof(ParticleMaterialDesc, stretchDivisor), 'f', 1},
    {"attachedVelocity", offsetof(ParticleMaterialDesc, attachedVelocityFactor), 'f', 1},
    {"frameDuration", offsetof(ParticleMaterialDesc, frameDuration), 'f', 1},
    {"frameBlend", offsetof(ParticleMaterialDesc, frameBlendWidth), 'f', 1},
    {"randomFramePhase", offsetof(ParticleMaterialDesc, randomFramePhase), 'b', 1},
    {"loopingFrames", offsetof(ParticleMaterialDesc, loopingFrames), 'b', 1},
    {"lifeIsFrameDuration", offsetof(ParticleMaterialDesc, lifeIsFrameDuration), 'b', 1},
    {"impact", offsetof(ParticleMaterialDesc, impact), 'b', 1},
    {"flags", offsetof(ParticleMaterialDesc, particleFlags), 'b', 1},
    {"stretch", offsetof(ParticleMaterialDesc, stretch), 'b', 1},
    {"spawns", offsetof(ParticleMaterialDesc, spawns), 'b', 1},
    {"world", offsetof(ParticleMaterialDesc, collidesWithWorld), 'b', 1},
    {"randomColour", offsetof(ParticleMaterialDesc, randomColourKey), 'b', 1},
    {"randomFrame", offsetof(ParticleMaterialDesc, randomStartFrame), 'b', 1},
    {"sceneColour", offsetof(ParticleMaterialDesc, sceneColour), 'b', 1},
    {"frameFromEmitter", offsetof(ParticleMaterialDesc, startFrameFromEmitter), 'b', 1},
    {"layer", offsetof(ParticleMaterialDesc, renderLayer), 'h', 1},
};

constexpr Field kFrameFields[] = {
    {"uv", offsetof(ParticleFrame, uv), 'f', 4},
    {"phase", offsetof(ParticleFrame, startPhase), 'f', 1},
    {"aspect", offsetof(ParticleFrame, aspect), 'f', 1},
};

constexpr Field kColourFields[] = {
    {"time", offsetof(ColourKey, time), 'f', 1}, {"size", offsetof(ColourKey, size), 'f', 2},
    {"a", offsetof(ColourKey, valueA), 'f', 1},  {"rgba", offsetof(ColourKey, colour), 'b', 4},
    {"spin", offsetof(ColourKey, spin), 'f', 2}, {"b", offsetof(ColourKey, valueB), 'f', 1},
};

constexpr Field kPlaneFields[] = {
    {"kind", offsetof(PlaneDesc, kind), 'u', 1},     {"batches", offsetof(PlaneDesc, batchMask), 'u', 1},
    {"length", offsetof(PlaneDesc, length), 'f', 1}, {"follows", offsetof(PlaneDesc, follows), 'b', 1},
    {"loop", offsetof(PlaneDesc, looping), 'b', 1},
};

constexpr Field kPlaneKeyFields[] = {
    {"time", offsetof(PlaneKey, time), 'f', 1},
    {"offset", offsetof(PlaneKey, offset), 'f', 3},
    {"vector", offsetof(PlaneKey, vector), 'f', 3},
    {"rotation", offsetof(PlaneKey, rotation), 'f', 4},
};

constexpr Field kAffectorFields[] = {
    {"kind", offsetof(AffectorDesc, kind), 'i', 1},
    {"inner", offsetof(AffectorDesc, innerRadius), 'f', 1},
    {"outer", offsetof(AffectorDesc, outerRadius), 'f', 1},
    {"limit", offsetof(AffectorDesc, limit), 'f', 1},
    {"length", offsetof(AffectorDesc, length), 'f', 1},
    {"follows", offsetof(AffectorDesc, followsPosition), 'b', 1},
    {"loop", offsetof(AffectorDesc, looping), 'b', 1},
    {"followsRotation", offsetof(AffectorDesc, followsOrientation), 'b', 1},
};

constexpr Field kAffectorKeyFields[] = {
    {"time", offsetof(AffectorKey, time), 'f', 1},
    {"position", offsetof(AffectorKey, position), 'f', 3},
    {"axis", offsetof(AffectorKey, axis), 'f', 3},
    {"strength", offsetof(AffectorKey, strength), 'f', 2},
};

constexpr Field kVertexFields[] = {{"xy", 0, 'f', 2}};
constexpr Field kTriangleFields[] = {{"v", 0, 'h', 3}};
constexpr Field kEdgeFields[] = {{"v", 0, 'h', 2}};

class Reader {
 public:
  explicit Reader(std::string* error) : error_(error) {}

  bool Fail(const XmlElement* at, const std::string& why) {
    *error_ = "line " + std::to_string(at != nullptr ? at->StartLine() : 0) + ": " + why;
    return false;
  }

  // One number of a field into bytes.
  bool Number(const XmlElement* at, const char* field, const std::string& text, char type, uint8_t* out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    if (type == 'f') {
      const float value = std::strtof(begin, &end);
      if (end == begin || *end != 0 || errno == ERANGE || !std::isfinite(value)) {
        return Fail(at, std::string("\"") + field + "\": \"" + text + "\" is not a finite number");
      }
      std::memcpy(out, &value, 4);
      return true;
    }
    const long long value = std::strtoll(begin, &end, 0);
    long long low = 0, high = 0;
    switch (type) {
      case 'i':
        low = INT32_MIN, high = INT32_MAX;
        break;
      case 'u':
        high = UINT32_MAX;
        break;
      case 'h':
        high = UINT16_MAX;
        break;
      default:
        high = UINT8_MAX;
        break;
    }
    if (end == begin || *end != 0 || errno == ERANGE || value < low || value > high) {
      return Fail(at, std::string("\"") + field + "\": \"" + text + "\" is not a whole number in range");
    }
    const uint32_t word = static_cast<uint32_t>(value);
    const uint32_t bytes = type == 'h' ? 2 : type == 'b' ? 1 : 4;
    std::memcpy(out, &word, bytes);
    return true;
  }

  // Every attribute of the element except the named strings fills its
  // field of record.
  template <size_t N>
  bool Fields(const XmlElement* at, const Field (&fields)[N], void* record,
              std::initializer_list<const char*> strings = {}) {
    auto* bytes = static_cast<uint8_t*>(record);
    const XmlAttributeList& attributes = at->Attributes();
    for (uint32_t a = 0; a < attributes.Count(); ++a) {
      const std::string name = attributes.At(a)->Name().Text();
      bool isString = false;
      for (const char* s : strings) isString = isString || name == s;
      if (isString) continue;
      const Field* field = nullptr;
      for (const Field& f : fields) {
        if (name == f.name) field = &f;
      }
      if (field == nullptr) {
        return Fail(at, "<" + std::string(at->GetNameField().Text()) + "> has no field \"" + name + "\"");
      }
      const std::string value = attributes.At(a)->Value().AsString().Text();
      std::vector<std::string> parts;
      size_t i = 0;
      while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\r')) ++i;
        size_t j = i;
        while (j < value.size() && value[j] != ' ' && value[j] != '\t' && value[j] != '\n' && value[j] != '\r') ++j;
        if (j > i) parts.push_back(value.substr(i, j - i));
        i = j;
      }
      if (parts.size() != field->count) {
        return Fail(at, "\"" + name + "\" needs " + std::to_string(field->count) + " value(s), has " +
                            std::to_string(parts.size()));
      }
      const uint32_t width = field->type == 'h' ? 2 : field->type == 'b' ? 1 : 4;
      for (uint32_t k = 0; k < field->count; ++k) {
        if (!Number(at, field->name, parts[k], field->type, bytes + field->offset + k * width)) return false;
      }
    }
    return true;
  }

  static std::string Text(const XmlElement* at, const char* name) {
    return at->GetAttributeString(name, oStringA()).Text();
  }

  // The children of at, each of which must be one of the names.
  bool Children(const XmlElement* at, std::initializer_list<const char*> allowed) {
    for (uint32_t i = 0; i < at->Children().Count(); ++i) {
      const XmlElement* child = at->Children().At(i);
      bool known = false;
      for (const char* name : allowed) known = known || child->GetNameField() == oStringA(name);
      if (!known) {
        return Fail(child, "<" + std::string(child->GetNameField().Text()) + "> does not belong in <" +
                               at->GetNameField().Text() + ">");
      }
    }
    return true;
  }

  template <class T, size_t N>
  bool Append(const XmlElement* at, const Field (&fields)[N], std::vector<T>* out, T start = T{}) {
    if (!Fields(at, fields, &start)) return false;
    out->push_back(start);
    return true;
  }

  bool Emitter(const XmlElement* at, ParticleEmitterSource* e) {
    e->name = Text(at, "name");
    e->desc.spawns = 1;
    e->desc.cycleDuration = 1.0f;
    if (!Fields(at, kEmitterFields, &e->desc, {"name"})) return false;
    if (!Children(at, {"Key", "Batch", "Event"})) return false;
    for (uint32_t i = 0; i < at->Children().Count(); ++i) {
      const XmlElement* c = at->Children().At(i);
      const oStringA& kind = c->GetNameField();
      if (kind == oStringA("Key")) {
        if (!Append(c, kEmitterKeyFields, &e->keys)) return false;
      } else if (kind == oStringA("Batch")) {
        ParticleBatchSource batch;
        const Field batchFields[] = {{"material", 0, 'u', 1}, {"share", 4, 'f', 1}};
        struct {
          uint32_t material;
          float share;
        } plain{0, 1.0f};
        if (!Fields(c, batchFields, &plain) || !Children(c, {"Speed"})) return false;
        batch.material = plain.material;
        batch.shareWeight = plain.share;
        for (uint32_t k = 0; k < c->Children().Count(); ++k) {
          if (!Append(c->Children().At(k), kSpeedFields, &batch.speedKeys)) return false;
        }
        e->batches.push_back(batch);
      } else {
        const Field eventFields[] = {{"time", 0, 'f', 1}};
        float time = 0.0f;
        if (!Fields(c, eventFields, &time, {"name"})) return false;
        e->events.push_back({Text(c, "name"), time});
      }
    }
    return true;
  }

  bool Material(const XmlElement* at, ParticleMaterialSource* m) {
    m->desc.spawns = 1;
    m->modelName = Text(at, "model");
    m->eventChild = Text(at, "eventChild");
    m->impactChild = Text(at, "impactChild");
    m->attachedChild = Text(at, "attachedChild");
    if (!Fields(at, kMaterialFields, &m->desc, {"model", "eventChild", "impactChild", "attachedChild"})) return false;
    if (!Children(at, {"Frame", "Colour"})) return false;
    for (uint32_t i = 0; i < at->Children().Count(); ++i) {
      const XmlElement* c = at->Children().At(i);
      if (c->GetNameField() == oStringA("Frame")) {
        ParticleFrame frame{};
        frame.uv[2] = frame.uv[3] = 1.0f;
        frame.aspect = 1.0f;
        if (!Append(c, kFrameFields, &m->frames, frame)) return false;
      } else if (!Append(c, kColourFields, &m->colourKeys)) {
        return false;
      }
    }
    return true;
  }

  bool Effect(const XmlElement* root, ParticleEffectSource* s) {
    s->firstMaterial = Text(root, "material1");
    s->secondMaterial = Text(root, "material2");
    s->thirdMaterial = Text(root, "material3");
    if (!Fields(root, kHeaderFields, &s->header, {"name", "material1", "material2", "material3"})) return false;
    if (!Children(root, {"Emitter", "Material", "Plane", "Affector", "Outline"})) return false;
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* c = root->Children().At(i);
      const oStringA& kind = c->GetNameField();
      if (kind == oStringA("Emitter")) {
        s->emitters.emplace_back();
        if (!Emitter(c, &s->emitters.back())) return false;
      } else if (kind == oStringA("Material")) {
        s->materials.emplace_back();
        if (!Material(c, &s->materials.back())) return false;
      } else if (kind == oStringA("Plane")) {
        ParticlePlaneSource plane;
        if (!Fields(c, kPlaneFields, &plane.desc) || !Children(c, {"Key"})) return false;
        PlaneKey key{};
        key.rotation[3] = 1.0f;
        for (uint32_t k = 0; k < c->Children().Count(); ++k) {
          if (!Append(c->Children().At(k), kPlaneKeyFields, &plane.keys, key)) return false;
        }
        s->planes.push_back(plane);
      } else if (kind == oStringA("Affector")) {
        ParticleAffectorSource affector;
        if (!Fields(c, kAffectorFields, &affector.desc) || !Children(c, {"Key"})) return false;
        for (uint32_t k = 0; k < c->Children().Count(); ++k) {
          if (!Append(c->Children().At(k), kAffectorKeyFields, &affector.keys)) return false;
        }
        s->affectors.push_back(affector);
      } else {
        ParticleOutlineSource outline;
        if (c->Attributes().Count() != 0) return Fail(c, "<Outline> has no fields");
        if (!Children(c, {"Vertex", "Triangle", "Edge"})) return false;
        for (uint32_t k = 0; k < c->Children().Count(); ++k) {
          const XmlElement* p = c->Children().At(k);
          const oStringA& part = p->GetNameField();
          bool ok = part == oStringA("Vertex")     ? Append(p, kVertexFields, &outline.vertices)
                    : part == oStringA("Triangle") ? Append(p, kTriangleFields, &outline.triangles)
                                                   : Append(p, kEdgeFields, &outline.edges);
          if (!ok) return false;
        }
        s->outlines.push_back(outline);
      }
    }
    return true;
  }

 private:
  std::string* error_;
};

}  // namespace

bool ReadParticleEffectXml(const std::string& xml, ParticleEffectSource* source, std::string* name,
                           std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("ParticleEffect")) {
    *error = "the root element is not <ParticleEffect>";
    return false;
  }
  *name = root->GetAttributeString("name", oStringA()).Text();
  if (name->empty()) {
    *error = "the effect has no name";
    return false;
  }
  *source = ParticleEffectSource{};
  Reader reader(error);
  return reader.Effect(root, source);
}

bool WriteParticlePack(const std::vector<NamedParticleEffect>& effects, PackWriterOutput* out, std::string* error,
                       const std::vector<MaterialWriterDesc>& materials) {
  PackWriter w;
  const uint32_t type =
      w.AddType("OMNIX:Particle:ParticleEffect", PackedNameHash("OMNIX:Particle:ParticleEffect:30"), 30);
  PackWriterStream main;
  main.name = "STATIC";
  // Items are added in the order the writer sorts them: types first.
  if (!materials.empty() && !AddMaterials(w, main, materials, error)) return false;
  for (const NamedParticleEffect& effect : effects) {
    if (effect.image.header.size() != sizeof(ParticleEffectHeader)) {
      *error = "effect " + effect.name + ": the header is not 124 bytes";
      return false;
    }
    const uint32_t item = w.AddItem(effect.name, type);
    PackWriterBlock header;
    header.bytes = effect.image.header;
    header.alignment = 16;
    const uint32_t at = static_cast<uint32_t>(main.blocks.size());
    main.blocks.push_back(header);
    main.blockDefs.push_back({item, at, 0});
    main.itemLoads.push_back({item, 0, 0, 0, {{0, effect.image.block}}});
  }
  w.AddStream(main);
  return w.Build(*out, error);
}
