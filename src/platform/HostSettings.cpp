// The host program's settings, read from where the host keeps them on each platform.
#include "platform/HostSettings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QSettings>
#endif

namespace azimbra {

#ifdef _WIN32
// Reads the host's StreamDebug number, from the machine-wide registry on Windows and from
// system-scope settings elsewhere; anything absent or not a number gives nothing.
std::optional<uint32_t> ReadHostStreamDebug() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\CVN\\Flowmere II\\Settings", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return std::nullopt;
    // size caps the read at one DWORD, so a larger stored value makes the query fail instead of
    // overflowing value.
    DWORD value = 0, size = sizeof(value), type = 0;
    LONG rc = RegQueryValueExW(key, L"StreamDebug", nullptr, &type,
                               reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A successful read of another type, such as a string, is still rejected.
    if (rc != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}
#else
std::optional<uint32_t> ReadHostStreamDebug() {
    QSettings settings(QSettings::SystemScope, QStringLiteral("CVN"), QStringLiteral("Flowmere II"));
    const QVariant value = settings.value(QStringLiteral("Settings/StreamDebug"));
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // ok is false for text like "abc", which toUInt would otherwise turn into 0.
    const uint v = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}
#endif

} // namespace azimbra
