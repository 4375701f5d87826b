#include "settings/SettingsFileCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

namespace capturo {

namespace {

// A value the settings writer quoted ends its quote on the same line; a backslash escapes
// the next character.
bool quotesBalance(QByteArrayView value)
{
    bool open = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
            continue;
        }
        if (value[i] == '"')
            open = !open;
    }
    return !open;
}

QString lineProblem(QByteArrayView line, int number)
{
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return {};
    if (trimmed.startsWith('[')) {
        if (trimmed.endsWith(']'))
            return {};
        return QCoreApplication::translate("capturo::SettingsFileCheck",
                                           "line %1 starts a section but does not "
                                           "end it with \"]\"")
            .arg(number);
    }
    const qsizetype equals = trimmed.indexOf('=');
    if (equals <= 0) {
        return QCoreApplication::translate("capturo::SettingsFileCheck",
                                           "line %1 is not a \"name=value\" line")
            .arg(number);
    }
    if (!quotesBalance(trimmed.sliced(equals + 1))) {
        return QCoreApplication::translate("capturo::SettingsFileCheck",
                                           "line %1 opens a quote that it does not "
                                           "close")
            .arg(number);
    }
    return {};
}

} // namespace

QString SettingsFileCheck::problem(const QByteArray &contents)
{
    int number = 0;
    for (const QByteArray &line : contents.split('\n')) {
        ++number;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString text = utf8(line);
        if (utf8.hasError()) {
            return QCoreApplication::translate("capturo::SettingsFileCheck",
                                               "line %1 is not UTF-8 text")
                .arg(number);
        }
        if (QString reason = lineProblem(line, number); !reason.isEmpty())
            return reason;
    }
    return {};
}

SettingsFileCheck::Backup SettingsFileCheck::backUpIfUnclean(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray contents = file.readAll();
    file.close();

    Backup backup;
    backup.problem = problem(contents);
    if (backup.problem.isEmpty())
        return {};
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = path + QStringLiteral(".unreadable") +
                                  (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFileInfo::exists(candidate))
            continue;
        // QFile::copy never replaces a file, so an earlier copy is never lost.
        QFile source(path);
        if (source.copy(candidate)) {
            backup.path = candidate;
            return backup;
        }
        backup.error = source.errorString();
        return backup;
    }
    backup.error =
        QCoreApplication::translate("capturo::SettingsFileCheck", "too many earlier copies");
    return backup;
}

} // namespace capturo
