#pragma once

#include "core/Command.h"

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace capturo {

// Registers system-wide hotkeys, one key sequence per capture mode, and reports presses.
// Made by createHotkeyManager, which picks the mechanism the running desktop offers.
class HotkeyManager : public QObject
{
    Q_OBJECT

public:
    explicit HotkeyManager(QObject *parent = nullptr);
    ~HotkeyManager() override;

    // Replaces every registered hotkey by the table; an empty table withdraws them all.
    // Always ends with statusChanged, after failures describes this call.
    virtual void setHotkeys(const QMap<CaptureMode, QKeySequence> &table) = 0;
    [[nodiscard]] virtual bool desktopManagesShortcuts() const;
    [[nodiscard]] virtual bool isAvailable() const;
    [[nodiscard]] virtual QString backendName() const = 0;
    // The keys the desktop reports it bound, in its own words, where the desktop decides them.
    [[nodiscard]] virtual QMap<CaptureMode, QString> desktopTriggers() const { return {}; }

    // The hotkeys of the last setHotkeys call that could not be registered, with the reason.
    [[nodiscard]] const QMap<CaptureMode, QString> &failures() const { return m_failures; }

Q_SIGNALS:
    void activated(capturo::CaptureMode mode);
    void statusChanged();

protected:
    void setFailures(QMap<CaptureMode, QString> failures);

private:
    QMap<CaptureMode, QString> m_failures;
};

// The hotkey manager for this session; the caller owns it.
// CAPTURO_HOTKEY_BACKEND=x11|portal|none overrides the choice made from the platform.
[[nodiscard]] std::unique_ptr<HotkeyManager> createHotkeyManager();

// What backendName() of createHotkeyManager's result would say, without registering anything.
[[nodiscard]] QString hotkeyBackendName();

} // namespace capturo
