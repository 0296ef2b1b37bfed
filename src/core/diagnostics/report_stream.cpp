/*
 * Moves links between a sink's free list, its attached list and the lists of streams. The sink's
 * constructor fills the free list, Attach takes a link from its front, and Release puts it back at
 * the end. Detach and the stream's destructor both go through Release, so the two sides of an
 * attachment always change together.
 */
#include "src/core/diagnostics/report_stream.h"

#include <cstring>
#include <new>

#include "src/core/memory/allocator.h"

namespace {

uint32_t CountReportLinkNodes(const ReportLinkList& list) {
  uint32_t count = 0;
  // The end node is the only one whose next is null, and in an empty list head.next is already
  // that node, so the count is 0.
  for (const ReportLinkNode* node = list.head.next; node->next != nullptr; node = node->next) ++count;
  return count;
}

}  // namespace

// --- ReportStream ----------------------------------------------------------------

ReportStream::ReportStream(const char* name, int32_t kind) : kind_(kind) {
  // A bounded copy of at most 32 bytes whose last byte is then cleared: a
  // longer name keeps its first 31 characters.
  std::memset(name_, 0, sizeof(name_));
  if (name != nullptr) {
    for (uint32_t i = 0; i < kNameBytes && name[i] != '\0'; ++i) name_[i] = name[i];
  }
  name_[kNameBytes - 1] = '\0';
}

ReportStream::~ReportStream() {
  // The first node is fetched anew in each round because Release unlinks the current one and
  // clears its next pointer.
  while (ReportLinkNode* node = links_.First()) {
    ReportSink* sink = node->owner->sink;
    ReportLink* link = sink->FindAttached(this);
    // A link in this stream's list is always attached to its sink; should
    // the lists ever disagree, the node still leaves this list.
    if (link == nullptr) link = node->owner;
    sink->Release(link);
  }
}

uint32_t ReportStream::SinkCount() const { return CountReportLinkNodes(links_); }

// --- ReportSink ------------------------------------------------------------------

ReportSink::ReportSink(uint32_t linkCount) {
  for (ReportLink& link : inlineLinks_) link.Prepare();

  // With a count of 0, or when the allocation fails, linkStorage_ stays null and the free list
  // stays empty, so Attach answers kRefused for every stream that is not null.
  if (linkCount == kInlineLinkCount) {
    linkStorage_ = inlineLinks_;
  } else if (linkCount != 0) {
    void* memory = EngineHeapAlloc(16, static_cast<size_t>(linkCount) * sizeof(ReportLink), 0);
    if (memory != nullptr) {
      linkStorage_ = static_cast<ReportLink*>(memory);
      for (uint32_t i = 0; i < linkCount; ++i) {
        ::new (static_cast<void*>(&linkStorage_[i])) ReportLink();
        linkStorage_[i].Prepare();
      }
    }
  }

  if (linkStorage_ != nullptr) {
    for (uint32_t i = 0; i < linkCount; ++i) free_.Append(&linkStorage_[i].sinkNode);
  }
}

ReportSink::~ReportSink() {
  // By now the derived part is gone: no derived Receive can run from here.
  while (ReportLinkNode* node = attached_.First()) Detach(node->owner->stream);
  // The streams' lists point into this array, so it may be freed only after the loop has detached
  // them all. The links hold nothing but plain pointers and need no destructor calls.
  if (linkStorage_ != nullptr && linkStorage_ != inlineLinks_) EngineHeapFree(linkStorage_);
  linkStorage_ = nullptr;
}

ReportLink* ReportSink::FindAttached(const ReportStream* stream) const {
  for (ReportLinkNode* node = attached_.head.next; node->next != nullptr; node = node->next) {
    if (node->owner->stream == stream) return node->owner;
  }
  return nullptr;
}

void ReportSink::Release(ReportLink* link) {
  // Both nodes must be in a list here, since Unlink follows their neighbours. Unlinking has to
  // come before Append, which overwrites the node's pointers. The link's stream and sink keep
  // their old values until Attach sets them again, so they mean nothing in a free link.
  ReportLinkList::Unlink(&link->sinkNode);
  ReportLinkList::Unlink(&link->streamNode);
  free_.Append(&link->sinkNode);
}

int32_t ReportSink::Attach(ReportStream* stream) {
  if (stream == nullptr) return kNoStream;
  // Every refusal comes before the first change, so a failed Attach leaves all lists as they were.
  if (FindAttached(stream) != nullptr) return kRefused;
  ReportLinkNode* node = free_.First();
  if (node == nullptr) return kRefused;
  ReportLinkList::Unlink(node);
  ReportLink* link = node->owner;
  link->stream = stream;
  link->sink = this;
  attached_.Append(&link->sinkNode);
  stream->links_.Append(&link->streamNode);
  return kOk;
}

int32_t ReportSink::Detach(ReportStream* stream) {
  if (stream == nullptr) return kNoStream;
  ReportLink* link = FindAttached(stream);
  if (link == nullptr) return kNoStream;
  Release(link);
  return kOk;
}

uint32_t ReportSink::AttachedCount() const { return CountReportLinkNodes(attached_); }

uint32_t ReportSink::FreeCount() const { return CountReportLinkNodes(free_); }
