#pragma once

#include <QProcess>
#include <QString>

namespace capturo::bench {

class PaintTimer;

// The desktop every program captures, drawn by program_bare: "bench" a photograph below three
// windows of text, "flat" a plain wallpaper below the same windows, "photo" the photograph
// alone (CAPTURO_BENCH_DESKTOP, bench by default); and a panel with a tray at the top, where
// the instance's and flameshot's icons live, as on a user's desktop. Up once every window of it
// is painted; gone with the object.
class BenchDesktop
{
public:
    BenchDesktop(QString bare, PaintTimer &screen);
    ~BenchDesktop();
    BenchDesktop(const BenchDesktop &) = delete;
    BenchDesktop &operator=(const BenchDesktop &) = delete;

    [[nodiscard]] static QString kind();
    // The kind in words, for the figures' heading.
    [[nodiscard]] static QString description();

    [[nodiscard]] bool start();

private:
    QString m_bare;
    PaintTimer &m_screen;
    QProcess m_desktop;
    QProcess m_panel;
};

} // namespace capturo::bench
