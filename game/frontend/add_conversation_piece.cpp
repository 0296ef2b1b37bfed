/*
 * Builds conversation pieces from a named fragment in an item's data, and publishes them while the
 * activity runs. The constructor finds the item and subscribes Build to the frame update; Build
 * waits for the data, checks the fragment and makes a piece for each response and option that has
 * a text. The activity is ready only after that, so Start finds the pieces complete and Stop
 * withdraws them. A failure is kept as text, which ends the building and is reported as the reason
 * for not starting.
 */
#include "game/frontend/add_conversation_piece.h"

#include <cinttypes>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_translator.h"
#include "game/frontend/conversation_text_resolver.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

namespace add_conversation_piece_data {

// One name and value pair of the activity's data.
struct PairWords {
  uint32_t name;
  uint32_t value;
};
// Tables in the activity's data are read directly as arrays of this struct, so its size must stay
// at two 32-bit words.
static_assert(sizeof(PairWords) == 8);

// The word offsets of the data's fields, as parameters.
enum : uint32_t {
  // These count from 0 and are passed to Param() as they are.
  kItemName = 0,
  kFragmentName = 1,
  kExpressionPairs = 2,
  kTranslationPairs = 3,
  kExpressionCount = 4,
  kTranslationCount = 5,
};

// A 16-bit text of the activity's data whose terminator lies inside it;
// false for a slot 0 or one that runs out.
bool WideDataText(const Activity& activity, uint32_t slot, oStringW* out) {
  if (slot == 0) return false;
  std::u16string text;
  // The 64-bit counter cannot wrap: a unit at 0xFFFFFFFE is still read, then the counter reaches
  // 0x100000000 and the loop ends. Each unit is looked up before it is read, so a text that leaves
  // the data is refused.
  for (uint64_t at = slot; at + 2 <= 0x100000000ull; at += 2) {
    const void* unit = activity.DataRecord(static_cast<uint32_t>(at), 2, 2);
    if (unit == nullptr) return false;
    const char16_t c = *static_cast<const char16_t*>(unit);
    if (c == 0) {
      *out = oStringW();
      if (!text.empty() && out->SetLength(static_cast<uint32_t>(text.size()))) {
        for (size_t i = 0; i < text.size(); ++i) out->Data()[i] = text[i];
      }
      // An empty text with its terminator is a success, unlike a missing one.
      return true;
    }
    text.push_back(c);
  }
  return false;
}

// While this is null, Build uses the UI kit's translator.
UITranslator* gPieceTranslator = nullptr;

}  // namespace add_conversation_piece_data

const UpdatePass<AddConversationPiece, &AddConversationPiece::updateSlot_, float, &AddConversationPiece::Build>
    AddConversationPiece::kPass;

void AddConversationPiece::SetPieceTranslator(UITranslator* translator) {
  add_conversation_piece_data::gPieceTranslator = translator;
}

AddConversationPiece::AddConversationPiece(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      registryRef_(InterfaceIdFor<IConversationPieceRegistry>()),
      resolverRef_(InterfaceIdFor<IConversationTextResolver>()),
      selfRef_(InterfaceIdFor<IGameObjectSelf>()) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  if (owner != nullptr) itemDatabase_ = owner->LookupInterface<IItemDatabase>();
  if (object != nullptr) {
    // The registry is looked for through the object's parents, the other two interfaces on the
    // object itself.
    object->ResolveInParents(registryRef_);
    object->Resolve(resolverRef_);
    object->Resolve(selfRef_);
  }
  const char* itemName = DataText(Param(add_conversation_piece_data::kItemName));
  if (itemDatabase_ != nullptr && itemName != nullptr) {
    item_ = itemDatabase_->FindItem(itemName);
    // Build polls this reference and does nothing until the item's data is loaded.
    itemData_ = item_.GetDataRef();
  }
  // Subscribed here and not in Start, because Start is reached only once Build has finished.
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kPass);
}

AddConversationPiece::~AddConversationPiece() {
  // Unsubscribing comes first, so that Build cannot run on an activity being taken apart.
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kPass);
  pieces_.clear();
  itemData_.Reset();
  item_.Reset();
}

IConversationPieceRegistry* AddConversationPiece::Registry() const {
  return registryRef_.IsResolved() ? registryRef_.Get<IConversationPieceRegistry>() : nullptr;
}

bool AddConversationPiece::IsReadyToStart(ReadinessReporter& reporter) {
  // While the data is loading the answer is a plain false; a reason is added only after a failure,
  // which is final.
  if (built_) return true;
  if (!failure_.IsEmpty()) reporter.AddReasonText(failure_.Text());
  return false;
}

void AddConversationPiece::Start() {
  // The message is logged once per activity, however often it is started, and not at all when
  // there are no pieces.
  if (Registry() == nullptr && !pieces_.empty() && !saidNoRegistry_) {
    saidNoRegistry_ = true;
    ObjectLogFormat(1, "AddConversationPiece: no conversation piece registry; %u pieces are not published",
                    static_cast<uint32_t>(pieces_.size()));
  }
  for (ConversationPiece& piece : pieces_) piece.Publish();
}

void AddConversationPiece::Stop() {
  // The pieces are withdrawn but kept, so another Start can publish them again without a new
  // Build.
  for (ConversationPiece& piece : pieces_) piece.Withdraw();
}

oStringA AddConversationPiece::FragmentName() const {
  const char* name = DataText(Param(add_conversation_piece_data::kFragmentName));
  return oStringA::JoinWithColon(oStringA(name != nullptr ? name : ""), oStringA(ConversationFragmentFormat::kTag));
}

bool AddConversationPiece::Fail(const oStringA& reason) {
  failure_ = reason;
  ObjectLogFormat(1, "AddConversationPiece: %s", reason.Text());
  // Returns true so that Build can return it directly: true means that there is no more to do,
  // false that the next frame tries again.
  return true;
}

bool AddConversationPiece::Build(float) {
  if (built_ || !failure_.IsEmpty()) return true;
  if (!itemData_.IsLoaded()) return false;
  const oStringA name = FragmentName();
  ResourceObject* scope = itemData_.Unit()->DataScope();
  ConversationFragmentView fragment;
  {
    // The reference lives until the end of this block, so it is held while the pieces are made
    // from the fragment's texts.
    const ResourceRef ref(name, scope);
    if (!ref.HasData()) return Fail(oStringA::FromFormat("conversation fragment '%s' not found", name.Text()));
    const void* root = reinterpret_cast<const void*>(ref.DataAddress());
    ResourceArena* arena = ResourceArena::Get();
    ResourceOverlay* overlay = ResourceSystem::FindAddress(root);
    // The fragment must lie in a known loaded block, because the block's extent is needed for
    // reading it.
    if (arena == nullptr || overlay == nullptr || overlay->LoadInfo() == nullptr) {
      return Fail(
          oStringA::FromFormat("conversation fragment '%s' is not valid: it lies in no loaded block", name.Text()));
    }
    const uint32_t offset = arena->OffsetOf(root);
    const ResourceLoadInfo::BlockSpan span = overlay->LoadInfo()->FindBlock(offset);
    oStringA why;
    // The reader gets offsets within the arena and the span of the block that holds the fragment,
    // not raw pointers.
    if (!ReadConversationFragment(offset, {span.start, span.size}, &fragment, &why)) {
      return Fail(oStringA::FromFormat("conversation fragment '%s' is not valid: %s", name.Text(), why.Text()));
    }
    // Chosen once at build time, so a translator set later does not affect the parameters already
    // set.
    translator_ = add_conversation_piece_data::gPieceTranslator;
    if (translator_ == nullptr && UIKitSystem::Get() != nullptr) translator_ = UIKitSystem::Get()->Translator();
    // A response with a text and three options with texts gives four pieces, one "Response" and
    // three "Options". A response without a text still has its options added.
    for (const ConversationFragmentView::Response& response : fragment.responses) {
      AddPiece(response.text, fragment, response, "Response");
      for (const ConversationFragmentView::Option& option : response.options) {
        ConversationPiece* piece = AddPiece(option.text, fragment, response, "Options");
        if (piece != nullptr) {
          // Set even without a select text, as an empty string, so every option piece has the
          // parameter.
          piece->SetTranslationParameter(oStringW(u"Select"),
                                         option.select != nullptr ? oStringW(option.select) : oStringW());
        }
      }
    }
  }
  // Set last, so the activity does not become ready before every piece is made.
  built_ = true;
  return true;
}

// The order of the steps matters: the fragment's parameters go in first, then the response's, then
// "Part", and last the activity's own expressions, so each later step can replace or remove what
// an earlier one set. Returns null when there is no text and no piece was made.
ConversationPiece* AddConversationPiece::AddPiece(const char* text, const ConversationFragmentView& fragment,
                                                  const ConversationFragmentView::Response& response,
                                                  const char* kind) {
  namespace data = add_conversation_piece_data;
  if (text == nullptr || text[0] == '\0') return nullptr;
  pieces_.emplace_back(Registry(), oStringA(text));
  ConversationPiece& piece = pieces_.back();
  IConversationTextResolver* resolver =
      resolverRef_.IsResolved() ? resolverRef_.Get<IConversationTextResolver>() : nullptr;

  const auto* translations = DataTable<data::PairWords>(Param(data::kTranslationPairs), Param(data::kTranslationCount));
  for (uint32_t i = 0; translations != nullptr && i < Param(data::kTranslationCount); ++i) {
    oStringW pairName, expression;
    // A pair without a readable name is skipped, while an unreadable expression stays empty and is
    // still resolved and set.
    if (!data::WideDataText(*this, translations[i].name, &pairName)) continue;
    data::WideDataText(*this, translations[i].value, &expression);
    // Without a resolver on the object the expression goes through the shared function, with null
    // for both of its sources.
    piece.SetTranslationParameter(pairName, resolver != nullptr
                                                ? resolver->Resolve(expression)
                                                : ConversationTexts::Resolve(expression, nullptr, nullptr));
  }

  GameObjectHandle self;
  // The object's own interface is asked first, then the owner's game object. With neither, the
  // handle stays empty and its id is still written.
  if (selfRef_.IsResolved() && selfRef_.Get<IGameObjectSelf>() != nullptr) {
    selfRef_.Get<IGameObjectSelf>()->GetHandle(self);
  } else if (Owner() != nullptr && Owner()->GetGameObject() != nullptr) {
    self = Owner()->GetGameObject()->Handle();
  }
  // The id is written as decimal text, so an id of 42 becomes "42".
  piece.SetTranslationParameter(
      oStringW(u"#this"), oStringW::FromStringA(oStringA::FromFormat("%" PRIu64, static_cast<uint64_t>(self.GetId()))));

  for (const ConversationFragmentView::Pair& pair : fragment.parameters) {
    // At this level a missing value is stored as an empty text, while an empty value of the
    // response below removes the parameter. This lets a response drop what the fragment sets for
    // all.
    piece.Set(oStringA(pair.name), oStringA(pair.value != nullptr ? pair.value : ""), translator_);
  }
  for (const ConversationFragmentView::Pair& pair : response.parameters) {
    if (pair.value != nullptr && pair.value[0] != '\0') {
      piece.Set(oStringA(pair.name), oStringA(pair.value), translator_);
    } else {
      piece.RemoveParameter(oStringA(pair.name));
    }
  }
  piece.Set(oStringA("Part"), oStringA(kind), translator_);

  const auto* expressions = DataTable<data::PairWords>(Param(data::kExpressionPairs), Param(data::kExpressionCount));
  for (uint32_t i = 0; expressions != nullptr && i < Param(data::kExpressionCount); ++i) {
    const char* pairName = DataText(expressions[i].name);
    if (pairName == nullptr) continue;
    const char* expression = DataText(expressions[i].value);
    const oStringA source(expression != nullptr ? expression : "");
    // The shared function works on 16-bit text, and turning its result back keeps just the low
    // byte of each unit: 0x0041 stays 0x41, but 0x0141 becomes 0x41 too.
    const oStringA value =
        resolver != nullptr
            ? resolver->ResolveNarrow(source)
            : oStringA::FromWideLowBytes(ConversationTexts::Resolve(oStringW::FromStringA(source), nullptr, nullptr));
    // An expression with an empty result takes the parameter away, even one that the fragment or
    // the response has set.
    if (!value.IsEmpty()) {
      piece.Set(oStringA(pairName), value, translator_);
    } else {
      piece.RemoveParameter(oStringA(pairName));
    }
  }
  // Build uses this pointer before it adds the next piece, so it does not depend on pieces_
  // leaving its elements in place as it grows.
  return &piece;
}
