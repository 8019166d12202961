// The report a batch child gives back: read back as written, and a cut or garbled one
// is refused rather than taken for a result.
#include "tools/ChildReport.h"

#include <gtest/gtest.h>

namespace {

TEST(ChildReport, ReadsBackWhatWasWritten) {
    for (const tool::ChildReport& report : {tool::ChildReport{0, "{0, C}{2.5, a}"}, tool::ChildReport{1, ""},
                                            tool::ChildReport{-3, ""}, tool::ChildReport{0, "{0, C}\n{1, G}"}}) {
        const auto back = tool::parseChildReport(tool::formatChildReport(report));
        ASSERT_TRUE(back) << report.sequence;
        EXPECT_EQ(back->code, report.code);
        EXPECT_EQ(back->sequence, report.sequence);
    }
}

TEST(ChildReport, TakesLineEndsOfAWindowsChild) {
    const auto report = tool::parseChildReport("1\r\n{0, C}{2.5, a}\r\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->code, 1);
    EXPECT_EQ(report->sequence, "{0, C}{2.5, a}");
}

TEST(ChildReport, RefusesIncompleteOrForeignText) {
    for (const char* text : {"", "0", "0\n", "0\n{0, C}", "\n{0, C}\n", "x\n{0, C}\n", "7\n\n", "0 \n{0, C}\n", "0\r\n{0, C}\r"})
        EXPECT_FALSE(tool::parseChildReport(text)) << text;
}

}  // namespace
