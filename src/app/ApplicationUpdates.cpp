// What the controller says about versions: that the program was updated since the last run.
#include "app/Application.h"

#include "core/ProductConstants.h"

#include <QVersionNumber>

namespace capturo {

namespace {

// A release is newer than a pre-release of the same number; pre-release suffixes compare as
// text, and build metadata after "+" does not count.
bool isNewerVersion(const QString &candidate, const QString &than)
{
    auto split = [](const QString &text, QVersionNumber *number, QString *suffix) {
        QString trimmed = text.trimmed();
        if (trimmed.startsWith(QLatin1Char('v')) || trimmed.startsWith(QLatin1Char('V')))
            trimmed.remove(0, 1);
        trimmed = trimmed.section(QLatin1Char('+'), 0, 0);
        qsizetype end = 0;
        *number = QVersionNumber::fromString(trimmed, &end);
        *suffix = trimmed.mid(end).section(QLatin1Char('-'), 1);
        return !number->isNull() && (end == trimmed.size() || trimmed.at(end) == QLatin1Char('-'));
    };
    QVersionNumber a, b;
    QString aSuffix, bSuffix;
    if (!split(candidate, &a, &aSuffix) || !split(than, &b, &bSuffix))
        return false;
    const int order = QVersionNumber::compare(a.normalized(), b.normalized());
    if (order != 0)
        return order > 0;
    if (aSuffix.isEmpty() != bSuffix.isEmpty())
        return aSuffix.isEmpty();
    return QString::compare(aSuffix, bSuffix) > 0;
}

} // namespace

void Application::checkLastRunVersion()
{
    const QString running = QLatin1String(product::applicationVersion);
    const QString last = m_store.value(QStringLiteral("updates/lastRunVersion")).toString();
    if (last == running)
        return;
    m_store.setValue(QStringLiteral("updates/lastRunVersion"), running);
    m_store.sync();
    // A first run and a downgrade are recorded silently.
    if (!last.isEmpty() && isNewerVersion(running, last))
        notify(tr("Capturo was updated"), tr("You now have version %1.").arg(running), {});
}

} // namespace capturo
