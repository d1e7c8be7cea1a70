// Reads CSV as spreadsheets write it: quoted fields with doubled quotes, comma, semicolon or tab
// separators (a spreadsheet's copied cells are tab-separated), either line end. Used by the
// import of production orders, the label side file and the table of known optima; every fault is
// named by its line.
#include <cctype>
#include <climits>

#include "cutplan/import/import.h"

namespace {

bool blank_char(char c) {
    return c == ' ' || c == '\t';
}

// A blank that is not the separator: with tabs as separators only a space is a blank, or empty
// fields would be swallowed.
bool blank_char(char c, char sep) {
    return c == ' ' || (c == '\t' && sep != '\t');
}

// The separator of the text from its first record that is not blank, counted outside quotes: a
// tab when tabs outnumber both commas and semicolons (so that "Door, left" in a tab-separated
// file stays one field, and a comma-separated file padded with tabs stays comma-separated), a
// semicolon when semicolons outnumber commas, a comma otherwise.
char find_separator(const std::string& text, size_t at, bool decimal_comma) {
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false, seen = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            if (seen) break;
        } else if (!quoted && c == ',') {
            ++commas;
        } else if (!quoted && c == ';') {
            ++semicolons;
        } else if (!quoted && c == '\t') {
            ++tabs;
        }
        if (!blank_char(c) && c != '\n' && c != '\r') seen = true;
    }
    if (tabs > commas && tabs > semicolons) return '\t';
    // With a decimal comma, "1215,5;4" holds as many commas as semicolons.
    if (decimal_comma && semicolons > 0) return ';';
    return semicolons > commas ? ';' : ',';
}

// At a line end (a line feed, a carriage return and a line feed, or a carriage return alone):
// moves past it and counts the line.
bool take_line_end(const std::string& text, size_t& at, int& line) {
    if (at >= text.size()) return false;
    if (text[at] == '\n') {
        ++at;
    } else if (text[at] == '\r') {
        ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    } else {
        return false;
    }
    ++line;
    return true;
}

bool all_blank(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        for (const char c : f)
            if (!blank_char(c)) return false;
    return true;
}

// A field that begins, after blanks, with a digit, or a sign or a decimal mark and a digit: data,
// not a header, even when the number is not a valid one.
bool starts_as_number(const std::string& field) {
    const std::string t = csv_trimmed(field);
    size_t k = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (k < t.size() && (t[k] == '.' || t[k] == ',')) ++k;
    return k < t.size() && t[k] >= '0' && t[k] <= '9';
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool parse_csv(const std::string& text, std::vector<csv_record>& records, file_error& err) {
    char sep = ',';
    return parse_csv(text, false, records, sep, err);
}

bool parse_csv(const std::string& text, bool decimal_comma, std::vector<csv_record>& records,
               char& separator, file_error& err) {
    records.clear();
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const char sep = find_separator(text, at, decimal_comma);
    separator = sep;
    int line = 1;
    while (at < text.size()) {
        csv_record rec;
        rec.line = line;
        for (;;) {
            size_t k = at;
            while (k < text.size() && blank_char(text[k], sep)) ++k;
            std::string field;
            if (k < text.size() && text[k] == '"') {
                const int opened = line;
                at = k + 1;
                for (;;) {
                    if (at >= text.size()) {
                        err = {opened, "a quote opened on this line is never closed"};
                        return false;
                    }
                    const char c = text[at];
                    if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                    } else if (c == '"') {
                        ++at;
                        break;
                    } else {
                        if (c == '\n' ||
                            (c == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')))
                            ++line;
                        field += c;
                        ++at;
                    }
                }
                while (at < text.size() && blank_char(text[at], sep)) ++at;
                if (at < text.size() && text[at] != sep && text[at] != '\n' && text[at] != '\r') {
                    err = {line, "text after the closing quote of a field"};
                    return false;
                }
            } else {
                for (; at < text.size() && text[at] != sep && text[at] != '\n' && text[at] != '\r';
                     ++at) {
                    if (text[at] == '"') {
                        err = {line,
                               "a quote inside a field that is not quoted (quote the whole field "
                               "and double the quote inside it)"};
                        return false;
                    }
                    field += text[at];
                }
            }
            rec.fields.push_back(std::move(field));
            if (at < text.size() && text[at] == sep) {
                ++at;
                continue;
            }
            take_line_end(text, at, line);
            break;
        }
        if (!all_blank(rec.fields)) records.push_back(std::move(rec));
    }
    return true;
}

std::string csv_trimmed(const std::string& field) {
    size_t b = 0, e = field.size();
    while (b < e && blank_char(field[b])) ++b;
    while (e > b && blank_char(field[e - 1])) --e;
    return field.substr(b, e - b);
}

bool csv_integer(const std::string& field, const std::string& what, int& value,
                 std::string& problem) {
    const std::string t = csv_trimmed(field);
    if (t.empty()) {
        problem = "no " + what;
        return false;
    }
    size_t k = 0;
    const bool negative = t[0] == '-';
    if (t[0] == '-' || t[0] == '+') ++k;
    if (k == t.size()) {
        problem = what + " \"" + shown_cell(t) + "\" is not a whole number";
        return false;
    }
    long long v = 0;
    bool beyond = false;
    for (; k < t.size(); ++k) {
        if (t[k] < '0' || t[k] > '9') {
            problem = what + " \"" + shown_cell(t) + "\" is not a whole number";
            return false;
        }
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (t[k] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) beyond = true;
    }
    if (negative) v = -v;
    if (beyond || v < INT_MIN || v > INT_MAX) {
        problem = what + " " + shown_cell(t) + " is beyond 32 bits (-2147483648 to 2147483647)";
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool csv_columns(const std::vector<csv_record>& records,
                 const std::vector<std::vector<std::string>>& names,
                 const std::vector<bool>& required, bool header_required, std::vector<int>& index,
                 std::vector<csv_record>& data, file_error& err) {
    index.assign(names.size(), -1);
    data.clear();
    if (records.empty()) {
        if (header_required) {
            err = {0, "holds no header row"};
            return false;
        }
        return true;
    }
    const csv_record& first = records.front();
    bool numbers = false;
    for (const std::string& f : first.fields) numbers = numbers || starts_as_number(f);
    const bool header = header_required || !numbers;
    if (!header) {
        for (size_t e = 0; e < names.size(); ++e) index[e] = static_cast<int>(e);
        data = records;
        return true;
    }
    std::string found;
    for (size_t col = 0; col < first.fields.size(); ++col) {
        const std::string word = lower(csv_trimmed(first.fields[col]));
        if (!found.empty()) found += ", ";
        found += "\"" + shown_cell(csv_trimmed(first.fields[col])) + "\"";
        for (size_t e = 0; e < names.size(); ++e) {
            if (index[e] >= 0) continue;
            for (const std::string& n : names[e])
                if (word == n) index[e] = static_cast<int>(col);
        }
    }
    for (size_t e = 0; e < names.size(); ++e) {
        if (!required[e] || index[e] >= 0) continue;
        std::string others;
        for (size_t k = 1; k < names[e].size(); ++k)
            others += (others.empty() ? "or \"" : ", \"") + names[e][k] + "\"";
        const std::string column = "column \"" + names[e][0] + "\"";
        const std::string holds =
            " (" + (others.empty() ? "" : others + "; ") + "it holds " + found + ")";
        err = {first.line,
               header_required
                   ? "the header has no " + column + holds
                   : "the first row is neither numbers nor a header with the " + column + holds};
        return false;
    }
    data.assign(records.begin() + 1, records.end());
    return true;
}

std::string shown_cell(const std::string& field) {
    const bool cut = field.size() > 40;
    std::string out;
    for (size_t k = 0; k < (cut ? 37 : field.size()); ++k) {
        if (field[k] == '\0') {
            out += "\\0";
        } else {
            out += field[k];
        }
    }
    return cut ? out + "..." : out;
}
