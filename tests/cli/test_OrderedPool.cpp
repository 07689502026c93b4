// The ordered pool under the inspector's and the Python scan's threads: results in the items'
// order for any number of jobs and any bounds, what waits behind a slow item bounded by count
// and by bytes, a taker that gives up after a time, and a stop in the middle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "record/OrderedPool.h"

namespace {

using tagscope::OrderedPool;
using namespace std::chrono_literals;
using Pool = OrderedPool<std::size_t, std::string>;

// Holds the jobs that make a held item until it is opened.
class Gate {
public:
    void Wait() {
        std::unique_lock lock(FMutex);
        FOpened.wait(lock, [&] { return FOpen; });
    }
    void Open() {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FOpened.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FOpened;
    bool FOpen = false;
};

// Waits until Count stops below Least, then a little more, so that what could still happen
// has had its time; the count then.
std::size_t Settled(const std::atomic<std::size_t>& Count, std::size_t Least) {
    for (int i = 0; i < 5000 && Count < Least; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);
    return Count;
}

// Lists 0 .. Items-1 on a thread of its own, as the inspector's walker does.
std::thread Lister(Pool& P, std::size_t Items, std::size_t Least) {
    return std::thread([&P, Items, Least] {
        for (std::size_t next = 0; next < Items;) {
            const std::size_t room = P.WaitForRoom(Least);
            if (!room) return;  // stopped
            std::size_t n = 0;
            for (; n < room && next < Items; ++n) P.Listing(n) = next++;
            P.Publish(n, next == Items);
        }
    });
}

// Takes every result, releasing each run after it; the results in the order taken.
std::vector<std::string> TakeAll(Pool& P) {
    std::vector<std::string> out;
    while (const std::size_t n = P.Take()) {
        for (std::size_t k = 0; k < n; ++k) out.push_back(P.Taken(k));
        P.Release(n);
    }
    return out;
}

TEST(OrderedPool, ResultsComeInTheItemsOrderForEveryNumberOfJobsAndBounds) {
    const struct {
        unsigned Jobs;
        std::size_t Ahead, WaitingBytes;
        bool OwnLister;  // else the taker lists, without waiting, as the Python scan does
    } cases[] = {{1, 1, 0, true},   {3, 5, 1 << 20, true}, {16, 128, 1 << 20, true},
                 {8, 64, 40, true}, {4, 8, 1 << 20, false}, {16, 32, 10, false}};
    constexpr std::size_t Items = 600;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < Items; ++i) expected.push_back(std::to_string(i * 7));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Jobs << " jobs, " << c.Ahead << " ahead, "
                                        << c.WaitingBytes << " bytes, own lister " << c.OwnLister);
        Pool pool(c.Jobs, {c.Ahead, c.WaitingBytes}, [](const std::size_t& I, std::string& R) {
            // Items of very different cost, so that later ones are often done first.
            if (I % 13 == 0) std::this_thread::sleep_for(std::chrono::microseconds(I % 7 * 200));
            R = std::to_string(I * 7);
            return R.size();
        });
        std::vector<std::string> got;
        if (c.OwnLister) {
            std::thread lister = Lister(pool, Items, c.Ahead - c.Ahead / 2);
            got = TakeAll(pool);
            lister.join();
        } else {
            std::size_t next = 0;
            for (;;) {
                std::size_t n = 0;
                for (const std::size_t room = pool.Room(); n < room && next < Items; ++n)
                    pool.Listing(n) = next++;
                if (n || next == Items) pool.Publish(n, next == Items);
                const std::size_t taken = pool.Take();
                if (!taken) break;
                for (std::size_t k = 0; k < taken; ++k) got.push_back(pool.Taken(k));
                pool.Release(taken);
            }
        }
        EXPECT_EQ(got, expected);
    }
}

// Item 0 is held; the others may go on only as far as the bounds let them.
TEST(OrderedPool, WhatWaitsBehindASlowItemIsBoundedByCountAndByBytes) {
    const struct {
        const char* Name;
        unsigned Jobs;
        std::size_t Ahead, WaitingBytes, FirstSize, Made;
    } cases[] = {
        // Items listed beyond the next in order: 0 .. 5 only, whatever the jobs could do.
        {"count", 4, 6, 1 << 20, 100, 6},
        // Three results of 100 bytes fit in 350; each of the other seven jobs makes one more,
        // which it holds; the first, far over the bound, still goes as the next in order.
        {"bytes", 8, 64, 350, 5000, 1 + 3 + 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Gate gate;
        std::atomic<std::size_t> made{0};
        constexpr std::size_t Items = 200;
        Pool pool(c.Jobs, {c.Ahead, c.WaitingBytes}, [&](const std::size_t& I, std::string& R) {
            ++made;
            if (I == 0) gate.Wait();
            R.assign(I == 0 ? c.FirstSize : 100, 'r');
            return R.size();
        });
        std::thread lister = Lister(pool, Items, c.Ahead - c.Ahead / 2);
        EXPECT_EQ(Settled(made, c.Made), c.Made);
        EXPECT_EQ(pool.TakeFor(20ms), std::nullopt);  // the first is not done
        gate.Open();
        const std::vector<std::string> got = TakeAll(pool);
        lister.join();
        ASSERT_EQ(got.size(), Items);
        EXPECT_EQ(got[0].size(), c.FirstSize);
        EXPECT_EQ(made, Items);
    }
}

// The Python scan stops in the middle when it is interrupted or dropped: the lister waiting for
// room, the jobs waiting with their results and the taker all end.
TEST(OrderedPool, StopEndsEveryWait) {
    Gate gate;
    std::atomic<std::size_t> made{0};
    auto pool = std::make_unique<Pool>(4, Pool::Bounds{16, 1}, [&](const std::size_t& I,
                                                                   std::string& R) {
        ++made;
        if (I == 0) gate.Wait();
        R = "result";
        return R.size();
    });
    std::thread lister = Lister(*pool, 1000, 8);
    Settled(made, 4);
    std::thread taker([&] {
        std::this_thread::sleep_for(20ms);
        pool->Stop();  // waits for the jobs, the one of item 0 held at its gate
    });
    // Item 0 cannot be done while its gate is shut, so only the stop ends this wait.
    EXPECT_EQ(pool->Take(), 0u);
    gate.Open();  // the job of item 0 ends its item, then sees the stop
    taker.join();
    lister.join();  // its wait for room ends with the stop: WaitForRoom gives 0, listed items stay
    pool.reset();
    EXPECT_LT(made.load(), 1000u);
}

// The pool's default size follows the process's affinity mask (taskset, container limits), not
// the machine's cores.
TEST(OrderedPool, CoresAvailableFollowsTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(tagscope::CoresAvailable(), unsigned(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(tagscope::CoresAvailable(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
