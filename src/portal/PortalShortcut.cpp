#include "portal/PortalShortcut.h"

#include <QDBusMetaType>

namespace capturo::portal {

void registerPortalShortcutType()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QList<PortalShortcut> readPortalShortcuts(const QVariant &value)
{
    QList<PortalShortcut> shortcuts;
    if (!value.canConvert<QDBusArgument>())
        return shortcuts;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return shortcuts;
    argument >> shortcuts;
    return shortcuts;
}

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace capturo::portal
