#include "Presets.h"

namespace Vellarin::Presets
{

const std::vector<Preset>& all()
{
    // Filled by the preset library; an empty list leaves a new instance on the defaults.
    static const std::vector<Preset> presets;
    return presets;
}

} // namespace Vellarin::Presets
