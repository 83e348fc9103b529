// The simulated host's log pane: rich-text messages shown formatted, plain ones as they are,
// line breaks kept, no formatting carried into the next message.

#include "logpane.h"

#include <QTextBlock>
#include <QtTest>

// Each slot builds its own QPlainTextEdit and feeds it through appendToLogPane, so no pane state
// carries from one test or data row to the next.
class TestLogPane : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void italicsEndWithTheirMessage();
};

void TestLogPane::messages_data()
{
    // Each row lists messages appended in order and the plain text the pane must then hold, with
    // every message ending in a line break.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringList{"Host> ready"} << "Host> ready\n";
    QTest::newRow("plain keeps its line breaks") << QStringList{"\nHost> a\nb"} << "\nHost> a\nb\n";
    // A '<' that opens no tag must still come out verbatim, not be dropped or swallowed as markup.
    QTest::newRow("plain with a lone angle bracket") << QStringList{"a < b"} << "a < b\n";
    QTest::newRow("author in italics") << QStringList{"Host> Loaded plug-in \"X\" by <i>Someone</i>"}
                                       << "Host> Loaded plug-in \"X\" by Someone\n";
    QTest::newRow("rich text keeps its line breaks") << QStringList{"<b>one</b>\ntwo"} << "one\ntwo\n";
    // Three calls give three lines: the second call's italics must not merge it with its
    // neighbours.
    QTest::newRow("several calls continue the text")
        << QStringList{"first", "<i>second</i>", "third"} << "first\nsecond\nthird\n";
}

void TestLogPane::messages()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, shown);
    QPlainTextEdit pane;
    for (const QString& message : messages)
        appendToLogPane(&pane, message);
    QString text = pane.toPlainText();
    // The document may store breaks as Unicode paragraph or line separators; mapping both to '\n'
    // lets one expected string cover either.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    QCOMPARE(text, shown);
}

void TestLogPane::italicsEndWithTheirMessage()
{
    QPlainTextEdit pane;
    appendToLogPane(&pane, QStringLiteral("by <i>Someone</i>"));
    appendToLogPane(&pane, QStringLiteral("next"));
    const auto italicAt = [&pane](const QString& word) {
        // A null cursor means the word is missing, which counts as not italic; otherwise the
        // format read is the one at the end of the found selection.
        QTextCursor cursor = pane.document()->find(word);
        return !cursor.isNull() && cursor.charFormat().fontItalic();
    };
    QVERIFY(italicAt("Someone"));
    QVERIFY(!italicAt("by"));
    // A later message must start unformatted even though the one before it ended inside italics.
    QVERIFY(!italicAt("next"));
}

QTEST_MAIN(TestLogPane)
#include "tst_logpane.moc"
