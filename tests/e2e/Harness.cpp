#include "Harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>
#include <vector>

#include "TestFiles.h"
#include "common/Program.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A native program gets its argument text back as argv joined by spaces; each
// word is passed through the shell untouched.
std::string NativeArguments(const std::string& arguments) {
    std::string quoted;
    std::size_t start = 0;
    while (start <= arguments.size()) {
        std::size_t space = arguments.find(' ', start);
        if (space == std::string::npos) space = arguments.size();
        if (space > start) quoted += " " + ShellQuote(arguments.substr(start, space - start));
        start = space + 1;
    }
    return quoted;
}

// Wine joins a program's words into its command line with one space each,
// quoting only a word that holds a blank or a quote or is empty: a command
// line of plain words, one space apart, reaches the program as written
// when started without cmd. Whatever cmd would read otherwise (% ^ & | < >)
// still goes through it, as a batch file hands it over.
bool WineKeepsAsWritten(const std::string& arguments) {
    if (arguments.empty() || arguments.front() == ' ' || arguments.back() == ' ') return false;
    if (arguments.find("  ") != std::string::npos) return false;
    return arguments.find_first_of("\t\"%^&|<>") == std::string::npos;
}

// The environment a run was given, as a failure names it.
std::string Described(const std::map<std::string, std::string>& environment) {
    std::string text;
    for (const auto& [variable, value] : environment) text += (text.empty() ? "; with " : " ") + variable + "=" + value;
    return text;
}

// Shows an output's bytes on one line: CR and LF spelled out.
std::string Visible(const std::string& bytes) {
    std::string text;
    for (char c : bytes) text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return text;
}

}  // namespace

bool EndedByItself(const std::string& out) {
    for (const std::string& ending : kEndings)
        if (out.size() >= ending.size() && out.compare(out.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

namespace {

// A run of trindle that printed none of its endings did not end by itself:
// the test fails saying so, and how the run was started, rather than only
// comparing outputs as if the run had ended. The lister has endings of its
// own. A run the fault seam killed (it says so on its error output) ends
// from outside by design.
void CheckEnded(const RunResult& r, Program program) {
    if (program == Program::Lister || EndedByItself(r.out)) return;
    if (r.err.find(": kill\n") != std::string::npos) return;
    ADD_FAILURE() << "the program ended without one of its endings (none of its last lines printed): ended "
                     "from outside, or crashed\n  started " << r.started << "\n  exit status " << r.status
                  << (r.started.find("cmd /c") != std::string::npos ? " (through cmd /c: says nothing)" : "") << "\n  printed \""
                  << Visible(r.out) << "\"\n  error output \"" << Visible(r.err) << "\"";
}

}  // namespace

bool UnderWine() { return Env("TRINDLE_PROGRAM_KIND") == "wine"; }

bool RunsUnderWine(Program program) {
    return program != Program::NativeTrindle && program != Program::NativeProbe && UnderWine();
}

std::string HostPath(const fs::path& dir) {
    std::string s = fs::absolute(dir).string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

namespace {

const char* ProgramVariable(Program program) {
    switch (program) {
        case Program::Probe: return "TRINDLE_PROBE";
        case Program::Lister: return "TRINDLE_LISTER";
        case Program::NativeTrindle: return UnderWine() ? "TRINDLE_NATIVE_PROGRAM" : "TRINDLE_PROGRAM";
        case Program::NativeProbe: return UnderWine() ? "TRINDLE_NATIVE_PROBE" : "TRINDLE_PROBE";
        default: return "TRINDLE_PROGRAM";
    }
}

// The shell command that runs the program in `cwd` with `arguments`, its
// output, error output and exit status going to <io>/<name>.out, .err and
// .status.
std::string RunCommand(const fs::path& cwd, const std::string& arguments,
                       const std::map<std::string, std::string>& environment, Program program,
                       const fs::path& io, const std::string& name, std::string& started) {
    const std::string exe = Env(ProgramVariable(program));
    std::string env = "env";
    for (const auto& [variable, value] : environment) env += " " + ShellQuote(variable + "=" + value);

    std::string command = "cd " + ShellQuote(cwd.string()) + " && " + env;
    if (RunsUnderWine(program) && WineKeepsAsWritten(arguments)) {
        // One Wine process, not two: cmd costs as much again as the program.
        command += " " + ShellQuote(Env("TRINDLE_WINE_RUN")) + " " + ShellQuote(WindowsPath(exe)) +
                   NativeArguments(arguments);
        started = "under Wine, directly: " + WindowsPath(exe) + " " + arguments;
    } else if (RunsUnderWine(program)) {
        // Wine would quote an argument holding a space; a one-line batch
        // file hands over the command line exactly as written.
        std::string line = "@\"" + WindowsPath(exe) + "\" ";
        for (char c : arguments) line += c == '%' ? std::string("%%") : std::string(1, c);
        testfiles::WriteFile(io / (name + ".bat"), line + "\r\n");
        command += " " + ShellQuote(Env("TRINDLE_WINE_RUN")) + " cmd /c " + ShellQuote(WindowsPath(io / (name + ".bat")));
        started = "under Wine, by `cmd /c` of a batch file holding: " + line;
    } else {
        command += " " + ShellQuote(exe) + NativeArguments(arguments);
        started = "natively: " + ShellQuote(exe) + NativeArguments(arguments);
    }
    started += " (in " + cwd.string() + Described(environment) + ")";
    const std::string files = (io / name).string();
    return "(" + command + " > " + ShellQuote(files + ".out") + " 2> " + ShellQuote(files + ".err") +
           " < /dev/null; echo $? > " + ShellQuote(files + ".status") + ")";
}

RunResult ReadResult(const fs::path& io, const std::string& name, const std::string& started) {
    const std::string files = (io / name).string();
    RunResult result;
    result.started = started;
    result.out = testfiles::ReadText(files + ".out");
    result.err = testfiles::ReadText(files + ".err");
    result.status = std::atoi(testfiles::ReadText(files + ".status").c_str());
    return result;
}

// Now and then, rarely and mostly under load, a Wine start fails before the
// program runs: nothing printed and a non-zero status, or Wine's own "start"
// saying it could not start the application. Trindle itself never ends so
// (its first act is the banner, its status always 0), so such a run is
// started again, at most twice, and said on the test's standard error.
bool NeverStarted(const RunResult& r, Program program) {
    if (!RunsUnderWine(program) || program == Program::Lister) return false;
    const bool bannerFirst = r.out.rfind("\r\nTrindle", 0) == 0;
    return !bannerFirst && (r.status != 0 || r.out.empty() || r.out.find("ShellExecuteEx failed") != std::string::npos);
}

void NoteRestart(const RunResult& r) {
    std::fprintf(stderr, "note: a Wine start failed (status %d, stderr \"%s\"); started again\n", r.status,
                 r.err.c_str());
}

RunResult RunOnce(const fs::path& cwd, const std::string& arguments,
                  const std::map<std::string, std::string>& environment, Program program) {
    testfiles::TempDir io;  // outputs stay out of the tree under test
    std::string started;
    std::system(RunCommand(cwd, arguments, environment, program, io.path(), "run", started).c_str());
    return ReadResult(io.path(), "run", started);
}

}  // namespace

bool ProgramKnown(Program program) {
    const char* value = std::getenv(ProgramVariable(program));
    return value && *value;
}

RunResult Run(const fs::path& cwd, const std::string& arguments,
              const std::map<std::string, std::string>& environment, Program program) {
    RunResult result = RunOnce(cwd, arguments, environment, program);
    for (int again = 0; again < 2 && NeverStarted(result, program); ++again) {
        NoteRestart(result);
        result = RunOnce(cwd, arguments, environment, program);
    }
    CheckEnded(result, program);
    return result;
}

std::vector<RunResult> RunAllAtOnce(const fs::path& cwd, const std::vector<std::string>& arguments,
                                    Program program, const std::map<std::string, std::string>& environment) {
    std::vector<Launch> launches;
    for (const std::string& a : arguments) launches.push_back({a, program, environment});
    return RunAllAtOnce(cwd, launches);
}

std::vector<RunResult> RunAllAtOnce(const fs::path& cwd, const std::vector<Launch>& launches) {
    testfiles::TempDir io;
    std::string script;
    std::vector<std::string> started(launches.size());
    for (std::size_t i = 0; i < launches.size(); ++i)
        script += RunCommand(cwd, launches[i].arguments, launches[i].environment, launches[i].program, io.path(),
                             std::to_string(i), started[i]) +
                  " &\n";
    script += "wait\n";
    testfiles::WriteFile(io.path() / "all.sh", script);
    std::system(("sh " + ShellQuote((io.path() / "all.sh").string())).c_str());

    std::vector<RunResult> results;
    for (std::size_t i = 0; i < launches.size(); ++i) {
        const Launch& l = launches[i];
        results.push_back(ReadResult(io.path(), std::to_string(i), started[i]));
        if (NeverStarted(results.back(), l.program)) {
            NoteRestart(results.back());
            results.back() = Run(cwd, l.arguments, l.environment, l.program);
        } else {
            CheckEnded(results.back(), l.program);
        }
    }
    return results;
}

RunResult RunWords(const fs::path& cwd, const std::vector<std::string>& words,
                   const std::map<std::string, std::string>& environment, Program program) {
    const std::string exe = Env(ProgramVariable(program));
    testfiles::TempDir io;
    const std::string out = (io.path() / "out").string(), err = (io.path() / "err").string();

    const bool wine = RunsUnderWine(program);
    std::vector<std::string> argv;
    if (wine) argv = {Env("TRINDLE_WINE_RUN"), WindowsPath(exe)};
    else argv = {exe};
    argv.insert(argv.end(), words.begin(), words.end());
    const pid_t child = StartProgram(argv, environment, out, err, cwd);
    RunResult result;
    result.started = std::string(wine ? "under Wine" : "natively") + ", without a shell, with " +
                     std::to_string(words.size()) + " words after " + exe + " (in " + cwd.string() +
                     Described(environment) + ")";
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        CheckEnded(result, program);
        return result;
    }
    result.out = testfiles::ReadText(out);
    result.err = testfiles::ReadText(err);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    CheckEnded(result, program);
    return result;
}

std::string WindowsPath(const fs::path& unixPath) {
    std::string s = "Z:" + fs::absolute(unixPath).string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

int StartProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const fs::path& out, const fs::path& err, const fs::path& cwd) {
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        if (!environment.count(variable.substr(0, variable.find('=')))) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string outPath = out.string(), errPath = err.string(), dir = cwd.string();

    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return child;
}

std::string BannerText() {
    return "\r\nTrindle v" + ProgramVersion + "\r\nAdds a file to a Zolt file database.\r\n-----------------------\r\n\r\n";
}

std::string HelpText() {
    return "/DB=x - Database name to write to (no extension)\r\n"
           "/DESC=x - Optional description to use for the file\r\n"
           "/DIZ - Use the FILE_ID.DIZ of a ZIP file as the description\r\n"
           "/ERRORLEVEL - Exit status: 0 done, 1 refused, 2 error, 3 some files failed\r\n"
           "/FILE=x - The file you want to add\r\n"
           "/FROM=x - The user number or handle for the file to be from\r\n"
           "/LIST=x - Descriptions from a DESCRIPT.ION or FILES.BBS list\r\n"
           "/MOVE or /M - Move the file\r\n"
           "/NODUPES - Skip a file whose bytes are already in the database\r\n"
           "/NOREPLACE - Skip a file whose name is already in the database\r\n"
           "/STRICT - Refuse unknown options, values cut at \" /\" and names over 12 characters\r\n"
           "/TEST - Check everything, say what would be stored, and write nothing\r\n"
           "/VERSION or /VER - Version information\r\n"
           "/? - Help\r\n";
}

}  // namespace e2e
