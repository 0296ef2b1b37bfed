#include "tools/effectwriter/effect_xml.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "src/core/xml/xml_document.h"

namespace effectwriter {
namespace {

const char* const kSemantics[] = {"NONE",  "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",
                                  "PSIZE", "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR",
                                  "COLOR", "FOG",      "DEPTH",       "SAMPLE",       "INDEX"};

class Reader {
 public:
  explicit Reader(std::string* error) : error_(error) {}

  bool Effects(XmlElement* root, std::vector<EffectDescription>* out) {
    const std::string name = root->GetNameField().Text();
    if (name == "Effect") return Effect(root, out);
    if (name != "Effects") return Fail(root, "root is neither <Effect> nor <Effects>");
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      XmlElement* child = root->Children().At(i);
      if (std::string(child->GetNameField().Text()) != "Effect") return Fail(child, "<Effects> holds only <Effect>");
      if (!Effect(child, out)) return false;
    }
    return true;
  }

 private:
  bool Fail(const XmlElement* at, const std::string& text) {
    *error_ = "line " + std::to_string(at->StartLine()) + ": " + text;
    return false;
  }
  static std::string Attr(const XmlElement* e, const char* name, const char* fallback = "") {
    return e->GetAttributeString(name, oStringA(fallback)).Text();
  }
  bool Number(const XmlElement* e, const char* name, long long low, long long high, long long fallback,
              long long* out) {
    const std::string text = Attr(e, name);
    if (text.empty()) {
      *out = fallback;
      return true;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high)
      return Fail(e, std::string("bad number in \"") + name + "\"");
    *out = v;
    return true;
  }
  // Numbers separated by spaces as 32-bit ints or floats.
  bool Values(const XmlElement* e, const char* name, bool floats, std::vector<uint8_t>* out) {
    std::istringstream in(Attr(e, name));
    std::string word;
    while (in >> word) {
      char* end = nullptr;
      uint8_t bytes[4];
      errno = 0;
      if (floats) {
        const float f = std::strtof(word.c_str(), &end);
        std::memcpy(bytes, &f, 4);
      } else {
        const long long v = std::strtoll(word.c_str(), &end, 0);
        if (v < -2147483648LL || v > 4294967295LL) return Fail(e, "value out of range");
        const uint32_t u = static_cast<uint32_t>(v);
        std::memcpy(bytes, &u, 4);
      }
      if (errno != 0 || *end != '\0') return Fail(e, std::string("bad value in \"") + name + "\"");
      out->insert(out->end(), bytes, bytes + 4);
    }
    return true;
  }

  bool Param(XmlElement* e, EffectDescription& effect) {
    ParamDescription p;
    p.name = Attr(e, "name");
    const std::string kind = Attr(e, "kind");
    long long rows = 1, columns = 1, elements = 1;
    if (p.name.empty() || !Number(e, "rows", 1, 4, 1, &rows) || !Number(e, "columns", 1, 4, 1, &columns) ||
        !Number(e, "elements", 1, 255, 1, &elements)) {
      return error_->empty() ? Fail(e, "parameter without a name") : false;
    }
    p.rows = static_cast<uint32_t>(rows);
    p.columns = static_cast<uint32_t>(columns);
    p.elements = static_cast<uint32_t>(elements);
    const uint32_t shape = rows > 1 ? 2 : columns > 1 ? 1 : 0;
    if (kind == "bool")
      p.kind = 1 + shape;
    else if (kind == "int")
      p.kind = 4 + shape;
    else if (kind == "float")
      p.kind = 7 + shape;
    else if (kind == "texture")
      p.kind = 10;
    else if (kind == "sampler")
      p.kind = 11;
    else
      return Fail(e, "unknown parameter kind \"" + kind + "\"");
    p.global = Attr(e, "global") == "1";
    p.material = Attr(e, "material") == "1";
    // Defaults are given row by row; rows of three are stored in 16 bytes.
    std::vector<uint8_t> plain;
    if (p.kind < 10 && !Values(e, "default", p.kind >= 7, &plain)) return false;
    const uint32_t perRow = 4 * p.columns, stride = p.columns == 3 ? 16 : perRow;
    for (size_t at = 0, row = 0; at < plain.size(); at += perRow, ++row) {
      p.value.resize(row * stride, 0);
      p.value.insert(p.value.end(), plain.begin() + at, plain.begin() + std::min(plain.size(), at + perRow));
    }
    effect.params.push_back(std::move(p));
    return true;
  }

  bool State(XmlElement* e, EffectDescription& effect) {
    StateObjectDescription s;
    s.name = Attr(e, "name");
    const std::string kind = Attr(e, "kind");
    if (kind == "blend")
      s.kind = 5;
    else if (kind == "depthstencil")
      s.kind = 6;
    else if (kind == "rasterizer")
      s.kind = 7;
    else if (kind == "sampler")
      s.kind = 8;
    else
      return Fail(e, "unknown state kind \"" + kind + "\"");
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      XmlElement* f = e->Children().At(i);
      if (std::string(f->GetNameField().Text()) != "Field") return Fail(f, "a state holds only <Field>");
      FieldDescription field;
      long long offset = 0, op = 2, operand = -1;
      if (!Number(f, "offset", 0, 52, 0, &offset) || !Number(f, "op", 1, 8, 2, &op) ||
          !Number(f, "operand", 0, 255, -1, &operand)) {
        return false;
      }
      field.offset = static_cast<uint32_t>(offset);
      field.opcode = static_cast<uint8_t>(op);
      field.param = Attr(f, "param");
      if (field.param.empty() && !Values(f, "value", Attr(f, "type") == "float", &field.literal)) return false;
      const uint32_t count = field.param.empty() ? static_cast<uint32_t>(field.literal.size()) : 4;
      field.operand = static_cast<uint8_t>(operand >= 0 ? operand : std::max<uint32_t>(count, 4));
      s.fields.push_back(std::move(field));
    }
    effect.states.push_back(std::move(s));
    return true;
  }

  bool Stage(XmlElement* e, StageDescription& stage) {
    stage.present = true;
    stage.kernel = Attr(e, "kernel");
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      XmlElement* c = e->Children().At(i);
      const std::string name = c->GetNameField().Text();
      if (name == "Input") {
        ShaderInputEntry input;
        const std::string semantic = Attr(c, "semantic");
        long long index = 0, type = 3;
        if (!Number(c, "index", 0, 15, 0, &index) || !Number(c, "type", 1, 3, 3, &type)) return false;
        int8_t kind = -1;
        for (int8_t k = 0; k < 15; ++k) {
          if (semantic == kSemantics[k]) kind = k;
        }
        if (kind < 0) return Fail(c, "unknown semantic \"" + semantic + "\"");
        input.name = semantic + std::to_string(index);
        input.semanticKind = kind;
        input.semanticIndex = static_cast<uint8_t>(index);
        input.componentType = static_cast<uint8_t>(type);
        stage.inputs.push_back(input);
      } else if (name == "Constant") {
        ConstantDescription constant;
        long long op = 0, operand = 0;
        if (!Number(c, "op", 0, 8, 0, &op) || !Number(c, "operand", 0, 255, 0, &operand)) return false;
        constant.param = Attr(c, "param");
        constant.opcode = static_cast<uint8_t>(op);
        constant.operand = static_cast<uint8_t>(operand);
        stage.constants.push_back(constant);
      } else if (name == "Slot") {
        long long slot = 0;
        if (!Number(c, "slot", 0, 15, 0, &slot)) return false;
        stage.slots.push_back(SlotDescription{Attr(c, "binding"), static_cast<uint16_t>(slot)});
      } else {
        return Fail(c, "unknown stage element <" + name + ">");
      }
    }
    return true;
  }

  bool Technique(XmlElement* e, EffectDescription& effect) {
    TechniqueDescription t;
    t.name = Attr(e, "name");
    long long stages = 3;
    if (!Number(e, "stages", 0, 3, 3, &stages)) return false;
    t.stageFlags = static_cast<uint32_t>(stages);
    t.enable = Attr(e, "enable");
    t.auxiliary = Attr(e, "auxiliary");
    t.stencilReference = Attr(e, "stencil");
    t.blendFactor = Attr(e, "blendFactor");
    t.blendState = Attr(e, "blend");
    t.depthStencilState = Attr(e, "depthStencil");
    t.rasterizerState = Attr(e, "rasterizer");
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      XmlElement* c = e->Children().At(i);
      const std::string name = c->GetNameField().Text();
      if (name == "Selector") {
        long long low = 0, high = 1;
        if (!Number(c, "min", -128, 127, 0, &low) || !Number(c, "max", -128, 127, 1, &high)) return false;
        t.selectors.push_back(
            SelectorDescription{Attr(c, "param"), static_cast<int8_t>(low), static_cast<int8_t>(high)});
      } else if (name == "Variant") {
        VariantDescription v;
        v.empty = Attr(c, "empty") == "1";
        for (uint32_t j = 0; j < c->Children().Count(); ++j) {
          XmlElement* s = c->Children().At(j);
          const std::string stage = s->GetNameField().Text();
          if (stage != "Vertex" && stage != "Pixel") return Fail(s, "a variant holds <Vertex> and <Pixel>");
          if (!Stage(s, v.stage[stage == "Vertex" ? 0 : 1])) return false;
        }
        t.variants.push_back(std::move(v));
      } else {
        return Fail(c, "unknown technique element <" + name + ">");
      }
    }
    effect.techniques.push_back(std::move(t));
    return true;
  }

  bool Effect(XmlElement* e, std::vector<EffectDescription>* out) {
    EffectDescription effect;
    effect.name = Attr(e, "name");
    effect.source = Attr(e, "source");
    if (effect.name.empty()) return Fail(e, "effect without a name");
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      XmlElement* c = e->Children().At(i);
      const std::string name = c->GetNameField().Text();
      bool ok = false;
      if (name == "Parameter")
        ok = Param(c, effect);
      else if (name == "State")
        ok = State(c, effect);
      else if (name == "Binding") {
        effect.bindings.push_back(BindingDescription{Attr(c, "name"), Attr(c, "texture"), Attr(c, "sampler")});
        ok = true;
      } else if (name == "Technique")
        ok = Technique(c, effect);
      else
        return Fail(c, "unknown effect element <" + name + ">");
      if (!ok) return false;
    }
    out->push_back(std::move(effect));
    return true;
  }

  std::string* error_;
};

}  // namespace

bool ReadEffectXml(const std::string& text, std::vector<EffectDescription>* out, std::string* error) {
  error->clear();
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(text.data(), text.size(), &parseError)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  if (document.Root() == nullptr) {
    *error = "empty document";
    return false;
  }
  Reader reader(error);
  return reader.Effects(document.Root(), out);
}

bool ReadEffectXmlFile(const std::string& path, std::vector<EffectDescription>* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!ReadEffectXml(text.str(), out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace effectwriter
