#include "capture/PortalScreenGrabber.h"

#include "capture/DesktopImageSplit.h"
#include "core/LogCategories.h"
#include "core/Memory.h"
#include "export/PngDecoder.h"
#include "portal/DesktopPortal.h"
#include "portal/PortalRequest.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <memory>

namespace capturo {

namespace {

struct LoadedShot
{
    QList<ScreenImage> screens;
    QString error;
};

// The portal hands over a file. Where it left that file in a temporary place (some back ends
// always write the same path in /tmp, readable by others and overwritten by the next request),
// it is the program's to remove; a file the desktop put among the user's own files stays.
bool isTemporaryPlace(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QStringList temporary = {
        QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
    for (const QString &place : temporary) {
        if (!place.isEmpty() && folder.startsWith(QDir::cleanPath(place) + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The file's bytes, in memory whose pages are asked for at once rather than faulted in one by
// one as the read fills them.
QByteArray readWhole(QFile &file)
{
    const qint64 size = file.size();
    if (size <= 0 || size > std::numeric_limits<qsizetype>::max() / 2)
        return file.readAll();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    prefaultPages(reinterpret_cast<uchar *>(bytes.data()), bytes.size());
    qint64 done = 0;
    while (done < size) {
        const qint64 read = file.read(bytes.data() + done, size - done);
        if (read <= 0)
            break;
        done += read;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

LoadedShot loadShot(const QString &path, bool interactive, const QList<ScreenLayout> &layout)
{
    LoadedShot shot;
    QFile file(path);
    QByteArray bytes;
    QString whyNot;
    if (file.open(QIODevice::ReadOnly))
        bytes = readWhole(file);
    else
        whyNot = file.errorString();
    file.close();
    if (isTemporaryPlace(path))
        QFile::remove(path);

    // Screenshot services write plain 8-bit PNGs, which the program's own decoder reads in a
    // fraction of QImageReader's time. When the picture is used whole (what the desktop's picker
    // chose, or the only screen), the file goes along with its pixels, so that a capture saved
    // unchanged is the desktop's file itself.
    const bool usedWhole = interactive || layout.size() == 1;
    QImage image = decodeScreenshotPng(bytes, usedWhole);
    if (image.isNull() && !bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // A desktop image is large but bounded; Qt's default cap (256 MiB) refuses 8K layouts.
        QImageReader::setAllocationLimit(0);
        image = reader.read();
        whyNot = reader.errorString();
    }
    if (image.isNull()) {
        shot.error =
            PortalScreenGrabber::tr("The desktop's screenshot could not be read: %1").arg(whyNot);
        return shot;
    }
    if (interactive) {
        // What the desktop's own picker chose: one image, whatever its place.
        ScreenImage picked;
        picked.geometry = QRect(QPoint(0, 0), image.size());
        picked.image = std::move(image).convertToFormat(QImage::Format_RGB32);
        shot.screens.append(std::move(picked));
        return shot;
    }
    shot.screens = splitDesktopImage(image, layout);
    if (shot.screens.isEmpty())
        shot.error = PortalScreenGrabber::tr("The desktop's screenshot does not fit the screens.");
    return shot;
}

} // namespace

PortalScreenGrabber::PortalScreenGrabber(QObject *parent)
    : ScreenGrabber(parent)
{}

QString PortalScreenGrabber::backendName() const
{
    return QLatin1String(portalScreenGrabberName);
}

void PortalScreenGrabber::grab(Callback callback)
{
    request(false, std::move(callback));
}

void PortalScreenGrabber::grabWithDesktopTool(Callback callback)
{
    request(true, std::move(callback));
}

void PortalScreenGrabber::request(bool interactive, Callback callback)
{
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), interactive);
    options.insert(QStringLiteral("modal"), true);
    const auto timeout = interactive ? std::chrono::milliseconds(0) : m_timeout;
    const quint64 serial = ++m_serial;
    if (!interactive && m_backEndMayAsk) {
        // The desktop may first ask the user whether this program may take screenshots at
        // all; a screenshot that takes longer than a glance is worth a look.
        m_pending = serial;
        QTimer::singleShot(m_questionDelay, this, [this, serial] {
            if (m_pending == serial)
                lookForQuestion(serial);
        });
    }
    portal::PortalRequest::send(
        QDBusConnection::sessionBus(), QLatin1String(portal::screenshotInterface),
        QStringLiteral("Screenshot"), {QString()}, options, timeout, this,
        [this, interactive, serial,
         callback = std::move(callback)](const portal::PortalResponse &answer) {
            if (m_pending == serial)
                m_pending = 0;
            const bool asked = m_asked == serial;
            if (answer.outcome == portal::PortalResponse::Outcome::NoAnswer && asked) {
                explainSilence(answer, callback);
                return;
            }
            if (asked && answer.succeeded()) {
                // A picture taken with no decision stored was taken without a question: the
                // back end only took its time, and will not be suspected again.
                lookUpPermission([this, answer, interactive, callback](const QString &decision) {
                    if (decision.isEmpty()) {
                        qCInfo(lcCapture) << "The desktop took the screenshot without asking";
                        m_backEndMayAsk = false;
                    }
                    takeAnswer(answer, interactive, callback);
                });
                return;
            }
            takeAnswer(answer, interactive, callback);
        });
}

void PortalScreenGrabber::takeAnswer(const portal::PortalResponse &answer, bool interactive,
                                     Callback callback)
{
    if (answer.succeeded()) {
        const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
        if (uri.isLocalFile()) {
            takeImage(uri.toLocalFile(), interactive, callback);
            return;
        }
        Result result;
        result.error = tr("The desktop's screenshot service gave no image file.");
        callback(std::move(result));
        return;
    }
    if (answer.outcome == portal::PortalResponse::Outcome::Answered && answer.code == 1) {
        Result result;
        result.cancelled = true;
        callback(std::move(result));
        return;
    }
    if (answer.outcome == portal::PortalResponse::Outcome::Answered) {
        explainRefusal(callback);
        return;
    }
    Result result;
    result.error = failureText(answer);
    qCWarning(lcCapture).noquote() << "Screenshot portal:" << result.error;
    callback(std::move(result));
}

QString PortalScreenGrabber::failureText(const portal::PortalResponse &response) const
{
    switch (response.outcome) {
    case portal::PortalResponse::Outcome::NoAnswer:
        return tr("The desktop's screenshot service did not answer within %n second(s).", "",
                  int((m_timeout.count() + 999) / 1000));
    case portal::PortalResponse::Outcome::PortalGone:
        return tr("The desktop's screenshot service stopped before it answered.");
    case portal::PortalResponse::Outcome::CallFailed:
        return tr("The desktop's screenshot service refused the request: %1").arg(response.error);
    case portal::PortalResponse::Outcome::Answered:
        break;
    }
    return tr("The screen could not be captured.");
}

void PortalScreenGrabber::takeImage(const QString &path, bool interactive, Callback callback)
{
    QList<ScreenLayout> layout;
    for (const QScreen *screen : QGuiApplication::screens())
        layout.append({screen->name(), screen->geometry(), screen->devicePixelRatio()});
    // Decoding a whole desktop's PNG takes longer than a frame.
    auto *watcher = new QFutureWatcher<LoadedShot>(this);
    connect(watcher, &QFutureWatcher<LoadedShot>::finished, this,
            [watcher, callback = std::move(callback)] {
                watcher->deleteLater();
                LoadedShot shot = watcher->result();
                Result result;
                result.error = shot.error;
                if (shot.error.isEmpty())
                    result.snapshot = DesktopSnapshot(std::move(shot.screens));
                callback(std::move(result));
            });
    watcher->setFuture(QtConcurrent::run(loadShot, path, interactive, layout));
}

void PortalScreenGrabber::explainRefusal(Callback callback)
{
    // The portal answers "refused" both when the user said no once and the desktop remembers
    // it, and when the screenshot failed. Only the permission store tells the two apart.
    lookUpPermission([callback = std::move(callback)](const QString &decision) {
        const bool denied = decision == QLatin1String("no");
        Result result;
        if (denied)
            result.permissionDenied = true;
        else
            result.error = tr("The desktop's screenshot service could not take the screenshot.");
        qCWarning(lcCapture) << "Screenshot portal refused the screenshot; permission"
                             << (denied ? "denied" : "not denied");
        callback(std::move(result));
    });
}

void PortalScreenGrabber::explainSilence(const portal::PortalResponse &response, Callback callback)
{
    // The desktop asked the user and waits only so long for a hand; then it drops the request
    // without a word. Nothing stored means nobody answered; an answer that was stored means
    // the screenshot after it was what never came.
    lookUpPermission([this, response, callback = std::move(callback)](const QString &decision) {
        Result result;
        if (decision.isEmpty()) {
            result.permissionUnanswered = true;
            qCWarning(lcCapture) << "Nobody answered the desktop's question whether screenshots "
                                    "are allowed";
        } else {
            result.error = failureText(response);
            qCWarning(lcCapture).noquote() << "Screenshot portal:" << result.error;
        }
        callback(std::move(result));
    });
}

void PortalScreenGrabber::lookForQuestion(quint64 serial)
{
    // The portal asks only while no decision is stored, and only for back ends that take part
    // in its permission (version 2 of their Screenshot interface and later).
    lookUpPermission([this, serial](const QString &decision) {
        if (m_pending != serial || !decision.isEmpty())
            return;
        findAskingBackEnd([this, serial](bool asks) {
            if (m_pending != serial || !asks)
                return;
            m_asked = serial;
            qCInfo(lcCapture) << "The desktop is asking whether screenshots are allowed";
            Q_EMIT waitingForPermission();
        });
    });
}

void PortalScreenGrabber::lookUpPermission(PermissionCallback callback)
{
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(lookup, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [callback = std::move(callback)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                QString decision;
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    QMap<QString, QStringList> permissions;
                    reply.arguments().constFirst().value<QDBusArgument>() >> permissions;
                    // An unconfined program is listed under the empty application id.
                    decision = permissions.value(QString()).value(0);
                }
                callback(decision);
            });
}

void PortalScreenGrabber::findAskingBackEnd(std::function<void(bool)> callback)
{
    // Which back end the portal chose is its own affair; a back end that asks is one on the
    // bus whose Screenshot interface is of version 2 or later.
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *names = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("ListNames")),
                      2000),
        this);
    connect(names, &QDBusPendingCallWatcher::finished, this,
            [this, bus, callback = std::move(callback)](QDBusPendingCallWatcher *finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                QStringList candidates;
                if (!reply.isError()) {
                    for (const QString &name : reply.value()) {
                        if (!name.startsWith(QLatin1Char(':')) &&
                            name != QLatin1String(portal::serviceName) &&
                            name != QLatin1String("org.freedesktop.DBus"))
                            candidates.append(name);
                    }
                }
                if (candidates.isEmpty()) {
                    callback(false);
                    return;
                }
                struct Tally
                {
                    qsizetype left = 0;
                    bool asks = false;
                    std::function<void(bool)> callback;
                };
                auto tally = std::make_shared<Tally>();
                tally->left = candidates.size();
                tally->callback = std::move(callback);
                for (const QString &name : std::as_const(candidates)) {
                    QDBusMessage get = QDBusMessage::createMethodCall(
                        name, QLatin1String(portal::objectPath),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                    get << QStringLiteral("org.freedesktop.impl.portal.Screenshot")
                        << QStringLiteral("version");
                    auto *version = new QDBusPendingCallWatcher(bus.asyncCall(get, 1000), this);
                    connect(version, &QDBusPendingCallWatcher::finished, this,
                            [tally](QDBusPendingCallWatcher *done) {
                                done->deleteLater();
                                const QDBusPendingReply<QDBusVariant> answer = *done;
                                if (!answer.isError() && answer.value().variant().toUInt() >= 2)
                                    tally->asks = true;
                                if (--tally->left == 0)
                                    tally->callback(tally->asks);
                            });
                }
            });
}

bool screenshotPortalAvailable()
{
    return portal::interfaceVersion(QDBusConnection::sessionBus(),
                                    QLatin1String(portal::screenshotInterface)) > 0;
}

} // namespace capturo
