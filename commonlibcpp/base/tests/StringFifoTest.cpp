#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/base/StringFifo.h"
#include "platform/Exception.h"

TEST(StringFifo, PushPopInArrivalOrder) {
  CStringFifo fifo;
  EXPECT_FALSE(fifo.HasItems());
  EXPECT_EQ(fifo.Push("first"), 0);
  EXPECT_EQ(fifo.Push("second"), 1);
  EXPECT_EQ(fifo.Push("third"), 2);
  EXPECT_STREQ(fifo.Pop(0), "first");
  EXPECT_EQ(fifo.GetCount(), 2);
  EXPECT_STREQ(fifo.Pop(1), "third");
  EXPECT_TRUE(fifo.HasItems());
  EXPECT_STREQ(fifo.Pop(0), "second");
  EXPECT_FALSE(fifo.HasItems());
}

TEST(StringFifo, PopOutsideTheQueueThrowsAndReleasesIt) {
  CStringFifo fifo;
  EXPECT_THROW(fifo.Pop(0), CInvalidArgException);
  fifo.Push("only");
  EXPECT_THROW(fifo.Pop(1), CInvalidArgException);
  EXPECT_THROW(fifo.Pop(-1), CInvalidArgException);
  // Not left busy: this would poll for ever otherwise.
  EXPECT_EQ(fifo.GetCount(), 1);
  EXPECT_STREQ(fifo.Pop(0), "only");
}

TEST(StringFifo, EightThreadsPushingAndPoppingLoseAndDuplicateNothing) {
  constexpr int kThreads = 8;
  constexpr int kItems = 300;
  CStringFifo fifo;
  std::vector<std::vector<std::string>> popped(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread pops only after its own push, so the queue is never empty when it pops.
      for (int i = 0; i < kItems; ++i) {
        fifo.Push(FormatString("%d:%d", t, i));
        popped[t].push_back(fifo.Pop(0).str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(fifo.HasItems());

  std::vector<std::string> all;
  for (const auto& items : popped) all.insert(all.end(), items.begin(), items.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "duplicated item";
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kItems));
}

TEST(StringFifo, OneConsumerGetsEveryProducersItemsInOrder) {
  constexpr int kProducers = 7;
  constexpr int kItems = 300;
  CStringFifo fifo;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kItems; ++i) fifo.Push(FormatString("%d:%d", p, i));
    });
  }
  std::map<int, int> next;
  int received = 0;
  while (received < kProducers * kItems) {
    if (!fifo.HasItems()) continue;
    int producer = -1, item = -1;
    ASSERT_EQ(sscanf(fifo.Pop(0).GetString(), "%d:%d", &producer, &item), 2);
    ASSERT_EQ(item, next[producer]++) << "producer " << producer;
    ++received;
  }
  for (std::thread& thread : producers) thread.join();
  EXPECT_EQ(fifo.GetCount(), 0);
}
