/*
 * Holds the planet editor's built-in XML texts, turns such texts into parameter values, and keeps
 * noise generators by name. Read fills a PlanetEditorParams in place, one text after another,
 * through small helpers that give an empty string or 0 for a missing element. BodyDescription then
 * narrows those values to what a noise graph takes, and Load passes that description along with a
 * generator document. The library's map finds generators by name while a separate vector owns
 * them, so both have to be kept in step.
 */
#include "game/devtools/planet_editor_documents.h"

#include <cstring>
#include <new>
#include <string>

#include "galaxy/bodytextures/noise_document.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "src/core/xml/xml_document.h"

namespace planet_editor_documents {

namespace {

// One generator document: the source module's type and frequency, and
// the constant colour.
#define PLANET_EDITOR_NOISE_DOCUMENT(symbol, source, frequency, colour)                                        \
  "<XMLResDocument>"                                                                                           \
  "<NoiseGenerator refName=\"5e1f0a2c7b31\" symbol=\"" symbol                                                  \
  "\">"                                                                                                        \
  "<Name>" symbol                                                                                              \
  "</Name>"                                                                                                    \
  "<Outputs>"                                                                                                  \
  "<item refName=\"5e1f0a2c7b41\"><Type>Height</Type><Output>Out</Output><ModuleRef>5e1f0a2c7b52</ModuleRef>"  \
  "</item>"                                                                                                    \
  "<item refName=\"5e1f0a2c7b42\"><Type>Colour</Type><Output>Out</Output><ModuleRef>5e1f0a2c7b61</ModuleRef>"  \
  "</item>"                                                                                                    \
  "<item refName=\"5e1f0a2c7b43\"><Type>EmissiveMask</Type><Output>Out</Output>"                               \
  "<ModuleRef>5e1f0a2c7b53</ModuleRef></item>"                                                                 \
  "</Outputs>"                                                                                                 \
  "<NoiseModules>"                                                                                             \
  "<item def=\"" source                                                                                        \
  "\" refName=\"5e1f0a2c7b51\"><Name>5e1f0a2c7b51</Name><inverted>false</inverted>"                            \
  "<frequency><Constant>" frequency                                                                            \
  "</Constant></frequency><lacunarity><Constant>2</Constant></lacunarity>"                                     \
  "<persistence><Constant>0.5</Constant></persistence><octaves>10</octaves><seed>0</seed>"                     \
  "<x><TargetModule></TargetModule><TargetModuleOutput></TargetModuleOutput></x>"                              \
  "<y><TargetModule></TargetModule><TargetModuleOutput></TargetModuleOutput></y>"                              \
  "<z><TargetModule></TargetModule><TargetModuleOutput></TargetModuleOutput></z>"                              \
  "</item>"                                                                                                    \
  "<item def=\"AutoScaleModule\" refName=\"5e1f0a2c7b52\"><Name>5e1f0a2c7b52</Name><inverted>false</inverted>" \
  "<IN><TargetModule>5e1f0a2c7b51</TargetModule><TargetModuleOutput>Out</TargetModuleOutput></IN>"             \
  "<min><Constant>-1</Constant></min><max><Constant>1</Constant></max>"                                        \
  "</item>"                                                                                                    \
  "<item def=\"ConstantModule\" refName=\"5e1f0a2c7b53\"><Name>5e1f0a2c7b53</Name><inverted>false</inverted>"  \
  "<value>-1</value></item>"                                                                                   \
  "</NoiseModules>"                                                                                            \
  "<ColourModules>"                                                                                            \
  "<item def=\"ConstantColourModule\" refName=\"5e1f0a2c7b61\"><Name>5e1f0a2c7b61</Name>"                      \
  "<inverted>false</inverted><colour>" colour                                                                  \
  "</colour></item>"                                                                                           \
  "</ColourModules>"                                                                                           \
  "</NoiseGenerator>"                                                                                          \
  "</XMLResDocument>"

}  // namespace

// The same name appears as the symbol of the matching generator document, and the surface
// document's Noise element refers to DefaultSurface, so a rename has to reach all of these places.
const char* const kDefaultSurfaceNoise = "DefaultSurface";
const char* const kDefaultCloudsNoise = "DefaultClouds";
// The macro joins adjacent string literals, so its arguments must be literals too. Module
// 5e1f0a2c7b51 is the source, 5e1f0a2c7b52 scales it to -1..1 for the height, 5e1f0a2c7b61 gives
// the colour and 5e1f0a2c7b53 the emissive mask.
const char* const kSurfaceNoiseDocument =
    PLANET_EDITOR_NOISE_DOCUMENT("DefaultSurface", "PerlinModule", "1", "<x>1</x><y>1</y><z>1</z><w>1</w>");
// Carries the same refNames as the surface document, because the macro fixes them; only the
// symbol, source module, frequency and colour differ.
const char* const kCloudsNoiseDocument =
    PLANET_EDITOR_NOISE_DOCUMENT("DefaultClouds", "BillowModule", "2", "<x>0.8</x><y>0.8</y><z>1</z><w>1</w>");
#undef PLANET_EDITOR_NOISE_DOCUMENT

// PlanetEditorParams::Read takes only Noise and Material from this text; the two intensities have
// no field there.
const char* const kSurfaceDocument =
    "<PlanetSurface><Noise>DefaultSurface</Noise><Material>PlanetNoiseTestSpecular</Material>"
    "<CityLightsIntensity>1</CityLightsIntensity><EmissiveIntensity>1</EmissiveIntensity></PlanetSurface>";
// Read turns this into a radius of 1, a height scale of 0.002, a liquid coverage of -1 and the
// colour 0.65, 0.57, 0.475. The colour's w is not taken up.
const char* const kProjectDocument =
    "<PlanetProject><LiquidCoverage>-1</LiquidCoverage><LiquidMaterial>0</LiquidMaterial>"
    "<IceCoverage>0</IceCoverage><Colour><x>0.65</x><y>0.57</y><z>0.475</z><w>1</w></Colour>"
    "<MieK>0.015</MieK><RayleighK>0.0025</RayleighK><SunPower>0.0</SunPower><L>0.0</L><Gravity>-0.0</Gravity>"
    "<Height>0.4</Height><CloudCoverage>0</CloudCoverage><CloudMaterial>0</CloudMaterial><Radius>1.0</Radius>"
    "<HeightScale>0.002</HeightScale></PlanetProject>";

}  // namespace planet_editor_documents

namespace planet_editor_detail {

// Only null and a zero-length text count as empty. A text of one space does not, so as a cloud
// text it would switch clouds on and then go to the parser.
bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

// The root of the parsed text, or null when it does not parse.
const XmlElement* ParsedRoot(XmlDocument& document, const char* text) {
  // Has to come before the parse, since strlen must not be given a null pointer.
  if (IsEmptyText(text)) return nullptr;
  if (!document.Parse(text, std::strlen(text), nullptr)) return nullptr;
  return document.Root();
}

// Needs a non-null root, which callers ensure by calling it only inside their ParsedRoot test.
oStringA StringOf(const XmlElement* root, const char* name, bool caseSensitive = true) {
  const XmlElement* child = root->FindChild(name, caseSensitive);
  return child != nullptr ? child->GetTextValue().AsString() : oStringA();
}

// Accepts a null root, unlike StringOf. Read relies on this for the Colour element, whose three
// components all become 0 when it is missing.
float FloatOf(const XmlElement* root, const char* name, bool caseSensitive = true) {
  const XmlElement* child = root != nullptr ? root->FindChild(name, caseSensitive) : nullptr;
  return child != nullptr ? child->GetTextValue().AsFloat() : 0.0f;
}

}  // namespace planet_editor_detail

void PlanetEditorParams::Read(const char* surface, const char* cloud, const char* atmosphere, const char* project,
                              PlanetEditorParams* params) {
  namespace detail = planet_editor_detail;
  // Nothing is reset first, so params must point to a live object, and whatever a text does not
  // supply keeps its earlier value. Reading into a reused object can therefore leave, for example,
  // an old cloudNoise beside cloudsEnabled == false.
  PlanetEditorParams& p = *params;
  {
    // Declared outside the if so that the document outlives each use of the root element obtained
    // from it. The cloud, atmosphere and project texts follow the same pattern.
    XmlDocument document;
    if (const XmlElement* root = detail::ParsedRoot(document, surface)) {
      p.surfaceNoise = detail::StringOf(root, "Noise");
      p.surfaceMaterial = detail::StringOf(root, "Material");
    }
  }
  // Set from the text alone, before any parsing, so the flag is right for this call even if the
  // parse below fails.
  p.cloudsEnabled = !detail::IsEmptyText(cloud);
  if (p.cloudsEnabled) {
    XmlDocument document;
    if (const XmlElement* root = detail::ParsedRoot(document, cloud)) {
      p.cloudNoise = detail::StringOf(root, "Noise");
      p.cloudMaterialName = detail::StringOf(root, "Material");
      p.cloudHeight = detail::FloatOf(root, "Height");
      p.cloudSpecularPower = detail::FloatOf(root, "SpecularPower");
      p.cloudNormalScale = detail::FloatOf(root, "NormalScale");
    }
  }
  p.atmosphereEnabled = !detail::IsEmptyText(atmosphere);
  if (p.atmosphereEnabled) {
    XmlDocument document;
    if (const XmlElement* root = detail::ParsedRoot(document, atmosphere)) {
      static const struct {
        const char* name;
        float value;
      } kClasses[] = {{"Atmosphere_None", 0.0f},
                      {"Atmosphere_Thin", 1.0f},
                      {"Atmosphere_Normal", 2.0f},
                      {"Atmosphere_Thick", 3.0f}};
      const oStringA classification = detail::StringOf(root, "Classification");
      // The match is exact and case-sensitive: "Atmosphere_Thin" gives 1.0, while a name outside
      // the table leaves atmosphereClass as it was. The table's values are whole numbers because
      // BodyDescription later converts the class to an integer.
      for (const auto& c : kClasses) {
        if (std::strcmp(classification.Text(), c.name) == 0) p.atmosphereClass = c.value;
      }
      p.atmosphereMaterial = detail::StringOf(root, "Material");
      p.rayleigh = detail::FloatOf(root, "Rayleigh");
      p.mie = detail::FloatOf(root, "Mie");
      p.sunPower = detail::FloatOf(root, "SunPower");
      p.l = detail::FloatOf(root, "L");
      p.gravity = detail::FloatOf(root, "Gravity");
    }
  }
  XmlDocument document;
  if (const XmlElement* root = detail::ParsedRoot(document, project)) {
    p.radius = detail::FloatOf(root, "Radius");
    p.heightScale = detail::FloatOf(root, "HeightScale");
    // These are not read from the text. They become 1 whenever the project parses; until then a
    // fresh object holds zeros.
    for (float& factor : p.scaleFactors) factor = 1.0f;
    p.liquidCoverage = detail::FloatOf(root, "LiquidCoverage");
    p.liquidMaterial = detail::FloatOf(root, "LiquidMaterial");
    p.iceCoverage = detail::FloatOf(root, "IceCoverage");
    // May be null; the FloatOf calls below take that and give 0.
    const XmlElement* colour = root->FindChild("Colour");
    p.colour[0] = detail::FloatOf(colour, "x", false);
    p.colour[1] = detail::FloatOf(colour, "y", false);
    p.colour[2] = detail::FloatOf(colour, "z", false);
    // This number comes from the project text and is separate from cloudMaterialName, which comes
    // from the cloud text. Both it and the coverage are read even when clouds are switched off.
    p.cloudMaterial = detail::FloatOf(root, "CloudMaterial");
    p.cloudCoverage = detail::FloatOf(root, "CloudCoverage");
  }
}

// Copies the values as they stand, without looking at cloudsEnabled, so a project's cloud coverage
// passes through even with an empty cloud text.
NoiseBodyDescription PlanetEditorParams::BodyDescription() const {
  NoiseBodyDescription body;
  body.liquidMaterial = liquidMaterial;
  body.liquidCoverage = liquidCoverage;
  body.iceCoverage = iceCoverage;
  body.cloudCoverage = cloudCoverage;
  // The cast drops any fraction; the classes Read assigns, 0 to 3, convert exactly. With the
  // atmosphere off, the class can still be left from an earlier read, so hasAtmosphere is what
  // tells whether there is one.
  body.atmosphereClass = static_cast<uint32_t>(atmosphereClass);
  body.hasAtmosphere = atmosphereEnabled;
  return body;
}

// Constructor and destructor are defined here because the header only forward-declares
// NoiseGraphTextureGenerator, and destroying the unique_ptr vector needs the complete type.
NoiseGeneratorLibrary::NoiseGeneratorLibrary() = default;
NoiseGeneratorLibrary::~NoiseGeneratorLibrary() = default;

// Reuses the generator of that name if there is one, so pointers handed out earlier stay valid
// while its graph changes. A non-null result means that the generator exists, not that the
// document was read successfully.
NoiseGraphTextureGenerator* NoiseGeneratorLibrary::Load(const oStringA& name, const char* document,
                                                        IGraphicsManager* context, const PlanetEditorParams& params) {
  NoiseGraphTextureGenerator* generator = Find(name);
  if (generator == nullptr) {
    // The nothrow form turns a failed allocation into a null pointer, which the next line reports
    // as null.
    auto made = std::unique_ptr<NoiseGraphTextureGenerator>(new (std::nothrow) NoiseGraphTextureGenerator(0));
    if (made == nullptr) return nullptr;
    generator = made.get();
    // The map gets a plain pointer while made still owns the object. If the insertion yields no
    // node, the early return destroys the generator; otherwise ownership moves to owned_, which
    // keeps the map's pointer valid.
    if (generators_.Insert(name, generator).node == nullptr) return nullptr;
    owned_.push_back(std::move(made));
  }
  // Built afresh on each call, for new and reused generators alike, so changed params are passed
  // on when Load is called again. A null document goes in with length 0.
  const NoiseBodyDescription body = params.BodyDescription();
  LoadNoiseGenerator(*generator, document, document != nullptr ? std::strlen(document) : 0, &body);
  generator->SetGraphicsManager(context);
  return generator;
}

void NoiseGeneratorLibrary::ReleaseGpuResources() {
  // Walks the owning vector, so each generator is visited once, and both containers are left
  // unchanged.
  for (const auto& generator : owned_) generator->ReleaseGpuResources();
}

// Gives null for an unknown name. The library keeps ownership of the result, and since it never
// removes an entry, the pointer holds until the library is destroyed.
NoiseGraphTextureGenerator* NoiseGeneratorLibrary::Find(const oStringA& name) const {
  const auto* node = generators_.Find(name);
  return node != nullptr ? node->value : nullptr;
}
