// Shared ground of the host-file tests: a temporary BBS directory that is
// also the current directory for the test (the log is written to the bare
// name Z32ERROR.LOG, and the system paths file is read by its bare name).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/Failure.h"
#include "host/Records.h"

namespace hosttest {

class HostDirTest : public ::testing::Test {
protected:
    HostDirTest() : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
        ZoltTypes::SetMainPath(paths, dir.text());
        ZoltTypes::SetDataPath(paths, dir.text());
        ZoltTypes::SetDatabasePath(paths, dir.text());
    }
    ~HostDirTest() override { std::filesystem::current_path(saved_); }

    std::filesystem::path File(const std::string& name) const { return dir.path() / name; }
    // The error log's lines, CR LF removed.
    std::vector<std::string> LogLines() const {
        const std::string text = testfiles::ReadText(File("Z32ERROR.LOG"));
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        return lines;
    }
    // True when the log holds exactly one line, from `procedure` of modZolt.
    ::testing::AssertionResult LoggedOnce(const std::string& procedure) const {
        const auto lines = LogLines();
        if (lines.size() != 1) return ::testing::AssertionFailure() << lines.size() << " log lines";
        if (lines[0].find("  modZolt " + procedure + " - ") == std::string::npos)
            return ::testing::AssertionFailure() << "log line: " << lines[0];
        return ::testing::AssertionSuccess();
    }

    testfiles::TempDir dir;
    ZoltTypes::SysPathsCfg paths;

private:
    std::filesystem::path saved_;
};

// A record image whose every byte differs from its neighbours, so that a
// byte moved, lost or zeroed shows in a comparison.
inline testfiles::Bytes Patterned(std::size_t size, unsigned seed) {
    testfiles::Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + 1) & 0xFF);
    return b;
}

inline testfiles::Bytes Concat(std::initializer_list<testfiles::Bytes> parts) {
    testfiles::Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <class Record>
testfiles::Bytes BytesOf(const Record& r) {
    return testfiles::Bytes(r.bytes.begin(), r.bytes.end());
}

}  // namespace hosttest
