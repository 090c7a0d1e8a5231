#pragma once
// How the system shows numbers: sign character, up to 7 significant digits (rounded half up
// from the value's exact decimal digits), plain or scientific notation, one trailing blank.
#include "core/Text.h"

namespace vorlix {

Text numberText(float value);

}  // namespace vorlix
