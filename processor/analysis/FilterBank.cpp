#include "analysis/FilterBank.h"

#include <algorithm>
#include <cmath>

namespace kalderin {

void FilterBank::design(double sampleRate, int count, double lowestHz, double stepSemitones, double q) {
    const double pi = 3.14159265358979323846;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    filters_.assign(n, SlidingDftFilter{});
    frequencies_.assign(n, 0.0);
    maxHalf_ = 0;
    for (size_t i = 0; i < n; ++i) {
        double f = lowestHz * std::pow(2.0, static_cast<double>(i) * stepSemitones / 12.0);
        frequencies_[i] = f;
        filters_[i].design(2.0 * pi * f / sampleRate, q, 0.00001);
        maxHalf_ = std::max(maxHalf_, filters_[i].half());
    }

    ringOffset_.assign(n, 0);
    ringLength_.assign(n, 0);
    ringPos_.assign(n, 0);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        ringOffset_[i] = total;
        ringLength_[i] = static_cast<size_t>(maxHalf_ - filters_[i].half()) + 1;
        total += ringLength_[i];
    }
    delay_.assign(2 * total, 0.0f);

    lowestHz_ = lowestHz;
    inverseLowestHz_ = lowestHz != 0.0 ? 1.0 / lowestHz : 0.0;
    logStep_ = stepSemitones * std::log(2.0) / 12.0;
    inverseLogStep_ = logStep_ != 0.0 ? 1.0 / logStep_ : 0.0;
}

}  // namespace kalderin
