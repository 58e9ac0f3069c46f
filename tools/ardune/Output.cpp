#include "Output.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Utf8.h"
#include "WindowsHeaders.h"

namespace ardune_tool {
namespace {

// The console reads the bytes that a file would get in its own code page (437, say), which
// garbles every letter beyond ASCII; UTF-16 it shows as it is. False when the handle is no
// console, or the text no UTF-8, so that the bytes go out as they are.
bool WriteToConsole(DWORD standardHandle, const std::string& text) {
    HANDLE console = GetStdHandle(standardHandle);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        return false;
    }
    const std::optional<std::wstring> wide = Utf16(text);
    if (!wide) {
        return false;
    }
    const wchar_t* rest = wide->data();
    size_t left = wide->size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 16384));
        DWORD written = 0;
        if (!WriteConsoleW(console, rest, chunk, &written, nullptr) || written == 0) {
            break;  // a console that refuses would not take the bytes either
        }
        rest += written;
        left -= written;
    }
    return true;
}

void Write(std::FILE* stream, DWORD standardHandle, const std::string& text) {
    if (!WriteToConsole(standardHandle, text)) {
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    }
}

}  // namespace

void PrintLine(const std::string& line) {
    Write(stdout, STD_OUTPUT_HANDLE, line + "\n");
}

void PrintText(const char* text) {
    Write(stdout, STD_OUTPUT_HANDLE, text);
}

void PrintError(const std::string& message) {
    std::string lines = "ardune: ";
    for (const char c : message) {
        lines += c;
        if (c == '\n') {
            lines += "ardune: ";
        }
    }
    Write(stderr, STD_ERROR_HANDLE, lines + "\n");
}

}  // namespace ardune_tool
