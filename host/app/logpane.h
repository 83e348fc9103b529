#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

// Appends one log message to the host's log pane. Messages may carry rich text (a plug-in's
// author in <i>...</i>), which is shown formatted; the message's own line breaks are kept
// and each call continues the text on a new line. Plain messages are inserted as they are.
inline void appendToLogPane(QPlainTextEdit* pane, const QString& text)
{
    QTextCursor cursor = pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    if (Qt::mightBeRichText(text)) {
        QString html = text;
        html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        cursor.insertHtml(html);
        // Formatting must not leak into the next message.
        cursor.setCharFormat(QTextCharFormat());
        cursor.insertText(QStringLiteral("\n"));
    } else {
        cursor.insertText(text + QLatin1Char('\n'), QTextCharFormat());
    }
    pane->setTextCursor(cursor);
    pane->ensureCursorVisible();
}
