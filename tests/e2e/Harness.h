// Runs the real program, native or under Wine, with an exact command line in
// a chosen directory, and captures what it printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/Version.h"

namespace e2e {

struct RunResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int status = -1;  // process exit status
    // How the run was started: the program, natively or under Wine, and its
    // command line, for a failure to name.
    std::string started;
};

// NativeTrindle and NativeProbe are the native build's programs also in
// the Windows build's test run (TRINDLE_NATIVE_PROGRAM, TRINDLE_NATIVE_PROBE),
// for runs of both builds on one BBS; they never run under Wine.
enum class Program { Trindle, Probe, Lister, NativeTrindle, NativeProbe };

bool UnderWine();
// Whether that program runs under Wine in this test run.
bool RunsUnderWine(Program program);
// False when the test run was not told where that program is.
bool ProgramKnown(Program program);
// The same directory as the program under test writes it: "\tmp\tr1a2b3" is
// understood by both builds (Wine's current drive maps "/").
std::string HostPath(const std::filesystem::path& dir);

// Runs `arguments` (the raw text after the program's name) in `cwd`.
RunResult Run(const std::filesystem::path& cwd, const std::string& arguments,
              const std::map<std::string, std::string>& environment = {},
              Program program = Program::Trindle);

// Starts one run per argument text at the same moment and waits for all of
// them; the results come in the order of the argument texts.
std::vector<RunResult> RunAllAtOnce(const std::filesystem::path& cwd, const std::vector<std::string>& arguments,
                                    Program program = Program::Trindle,
                                    const std::map<std::string, std::string>& environment = {});

// One run among several started at once: each with its own program and
// environment (a second WINEPREFIX, say).
struct Launch {
    std::string arguments;
    Program program = Program::Trindle;
    std::map<std::string, std::string> environment;
};
std::vector<RunResult> RunAllAtOnce(const std::filesystem::path& cwd, const std::vector<Launch>& launches);

// Runs the program with each word as one argument, without a shell or
// cmd.exe in between: for command lines longer than a shell line or a batch
// line may be (Windows still limits the whole line to 32767 characters).
// The words must not hold spaces; the program sees them joined by spaces.
RunResult RunWords(const std::filesystem::path& cwd, const std::vector<std::string>& words,
                   const std::map<std::string, std::string>& environment = {},
                   Program program = Program::Trindle);

// A path as a Windows program under Wine names it: "Z:\\tmp\\x".
std::string WindowsPath(const std::filesystem::path& unixPath);

// Starts `argv` (the program's path first) in `cwd`, or in the current
// directory when `cwd` is empty, with `environment` added, its output and
// error going to the files `out` and `err` and its input from /dev/null;
// the process number, or -1. Tests start programs from several threads at
// once, so everything the child needs is made before the fork, and the
// child only redirects, moves and starts.
int StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& out, const std::filesystem::path& err,
                 const std::filesystem::path& cwd = {});

// The help, version and banner texts as printed.
std::string BannerText();
std::string HelpText();

// The last line of a run, as printed.
// Whether the programs under test are built with AddressSanitizer (the
// sanitizer check sets TRINDLE_PROGRAMS_SANITIZED): memory figures mean
// nothing there, and a real-time wait already waited in the plain build is
// not waited again.
inline const bool kSanitized = [] {
    const char* value = std::getenv("TRINDLE_PROGRAMS_SANITIZED");
    return value && *value && std::string(value) != "0";
}();

inline const std::string kUploaded = "File successfully uploaded.\r\n";
inline const std::string kFailed = "An error has occurred.\r\n";
// Every run of trindle ends by printing one of these last (some after a
// path or a name, so each is the end of a line): an output that ends
// otherwise comes from a run that was ended from outside or crashed. Under
// Wine, `cmd /c` then still says 0, so the status cannot tell.
inline const std::vector<std::string> kEndings = {
    kUploaded,
    kFailed,
    "Cannot find SYSPATHS.CFG! Make sure Trindle is in your Zolt main directory.\r\n",
    "! Check your path settings in ZoltSet.\r\n",  // an invalid directory, a missing MAIN.CFG
    "File was not found.\r\n",
    "Wildcards are not permitted.\r\n",
    "User was not found.\r\n",
    "User number is not valid.\r\n",
    "Database was not found.\r\n",
    "Database filepath not found.\r\n",
    "/? - Help\r\n",                   // the help's last line
    "\r\n" + ProgramVersion + "\r\n",  // /VERSION
    " failed.\r\n",                     // a batch's totals
    " not tried.\r\n",                  // a batch's totals when Ctrl+C stopped it
    "; nothing was uploaded.\r\n",      // a description list that cannot be used
    // What /STRICT refuses.
    " ends the value there)\r\n",
    " is given twice\r\n",
    "(every option begins with \" /\")\r\n",
    " characters an entry holds\r\n",
    " Nothing was written.\r\n",        // a dry run's last line (/TEST)
};
// Whether `out` ends with one of the endings.
bool EndedByItself(const std::string& out);
// What every stored description ends with.
inline const std::string kPostedBy = "\r\n\r\nPosted by Trindle v" + ProgramVersion + "\r\n";

}  // namespace e2e
