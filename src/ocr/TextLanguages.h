#pragma once

#include <QString>
#include <QStringList>

namespace capturo {

// The language the text recogniser reads when nothing else is chosen.
inline constexpr char defaultTextLanguage[] = "eng";

// The folder of the recogniser's language data: TESSDATA_PREFIX when it is set (the variable the
// recogniser itself honours), otherwise the first of the system's usual folders that exists.
[[nodiscard]] QString textDataDirectory();

// The languages whose data is installed in that folder, by code ("eng", "chi_sim"), sorted.
// The data for orientation and script detection and for equations is not a language.
[[nodiscard]] QStringList installedTextLanguages();

// Codes of letters, digits and underscores; several joined by "+" are read together.
[[nodiscard]] bool isValidTextLanguage(const QString &language);

// The Debian package that installs a language's data: "tesseract-ocr-chi-sim" for "chi_sim".
[[nodiscard]] QString textLanguagePackage(const QString &language);

// The language's name for people, with its code: "English (eng)"; the code alone when the
// name is not known.
[[nodiscard]] QString textLanguageLabel(const QString &language);

} // namespace capturo
