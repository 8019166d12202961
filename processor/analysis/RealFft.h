// Real forward Fourier transform of one fixed size, unnormalised.
// Bin k of the result is X_k = sum_j x_j e^(-2 pi i jk/n), for k = 0..n/2.
#pragma once

#include <complex>
#include <memory>

namespace kalderin {

class RealFft {
public:
    explicit RealFft(int n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const { return n_; }
    // The n input values; fill them, then call execute().
    double* input() { return in_; }
    // Transforms the input (which it leaves unchanged).
    void execute();
    // n/2 + 1 complex bins.
    const std::complex<double>* output() const { return out_; }

private:
    int n_;
    double* in_ = nullptr;
    std::complex<double>* out_ = nullptr;
    void* plan_ = nullptr;
};

}  // namespace kalderin
