/*
 * Attaches streams to sinks and checks that the lists on both sides agree after attaching,
 * detaching and destruction in either order. A sink has a fixed pool of links, ten by default
 * inside the object, or a separate block for another count above zero. Attach takes the front free
 * link and enters it in the sink's list and the stream's list. Detaching, or destroying the
 * stream, takes it out of both and puts it at the back of the free list.
 */
#include "src/core/diagnostics/report_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CountingReportSink : ReportSink {
  explicit CountingReportSink(uint32_t links = kInlineLinkCount) : ReportSink(links) {}
  void Receive(ReportMessage&) override { ++received; }
  int received = 0;
};

// The link index of each node of a sink list, in list order.
std::vector<long> ReportLinkOrder(const ReportSink& sink, const ReportLinkList& list) {
  std::vector<long> order;
  // The last node has a null next and carries no link, so the walk stops before it; in an empty
  // list the head leads straight to that node.
  for (const ReportLinkNode* node = list.head.next; node->next != nullptr; node = node->next) {
    // Links lie in one array, so the distance from its start is the link's index.
    order.push_back(static_cast<long>(node->owner - sink.LinkStorage()));
  }
  return order;
}

// Every link of the pool sits in exactly one of the sink's lists, and a
// link in use is in its stream's list once.
void ExpectSinkConsistent(const CountingReportSink& sink, uint32_t linkCount) {
  // A lost link would make this sum too small, and a link in both lists would make it too large.
  EXPECT_EQ(sink.AttachedCount() + sink.FreeCount(), linkCount);
  for (const ReportLinkNode* node = sink.Attached().head.next; node->next != nullptr; node = node->next) {
    const ReportLink* link = node->owner;
    EXPECT_EQ(link->sink, &sink);
    int seen = 0;
    // The stream's list can also hold links of other sinks, so they are told apart by address. The
    // walk goes on after a hit to notice a link entered twice.
    for (const ReportLinkNode* s = link->stream->Links().head.next; s->next != nullptr; s = s->next) {
      if (s->owner == link) ++seen;
    }
    EXPECT_EQ(seen, 1);
  }
}

TEST(ReportStreamTest, NamesAreCopiedUpTo31Characters) {
  const std::string name31(31, 'n');
  ReportStream whole(name31.c_str(), 3);
  EXPECT_EQ(std::string(whole.Name()), name31);
  EXPECT_EQ(whole.Kind(), 3);
  // The 34 characters given are cut to the first 31, while a null name below becomes an empty one.
  ReportStream cut((name31 + "xyz").c_str(), 0);
  EXPECT_EQ(std::string(cut.Name()), name31);
  ReportStream unnamed(nullptr, 1);
  EXPECT_STREQ(unnamed.Name(), "");
  EXPECT_TRUE(unnamed.Links().IsEmpty());
}

TEST(ReportStreamTest, AttachAndDetachAnswerTheirCodes) {
  CountingReportSink sink;
  ReportStream stream("ApplicationDebugStream", 3);
  ReportStream other("Other", 0);
  EXPECT_TRUE(sink.UsesInlineLinks());

  EXPECT_EQ(sink.Attach(nullptr), ReportSink::kNoStream);
  EXPECT_EQ(sink.Attach(&stream), ReportSink::kOk);
  EXPECT_EQ(sink.Attach(&stream), ReportSink::kRefused);  // the stream keeps one link
  EXPECT_EQ(stream.SinkCount(), 1u);
  EXPECT_EQ(sink.AttachedCount(), 1u);

  // Null, a stream never attached and one already detached all get the same answer, and none of
  // them changes the lists.
  EXPECT_EQ(sink.Detach(nullptr), ReportSink::kNoStream);
  EXPECT_EQ(sink.Detach(&other), ReportSink::kNoStream);
  EXPECT_EQ(sink.Detach(&stream), ReportSink::kOk);
  EXPECT_EQ(sink.Detach(&stream), ReportSink::kNoStream);
  EXPECT_TRUE(stream.Links().IsEmpty());
  ExpectSinkConsistent(sink, 10);
  EXPECT_EQ(sink.received, 0);
}

TEST(ReportStreamTest, TheEleventhStreamFindsNoLinkAndChangesNothing) {
  CountingReportSink sink;
  // Declared after the sink, so the streams are destroyed first and give their links back to a
  // sink that still exists.
  std::vector<std::unique_ptr<ReportStream>> streams;
  for (int i = 0; i < 11; ++i) streams.push_back(std::make_unique<ReportStream>("s", i));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sink.Attach(streams[i].get()), ReportSink::kOk);
  EXPECT_EQ(sink.FreeCount(), 0u);
  // An empty pool gives the same code as a stream attached twice, so the caller cannot tell the
  // two apart by it.
  EXPECT_EQ(sink.Attach(streams[10].get()), ReportSink::kRefused);
  EXPECT_TRUE(streams[10]->Links().IsEmpty());
  EXPECT_EQ(sink.AttachedCount(), 10u);
  ExpectSinkConsistent(sink, 10);
}

TEST(ReportStreamTest, FreedLinksAreReusedAfterEveryLinkFreeBeforeThem) {
  CountingReportSink sink(4);
  EXPECT_FALSE(sink.UsesInlineLinks());
  ReportStream a("a", 0), b("b", 0), c("c", 0), d("d", 0);
  EXPECT_EQ(ReportLinkOrder(sink, sink.FreeLinks()), (std::vector<long>{0, 1, 2, 3}));

  ASSERT_EQ(sink.Attach(&a), 0);  // link 0
  ASSERT_EQ(sink.Attach(&b), 0);  // link 1
  ASSERT_EQ(sink.Detach(&a), 0);  // link 0 goes to the back
  // Links 2 and 3 were free before link 0 came back, so c takes 2, d takes 3 and a gets 0 again.
  EXPECT_EQ(ReportLinkOrder(sink, sink.FreeLinks()), (std::vector<long>{2, 3, 0}));
  ASSERT_EQ(sink.Attach(&c), 0);
  ASSERT_EQ(sink.Attach(&d), 0);
  ASSERT_EQ(sink.Attach(&a), 0);
  // Attachment order is kept; link 0 was taken last.
  EXPECT_EQ(ReportLinkOrder(sink, sink.Attached()), (std::vector<long>{1, 2, 3, 0}));
  ExpectSinkConsistent(sink, 4);
}

TEST(ReportStreamTest, DestroyingAStreamFreesOneLinkInEachOfItsSinks) {
  CountingReportSink first, second, third;
  ReportStream keeper("keeper", 0);
  // This uses up link 0 of the first sink, so the shared stream gets link 1 there but link 0 in
  // the other two.
  ASSERT_EQ(first.Attach(&keeper), 0);
  {
    ReportStream stream("shared", 1);
    for (CountingReportSink* sink : {&first, &second, &third}) ASSERT_EQ(sink->Attach(&stream), 0);
    EXPECT_EQ(stream.SinkCount(), 3u);
  }
  EXPECT_EQ(first.AttachedCount(), 1u);
  EXPECT_EQ(second.AttachedCount(), 0u);
  EXPECT_EQ(third.FreeCount(), 10u);
  // The freed link went to the back of each free list.
  EXPECT_EQ(ReportLinkOrder(second, second.FreeLinks()).back(), 0);
  EXPECT_EQ(ReportLinkOrder(first, first.FreeLinks()).back(), 1);
  for (CountingReportSink* sink : {&first, &second, &third}) ExpectSinkConsistent(*sink, 10);
}

TEST(ReportStreamTest, DestroyingASinkFirstLeavesItsStreamsUnlinked) {
  ReportStream stream("s", 0);
  CountingReportSink survivor;
  {
    CountingReportSink sink(3);  // a heap pool, freed with the sink
    ASSERT_EQ(sink.Attach(&stream), 0);
    ASSERT_EQ(survivor.Attach(&stream), 0);
    EXPECT_EQ(stream.SinkCount(), 2u);
  }
  // The dying sink has to take its link out of the stream's list before its pool is freed, or the
  // list would run through freed memory.
  EXPECT_EQ(stream.SinkCount(), 1u);
  EXPECT_EQ(stream.Links().First()->owner->sink, &survivor);
  EXPECT_EQ(survivor.Detach(&stream), 0);
  EXPECT_TRUE(stream.Links().IsEmpty());
}

TEST(ReportStreamTest, ASinkWithoutLinksRefusesEveryStream) {
  // With no pool at all, Attach refuses as it does when every link is taken.
  CountingReportSink sink(0);
  ReportStream stream("s", 0);
  EXPECT_EQ(sink.LinkStorage(), nullptr);
  EXPECT_EQ(sink.FreeCount(), 0u);
  EXPECT_EQ(sink.Attach(&stream), ReportSink::kRefused);
  EXPECT_EQ(sink.Detach(&stream), ReportSink::kNoStream);
}

TEST(ReportStreamTest, ASinkDeletedThroughItsBaseDetachesAndFreesItsPool) {
  ReportStream stream("s", 0);
  // A count of 16 puts the pool in a block of its own. Deleting through the base must therefore
  // run the sink's destructor to unlink the stream and free that block.
  ReportSink* sink = new CountingReportSink(16);
  ASSERT_EQ(sink->Attach(&stream), 0);
  delete sink;
  EXPECT_TRUE(stream.Links().IsEmpty());
}

}  // namespace
