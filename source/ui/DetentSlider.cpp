#include "DetentSlider.h"

#include <cmath>

namespace Vellarin
{

double DetentSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    if (! detent || dragMode == notDragging)
        return attemptedValue;
    // Measured along the travel, so the catch feels the same width wherever the skew puts it.
    const auto distance = std::abs (valueToProportionOfLength (attemptedValue) - valueToProportionOfLength (*detent));
    return distance < kDetentHalfWidth ? *detent : attemptedValue;
}

} // namespace Vellarin
