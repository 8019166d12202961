/*
 * Wraps one FFTW real-to-complex plan of fixed size n over fftw_malloc buffers; the constructor
 * frees both buffers and throws std::bad_alloc if either allocation or planning fails, and the
 * destructor releases the plan before the buffers.
 */
#include "analysis/RealFft.h"

#include <fftw3.h>

#include <new>

namespace kalderin {

RealFft::RealFft(int n) : n_(n) {
    in_ = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(n)));
    out_ = reinterpret_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(n / 2 + 1)));
    if (!in_ || !out_) {
        fftw_free(in_);
        fftw_free(out_);
        throw std::bad_alloc();
    }
    // FFTW_ESTIMATE picks the same algorithm on every run, so results are repeatable.
    plan_ = fftw_plan_dft_r2c_1d(n, in_, reinterpret_cast<fftw_complex*>(out_), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    if (!plan_) {
        fftw_free(in_);
        fftw_free(out_);
        throw std::bad_alloc();
    }
    // Zeroing after planning gives a defined input, so execute() before any fill yields all-zero
    // bins.
    for (int i = 0; i < n; ++i) in_[i] = 0.0;
}

RealFft::~RealFft() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(in_);
    fftw_free(out_);
}

void RealFft::execute() { fftw_execute(static_cast<fftw_plan>(plan_)); }

}  // namespace kalderin
