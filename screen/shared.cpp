// Owns the globals the subsystems share (see shared.h).
#include "screen/shared.h"

namespace screen {

SharedState Shared;

}  // namespace screen
