// Table cases as parameterised tests: each case carries a name (letters,
// digits and "_" only) and runs as a test of its own, so that one case can
// run alone, e.g. --gtest_filter=GetCmdArg/GetCmdArgTable.Answers/BareSwitch
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tablecases {

// The name generator for INSTANTIATE_TEST_SUITE_P: the case's own `name`.
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace tablecases
