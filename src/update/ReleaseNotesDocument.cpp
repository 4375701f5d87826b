#include "update/ReleaseNotesDocument.h"

#include <QFont>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>

namespace capturo {

ReleaseNotesDocument::ReleaseNotesDocument(QObject *parent)
    : QTextDocument(parent)
{}

QVariant ReleaseNotesDocument::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type)
    Q_UNUSED(name)
    return {};
}

std::shared_ptr<ReleaseNotesDocument>
ReleaseNotesDocument::fromMarkdown(const QString &markdown, const QFont &font, QThread *home)
{
    // deleteLater may be called from any thread and deletes on the document's own.
    std::shared_ptr<ReleaseNotesDocument> document(
        new ReleaseNotesDocument, [](ReleaseNotesDocument *notes) { notes->deleteLater(); });
    document->setDefaultFont(font);

    QString text = markdown;
    if (text.size() > maximumCharacters) {
        // Cut at a line's end, so that the last line shown is a whole one.
        const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), maximumCharacters);
        text.truncate(lineEnd > 0 ? lineEnd : maximumCharacters);
        document->m_cut = true;
    }
    document->setMarkdown(text,
                          QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                          QTextDocument::MarkdownNoHTML));
    if (document->limitTables())
        document->m_cut = true;
    if (document->m_cut)
        document->appendCutNotice();
    document->moveToThread(home);
    return document;
}

bool ReleaseNotesDocument::limitTables()
{
    int cells = 0;
    const QList<QTextFrame *> frames = rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        const int columns = qMax(1, table->columns());
        const int rowsLeft = (maximumTableCells - cells) / columns;
        if (table->rows() <= rowsLeft) {
            cells += table->rows() * columns;
            continue;
        }
        QTextCursor rest(this);
        rest.setPosition(table->lastPosition() + 1);
        rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        rest.removeSelectedText();
        // Removing every row removes the table.
        table->removeRows(rowsLeft, table->rows() - rowsLeft);
        return true;
    }
    return false;
}

void ReleaseNotesDocument::appendCutNotice()
{
    QTextCursor end(this);
    end.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontItalic(true);
    end.insertBlock(QTextBlockFormat(), format);
    end.insertText(tr("The release notes were cut short here. The release page has them in full."),
                   format);
}

} // namespace capturo
