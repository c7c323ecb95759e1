#include "Harness.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>
#include <vector>

#include "TestFiles.h"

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

std::string WindowsPath(const fs::path& unixPath) {
    std::string s = "Z:" + fs::absolute(unixPath).string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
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

}  // namespace

bool UnderWine() { return Env("TRINDLE_PROGRAM_KIND") == "wine"; }

std::string HostPath(const fs::path& dir) {
    std::string s = fs::absolute(dir).string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

RunResult Run(const fs::path& cwd, const std::string& arguments,
              const std::map<std::string, std::string>& environment, Program program) {
    const std::string exe = Env(program == Program::Probe ? "TRINDLE_PROBE" : "TRINDLE_PROGRAM");
    testfiles::TempDir io;  // outputs stay out of the tree under test

    std::string env = "env";
    for (const auto& [name, value] : environment) env += " " + ShellQuote(name + "=" + value);

    std::string command;
    if (UnderWine()) {
        // Wine would quote an argument holding a space; a one-line batch
        // file hands over the command line exactly as written.
        std::string line = "@\"" + WindowsPath(exe) + "\" ";
        for (char c : arguments) line += c == '%' ? std::string("%%") : std::string(1, c);
        testfiles::WriteFile(io.path() / "run.bat", line + "\r\n");
        command = "cd " + ShellQuote(cwd.string()) + " && " + env +
                  " WINEDEBUG=-all /usr/lib/wine/wine64 cmd /c " + ShellQuote(WindowsPath(io.path() / "run.bat"));
    } else {
        command = "cd " + ShellQuote(cwd.string()) + " && " + env + " " + ShellQuote(exe) + NativeArguments(arguments);
    }
    command += " > " + ShellQuote((io.path() / "out").string()) + " 2> " + ShellQuote((io.path() / "err").string()) +
               " < /dev/null; echo $? > " + ShellQuote((io.path() / "status").string());
    std::system(command.c_str());

    RunResult result;
    result.out = testfiles::ReadText(io.path() / "out");
    result.err = testfiles::ReadText(io.path() / "err");
    result.status = std::atoi(testfiles::ReadText(io.path() / "status").c_str());
    return result;
}

RunResult RunWords(const fs::path& cwd, const std::vector<std::string>& words,
                   const std::map<std::string, std::string>& environment, Program program) {
    const std::string exe = Env(program == Program::Probe ? "TRINDLE_PROBE" : "TRINDLE_PROGRAM");
    testfiles::TempDir io;
    const std::string out = (io.path() / "out").string(), err = (io.path() / "err").string();

    const bool wine = UnderWine();
    std::vector<std::string> argv;
    if (wine) argv = {"/usr/lib/wine/wine64", WindowsPath(exe)};
    else argv = {exe};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // The child only redirects, moves and starts the program.
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (wine) setenv("WINEDEBUG", "-all", 1);
        execv(args[0], args.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return result;
    result.out = testfiles::ReadText(out);
    result.err = testfiles::ReadText(err);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string BannerText() {
    return "\r\nTrindle v1.7.130628\r\nAdds a file to a Zolt file database.\r\n-----------------------\r\n\r\n";
}

std::string HelpText() {
    return "/DB=x - Database name to write to (no extension)\r\n"
           "/DESC=x - Optional description to use for the file\r\n"
           "/FILE=x - The file you want to add\r\n"
           "/FROM=x - The user number or handle for the file to be from\r\n"
           "/MOVE or /M - Move the file\r\n"
           "/VERSION or /VER - Version information\r\n"
           "/? - Help\r\n";
}

}  // namespace e2e
