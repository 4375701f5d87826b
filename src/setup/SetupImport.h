#pragma once

#include "setup/SetupFile.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace capturo {

struct AppSettings;

// The steps around a setup file that the controller and the onboarding wizard share.

// Asks for a setup file; returns its path, or an empty string when the user cancels.
[[nodiscard]] QString chooseSetupFile(QWidget *parent);

// Reads the file and lets the user review it. A refused file is reported in a message box;
// `checkForUpdates`, when given, is offered for files made for a newer version and runs after
// the box has closed. Returns the file only when the user accepts it; changes nothing itself.
[[nodiscard]] std::optional<SetupFile>
reviewSetupFile(const QString &path, const AppSettings &settings, QWidget *parent,
                const std::function<void()> &checkForUpdates = {});

// The file still holds the keys after importing; asks whether to delete it and does so.
void offerSetupFileDeletion(const QString &path, QWidget *parent);

} // namespace capturo
