#include "OtherPrograms.h"

#include "Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Wine and its wineserver as scripts/wine-env names them: the one place
// their paths are set.
struct WinePrograms {
    std::string wine, wineserver;
};

const WinePrograms& Wine() {
    static const WinePrograms programs = [] {
        const fs::path env = fs::path(EnvOrEmpty("TRINDLE_WINE_RUN")).parent_path() / "wine-env";
        const std::string command =
            ". '" + env.string() + "' && printf '%s\\n%s\\n' \"$TRINDLE_WINE\" \"$TRINDLE_WINESERVER\"";
        WinePrograms p;
        if (FILE* out = popen(command.c_str(), "r")) {
            char line[4096];
            if (std::fgets(line, sizeof line, out)) p.wine = line;
            if (std::fgets(line, sizeof line, out)) p.wineserver = line;
            pclose(out);
        }
        for (std::string* s : {&p.wine, &p.wineserver})
            while (!s->empty() && s->back() == '\n') s->pop_back();
        if (p.wine.empty() || p.wineserver.empty()) throw std::runtime_error("scripts/wine-env names no Wine");
        return p;
    }();
    return programs;
}

std::map<std::string, std::string> WineEnvironment(const std::string& prefix) {
    std::map<std::string, std::string> environment{{"WINEDEBUG", "-all"}};
    if (!prefix.empty()) environment["WINEPREFIX"] = prefix;
    return environment;
}

}  // namespace

bool NativeRunLock::Take(const std::filesystem::path& file) {
    // Not inherited: a run started meanwhile would keep this open file,
    // and with it the lock, alive in itself.
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock first {};
    first.l_type = F_WRLCK;
    first.l_whence = SEEK_SET;
    first.l_start = 0;
    first.l_len = 1;
    return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &first) == 0;
}

void NativeRunLock::Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool HoldFileKnown() { return !EnvOrEmpty("TRINDLE_HOLDFILE").empty(); }

namespace {

Hold StartHoldOnce(const fs::path& file, int milliseconds, HoldKind kind, const std::string& winePrefix) {
    Hold hold;
    hold.io = std::make_unique<testfiles::TempDir>();
    const fs::path out = hold.io->path() / "out";
    // Straight to a file, not through scripts/wine-run, which hands the
    // output over only at the end.
    hold.pid = StartProgram({Wine().wine, WindowsPath(EnvOrEmpty("TRINDLE_HOLDFILE")), WindowsPath(file),
                      std::to_string(milliseconds), kind == HoldKind::Share ? "share" : "lock",
                      WindowsPath(hold.io->path() / "release")},
                     WineEnvironment(winePrefix), out, hold.io->path() / "err");
    if (hold.pid < 0) {
        hold.failure = "holdfile could not be started";
        return hold;
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(120);
    for (;;) {
        const std::string said = testfiles::ReadText(out);
        if (said.rfind("held\n", 0) == 0) {
            hold.heldAt = Clock::now();
            return hold;
        }
        int status = 0;
        if (waitpid(hold.pid, &status, WNOHANG) == hold.pid) {
            hold.pid = -1;
            hold.failure = "holdfile ended without a hold (status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "): \"" +
                           testfiles::ReadText(out) + "\" " + testfiles::ReadText(hold.io->path() / "err");
            hold.neverStarted = testfiles::ReadText(out).empty();
            return hold;
        }
        if (Clock::now() > giveUp) {
            hold.failure = "holdfile took no hold within 120 s";
            return hold;  // the destructor lets it go and waits for it
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// Now and then a Wine start fails before the program runs (see Harness.cpp):
// holdfile is then started again, at most twice.
Hold StartHold(const fs::path& file, int milliseconds, HoldKind kind, const std::string& winePrefix) {
    Hold hold = StartHoldOnce(file, milliseconds, kind, winePrefix);
    for (int again = 0; again < 2 && hold.neverStarted; ++again) {
        std::fprintf(stderr, "note: a Wine start failed (%s); started again\n", hold.failure.c_str());
        hold = StartHoldOnce(file, milliseconds, kind, winePrefix);
    }
    return hold;
}

bool EndHold(Hold& hold) {
    if (hold.pid < 0) return hold.failure.empty();
    int status = 0;
    const bool ended = waitpid(hold.pid, &status, 0) == hold.pid;
    hold.pid = -1;
    const std::string said = testfiles::ReadText(hold.io->path() / "out");
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || said != "held\nreleased\n") {
        if (hold.failure.empty()) hold.failure = "holdfile did not end as it should: \"" + said + "\"";
        return false;
    }
    return true;
}

bool ReleaseHold(Hold& hold) {
    if (hold.io) testfiles::WriteFile(hold.io->path() / "release", std::string());
    return EndHold(hold);
}

Hold& Hold::operator=(Hold&& other) noexcept {
    if (this == &other) return *this;
    if (pid >= 0) ReleaseHold(*this);
    pid = other.pid;
    other.pid = -1;
    io = std::move(other.io);
    heldAt = other.heldAt;
    failure = std::move(other.failure);
    neverStarted = other.neverStarted;
    return *this;
}

Hold::~Hold() {
    if (pid >= 0) ReleaseHold(*this);
}

bool BbsMaintKnown() { return !EnvOrEmpty("TRINDLE_BBSMAINT").empty(); }

std::string MaintenanceRename(const fs::path& from, const fs::path& to) {
    testfiles::TempDir io;
    // To a file, not a pipe: Wine hands a pipe's output over late.
    const pid_t pid = StartProgram({Wine().wine, WindowsPath(EnvOrEmpty("TRINDLE_BBSMAINT")), "rename",
                                    WindowsPath(from), WindowsPath(to)},
                                   WineEnvironment(""), io.path() / "out", io.path() / "err");
    if (pid < 0) return "bbsmaint could not be started\n";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "bbsmaint was lost\n";
    const std::string said = testfiles::ReadText(io.path() / "out");
    return said.empty() ? "bbsmaint said nothing (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                              "): " + testfiles::ReadText(io.path() / "err")
                        : said;
}

std::string WineShortName(const std::string& longName) {
    testfiles::TempDir dir;
    fs::create_directory(dir.path() / "one");
    testfiles::WriteFile(dir.path() / "one" / longName, std::string("x"));
    const pid_t pid = StartProgram({Wine().wine, WindowsPath(EnvOrEmpty("TRINDLE_SHORTNAME"))}, WineEnvironment(""),
                                   dir.path() / "short.txt", "/dev/null", dir.path() / "one");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return testfiles::ReadText(dir.path() / "short.txt");
}

OpenWatch::~OpenWatch() {
    if (fd >= 0) close(fd);
}

OpenWatch WatchOpens(const std::vector<fs::path>& files, std::string& failure) {
    OpenWatch watch;
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0) {
        failure = "inotify_init1 failed";
        return watch;
    }
    for (const fs::path& file : files) {
        const int wd = inotify_add_watch(watch.fd, file.c_str(), IN_OPEN);
        if (wd < 0) {
            failure = "cannot watch " + file.string();
            return watch;
        }
        watch.files[wd] = file.string();
        watch.opens[file.string()] = 0;
    }
    return watch;
}

namespace {

// Counts what the system has noted so far, waiting up to `ms` for it.
void ReadOpens(OpenWatch& watch, int ms) {
    pollfd p{watch.fd, POLLIN, 0};
    if (watch.fd < 0 || poll(&p, 1, ms) <= 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(watch.fd, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) {
                const auto file = watch.files.find(event->wd);
                if (file != watch.files.end()) ++watch.opens[file->second];
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

int Opens(OpenWatch& watch, const fs::path& file) {
    ReadOpens(watch, 0);
    return watch.opens[file.string()];
}

bool WaitForOpens(OpenWatch& watch, const fs::path& file, int count, const std::function<bool()>& stop,
                  std::chrono::seconds limit) {
    const Clock::time_point giveUp = Clock::now() + limit;
    for (;;) {
        ReadOpens(watch, 5);
        if (watch.opens[file.string()] >= count) return true;
        if (stop() || Clock::now() > giveUp) {
            ReadOpens(watch, 0);
            return watch.opens[file.string()] >= count;
        }
    }
}

namespace {

// The prefix directory and its wineserver, started in the foreground by
// this program so that it is ended by its own process number. It stays for
// five minutes after its last client (a server started on demand ends a few
// seconds after each run and costs seconds to start again), so that it
// also ends by itself should this program die first; after a longer pause
// Wine starts a server of its own, which the end waits for.
struct SecondPrefix {
    std::unique_ptr<testfiles::TempDir> dir;
    pid_t server = -1;
    std::string path, why;

    SecondPrefix() {
        try {
            dir = std::make_unique<testfiles::TempDir>();
        } catch (const std::exception& e) {
            why = e.what();
            return;
        }
        const std::map<std::string, std::string> environment = WineEnvironment(dir->path().string());
        server = StartProgram({Wine().wineserver, "-f", "-p300"}, environment, dir->path() / "wineserver.out",
                       dir->path() / "wineserver.err");
        if (server < 0) {
            why = "the second wineserver could not be started";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Mono and Gecko are not wanted, and their installers would ask.
        std::map<std::string, std::string> boot = environment;
        boot["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
        const pid_t wineboot =
            StartProgram({Wine().wine, "wineboot", "-i"}, boot, dir->path() / "wineboot.out", dir->path() / "wineboot.err");
        int status = 0;
        if (wineboot < 0 || waitpid(wineboot, &status, 0) != wineboot || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            why = "wineboot failed: " + testfiles::ReadText(dir->path() / "wineboot.err");
            return;
        }
        path = dir->path().string();
    }

    // The prefix's own Wine processes (services, winedevice, ...) outlive
    // its wineserver when only the server is ended, and spend the cores of
    // every test after this program: they are ended with it.
    ~SecondPrefix() {
        if (dir) {
            const pid_t killer = StartProgram({Wine().wineserver, "-k"}, WineEnvironment(dir->path().string()),
                                              "/dev/null", "/dev/null");
            if (killer >= 0) waitpid(killer, nullptr, 0);
        }
        if (server >= 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
};

}  // namespace

const std::string& SecondWinePrefix(std::string* why) {
    static SecondPrefix prefix;
    if (why) *why = prefix.why;
    return prefix.path;
}

}  // namespace e2e
