// Euclidean measures of fixed-length rows, summed in index order.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace kalderin {

template <size_t N>
double squaredDistance(const std::array<double, N>& a, const std::array<double, N>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < N; ++i) {
        double d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

template <size_t N>
double dotProduct(const std::array<double, N>& a, const std::array<double, N>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < N; ++i) sum += a[i] * b[i];
    return sum;
}

// Divides by the Euclidean norm when it is not 0.
template <size_t N>
void scaleToUnitLength(std::array<double, N>& row) {
    double norm = std::sqrt(dotProduct(row, row));
    if (norm != 0.0)
        for (double& v : row) v /= norm;
}

}  // namespace kalderin
