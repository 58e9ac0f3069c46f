/*
 * Measures UTF-8 cells in characters and lines them up in two passes: the first finds each
 * column's widest cell, the second pads to those widths.
 */
#include "Columns.h"

#include <algorithm>

namespace ardune_tool {

std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // The top two bits of a continuation byte are 10, so "é", bytes C3 A9, counts one.
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

std::vector<std::string> AlignColumns(const std::vector<Row>& rows) {
    std::vector<std::size_t> widths;
    for (const Row& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], Columns(row[column]));
        }
    }
    std::vector<std::string> lines;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                // The width is at least this cell's count, so the unsigned subtraction cannot
                // wrap; 3 characters under a width of 5 get 4 spaces.
                line.append(widths[column] - Columns(row[column]) + 2, ' ');
            }
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace ardune_tool
