#include "Output.h"

#include <cstdio>

namespace ardune_tool {

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintText(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "ardune: %s\n", message.c_str());
    std::fflush(stderr);
}

}  // namespace ardune_tool
