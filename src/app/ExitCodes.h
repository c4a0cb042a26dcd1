// How a run of the main dialog ends; the process returns the same code.
#pragma once

namespace azimbra {

inline constexpr int kExitClose = 1;     // the operator pressed Close
inline constexpr int kExitCancel = 2;    // Esc or the window's close box
inline constexpr int kExitAutomatic = 0; // every end of an automatic run, successful or not

} // namespace azimbra
