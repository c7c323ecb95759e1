// bbsmaint rename FROM TO
//
// A Windows helper of the end-to-end tests under Wine, never installed or
// shipped: it plays the BBS's maintenance programs (a pack rewriting a
// database, a validator taking its queue, an FTP server storing a newer
// file), which replace a file by renaming another one over its name. The
// rename is MoveFileExA with MOVEFILE_REPLACE_EXISTING, as those programs
// do it, so that a file another program holds without delete sharing makes
// it fail as it would on the BBS. It writes "ok" and ends with status 0, or
// "failed: error N" (the system's error number) and ends with status 2.
#include <windows.h>

#include <string>

namespace {

void Say(const std::string& text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "rename") {
        Say("usage: bbsmaint rename FROM TO\n");
        return 1;
    }
    if (!MoveFileExA(argv[2], argv[3], MOVEFILE_REPLACE_EXISTING)) {
        Say("failed: error " + std::to_string(GetLastError()) + "\n");
        return 2;
    }
    Say("ok\n");
    return 0;
}
