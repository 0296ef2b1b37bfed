// Conversation pieces and their registry. A ConversationPiece is one
// response or option text of a conversation fragment with named parameters
// whose values are kept raw and rendered (through the UI translator, with
// the piece's '#' translation parameters). While published, a piece is
// entered in its registry under every (name, rendered value) it holds;
// setting or removing a parameter of a published piece keeps the registry
// in step.
//
// The registry indexes pieces by parameter name and rendered value (the
// value "*" is an ordinary key that queries read as a wildcard) and
// answers the published pieces that match a set of conditions: a piece
// matches when its parameter names are exactly the conditions' names and
// every value agrees ignoring case, unless either side is "*". The query
// gathers candidates from the condition with the fewest indexed pieces
// (ties: the earlier condition), looked up exactly, and then tests each.
// The registry does not own the pieces.
//
// Copying a piece makes an unpublished copy of its text and maps that is
// published (under its own address) when the original is; destroying a
// piece withdraws it. A growing array of pieces therefore moves published
// pieces to their new addresses in the registry.
//
// Game thread; the registry takes no lock (its callers start and stop the
// activities that publish one at a time).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "src/core/text/string.h"

class ConversationPiece;
class UITranslator;

class IConversationPieceRegistry {
 public:
  static constexpr const char* kInterfaceName = "IConversationPieceRegistry";
  using PieceSet = std::unordered_set<const ConversationPiece*>;
  // Name and value pairs in the order the query goes through them.
  using Conditions = std::vector<std::pair<oStringA, oStringA>>;

  // Replaces *result with the published pieces that match the conditions;
  // no conditions give no pieces.
  virtual void Query(PieceSet* result, const Conditions& conditions) const = 0;
  // Enters the piece under (name, value); a piece there already stays once.
  virtual void Add(const oStringA& name, const oStringA& value, const ConversationPiece* piece) = 0;
  // Takes the piece out of (name, value); nothing when it is not there.
  virtual void Remove(const oStringA& name, const oStringA& value, const ConversationPiece* piece) = 0;

 protected:
  ~IConversationPieceRegistry() = default;
};

class ConversationPiece {
 public:
  struct Value {
    oStringA raw;
    oStringA rendered;
  };
  // Names compared exactly.
  using Parameters = std::map<std::string, Value>;
  using TranslationParameters = std::map<std::u16string, oStringW>;

  // registry may be null: the piece is then never entered anywhere.
  ConversationPiece(IConversationPieceRegistry* registry, const oStringA& text) : registry_(registry), text_(text) {}
  ConversationPiece(const ConversationPiece& other);
  ConversationPiece& operator=(const ConversationPiece&) = delete;
  ~ConversationPiece() { Withdraw(); }

  // Stores the raw value and its rendering (translator null: the raw text
  // as it is), keeping the registry in step while published.
  void Set(const oStringA& name, const oStringA& raw, UITranslator* translator);
  void RemoveParameter(const oStringA& name);
  // The raw value widened, translated with the '#' translation parameters
  // ("#name=value", after one empty entry) and narrowed to low bytes; the
  // translator's output is taken whether or not it succeeded.
  oStringA Render(const oStringA& raw, UITranslator* translator) const;
  void SetTranslationParameter(const oStringW& name, const oStringW& value);

  // Enters every parameter (nothing when published already or without a
  // registry) / takes every one out (nothing when not published).
  void Publish();
  void Withdraw();

  bool IsPublished() const { return published_; }
  IConversationPieceRegistry* Registry() const { return registry_; }
  const oStringA& Text() const { return text_; }
  const Parameters& GetParameters() const { return parameters_; }
  const TranslationParameters& GetTranslationParameters() const { return translationParameters_; }
  // The rendered value of a parameter, null when the piece has none.
  const oStringA* Rendered(const char* name) const;

 private:
  IConversationPieceRegistry* registry_;
  bool published_ = false;
  oStringA text_;
  Parameters parameters_;
  TranslationParameters translationParameters_;
};

// The registry's index and query, apart from the component that offers
// them on an object.
class ConversationPieceIndex : public IConversationPieceRegistry {
 public:
  ConversationPieceIndex() = default;
  ConversationPieceIndex(const ConversationPieceIndex&) = delete;
  ConversationPieceIndex& operator=(const ConversationPieceIndex&) = delete;
  virtual ~ConversationPieceIndex() = default;
  void Query(PieceSet* result, const Conditions& conditions) const override;
  void Add(const oStringA& name, const oStringA& value, const ConversationPiece* piece) override;
  void Remove(const oStringA& name, const oStringA& value, const ConversationPiece* piece) override;

  // Pieces indexed under a name: all of its values for "*", else the
  // value's and the "*" value's.
  size_t CountCandidates(const oStringA& name, const oStringA& value) const;
  // Names indexed, and the pieces under (name, value).
  size_t NameCount() const { return index_.size(); }
  size_t PiecesUnder(const oStringA& name, const oStringA& value) const;
  static bool Matches(const ConversationPiece& piece, const Conditions& conditions);

 private:
  using Values = std::unordered_map<std::string, PieceSet>;
  std::unordered_map<std::string, Values> index_;
};

// The registry component (class key 0x5CD2431B, a pool of 1): offers the
// index on its object as IConversationPieceRegistry; ready at once.
class ConversationPieceRegistry final : public ComponentBase, public ConversationPieceIndex {
 public:
  static constexpr const char* kClassName = "ConversationPieceRegistry";
  static constexpr uint32_t kClassKey = 0x5CD2431Bu;
  static constexpr uint32_t kPoolElements = 1;

  ConversationPieceRegistry(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
};
