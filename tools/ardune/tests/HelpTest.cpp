#include "Help.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace ardune_tool {
namespace {

// Each line of the help fits a console of 80 columns without wrapping: 79 characters at most,
// since a console moves on after the 80th and the newline would then leave an empty line. The
// help is plain ASCII, so that a character is a byte and a column whatever the code page.
TEST(HelpTest, EveryLineFitsAConsoleOf80Columns) {
    const std::string help = HelpText();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n') << "the last line is not ended";
    std::size_t start = 0;
    int lineNumber = 1;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        SCOPED_TRACE("line " + std::to_string(lineNumber) + ": " + line);
        EXPECT_LE(line.size(), 79u);
        for (const char c : line) {
            EXPECT_TRUE(c >= ' ' && c <= '~') << "not printable ASCII: " << static_cast<int>(c);
        }
        start = end == std::string::npos ? help.size() : end + 1;
        ++lineNumber;
    }
}

}  // namespace
}  // namespace ardune_tool
