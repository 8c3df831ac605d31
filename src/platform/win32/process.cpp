#include "platform/process.hpp"

#include <algorithm>

#include "platform/command_line.hpp"
#include "platform/path_list.hpp"
#include "platform/system_error.hpp"
#include "platform/system_text.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

// Environment names compare without letter case, as the system does.
bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The name of an environment entry; names of the hidden per-drive entries
// ("=C:=C:\x") begin with their "=".
std::wstring_view entry_name(std::wstring_view entry) {
    const std::size_t eq = entry.find(L'=', 1);
    return entry.substr(0, eq == std::wstring_view::npos ? entry.size() : eq);
}

std::vector<std::wstring> inherited_environment() {
    std::vector<std::wstring> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return entries;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
    ::FreeEnvironmentStringsW(block);
    return entries;
}

// The inherited environment with the changes applied in order: a changed
// name loses every earlier entry of that name, whatever its letter case.
std::vector<std::wstring> merged_environment(const std::vector<std::pair<std::string, std::string>>& changes) {
    auto entries = inherited_environment();
    for (const auto& [name, value] : changes) {
        const std::wstring wide_name = win32::widen(name);
        std::erase_if(entries, [&](const std::wstring& entry) { return same_name(entry_name(entry), wide_name); });
        entries.push_back(wide_name + L"=" + win32::widen(value));
    }
    return entries;
}

std::wstring environment_block(const std::vector<std::wstring>& entries) {
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block += L'\0';
    }
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

std::optional<std::wstring> variable(const std::vector<std::wstring>& entries, std::wstring_view name) {
    for (const auto& entry : entries) {
        if (same_name(entry_name(entry), name)) return entry.substr(std::min(entry.size(), name.size() + 1));
    }
    return std::nullopt;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring system_folder(UINT (*query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

UINT system_directory(LPWSTR buffer, UINT size) { return ::GetSystemDirectoryW(buffer, size); }
UINT windows_directory(LPWSTR buffer, UINT size) { return ::GetWindowsDirectoryW(buffer, size); }

// A bare program name ("taskkill") is looked up in the child's search path,
// then in the system folders; never in the current folder, where anyone who
// can write there could plant a program of that name.
std::optional<std::wstring> resolve_program(const std::filesystem::path& program,
                                            const std::vector<std::wstring>& environment) {
    if (program.has_parent_path() || program.has_root_path()) return program.native();
    std::wstring name = program.native();
    if (!program.has_extension()) name += L".exe";
    std::vector<std::wstring> folders;
    if (const auto path = variable(environment, L"PATH")) {
        for (const auto& entry : split_windows_path_list(win32::narrow(*path))) {
            if (!entry.empty()) folders.push_back(win32::widen(entry));
        }
    }
    folders.push_back(system_folder(&system_directory));
    folders.push_back(system_folder(&windows_directory));
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const std::wstring candidate = (std::filesystem::path(folder) / name).native();
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

win32::Handle open_null(DWORD access) {
    auto attributes = inheritable();
    return win32::Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Writes land at the end of the file even while others write to it too.
win32::Handle open_append(const std::filesystem::path& file) {
    auto attributes = inheritable();
    return win32::Handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The handle a child gets for one standard stream (none for an inherited
// stream this process does not have), or the system's error code.
std::variant<win32::Handle, DWORD> stream_handle(const StreamTarget& target, DWORD std_handle, DWORD null_access) {
    switch (target.kind) {
        case StreamTarget::Kind::Inherit: {
            const HANDLE own = ::GetStdHandle(std_handle);
            HANDLE copy = nullptr;
            if (own == nullptr || own == INVALID_HANDLE_VALUE ||
                !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                                   DUPLICATE_SAME_ACCESS)) {
                return win32::Handle();
            }
            return win32::Handle(copy);
        }
        case StreamTarget::Kind::Null: {
            auto handle = open_null(null_access);
            if (!handle.valid()) return ::GetLastError();
            return handle;
        }
        case StreamTarget::Kind::AppendToFile: {
            auto handle = open_append(target.file);
            if (!handle.valid()) return ::GetLastError();
            return handle;
        }
        case StreamTarget::Kind::AppendToFileElseNull: {
            auto handle = open_append(target.file);
            if (!handle.valid()) handle = open_null(null_access);
            if (!handle.valid()) return ::GetLastError();
            return handle;
        }
    }
    return win32::Handle();
}

// The attribute list that limits what the child inherits to its three
// standard handles, so a handle another thread makes inheritable at the
// same moment never leaks into this child.
class HandleList {
public:
    explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        ok_ = ::InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
              ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                          handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    bool ok() const { return ok_; }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ok_ = false;
};

// The job every child that ends with this process joins: the system ends
// the job's processes (and theirs) when its last handle closes, which is
// when this process ends, however it ends. Made once and never closed here;
// not inheritable, so no other process keeps it open. None when the system
// gives none.
HANDLE tying_job() {
    static const HANDLE job = [] {
        const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return HANDLE{nullptr};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

}  // namespace

std::variant<ChildProcess, std::string> ChildProcess::spawn(const ProcessCommand& command) {
    // Nothing starts with a shorter text than the caller checked.
    if (auto problem = command_text_problem(command)) return "could not start the program: " + *problem;
    const auto environment = merged_environment(command.env);
    const auto application = resolve_program(command.program, environment);
    if (!application) return system_error_text(ERROR_FILE_NOT_FOUND);

    win32::Handle streams[3];
    const std::tuple<const StreamTarget*, DWORD, DWORD> targets[3] = {
        {&command.stdin_target, STD_INPUT_HANDLE, GENERIC_READ},
        {&command.stdout_target, STD_OUTPUT_HANDLE, GENERIC_WRITE},
        {&command.stderr_target, STD_ERROR_HANDLE, GENERIC_WRITE}};
    std::vector<HANDLE> inherited;
    for (int i = 0; i < 3; ++i) {
        auto [target, which, access] = targets[i];
        auto handle = stream_handle(*target, which, access);
        if (auto* error = std::get_if<DWORD>(&handle)) return system_error_text(static_cast<int>(*error));
        streams[i] = std::move(std::get<win32::Handle>(handle));
        if (streams[i].valid()) inherited.push_back(streams[i].get());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams[0].get();
    startup.StartupInfo.hStdOutput = streams[1].get();
    startup.StartupInfo.hStdError = streams[2].get();
    std::optional<HandleList> handle_list;
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    // Held until it has joined the job, so nothing it starts escapes it.
    if (command.ends_with_this_process) flags |= CREATE_SUSPENDED;
    if (!inherited.empty()) {
        handle_list.emplace(inherited);
        if (!handle_list->ok()) return last_system_error_text();
        startup.lpAttributeList = handle_list->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    std::wstring command_line =
        win32::widen(windows_command_line(path_text(command.program), command.args, command.raw_args));
    std::wstring block = environment_block(environment);
    const std::wstring working_dir = command.working_dir ? command.working_dir->native() : std::wstring();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(application->c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                          flags, block.data(), command.working_dir ? working_dir.c_str() : nullptr,
                          &startup.StartupInfo, &info)) {
        return last_system_error_text();
    }
    if (command.ends_with_this_process) {
        // A child that cannot join the job (a system that refuses nested
        // jobs) still runs: it only loses the tie.
        if (const HANDLE job = tying_job()) (void)::AssignProcessToJobObject(job, info.hProcess);
        if (::ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
            const std::string error = last_system_error_text();
            ::TerminateProcess(info.hProcess, 1);
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
            return error;
        }
    }
    ChildProcess child(static_cast<int>(info.dwProcessId));
    child.process_handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
    child.thread_handle_ = reinterpret_cast<std::intptr_t>(info.hThread);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exited_(std::exchange(other.exited_, std::nullopt)),
      process_handle_(std::exchange(other.process_handle_, 0)),
      thread_handle_(std::exchange(other.thread_handle_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        exited_ = std::exchange(other.exited_, std::nullopt);
        process_handle_ = std::exchange(other.process_handle_, 0);
        thread_handle_ = std::exchange(other.thread_handle_, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess() { release(); }

// Closing the handles does not end the process.
void ChildProcess::release() {
    if (process_handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(process_handle_));
    if (thread_handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(thread_handle_));
    process_handle_ = 0;
    thread_handle_ = 0;
    pid_ = -1;
}

ExitState ChildProcess::try_wait() {
    if (exited_) return *exited_;
    if (process_handle_ == 0) return WaitFailed{"no process"};
    const auto process = reinterpret_cast<HANDLE>(process_handle_);
    // The process object tells whether it has ended: STILL_ACTIVE (259) from
    // GetExitCodeProcess is also a code a process may exit with.
    const DWORD state = ::WaitForSingleObject(process, 0);
    if (state == WAIT_TIMEOUT) return StillRunning{};
    if (state != WAIT_OBJECT_0) return WaitFailed{last_system_error_text()};
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return WaitFailed{last_system_error_text()};
    exited_ = Exited{static_cast<int>(static_cast<std::int32_t>(code)), std::nullopt};
    return *exited_;
}

std::optional<std::string> ChildProcess::kill() {
    if (exited_) return std::nullopt;
    if (process_handle_ == 0) return std::string("no process");
    const auto process = reinterpret_cast<HANDLE>(process_handle_);
    if (!::TerminateProcess(process, 1)) {
        const DWORD error = ::GetLastError();
        // Ending a process that has already exited is refused; that is no failure.
        if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return std::nullopt;
        return system_error_text(static_cast<int>(error));
    }
    return std::nullopt;
}

}  // namespace quorvel::platform
