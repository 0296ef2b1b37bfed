/*
 * Decodes the component's packed record into font and kerning tables, then sets up the text mesh
 * builder and its node from them. Decoding happens on attach, while the building waits in
 * ReadinessPhase1 until the graphics manager has a fragment render manager. The node is made from
 * the builder's buffers, so the builder is initialised first and its buffers are released last.
 * Deactivation and the loss of the device both go through Shutdown; the decoded data survives it.
 */
#include "game/graphics/text_mesh_service_component.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/shader_globals.h"
#include "engine/startup_resources/rendering_service.h"
#include "src/core/memory/resource_arena.h"

namespace {

// The records of a table when they all lie in the arena.
template <class T>
const T* TableInArena(const ResourceArena& arena, Ptr32<const T> slot, uint32_t count) {
  const T* first = slot.Get();
  if (first == nullptr || count == 0) return nullptr;
  // The count is widened before multiplying: 0x20000000 records of 8 bytes would wrap to 0 in 32
  // bits and pass as an empty range. A table that lies partly outside the arena is dropped whole.
  return arena.Contains(first, uint64_t{count} * sizeof(T)) ? first : nullptr;
}

const char* TextOf(const ResourceArena& arena, Ptr32<const char> slot) {
  return arena.TextAt(slot.Offset(), TextMeshServiceData::kMaxTextBytes);
}

}  // namespace

void TextMeshServiceData::Decode(const TextMeshServiceRecord& record) {
  *this = TextMeshServiceData();
  // Read straight from the record, so the capacity is kept even when there is no arena to resolve
  // the tables.
  glyphCapacity = record.glyphCapacity;
  const ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return;
  if (const TextMeshFontRecord* table = TableInArena(*arena, record.fonts, record.fontCount)) {
    for (uint32_t i = 0; i < record.fontCount; ++i) {
      fonts.push_back(
          StringTriple{TextOf(*arena, table[i].name), TextOf(*arena, table[i].first), TextOf(*arena, table[i].second)});
    }
  }
  // A single description is checked as a table of one record. Without it the fonts decoded above
  // still stand and hasKerning stays false.
  const KerningRecord* description = TableInArena(*arena, record.kerning, 1);
  if (description == nullptr) return;
  hasKerning = true;
  if (const KerningPairRecord* table = TableInArena(*arena, description->pairs, description->pairCount)) {
    for (uint32_t i = 0; i < description->pairCount; ++i) {
      pairs.push_back(KerningPair{TextOf(*arena, table[i].text), table[i].value, table[i].flaggedValue});
    }
  }
  if (const KerningCharacterRecord* table =
          TableInArena(*arena, description->characters, description->characterCount)) {
    for (uint32_t i = 0; i < description->characterCount; ++i) {
      characters.push_back(KerningCharacter{TextOf(*arena, table[i].text), table[i].value});
    }
  }
  kerning.offset = description->offset;
  // Taken only after both vectors are full, since a push_back may move their storage. The vectors
  // must not grow after this.
  kerning.pairs = pairs.data();
  kerning.pairCount = static_cast<uint32_t>(pairs.size());
  kerning.characters = characters.data();
  kerning.characterCount = static_cast<uint32_t>(characters.size());
}

TextMeshServiceComponent::TextMeshServiceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void TextMeshServiceComponent::OnAttached() {
  // Reset before the size check, so that missing or short data leaves the defaults and not the
  // tables of an earlier attach.
  data_ = TextMeshServiceData();
  if (Data() == nullptr || DataBytes() < sizeof(TextMeshServiceRecord)) return;
  data_.Decode(*static_cast<const TextMeshServiceRecord*>(Data()));
}

// The node goes before any member is destroyed, so the builder whose buffers it was given outlasts
// it whatever the member order.
TextMeshServiceComponent::~TextMeshServiceComponent() { node_.reset(); }

void TextMeshServiceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITextMeshBuilder>(registry, this, clearing);
}

bool TextMeshServiceComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // The node marks the work as done; later polls return here.
  if (node_ != nullptr) return true;
  IGraphicsManager* graphics = LookupInterface<IGraphicsManager>();
  if (graphics == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
  }
  if (Initialise(graphics)) return true;
  // Headless the graphics manager is ready without a device: the feature
  // stays inert (no node, nothing built).
  const IRenderingService* rendering = LookupInterface<IRenderingService>();
  // A null device counts as headless only once the service is ready; before that the device may
  // simply not exist yet.
  if (rendering != nullptr && rendering->IsReady() && rendering->GetDevice() == nullptr) return true;
  return reporter.AddReasonText("Waiting for the fragment render manager");
}

void TextMeshServiceComponent::OnDeactivated() { Shutdown(); }

bool TextMeshServiceComponent::Initialise(IGraphicsManager* graphics) {
  oFragmentRenderManager* manager = graphics != nullptr ? graphics->GetFragmentRenderManager() : nullptr;
  if (manager == nullptr) return false;
  TextMeshBuilderDescription description;
  description.renderer = manager;
  // The tables are lent from data_, a member, so they outlive this local description.
  description.fonts = data_.fonts.data();
  description.fontCount = static_cast<uint32_t>(data_.fonts.size());
  description.glyphCapacity = data_.glyphCapacity;
  // Null tells the builder there is no kerning description, which differs from one with empty
  // tables.
  description.kerning = data_.hasKerning ? &data_.kerning : nullptr;
  builder_.Init(description);
  o3dxEffect* effect = manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
  node_ = std::make_unique<TextMeshNode>(manager, builder_.GlyphIndexBuffer(), builder_.CubeVertexBuffer(),
                                         builder_.CubeIndexBuffer(), effect, graphics->GetLightingEnvironment(0));
  // Registers once only, and a missing pipeline does not fail the initialisation.
  if (pipeline_ == nullptr && GetOwner() != nullptr) {
    pipeline_ = LookupInterface<IRenderPipelineService>();
    if (pipeline_ != nullptr) pipeline_->AddDeviceObjectHolder(this);
  }
  return true;
}

void TextMeshServiceComponent::Shutdown() {
  if (pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  pipeline_ = nullptr;
  node_.reset();
  builder_.ReleaseBuffers();
}

void TextMeshServiceComponent::ReleaseDeviceObjects() {
  pipeline_ = nullptr;  // the pipeline forgets its holders as it tells them
  // With pipeline_ already null, Shutdown skips the removal and leaves the pipeline's holder list
  // alone during its own notification.
  Shutdown();
  TextMeshBuilderDescription inert;
  // The builder is set up again with an empty description. As node_ is now null and data_ is kept,
  // a later readiness poll can run Initialise afresh.
  builder_.Init(inert);
}
