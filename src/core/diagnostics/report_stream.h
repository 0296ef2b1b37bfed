// Report streams and sinks.
//
// A ReportStream is a named source of reports and a ReportSink an object that
// receives them. Any stream can be attached to any number of sinks and any
// sink can take any number of streams, up to the sink's link count. Each
// attachment is one ReportLink that belongs to the sink and sits in two lists
// at once: the sink's list of attached streams and the stream's list of
// sinks. A sink owns a fixed pool of links (ten inside the sink itself, or a
// heap array of another count chosen at construction), so attaching and
// detaching never allocate.
//
// Nothing is locked: attaching, detaching and destruction must not overlap.
// The order of destruction of a stream and a sink does not matter; each
// removes the links it shares with the other.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct ReportLink;
class ReportStream;
class ReportSink;

// A node of a link list; owner is the link that contains it (null in the two
// end nodes of a list).
struct ReportLinkNode {
  ReportLinkNode* next = nullptr;
  ReportLinkNode* previous = nullptr;
  ReportLink* owner = nullptr;
};

// Doubly linked list with a fixed head node and a fixed end node. A walk
// starts at head.next and stops at the node whose next is null (the end).
struct ReportLinkList {
  ReportLinkNode head;
  ReportLinkNode end;

  ReportLinkList() { MakeEmpty(); }
  ReportLinkList(const ReportLinkList&) = delete;
  ReportLinkList& operator=(const ReportLinkList&) = delete;

  void MakeEmpty() {
    head.next = &end;
    head.previous = nullptr;
    end.next = nullptr;
    end.previous = &head;
  }
  bool IsEmpty() const { return head.next == &end; }
  // The first node in the list, null when the list is empty.
  ReportLinkNode* First() const { return IsEmpty() ? nullptr : head.next; }
  // Links the node between end.previous and the end node.
  void Append(ReportLinkNode* node) {
    node->previous = end.previous;
    node->next = &end;
    end.previous->next = node;
    end.previous = node;
  }
  // Joins the node's neighbours and clears its links.
  static void Unlink(ReportLinkNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
  }
};

struct ReportLink {
  ReportStream* stream = nullptr;  // set when the link is taken
  ReportSink* sink = nullptr;      // set when the link is taken
  // In the sink's attached list while in use, in its free list otherwise.
  ReportLinkNode sinkNode;
  // In the stream's list while in use.
  ReportLinkNode streamNode;

  // Both nodes unlinked and owned by this link.
  void Prepare() {
    sinkNode = ReportLinkNode{nullptr, nullptr, this};
    streamNode = ReportLinkNode{nullptr, nullptr, this};
  }
};

// What a sink receives: the report's text and its response word (0 until
// someone has answered the report).
struct ReportMessage {
  oStringA text;
  int32_t response = 0;
};

class ReportStream {
 public:
  static constexpr uint32_t kNameBytes = 32;

  // Copies at most 31 characters of the name (null reads as "").
  ReportStream(const char* name, int32_t kind);
  // Detaches the stream from every sink.
  ~ReportStream();
  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  const char* Name() const { return name_; }
  int32_t Kind() const { return kind_; }
  const ReportLinkList& Links() const { return links_; }
  // Number of sinks the stream is attached to.
  uint32_t SinkCount() const;

 private:
  friend class ReportSink;

  char name_[kNameBytes];
  int32_t kind_;
  ReportLinkList links_;
};

class ReportSink {
 public:
  static constexpr uint32_t kInlineLinkCount = 10;

  static constexpr int32_t kOk = 0;
  static constexpr int32_t kRefused = -1;   // already attached, or no free link
  static constexpr int32_t kNoStream = -3;  // null, or not attached here

  // A pool of exactly ten links is the inline one; any other count is a
  // heap array (a sink whose array could not be had has no links at all).
  explicit ReportSink(uint32_t linkCount = kInlineLinkCount);
  // Detaches every stream and frees the heap pool.
  virtual ~ReportSink();
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;

  virtual void Receive(ReportMessage& report) = 0;

  // 0 when attached; -3 for a null stream; -1 when the stream is already
  // attached here or no free link is left.
  int32_t Attach(ReportStream* stream);
  // 0 when detached; -3 for a null stream or one not attached here.
  int32_t Detach(ReportStream* stream);

  // Inspection.
  const ReportLink* LinkStorage() const { return linkStorage_; }
  bool UsesInlineLinks() const { return linkStorage_ == inlineLinks_; }
  const ReportLinkList& Attached() const { return attached_; }
  const ReportLinkList& FreeLinks() const { return free_; }
  uint32_t AttachedCount() const;
  uint32_t FreeCount() const;

 private:
  friend class ReportStream;

  // The first link of the attached list whose stream is `stream`.
  ReportLink* FindAttached(const ReportStream* stream) const;
  // Takes the link out of both lists and returns it to the back of the
  // free list.
  void Release(ReportLink* link);

  ReportLink* linkStorage_ = nullptr;
  ReportLinkList attached_;
  ReportLinkList free_;
  ReportLink inlineLinks_[kInlineLinkCount];
};
