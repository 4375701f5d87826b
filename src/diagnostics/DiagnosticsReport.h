#pragma once

#include <QString>

#include <functional>

class QObject;

namespace capturo {

// What the keychain line says while the keychain has not answered yet.
inline constexpr char keychainChecking[] = "checking\u2026";

// A plain-text description of the program, the system, the screens and the back ends,
// meant to be pasted into a support request, with the keychain line as given. Needs a
// QApplication but no controller.
[[nodiscard]] QString diagnosticsReport(const QString &keychainLine);
// The same with the keychain's answer, waiting for it in a local event loop: for the command
// line, where nothing else runs.
[[nodiscard]] QString diagnosticsReport();

// Asks the system keychain whether it answers. `done` gets "available", the keychain library's
// error text, or a note that no answer came within `timeoutMs`; it runs exactly once unless
// `context` is gone by then. The keychain library keeps using its job after a time-out, so the
// job is left to delete itself once it finishes.
void checkKeychain(QObject *context, std::function<void(const QString &)> done,
                   int timeoutMs = 30000);

// "available", or what the keychain library says is wrong with the system keychain; waits.
[[nodiscard]] QString keychainStatus();

} // namespace capturo
