#include "UploadHistoryWatch.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace capturo::bench {

namespace {

const QString historyName = QStringLiteral("history.json");

// The folder is made before the instance starts, so that the watch sees the first history.
QString made(const QString &folder)
{
    QDir().mkpath(folder);
    return folder;
}

} // namespace

UploadHistoryWatch::UploadHistoryWatch()
    : m_watch(made(folder()))
{}

QString UploadHistoryWatch::folder()
{
    // Where the instance keeps its history: its application data folder.
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Ostrane/Capturo/history");
}

int UploadHistoryWatch::uploaded() const
{
    QFile file(folder() + u'/' + historyName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    const QJsonArray entries =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("entries")).toArray();
    for (const QJsonValue &entry : entries) {
        if (entry.toObject().value(QLatin1String("status")).toString() == QLatin1String("uploaded"))
            ++count;
    }
    return count;
}

bool UploadHistoryWatch::waitUploaded(int count, int timeoutMs)
{
    if (uploaded() >= count)
        return true;
    return m_watch
        .waitFor(
            [&](const FolderWatch::Event &event) {
                return event.name == historyName && uploaded() >= count;
            },
            timeoutMs)
        .has_value();
}

} // namespace capturo::bench
