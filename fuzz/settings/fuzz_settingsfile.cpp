// libFuzzer entry point for the settings reader and the settings file check: any file, however
// hand-edited or damaged, loads into settings within their limits, never a crash, and what the
// program then writes back is a clean file that loads into the same settings.
#include "settings/AppSettings.h"
#include "settings/SettingsFileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "settings invariant broken: %s\n", what);
        std::abort();
    }
}

QString pathIn(const char *name)
{
    // Writing the settings back syncs through QSaveFile, which waits for the disk; in memory it
    // does not.
    static const QString root = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir folder(root + QStringLiteral("/capturo-fuzz-XXXXXX"));
    return folder.filePath(QLatin1String(name));
}

// QSettings keeps the files it parsed in a cache and parses one again only when its size or
// time changed. A new name for every input would grow that cache, which libFuzzer takes for a
// leak and answers with a full leak scan every run, so the names stay and every file written
// gets a time of its own instead.
void writeFile(const QString &path, const QByteArray &bytes)
{
    static qint64 stamp = QDateTime::currentSecsSinceEpoch();
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(bytes) == bytes.size(),
          "cannot write a settings file");
    check(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime),
        "cannot date a settings file");
}

// Names the first field that differs, so that a finding says what was lost.
const char *firstDifference(const capturo::AppSettings &a, const capturo::AppSettings &b)
{
    if (a.saveToDisk != b.saveToDisk || a.copyImageToClipboard != b.copyImageToClipboard ||
        a.uploadAfterCapture != b.uploadAfterCapture ||
        a.showNotifications != b.showNotifications || a.openEditor != b.openEditor)
        return "an after-capture switch";
    if (a.saveDirectory != b.saveDirectory)
        return "saveDirectory";
    if (a.fileNameTemplate != b.fileNameTemplate)
        return "fileNameTemplate";
    if (a.imageFormat != b.imageFormat || a.jpegQuality != b.jpegQuality)
        return "the image format";
    if (a.annotateStyle != b.annotateStyle)
        return "annotateStyle";
    if (a.lastRegion != b.lastRegion)
        return "lastRegion";
    if (a.hotkeys != b.hotkeys)
        return "hotkeys";
    if (a.hotkeyActions != b.hotkeyActions)
        return "hotkeyActions";
    if (a.storage != b.storage)
        return "storage";
    if (a.tetherly != b.tetherly)
        return "tetherly";
    if (a.checkForUpdates != b.checkForUpdates || a.skippedVersion != b.skippedVersion)
        return "updates";
    if (a.onboardingDone != b.onboardingDone)
        return "onboardingDone";
    return nullptr;
}

capturo::AppSettings loadFrom(const QString &path)
{
    QSettings store(path, QSettings::IniFormat);
    return capturo::AppSettings::load(store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using capturo::AppSettings;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static_cast<void>(capturo::SettingsFileCheck::problem(bytes));

    const QString inputPath = pathIn("input.ini");
    writeFile(inputPath, bytes);
    const AppSettings loaded = loadFrom(inputPath);

    check(loaded.jpegQuality >= 1 && loaded.jpegQuality <= 100, "a JPEG quality out of range");
    check(loaded.annotateStyle.size >= 0 && loaded.annotateStyle.size <= 4,
          "an annotation size out of range");
    check(loaded.annotateStyle.color.isValid(), "an invalid annotation colour");
    check(!loaded.saveDirectory.trimmed().isEmpty(), "no save folder");
    check(!loaded.fileNameTemplate.trimmed().isEmpty(), "no file name template");
    check(loaded.hotkeys.size() == qsizetype(std::size(capturo::allCaptureModes)),
          "a capture mode without a hotkey entry");
    for (const capturo::OutputAction action : loaded.hotkeyActions) {
        check(action != capturo::OutputAction::Default && action != capturo::OutputAction::SaveAs,
              "a hotkey action that cannot be one");
    }
    check(loaded.storage.addressing == QLatin1String("path") ||
              loaded.storage.addressing == QLatin1String("virtual-host"),
          "an unknown addressing style");
    check(loaded.tetherly.folderId >= 0, "a negative folder");
    const QRect &region = loaded.lastRegion;
    check(qint64(region.right()) + 1 >= region.left() &&
              qint64(region.bottom()) + 1 >= region.top(),
          "a last region that is not normalised");

    // What the settings dialog shows is what the next start must read.
    const QString savedPath = pathIn("saved.ini");
    QFile::remove(savedPath);
    {
        QSettings store(savedPath, QSettings::IniFormat);
        loaded.save(store);
        check(store.status() == QSettings::NoError, "cannot write the settings back");
    }
    QFile saved(savedPath);
    check(saved.open(QIODevice::ReadOnly), "cannot read the written settings");
    const QByteArray written = saved.readAll();
    saved.close();
    const QString problem = capturo::SettingsFileCheck::problem(written);
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    check(problem.isEmpty(), "the program's own settings file fails the file check");
    // Read from a file QSettings has not just written, so that the bytes are parsed again.
    writeFile(inputPath, written);
    const AppSettings reloaded = loadFrom(inputPath);
    if (const char *field = firstDifference(loaded, reloaded))
        std::fprintf(stderr, "%s differs\n", field);
    check(reloaded == loaded, "settings that change when written and read again");
    return 0;
}
