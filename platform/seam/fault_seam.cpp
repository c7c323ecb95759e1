// The fault seam's bookkeeping, shared by both backends: the installed
// faults with their counts, the path behind each open handle, and the text
// form of TRINDLE_FAULTS.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/seam/hooks.h"
#include "platform/seam/seam_engine.h"
#include "platform/shared/ascii.h"

namespace plat::seam {

namespace {

struct Installed {
    FaultSpec wanted;
    std::vector<bool> rows;  // by row index: does the fault name this row?
    std::string filter;      // wanted.pathContains, normalised
    std::uint64_t uses = 0;
    std::uint64_t hits = 0;
};

struct State {
    std::mutex mutex;
    std::vector<Installed> faults;
    std::map<engine::Key, std::string> paths;
    std::set<engine::Key> diskFull;
    bool report = false;
};

// Threads may use plat:: at the same time (the run-lock tests do); the
// state outlives every static object that might still call the system.
State& TheState() {
    static State* state = new State;
    return *state;
}

const char* const kOpNames[] = {"open",  "read",  "write", "size",    "truncate", "stat",  "list", "copy", "delete",
                                "rename", "chdir", "lock",  "close",   "console",  "clock", "zone", "resolve", "flush"};
const char* const kFaultNames[] = {"disk-full",      "access-denied", "sharing-violation",
                                   "lock-violation", "io-error",      "short-write",      "kill",
                                   "pause"};
static_assert(std::size(kOpNames) == static_cast<std::size_t>(Op::Flush) + 1, "a name for every class");
static_assert(std::size(kFaultNames) == static_cast<std::size_t>(Fault::Pause) + 1, "a name for every fault");

// Paths are compared as Windows compares names: "\" and "/" alike, ASCII
// letters in either case.
std::string Normalised(std::string_view path) {
    std::string out(path);
    for (char& c : out) c = c == '\\' ? '/' : ascii::Upper(c);
    return out;
}

bool SameName(std::string_view a, std::string_view b) { return Normalised(a) == Normalised(b); }

// A name of a class means the class, even where a row has that name too.
bool NamesRow(const std::string& name, const Row& row) {
    for (std::size_t op = 0; op < std::size(kOpNames); ++op)
        if (SameName(name, kOpNames[op])) return static_cast<std::size_t>(row.op) == op;
    return SameName(name, row.name);
}

bool IsKnownName(const std::string& name) {
    for (const char* op : kOpNames)
        if (SameName(name, op)) return true;
    for (const Row& row : Rows())
        if (SameName(name, row.name)) return true;
    return false;
}

std::optional<Fault> DecideLocked(State& state, std::size_t row, std::string_view path, std::string_view otherPath,
                                  bool diskIsFull) {
    std::string a, b;  // normalised lazily: most uses meet no filter
    bool normalised = false;
    std::optional<Fault> fired;
    bool kill = false, pause = false;
    for (Installed& fault : state.faults) {
        if (row >= fault.rows.size() || !fault.rows[row]) continue;
        if (!fault.filter.empty()) {
            if (!normalised) {
                a = Normalised(path);
                b = Normalised(otherPath);
                normalised = true;
            }
            if (a.find(fault.filter) == std::string::npos && b.find(fault.filter) == std::string::npos) continue;
        }
        ++fault.uses;
        const std::uint32_t nth = fault.wanted.nth;
        const bool fails = nth != 0 && (fault.uses == nth || (fault.wanted.sticky && fault.uses > nth));
        // A kill wins over any failure: the process ends before the call.
        if (fails && fault.wanted.fault == Fault::Kill) {
            ++fault.hits;
            kill = true;
        } else if (fails && fault.wanted.fault == Fault::Pause) {
            ++fault.hits;
            pause = true;
        } else if (fails && !fired && !diskIsFull) {
            ++fault.hits;
            fired = fault.wanted.fault;
        }
    }
    if (diskIsFull) fired = Fault::DiskFull;
    if (kill) fired = Fault::Kill;
    // A pause is no failure: it is reported, and waited out by the caller
    // once the state is let go.
    if (pause && !fired) fired = Fault::Pause;
    if (fired && state.report) {
        std::string line = std::string("fault: ") + Rows()[row].name;
        if (!path.empty()) line += " " + std::string(path);
        if (!otherPath.empty()) line += " " + std::string(otherPath);
        engine::WriteReport(line + ": " + NameOf(*fired) + "\n");
    }
    if (kill) engine::KillProcess();
    return fired;
}

// The pause of Fault::Pause: says it is there, and waits for the go.
std::optional<Fault> WaitedIfPaused(std::optional<Fault> fired) {
    if (fired != Fault::Pause) return fired;
    const char* resume = std::getenv("TRINDLE_PAUSE");
    if (resume == nullptr || *resume == '\0') return std::nullopt;
    if (std::FILE* here = std::fopen((std::string(resume) + ".paused").c_str(), "w")) std::fclose(here);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        if (std::FILE* go = std::fopen(resume, "r")) {
            std::fclose(go);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

bool ParseOne(const std::string& text, FaultSpec& wanted, std::string& error) {
    const std::size_t faultCut = text.rfind(':');
    const std::size_t nthCut = faultCut == std::string::npos || faultCut == 0 ? std::string::npos
                                                                               : text.rfind(':', faultCut - 1);
    if (nthCut == std::string::npos) {
        error = "\"" + text + "\" is not calls[@path]:N[+]:fault";
        return false;
    }
    const std::string fault = text.substr(faultCut + 1);
    std::string nth = text.substr(nthCut + 1, faultCut - nthCut - 1);
    const std::string where = text.substr(0, nthCut);

    bool known = false;
    for (std::size_t f = 0; f < std::size(kFaultNames); ++f) {
        if (fault == kFaultNames[f]) {
            wanted.fault = static_cast<Fault>(f);
            known = true;
        }
    }
    if (!known) {
        error = "unknown fault \"" + fault + "\" in \"" + text + "\"";
        return false;
    }
    wanted.sticky = !nth.empty() && nth.back() == '+';
    if (wanted.sticky) nth.pop_back();
    if (nth.empty() || nth.size() > 9 || nth.find_first_not_of("0123456789") != std::string::npos) {
        error = "\"" + nth + "\" is no use number in \"" + text + "\"";
        return false;
    }
    wanted.nth = static_cast<std::uint32_t>(std::stoul(nth));

    const std::size_t at = where.find('@');
    wanted.pathContains = at == std::string::npos ? std::string() : where.substr(at + 1);
    const std::string calls = where.substr(0, at);
    wanted.calls.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = calls.find(',', start);
        const std::string call = calls.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!IsKnownName(call)) {
            error = "\"" + call + "\" is neither a call of this system nor a class, in \"" + text + "\"";
            return false;
        }
        wanted.calls.push_back(call);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

}  // namespace

const char* NameOf(Op op) { return kOpNames[static_cast<std::size_t>(op)]; }
const char* NameOf(Fault fault) { return kFaultNames[static_cast<std::size_t>(fault)]; }

FaultId Install(const FaultSpec& wanted) {
    if (wanted.calls.empty()) return kNotInstalled;
    Installed fault;
    fault.wanted = wanted;
    fault.filter = Normalised(wanted.pathContains);
    const std::span<const Row> rows = Rows();
    fault.rows.assign(rows.size(), false);
    for (const std::string& call : wanted.calls) {
        if (!IsKnownName(call)) return kNotInstalled;
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (NamesRow(call, rows[row])) fault.rows[row] = true;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.faults.push_back(std::move(fault));
    return state.faults.size() - 1;
}

void ClearAll() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.faults.clear();
    state.diskFull.clear();
}

std::uint64_t Uses(FaultId id) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return id < state.faults.size() ? state.faults[id].uses : 0;
}

std::uint64_t Hits(FaultId id) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return id < state.faults.size() ? state.faults[id].hits : 0;
}

bool ParseFaults(const std::string& text, std::vector<FaultSpec>& faults, std::string& error) {
    faults.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string one = text.substr(start, end - start);
        if (!one.empty()) {
            FaultSpec wanted;
            if (!ParseOne(one, wanted, error)) return false;
            faults.push_back(wanted);
        }
        start = end + 1;
    }
    return true;
}

namespace {
ClockSource g_clock = nullptr;
ZoneSource g_zone = nullptr;
// Set before any thread but the test's own runs; read by every wait.
std::atomic<std::uint32_t> g_busyWaitMs{0}, g_runLockWaitMs{0};

std::atomic<std::uint32_t>& WaitSetting(Wait which) {
    return which == Wait::Busy ? g_busyWaitMs : g_runLockWaitMs;
}
}  // namespace

void SetWaitMs(Wait which, std::uint32_t ms) { WaitSetting(which) = ms; }
std::uint32_t WaitMsSet(Wait which) { return WaitSetting(which); }

bool ParseWaits(const std::string& text, std::uint32_t& busyMs, std::uint32_t& lockMs, std::string& error) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string one = text.substr(start, end - start);
        start = end + 1;
        if (one.empty()) continue;
        const std::size_t equals = one.find('=');
        const std::string name = one.substr(0, equals);
        const std::string ms = equals == std::string::npos ? std::string() : one.substr(equals + 1);
        if (ms.empty() || ms.size() > 9 || ms.find_first_not_of("0123456789") != std::string::npos) {
            error = "\"" + one + "\" is not busy=MS or lock=MS";
            return false;
        }
        if (name == "busy") {
            busyMs = static_cast<std::uint32_t>(std::stoul(ms));
        } else if (name == "lock") {
            lockMs = static_cast<std::uint32_t>(std::stoul(ms));
        } else {
            error = "unknown wait \"" + name + "\" in \"" + one + "\"";
            return false;
        }
    }
    return true;
}

void SetClock(ClockSource clock, ZoneSource zone) {
    g_clock = clock;
    g_zone = zone;
}
ClockSource Clock() { return g_clock; }
ZoneSource Zone() { return g_zone; }

namespace engine {

std::optional<Fault> Decide(std::size_t row, std::string_view path, std::string_view otherPath) {
    std::optional<Fault> fired;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.faults.empty()) return std::nullopt;
        fired = DecideLocked(state, row, path, otherPath, false);
    }
    return WaitedIfPaused(fired);
}

std::optional<Fault> DecideOnHandle(std::size_t row, Key handle) {
    std::optional<Fault> fired;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.mutex);
        const bool diskIsFull = Rows()[row].op == Op::Write && state.diskFull.erase(handle) > 0;
        if (state.faults.empty() && !diskIsFull) return std::nullopt;
        const auto known = state.paths.find(handle);
        fired = DecideLocked(state, row, known == state.paths.end() ? std::string_view() : known->second, {},
                             diskIsFull);
    }
    return WaitedIfPaused(fired);
}

void RememberHandle(Key handle, std::string_view path) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.paths[handle] = std::string(path);
    state.diskFull.erase(handle);
}

void RememberSecondHandle(Key handle, Key original) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.paths.find(original);
    state.paths[handle] = found == state.paths.end() ? std::string() : found->second;
    state.diskFull.erase(handle);
}

void ForgetHandle(Key handle) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.paths.erase(handle);
    state.diskFull.erase(handle);
}

void MarkDiskFull(Key handle) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.diskFull.insert(handle);
}

void LoadFromEnvironment() {
    if (const char* waits = std::getenv("TRINDLE_WAITS"); waits && *waits) {
        std::uint32_t busyMs = 0, lockMs = 0;
        std::string error;
        if (!ParseWaits(waits, busyMs, lockMs, error)) {
            WriteReport("TRINDLE_WAITS: " + error + "\n");
            EndProcess(2);
        }
        SetWaitMs(Wait::Busy, busyMs);
        SetWaitMs(Wait::RunLock, lockMs);
    }
    const char* text = std::getenv("TRINDLE_FAULTS");
    if (!text || !*text) return;
    std::vector<FaultSpec> faults;
    std::string error;
    if (!ParseFaults(text, faults, error)) {
        WriteReport("TRINDLE_FAULTS: " + error + "\n");
        EndProcess(2);
    }
    for (const FaultSpec& wanted : faults) Install(wanted);
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.report = true;
}

}  // namespace engine

}  // namespace plat::seam

namespace plat::hook {

void LoadFromEnvironment() { seam::engine::LoadFromEnvironment(); }

bool ClockSet(LocalTime& now) {
    const seam::ClockSource clock = seam::Clock();
    if (clock) now = clock();
    return clock != nullptr;
}

bool ZoneSet(TimeZoneInfo& zone) {
    const seam::ZoneSource source = seam::Zone();
    if (source) zone = source();
    return source != nullptr;
}

std::uint32_t WaitMsSet(Wait which) { return seam::WaitMsSet(which); }

}  // namespace plat::hook
