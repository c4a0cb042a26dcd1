// Values the host program keeps in its own settings.
#pragma once
#include <cstdint>
#include <optional>

namespace azimbra {

// The host program's "StreamDebug" value, or nothing when its key or the value is missing or
// unreadable. Windows: HKLM "Software\CVN\Flowmere II\Settings". Linux: the system-scope settings
// of organisation "CVN", application "Flowmere II", key "Settings/StreamDebug".
std::optional<uint32_t> ReadHostStreamDebug();

} // namespace azimbra
