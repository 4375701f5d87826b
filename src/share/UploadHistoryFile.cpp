#include "share/UploadHistoryFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <utility>
#include <vector>

namespace capturo {

namespace {

// Entry objects hold no objects of their own, so every entry that survived in a damaged file
// is a balanced {...} without a brace pair inside. Quotes are followed so that braces in texts
// do not count, but a line break ends any text: the file is written one key per line and a
// JSON string cannot hold a raw line break, so a lost or stray quote confuses one line only.
// One pass, and every byte is handed to the JSON reader at most once more.
QList<QJsonObject> salvageObjects(const QByteArray &bytes)
{
    QList<QJsonObject> objects;
    // Opening brace positions not yet closed, and whether an object opened inside each.
    std::vector<std::pair<qsizetype, bool>> open;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\n') {
            inString = false;
            escaped = false;
            continue;
        }
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (!open.empty())
                open.back().second = true;
            open.emplace_back(i, false);
        } else if (c == '}' && !open.empty()) {
            const auto [start, hasInner] = open.back();
            open.pop_back();
            if (hasInner)
                continue;
            const QJsonDocument piece = QJsonDocument::fromJson(bytes.mid(start, i + 1 - start));
            if (piece.isObject())
                objects.append(piece.object());
        }
    }
    return objects;
}

} // namespace

UploadHistoryFile UploadHistoryFile::parse(const QByteArray &bytes)
{
    UploadHistoryFile file;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonValue list = document.object().value(QLatin1String("entries"));
    if (parseError.error != QJsonParseError::NoError)
        file.error =
            QStringLiteral("%1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
    else if (!document.isObject())
        file.error = QStringLiteral("the document is not a JSON object");
    // Saving over a document without the list would lose whatever it holds instead.
    else if (!list.isArray())
        file.error = QStringLiteral("the document has no list of entries");

    QList<QJsonObject> objects;
    if (file.error.isEmpty()) {
        const QJsonArray array = list.toArray();
        objects.reserve(array.size());
        for (const QJsonValue &value : array)
            objects.append(value.toObject());
    } else {
        file.damaged = true;
        objects = salvageObjects(bytes);
    }

    QSet<QString> seen;
    file.entries.reserve(objects.size());
    for (const QJsonObject &object : std::as_const(objects)) {
        UploadEntry entry = UploadEntry::fromJson(object);
        if (entry.id.isEmpty())
            continue;
        if (!UploadEntry::isSafeId(entry.id)) {
            file.unsafeIds.append(entry.id);
            continue;
        }
        if (seen.contains(entry.id)) {
            file.duplicateIds.append(entry.id);
            continue;
        }
        seen.insert(entry.id);
        file.entries.append(std::move(entry));
    }
    return file;
}

QByteArray UploadHistoryFile::serialize(const QList<UploadEntry> &entries)
{
    QJsonArray array;
    for (const UploadEntry &entry : entries)
        array.append(entry.toJson());
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("entries"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace capturo
