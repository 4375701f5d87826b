#pragma once

#include <QString>
#include <QTextDocument>

#include <memory>

class QFont;
class QThread;

namespace capturo {

// Release notes as the update dialog shows them. They come from the update server, so they are
// treated as text to show and nothing more: no picture or other resource they name is ever
// read (a local file could be endless or private), raw HTML is shown as written, and notes of
// any length are cut to what lays out at once, with a line saying so.
class ReleaseNotesDocument : public QTextDocument
{
    Q_OBJECT

public:
    // Release notes run to a few kilobytes; far beyond that they are only a burden.
    static constexpr qsizetype maximumCharacters = 16 * 1024;
    // Tables are what makes a layout slow: past this many cells the rest is left out.
    static constexpr int maximumTableCells = 150;

    explicit ReleaseNotesDocument(QObject *parent = nullptr);

    // Reads the Markdown into a new document. Reading a long table takes long, so this runs on
    // a worker thread; the document is handed to `home`, the thread that will show it. It is
    // deleted on that thread when the last owner lets it go.
    [[nodiscard]] static std::shared_ptr<ReleaseNotesDocument>
    fromMarkdown(const QString &markdown, const QFont &font, QThread *home);

    [[nodiscard]] bool wasCut() const { return m_cut; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    // Leaves out the rows and everything after the table where the cells run out; true when
    // something was left out.
    bool limitTables();
    void appendCutNotice();

    bool m_cut = false;
};

} // namespace capturo
