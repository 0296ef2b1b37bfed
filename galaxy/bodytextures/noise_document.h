// LoadNoiseGenerator: reads a NoiseGenerator document (XML text) into the
// graph of a noise-graph texture generator: one module per item of
// "NoiseModules" and "ColourModules" (kept when its definition text is
// unchanged), inputs bound by name or to inline constants, modules the
// document no longer names removed, the named outputs bound and the
// material outputs packed.
//
// Threads: the generator's. Bad input: documents are outside data. Text
// that does not parse changes nothing but the output map (left empty). An
// item missing a required part ("def", "refName", "Name", a required
// parameter, a colour's X/Y/Z/W, a "KeyColours" list shorter than its
// points) or naming an unknown type is skipped with "<refName>: <reason>";
// an output naming no loaded module or output stays unbound with a line.
// The rest of the document loads.
#pragma once

#include <cstddef>
#include <cstdint>

class NoiseGraph;
class NoiseGraphNode;
class NoiseGraphTextureGenerator;
class XmlElement;

// The five values of the body being textured that KilnstarInputGeneralModule offers.
struct NoiseBodyDescription {
  float liquidMaterial = 0.0f;
  float liquidCoverage = 0.0f;
  float iceCoverage = 0.0f;
  float cloudCoverage = 0.0f;
  uint32_t atmosphereClass = 0;
  bool hasAtmosphere = false;
};

void LoadNoiseGenerator(NoiseGraphTextureGenerator& generator, const char* text, size_t length,
                        const NoiseBodyDescription* body);
void LoadNoiseGraph(NoiseGraph& graph, const char* text, size_t length, const NoiseBodyDescription* body);
// One module item into the graph: the new or kept node, or null (skipped, reported).
NoiseGraphNode* CreateModuleFromItem(NoiseGraph& graph, const XmlElement* item, const NoiseBodyDescription* body);

// The value conversions of the document format.
uint32_t NoiseTextUnsigned(const char* text);  // strtoul, base 0
int32_t NoiseTextSigned(const char* text);     // atoi
float NoiseTextFloat(const char* text);        // strtod of the whole text, else 0
bool NoiseTextBool(const char* text);          // "true" or "1", any case
