#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace capturo::test {

// A setup file with the given sections; an undefined section is left out, so tests can build
// partial and broken files as easily as complete ones.
inline QJsonObject setupFileObject(const QJsonValue &storage, const QJsonValue &tetherly)
{
    QJsonObject root{{QStringLiteral("type"), QStringLiteral("capturo.setup")},
                     {QStringLiteral("version"), 1}};
    if (!storage.isUndefined())
        root.insert(QStringLiteral("storage"), storage);
    if (!tetherly.isUndefined())
        root.insert(QStringLiteral("tetherly"), tetherly);
    return root;
}

} // namespace capturo::test
