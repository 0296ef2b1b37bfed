#include "game/graphics/text_mesh_service_component.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/shader_globals.h"

TextMeshServiceComponent::TextMeshServiceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (data != nullptr) data_ = *static_cast<const TextMeshServiceData*>(data);
}

TextMeshServiceComponent::~TextMeshServiceComponent() { node_.reset(); }

void TextMeshServiceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITextMeshBuilder>(registry, this, clearing);
}

bool TextMeshServiceComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (node_ != nullptr) return true;
  IGraphicsManager* graphics = LookupInterface<IGraphicsManager>();
  if (graphics == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
  }
  if (!Initialise(graphics)) return reporter.AddReasonText("Waiting for the fragment render manager");
  return true;
}

void TextMeshServiceComponent::OnDeactivated() { Shutdown(); }

bool TextMeshServiceComponent::Initialise(IGraphicsManager* graphics) {
  oFragmentRenderManager* manager = graphics != nullptr ? graphics->GetFragmentRenderManager() : nullptr;
  if (manager == nullptr) return false;
  TextMeshBuilderDescription description;
  description.renderer = manager;
  description.fonts = data_.fonts;
  description.fontCount = data_.fontCount;
  description.glyphCapacity = data_.glyphCapacity;
  description.kerning = data_.kerning;
  builder_.Init(description);
  o3dxEffect* effect = manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
  node_ = std::make_unique<TextMeshNode>(builder_.GlyphIndexBuffer(), builder_.CubeVertexBuffer(),
                                         builder_.CubeIndexBuffer(), effect, graphics->GetLightingEnvironment(0));
  return true;
}

void TextMeshServiceComponent::Shutdown() {
  node_.reset();
  builder_.ReleaseBuffers();
}
