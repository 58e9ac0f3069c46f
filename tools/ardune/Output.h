// The tool's two streams. Every line is flushed at once: scripts read the output through a pipe
// and act on each line as it comes.
//
// The text is UTF-8. A console is written in UTF-16 (WriteConsoleW), which it shows whatever its
// code page; a file or a pipe gets the UTF-8 bytes.
#pragma once

#include <string>

namespace ardune_tool {

// One line on stdout.
void PrintLine(const std::string& line);

// Text that already ends in a newline, on stdout.
void PrintText(const char* text);

// One line on stderr, after the program's name; a message of several lines gets the name before
// each.
void PrintError(const std::string& message);

}  // namespace ardune_tool
