// AddConversationPiece (activity, class key 0x4A5AF60F, a pool of 20):
// loads one conversation fragment from the data of an item and turns every
// response and every option into a ConversationPiece, published in the
// conversation piece registry of the owner's ancestors (parent first, then
// the global registry) between Start and Stop.
//
// Data (32-bit words after the factory word): the item's name (a text
// slot), the fragment's name (a text slot), the expression pairs (8-bit
// name, 8-bit expression), the translation pairs (16-bit name, 16-bit
// expression), the expression pair count, the translation pair count.
//
// Build runs in the frame-update hub until the item's data is loaded, then
// finds "<fragment>:cfrag" in the data's resource scope, checks it whole
// and makes the pieces: a response's piece from its text, an option's from
// its text with "Select" its select value; each with the resolved
// translation pairs, "#this" the owner's object id, the fragment's
// parameters, the response's (an empty value removes the name), "Part"
// ("Response" or "Options") and the resolved expression pairs (an empty
// result removes the name). Texts that are empty make no piece. The
// pieces copy every text they keep.
//
// IsReadyToStart answers whether the pieces are built. A fragment the
// item's data does not hold, or one that fails its checks, leaves the
// activity not ready with the reason "conversation fragment
// '<name>:cfrag' not found" (or "... is not valid: <why>"), logged once.
// Without a registry the pieces are built but not published, logged once.
// Activity data that leaves the activity's data is read as absent.
//
// Game thread (Build may run as a job of the frame-update pass).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "game/frontend/conversation_fragment.h"
#include "game/frontend/conversation_pieces.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/service_registry.h"

class IItemDatabase;
class UITranslator;

class AddConversationPiece final : public Activity {
 public:
  static constexpr const char* kClassName = "AddConversationPiece";
  static constexpr uint32_t kClassKey = 0x4A5AF60Fu;
  static constexpr uint32_t kPoolElements = 20;

  AddConversationPiece(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AddConversationPiece() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override { return false; }
  float GetFloat() const override { return 0.0f; }
  int32_t GetInt() const override { return 0; }
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter&) override { return true; }

  // The per-frame build: true once done (or once it cannot be done).
  bool Build(float seconds);

  bool IsBuilt() const { return built_; }
  const std::vector<ConversationPiece>& Pieces() const { return pieces_; }
  const ItemHandle& Item() const { return item_; }
  IConversationPieceRegistry* Registry() const;

  // The translator the pieces' values are rendered with; null (the
  // default) is the running UI's, and raw texts when the UI is not up.
  static void SetPieceTranslator(UITranslator* translator);

 private:
  // A piece for a non-empty text (null for an empty one).
  ConversationPiece* AddPiece(const char* text, const ConversationFragmentView& fragment,
                              const ConversationFragmentView::Response& response, const char* kind);
  oStringA FragmentName() const;
  // Logs the failure once and keeps it as the readiness reason.
  bool Fail(const oStringA& reason);

  SubscriberSlot updateSlot_;
  IItemDatabase* itemDatabase_ = nullptr;
  ServiceRef registryRef_;
  ServiceRef resolverRef_;
  ServiceRef selfRef_;
  ItemHandle item_;
  ItemDataRef itemData_;
  bool built_ = false;
  std::vector<ConversationPiece> pieces_;
  // Set when the fragment could not be had; the reason readiness reports.
  oStringA failure_;
  UITranslator* translator_ = nullptr;
  bool saidNoRegistry_ = false;

  static const UpdatePass<AddConversationPiece, &AddConversationPiece::updateSlot_, float, &AddConversationPiece::Build>
      kPass;
};
