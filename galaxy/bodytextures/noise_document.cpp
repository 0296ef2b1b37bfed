/*
 * Builds or refreshes a noise graph from an XML document. LoadNoiseGraph finds the generator
 * element and hands each listed item to CreateModuleFromItem, which reads the parameters, creates
 * the module, adds it to the graph and binds its inputs. Nodes the new document no longer uses are
 * then removed, and the outputs are bound last, against the nodes that remain. A faulty item is
 * reported and skipped while the rest still loads.
 */
#include "galaxy/bodytextures/noise_document.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodytextures/noise_graph.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/xml/xml_document.h"

// Base 0 accepts hexadecimal and octal, so "0x10" is 16 and "010" is 8. Parsing stops at the first
// character that does not fit, and null or text without a number gives 0.
uint32_t NoiseTextUnsigned(const char* text) {
  return static_cast<uint32_t>(std::strtoul(text != nullptr ? text : "", nullptr, 0));
}

// Decimal only, unlike the unsigned reader: "0x10" gives 0 here.
int32_t NoiseTextSigned(const char* text) { return std::atoi(text != nullptr ? text : ""); }

float NoiseTextFloat(const char* text) {
  if (text == nullptr || *text == '\0') return 0.0f;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The whole text must be a number: "1.5x" gives 0, not 1.5, and so does a trailing space.
  if (end == text || *end != '\0') return 0.0f;
  return static_cast<float>(v);
}

// The word is matched without regard to case; other text such as "yes" or "2" counts as false.
bool NoiseTextBool(const char* text) {
  return text != nullptr && (strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0);
}

namespace {

const char* TextOf(const XmlElement* e) { return e != nullptr ? e->GetTextValue().AsString().Text() : ""; }
const XmlElement* Child(const XmlElement* e, const char* name) {
  return e != nullptr ? e->FindChild(name, false) : nullptr;
}

std::string Attribute(const XmlElement* e, const char* name, bool* present) {
  // The default is a control character that XML 1.0 does not allow in a document, so a missing
  // attribute can be told from an empty one.
  const oStringA missing("\x01");
  const oStringA v = e->GetAttributeString(name, missing, false);
  *present = std::strcmp(v.Text(), "\x01") != 0;
  return *present ? std::string(v.Text()) : std::string();
}

// A colour of four float children "X", "Y", "Z", "W" (all required).
bool ReadColour(const XmlElement* e, float out[4]) {
  static const char* const kNames[4] = {"X", "Y", "Z", "W"};
  for (int i = 0; i < 4; ++i) {
    const XmlElement* c = Child(e, kNames[i]);
    if (c == nullptr) return false;
    out[i] = NoiseTextFloat(TextOf(c));
  }
  return true;
}

// A missing list is a failure, an empty one is not. Values are appended to what out already holds,
// and children with other names are passed over.
bool ReadFloatList(const XmlElement* list, std::vector<float>* out) {
  if (list == nullptr) return false;
  for (uint32_t i = 0; i < list->Children().Count(); ++i) {
    const XmlElement* item = list->Children().At(i);
    if (item->GetNameField().CompareNoCaseCString("item") == 0) out->push_back(NoiseTextFloat(TextOf(item)));
  }
  return true;
}

bool ReadColourList(const XmlElement* list, std::vector<float>* out) {
  if (list == nullptr) return false;
  for (uint32_t i = 0; i < list->Children().Count(); ++i) {
    const XmlElement* item = list->Children().At(i);
    if (item->GetNameField().CompareNoCaseCString("item") != 0) continue;
    float c[4];
    // One incomplete colour fails the whole list, with the colours before it already appended.
    if (!ReadColour(item, c)) return false;
    out->insert(out->end(), c, c + 4);
  }
  return true;
}

bool Is(const char* type, const char* name) { return strcasecmp(type, name) == 0; }

// Reads the type's parameter children; false with a reason when a required one is missing.
bool ReadParameters(const char* type, const XmlElement* item, const NoiseBodyDescription* body, ModuleParams& p,
                    std::string* reason) {
  // The default applies when the child is absent. A child that is there but unreadable gives 0, so
  // an empty "frequency" yields 0 and not 1.
  auto uns = [&](const char* name, uint32_t def) {
    const XmlElement* c = Child(item, name);
    return c != nullptr ? NoiseTextUnsigned(TextOf(c)) : def;
  };
  auto flt = [&](const char* name, float def) {
    const XmlElement* c = Child(item, name);
    return c != nullptr ? NoiseTextFloat(TextOf(c)) : def;
  };
  auto missing = [&](const char* what) {
    *reason = std::string("missing \"") + what + "\"";
    return false;
  };
  p.octaves = uns("octaves", Is(type, "CurlPerlinModule") ? 1u : 6u);
  p.iterations = uns("iterations", 1);
  // The two parsers differ for the same text: a seed of "0x10" is 0 for these two types and 16 for
  // the others. In the other branch values past the signed range wrap on the cast, 4294967295
  // becoming −1.
  if (Is(type, "PerlinModule") || Is(type, "RandomNumberModule")) {
    const XmlElement* c = Child(item, "seed");
    p.seed = c != nullptr ? NoiseTextSigned(TextOf(c)) : 0;
  } else {
    p.seed = static_cast<int32_t>(uns("seed", 0));
  }
  // One flag serves different settings, named by the type. If the child is absent the flag keeps
  // the value ModuleParams started with.
  if (const XmlElement* c = Child(item, Is(type, "VoronoiModule") ? "distanceEnabled" : "includeSwirl")) {
    p.flag = NoiseTextBool(TextOf(c));
  }
  p.value = flt("value", 0.0f);
  p.rotation = flt("rotation", 0.0f);
  if (Is(type, "VoronoiLinesModule")) p.frequency = flt("frequency", 1.0f);
  if (Is(type, "ConstantColourModule")) {
    // The colour may be left out altogether, but once given it needs all four components.
    if (const XmlElement* c = Child(item, "colour")) {
      if (!ReadColour(c, p.colour)) return missing("colour X/Y/Z/W");
    }
  } else if (Is(type, "TextureModule")) {
    const XmlElement* c = Child(item, "Texture");
    if (c == nullptr) return missing("Texture");
    p.texture = TextOf(c);
  } else if (Is(type, "CurveModulatorModule") || Is(type, "TerraceModulatorModule")) {
    if (!ReadFloatList(Child(item, "ControlPoints"), &p.points)) return missing("ControlPoints");
  } else if (Is(type, "ColourCurveModulatorModule")) {
    if (!ReadFloatList(Child(item, "ControlPoints"), &p.points)) return missing("ControlPoints");
    if (!ReadColourList(Child(item, "KeyColours"), &p.colours)) return missing("KeyColours");
    // Colours are stored flat, four floats to a key, so 3 control points need at least 12 floats.
    // Surplus colours are accepted; too few would leave a key without one.
    if (p.colours.size() / 4 < p.points.size()) {
      *reason = "\"KeyColours\" shorter than \"ControlPoints\"";
      return false;
    }
  } else if (Is(type, "ColourCurveSwitchModule")) {
    const XmlElement* curves = Child(item, "Curves");
    if (curves == nullptr) return missing("Curves");
    for (uint32_t i = 0; i < curves->Children().Count(); ++i) {
      const XmlElement* c = curves->Children().At(i);
      if (c->GetNameField().CompareNoCaseCString("item") != 0) continue;
      NoiseColourCurveParams curve;
      // One bad curve rejects the whole module, even if the curves before it were read.
      if (!ReadFloatList(Child(c, "ControlPoints"), &curve.positions)) return missing("ControlPoints");
      if (!ReadColourList(Child(c, "KeyColours"), &curve.colours)) return missing("KeyColours");
      if (curve.colours.size() / 4 < curve.positions.size()) {
        *reason = "\"KeyColours\" shorter than \"ControlPoints\"";
        return false;
      }
      p.curves.push_back(std::move(curve));
    }
  } else if (Is(type, "ColourTableModule")) {
    static const char* const kKeys[10] = {"ca", "cb", "cc", "cd", "ce", "cf", "cg", "ch", "ci", "cj"};
    for (const char* key : kKeys) {
      // An absent key counts as 1 and a position of 1 ends the list, so "ca" 0.2 and "cb" 0.6
      // without "cc" give 0.2, 0.6, 1. Keys after the first gap are not read.
      const float position = flt(key, 1.0f);
      p.positions.push_back(position);
      if (position == 1.0f) break;
    }
  } else if (Is(type, "KilnstarInputGasGiantModule")) {
    // Both helpers append to one flat list without names, so the order of the calls below fixes
    // where a value sits: 1 wind factor, 28 colour floats, 9 settings and 4 floats of average
    // colour, 42 in all. Moving a call shifts the values after it.
    auto value = [&](const char* name) {
      const XmlElement* c = Child(item, name);
      if (c == nullptr) return false;
      p.inputValues.push_back(NoiseTextFloat(TextOf(c)));
      return true;
    };
    auto colour = [&](const char* name) {
      float c[4];
      if (!ReadColour(Child(item, name), c)) return false;
      p.inputValues.insert(p.inputValues.end(), c, c + 4);
      return true;
    };
    if (!value("Cloud_AverageWindFactor")) return missing("Cloud_AverageWindFactor");
    for (int i = 0; i < 10; ++i) {
      const std::string name = "Cloud_Colour" + std::to_string(i);
      float c[4];
      // All ten colours must be present, even the three that are then dropped.
      if (!ReadColour(Child(item, name.c_str()), c)) return missing(name.c_str());
      // Colours 7-9 are read and offered as no output.
      if (i < 7) p.inputValues.insert(p.inputValues.end(), c, c + 4);
    }
    for (const char* name : {"Cloud_BandFrequency", "Cloud_BandCoherancy", "Cloud_MinimumStormSize",
                             "Cloud_MaximumStormSize", "Cloud_StormSizeBias", "Cloud_StormStrength",
                             "Cloud_TurbulenceStrength", "Cloud_BandDepthScale", "Cloud_BandDepthPoleBias"}) {
      if (!value(name)) return missing(name);
    }
    if (!colour("AverageColour")) return missing("AverageColour");
  } else if (Is(type, "KilnstarInputRockyPlanetModule")) {
    for (const char* name : {"ColourSolids", "ColourLiquids", "ColourGases"}) {
      float c[4];
      if (!ReadColour(Child(item, name), c)) return missing(name);
      p.inputValues.insert(p.inputValues.end(), c, c + 4);
    }
  } else if (Is(type, "KilnstarInputGeneralModule")) {
    // These values come from the body description and not from the document; without a body a
    // default one is used. The atmosphere class counts only when the body has an atmosphere.
    const NoiseBodyDescription b = body != nullptr ? *body : NoiseBodyDescription();
    p.inputValues = {b.liquidMaterial, b.liquidCoverage, b.iceCoverage, b.cloudCoverage,
                     b.hasAtmosphere ? static_cast<float>(b.atmosphereClass) : 0.0f};
  }
  return true;
}

// Binds one input by trying three sources in order: a named output of another module, a constant,
// and otherwise nothing. The explicit null matters when the node is already in use, since it
// replaces an earlier link.
void BindInput(NoiseGraph& graph, NoiseGraphNode* node, const XmlElement* item, const char* input, uint32_t index) {
  const XmlElement* child = Child(item, input);
  if (child == nullptr) {
    node->SetInput(index, nullptr, 0);
    return;
  }
  const XmlElement* target = Child(child, "TargetModule");
  const XmlElement* output = Child(child, "TargetModuleOutput");
  // An empty target name falls through to the constant, as does a missing output name.
  if (target != nullptr && output != nullptr && *TextOf(target) != '\0') {
    graph.ConnectByName(node, TextOf(target), TextOf(output), index);
    return;
  }
  if (const XmlElement* constant = Child(child, "Constant")) {
    // The name joins node and input, so input "a" of "Hills" gets "Hills:a". It is the same on
    // every load, which lets LoadNoiseGraph recognise the constant again.
    const std::string name = node->Name() + ":" + input;
    graph.AddConstant(name, NoiseTextFloat(TextOf(constant)));
    graph.ConnectByName(node, name, "out", index);
    return;
  }
  node->SetInput(index, nullptr, 0);
}

}  // namespace

// Returns null after reporting the reason when the item cannot be used. Those checks come before
// AddModule, so a rejected item leaves the graph untouched.
NoiseGraphNode* CreateModuleFromItem(NoiseGraph& graph, const XmlElement* item, const NoiseBodyDescription* body) {
  oStringA text;
  item->AppendXml(text, 0, 0);
  bool hasDef = false, hasRef = false;
  const std::string def = Attribute(item, "def", &hasDef);
  const std::string ref = Attribute(item, "refName", &hasRef);
  const std::string label = hasRef ? ref : std::string("(no refName)");
  if (!hasDef) {
    NoiseReport("%s: missing \"def\"", label.c_str());
    return nullptr;
  }
  if (!hasRef) {
    NoiseReport("%s: missing \"refName\"", label.c_str());
    return nullptr;
  }
  // Only the presence of "Name" is checked; the node is named after "refName".
  if (Child(item, "Name") == nullptr) {
    NoiseReport("%s: missing \"Name\"", label.c_str());
    return nullptr;
  }
  // The parameters live on the heap because the module is created with a raw pointer to them and
  // the ownership moves to the graph afterwards; the move leaves their address unchanged.
  auto params = std::make_unique<ModuleParams>();
  params->name = ref;
  if (const XmlElement* inv = Child(item, "inverted")) params->inverted = NoiseTextBool(TextOf(inv));
  std::string reason;
  if (!ReadParameters(def.c_str(), item, body, *params, &reason)) {
    NoiseReport("%s: %s", label.c_str(), reason.c_str());
    return nullptr;
  }
  std::unique_ptr<NoiseModule> module(CreateNoiseModule(def.c_str(), params.get(), graph.Seed(), graph.Owner()));
  if (module == nullptr) {
    NoiseReport("%s: unknown type \"%s\"", label.c_str(), def.c_str());
    return nullptr;
  }
  module->SetPermutationTables(graph.Perm(), graph.PermMod12());
  NoiseGraphNode* node = graph.AddModule(ref, std::move(module), text.Text(), std::move(params));
  // The local pointer is empty after the move, so the module is reached through its node.
  NoiseModule* m = node->Module();
  const char* const* inputs = m->GetInputNames();
  for (uint32_t i = 0; i < m->GetInputCount(); ++i) BindInput(graph, node, item, inputs[i], i);
  return node;
}

void LoadNoiseGraph(NoiseGraph& graph, const char* text, size_t length, const NoiseBodyDescription* body) {
  // Outputs are cleared before parsing, so a document that cannot be read leaves none, while the
  // existing nodes stay because removal happens only once a generator is found.
  graph.Outputs().clear();
  // Starts with the name of every present node; names still in use are struck off during the load
  // and the rest are removed. The names are copied because the load itself changes the node map.
  std::vector<std::string> stale;
  for (const auto& [name, node] : graph.Nodes()) stale.push_back(name);
  XmlDocument document;
  const XmlElement* generator = nullptr;
  if (text != nullptr && document.Parse(text, length, nullptr) && document.Root() != nullptr) {
    generator = Child(document.Root(), "NoiseGenerator");
    // The generator may be a child of the root or the root itself.
    if (generator == nullptr && document.Root()->GetNameField().CompareNoCaseCString("NoiseGenerator") == 0) {
      generator = document.Root();
    }
    if (generator == nullptr) NoiseReport("noise document: missing \"NoiseGenerator\"");
  }
  if (generator != nullptr) {
    auto keep = [&](const std::string& name) {
      stale.erase(std::remove(stale.begin(), stale.end(), name), stale.end());
    };
    for (const char* listName : {"NoiseModules", "ColourModules"}) {
      const XmlElement* list = Child(generator, listName);
      if (list == nullptr) continue;
      for (uint32_t i = 0; i < list->Children().Count(); ++i) {
        const XmlElement* item = list->Children().At(i);
        if (item->GetNameField().CompareNoCaseCString("item") != 0) continue;
        NoiseGraphNode* node = CreateModuleFromItem(graph, item, body);
        // If an item fails, a node of that name from an earlier load stays on the stale list and
        // is removed below, unless another module uses it as a source.
        if (node == nullptr) continue;
        keep(node->Name());
        // Sources are kept too, because the constants made by BindInput have no item of their own
        // and would otherwise be removed on the second load.
        for (uint32_t k = 0; k < node->SourceCount(); ++k) {
          if (NoiseGraphNode* s = node->Source(k)) keep(s->Name());
        }
      }
    }
    // Removal comes before the outputs are bound so that no output can find a node about to go.
    for (const std::string& name : stale) graph.RemoveModule(name);
    if (const XmlElement* outputs = Child(generator, "Outputs")) {
      for (uint32_t i = 0; i < outputs->Children().Count(); ++i) {
        const XmlElement* item = outputs->Children().At(i);
        if (item->GetNameField().CompareNoCaseCString("item") != 0) continue;
        const XmlElement* ref = Child(item, "ModuleRef");
        if (ref == nullptr) continue;
        const XmlElement* type = Child(item, "Type");
        const XmlElement* output = Child(item, "Output");
        if (type == nullptr || output == nullptr) {
          NoiseReport("%s: output missing \"%s\"", TextOf(ref), type == nullptr ? "Type" : "Output");
          continue;
        }
        NoiseGraphNode* node = graph.Find(TextOf(ref));
        // −1 covers an unknown node, a node without a module and an unknown output name alike.
        const int32_t index =
            node != nullptr && node->Module() != nullptr ? node->Module()->FindOutput(TextOf(output)) : -1;
        if (index < 0) {
          NoiseReport("%s: output \"%s\" names no loaded module output", TextOf(type), TextOf(ref));
          // Outputs were emptied at the start, so this drops a binding made by an earlier item of
          // the same type in this document. Among valid items of one type the last one wins.
          graph.Outputs().erase(TextOf(type));
          continue;
        }
        graph.Outputs()[TextOf(type)] = NoiseOutputBinding{node, index};
      }
      // Runs after the loop because it works on the graph with its outputs in place.
      PackMaterialOutputs(graph);
    }
  }
  // Set on failure as well, since the outputs have been cleared by then.
  graph.SetDirty(true);
}

void LoadNoiseGenerator(NoiseGraphTextureGenerator& generator, const char* text, size_t length,
                        const NoiseBodyDescription* body) {
  LoadNoiseGraph(generator.Graph(), text, length, body);
}
