#include "update/Updater.h"

#include "core/LogCategories.h"
#include "core/Sentence.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace capturo {

namespace {

// An AppImage runs from a mounted copy of itself: the running program lies inside the folder
// that APPDIR names, while APPIMAGE names the file to replace.
bool runsFromAppImage()
{
    const QString image = qEnvironmentVariable("APPIMAGE");
    const QString mount = qEnvironmentVariable("APPDIR");
    if (image.isEmpty() || mount.isEmpty())
        return false;
    const QFileInfo imageFile(image);
    if (!imageFile.exists() || !imageFile.isFile())
        return false;
    const QString folder = QFileInfo(mount).canonicalFilePath();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !folder.isEmpty() && !program.isEmpty() && program.startsWith(folder + QLatin1Char('/'));
}

bool meansDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Qt words a file's failure as the system's error text; a full disk is said plainly.
QString fileProblem(const QFileDevice &file)
{
    const QString text = file.errorString();
    if (text == qt_error_string(ENOSPC) || text == qt_error_string(EDQUOT))
        return Updater::tr("the disk is full.");
    return text;
}

QString systemProblem(int error)
{
    return meansDiskFull(error) ? Updater::tr("the disk is full.")
                                : asSentence(qt_error_string(error));
}

// Writes the whole of `source` to a new file at `target` and puts it on the disk before it is
// given the program's name; the error text (from the system) when that fails.
QString copyDurably(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return asSentence(in.errorString());
    const QByteArray name = QFile::encodeName(target);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemProblem(errno);
    int error = 0;
    QByteArray block;
    while (error == 0 && !in.atEnd()) {
        block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            ::close(fd);
            return asSentence(in.errorString());
        }
        for (qsizetype done = 0; done < block.size();) {
            const ssize_t written =
                ::write(fd, block.constData() + done, size_t(block.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                error = errno;
                break;
            }
            done += written;
        }
    }
    // A file system may accept the writes and only find out at the sync that there is no room.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? QString() : systemProblem(error);
}

// The rename is only on the disk once the folder holding both names is.
bool syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

Updater::Updater(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{}

Updater::~Updater()
{
    cancel();
}

Updater::InstallMethod Updater::installMethod()
{
    return runsFromAppImage() ? InstallMethod::AppImage : InstallMethod::Unsupported;
}

void Updater::download(const UpdateInfo &info, const QString &folder)
{
    cancel();
    m_info = info;
    m_expectedSize = info.size;
    m_downloadedPath.clear();
    m_hash.reset();

    if (!info.url.isValid() || info.sha256.isEmpty()) {
        fail(tr("There is no download of this version for your system."));
        return;
    }
    QDir().mkpath(folder);
    QString name = QFileInfo(info.url.path()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("update");
    auto file = std::make_unique<QFile>(QDir(folder).filePath(name));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(tr("Could not write %1: %2")
                 .arg(QDir::toNativeSeparators(file->fileName()), file->errorString()));
        return;
    }
    m_file = std::move(file);

    QNetworkRequest request(info.url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // A length announced past what the file may be stops the download before its first byte.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply == m_reply && length.isValid() && length.toLongLong() > sizeLimit())
            fail(tr("The download is larger than expected."));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            (void)takeAvailable();
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) {
                if (reply == m_reply)
                    Q_EMIT progress(received, total > 0 ? total : m_expectedSize);
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

qint64 Updater::sizeLimit() const
{
    return m_expectedSize > 0 ? m_expectedSize : m_maximumSize;
}

// Moves what has arrived into the hash and the file; false once the download has failed.
bool Updater::takeAvailable()
{
    // Never more than one byte past the limit, however much the reply holds.
    const QByteArray bytes = m_reply->read(sizeLimit() + 1 - m_file->pos());
    if (bytes.isEmpty())
        return true;
    m_hash.addData(bytes);
    if (m_file->write(bytes) < bytes.size()) {
        fail(tr("Could not write the download: %1").arg(fileProblem(*m_file)));
        return false;
    }
    if (m_file->pos() > sizeLimit()) {
        fail(tr("The download is larger than expected."));
        return false;
    }
    return true;
}

// The reply's own words, except for its transfer timeout (the one way a current reply is
// cancelled without us), which it calls "Operation canceled".
QString Updater::networkProblem(const QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError)
        return tr("the update server sent nothing for %n second(s)", nullptr,
                  transferTimeoutMs / 1000);
    return reply->errorString();
}

void Updater::onFinished(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    const bool success = code >= 200 && code <= 299;
    if (reply->error() != QNetworkReply::NoError || !success) {
        if (!status.isValid()) {
            fail(tr("The download failed: %1").arg(networkProblem(reply)));
            return;
        }
        if (!success) {
            fail(tr("The download failed: %1").arg(QStringLiteral("HTTP %1").arg(code)));
            return;
        }
        // The server said yes and then stopped: say how far it got.
        if (!takeAvailable())
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 announced = length.isValid() ? length.toLongLong() : m_expectedSize;
        if (announced > m_file->pos()) {
            const QLocale locale;
            fail(tr("The download ended after %1 of %2 bytes. Try again later.")
                     .arg(locale.toString(m_file->pos()), locale.toString(announced)));
        } else {
            fail(tr("The download failed: %1").arg(networkProblem(reply)));
        }
        return;
    }
    if (!takeAvailable())
        return;
    m_reply = nullptr;
    reply->deleteLater();

    // A write that the buffer accepted can still fail on its way to the disk; the hash only
    // vouches for what arrived, so a short file must not pass as verified.
    if (!m_file->flush()) {
        fail(tr("Could not write the download: %1").arg(fileProblem(*m_file)));
        return;
    }
    const qint64 size = m_file->size();
    m_file->close();
    if (m_hash.result().toHex() != m_info.sha256 ||
        (m_expectedSize > 0 && size != m_expectedSize)) {
        fail(tr("The download is damaged (its checksum does not match). Try again later."));
        return;
    }
    m_downloadedPath = m_file->fileName();
    m_file.reset();
    qCInfo(lcUpdate).noquote() << "Downloaded" << m_downloadedPath;
    Q_EMIT downloaded(m_downloadedPath);
}

void Updater::cancel()
{
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->close();
        m_file->remove();
        m_file.reset();
    }
}

void Updater::fail(const QString &text)
{
    cancel();
    qCWarning(lcUpdate).noquote() << text;
    Q_EMIT failed(text);
}

bool Updater::verifyFile(const QString &path, const QByteArray &sha256, qint64 size, QString *error)
{
    const auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    if (size > 0 && file.size() != size)
        return refuse(tr("The file has the wrong size."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || hash.result().toHex() != sha256.toLower())
        return refuse(tr("The file's checksum does not match."));
    return true;
}

bool Updater::install(QString *error)
{
    const auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_downloadedPath.isEmpty())
        return refuse(tr("Nothing has been downloaded."));
    // The file lay on disk between the download and now.
    QString problem;
    if (!verifyFile(m_downloadedPath, m_info.sha256, m_expectedSize, &problem))
        return refuse(problem);
    const QString processId = QString::number(QCoreApplication::applicationPid());

    switch (installMethod()) {
    case InstallMethod::Installer:
        if (QProcess::startDetached(m_downloadedPath,
                                    {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                     QStringLiteral("/NORESTART"), QStringLiteral("/UPDATE")}))
            return true;
        return refuse(tr("The installer could not be started."));
    case InstallMethod::MacBundle:
        return refuse(tr("This update method needs macOS."));
    case InstallMethod::AppImage:
        return installAppImage(processId, error);
    case InstallMethod::Unsupported:
        break;
    }
    return refuse(tr("This copy of Capturo cannot update itself. Download the new version from "
                     "the release page."));
}

bool Updater::installAppImage(const QString &processId, QString *error)
{
    const auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString program = qEnvironmentVariable("APPIMAGE");
    const QString next = program + QStringLiteral(".new");
    QFile::remove(next);
    // The new file is on the disk before it takes the program's name: a power cut after the
    // rename must not leave a program file with nothing in it.
    if (const QString problem = copyDurably(m_downloadedPath, next); !problem.isEmpty()) {
        QFile::remove(next);
        return refuse(tr("Could not write next to %1: %2").arg(program, problem));
    }
    QFile::setPermissions(next, QFile::permissions(program) | QFileDevice::ReadOwner |
                                    QFileDevice::ExeOwner);
    // One system call, so that the program file is always either the old or the new one.
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(program).constData()) !=
        0) {
        QFile::remove(next);
        return refuse(tr("Could not replace %1.").arg(program));
    }
    if (!syncFolder(QFileInfo(program).absolutePath()))
        qCWarning(lcUpdate).noquote()
            << "Could not sync the folder of" << program << "after the replacement";
    QFile::remove(m_downloadedPath);
    const bool started = QProcess::startDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\" "
                        "--background"),
         QStringLiteral("sh"), processId, program});
    if (!started)
        return refuse(
            tr("Capturo was updated, but could not be started again. Start it yourself."));
    return true;
}

} // namespace capturo
