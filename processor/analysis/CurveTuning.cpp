/*
 * Feeds every point of every curve, in curve order, to tuningOf as (pitch, weight).
 */
#include "analysis/CurveTuning.h"

namespace kalderin {

double estimateTuning(const PitchCurveSet& curves) {
    return tuningOf([&](auto visit) {
        for (const auto& curve : curves.curves())
            for (const auto& point : curve->points) visit(point->pitch, point->weight);
    });
}

}  // namespace kalderin
