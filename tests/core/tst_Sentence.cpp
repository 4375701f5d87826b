#include "core/Sentence.h"

using namespace capturo;

// Error texts from Qt, servers and the program joined into one message.
class SentenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinsAsSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("inner");

        QTest::newRow("bare") << "Connection refused"
                              << "Connection refused."
                              << "Connection refused";
        QTest::newRow("full stop") << "The disk is full. "
                                   << "The disk is full."
                                   << "The disk is full";
        QTest::newRow("question") << "Is the server up?"
                                  << "Is the server up?"
                                  << "Is the server up?";
        QTest::newRow("ellipsis") << "Timed out..."
                                  << "Timed out..."
                                  << "Timed out...";
        QTest::newRow("empty") << "  "
                               << ""
                               << "";
    }

    void joinsAsSentences()
    {
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        QFETCH(QString, inner);
        QCOMPARE(asSentence(text), sentence);
        QCOMPARE(withoutFinalStop(text), inner);
    }
};

QTEST_APPLESS_MAIN(SentenceTest)
#include "tst_Sentence.moc"
