// Junctions in folders the program empties, and what stands at a file's
// name in place of a file on disk.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/read_file.hpp"
#include "platform/removal.hpp"
#include "platform/win32/regular_file.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

// Makes `at` a junction to the folder `target`, as `mklink /J` does. False
// where the file system (or Wine) cannot hold one.
bool make_junction(const fs::path& at, const fs::path& target) {
    if (!::CreateDirectoryW(at.c_str(), nullptr)) return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // The mount-point layout: tag, data length, reserved, then four offsets
    // and lengths of the two names and the names themselves.
    std::vector<unsigned char> buffer(8 + 8 + path_bytes);
    const auto put16 = [&](std::size_t at_byte, std::size_t value) {
        const auto v = static_cast<unsigned short>(value);
        std::memcpy(buffer.data() + at_byte, &v, 2);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, 8 + path_bytes);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    const HANDLE folder = ::CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(folder);
    if (!made) ::RemoveDirectoryW(at.c_str());
    return made != 0;
}

// What the listing reports decides whether an entry is followed: a reparse
// point that names another place is a link; one that keeps a file's data
// elsewhere (a cloud placeholder) is the folder or file itself.
TEST(Win32Links, WhichReparsePointsAreLinks) {
    constexpr DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    const struct {
        const char* name;
        DWORD attributes;
        DWORD tag;
        bool link;
    } cases[] = {
        {"junction or mount point", folder | reparse, IO_REPARSE_TAG_MOUNT_POINT, true},
        {"linked folder", folder | reparse, IO_REPARSE_TAG_SYMLINK, true},
        {"linked file", reparse, IO_REPARSE_TAG_SYMLINK, true},
        {"cloud placeholder folder", folder | reparse, 0x9000601Au, false},
        {"plain folder", folder, 0, false},
        {"a tag without the attribute", folder, IO_REPARSE_TAG_MOUNT_POINT, false},
    };
    for (const auto& c : cases) EXPECT_EQ(win32::is_link(c.attributes, c.tag), c.link) << c.name;
}

// Wine cannot make junctions; on Windows this runs.
TEST(Win32Links, EmptyingAFolderRemovesJunctionsAndNeverFollowsThem) {
    test::TempDir root;
    const auto own = root / "own";
    const auto user = root / "user";
    fs::create_directories(own / "sub");
    fs::create_directories(user);
    test::write_text(user / "keep.txt", "x");
    if (!make_junction(own / "sub" / "junction", user)) GTEST_SKIP() << "no junctions here";
    ASSERT_TRUE(fs::exists(own / "sub" / "junction" / "keep.txt"));
    test::write_text(own / "read-only.txt", "x");
    ::SetFileAttributesW((own / "read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(make_junction(root / "linked", user));

    EXPECT_EQ(empty_own_folder(root / "linked"), FolderEmptied::is_link);
    EXPECT_EQ(empty_own_folder(own), FolderEmptied::emptied);

    EXPECT_TRUE(fs::is_empty(own));
    EXPECT_EQ(test::read_text(user / "keep.txt"), "x");
    // The file written at a junction's name replaces the junction.
    ASSERT_TRUE(make_junction(own / "junction", user));
    EXPECT_TRUE(remove_own_entry(own / "junction"));
    EXPECT_EQ(test::read_text(user / "keep.txt"), "x");
}

// A pipe or a device at a file's name is refused, as a FIFO is on Linux.
TEST(Win32Links, OnlyFilesOnDiskAreOpened) {
    const std::string not_regular(kNotARegularFile);
    const auto device = read_whole_file(L"NUL", 16);
    EXPECT_EQ(device.index() == kFileError ? std::get<kFileError>(device) : "read", not_regular);
    EXPECT_FALSE(append_to_file(L"NUL", "x"));
    const std::wstring name = L"\\\\.\\pipe\\quorvel-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const auto read = read_whole_file(name, 16);
    EXPECT_EQ(read.index() == kFileError ? std::get<kFileError>(read) : "read", not_regular);
    ::CloseHandle(pipe);
}

}  // namespace
}  // namespace quorvel::platform
