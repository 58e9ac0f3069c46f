// The tool keeps its text in UTF-8 inside: the device's names, the arguments and every line it
// prints. Windows gives and takes UTF-16; these convert at those edges, and fold the case of
// names as Windows does.
#pragma once

#include <optional>
#include <string>

namespace ardune_tool {

// An empty text for one that cannot be converted.
std::string Utf8(const std::wstring& text);

// Nothing when the text is not UTF-8.
std::optional<std::wstring> Utf16(const std::string& text);

// Lower case as Windows knows it for every script, so that "ÉCOUTE" finds "écoute" and
// "PLAYER.EXE" finds "player.exe"; the text as it is when it is not UTF-8.
std::string LowerCase(const std::string& text);

}  // namespace ardune_tool
