#include "support/Requirements.h"

#include <QStandardPaths>

namespace capturo::test {

bool missingMayBeSkipped()
{
    if (!qEnvironmentVariableIsEmpty("CI"))
        return false;
    return qEnvironmentVariable("CAPTURO_TESTS_ALLOW_MISSING") == QLatin1String("1");
}

QString missingMessage(const QString &what, const QString &install)
{
    return QStringLiteral("MISSING: %1 is not available here; install it with `%2`%3")
        .arg(what, install,
             missingMayBeSkipped() ? QStringLiteral(" (skipped: CAPTURO_TESTS_ALLOW_MISSING=1)")
                                   : QString());
}

bool haveProgram(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

} // namespace capturo::test
