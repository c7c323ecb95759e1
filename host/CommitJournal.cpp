#include "host/CommitJournal.h"

#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "common/Failure.h"

namespace modZolt {

namespace {

constexpr char kMagic[8] = {'T', 'R', 'N', 'D', 'L', 'J', 'N', '1'};
constexpr std::size_t kHeader = 16;  // magic, body length, body checksum
// Far more than any journal: a damaged length never makes a run read or
// allocate without end.
constexpr std::uint32_t kLargestBody = 64u << 20;

std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

struct Writer {
    std::vector<std::uint8_t> bytes;
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Text(const std::string& text) {
        U64(text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    void Id(const plat::FileId& id) {
        U64(id.volume);
        U64(id.file);
    }
    void File(const AppendedFile& file) {
        Text(file.path);
        Id(file.id);
        U64(file.length);
        U64(file.end);
    }
};

// Reads the fields back; any read past the end fails the whole journal.
struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at;
    bool ok = true;
    std::uint64_t U64() {
        if (bytes.size() - at < 8) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        at += 8;
        return v;
    }
    std::string Text() {
        const std::uint64_t size = U64();
        if (!ok || bytes.size() - at < size) {
            ok = false;
            return {};
        }
        std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        return text;
    }
    plat::FileId Id() {
        plat::FileId id;
        id.volume = U64();
        id.file = U64();
        return id;
    }
    AppendedFile File() {
        AppendedFile file;
        file.path = Text();
        file.id = Id();
        file.length = U64();
        file.end = U64();
        return file;
    }
};

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

// What lies at a name, as the undo needs to know it: a failed question is
// asked once more, and a name that cannot be told is no name to act on.
enum class At { Nothing, File, Unknown };
At Identify(const std::string& path, plat::FileId& id) {
    if (plat::IdentifyFile(path, id)) return At::File;
    std::uint32_t attributes = 0;
    if (!plat::PathAttributes(path, attributes)) return At::Nothing;
    return plat::IdentifyFile(path, id) ? At::File : At::Unknown;
}

// The file at `path`, open for reading and writing, when it is still the
// one the journal names: the handle's own identity is compared, so what is
// written is the file checked, whatever took the name in between. `undone`
// is false when that cannot be told.
HostFile OpenIfSame(const std::string& path, const plat::FileId& id, bool& undone) {
    plat::FileId now;
    const At at = Identify(path, now);
    undone = at != At::Unknown;
    if (at != At::File || !(now == id)) return {};
    const plat::Handle h = plat::OpenFile(path, plat::OpenMode::ReadWrite);
    if (h == plat::kInvalidHandle) {
        undone = false;
        return {};
    }
    HostFile file(h, path);
    if (!plat::IdentifyHandle(h, now)) {
        undone = false;
        return {};
    }
    if (!(now == id)) return {};  // replaced in between: not the commit's file
    return file;
}

// Cuts the file back to its length before the commit, unless it grew past
// the commit's end: what another program appended is never cut.
bool UndoAppend(const AppendedFile& appended) {
    if (appended.path.empty()) return true;
    bool undone = true;
    const HostFile file = OpenIfSame(appended.path, appended.id, undone);
    if (!file.isOpen()) return undone;
    std::uint64_t length = 0;
    if (!plat::FileLength(file.handle(), length)) return false;
    if (length <= appended.length || length > appended.end) return true;
    // On disk before the journal that would undo it again is invalidated.
    return plat::SetFileLength(file.handle(), appended.length) && plat::FlushFile(file.handle());
}

// Puts the old bytes back in each mark that still holds the commit's 1.
bool UndoMarks(const CommitJournal& journal) {
    if (journal.marks.empty()) return true;
    bool undone = true;
    const HostFile file = OpenIfSame(journal.records.path, journal.records.id, undone);
    if (!file.isOpen()) return undone;
    for (const EntryMark& mark : journal.marks) {
        const std::uint64_t at =
            (mark.record - 1) * ZoltTypes::FileEntry::kLength + ZoltTypes::FileEntryLayout::Superseded.offset;
        std::uint8_t field[2] = {};
        std::size_t got = 0;
        if (!plat::ReadAt(file.handle(), at, field, 2, got)) {
            undone = false;
            continue;
        }
        if (got == 2 && field[0] == 1 && field[1] == 0)
            undone = plat::WriteAt(file.handle(), at, mark.old, 2) && undone;
    }
    return plat::FlushFile(file.handle()) && undone;
}

// The older file back at its name, or the copy gone from it: only while the
// name still holds the copy (or nothing), so a file someone else put there
// since is never replaced.
bool UndoPlacement(const CommitJournal& journal) {
    if (journal.target.empty()) return true;
    plat::FileId atTarget, aside;
    const At target = Identify(journal.target, atTarget);
    const At setAside = journal.setAside.empty() ? At::Nothing : Identify(journal.setAside, aside);
    if (target == At::Unknown || setAside == At::Unknown) return false;
    const bool copyThere = target == At::File && atTarget == journal.copy;
    if (setAside == At::File) {
        if (target == At::File && !copyThere) return true;  // a newer file took the name: it stays
        return plat::RenameReplacing(journal.setAside, journal.target);
    }
    // By identity: a file that takes the name in between stays.
    if (!copyThere || plat::RemoveIfSameFile(journal.target, journal.copy)) return true;
    // Gone or replaced meanwhile is as good as removed; the copy still there
    // is not.
    plat::FileId now;
    const At after = Identify(journal.target, now);
    return after == At::Nothing || (after == At::File && !(now == journal.copy));
}

}  // namespace

std::vector<std::uint8_t> EncodeJournal(const CommitJournal& journal) {
    Writer body;
    body.bytes.resize(kHeader);
    body.Text(journal.target);
    body.Text(journal.setAside);
    body.Id(journal.copy);
    body.File(journal.records);
    body.File(journal.texts);
    body.File(journal.queue);
    body.U64(journal.marks.size());
    for (const EntryMark& mark : journal.marks) {
        body.U64(mark.record);
        body.bytes.push_back(mark.old[0]);
        body.bytes.push_back(mark.old[1]);
    }
    std::vector<std::uint8_t>& bytes = body.bytes;
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    const std::size_t bodySize = bytes.size() - kHeader;
    if (bodySize > kLargestBody) throw std::length_error("The commit journal would be too large");
    PutU32(bytes.data() + 8, static_cast<std::uint32_t>(bodySize));
    PutU32(bytes.data() + 12, Checksum(bytes.data() + kHeader, bodySize));
    return bytes;
}

std::optional<CommitJournal> DecodeJournal(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const std::uint32_t bodySize = GetU32(bytes.data() + 8);
    if (bodySize > kLargestBody || bytes.size() - kHeader < bodySize) return std::nullopt;
    if (Checksum(bytes.data() + kHeader, bodySize) != GetU32(bytes.data() + 12)) return std::nullopt;
    const std::vector<std::uint8_t> body(bytes.begin() + kHeader, bytes.begin() + kHeader + bodySize);
    Reader in{body, 0};
    CommitJournal journal;
    journal.target = in.Text();
    journal.setAside = in.Text();
    journal.copy = in.Id();
    journal.records = in.File();
    journal.texts = in.File();
    journal.queue = in.File();
    const std::uint64_t marks = in.U64();
    for (std::uint64_t i = 0; in.ok && i < marks; ++i) {
        EntryMark mark;
        mark.record = in.U64();
        if (body.size() - in.at < 2 || mark.record == 0) in.ok = false;
        if (!in.ok) break;
        mark.old[0] = body[in.at];
        mark.old[1] = body[in.at + 1];
        in.at += 2;
        journal.marks.push_back(mark);
    }
    if (!in.ok || in.at != body.size()) return std::nullopt;
    return journal;
}

bool UndoCommit(const CommitJournal& journal) {
    // The reverse of the commit's order.
    bool undone = UndoAppend(journal.queue);
    undone = UndoMarks(journal) && undone;
    undone = UndoAppend(journal.records) && undone;
    undone = UndoAppend(journal.texts) && undone;
    return UndoPlacement(journal) && undone;
}

// Never through a link: a link at the journal's name would have the run
// write its journal, and cut it, wherever the link points.
HostFile OpenJournal(const std::string& path) { return OpenHostFile(path, plat::OpenMode::ReadWriteNoLink); }

namespace {

void Flush(const HostFile& file) {
    if (!plat::FlushFile(file.handle())) throw SystemFileError(file.path());
}

}  // namespace

void WriteJournal(const HostFile& file, const CommitJournal& journal) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(journal);
    if (!plat::WriteAt(file.handle(), 0, bytes.data(), bytes.size()) ||
        !plat::SetFileLength(file.handle(), bytes.size())) {
        const FileError failure = SystemFileError(file.path());
        plat::SetFileLength(file.handle(), 0);
        throw failure;
    }
    Flush(file);  // on disk before the commit's first change
}

void InvalidateJournal(const HostFile& file) {
    if (!plat::SetFileLength(file.handle(), 0)) throw SystemFileError(file.path());
    Flush(file);  // the commit point, on disk
}

std::optional<std::string> RecoverCrashedCommit(const HostFile& file) {
    const std::uint64_t length = FileLength(file);
    if (length == 0) return std::nullopt;
    if (length > kHeader + kLargestBody) {
        InvalidateJournal(file);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        std::size_t got = 0;
        if (!plat::ReadAt(file.handle(), filled, bytes.data() + filled, bytes.size() - filled, got))
            throw SystemFileError(file.path());
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    const std::optional<CommitJournal> journal = DecodeJournal(bytes);
    if (!journal) {
        // Torn while it was written: the commit had not begun.
        InvalidateJournal(file);
        return std::nullopt;
    }
    if (!UndoCommit(*journal))
        throw FileError("The upload of " + journal->target + " that a crash cut short could not be undone (" +
                        file.path() + ")");
    InvalidateJournal(file);
    return "An upload cut short by a crash was undone: " +
           (journal->target.empty() ? journal->records.path : journal->target);
}

CommitInProgress::CommitInProgress(const HostFile& file, CommitJournal journal)
    : file_(file), journal_(std::move(journal)) {
    WriteJournal(file_, journal_);
}

CommitInProgress::~CommitInProgress() {
    if (complete_) return;
    // As the next run would. The undo is tried a second time, each part that
    // is already undone passing over (a failure of a moment); a part that
    // still cannot be undone keeps the journal for the next run.
    if ((UndoCommit(journal_) || UndoCommit(journal_)) && plat::SetFileLength(file_.handle(), 0))
        plat::FlushFile(file_.handle());
}

void CommitInProgress::Complete() {
    InvalidateJournal(file_);
    complete_ = true;
}

}  // namespace modZolt
