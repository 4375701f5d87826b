#pragma once

#include <QString>

namespace capturo {

// A plain-text description of the program, the system, the screens and the back ends,
// meant to be pasted into a support request. Needs a QApplication but no controller.
[[nodiscard]] QString diagnosticsReport();

// "available", or what the keychain library says is wrong with the system keychain.
[[nodiscard]] QString keychainStatus();

} // namespace capturo
