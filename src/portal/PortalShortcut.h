#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace capturo::portal {

// One entry of the global-shortcuts portal's a(sa{sv}) lists: an id the program chooses and
// its properties ("description", "preferred_trigger" going out; "trigger_description" coming
// back from the desktop).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

// Registers the D-Bus marshalling of QList<PortalShortcut>; safe to call more than once.
void registerPortalShortcutType();

// Reads an a(sa{sv}) value as the portal delivers it inside a results map or a signal.
[[nodiscard]] QList<PortalShortcut> readPortalShortcuts(const QVariant &value);

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

} // namespace capturo::portal

Q_DECLARE_METATYPE(capturo::portal::PortalShortcut)
