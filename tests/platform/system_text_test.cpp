/*
 * These two table-driven tests pin down which texts are refused before they reach the system, and
 * the wording of each refusal. The first gives folder_path_problem a path together with the rules
 * to read it by, so the POSIX and the Windows cases both run on whatever system builds the test.
 * The second spoils a copy of one working command in a single place per case, then expects
 * command_text_problem and ChildProcess::spawn to give the same reason. In both, an empty optional
 * means that nothing is wrong.
 */
#include "platform/system_text.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quorvel::platform {
namespace {

// The NUL is added as a counted string of one character, because a plain literal with a NUL inside
// would end there when turned into a std::string. nul("a", "b") is three bytes long, and an empty
// `after` leaves the NUL as the last byte.
std::string nul(const std::string& before, const std::string& after) { return before + std::string(1, '\0') + after; }

// Folder paths the system would read as another folder are named, by the
// rules of each system; the others pass.
TEST(FolderPathProblem, PathsTheSystemWouldReadAsAnother) {
    struct Case {
        std::string text;
        PathRules rules;
        std::optional<std::string> problem;
    };
    const std::string nul_text = "its path holds a NUL character, which the system would read as its end";
    // Near misses stand beside the refusals: "console" and "COM10" only begin like device names,
    // and the components "." and ".." are not names that end in a dot. A device name counts in a
    // middle component, in lower or mixed case, and with an extension or a blank after it.
    const Case cases[] = {
        {"/home/u/clips", PathRules::Posix, std::nullopt},
        {"/home/u/clips. ", PathRules::Posix, std::nullopt},
        {"/home/u/CON", PathRules::Posix, std::nullopt},
        {"/home/u/a:b", PathRules::Posix, std::nullopt},
        {nul("/home/u/clips", ""), PathRules::Posix, nul_text},
        {nul("/home/u/clips", "/x"), PathRules::Posix, nul_text},
        {nul("", "/tmp"), PathRules::Posix, nul_text},
        {R"(C:\Users\u\Clips)", PathRules::Windows, std::nullopt},
        {R"(C:\Users\u\..\Clips\.)", PathRules::Windows, std::nullopt},
        {R"(\\?\C:\Users\u\Clips)", PathRules::Windows, std::nullopt},
        {R"(\\server\share\Clips)", PathRules::Windows, std::nullopt},
        {R"(C:\Users\u\console)", PathRules::Windows, std::nullopt},
        {R"(C:\Users\u\COM10)", PathRules::Windows, std::nullopt},
        {nul(R"(C:\Clips)", ""), PathRules::Windows, nul_text},
        {R"(C:\Users\u\Clips.)", PathRules::Windows,
         "the name \"Clips.\" ends in a dot or a blank, which the system drops"},
        {R"(C:\Users\u\Clips \x)", PathRules::Windows,
         "the name \"Clips \" ends in a dot or a blank, which the system drops"},
        {"C:/Users/u/Clips...", PathRules::Windows,
         "the name \"Clips...\" ends in a dot or a blank, which the system drops"},
        {R"(C:\Users\u\NUL)", PathRules::Windows, "the name \"NUL\" is a device, not a folder"},
        {R"(C:\Users\u\con.txt\x)", PathRules::Windows, "the name \"con.txt\" is a device, not a folder"},
        {R"(C:\Users\u\Lpt1 .x)", PathRules::Windows, "the name \"Lpt1 .x\" is a device, not a folder"},
        {R"(C:\Users\u\com³)", PathRules::Windows, "the name \"com³\" is a device, not a folder"},
        {R"(C:\Users\u\Clips:hidden)", PathRules::Windows,
         "its path holds a colon other than the drive's, which names a stream of a file"},
        {R"(\\?\C:\Clips:x)", PathRules::Windows,
         "its path holds a colon other than the drive's, which names a stream of a file"},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_path_problem(c.text, c.rules), c.problem) << c.text;
}

// A command with a NUL anywhere the system reads it as a C string starts
// nothing: the program would get a shorter text than the caller checked.
TEST(CommandTextProblem, NothingStartsWithATextCutShort) {
    test::TempDir root;
    // Cut at its NUL, the spoiled program path would still name /bin/sh and run the script, so a
    // missing marker at the end shows that no case started anything.
    const auto marker = root / "started";
    ProcessCommand base;
    base.program = "/bin/sh";
    base.args = {"-c", "echo started > '" + marker.string() + "'"};
    base.stdout_target = StreamTarget::null_device();
    base.stderr_target = StreamTarget::null_device();
    struct Case {
        const char* name;
        std::function<void(ProcessCommand&)> change;
        std::string problem;
    };
    const std::string tail = " holds a NUL character, which the system would read as its end";
    // The cut texts would mostly still work, which is what makes them worth refusing: the working
    // folder cut at its NUL is the temporary folder itself, which exists. For a variable's name
    // the message quotes only the part before the NUL, so QUORVEL_Y appears without the Z.
    const Case cases[] = {
        {"program", [](ProcessCommand& c) { c.program = std::filesystem::path(nul("/bin/sh", "x")); },
         "the program's path" + tail},
        {"argument", [](ProcessCommand& c) { c.args.push_back(nul("a", "b")); }, "an argument" + tail},
        {"raw argument", [](ProcessCommand& c) { c.raw_args.push_back(nul("/select,", "")); }, "an argument" + tail},
        {"working folder", [&](ProcessCommand& c) { c.working_dir = std::filesystem::path(nul(root.path().string(), "/x")); },
         "the working folder" + tail},
        {"variable value", [](ProcessCommand& c) { c.env.emplace_back("QUORVEL_X", nul("a", "b")); },
         "the environment variable QUORVEL_X" + tail},
        {"variable name", [](ProcessCommand& c) { c.env.emplace_back(nul("QUORVEL_Y", "Z"), "a"); },
         "the environment variable QUORVEL_Y" + tail},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the NUL of one case out of the next.
        ProcessCommand command = base;
        c.change(command);
        EXPECT_EQ(command_text_problem(command), c.problem) << c.name;
        auto started = ChildProcess::spawn(command);
        ASSERT_TRUE(std::holds_alternative<std::string>(started)) << c.name;
        EXPECT_EQ(std::get<std::string>(started), "could not start the program: " + c.problem) << c.name;
    }
    // The base command passes the check, so each refusal above comes from its one change. It is
    // only checked here and never spawned, since running it would create the marker.
    EXPECT_EQ(command_text_problem(base), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace quorvel::platform
