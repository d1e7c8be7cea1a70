// The small writers every subcommand shares: files written whole under a temporary name and
// renamed, CSV fields quoted as spreadsheets expect, and SVG written as text.
#pragma once

#include <string>
#include <vector>

// ---- output.cpp ----

// Writes content to path through a temporary file in the same folder, renamed over path once it
// is complete, so that a failure never leaves half a file. False with a reason on failure.
bool write_file_atomically(const std::string& path, const std::string& content,
                           std::string& reason);

// One CSV field: quoted (with quotes doubled) when it holds a comma, a semicolon, a tab, a quote or a
// line break, as spreadsheets read it.
std::string csv_field(const std::string& text);
// One CSV row of fields, ended by "\n".
std::string csv_row(const std::vector<std::string>& fields);

// ---- svg.cpp ----

// Builds an SVG document as text. Attribute values and text are escaped; numbers are written
// with fixed precision so that the same picture is the same bytes.
class svg_writer {
public:
    svg_writer(double width, double height);
    // <name a="v" ...> ... ; attrs are pairs of name and value, values escaped.
    void open(const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& attrs);
    void close(const std::string& name);
    // <name a="v" .../>
    void empty(const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& attrs);
    // <name a="v" ...>text</name>
    void text_element(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& attrs,
                      const std::string& text);
    void raw(const std::string& markup);  // markup written as it is: a <defs> block, a style
    std::string finish();                 // the whole document, closed

    static std::string num(double v);                    // fixed precision, no "-0"
    static std::string escape(const std::string& text);  // &, <, >, quotes; bytes that are not
                                                         // valid UTF-8 replaced by U+FFFD
private:
    std::string out_;
};
