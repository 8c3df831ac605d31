/*
 * Runs one piece of work on a new named thread and blocks the caller until it ends, which keeps
 * the start record and the borrowed work, both reached through raw pointers, alive for the whole
 * run.
 */
#include "platform/thread.hpp"

#include "platform/system_error.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

struct ThreadStart {
    const std::function<void()>* work;
    std::wstring name;
};

DWORD WINAPI thread_main(LPVOID raw) {
    auto* start = static_cast<ThreadStart*>(raw);
    // SetThreadDescription is missing before Windows 10 1607: look it up.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        if (auto set = reinterpret_cast<SetDescription>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")))) {
            set(::GetCurrentThread(), start->name.c_str());
        }
    }
    (*start->work)();
    return 0;
}

}  // namespace

std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                                    const std::function<void()>& work) {
    ThreadStart start{&work, win32::widen(name)};
    // With this flag stack_bytes is the reserved stack size; without it, the value would set the
    // initially committed size.
    win32::Handle thread(::CreateThread(nullptr, stack_bytes, &thread_main, &start,
                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    // An error text means the work never ran.
    if (!thread.valid()) return last_system_error_text();
    ::WaitForSingleObject(thread.get(), INFINITE);
    return std::nullopt;
}

}  // namespace quorvel::platform
