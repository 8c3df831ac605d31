#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quorvel::framework {

// The asynchronous task runtime: a few worker threads for short tasks, and a
// blocking pool for long operations, so neither the event loop nor a worker
// is held while a long operation runs.
class TaskRuntime {
public:
    static TaskRuntime& shared();

    // Runs `task` on a worker thread.
    void spawn(std::function<void()> task);

    // Runs `work` on the blocking pool, then calls `done` there with nothing
    // when it returned normally, or the one-line description of its fault
    // (naming the task and quoting the fault's message).
    void spawn_blocking(std::function<void()> work, std::function<void(std::optional<std::string>)> done);

    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

private:
    TaskRuntime();
    struct Workers;
    Workers* workers_;
};

}  // namespace quorvel::framework
