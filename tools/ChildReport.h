// What a batch child tells the tool about its one file: the engine's result code on
// the first line, then the chord sequence text.
#pragma once

#include <optional>
#include <string>

namespace tool {

struct ChildReport {
    int code = -1;
    std::string sequence;
};

std::string formatChildReport(const ChildReport& report);
// Nullopt when the text is not a complete report (a child that died mid-way). Line
// ends may be LF or CR LF.
std::optional<ChildReport> parseChildReport(const std::string& text);

}  // namespace tool
