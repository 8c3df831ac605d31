/*
 * Short tasks pass through one locked queue to a few detached workers, while each blocking job
 * gets a detached thread of its own and reports through its callback. The queue has no bound, and
 * workers sleep while it is empty. Tasks are taken in the order they came, but may overlap and
 * finish in another.
 */
#include "framework/task_runtime.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::framework {

struct TaskRuntime::Workers {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::atomic<unsigned long> next_id{1};

    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                // The predicate is also tested before sleeping, so a task queued earlier is not
                // missed.
                wake.wait(lock, [&] { return !queue.empty(); });
                task = std::move(queue.front());
                queue.pop_front();
            }
            try {
                task();
            } catch (...) {
                // A task answers through its own channel; a fault here only
                // ends that task.
            }
        }
    }
};

TaskRuntime& TaskRuntime::shared() {
    // Lives for the whole process; its threads never end.
    static TaskRuntime* runtime = new TaskRuntime();
    return *runtime;
}

TaskRuntime::TaskRuntime() : workers_(new Workers()) {
    // A core count reported as 0 (unknown) gives 2 workers, 3 gives 3 and 16 gives 4.
    const unsigned count = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i) std::thread([w = workers_] { w->loop(); }).detach();
}

void TaskRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(workers_->mutex);
        workers_->queue.push_back(std::move(task));
    }
    workers_->wake.notify_one();
}

void TaskRuntime::spawn_blocking(std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
    const unsigned long id = workers_->next_id.fetch_add(1);
    std::thread([id, work = std::move(work), done = std::move(done)] {
        std::optional<std::string> failure;
        try {
            work();
        } catch (const std::exception& fault) {
            failure = "task " + std::to_string(id) + " failed with message \"" + fault.what() + "\"";
        } catch (...) {
            failure = "task " + std::to_string(id) + " failed";
        }
        // Runs outside the try, so `done` must not throw: an escaping exception would end the
        // process.
        done(std::move(failure));
    }).detach();
}

}  // namespace quorvel::framework
