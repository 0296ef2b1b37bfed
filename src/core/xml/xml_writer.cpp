#include "src/core/xml/xml_writer.h"

#include <cstring>

#include "src/core/xml/xml_document.h"

namespace {

constexpr char kXmlTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
constexpr uint32_t kXmlTabRun = sizeof(kXmlTabs) - 1;

void XmlWriteTabs(XmlSink& sink, uint32_t count) {
  while (count != 0) {
    const uint32_t n = count < kXmlTabRun ? count : kXmlTabRun;
    sink.Write(kXmlTabs, n);
    count -= n;
  }
}

void XmlWriteString(XmlSink& sink, const oStringA& text) {
  sink.Write(text.Text(), static_cast<uint32_t>(text.Length()));
}

void XmlWriteLineEnd(XmlSink& sink) { sink.Write("\r\n", 2); }

// Writes bytes with only LF and CR turned into character references.
void XmlWriteBreaksEscaped(XmlSink& sink, const char* bytes, uint32_t length) {
  uint32_t runStart = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    if (i != runStart) sink.Write(bytes + runStart, i - runStart);
    if (c == '\n') {
      sink.Write("&#xA;", 5);
    } else {
      sink.Write("&#xD;", 5);
    }
    runStart = i + 1;
  }
  if (runStart != length) sink.Write(bytes + runStart, length - runStart);
}

bool XmlHasMarkupByte(const char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    switch (bytes[i]) {
      case '"':
      case '\'':
      case '&':
      case '<':
      case '>':
        return true;
      default:
        break;
    }
  }
  return false;
}

void XmlWriteText(XmlSink& sink, const oStringA& text, uint32_t flags) {
  const char* bytes = text.Text();
  const uint32_t length = static_cast<uint32_t>(text.Length());
  if ((flags & XmlWriteTextCData) != 0) {
    if (!XmlHasMarkupByte(bytes, length)) {
      XmlWriteBreaksEscaped(sink, bytes, length);
    } else if (text.FindCString("]]>") >= 0) {
      // One CDATA section cannot hold its own terminator: escape instead.
      XmlWriteEscaped(sink, bytes, length);
    } else {
      sink.Write("<![CDATA[", 9);
      sink.Write(bytes, length);
      sink.Write("]]>", 3);
    }
  } else if ((flags & XmlWriteTextRaw) != 0) {
    sink.Write(bytes, length);
  } else {
    XmlWriteEscaped(sink, bytes, length);
  }
}

struct XmlWriteFrame {
  const XmlElement* element;
  uint32_t depth;
  uint32_t nextChild;
  bool noTags;
};

// Start tag and text; answers whether the element has children (and so
// stays open).
bool XmlOpenElement(XmlSink& sink, const XmlElement& element, uint32_t depth, uint32_t flags, bool noTags) {
  const bool compact = (flags & XmlWriteCompact) != 0;
  const bool hasChildren = element.Children().Count() != 0;
  const oStringA& text = element.GetTextValue().Text();
  const bool hasText = !text.IsEmpty();
  if (!noTags) {
    if (!compact) XmlWriteTabs(sink, depth);
    sink.Write("<", 1);
    XmlWriteString(sink, element.GetNameField());
    const XmlAttributeList& attributes = element.Attributes();
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      const XmlAttribute* attribute = attributes.At(i);
      sink.Write(" ", 1);
      XmlWriteString(sink, attribute->Name());
      sink.Write("=\"", 2);
      const oStringA& value = attribute->Text();
      XmlWriteEscaped(sink, value.Text(), static_cast<uint32_t>(value.Length()));
      sink.Write("\"", 1);
    }
    if (hasChildren) {
      sink.Write(">", 1);
      if (!compact) XmlWriteLineEnd(sink);
    } else if (hasText) {
      sink.Write(">", 1);
    }
  }
  if (hasText) {
    if (hasChildren && !compact) XmlWriteTabs(sink, depth + 1);
    XmlWriteText(sink, text, flags);
    if (hasChildren && !compact) XmlWriteLineEnd(sink);
  }
  return hasChildren;
}

void XmlCloseElement(XmlSink& sink, const XmlElement& element, uint32_t depth, uint32_t flags, bool noTags) {
  if (noTags) return;
  const bool compact = (flags & XmlWriteCompact) != 0;
  if (element.Children().Count() != 0) {
    if (!compact) XmlWriteTabs(sink, depth);
    sink.Write("</", 2);
    XmlWriteString(sink, element.GetNameField());
    sink.Write(">", 1);
  } else if (!element.GetTextValue().IsEmpty()) {
    sink.Write("</", 2);
    XmlWriteString(sink, element.GetNameField());
    sink.Write(">", 1);
  } else {
    sink.Write(" />", 3);
  }
  if (!compact) XmlWriteLineEnd(sink);
}

}  // namespace

void XmlWriteEscaped(XmlSink& sink, const char* bytes, uint32_t length) {
  uint32_t runStart = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const char* entity;
    uint32_t entityLength;
    switch (bytes[i]) {
      case '\n':
        entity = "&#xA;";
        entityLength = 5;
        break;
      case '\r':
        entity = "&#xD;";
        entityLength = 5;
        break;
      case '"':
        entity = "&quot;";
        entityLength = 6;
        break;
      case '&':
        entity = "&amp;";
        entityLength = 5;
        break;
      case '\'':
        entity = "&apos;";
        entityLength = 6;
        break;
      case '<':
        entity = "&lt;";
        entityLength = 4;
        break;
      case '>':
        entity = "&gt;";
        entityLength = 4;
        break;
      default:
        continue;
    }
    if (i != runStart) sink.Write(bytes + runStart, i - runStart);
    sink.Write(entity, entityLength);
    runStart = i + 1;
  }
  if (runStart != length) sink.Write(bytes + runStart, length - runStart);
}

void XmlWriteElement(XmlSink& sink, const XmlElement& element, uint32_t depth, uint32_t flags) {
  const bool noRootTags = (flags & XmlWriteNoRootTags) != 0;
  flags &= ~XmlWriteNoRootTags;
  if (!XmlOpenElement(sink, element, depth, flags, noRootTags)) {
    XmlCloseElement(sink, element, depth, flags, noRootTags);
    return;
  }
  // Depth first with an explicit stack, so that deep trees cannot exhaust
  // the thread's stack.
  oArray<XmlWriteFrame> stack;
  if (stack.Append(XmlWriteFrame{&element, depth, 0, noRootTags}) == nullptr) return;
  while (!stack.IsEmpty()) {
    XmlWriteFrame& top = stack.Back();
    const XmlNodeArray& children = top.element->Children();
    if (top.nextChild < children.Count()) {
      const XmlElement* child = children.At(top.nextChild++);
      const uint32_t childDepth = top.depth + 1;
      if (XmlOpenElement(sink, *child, childDepth, flags, false)) {
        if (stack.Append(XmlWriteFrame{child, childDepth, 0, false}) == nullptr) return;
      } else {
        XmlCloseElement(sink, *child, childDepth, flags, false);
      }
      continue;
    }
    XmlCloseElement(sink, *top.element, top.depth, flags, top.noTags);
    stack.EraseAt(stack.Count() - 1);
  }
}
