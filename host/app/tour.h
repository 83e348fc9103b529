#pragma once

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractSlider;
class QDialog;
class QFileDialog;
class QTabWidget;
class QTableView;
class QWidget;

// A scripted walk through the plug-in's windows, as a user would take it: every action is
// a mouse or keyboard event on a widget found by its object name, and every modal dialog
// (file choosers, the region list) is answered by a poll that runs inside its event loop.
// The host links no plug-in code; it finds the plug-in's windows among the application's
// top-level widgets. A screenshot of every window and all exported files go to one folder.
class Tour
{
public:
    enum class Length {
        Full,  // three subjects, whole-run and per-interval estimates, every window
        Short, // one subject, whole run, one measure, the exports
    };

    Tour(QString dataDir, QString outDir, Length length);

    // Runs the walk to its end or to the first failed step; true when every step passed.
    bool run();
    QString failure() const { return m_failure; }
    QStringList screenshots() const { return m_screenshots; }
    QStringList exports() const;

private:
    struct Analysis
    {
        int row = 0;
        QString name;         // subject name typed into the table
        QString files;        // "subject1" → subject1.vtc / .voi
        bool withPrt = false; // PRT chosen in its own dialog (not linked by the VTC)
        bool perInterval = false;
        bool partial = false;
        bool positive = false;
    };

    void walk();
    void addSubject(const Analysis& a);
    void configureAndCompute(const Analysis& a);
    void exploreResults(QDialog* results, const Analysis& a);
    void graphFeatures(QDialog* results, const Analysis& a, bool all);
    void connectogram(QDialog* results, const Analysis& a);
    void matrixBrowser(QDialog* results, const Analysis& a);
    void exportData(QDialog* results, const Analysis& a);
    void groupComparison();

    // Input, the way a user gives it.
    void click(QWidget* w, QPoint pos = QPoint(), Qt::KeyboardModifiers mods = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton);
    void doubleClick(QWidget* w, QPoint pos);
    void hover(QWidget* w, QPoint pos);
    void dragSlider(QAbstractSlider* slider, int handlePosition, const std::function<int()>& position, int target);
    void selectTab(QTabWidget* tabs, const QString& caption);
    void chooseCombo(QWidget* combo, const QString& text);
    void typeInto(QWidget* w, const QString& text);

    // Modal dialogs: `answer` runs inside the modal's event loop once `match` finds it.
    void answerNextModal(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& answer,
                         const QString& what);
    void answerNextFileDialog(const QString& path, const QString& shotName = QString());
    void fillFileDialog(QFileDialog* dialog, const QString& path, const QString& shotName);
    void checkAnswers();

    QWidget* waitForNewWindow(const char* objectName, const QString& what);
    QDialog* mainDialog() const;
    void waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs = 60000);
    void settle(int ms = 150);
    void shot(QWidget* w, const QString& name);
    void fail(const QString& why);

    QString m_dataDir, m_outDir, m_exportDir;
    Length m_length;
    QString m_failure;
    QStringList m_answerFailures;
    QStringList m_screenshots;
    QSet<QWidget*> m_knownWindows;
    int m_shotCounter = 0;
    int m_pendingAnswers = 0;
};
