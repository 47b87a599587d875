#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::server {

// A fixed set of threads that run submitted jobs in order of arrival. A bound on the queue turns
// a flood into quick refusals instead of an ever longer wait. Blocking work (the database, password
// hashing) runs here so that the I/O threads only move bytes.
class WorkerPool {
public:
    // `max_queued` 0 means unbounded; `niceness` > 0 lowers the threads' scheduling priority, so
    // that expensive background work yields the processor to cheap requests.
    WorkerPool(std::size_t threads, std::size_t max_queued, int niceness = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false when the queue is full or the pool is stopping.
    bool try_submit(std::function<void()> job);
    // Runs every job already queued, then joins the threads.
    void stop();

private:
    void _run(int niceness);

    std::size_t _max_queued;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

}  // namespace zv::server
