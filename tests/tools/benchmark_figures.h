// The figures a benchmark collects over its repetitions, printed as the README gives
// them: "min / median / max".
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct Figures {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    // How many are above the limit.
    size_t over(double limit) const
    {
        return size_t(std::count_if(values.begin(), values.end(), [&](double v) { return v > limit; }));
    }
    // "min / median / max" with that many decimals.
    std::string text(int decimals = 1) const
    {
        if (values.empty())
            return "none";
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        char out[128];
        std::snprintf(out, sizeof out, "%.*f / %.*f / %.*f", decimals, sorted.front(), decimals,
                      sorted[sorted.size() / 2], decimals, sorted.back());
        return out;
    }
};
