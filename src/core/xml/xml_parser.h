// XmlParser: turns Expat's events into an XmlDocument's tree.
//
// Per parse it creates an Expat parser (no encoding name, no namespaces) and
// passes the whole text as the final piece. Names and values are interned in
// two tables that live as long as the parser, so repeated names and short
// values share one string buffer. Element text is gathered in one text buffer
// per parser under the whitespace state machine of the chosen mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class XmlDocument;
class XmlElement;
enum class XmlWhitespace : int32_t;
struct XML_ParserStruct;

// Exact-match interning of byte strings. The strings lie in one array in
// the order they were added; an open-addressing index (linear probing,
// power-of-two size, at most half full) of {hash, entry} slots finds them.
// The stored hash settles most comparisons and growing without touching the
// strings, the index stays small in the cache, and no per-entry node is
// allocated. A lookup is one probe sequence: it ends at the match or at the
// free slot the new string's entry goes into.
class XmlInternTable {
 public:
  // Entries held before the first growth.
  static constexpr uint32_t kInitialEntries = 1024;

  XmlInternTable() = default;
  ~XmlInternTable();
  XmlInternTable(const XmlInternTable&) = delete;
  XmlInternTable& operator=(const XmlInternTable&) = delete;

  // The stored string equal to the bytes (`hash` is HashBytes of them), added
  // when absent, for the caller to share by copying it before the next call.
  // Null for an empty text and when memory runs out (the caller then makes a
  // string of its own).
  const oStringA* FindOrAdd(const char* bytes, uint32_t length, uint32_t hash);
  // Starts loading the slot where a lookup of that hash begins.
  void Prefetch(uint32_t hash) const {
    if (slots_ != nullptr) __builtin_prefetch(&slots_[hash & (slotCount_ - 1)]);
  }
  static uint32_t HashBytes(const char* bytes, uint32_t length);
  // Byte equality of two texts of `length` bytes, reading none beyond them.
  static bool SameBytes(const char* a, const char* b, uint32_t length);
  uint32_t Count() const { return strings_.Count(); }
  uint32_t SlotCount() const { return slotCount_; }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t entry;  // 1 + index into strings_; 0 marks a free slot
  };
  bool Grow();

  oArray<oStringA> strings_;
  Slot* slots_ = nullptr;
  uint32_t slotCount_ = 0;
};

// One open element while parsing.
struct XmlParseFrame {
  XmlElement* element;
  int32_t state;     // whitespace state 0..7
  size_t textStart;  // offsets into the parser's text buffer
  size_t textEnd;
};

class XmlParser {
 public:
  static constexpr uint32_t kFrameReserve = 32;
  static constexpr uint32_t kTextBufferGranule = 4096;
  // Texts up to this length are interned in the value table.
  static constexpr uint32_t kInternedTextLength = 24;

  explicit XmlParser(XmlDocument* document);
  virtual ~XmlParser();
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Ends any parse under way and starts a new one in the mode.
  virtual void Begin(XmlWhitespace mode);
  // Parses bytes; on failure the error text (when given) is replaced by
  // "parsing XML, line N: " and Expat's message, and false is returned.
  virtual bool Parse(const char* bytes, size_t length, oStringA* error, bool final);
  // Frees the Expat parser and empties the frame stack.
  virtual void End();
  virtual bool IsActive() const { return expat_ != nullptr; }

  const XmlInternTable& NameTable() const { return names_; }
  const XmlInternTable& ValueTable() const { return values_; }
  size_t TextBufferCapacity() const { return textCapacity_; }

 private:
  static void OnStartElement(void* user, const char* name, const char** attributes);
  static void OnEndElement(void* user, const char* name);
  static void OnCharacterData(void* user, const char* bytes, int length);
  static void OnCdataStart(void* user);
  static void OnCdataEnd(void* user);

  void StartElement(const char* name, const char** attributes);
  // Sets `out` (a null string) to the table's shared copy of the bytes, or
  // to a string of its own when the table has none to give.
  static void InternInto(XmlInternTable& table, oStringA& out, const char* bytes, uint32_t length, uint32_t hash);
  void EndElement();
  void CharacterData(const char* bytes, size_t length);
  // Grows the text buffer to hold `need` bytes (plus one spare).
  bool EnsureText(size_t need);
  void Abort();

  XmlInternTable names_;
  XmlInternTable values_;
  XmlDocument* document_;
  XML_ParserStruct* expat_ = nullptr;
  oArray<XmlParseFrame> frames_;
  bool inCdata_ = false;
  bool aborted_ = false;
  char* text_ = nullptr;
  size_t textCapacity_ = 0;
  int32_t initialState_ = 0;
};
