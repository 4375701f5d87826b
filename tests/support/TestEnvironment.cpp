#include "support/TestEnvironment.h"

#include <QDir>

namespace capturo::test {

QString testRoot()
{
    const QString root = qEnvironmentVariable("CAPTURO_TEST_ROOT");
    return root.isEmpty() ? QDir::tempPath() : root;
}

QString capturoBinary()
{
    return QStringLiteral(CAPTURO_BINARY);
}

QString supportDirectory()
{
    return QStringLiteral(CAPTURO_TEST_SUPPORT_DIR);
}

} // namespace capturo::test
