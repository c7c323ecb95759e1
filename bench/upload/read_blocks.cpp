// read_blocks FILE [BLOCK_BYTES]
//
// The anchor of the upload benchmark under Wine: a plain Windows program
// that reads FILE from start to end with ReadFile, in blocks of BLOCK_BYTES
// (default 1 MiB), and does nothing else. What an upload's scan costs beyond
// this is ours; what this costs is Wine's and the disk's. Prints the bytes
// read. Never installed or shipped.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    auto say = [out](const std::string& text) {
        DWORD written = 0;
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    };
    if (argc < 2 || argc > 3) {
        say("usage: read_blocks FILE [BLOCK_BYTES]\n");
        return 1;
    }
    const DWORD block = argc == 3 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)) : (1u << 20);
    if (block == 0) return 1;
    const HANDLE h = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        say("cannot open " + std::string(argv[1]) + "\n");
        return 2;
    }
    std::vector<char> buffer(block);
    unsigned long long total = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer.data(), block, &n, nullptr)) return 2;
        if (n == 0) break;
        total += n;
    }
    CloseHandle(h);
    say(std::to_string(total) + " bytes\n");
    return 0;
}
