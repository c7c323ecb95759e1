// A run as values: what the argument checks hand to the upload, and the
// ending every stage may reach. Only the entry point prints an ending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Records.h"

namespace modStartup {
struct DescriptionList;
}
using modStartup::DescriptionList;

// The last line of a run (the help text counts as one line); the entry
// point prints it, frees the console and ends the process with status 0.
// How one file's upload ended, for a batch's totals.
enum class FileOutcome { Uploaded, Duplicate, AlreadyThere, Failed };

struct Ending {
    std::string lastLine;
    FileOutcome outcome = FileOutcome::Failed;
    // The process's exit status: 0 unless the run asked for one that tells
    // the outcome ("/ERRORLEVEL").
    int exitStatus = 0;

    // Out of line, so that every message stays whole in the program, where
    // the package checks find it.
    Ending(const char* line);
    Ending(std::string line);
    // A message that names a path first: the path, then the fixed text.
    Ending(const std::string& path, const char* text);
};

// Everything the upload needs, filled once by the configuration load and
// the argument checks.
struct UploadRequest {
    ZoltTypes::SysPathsCfg SysPaths;
    bool MoveFile = false;
    std::string SourceFile;        // "/FILE", trimmed, letter case kept: the file that is opened
    std::string UploadFile;        // "/FILE", trimmed, upper case
    std::string StoredName;        // the one name of the upload: stored, copied to, marked by
                                   // (modCommonFunctions::StoredFileName)
    std::string DatabaseName;      // "/DB", trimmed, upper case
    std::string Description;       // "/DESC", trimmed, placeholders filled; or the default; or the DIZ text
    std::string ShortDescription;  // the entry's ShortDescription before its cut to 64: the Description,
                                   // or the DIZ's first line
    std::string FromArg;           // "/FROM", trimmed, case kept
    bool UseDiz = false;           // "/DIZ"
    bool SkipDuplicates = false;   // "/NODUPES": not when a current entry's file holds the same bytes
    bool KeepExisting = false;     // "/NOREPLACE": not when the name has a current entry
    bool Strict = false;           // "/STRICT": a name longer than the entry's field is refused
    bool DryRun = false;           // "/TEST": every check and read, no write; what would be stored is said
    std::uint64_t PlannedBefore = 0;  // in a dry run, the files of the batch before this one that would be stored
    std::shared_ptr<const DescriptionList> List;  // "/LIST", read once for the run
    std::int32_t UserNumber = 1;
    ZoltTypes::UserRec CurrentUser;
    ZoltTypes::DatabaseCfg CurrentDatabase;
};

// Some of the files a wildcard matches, in the order they are uploaded:
// by their names in upper case, then as listed. Each file is the directory
// part given and the name found.
struct MatchedFiles {
    std::vector<std::string> files;
    // How many files matched from the first of these on, when listed.
    std::uint64_t matching = 0;
};

// How many files of a batch are listed, checked against the record file
// and uploaded at a time: a batch of more lists its folder and scans the
// record file again for each further part, which keeps its memory flat.
inline constexpr std::size_t kFilesAtATime = 4096;

// Many files in one run: the run's checks done in Base (its SourceFile and
// the names after it still empty), and the first of the files.
struct BatchRequest {
    UploadRequest Base;
    std::string Pattern;  // "/FILE" as given
    MatchedFiles First;
    std::string ListPath;  // "/LIST" as given, or empty
};
