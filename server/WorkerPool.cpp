/*
 * Runs queued jobs on a fixed set of threads that share one mutex-guarded deque and a condition
 * variable. try_submit appends a job and wakes one worker, and each worker takes jobs from the
 * front and runs them outside the lock. stop raises the flag, wakes every worker and joins them.
 */
#include "WorkerPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::server {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_queued, int niceness) : _max_queued(max_queued) {
    if (threads == 0) threads = 1;
    _threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) _threads.emplace_back([this, niceness] { _run(niceness); });
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::try_submit(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        // A zero bound skips the size check, so the queue then grows without limit.
        if (_stopping || (_max_queued != 0 && _jobs.size() >= _max_queued)) return false;
        _jobs.push_back(std::move(job));
    }
    // The notify comes after unlocking, so the woken worker need not wait for the mutex.
    _wake.notify_one();
    return true;
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(_mutex);
        // After a completed stop, later calls, such as the one from the destructor, return here.
        if (_stopping && _threads.empty()) return;
        _stopping = true;
    }
    _wake.notify_all();
    for (auto& thread : _threads)
        if (thread.joinable()) thread.join();
    _threads.clear();
}

void WorkerPool::_run(int niceness) {
    if (niceness > 0) {
        // On Linux a nice value belongs to the thread, so only this worker gives way.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // A worker returns only once the queue is empty, so every job queued before stop still
            // runs.
            if (_jobs.empty()) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

}  // namespace zv::server
