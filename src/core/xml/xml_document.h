// The XML document layer: a tree of elements with attributes and text,
// parsed by Expat and written back as indented UTF-8 XML.
//
// Ownership: an XmlDocument owns its root element, its parser and one
// reference on its node pool (when it has one). An element owns its
// attributes, its text and its children. Every element and attribute taken
// from a pool holds a reference on it, so an element moved into another tree
// keeps its own pool alive. Without a pool everything comes from the engine
// heap and is freed one by one.
//
// Readers walk a tree through XmlElementRef, whose typed getters give the
// caller's default when an element or attribute is absent.
//
// Nothing here locks: a document, its elements, parser and pool are used by
// one thread at a time. Strings taken out of a document may be kept and
// passed to other threads.
#pragma once

#include <cstdint>
#include <utility>

#include "src/core/text/string.h"
#include "src/core/xml/xml_value.h"

class XmlNodePool;
class XmlParser;
class XmlElement;
class XmlSink;
class oFile;
struct oVector4;

// Whitespace treatment of element text while parsing. Any other value, 0
// included, means Collapse.
enum class XmlWhitespace : int32_t {
  Collapse = 1,        // drop leading/trailing runs, inner runs become one space
  KeepLineBreaks = 2,  // as Collapse, but a run holding a line break becomes one LF
  Preserve = 3,        // keep every byte
};

// Write flags, combined by or.
constexpr uint32_t XmlWriteCompact = 0x1;            // no indentation, no line breaks
constexpr uint32_t XmlWriteTextCData = 0x2;          // texts with markup bytes as CDATA
constexpr uint32_t XmlWriteTextRaw = 0x4;            // texts unescaped
constexpr uint32_t XmlWriteNoRootTags = 0x40000000;  // leave out the top element's own tags

// The declaration line every saved document starts with.
extern const char kXmlDeclaration[];
constexpr uint32_t kXmlDeclarationLength = 41;

// An attribute: its value, the pool it came from (null: the heap) and its
// name.
class XmlAttribute : public XmlValue {
 public:
  // A new attribute from the pool (or the heap); null when memory runs out.
  static XmlAttribute* Create(XmlNodePool* pool, oStringA name, oStringA value);
  // Destroys the attribute and gives its memory back.
  static void Destroy(XmlAttribute* attribute);

  const oStringA& Name() const { return name_; }
  XmlValue& Value() { return *this; }
  const XmlValue& Value() const { return *this; }

 private:
  friend class XmlParser;
  // An empty attribute; the parser fills its strings in place.
  explicit XmlAttribute(XmlNodePool* pool) : pool_(pool) {}
  XmlAttribute(XmlNodePool* pool, oStringA&& name, oStringA&& value) : pool_(pool), name_(std::move(name)) {
    text_ = std::move(value);
  }
  ~XmlAttribute() override = default;

  XmlNodePool* pool_;
  oStringA name_;
};

// A row of element pointers: {pool (null: heap), storage, count, capacity}.
// Full storage grows to twice its capacity, at least 4.
class XmlElementArray {
 public:
  XmlElementArray(const XmlElementArray&) = delete;
  XmlElementArray& operator=(const XmlElementArray&) = delete;
  virtual ~XmlElementArray();
  // Empties the array (XmlNodeArray destroys its elements).
  virtual void Clear() = 0;

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  XmlElement* At(uint32_t index) const { return storage_[index]; }
  // Entry `index`; false when out of range.
  bool Get(uint32_t index, XmlElement** out) const;
  // Inserts at index (-1 or an index beyond the count appends), moving the
  // later entries up. False when the storage cannot grow.
  bool Insert(XmlElement* element, int32_t index);
  // Makes room for exactly n entries when the capacity is smaller.
  bool Reserve(uint32_t n);
  // Index of the element, -1 when absent.
  int32_t IndexOf(const XmlElement* element) const;

 protected:
  explicit XmlElementArray(XmlNodePool* pool) : pool_(pool) {}
  void FreeStorage();
  bool SetCapacity(uint32_t capacity);

  XmlNodePool* pool_;
  XmlElement** storage_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;

  friend class XmlElement;
  friend class XmlParser;
};

// An element's children, in document order; owns them.
class XmlNodeArray : public XmlElementArray {
 public:
  explicit XmlNodeArray(XmlNodePool* pool) : XmlElementArray(pool) {}
  ~XmlNodeArray() override;
  void Clear() override;
};

// A query result: element pointers it does not own, storage from the heap.
class XmlChildList : public XmlElementArray {
 public:
  XmlChildList() : XmlElementArray(nullptr) {}
  ~XmlChildList() override;
  void Clear() override { count_ = 0; }
};

// An element's attributes in start-tag order; owns them.
class XmlAttributeList {
 public:
  explicit XmlAttributeList(XmlNodePool* pool) : pool_(pool) {}
  XmlAttributeList(const XmlAttributeList&) = delete;
  XmlAttributeList& operator=(const XmlAttributeList&) = delete;
  ~XmlAttributeList();

  uint32_t Count() const { return count_; }
  XmlAttribute* At(uint32_t index) const { return storage_[index]; }
  // The first attribute with the name; false when none.
  bool Find(const char* name, XmlAttribute** out, bool caseSensitive) const;
  // The match, or (when add is set) a new empty attribute of that name
  // appended; false when there is none and none was added.
  bool FindOrAdd(const char* name, XmlAttribute** out, bool add, bool caseSensitive);
  // Appends; false when the storage cannot grow (the attribute is not taken).
  bool Append(XmlAttribute* attribute);
  // Makes room for exactly n entries when the capacity is smaller.
  bool Reserve(uint32_t n);
  void Clear();

 private:
  friend class XmlElement;
  friend class XmlParser;
  bool SetCapacity(uint32_t capacity);

  XmlNodePool* pool_;
  XmlAttribute** storage_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

class XmlElement {
 public:
  // A new, empty element from the pool (or the heap); null when memory runs
  // out.
  static XmlElement* Create(XmlNodePool* pool);
  // Destroys the element with its whole subtree (without recursion) and
  // gives the memory back to the pool or the heap. The element must already
  // be out of its parent's children (or be a root).
  static void Destroy(XmlElement* element);

  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;

  // --- Structure -------------------------------------------------------------
  void SetName(const oStringA& name) { name_ = name; }
  void SetName(const char* name) { name_ = name; }
  // A new element from the same pool as this element's children, named,
  // inserted at index (-1 appends). False when memory runs out.
  bool AddChild(const oStringA& name, XmlElement** out, int32_t index = -1);
  bool AddChildCString(const char* name, XmlElement** out, int32_t index = -1);
  // Sets the element's parent to this one and inserts it at index (-1
  // appends). False when the storage cannot grow.
  bool InsertChild(XmlElement* element, int32_t index = -1);
  XmlElement* FirstChild() const { return children_.count_ != 0 ? children_.storage_[0] : nullptr; }
  bool GetFirstChild(XmlElement** out) const;
  // True when the element has children.
  bool GetChildArray(XmlNodeArray** out);
  XmlElement* FindChild(const char* name, bool caseSensitive = true) const;
  bool FindChildOut(const char* name, XmlElement** out, bool caseSensitive = true) const;
  // Appends every child with the name, in order; true when any was added.
  bool CollectChildren(const char* name, XmlChildList& list, bool caseSensitive = true) const;
  bool NextSibling(XmlElement** out) const;
  bool NextSiblingSameName(XmlElement** out, bool caseSensitive = true) const;
  const XmlValue& GetTextValue() const { return text_; }
  XmlValue& TextValue() { return text_; }
  const oStringA& GetNameField() const { return name_; }
  // Appends this element's XML (no declaration) written at depth.
  void AppendXml(oStringA& out, uint32_t depth, uint32_t flags) const;

  XmlElement* Parent() const { return parent_; }
  const XmlNodeArray& Children() const { return children_; }
  const XmlAttributeList& Attributes() const { return attributes_; }
  XmlAttributeList& Attributes() { return attributes_; }
  uint32_t StartLine() const { return startLine_; }
  uint32_t EndLine() const { return endLine_; }
  XmlNodePool* Pool() const { return children_.pool_; }

  // --- Attribute readers: the default when the attribute is absent ---------
  oStringA GetAttributeString(const char* name, const oStringA& defaultValue, bool caseSensitive = true) const;
  // An unrecognised text gives false, not the default.
  bool GetAttributeBool(const char* name, bool defaultValue, bool caseSensitive = true) const;
  int32_t GetAttributeInt(const char* name, int32_t defaultValue, bool caseSensitive = true) const;
  uint32_t GetAttributeUInt(const char* name, uint32_t defaultValue, bool caseSensitive = true) const;
  uint16_t GetAttributeUInt16(const char* name, uint16_t defaultValue, bool caseSensitive = true) const;
  int64_t GetAttributeInt64(const char* name, int64_t defaultValue, bool caseSensitive = true) const;
  uint64_t GetAttributeUInt64(const char* name, uint64_t defaultValue, bool caseSensitive = true) const;
  float GetAttributeFloat(const char* name, float defaultValue, bool caseSensitive = true) const;
  // From the child element of that name: its "x", "y" (, "z", "w")
  // attributes; the default when there is no such child, the default's
  // component for a missing attribute, 0 for one that is not a number.
  oVector4 GetChildVector2(const char* name, oVector4 defaultValue, bool caseSensitive = true) const;
  oVector4 GetChildVector3(const char* name, oVector4 defaultValue, bool caseSensitive = true) const;
  oVector4 GetChildVector4(const char* name, oVector4 defaultValue, bool caseSensitive = true) const;

  // --- Attribute writers -----------------------------------------------------
  // When an attribute of that name exists (letter case ignored unless
  // caseSensitive) nothing changes and the result is null; otherwise the new
  // attribute is appended and returned.
  XmlAttribute* AddAttribute(const oStringA& name, const oStringA& value, bool caseSensitive = false);
  XmlAttribute* AddAttributeCString(const char* name, const char* value, bool caseSensitive = false);
  XmlAttribute* AddAttributeBool(const char* name, bool value);  // "1" or "0"
  XmlAttribute* AddAttributeInt(const char* name, int32_t value);
  XmlAttribute* AddAttributeUInt16(const char* name, uint16_t value);
  XmlAttribute* AddAttributeUInt(const char* name, uint32_t value);
  XmlAttribute* AddAttributeInt64(const char* name, int64_t value);
  XmlAttribute* AddAttributeUInt64(const char* name, uint64_t value);
  // Replaces the value of an existing attribute (found ignoring case, its
  // stored name kept) or appends one; 8 decimals. Null when memory runs out.
  XmlAttribute* SetAttributeFloat(const char* name, float value);
  // Sets (or adds) the attribute to the integer's decimal text.
  XmlAttribute* SetAttributeInt(const char* name, int32_t value);
  // The element and its children as XML text, appended to out.
  void WriteToText(oStringA& out, uint32_t flags) const { AppendXml(out, 0, flags); }
  // The element's text value; always true.
  bool GetTextValueOut(const XmlValue** out) const {
    *out = &text_;
    return true;
  }
  // Always appends a new child with "x", "y" (, "z", "w") attributes.
  XmlElement* AddChildVector2(const char* name, oVector4 value);
  XmlElement* AddChildVector3(const char* name, oVector4 value);
  XmlElement* AddChildVector4(const char* name, oVector4 value);

 protected:
  explicit XmlElement(XmlNodePool* pool) : children_(pool), attributes_(pool) {}
  virtual ~XmlElement();

 private:
  friend class XmlParser;
  friend class XmlDocument;

  // Starts loading the buffers of the element's text and attribute values.
  static void PrefetchStrings(const XmlElement* element);
  const XmlAttribute* FindAttribute(const char* name, bool caseSensitive) const;
  XmlAttribute* AddAttributeText(const char* name, const oStringA& value);
  XmlElement* AddChildVector(const char* name, oVector4 value, int components);
  oVector4 GetChildVector(const char* name, oVector4 defaultValue, bool caseSensitive, int components) const;

  oStringA name_;
  XmlElement* parent_ = nullptr;
  XmlNodeArray children_;
  XmlValue text_;
  XmlAttributeList attributes_;
  uint32_t startLine_ = 0;
  uint32_t endLine_ = 0;
};

// A list of child elements for reading: an element's own children, or a
// query result that this reference owns until Destroy.
class XmlChildListRef;

// A value-type reference on an element; every operation on an empty
// reference gives the default, an empty result, 0 or false.
class XmlElementRef {
 public:
  XmlElementRef() = default;
  explicit XmlElementRef(XmlElement* element)
      : element_(element), children_(element != nullptr ? const_cast<XmlNodeArray*>(&element->Children()) : nullptr) {}

  bool IsValid() const { return element_ != nullptr; }
  XmlElement* Element() const { return element_; }
  oStringA GetName() const;
  oStringA GetText(const oStringA& defaultValue) const;
  bool HasText() const;
  // Unrecognised text gives false.
  bool GetTextBool(bool defaultValue) const;
  int32_t GetTextInt(int32_t defaultValue) const;
  uint32_t GetTextUInt(uint32_t defaultValue) const;
  int64_t GetTextInt64(int64_t defaultValue) const;
  uint64_t GetTextUInt64(uint64_t defaultValue) const;
  float GetTextFloat(float defaultValue) const;
  double GetTextDouble(double defaultValue) const;
  XmlElementRef GetChild(uint32_t index) const;
  // Children with that name (case-sensitive); all children for null.
  uint32_t CountChildren(const char* name) const;
  // The same count under its other name.
  uint32_t FindChildElement(const char* name) const { return CountChildren(name); }
  XmlElementRef FindChild(const char* name) const;
  XmlElementRef FindChildNoCase(const char* name) const;
  bool HasChildNoCase(const char* name) const;
  // All children with that name in order (an owned list); null gives the
  // element's own children, nothing owned.
  XmlChildListRef GetChildren(const char* name) const;
  XmlChildListRef GetChildrenNoCase(const char* name) const;
  oStringA GetAttributeString(const char* name, const oStringA& defaultValue) const;
  uint32_t GetAttributeUInt(const char* name, uint32_t defaultValue) const;
  uint64_t GetAttributeUInt64(const char* name, uint64_t defaultValue) const;

 private:
  XmlChildListRef Children(const char* name, bool caseSensitive) const;

  XmlElement* element_ = nullptr;
  XmlNodeArray* children_ = nullptr;
};

class XmlChildListRef {
 public:
  XmlChildListRef() = default;
  XmlChildListRef(const XmlElementArray* list, XmlChildList* owned) : list_(list), owned_(owned) {}

  uint32_t Count() const { return list_ != nullptr ? list_->Count() : 0; }
  // An empty reference when out of range.
  XmlElementRef Get(uint32_t index) const;
  // Destroys the owned list, if any; the reference becomes empty.
  void Destroy();

 private:
  const XmlElementArray* list_ = nullptr;
  XmlChildList* owned_ = nullptr;
};

class XmlDocument {
 public:
  // Creates the parser; a node pool unless noPool; an empty root (empty
  // name) unless noRoot.
  explicit XmlDocument(bool noRoot = false, bool noPool = false);
  virtual ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Called while parsing when an element starts (its depth, the root at 0)
  // and when it ends (the depth of its parent's frame count after the pop).
  virtual void OnElementStarted(int32_t depth, XmlElement* element);
  virtual void OnElementEnded(int32_t depth, XmlElement* element);

  // Destroys the tree and makes a new empty root; true.
  bool Clear();
  bool GetRoot(XmlElement** out) const;
  XmlElement* Root() const { return root_; }
  XmlElementRef GetRootRef() const { return XmlElementRef(root_); }

  // Reads the whole file and parses it. A missing, failed or empty file
  // gives false without a message; leading whitespace is reported (into the
  // error text, else on the standard output) but does not fail the load.
  // After a parse error the elements built so far stay.
  bool LoadFromFile(oFile* file, oStringA* error, XmlWhitespace mode = XmlWhitespace::Collapse);
  // Parses text in one piece; on failure the document is left without a
  // root and the error text (when given) is "parsing XML, line N: message".
  bool Parse(const oStringA& text, oStringA* error, XmlWhitespace mode = XmlWhitespace::Collapse);
  bool Parse(const char* bytes, size_t length, oStringA* error, XmlWhitespace mode = XmlWhitespace::Collapse);

  // The declaration, then the root at depth 0. False (nothing written) when
  // there is no root; SaveToFile also when a write came back short.
  bool SaveToFile(oFile* file, uint32_t flags = 0) const;
  // Replaces out with the document's XML.
  bool SaveToString(oStringA& out, uint32_t flags = 0) const;

  XmlNodePool* Pool() const { return pool_; }
  XmlParser* Parser() const { return parser_; }

 private:
  friend class XmlParser;
  // Destroys the current root, if any, and takes the new one.
  void ReplaceRoot(XmlElement* root);
  bool Write(XmlSink& sink, uint32_t flags) const;

  XmlElement* root_ = nullptr;
  XmlParser* parser_ = nullptr;
  XmlNodePool* pool_ = nullptr;
};
