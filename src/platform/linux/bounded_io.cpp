/*
 * Bounds how long a caller waits for a request on one device node. write() copies the report into
 * a job, claims the shared busy flag, hands the job to a detached thread and waits on the
 * condition variable until the job is done or the deadline passes. exclusive() claims the same
 * flag and runs its operation on the caller's thread. The state and each job are held through
 * shared pointers, so a worker that outlives its caller still finds both. The worker clears busy
 * and wakes all waiters when the write returns, which lets the next request in.
 */
#include "platform/linux/bounded_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace cvk::hidraw {

namespace {

using SteadyTime = std::chrono::steady_clock;

// A negative wait counts as 0, so the deadline is now and wait_until checks its predicate only
// once.
SteadyTime::time_point deadlineAfter(int ms)
{
    return SteadyTime::now() + std::chrono::milliseconds(std::max(ms, 0));
}

// Truncated to whole milliseconds and never negative; a deadline already past gives 0.
int msLeft(SteadyTime::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyTime::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// Shared by the caller and the worker; result and done are written only under the state's mutex.
struct WriteJob {
    std::vector<uint8_t> data;
    int result = -1;
    bool done = false;
};

}  // namespace

struct BoundedIo::State {
    explicit State(WriteFn fn) : write(std::move(fn)) {}
    WriteFn write;
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;  // a request runs, on a worker or in exclusive()
};

BoundedIo::BoundedIo(WriteFn write) : state_(std::make_shared<State>(std::move(write))) {}

BoundedIo::~BoundedIo() = default;

int BoundedIo::write(std::span<const uint8_t> report, int timeoutMs)
{
    try {
        const auto deadline = deadlineAfter(timeoutMs);
        auto job = std::make_shared<WriteJob>();
        job->data.assign(report.begin(), report.end());

        std::unique_lock lock(state_->mutex);
        // Both waits share one deadline, so waiting for an earlier request uses up the timeout:
        // with 500 ms and 300 ms spent waiting, at most 200 ms remain for this write.
        if (!state_->changed.wait_until(lock, deadline, [&] { return !state_->busy; }))
            return -1;
        state_->busy = true;
        // Unlocked before the thread starts, because the worker must take the mutex to report.
        lock.unlock();

        try {
            // The lambda captures the shared pointers by value, so state and job live until the
            // worker ends, even after the caller and this object are gone.
            std::thread([state = state_, job] {
                int result = -1;
                try {
                    result = state->write(job->data);
                } catch (...) {}
                {
                    std::lock_guard guard(state->mutex);
                    job->result = result;
                    job->done = true;
                    state->busy = false;
                }
                state->changed.notify_all();
            }).detach();
        } catch (...) {
            {
                // No worker was started, so nothing else would clear busy.
                std::lock_guard guard(state_->mutex);
                state_->busy = false;
            }
            state_->changed.notify_all();
            return -1;
        }

        lock.lock();
        // On timeout busy stays set; the worker clears it once the write returns.
        if (!state_->changed.wait_until(lock, deadline, [&] { return job->done; }))
            return -1;
        return job->result;
    } catch (...) {
        return -1;
    }
}

bool BoundedIo::exclusive(int waitMs, const std::function<void(int)>& op)
{
    try {
        const auto deadline = deadlineAfter(waitMs);
        {
            std::unique_lock lock(state_->mutex);
            if (!state_->changed.wait_until(lock, deadline, [&] { return !state_->busy; }))
                return false;
            state_->busy = true;
        }
        try {
            // An exception from op is swallowed so that busy is always released afterwards.
            op(msLeft(deadline));
        } catch (...) {}
        {
            std::lock_guard guard(state_->mutex);
            state_->busy = false;
        }
        state_->changed.notify_all();
        return true;
    } catch (...) {
        return false;
    }
}

bool BoundedIo::busy() const
{
    std::lock_guard guard(state_->mutex);
    // Only a snapshot: another thread may change the flag right after.
    return state_->busy;
}

}  // namespace cvk::hidraw
