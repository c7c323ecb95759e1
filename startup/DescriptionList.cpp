#include "startup/DescriptionList.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/Failure.h"
#include "host/RecordFile.h"

namespace modStartup {

namespace {

constexpr char kCtrlD = '\x04';  // other tools' data follows on the line
constexpr char kCtrlZ = '\x1a';  // the DOS end of file

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// C0 controls but TAB, and DEL: no description holds them, and a name
// cannot. Code page bytes (0x80 and up) are characters.
bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool OnlyBlanks(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// One line of the list as the reader hands it on.
struct ListLine {
    std::uint64_t number = 0;  // from 1
    // The bytes before any Ctrl-D, without the line end; only the first
    // kMaxListLine of a longer line.
    std::string text;
    bool tooLong = false;
    bool control = false;  // a control byte in `text` (or past its cut)
    bool ctrlD = false;
};

[[noreturn]] void FailToRead(const std::string& path) {
    // Only opens wait for a file another program holds: a read is never
    // marked busy.
    throw FileError(plat::LastErrorText() + " (" + path + ")");
}

// Hands the lines of the list to `visit`, in order, until it returns false,
// the list ends or a Ctrl-Z ends it. Reads a block at a time and keeps one
// line, so that a list of any length costs the same memory.
template <class Visit>
void VisitLines(const modZolt::HostFile& file, Visit&& visit) {
    const std::unique_ptr<char[]> block(new char[kListBlockSize]);
    ListLine line;
    line.number = 1;
    bool started = false;       // the line has a byte, its end aside
    bool inTail = false;        // past a Ctrl-D
    std::size_t pendingCr = 0;  // CRs that end the line if an LF follows
    const auto take = [&](char c) {
        if (line.text.size() < kMaxListLine)
            line.text += c;
        else
            line.tooLong = true;
    };
    // Hands on the line; false when the visitor wants no more.
    const auto finish = [&]() {
        if (!visit(static_cast<const ListLine&>(line))) return false;
        const std::uint64_t next = line.number + 1;
        line = ListLine();
        line.number = next;
        started = inTail = false;
        pendingCr = 0;
        return true;
    };
    std::uint64_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (!plat::ReadAt(file.handle(), offset, block.get(), kListBlockSize, got)) FailToRead(file.path());
        if (got == 0) break;
        offset += got;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (c == kCtrlZ) {
                if (started) visit(static_cast<const ListLine&>(line));
                return;
            }
            if (c == '\n') {
                if (!finish()) return;
                continue;
            }
            started = true;
            if (inTail) continue;
            if (c == '\r') {
                ++pendingCr;
                continue;
            }
            if (pendingCr > 0) {
                // A CR inside the line: it would overwrite the line on a
                // screen.
                line.control = true;
                for (; pendingCr > 0; --pendingCr) take('\r');
            }
            if (c == kCtrlD) {
                line.ctrlD = inTail = true;
                continue;
            }
            if (IsControl(static_cast<unsigned char>(c))) line.control = true;
            take(c);
        }
    }
    if (started) visit(static_cast<const ListLine&>(line));
}

// ------------------------------------------------------------ the form

// The form a list's file name says, if it says one. The names are ASCII:
// compared in ASCII case, whatever the code page's rules.
std::optional<ListForm> FormOfName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\/:") + 1);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name == "DESCRIPT.ION") return ListForm::DescriptIon;
    if (name == "FILES.BBS") return ListForm::FilesBbs;
    return std::nullopt;
}

// The form a line bears the mark of, if any.
std::optional<ListForm> FormOfLine(const ListLine& line) {
    if (line.control || (line.text.empty() && !line.ctrlD)) return std::nullopt;
    const char first = line.text.empty() ? '\0' : line.text[0];
    if (first == '"') return ListForm::DescriptIon;
    if (first == ';') return ListForm::FilesBbs;
    if (IsBlank(first) && !OnlyBlanks(line.text)) return ListForm::FilesBbs;
    if (line.ctrlD) return ListForm::DescriptIon;
    return std::nullopt;
}

struct Survey {
    ListForm form = ListForm::DescriptIon;
    bool binary = false;
};

// The form of the list and whether it is text, from its first lines: as
// many as the binary rule looks at, and on to the first mark of a form when
// the name does not tell.
Survey SurveyList(const modZolt::HostFile& file) {
    std::optional<ListForm> form = FormOfName(file.path());
    std::uint64_t holding = 0, binaryLines = 0;
    VisitLines(file, [&](const ListLine& line) {
        if (line.number <= kBinarySurveyLines) {
            if (!line.text.empty() || line.tooLong) ++holding;
            if (line.control) ++binaryLines;
        }
        if (!form) form = FormOfLine(line);
        return line.number < kBinarySurveyLines || !form;
    });
    Survey survey;
    survey.form = form.value_or(ListForm::DescriptIon);
    survey.binary = binaryLines > kFewBinaryLines || 2 * binaryLines > holding;
    return survey;
}

// ------------------------------------------------------------ the lines

// A line that is no entry of FILES.BBS: a comment (";"), a heading or
// separator ("-", "=====", "*** New files ***").
bool IsFilesBbsComment(const std::string& text) {
    if (text[0] == ';' || text[0] == '-') return true;
    const char first = text[0];
    const bool punctuation = first > ' ' && first < 0x7F && first != '"' && !(first >= '0' && first <= '9') &&
                             !(first >= 'A' && first <= 'Z') && !(first >= 'a' && first <= 'z');
    std::size_t run = 0;
    while (run < text.size() && text[run] == first) ++run;
    return punctuation && run >= 3 && (run == text.size() || IsBlank(text[run]));
}

// What keeps a name out of the list, or empty when nothing does. A name
// is one file in the folder of the listed files, as Windows reads a name.
std::string NameProblem(const std::string& name, const plat::LeadBytes& lead) {
    if (name.empty()) return "The file name is empty.";
    const std::string quoted = "The name \"" + name + "\"";
    for (std::size_t at = 0; at < name.size(); at += plat::CharLength(name, at, lead)) {
        if (plat::CharLength(name, at, lead) == 2) continue;
        const char c = name[at];
        if (c == '\\' || c == '/') return quoted + " holds a path.";
        if (c == ':') return quoted + " holds a colon: a drive or a stream.";
        if (std::string_view("*?\"<>|").find(c) != std::string_view::npos)
            return quoted + " holds a character no file name has.";
    }
    if (name.find_first_not_of(". ") == std::string::npos) return quoted + " is only dots and spaces.";
    return {};
}

struct NameAndText {
    std::string name;
    std::string text;     // the description on the line, trimmed
    std::string problem;  // why the line is no entry, or empty
};

// The name at the start of a line, in double quotes or up to white space,
// and what follows it.
NameAndText SplitNameLine(const std::string& line) {
    NameAndText split;
    std::size_t after = 0;
    if (line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == std::string::npos) {
            split.problem = "The quote around the file name is not closed.";
            return split;
        }
        split.name = line.substr(1, close - 1);
        after = close + 1;
        if (after < line.size() && !IsBlank(line[after])) {
            split.problem = "The file name's closing quote is not followed by white space.";
            return split;
        }
    } else {
        after = std::min(line.find_first_of(" \t"), line.size());
        split.name = line.substr(0, after);
    }
    split.text = TrimBlanks(line.substr(after));
    return split;
}

// A continuation line's text: without the white space before it, its "|"
// or "+" and the white space after that.
std::string ContinuationText(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at != std::string::npos && (line[at] == '|' || line[at] == '+')) ++at;
    return at == std::string::npos ? std::string() : TrimBlanks(line.substr(at));
}

// The list as its lines are read, with the entry that continuation lines
// still join.
struct Reading {
    Reading(const plat::LeadBytes& lead, ListForm form) : lead(lead), form(form) { list.form = form; }

    const plat::LeadBytes& lead;
    const ListForm form;
    DescriptionList list;
    std::unordered_map<std::string, std::uint64_t> lineOfKey;
    // The entry being read: its description's lines so far, their length
    // as joined, and whether it took all the lines it could.
    bool open = false;
    ListedDescription entry;
    std::vector<std::string> lines;
    std::size_t joined = 0;
    bool full = false;

    void Problem(std::uint64_t line, std::string reason) { list.problems.push_back({line, std::move(reason)}); }

    void Finish() {
        if (!open) return;
        open = false;
        std::size_t first = 0, last = lines.size();
        while (first < last && lines[first].empty()) ++first;
        while (last > first && lines[last - 1].empty()) --last;
        if (first < last) {
            entry.firstLine = lines[first];
            for (std::size_t i = first; i < last; ++i) entry.text += (i > first ? "\r\n" : "") + lines[i];
        }
        list.entries.push_back(std::move(entry));
        entry = ListedDescription();
        lines.clear();
    }

    void AddLine(std::uint64_t number, std::string text) {
        if (full) return;
        const std::size_t longer = joined + (lines.empty() ? 0 : 2) + text.size();
        if (longer > kMaxListLine) {
            full = true;
            Problem(number, "The description of \"" + entry.name + "\" is longer than " + std::to_string(kMaxListLine) +
                                " bytes: its lines from here on are left out.");
            return;
        }
        joined = longer;
        lines.push_back(std::move(text));
    }

    void Take(const ListLine& line) {
        const bool indented = !line.text.empty() && IsBlank(line.text[0]);
        if (form == ListForm::FilesBbs && indented && !OnlyBlanks(line.text)) {
            if (!open) return;  // it continues no entry
            if (line.control)
                Problem(line.number, "The line holds a NUL or another control byte.");
            else if (line.tooLong)
                Problem(line.number, "The line is longer than " + std::to_string(kMaxListLine) + " bytes.");
            else
                AddLine(line.number, ContinuationText(line.text));
            return;
        }
        Finish();
        if (line.control) return Problem(line.number, "The line holds a NUL or another control byte.");
        if (line.tooLong)
            return Problem(line.number, "The line is longer than " + std::to_string(kMaxListLine) + " bytes.");
        if (OnlyBlanks(line.text)) return;
        if (indented) return Problem(line.number, "The line begins with white space, not with a file name.");
        if (form == ListForm::FilesBbs && IsFilesBbsComment(line.text)) return;

        NameAndText split = SplitNameLine(line.text);
        if (split.problem.empty()) split.problem = NameProblem(split.name, lead);
        if (!split.problem.empty()) return Problem(line.number, split.problem);
        std::string key = plat::ToUpper(split.name);
        const auto [listed, isNew] = lineOfKey.emplace(key, line.number);
        if (!isNew)
            return Problem(line.number, "The name \"" + split.name + "\" is listed before, on line " +
                                            std::to_string(listed->second) + ".");
        open = true;
        full = false;
        joined = 0;
        entry.name = std::move(split.name);
        entry.key = std::move(key);
        entry.line = line.number;
        AddLine(line.number, std::move(split.text));
    }
};

}  // namespace

DescriptionList ReadDescriptionList(const std::string& path, const plat::LeadBytes& lead) {
    const std::string list = "The description list " + path;
    if (plat::IsDeviceName(path.substr(path.find_last_of("\\/:") + 1)))
        throw Refusal(list + " is no regular file: a device.");
    modZolt::HostFile file;
    try {
        file = modZolt::OpenRequiredHostFile(path);
    } catch (const FileError& failure) {
        if (failure.busy) throw;
        const plat::NameKind kind = plat::KindAt(path);
        std::uint32_t attributes = 0;
        if (kind == plat::NameKind::Directory) throw Refusal(list + " is a folder, not a file.");
        if (kind == plat::NameKind::Other && plat::PathAttributes(path, attributes))
            throw Refusal(list + " is no regular file: a device, a pipe or a socket.");
        throw;
    }

    const Survey survey = SurveyList(file);
    if (survey.binary) throw Refusal(list + " is not text: it holds NUL or other control bytes.");

    Reading reading(lead, survey.form);
    VisitLines(file, [&](const ListLine& line) {
        reading.Take(line);
        return true;
    });
    reading.Finish();

    DescriptionList& result = reading.list;
    result.byKey.resize(result.entries.size());
    for (std::size_t i = 0; i < result.byKey.size(); ++i) result.byKey[i] = i;
    std::sort(result.byKey.begin(), result.byKey.end(),
              [&](std::size_t a, std::size_t b) { return result.entries[a].key < result.entries[b].key; });
    return std::move(result);
}

const ListedDescription* ListedFor(const DescriptionList& list, const std::string& fileName) {
    const std::string key = plat::ToUpper(fileName);
    const auto at = std::lower_bound(list.byKey.begin(), list.byKey.end(), key,
                                     [&](std::size_t i, const std::string& k) { return list.entries[i].key < k; });
    if (at == list.byKey.end() || list.entries[*at].key != key) return nullptr;
    return &list.entries[*at];
}

}  // namespace modStartup
