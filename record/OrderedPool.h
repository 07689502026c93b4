#pragma once
// Items read on a pool of threads, their results handed back in the items' order, with what
// waits bounded: at most Ahead items listed beyond the next result in order, and at most
// WaitingBytes of finished results behind it. The inspector and the Python scan share it.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tagscope {

// One job per core this process may run on.
unsigned CoresAvailable();

// Three parties share the pool. The lister (one thread) fills free slots with items and
// publishes them; the jobs each take a run of what is published, make each result in the
// item's slot, and mark it finished; the taker (one thread, which may be the lister) takes
// the finished results at the front in one go and releases their slots when it is done with
// them. Hand-offs go in runs, so that threads do not wake each other for every item: a job
// takes its share of what is published, and the taker is woken only by the result it waits
// for. The slots are a ring that keeps its items and results: what they hold stays for the
// next item of the slot to reuse its buffers; a taker that wants the memory back at once moves
// a result out of its slot (an assignment may keep a string's buffer).
//
// A job whose result would pass WaitingBytes holds it, and makes no other, until there is
// room or it is the next in order, so that a single huge result still goes: a slow item holds
// back a bounded amount of memory whatever the number of jobs. Work must not throw: a result
// carries its own failure.
template <class Item, class Result>
class OrderedPool {
public:
    struct Bounds {
        std::size_t Ahead;         // items listed beyond the next result in order; at least 1
        std::size_t WaitingBytes;  // of finished results not yet released
    };
    // Makes the result of an item in place and gives its size in bytes, as it waits.
    using Work = std::function<std::size_t(const Item&, Result&)>;

    OrderedPool(unsigned Jobs, Bounds Limits, Work Make)
        : FJobs(std::max(1u, Jobs)), FLimits(Limits), FMake(std::move(Make)),
          FSlots(2 * std::max<std::size_t>(1, Limits.Ahead)) {
        assert(Limits.Ahead > 0);
        FThreads.reserve(FJobs);
        for (unsigned i = 0; i < FJobs; ++i) FThreads.emplace_back([this] { Job(); });
    }

    ~OrderedPool() { Stop(); }

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // The lister's side. Room is how many items may be listed now; WaitForRoom first waits
    // until at least Least may (0 when the pool stops). Listing(K) is the K-th free slot's item,
    // K < Room; Publish hands the first N of them to the jobs, and Last says no more come.
    std::size_t Room() {
        std::lock_guard lock(FMutex);
        return RoomNow();
    }

    std::size_t WaitForRoom(std::size_t Least) {
        std::unique_lock lock(FMutex);
        Least = std::min(Least, FLimits.Ahead);
        FRoom.wait(lock, [&] { return FStopping || RoomNow() >= Least; });
        return FStopping ? 0 : RoomNow();
    }

    Item& Listing(std::size_t K) { return SlotOf(FListed + K).What; }

    void Publish(std::size_t N, bool Last = false) {
        std::lock_guard lock(FMutex);
        assert(N <= RoomNow());
        FListed += N;
        FEnded = FEnded || Last;
        // One job is woken, and it wakes the next while work is left: the lister (the Python
        // scan's caller, which also builds the records' dicts) pays for one wake, not for all.
        FWork.notify_one();
        FReady.notify_one();
    }

    // The taker's side. Take waits until the next result in order is finished and gives the
    // number N of finished results from it on; 0 once every published item was taken and the
    // listing has ended, or the pool stops. Once the next item is listed, it is shown to
    // Waiting before the wait. TakeFor gives up after Timeout: nullopt then, nothing taken.
    // Taken(K) is the K-th result taken and not yet released, oldest first; Release(N) gives
    // the first N of them back.
    std::size_t Take() { return *TakeUntil(std::nullopt, [](const Item&) {}); }

    template <class Seen>
    std::size_t Take(Seen&& Waiting) {
        return *TakeUntil(std::nullopt, Waiting);
    }

    std::optional<std::size_t> TakeFor(std::chrono::milliseconds Timeout) {
        return TakeUntil(std::chrono::steady_clock::now() + Timeout, [](const Item&) {});
    }

    Result& Taken(std::size_t K) { return SlotOf(FReleased + K).Made; }

    void Release(std::size_t N) {
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < N; ++k) bytes += SlotOf(FReleased + k).Size;
        std::lock_guard lock(FMutex);
        assert(FReleased + N <= FHead);
        FReleased += N;
        FWaiting -= bytes;
        FWaited.notify_all();
        FRoom.notify_one();
    }

    // Ends the jobs: those making a result finish it first. Nothing is taken after it.
    void Stop() {
        Abandon();
        for (std::thread& t : FThreads) t.join();
        FThreads.clear();
    }

    // Asks the jobs to end as Stop does, without waiting for them: for a thread that must not
    // wait (one the Python interpreter strands as it exits). Stop still joins them.
    void Abandon() {
        std::lock_guard lock(FMutex);
        FStopping = true;
        FWork.notify_all();
        FWaited.notify_all();
        FRoom.notify_all();
        FReady.notify_all();
    }

private:
    struct Slot {
        Item What{};
        Result Made{};
        std::size_t Size = 0;
        bool Finished = false;
    };

    Slot& SlotOf(std::size_t Number) { return FSlots[Number % FSlots.size()]; }

    // The slots between FReleased and FHead are the taker's until it releases them.
    std::size_t RoomNow() const {
        const std::size_t ahead = FListed - FHead, used = FListed - FReleased;
        return std::min(FLimits.Ahead - std::min(FLimits.Ahead, ahead), FSlots.size() - used);
    }

    void Job() {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWork.wait(lock, [&] { return FStopping || FClaimed < FListed || FEnded; });
            if (FStopping || FClaimed == FListed) {
                FWork.notify_one();  // the listing ended: the next job ends too
                return;
            }
            const std::size_t first = FClaimed;
            const std::size_t share = std::max<std::size_t>(1, (FListed - FClaimed) / FJobs);
            FClaimed += share;
            if (FClaimed < FListed) FWork.notify_one();
            lock.unlock();
            for (std::size_t number = first; number < first + share; ++number) {
                Slot& slot = SlotOf(number);
                const std::size_t size = FMake(slot.What, slot.Made);
                lock.lock();
                FWaited.wait(lock, [&] {
                    return FStopping || number == FHead ||
                           FWaiting + size <= FLimits.WaitingBytes;
                });
                slot.Size = size;
                slot.Finished = true;
                FWaiting += size;
                if (number == FHead) FReady.notify_one();
                if (FStopping) return;  // the rest of the run is not made
                lock.unlock();
            }
            lock.lock();
        }
    }

    template <class Seen>
    std::optional<std::size_t> TakeUntil(
        std::optional<std::chrono::steady_clock::time_point> Deadline, Seen&& Waiting) {
        std::unique_lock lock(FMutex);
        const auto wait = [&](auto Done) {
            if (!Deadline) {
                FReady.wait(lock, Done);
                return true;
            }
            return FReady.wait_until(lock, *Deadline, Done);
        };
        if (!wait([&] { return FStopping || FHead < FListed || FEnded; })) return std::nullopt;
        if (FStopping || FHead == FListed) return 0;
        Slot& front = SlotOf(FHead);
        // Its item is read only until the slot is released, which only the taker does.
        lock.unlock();
        Waiting(std::as_const(front.What));
        lock.lock();
        if (!wait([&] { return FStopping || front.Finished; })) return std::nullopt;
        if (FStopping) return 0;
        std::size_t n = 0;
        while (FHead + n < FListed && SlotOf(FHead + n).Finished) {
            SlotOf(FHead + n).Finished = false;
            ++n;
        }
        FHead += n;
        // The lister says how much room it waits for; a wake without a waiter costs nothing.
        FRoom.notify_one();
        // A job holding the result now next in order may put it in.
        FWaited.notify_all();
        return n;
    }

    const unsigned FJobs;
    const Bounds FLimits;
    const Work FMake;
    std::vector<Slot> FSlots;  // a ring by item number: Ahead listed, Ahead more being taken
    std::mutex FMutex;
    std::condition_variable FRoom, FWork, FReady, FWaited;
    std::vector<std::thread> FThreads;  // the jobs, from the start; a lazy user makes the pool late
    // Item numbers: released < head <= claimed, listed; FHead is the next result to take.
    std::size_t FListed = 0, FClaimed = 0, FHead = 0, FReleased = 0;
    std::size_t FWaiting = 0;  // bytes of finished results not yet released
    bool FEnded = false;       // no more items are listed
    bool FStopping = false;
};

}  // namespace tagscope
