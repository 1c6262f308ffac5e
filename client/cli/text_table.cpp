#include "text_table.h"

#include <algorithm>

namespace {

// The least a continuation must leave of a line for the words it carries.
const size_t LEAST_ROOM = 12;

std::string Cell(const std::string& text, size_t width, bool left)
{
    if (text.size() >= width) {
        return text;
    }
    const std::string pad(width - text.size(), ' ');
    return left ? text + pad : pad + text;
}

// A value cut to width, its end marked.
std::string Cut(const std::string& text, size_t width)
{
    return text.size() > width && width > 0 ? text.substr(0, width - 1) + "~" : text;
}

std::string TrimmedEnd(std::string line)
{
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

// One layout: the width of each column, whether the short headers stand,
// and which columns cut their values to their width.
struct Layout {
    std::vector<size_t> widths;
    bool shortHeaders = false;
    bool cut = false;
};

const std::string& HeaderOf(const TableColumn& column, bool shortHeaders)
{
    return shortHeaders && !column.shortHeader.empty() ? column.shortHeader : column.header;
}

std::vector<std::string> Render(const TextTable& table, const Layout& layout)
{
    std::vector<std::string> lines;
    const size_t count = table.columns.size();
    std::string header = table.indent;
    for (size_t i = 0; i < count; ++i) {
        const TableColumn& column = table.columns[i];
        header += (i > 0 ? " " : "") + Cell(HeaderOf(column, layout.shortHeaders), layout.widths[i], column.left);
    }
    lines.push_back(TrimmedEnd(header));
    for (const std::vector<std::string>& row : table.rows) {
        std::string line = table.indent;
        for (size_t i = 0; i < count && i < row.size(); ++i) {
            const TableColumn& column = table.columns[i];
            const std::string value = layout.cut && column.narrowest > 0 ? Cut(row[i], layout.widths[i]) : row[i];
            line += (i > 0 ? " " : "") + Cell(value, layout.widths[i], column.left);
        }
        lines.push_back(TrimmedEnd(line));
    }
    return lines;
}

bool Fits(const std::vector<std::string>& lines, size_t width)
{
    for (const std::string& line : lines) {
        if (line.size() > width) {
            return false;
        }
    }
    return true;
}

// Each column as wide as its widest value or its header, one character at
// least: a column of marks that are all blank keeps its place.
Layout Fitted(const TextTable& table, bool shortHeaders)
{
    Layout layout;
    layout.shortHeaders = shortHeaders;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        size_t widest = std::max<size_t>(HeaderOf(table.columns[i], shortHeaders).size(), 1);
        for (const std::vector<std::string>& row : table.rows) {
            if (i < row.size()) {
                widest = std::max(widest, row[i].size());
            }
        }
        layout.widths.push_back(widest);
    }
    return layout;
}

// The widest column that may still be cut, or the count when none may.
size_t WidestCuttable(const TextTable& table, const Layout& layout)
{
    size_t widest = table.columns.size();
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const size_t least = std::max(table.columns[i].narrowest, HeaderOf(table.columns[i], true).size());
        if (table.columns[i].narrowest > 0 && layout.widths[i] > least &&
            (widest == table.columns.size() || layout.widths[i] > layout.widths[widest])) {
            widest = i;
        }
    }
    return widest;
}

// The lines of the first layout that fits, else of the narrowest, broken.
std::vector<std::string> LaidOut(const TextTable& table, size_t width)
{
    Layout layout;
    for (const TableColumn& column : table.columns) {
        layout.widths.push_back(column.width);
    }
    std::vector<std::string> lines = Render(table, layout);
    if (width == ANY_WIDTH || Fits(lines, width)) {
        return lines;
    }
    for (bool shortHeaders : {false, true}) {
        layout = Fitted(table, shortHeaders);
        lines = Render(table, layout);
        if (Fits(lines, width)) {
            return lines;
        }
    }
    layout.cut = true;
    for (size_t column = WidestCuttable(table, layout); column < table.columns.size();
         column = WidestCuttable(table, layout)) {
        --layout.widths[column];
        lines = Render(table, layout);
        if (Fits(lines, width)) {
            break;
        }
    }
    return lines;
}

}  // namespace

std::vector<std::vector<std::string> > TableRows(const TextTable& table, size_t width)
{
    std::vector<std::vector<std::string> > rows;
    for (const std::string& line : LaidOut(table, width)) {
        rows.push_back(BreakLine(line, width, table.indent + "  "));
    }
    return rows;
}

std::vector<std::string> BreakLine(const std::string& line, size_t width, const std::string& continuation)
{
    if (width == ANY_WIDTH || line.size() <= width) {
        return {line};
    }
    const std::string lead = continuation.size() + LEAST_ROOM <= width ? continuation : std::string();
    std::vector<std::string> parts;
    std::string rest = line;
    while (rest.size() > width) {
        // The break goes after a comma where one fits, else at a space, and
        // a space at the break starts neither part.
        size_t end = rest.rfind(", ", width - 1);
        if (end != std::string::npos && end > lead.size()) {
            ++end;
        } else {
            end = rest.rfind(' ', width);
            if (end == std::string::npos || end <= lead.size()) {
                end = width;
            }
        }
        parts.push_back(TrimmedEnd(rest.substr(0, end)));
        const size_t next = rest.find_first_not_of(' ', end);
        rest = lead + (next == std::string::npos ? std::string() : rest.substr(next));
    }
    parts.push_back(rest);
    return parts;
}
