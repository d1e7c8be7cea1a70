// A small SVG writer: elements and attributes as text, every value escaped, numbers fixed, so
// that each picture is self-contained and the same plan gives the same bytes.
#include <cmath>
#include <cstdio>

#include "cutplan/output/output.h"

namespace {

// Length of the valid UTF-8 sequence at text[k], or 0 when the bytes there are not one.
size_t utf8_length(const std::string& text, size_t k) {
    // The byte is read as unsigned so that the comparisons with 0x80 and above hold where char is
    // signed.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(k);
    size_t n;
    unsigned min;
    // Plain ASCII, control characters included; escape filters the controls itself.
    if (c < 0x80) return 1;
    // min is the smallest code point that this length may carry, so overlong forms are refused
    // further down.
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is not valid.
    if (k + n > text.size()) return 0;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for n = 2, 0x0F for n = 3, 0x07 for n =
    // 4.
    unsigned cp = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(k + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k + i) & 0x3F);
    }
    // This refuses overlong forms, values beyond Unicode and surrogates: E0 80 80 decodes to 0,
    // below 0x800, so it gives 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

svg_writer::svg_writer(double width, double height) {
    out_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "width=\"" +
        num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " +
        num(height) + "\">\n";
}

void svg_writer::open(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& attrs) {
    out_ += "<" + name;
    // Attribute names are written as given; only the values are escaped.
    for (const auto& [a, v] : attrs) out_ += " " + a + "=\"" + escape(v) + "\"";
    out_ += ">\n";
}

void svg_writer::close(const std::string& name) {
    out_ += "</" + name + ">\n";
}

void svg_writer::empty(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& attrs) {
    out_ += "<" + name;
    for (const auto& [a, v] : attrs) out_ += " " + a + "=\"" + escape(v) + "\"";
    out_ += "/>\n";
}

void svg_writer::text_element(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& attrs,
                              const std::string& text) {
    out_ += "<" + name;
    for (const auto& [a, v] : attrs) out_ += " " + a + "=\"" + escape(v) + "\"";
    out_ += ">" + escape(text) + "</" + name + ">\n";
}

// Nothing is escaped and no line end is added, so the caller must pass well-formed markup.
void svg_writer::raw(const std::string& markup) {
    out_ += markup;
}

// Only the root svg element is closed here, so the caller must close whatever it opened first;
// out_ is unchanged, and a second call gives the same text.
std::string svg_writer::finish() {
    return out_ + "</svg>\n";
}

std::string svg_writer::num(double v) {
    // NaN and infinities are written as "0" so that the attribute stays a number.
    if (!std::isfinite(v)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    // "12.50" -> "12.5", "12.00" -> "12", "-0" -> "0"
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // Trace: -0.004 gives "-0.00", then "-0.", then "-0", which becomes "0".
    if (s == "-0") s = "0";
    return s;
}

std::string svg_writer::escape(const std::string& text) {
    std::string out;
    for (size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        const size_t n = utf8_length(text, k);
        // A bad byte is replaced on its own and the scan moves on by one byte, so it picks up
        // again at the next valid sequence.
        if (n == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            out += "\xEF\xBF\xBD";  // U+FFFD: XML allows neither these bytes nor these controls
            ++k;
            continue;
        }
        // Only single-byte characters can match these cases; a multibyte sequence goes to default
        // and is copied whole.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.append(text, k, n);
        }
        k += n;
    }
    return out;
}
