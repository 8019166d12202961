#include "tools/ChildReport.h"

#include <cstdlib>

namespace tool {

std::string formatChildReport(const ChildReport& report) {
    return std::to_string(report.code) + "\n" + report.sequence + "\n";
}

std::optional<ChildReport> parseChildReport(const std::string& raw) {
    // A Windows child's standard output is in text mode: its line ends arrive as CR LF.
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    const size_t lineEnd = text.find('\n');
    // The sequence line ends with the report's own newline: without it the report was cut.
    if (lineEnd == std::string::npos || lineEnd == 0 || text.back() != '\n' || text.size() < lineEnd + 2) return std::nullopt;
    const std::string first = text.substr(0, lineEnd);
    char* end = nullptr;
    const long code = std::strtol(first.c_str(), &end, 10);
    if (end != first.c_str() + first.size() || code < -3 || code > 1) return std::nullopt;
    return ChildReport{static_cast<int>(code), text.substr(lineEnd + 1, text.size() - lineEnd - 2)};
}

}  // namespace tool
