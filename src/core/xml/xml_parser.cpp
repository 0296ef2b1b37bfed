#include "src/core/xml/xml_parser.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "src/core/memory/allocator.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_node_pool.h"

// --- XmlInternTable -------------------------------------------------------------

bool XmlInternTable::SameBytes(const char* a, const char* b, uint32_t length) {
  // Names and values are mostly short: up to 16 bytes they are compared as
  // two overlapping words from each end (never reading outside either text).
  if (length >= 8) {
    if (length > 16) return std::memcmp(a, b, length) == 0;
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + length - 8, 8);
    std::memcpy(&b1, b + length - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (length >= 4) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + length - 4, 4);
    std::memcpy(&b1, b + length - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

XmlInternTable::~XmlInternTable() {
  // The strings go in the order they were made, which is close to the order
  // of their buffers in memory.
  strings_.Free();
  if (slots_ != nullptr) EngineHeapFree(slots_);
}

uint32_t XmlInternTable::HashBytes(const char* bytes, uint32_t length) {
  // Eight bytes at a time, then the tail, mixed with the 64-bit finaliser of
  // MurmurHash3 so that the low bits (the slot index) depend on every byte.
  // The tail is read in whole words (overlapping bytes already taken when
  // the text is long enough), never byte by byte through memory.
  const char* const end = bytes + length;
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
  uint64_t word;
  while (end - bytes > 8) {
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
    bytes += 8;
  }
  if (length >= 8) {
    std::memcpy(&word, end - 8, 8);
  } else if (length >= 4) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, end - 4, 4);
    word = low | static_cast<uint64_t>(high) << 32;
  } else if (length != 0) {
    word = static_cast<uint8_t>(bytes[0]) | static_cast<uint64_t>(static_cast<uint8_t>(bytes[length / 2])) << 8 |
           static_cast<uint64_t>(static_cast<uint8_t>(end[-1])) << 16;
  } else {
    word = 0;
  }
  hash ^= word;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash);
}

bool XmlInternTable::Grow() {
  const uint32_t newCount = slotCount_ == 0 ? 2 * kInitialEntries : 2 * slotCount_;
  if (newCount < slotCount_) return false;
  Slot* fresh = static_cast<Slot*>(EngineHeapAlloc(16, sizeof(Slot) * newCount, 0));
  if (fresh == nullptr) return false;
  std::memset(static_cast<void*>(fresh), 0, sizeof(Slot) * newCount);
  const uint32_t mask = newCount - 1;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].entry == 0) continue;
    uint32_t at = slots_[i].hash & mask;
    while (fresh[at].entry != 0) at = (at + 1) & mask;
    fresh[at] = slots_[i];
  }
  if (slots_ != nullptr) EngineHeapFree(slots_);
  slots_ = fresh;
  slotCount_ = newCount;
  return true;
}

const oStringA* XmlInternTable::FindOrAdd(const char* bytes, uint32_t length, uint32_t hash) {
  if (length == 0) return nullptr;
  const uint32_t count = strings_.Count();
  if (2 * (count + 1) > slotCount_ && !Grow() && count + 1 >= slotCount_) return nullptr;
  const uint32_t mask = slotCount_ - 1;
  uint32_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const Slot slot = slots_[at];
    if (slot.entry == 0) break;
    if (slot.hash != hash) continue;
    const oStringA& stored = strings_[slot.entry - 1];
    if (static_cast<uint32_t>(stored.Length()) == length && SameBytes(stored.Text(), bytes, length)) return &stored;
  }
  // The new string is built in its place at the end of the array (a string
  // left null by a failed copy needs no destruction).
  if (!strings_.OpenGap(count, 1)) return nullptr;
  oStringA* added = ::new (static_cast<void*>(strings_.Data() + count)) oStringA();
  if (added->AppendChars(bytes, length).IsEmpty()) return nullptr;
  strings_.AddCount(1);
  slots_[at] = Slot{hash, count + 1};
  return added;
}

// --- XmlParser ------------------------------------------------------------------

XmlParser::XmlParser(XmlDocument* document) : document_(document) { frames_.Reserve(kFrameReserve); }

XmlParser::~XmlParser() {
  End();
  if (text_ != nullptr) EngineHeapFree(text_);
  text_ = nullptr;
}

void XmlParser::Begin(XmlWhitespace mode) {
  if (IsActive()) End();
  switch (mode) {
    case XmlWhitespace::KeepLineBreaks:
      initialState_ = 3;
      break;
    case XmlWhitespace::Preserve:
      initialState_ = 7;
      break;
    default:
      initialState_ = 0;
      break;
  }
  inCdata_ = false;
  aborted_ = false;
  expat_ = XML_ParserCreate(nullptr);
  if (expat_ == nullptr) return;
  XML_SetUserData(expat_, this);
  XML_SetElementHandler(expat_, &XmlParser::OnStartElement, &XmlParser::OnEndElement);
  XML_SetCharacterDataHandler(expat_, &XmlParser::OnCharacterData);
  XML_SetCdataSectionHandler(expat_, &XmlParser::OnCdataStart, &XmlParser::OnCdataEnd);
}

void XmlParser::End() {
  if (expat_ != nullptr) XML_ParserFree(expat_);
  expat_ = nullptr;
  frames_.Clear();
  inCdata_ = false;
}

bool XmlParser::Parse(const char* bytes, size_t length, oStringA* error, bool final) {
  if (expat_ == nullptr) {
    if (error != nullptr) error->Format("parsing XML, line 0: %s", XML_ErrorString(XML_ERROR_NO_MEMORY));
    return false;
  }
  if (!EnsureText(length)) {
    if (error != nullptr) error->Format("parsing XML, line 0: %s", XML_ErrorString(XML_ERROR_NO_MEMORY));
    return false;
  }
  // Expat takes an int length: a larger text goes in pieces, the last one
  // carrying the final flag.
  constexpr size_t kPiece = static_cast<size_t>(INT_MAX) / 2;
  bool ok = true;
  do {
    const size_t piece = length > kPiece ? kPiece : length;
    const bool last = piece == length;
    ok = XML_Parse(expat_, bytes, static_cast<int>(piece), last && final ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    bytes += piece;
    length -= piece;
  } while (ok && length != 0);
  if (!ok && error != nullptr) {
    const XML_Error code = XML_GetErrorCode(expat_);
    // Expat's own text for every code it knows (newer codes included, such
    // as the amplification limit); the number for any it does not.
    const char* message = XML_ErrorString(code);
    if (message != nullptr) {
      error->Format("parsing XML, line %lu: %s", static_cast<unsigned long>(XML_GetCurrentLineNumber(expat_)), message);
    } else {
      error->Format("parsing XML, line %lu: error %d", static_cast<unsigned long>(XML_GetCurrentLineNumber(expat_)),
                    static_cast<int>(code));
    }
  }
  return ok;
}

bool XmlParser::EnsureText(size_t need) {
  if (need <= textCapacity_) return true;
  size_t capacity;
  if (textCapacity_ == 0) {
    capacity = (need / kTextBufferGranule + 1) * kTextBufferGranule;
  } else {
    capacity = textCapacity_;
    while (capacity < need) {
      if (capacity > SIZE_MAX / 4) return false;
      capacity *= 2;
    }
  }
  // One byte beyond the capacity stays free for a terminating zero.
  char* fresh = static_cast<char*>(EngineHeapAlloc(16, capacity + 1, 0));
  if (fresh == nullptr) return false;
  if (text_ != nullptr) {
    const size_t used = frames_.IsEmpty() ? 0 : frames_.Back().textEnd;
    if (used != 0) std::memcpy(fresh, text_, used);
    EngineHeapFree(text_);
  }
  text_ = fresh;
  textCapacity_ = capacity;
  return true;
}

void XmlParser::Abort() {
  aborted_ = true;
  if (expat_ != nullptr) XML_StopParser(expat_, XML_FALSE);
}

void XmlParser::OnStartElement(void* user, const char* name, const char** attributes) {
  static_cast<XmlParser*>(user)->StartElement(name, attributes);
}

void XmlParser::OnEndElement(void* user, const char*) { static_cast<XmlParser*>(user)->EndElement(); }

void XmlParser::OnCharacterData(void* user, const char* bytes, int length) {
  if (length > 0) static_cast<XmlParser*>(user)->CharacterData(bytes, static_cast<size_t>(length));
}

void XmlParser::OnCdataStart(void* user) { static_cast<XmlParser*>(user)->inCdata_ = true; }

void XmlParser::OnCdataEnd(void* user) { static_cast<XmlParser*>(user)->inCdata_ = false; }

void XmlParser::InternInto(XmlInternTable& table, oStringA& out, const char* bytes, uint32_t length, uint32_t hash) {
  const oStringA* shared = table.FindOrAdd(bytes, length, hash);
  if (shared != nullptr) {
    out = *shared;
  } else {
    out.AppendChars(bytes, length);
  }
}

void XmlParser::StartElement(const char* name, const char** attributes) {
  if (aborted_) return;
  // Hash the first attributes' names and values before anything else and
  // start loading their table slots, so that the lookups below, after the
  // element is made, find them in the cache.
  constexpr uint32_t kAhead = 16;
  uint32_t lengths[2 * kAhead];
  uint32_t hashes[2 * kAhead];
  uint32_t pairs = 0;
  for (; attributes[2 * pairs] != nullptr; ++pairs) {
    if (pairs >= kAhead) continue;
    for (uint32_t k = 0; k < 2; ++k) {
      const char* text = attributes[2 * pairs + k];
      const uint32_t length = static_cast<uint32_t>(std::strlen(text));
      const uint32_t hash = XmlInternTable::HashBytes(text, length);
      lengths[2 * pairs + k] = length;
      hashes[2 * pairs + k] = hash;
      (k == 0 ? names_ : values_).Prefetch(hash);
    }
  }
  XmlNodePool* pool = document_->pool_;
  XmlElement* element = XmlElement::Create(pool);
  if (element == nullptr) return Abort();
  const uint32_t nameLength = static_cast<uint32_t>(std::strlen(name));
  InternInto(names_, element->name_, name, nameLength, XmlInternTable::HashBytes(name, nameLength));
  element->startLine_ = static_cast<uint32_t>(XML_GetCurrentLineNumber(expat_));

  bool ok = element->attributes_.Reserve(pairs);
  XmlAttributeList& list = element->attributes_;
  for (uint32_t i = 0; ok && i < pairs; ++i) {
    // Built in place: the attribute's strings are the tables' shared copies.
    void* memory = pool != nullptr ? pool->AllocAttribute() : EngineHeapAlloc(16, sizeof(XmlAttribute), 0);
    if (memory == nullptr) {
      ok = false;
      break;
    }
    XmlAttribute* attribute = ::new (memory) XmlAttribute(pool);
    list.storage_[list.count_++] = attribute;
    const char* attributeName = attributes[2 * i];
    const char* attributeValue = attributes[2 * i + 1];
    if (i < kAhead) {
      InternInto(names_, attribute->name_, attributeName, lengths[2 * i], hashes[2 * i]);
      InternInto(values_, attribute->text_, attributeValue, lengths[2 * i + 1], hashes[2 * i + 1]);
    } else {
      const uint32_t nameBytes = static_cast<uint32_t>(std::strlen(attributeName));
      const uint32_t valueBytes = static_cast<uint32_t>(std::strlen(attributeValue));
      InternInto(names_, attribute->name_, attributeName, nameBytes,
                 XmlInternTable::HashBytes(attributeName, nameBytes));
      InternInto(values_, attribute->text_, attributeValue, valueBytes,
                 XmlInternTable::HashBytes(attributeValue, valueBytes));
    }
  }

  size_t textStart = 0;
  if (ok) {
    if (frames_.IsEmpty()) {
      document_->ReplaceRoot(element);
    } else {
      const XmlParseFrame& top = frames_.Back();
      ok = top.element->InsertChild(element, -1);
      textStart = top.textEnd;
    }
  }
  if (ok) ok = frames_.Append(XmlParseFrame{element, initialState_, textStart, textStart}) != nullptr;
  if (!ok) {
    // Not linked anywhere yet unless it became the root or a child.
    if (element->parent_ != nullptr) {
      XmlNodeArray& siblings = element->parent_->children_;
      --siblings.count_;
      XmlElement::Destroy(element);
    } else if (document_->root_ != element) {
      XmlElement::Destroy(element);
    }
    return Abort();
  }
  document_->OnElementStarted(static_cast<int32_t>(frames_.Count()) - 1, element);
}

void XmlParser::EndElement() {
  if (aborted_ || frames_.IsEmpty()) return;
  XmlParseFrame& frame = frames_.Back();
  XmlElement* element = frame.element;
  element->endLine_ = static_cast<uint32_t>(XML_GetCurrentLineNumber(expat_));
  if (frame.state == 5) {
    if (!EnsureText(frame.textEnd + 1)) return Abort();
    XmlParseFrame& grown = frames_.Back();
    text_[grown.textEnd++] = '\n';
  }
  const XmlParseFrame& top = frames_.Back();
  const size_t length = top.textEnd - top.textStart;
  if (length != 0) {
    const char* text = text_ + top.textStart;
    text_[top.textEnd] = '\0';
    const uint32_t bytes = static_cast<uint32_t>(length);
    if (length <= kInternedTextLength) {
      InternInto(values_, element->text_.text_, text, bytes, XmlInternTable::HashBytes(text, bytes));
    } else {
      element->text_.text_.AppendChars(text, bytes);
    }
  }
  frames_.EraseAt(frames_.Count() - 1);
  document_->OnElementEnded(static_cast<int32_t>(frames_.Count()), element);
}

void XmlParser::CharacterData(const char* bytes, size_t length) {
  if (aborted_ || frames_.IsEmpty()) return;
  // A pending space or line break may come in front of the first byte.
  if (!EnsureText(frames_.Back().textEnd + length + 1)) return Abort();
  XmlParseFrame& frame = frames_.Back();
  char* out = text_ + frame.textEnd;
  if (inCdata_ || frame.state == 7) {
    std::memcpy(out, bytes, length);
    frame.textEnd += length;
    return;
  }
  // Bytes above the space are always Other and most text is runs of them:
  // those runs are copied in a tight loop, the state machine steps only at
  // the bytes around them.
  int32_t state = frame.state;
  const char* const end = bytes + length;
  while (bytes != end) {
    const char c = *bytes;
    const bool blank = c == ' ' || c == '\t';
    const bool lineBreak = c == '\n' || c == '\r';
    if (blank || lineBreak) {
      switch (state) {
        case 2:
          state = 1;
          break;
        case 4:
          if (lineBreak) state = 5;
          break;
        case 6:
          state = lineBreak ? 5 : 4;
          break;
        default:  // 0, 1, 3, 5: stay
          break;
      }
      ++bytes;
      continue;
    }
    switch (state) {
      case 1:
        *out++ = ' ';
        state = 2;
        break;
      case 4:
        *out++ = ' ';
        state = 6;
        break;
      case 5:
        *out++ = '\n';
        state = 6;
        break;
      case 0:
        state = 2;
        break;
      case 3:
        state = 6;
        break;
      default:
        break;
    }
    *out++ = c;
    ++bytes;
    while (bytes != end && static_cast<unsigned char>(*bytes) > ' ') *out++ = *bytes++;
  }
  frame.state = state;
  frame.textEnd = static_cast<size_t>(out - text_);
}
