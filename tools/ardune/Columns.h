// The lists' lines in aligned columns, counted in characters rather than bytes. Plain C++, so that
// the native build tests what is made of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ardune_tool {

using Row = std::vector<std::string>;

// The columns that a UTF-8 text takes, one for each character: its bytes but those that continue
// a character. A wide East Asian letter takes two on a console and counts one here; the names
// that Windows gives are rarely such.
std::size_t Columns(const std::string& text);

// Each row on a line, every column but the last padded to the widest of its cells, two spaces
// between columns.
std::vector<std::string> AlignColumns(const std::vector<Row>& rows);

// A text in a form in which case does not count, lower case say; the tool's own on Windows knows
// every script's letters.
using FoldCase = std::string (*)(const std::string& text);

}  // namespace ardune_tool
