/*
 * Function-local statics give the one shared progress state; checkCancel turns a cancel request
 * into an exception.
 */
#include "api/ProgressState.h"

#include <stdexcept>

namespace kalderin {

ProgressState& progress() {
    static ProgressState state;
    return state;
}

void checkCancel() {
    if (progress().cancelRequested.load(std::memory_order_relaxed))
        throw std::runtime_error("The operation was canceled by user.");
}

}  // namespace kalderin
