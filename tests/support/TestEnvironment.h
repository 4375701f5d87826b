#pragma once

#include <QString>
#include <QStringList>

namespace capturo::test {

// The private folder run-test.sh made for this test (falls back to the system temp folder).
[[nodiscard]] QString testRoot();
// The program under test, for tests that run it as a separate process.
[[nodiscard]] QString capturoBinary();
[[nodiscard]] QString supportDirectory();

} // namespace capturo::test
