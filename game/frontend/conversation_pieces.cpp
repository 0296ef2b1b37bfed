/*
 * Keeps conversation pieces findable by their rendered parameter values. A piece holds each
 * parameter raw and rendered; while it is published, a change goes to the registry as a removal
 * under the old rendered value and then an entry under the new one. The index is a two-level map
 * from name to value to a set of piece pointers, and a query gathers candidates through one
 * condition before it tests them against all of them. The sets hold bare pointers, so a published
 * piece has to be withdrawn before it goes away, and its registry has to outlive that withdrawal.
 */
#include "game/frontend/conversation_pieces.h"

#include "engine/ui/ui_translator.h"

namespace conversation_piece_keys {

// Built from pointer and length, so a NUL inside the text stays part of the key. Case is kept too:
// index lookups are case-sensitive, while Matches compares values ignoring case.
std::string KeyOf(const oStringA& text) { return std::string(text.Text(), static_cast<size_t>(text.Length())); }
std::u16string WideKeyOf(const oStringW& text) {
  return std::u16string(text.Text(), static_cast<size_t>(text.Length()));
}
// Only the one-character text counts: "a*" and "**" are ordinary values.
bool IsWildcard(const char* text, size_t length) { return length == 1 && text[0] == '*'; }

}  // namespace conversation_piece_keys

// --- the piece ---------------------------------------------------------------------------

ConversationPiece::ConversationPiece(const ConversationPiece& other)
    : registry_(other.registry_),
      text_(other.text_),
      parameters_(other.parameters_),
      translationParameters_(other.translationParameters_) {
  // published_ is still false here through its member initializer. Copying the flag in the list
  // above would make Publish return at once and leave the copy out of the registry.
  if (other.published_) Publish();
}

// The pointer leads into the parameter map. It stays valid until that parameter is removed or the
// piece is destroyed, but a later Set changes the text behind it.
const oStringA* ConversationPiece::Rendered(const char* name) const {
  const auto found = parameters_.find(name);
  return found == parameters_.end() ? nullptr : &found->second.rendered;
}

oStringA ConversationPiece::Render(const oStringA& raw, UITranslator* translator) const {
  if (translator == nullptr) return raw;
  std::vector<oStringW> list;
  list.reserve(translationParameters_.size() + 1);
  list.push_back(oStringW());
  for (const auto& [name, value] : translationParameters_) {
    // Names without a leading '#' are stored but not handed to the translator. The '#' stays in
    // the entry: name "#count" with value "3" gives "#count=3".
    if (name.empty() || name[0] != u'#') continue;
    oStringW entry = oStringW::FromCharsMax(name.data(), static_cast<uint32_t>(name.size()));
    entry.AppendCString(u"=");
    entry.Append(value);
    list.push_back(entry);
  }
  oStringW out;
  translator->TranslateText(oStringW::FromStringA(raw), &out, list);
  // Only the low byte of each code unit survives: 0x0141 comes back as 0x41, the letter 'A'.
  return oStringA::FromWideLowBytes(out);
}

// Only stores the value. Parameters rendered earlier keep their text and their index entry, so
// translation parameters have to be in place before the Set that needs them.
void ConversationPiece::SetTranslationParameter(const oStringW& name, const oStringW& value) {
  translationParameters_[conversation_piece_keys::WideKeyOf(name)] = value;
}

void ConversationPiece::Set(const oStringA& name, const oStringA& raw, UITranslator* translator) {
  const std::string key = conversation_piece_keys::KeyOf(name);
  auto found = parameters_.find(key);
  // The index is keyed by the rendered value, so the old entry has to go before rendered is
  // overwritten; afterwards its key would be lost and the stale entry would stay.
  if (published_ && found != parameters_.end()) registry_->Remove(name, found->second.rendered, this);
  if (found == parameters_.end()) found = parameters_.emplace(key, Value()).first;
  found->second.raw = raw;
  found->second.rendered = Render(raw, translator);
  if (published_) registry_->Add(name, found->second.rendered, this);
}

void ConversationPiece::RemoveParameter(const oStringA& name) {
  const auto found = parameters_.find(conversation_piece_keys::KeyOf(name));
  if (found == parameters_.end()) return;
  // Runs before the erase because the key is read from the element being erased.
  if (published_) registry_->Remove(name, found->second.rendered, this);
  parameters_.erase(found);
}

void ConversationPiece::Publish() {
  // Without a registry published_ stays false. The other methods rely on this: they use registry_
  // unchecked once published_ is set.
  if (published_ || registry_ == nullptr) return;
  published_ = true;
  for (const auto& [name, value] : parameters_) {
    registry_->Add(oStringA::FromCharsMax(name.data(), static_cast<uint32_t>(name.size())), value.rendered, this);
  }
}

// Finds its entries because Set keeps each stored rendering equal to the one last entered. The
// destructor calls this too, so a second call has to do nothing.
void ConversationPiece::Withdraw() {
  if (!published_) return;
  published_ = false;
  for (const auto& [name, value] : parameters_) {
    registry_->Remove(oStringA::FromCharsMax(name.data(), static_cast<uint32_t>(name.size())), value.rendered, this);
  }
}

// --- the index ---------------------------------------------------------------------------

void ConversationPieceIndex::Add(const oStringA& name, const oStringA& value, const ConversationPiece* piece) {
  // Both map levels are created on first use.
  index_[conversation_piece_keys::KeyOf(name)][conversation_piece_keys::KeyOf(value)].insert(piece);
}

void ConversationPieceIndex::Remove(const oStringA& name, const oStringA& value, const ConversationPiece* piece) {
  const auto values = index_.find(conversation_piece_keys::KeyOf(name));
  if (values == index_.end()) return;
  const auto pieces = values->second.find(conversation_piece_keys::KeyOf(value));
  if (pieces == values->second.end()) return;
  pieces->second.erase(piece);
  // Emptied sets, and then emptied names, are dropped, so NameCount counts just the names that
  // still have pieces.
  if (!pieces->second.empty()) return;
  values->second.erase(pieces);
  if (values->second.empty()) index_.erase(values);
}

size_t ConversationPieceIndex::PiecesUnder(const oStringA& name, const oStringA& value) const {
  const auto values = index_.find(conversation_piece_keys::KeyOf(name));
  if (values == index_.end()) return 0;
  const auto pieces = values->second.find(conversation_piece_keys::KeyOf(value));
  return pieces == values->second.end() ? 0 : pieces->second.size();
}

// A piece has one value per name, so the sets under a name do not overlap and their sizes can be
// added. With 3 pieces under "red", 2 under "blue" and 1 under "*", the value "red" counts 3 + 1 =
// 4 and "*" counts 6.
size_t ConversationPieceIndex::CountCandidates(const oStringA& name, const oStringA& value) const {
  const auto values = index_.find(conversation_piece_keys::KeyOf(name));
  if (values == index_.end()) return 0;
  if (conversation_piece_keys::IsWildcard(value.Text(), static_cast<size_t>(value.Length()))) {
    size_t sum = 0;
    for (const auto& [text, pieces] : values->second) sum += pieces.size();
    return sum;
  }
  return PiecesUnder(name, value) + PiecesUnder(name, oStringA("*"));
}

bool ConversationPieceIndex::Matches(const ConversationPiece& piece, const Conditions& conditions) {
  const ConversationPiece::Parameters& parameters = piece.GetParameters();
  for (const auto& [name, value] : conditions) {
    const auto found = parameters.find(conversation_piece_keys::KeyOf(name));
    if (found == parameters.end()) return false;
    const oStringA& rendered = found->second.rendered;
    const bool wildcard =
        conversation_piece_keys::IsWildcard(rendered.Text(), static_cast<size_t>(rendered.Length())) ||
        conversation_piece_keys::IsWildcard(value.Text(), static_cast<size_t>(value.Length()));
    if (!wildcard && !oStringA::EqualsNoCase(rendered, value)) return false;
  }
  // The second pass refuses pieces with a parameter that no condition names. Comparing the two
  // sizes would not do, since conditions may repeat a name.
  for (const auto& [name, value] : parameters) {
    bool named = false;
    for (const auto& condition : conditions) {
      named = named || conversation_piece_keys::KeyOf(condition.first) == name;
    }
    if (!named) return false;
  }
  return true;
}

void ConversationPieceIndex::Query(PieceSet* result, const Conditions& conditions) const {
  result->clear();
  if (conditions.empty()) return;
  size_t chosen = 0;
  size_t fewest = CountCandidates(conditions[0].first, conditions[0].second);
  for (size_t i = 1; i < conditions.size(); ++i) {
    const size_t count = CountCandidates(conditions[i].first, conditions[i].second);
    if (count < fewest) {
      fewest = count;
      chosen = i;
    }
  }
  // One condition without candidates ends the query with an empty result. It also means the chosen
  // name is in the index, which at() below needs in order not to throw.
  if (fewest == 0) return;
  const oStringA& name = conditions[chosen].first;
  const oStringA& value = conditions[chosen].second;
  const Values& values = index_.at(conversation_piece_keys::KeyOf(name));
  if (conversation_piece_keys::IsWildcard(value.Text(), static_cast<size_t>(value.Length()))) {
    for (const auto& [text, pieces] : values) result->insert(pieces.begin(), pieces.end());
  } else {
    for (const std::string& key : {conversation_piece_keys::KeyOf(value), std::string("*")}) {
      const auto pieces = values.find(key);
      if (pieces != values.end()) result->insert(pieces->second.begin(), pieces->second.end());
    }
  }
  // erase returns the following iterator, so the loop can drop elements while it walks the set.
  // Each candidate is dereferenced here and has to be alive.
  for (auto it = result->begin(); it != result->end();) {
    it = Matches(**it, conditions) ? std::next(it) : result->erase(it);
  }
}

// --- the component -----------------------------------------------------------------------

void ConversationPieceRegistry::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IConversationPieceRegistry>(registry, this, clearing);
}
