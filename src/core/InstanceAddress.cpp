#include "core/InstanceAddress.h"

#include "core/LogCategories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <pwd.h>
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

QString userName()
{
    if (const passwd *entry = ::getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QFile::decodeName(entry->pw_name);
    return QString::number(geteuid());
}

// Without a runtime folder from the session, one of the user's own in the temporary folder, as
// Qt makes it: created for this user alone, and used only while it still is theirs. Anyone may
// have made that name first; then it is not used.
QString fallbackRuntimeFolder()
{
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("runtime-") + userName());
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat status
    {};
    // lstat: a link planted under this name must not lead into someone else's folder.
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid())
        return {};
    if ((status.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        return {};
    return folder;
}

QString addressIn(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !isPrivateFolder(folder))
        return {};
    const QString path = QDir(folder).filePath(name);
    return fitsASocketAddress(path) ? path : QString();
}

} // namespace

QString instanceServerAddress()
{
    const QString name = instanceServerName();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString path = addressIn(runtime, name);
    if (path.isEmpty()) {
        if (!runtime.isEmpty())
            qCWarning(lcInstance,
                      "Not using %s for the instance channel: it is not a private folder "
                      "or the path is too long",
                      qUtf8Printable(runtime));
        path = addressIn(fallbackRuntimeFolder(), name);
    }
    if (path.isEmpty()) {
        qCWarning(lcInstance, "No private folder for the instance channel; using the shared "
                              "temporary folder");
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
