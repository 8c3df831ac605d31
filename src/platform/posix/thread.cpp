/*
 * Runs a callable on a new thread with a chosen stack size and blocks until it returns; a failure
 * to set up or start the thread comes back as error text.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include "platform/system_error.hpp"

namespace quorvel::platform {
namespace {

struct ThreadStart {
    const std::function<void()>* work;
    std::string name;
};

void* thread_main(void* raw) {
    auto* start = static_cast<ThreadStart*>(raw);
    // Linux thread names are at most 15 bytes.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    (*start->work)();
    return nullptr;
}

}  // namespace

std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                                    const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) return system_error_text(error);
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    // Lives in this frame and points at the caller's callable; the join below keeps both alive
    // while the thread uses them.
    ThreadStart start{&work, name};
    pthread_t thread{};
    // A refused stack size skips the creation, yet the attributes are still destroyed before the
    // error returns.
    if (error == 0) error = pthread_create(&thread, &attributes, &thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (error != 0) return system_error_text(error);
    pthread_join(thread, nullptr);
    return std::nullopt;
}

}  // namespace quorvel::platform
