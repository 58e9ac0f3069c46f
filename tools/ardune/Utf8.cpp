/*
 * Converts text between UTF-8 and UTF-16 with two Windows calls each way: the first measures, the
 * second fills a string of that size. LowerCase goes through both, because the case folding works
 * on UTF-16.
 */
#include "Utf8.h"

#include <climits>

#include "WindowsHeaders.h"

namespace ardune_tool {

std::string Utf8(const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // The explicit length, rather than -1, keeps a terminating null out of the count: L"é"
    // measures 2 bytes, not 3.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string converted(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &converted[0], size, nullptr, nullptr);
    return converted;
}

std::optional<std::wstring> Utf16(const std::string& text) {
    // Windows fails a length of 0, so empty text is answered here and stays distinct from nullopt.
    if (text.empty()) {
        return std::wstring();
    }
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS: bytes that are not UTF-8 are refused rather than guessed at.
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::wstring converted(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, &converted[0], size);
    return converted;
}

std::string LowerCase(const std::string& text) {
    std::optional<std::wstring> wide = Utf16(text);
    if (!wide || wide->empty()) {
        return text;
    }
    // Folds in place, one UTF-16 unit for one, so the size holds.
    CharLowerBuffW(&(*wide)[0], static_cast<DWORD>(wide->size()));
    return Utf8(*wide);
}

}  // namespace ardune_tool
