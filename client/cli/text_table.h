// Tables and lines of text laid out for a window of a given width: as wide as
// they were always printed where there is room, narrower columns where there
// is not, and a line broken rather than cut where even those do not fit.
// Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A width of 0 means no limit.
const size_t ANY_WIDTH = 0;

struct TableColumn {
    TableColumn(const std::string& named, bool alignedLeft, size_t printedWidth, const std::string& shortName = "",
                size_t cutTo = 0)
        : header(named), shortHeader(shortName), left(alignedLeft), width(printedWidth), narrowest(cutTo)
    {
    }

    std::string header;
    // The header where the column is narrowed to its values ("SINCE" for
    // "REGISTERED"); empty for the header itself.
    std::string shortHeader;
    bool left;      // text, aligned left; a number, aligned right
    size_t width;   // as printed where there is room; a longer value widens its row alone
    // A text column's values may be cut to this many characters, their end
    // marked "~", before a row is broken; 0: never cut.
    size_t narrowest;
};

// Columns separated by one space, each row after indent. Trailing spaces are
// left off every line.
struct TextTable {
    std::string indent;
    std::vector<TableColumn> columns;
    std::vector<std::vector<std::string> > rows;  // a cell for each column
};

// The header's lines and each row's, in order: one line each, unless broken.
// Within width, the first of these that fits: the columns as wide as always;
// each as wide as its widest value or header; with the short headers; the
// cut columns cut, widest first down to their narrowest; and, when none
// fits, those last lines broken (BreakLine). ANY_WIDTH: the first.
std::vector<std::vector<std::string> > TableRows(const TextTable& table, size_t width);

// The line within width: broken after the last ", " that fits, else at the
// last space, else at the width itself, each further part after
// continuation (left out when the width has too little room for it).
// ANY_WIDTH, or a line that fits: the line alone.
std::vector<std::string> BreakLine(const std::string& line, size_t width, const std::string& continuation);
