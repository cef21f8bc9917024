#pragma once
// Reads the summary of a child test run (this program re-run with a --gtest_filter): it passes
// when at least one test ran and every test that ran passed, none skipped, however many the
// filter picks.

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace testsupport {

inline ::testing::AssertionResult AllChildTestsPassed(const std::string& output) {
    static const std::regex ran(R"(\[==========\] (\d+) tests? from .* ran\.)");
    static const std::regex passed(R"(\[  PASSED  \] (\d+) tests?\.)");
    std::smatch ranCount;
    std::smatch passedCount;
    if (!std::regex_search(output, ranCount, ran) ||
        !std::regex_search(output, passedCount, passed)) {
        return ::testing::AssertionFailure() << "no test summary in:\n" << output;
    }
    if (ranCount[1] == "0") {
        return ::testing::AssertionFailure() << "no test ran:\n" << output;
    }
    if (output.find("[  SKIPPED ]") != std::string::npos ||
        output.find("[  FAILED  ]") != std::string::npos || ranCount[1] != passedCount[1]) {
        return ::testing::AssertionFailure() << "not every test passed:\n" << output;
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
