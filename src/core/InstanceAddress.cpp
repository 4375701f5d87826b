#include "core/InstanceAddress.h"

#include "core/LogCategories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace capturo {

namespace {

// The runtime folder is only worth using when nobody else can create or replace files in it.
bool isPrivateFolder(const QString &path)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool fitsASocketAddress(const QString &path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

} // namespace

QString instanceServerAddress()
{
    const QString name = instanceServerName();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return name;
    const QString path = QDir(runtime).filePath(name);
    if (!isPrivateFolder(runtime) || !fitsASocketAddress(path)) {
        qCWarning(lcInstance,
                  "Not using %s for the instance channel: it is not a private folder "
                  "or the path is too long",
                  qUtf8Printable(runtime));
        return name;
    }
    return path;
}

QString instanceServerName()
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("capturo-") + QString::fromLatin1(digest.left(16));
}

QString instanceSocketPath(const QString &serverName)
{
    // Where QLocalServer puts a name without a folder.
    if (QDir::isRelativePath(serverName))
        return QDir(QDir::tempPath()).filePath(serverName);
    return serverName;
}

} // namespace capturo
