#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the portals' shortcut lists, a(sa{sv}) on the bus: an id and its properties
// ("description", "preferred_trigger" from the app; "trigger_description" from the desktop).
struct BoundShortcut
{
    QString id;
    QVariantMap properties;
};
using BoundShortcutList = QList<BoundShortcut>;

inline QDBusArgument &operator<<(QDBusArgument &argument, const BoundShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, BoundShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(BoundShortcut)
Q_DECLARE_METATYPE(BoundShortcutList)
