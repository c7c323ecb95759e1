/*
 * Tools for comparing a BBS tree before and after a run. Snapshot maps every relative name below a
 * directory to its bytes, or to a tag for links, FIFOs, directories, other special files and very
 * large files. Comparable builds on Snapshot: it drops the error log, masks the clock fields of
 * stored and queued entries, and writes the tree's host path as "<root>", so trees from two runs
 * can match. Differences then reports one line per differing file. AfterLoad and Stamped model
 * what a configuration load writes, and EntryAt and LastEntry read fixed 582-byte entries back.
 */
#include "Snapshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/Program.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// 16 << 20 is 16777216 bytes (16 MiB); a larger file is recorded by its size alone.
constexpr std::uintmax_t kWholeUpTo = std::uintmax_t{16} << 20;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Replace(Bytes& bytes, const std::string& from, const std::string& to) {
    // An empty pattern would match at every position, so nothing is replaced.
    if (from.empty()) return;
    for (std::size_t at = 0;;) {
        const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), from.begin(),
                                       from.end());
        if (found == bytes.end()) return;
        at = static_cast<std::size_t>(found - bytes.begin());
        bytes.erase(found, found + static_cast<std::ptrdiff_t>(from.size()));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), to.begin(), to.end());
        // The search resumes after the inserted text, so a replacement that contains the pattern
        // is not scanned again. Replacing "a" with "aa" in "aa" gives "aaaa" and stops.
        at += to.size();
    }
}

// Up to 16 bytes from `at`, printable ASCII as is and the rest as <XX>.
std::string Excerpt(const Bytes& bytes, std::size_t at) {
    std::string text = "\"";
    for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"') {
            text += static_cast<char>(bytes[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", bytes[i]);
            text += hex;
        }
    }
    // The "..." shows that bytes remain past the 16 shown.
    return text + (at + 16 < bytes.size() ? "\"..." : "\"");
}

}  // namespace

Files Snapshot(const fs::path& dir) {
    Files files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), dir).generic_string();
        // symlink_status reports a link as itself rather than its target, so links are tagged and
        // not followed.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            files[name] = BytesOf("<link to " + fs::read_symlink(it->path()).string() + ">");
        } else if (fs::is_fifo(status)) {
            files[name] = BytesOf("<fifo>");
        } else if (fs::is_directory(status)) {
            files[name] = BytesOf("<dir>");
        } else if (!fs::is_regular_file(status)) {
            files[name] = BytesOf("<other>");
        } else if (const std::uintmax_t size = fs::file_size(it->path()); size > kWholeUpTo) {
            files[name] = BytesOf("<" + std::to_string(size) + " bytes>");
        } else {
            files[name] = testfiles::ReadFile(it->path());
        }
    }
    return files;
}

Files Without(Files files, std::initializer_list<const char*> names) {
    for (const char* name : names) files.erase(name);
    return files;
}

Bytes Stamped(Bytes z32data) {
    // 246 + 15 = 261, so the padding makes room for the whole 15-byte version field.
    if (z32data.size() < 261) z32data.resize(261, 0);
    testfiles::PutText(z32data, 246, 15, ProgramVersion);
    return z32data;
}

Files AfterLoad(Files files) {
    // If SYSPATHS.CFG is absent, operator[] yields an empty entry and the backup becomes 400 zero
    // bytes.
    Bytes backup = files["SYSPATHS.CFG"];
    backup.resize(400, 0);
    files["SYSPATHS.BAK"] = backup;
    files["Z32DATA.DAT"] = Stamped(files["Z32DATA.DAT"]);
    return files;
}

void MaskClock(Bytes& bytes, std::size_t entryAt) {
    // Bytes 252..255 and 334..373 of the entry are masked. The callers advance only while a whole
    // 582-byte entry fits, and 374 is below that.
    std::fill(bytes.begin() + entryAt + 252, bytes.begin() + entryAt + 256, '#');
    std::fill(bytes.begin() + entryAt + 334, bytes.begin() + entryAt + 374, '#');
}

Files Comparable(const bbs::Tree& tree) {
    Files files = Without(Snapshot(tree.Path()), {"Z32ERROR.LOG"});
    if (const auto records = files.find("FDB/UPLOADS.DAT"); records != files.end())
        for (std::size_t at = 0; at + kEntrySize <= records->second.size(); at += kEntrySize)
            MaskClock(records->second, at);
    if (const auto queue = files.find("DATA/SPOOL.NET"); queue != files.end()) {
        Bytes& q = queue->second;
        // Each queued entry is followed by its text, whose length is stored at byte 482 of the
        // entry. An entry with 100 bytes of text puts the next entry 682 bytes on, and a negative
        // length counts as 0.
        for (std::size_t at = 0; at + kEntrySize <= q.size();
             at += kEntrySize + static_cast<std::size_t>(std::max(0, testfiles::GetInt32(q, at + 482))))
            MaskClock(q, at);
    }
    const std::string root = tree.Host();
    std::string upper = root;
    // The root is replaced both as given and upper-cased, since the files may store the path in
    // either form.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (auto& [name, bytes] : files) {
        Replace(bytes, root, "<root>");
        Replace(bytes, upper, "<root>");
    }
    return files;
}

std::string Differences(const Files& got, const Files& want) {
    std::string text;
    for (const auto& [name, bytes] : got) {
        const auto other = want.find(name);
        if (other == want.end()) {
            text += name + ": not expected, " + std::to_string(bytes.size()) + " bytes " + Excerpt(bytes, 0) + "\n";
        } else if (bytes != other->second) {
            const Bytes& w = other->second;
            std::size_t at = 0;
            while (at < bytes.size() && at < w.size() && bytes[at] == w[at]) ++at;
            text += name + ": " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(w.size()) +
                    "; from byte " + std::to_string(at) + " " + Excerpt(bytes, at) + ", expected " +
                    Excerpt(w, at) + "\n";
        }
    }
    // This second pass catches files expected but absent from the run's tree.
    for (const auto& [name, bytes] : want)
        if (!got.count(name)) text += name + ": missing\n";
    return text;
}

Bytes EntryAt(const bbs::Tree& tree, const std::string& db, std::size_t n) {
    return bbs::RecordAt(tree.Path("FDB\\" + db + ".DAT"), kEntrySize, n);
}

Bytes LastEntry(const bbs::Tree& tree, const std::string& db) {
    const Bytes all = testfiles::ReadFile(tree.Path("FDB\\" + db + ".DAT"));
    // A file shorter than one entry gives an empty result instead of a partial slice.
    if (all.size() < kEntrySize) return {};
    return testfiles::Slice(all, all.size() - kEntrySize, kEntrySize);
}

std::string LogHead(const std::string& moduleProcedure) {
    return "Trindle v" + ProgramVersion + "  " + moduleProcedure + " - ";
}

}  // namespace e2e
