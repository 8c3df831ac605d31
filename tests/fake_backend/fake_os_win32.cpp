/*
 * Implements the same system calls on Winsock and the Win32 process functions. Text crosses
 * between the system's UTF-16 and the callers' UTF-8 through two local helpers. Socket handles are
 * cast to and from the shared Socket type, with INVALID_SOCKET turned into no_socket. init_os has
 * to run before the socket functions, because Winsock refuses calls until WSAStartup has
 * succeeded.
 */
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "fake_os.hpp"

namespace fake {
namespace {

// Converts in two passes: the first call, given no buffer, only returns the size needed, and the
// second fills a string of that size. The length is passed explicitly, so no terminator is counted
// or written. Empty input gives size 0 and an empty string.
std::string utf8(const wchar_t* text, std::size_t length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

}  // namespace

void init_os() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    // No error dialogs from a crashing test double.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

Socket listen_loopback(std::uint16_t port, bool reuse_port) {
    const SOCKET fd = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == INVALID_SOCKET) return no_socket;
    // SO_REUSEADDR is Windows' way to let a second socket bind the same port.
    if (reuse_port) {
        // Set only on request: without it Windows refuses to bind a port that another socket is
        // listening on, so a plain listener still finds out that its port is taken.
        const BOOL on = TRUE;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::closesocket(fd);
        return no_socket;
    }
    return static_cast<Socket>(fd);
}

Socket accept_connection(Socket listener) {
    const SOCKET fd = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return fd == INVALID_SOCKET ? no_socket : static_cast<Socket>(fd);
}

long receive(Socket socket, char* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0);
}

bool send_all(Socket socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const int sent = ::send(static_cast<SOCKET>(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void close_socket(Socket socket) {
    if (socket != no_socket) ::closesocket(static_cast<SOCKET>(socket));
}

long current_pid() { return static_cast<long>(::GetCurrentProcessId()); }

// Windows keeps a dead parent's id in the child's record, so the parent is
// watched through a handle: once it has ended this answers 0, as if the
// process had been re-parented.
long parent_pid() {
    // Runs once, on the first call, and keeps the id and the handle for the life of the process.
    // The handle is left open on purpose: while it is held, Windows can't give the parent's id to
    // another process.
    static const auto parent = []() -> std::pair<long, HANDLE> {
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return {0, nullptr};
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless the structure's size is filled in first.
        entry.dwSize = sizeof entry;
        DWORD id = 0;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
            if (entry.th32ProcessID == ::GetCurrentProcessId()) id = entry.th32ParentProcessID;
        }
        ::CloseHandle(snapshot);
        // SYNCHRONIZE is the one right that waiting on the handle needs. No parent found, or one
        // that can't be opened, leaves a null handle, which is answered with 0 below.
        return {static_cast<long>(id), id != 0 ? ::OpenProcess(SYNCHRONIZE, FALSE, id) : nullptr};
    }();
    // A timeout of 0 makes this a poll: WAIT_OBJECT_0 means the parent has ended, and a running
    // parent gives a timeout at once.
    if (parent.second == nullptr || ::WaitForSingleObject(parent.second, 0) == WAIT_OBJECT_0) return 0;
    return parent.first;
}

std::string raw_command_line() {
    const wchar_t* line = ::GetCommandLineW();
    return line != nullptr ? utf8(line, std::wcslen(line)) : std::string();
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return entries;
    // The block is a run of terminated strings closed by an empty one. For A=1 and B=2 each step
    // is 3 + 1 characters, and the second step lands on the closing null.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        if (entry[0] == L'=') continue;  // the hidden per-drive folders
        entries.push_back(utf8(entry, std::wcslen(entry)));
    }
    ::FreeEnvironmentStringsW(block);
    return entries;
}

long spawn_sleeper(const std::string& self) {
    ::SetEnvironmentVariableW(L"QUORVEL_FAKE_ROLE", L"sleeper");
    ::SetEnvironmentVariableW(L"QUORVEL_FAKE_PARENT", std::to_wstring(current_pid()).c_str());
    std::wstring program = wide(self);
    // Quotes keep a path with spaces in one piece. The string is a local, writable one because
    // CreateProcessW may modify the command line in place.
    std::wstring command_line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The null environment argument hands the child a copy of this process's own, which is why the
    // two variables are set before the call and removed after it, whether or not it succeeded.
    const BOOL started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                          nullptr, nullptr, &startup, &info);
    ::SetEnvironmentVariableW(L"QUORVEL_FAKE_ROLE", nullptr);
    ::SetEnvironmentVariableW(L"QUORVEL_FAKE_PARENT", nullptr);
    if (!started) return -1;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    // Closing the handles doesn't end the child; it only gives up this process's hold on it.
    return static_cast<long>(info.dwProcessId);
}

}  // namespace fake
