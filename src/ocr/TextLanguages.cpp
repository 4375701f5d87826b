#include "ocr/TextLanguages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace capturo {

QString textDataDirectory()
{
    const QString configured = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    const QStringList candidates = {
        QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"),
        QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata"),
        QStringLiteral("/usr/share/tessdata"),
        QStringLiteral("/usr/local/share/tessdata"),
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return candidates.first();
}

QStringList installedTextLanguages()
{
    QStringList languages;
    const QFileInfoList files = QDir(textDataDirectory())
                                    .entryInfoList({QStringLiteral("*.traineddata")},
                                                   QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString code = file.completeBaseName();
        if (code == QLatin1String("osd") || code == QLatin1String("equ") ||
            !isValidTextLanguage(code))
            continue;
        languages.append(code);
    }
    return languages;
}

bool isValidTextLanguage(const QString &language)
{
    // The code becomes part of a file name: nothing may climb out of the data folder.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+(\\+[A-Za-z0-9_]+)*$"));
    return pattern.match(language).hasMatch();
}

QString textLanguagePackage(const QString &language)
{
    QString name = language.toLower();
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return QStringLiteral("tesseract-ocr-") + name;
}

QString textLanguageLabel(const QString &language)
{
    QStringList labels;
    for (const QString &code : language.split(QLatin1Char('+'))) {
        // "chi_sim" is Chinese in its simplified script; the part before the underscore is
        // an ISO 639-2 code.
        const QString base = code.section(QLatin1Char('_'), 0, 0);
        const QLocale::Language known =
            QLocale::codeToLanguage(base, QLocale::ISO639Part2 | QLocale::ISO639Part3);
        labels.append(known == QLocale::AnyLanguage
                          ? code
                          : QStringLiteral("%1 (%2)").arg(QLocale::languageToString(known), code));
    }
    return labels.join(QStringLiteral(", "));
}

} // namespace capturo
