#pragma once

#include <QByteArray>
#include <QString>

namespace capturo {

// Hand-edited settings files can hold what the settings reader misreads without a word: a
// quote left open swallows every later line into one value, bytes that are not UTF-8 are
// dropped. Writing such a file back would make the damage permanent, so it is checked first.
class SettingsFileCheck
{
public:
    // The first reason the bytes cannot be read cleanly, or an empty string.
    [[nodiscard]] static QString problem(const QByteArray &contents);

    // When the file at `path` exists and is not clean, copies it beside itself under a name
    // no other file has ("<name>.unreadable", "<name>.unreadable-2", …) and returns that name
    // with the reason; a clean or missing file gives an empty result.
    struct Backup
    {
        QString path;
        QString problem;
        // The file was not clean but could not be copied.
        QString error;
    };
    [[nodiscard]] static Backup backUpIfUnclean(const QString &path);
};

} // namespace capturo
