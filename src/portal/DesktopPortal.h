#pragma once

#include <QDBusConnection>
#include <QString>

namespace capturo::portal {

inline constexpr char serviceName[] = "org.freedesktop.portal.Desktop";
inline constexpr char objectPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char screenshotInterface[] = "org.freedesktop.portal.Screenshot";
inline constexpr char globalShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";

// The version the running portal reports for one of its interfaces, or 0 when the portal is
// not on the bus or does not offer the interface (it offers only what some back end of this
// desktop implements). Asks the portal, starting it if the bus can; waits at most timeoutMs.
[[nodiscard]] uint interfaceVersion(const QDBusConnection &bus, const QString &interface,
                                    int timeoutMs = 3000);

// A token for handle_token and session_handle_token: unique in this process, and a valid
// object path element as the portal requires.
[[nodiscard]] QString newToken();

// The object path the portal gives a request or session made with the token by this
// connection (the sender's unique name without ':' and with '.' as '_').
[[nodiscard]] QString handlePath(const QDBusConnection &bus, const QString &kind,
                                 const QString &token);

} // namespace capturo::portal
