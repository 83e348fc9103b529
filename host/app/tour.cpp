/*
 * Drives the plug-in's windows the way a user would. Widgets are found by object name, and mouse
 * and keyboard events are sent through their QWindow, so that modality and hit-testing apply. Each
 * step saves a numbered screenshot into the output folder and writes exports under "exports".
 * run() starts a guard against stray message boxes and a watchdog, then calls walk(). A failing
 * step throws StepFailed, which run() catches. A modal dialog blocks inside the click that opens
 * it, so its answer must be scheduled first with answerNextModal: a polling timer meets the dialog
 * in the nested event loop. Answer failures are recorded in m_answerFailures, not thrown, and the
 * next checkAnswers turns them into a step failure.
 */
#include "tour.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Thrown by a failed step and caught by run(); never thrown through Qt's event handling
// (the modal answers record their failures instead).
struct StepFailed
{
    // Becomes m_failure and is printed after "FAILED:".
    QString why;
};

QTextStream& out()
{
    // One static stream over stdout serves every report line; callers flush it where the output
    // must be visible at once.
    static QTextStream stream(stdout);
    return stream;
}

template <class T> T* child(QWidget* parent, const char* name)
{
    if (!parent)
        throw StepFailed{QStringLiteral("no window to look for %1 in").arg(QLatin1String(name))};
    // findChild searches all descendants, not only direct children. A missing widget ends the walk
    // with a message naming the parent.
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        throw StepFailed{QStringLiteral("%1 has no %2").arg(parent->objectName(), QLatin1String(name))};
    return w;
}

bool isA(const QObject* o, const char* className)
{
    // This compares the exact class name from the meta object, so a subclass of className does not
    // match.
    return o && o->metaObject()->className() == QByteArray(className);
}

QWidget* visibleWindow(const char* objectName)
{
    // The first visible top-level widget with the name is returned; hidden windows that linger are
    // skipped.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return w;
    }
    return nullptr;
}

// Scales the waits on slow or loaded machines without touching the tour.
int scaled(int ms)
{
    // The factor is read once. An unset, unparsable, zero or negative value gives 1.0. With a
    // value of 2.5, scaled(30000) returns 75000.
    static const double factor = [] {
        bool ok = false;
        const double f = qEnvironmentVariable("VARNHOLT_TOUR_TIMEOUT_SCALE").toDouble(&ok);
        return ok && f > 0 ? f : 1.0;
    }();
    return static_cast<int>(ms * factor);
}

QString safeName(QString s)
{
    // Each run of other characters becomes a single underscore before lowercasing, so "Main
    // Dialog!" becomes "main_dialog_".
    s.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    return s.toLower();
}

} // namespace

Tour::Tour(QString dataDir, QString outDir, Length length)
    : m_dataDir(std::move(dataDir))
    , m_outDir(std::move(outDir))
    , m_exportDir(m_outDir + QStringLiteral("/exports"))
    , m_length(length)
{}

bool Tour::run()
{
    // mkpath also creates a missing output folder, since the exports folder lies inside it.
    QDir().mkpath(m_exportDir);
    // A message box that nobody asked for means a step went wrong: keep what it said,
    // photograph it and dismiss it, so the walk can report instead of hanging.
    QTimer guard;
    // Polls every 100 ms and also runs inside the nested event loops of qWait and modal exec
    // calls, so it reaches a box that blocks a step.
    QObject::connect(&guard, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_answerFailures << QStringLiteral("unexpected message \"%1\": %2").arg(box->windowTitle(), box->text());
        box->grab().save(m_outDir + QStringLiteral("/unexpected_message.png"));
        // Escape closes the box, and the code waiting on it can continue.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    guard.start(100);
    // The last resort when a step waits inside a nested event loop that never ends.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // This helps only while some event loop still turns. std::_Exit ends the process without
    // destructors or Qt cleanup, so a stuck dialog cannot hold up the exit. Code 3 is distinct
    // from the 0, 1 and 2 that main returns.
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
        out() << "tour: FAILED: still running after " << scaled(600000) / 1000 << " s\n";
        out().flush();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                w->grab().save(QStringLiteral("%1/failed_%2.png").arg(m_outDir, safeName(w->objectName())));
        }
        std::_Exit(3);
    });
    watchdog.start(scaled(600000));

    QElapsedTimer clock;
    clock.start();
    try {
        // checkAnswers runs once more after walk, for answer failures recorded after the last
        // check inside walk.
        walk();
        checkAnswers();
    } catch (const StepFailed& f) {
        // Only the first failure is kept, because the walk stops at the throw.
        m_failure = f.why;
        // Whatever is on screen at the failure helps more than any message.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                w->grab().save(QStringLiteral("%1/failed_%2.png").arg(m_outDir, safeName(w->objectName())));
        }
    }
    guard.stop();
    // The time is in seconds with one decimal: 12345 ms prints as "12.3".
    out() << QStringLiteral("tour: %1 after %2 s\n")
                 .arg(m_failure.isEmpty() ? QStringLiteral("done") : QStringLiteral("FAILED: ") + m_failure)
                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
    out().flush();
    return m_failure.isEmpty();
}

QStringList Tour::exports() const
{
    QStringList files;
    // Subfolders are included, so export files in nested folders are listed too.
    QDirIterator it(m_exportDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric collation puts "file2" before "file10".
    std::sort(files.begin(), files.end(), numeric);
    return files;
}

void Tour::fail(const QString& why)
{
    // This never returns. It may be reached only where a StepFailed handler is on the stack: the
    // one in run(), or the one in answerNextModal's timer handler, which keeps the exception from
    // crossing Qt's event dispatch.
    throw StepFailed{why};
}

void Tour::checkAnswers()
{
    if (!m_answerFailures.isEmpty())
        fail(m_answerFailures.join(QStringLiteral("; ")));
}

// ---------------------------------------------------------------------------------------
// The walk

void Tour::walk()
{
    QWidget* host = visibleWindow("MorvaneSim");
    // host is assigned again inside the condition, so it holds the window once the wait ends.
    waitUntil([&] { return (host = visibleWindow("MorvaneSim")) != nullptr; }, QStringLiteral("the host window"));
    waitUntil([this] { return mainDialog() != nullptr; }, QStringLiteral("the plug-in's main dialog"));
    // Every window that exists now is excluded from waitForNewWindow, so only windows opened later
    // by the walk count as new.
    for (QWidget* w : QApplication::topLevelWidgets())
        m_knownWindows.insert(w);
    QDialog* main = mainDialog();
    // Screenshots need a window that has been shown and painted.
    if (!QTest::qWaitForWindowExposed(main, scaled(30000)))
        fail(QStringLiteral("the main dialog was never exposed"));
    shot(host, QStringLiteral("host"));
    shot(main, QStringLiteral("main_start"));

    std::vector<Analysis> analyses;
    // The short walk covers only the first subject. The full walk adds two more, each with its own
    // combination of option flags.
    if (m_length == Length::Short) {
        analyses.push_back({0, QStringLiteral("Anna"), QStringLiteral("subject1"), false, false, false, false});
    } else {
        analyses.push_back({0, QStringLiteral("Anna"), QStringLiteral("subject1"), false, false, false, false});
        analyses.push_back({1, QStringLiteral("Ben"), QStringLiteral("subject2"), true, true, false, false});
        analyses.push_back({2, QStringLiteral("Clara"), QStringLiteral("subject3"), true, true, true, true});
        // With "use protocol" on, the PRT column is shown and a subject is complete only
        // with a protocol: the first one gets it from its VTC's link.
        click(child<QCheckBox>(main, "cbox_UseProtocol"));
    }
    for (const Analysis& a : analyses)
        addSubject(a);
    shot(main, QStringLiteral("main_data_subjects"));

    // Results windows are taken in analysis order; each one is found as a window not seen before.
    for (const Analysis& a : analyses) {
        configureAndCompute(a);
        auto* results =
            qobject_cast<QDialog*>(waitForNewWindow("ConnectivityObjectUI", QStringLiteral("results dialog")));
        if (!results)
            fail(QStringLiteral("the results window of %1 is no dialog").arg(a.name));
        exploreResults(results, a);
    }

    // The group comparison needs several results, which only the full walk produces.
    if (m_length == Length::Full)
        groupComparison();
    shot(host, QStringLiteral("host_log"));
}

QDialog* Tour::mainDialog() const
{
    return qobject_cast<QDialog*>(visibleWindow("Varnholt"));
}

void Tour::addSubject(const Analysis& a)
{
    QDialog* main = mainDialog();
    auto* table = child<QTableView>(main, "tbl_Subjects");
    click(child<QPushButton>(main, "btn_AddSubject"));
    // Rows count from 0, so row a.row exists once rowCount exceeds it.
    waitUntil([&] { return table->model()->rowCount() > a.row; }, QStringLiteral("row %1 of the subjects").arg(a.row));
    QAbstractItemModel* model = table->model();

    // The name: a double click opens the cell's editor.
    const QModelIndex nameCell = model->index(a.row, 0);
    doubleClick(table->viewport(), table->visualRect(nameCell).center());
    QLineEdit* editor = nullptr;
    waitUntil(
        [&] {
            // The last visible line edit in the viewport is taken as the open editor.
            for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>()) {
                if (e->isVisible())
                    editor = e;
            }
            return editor != nullptr;
        },
        QStringLiteral("the editor of the subject's name"));
    // Ctrl+A selects the existing text, so the typed name replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, a.name);
    QTest::keyClick(editor, Qt::Key_Return);
    // The model, not the editor, must hold the name, which proves the edit was committed.
    waitUntil([&] { return model->data(nameCell).toString() == a.name; }, QStringLiteral("the name %1").arg(a.name));

    // The anatomical document, with the keyboard.
    QWidget* documents = table->indexWidget(model->index(a.row, 1));
    if (!documents)
        fail(QStringLiteral("row %1 has no document chooser").arg(a.row));
    chooseCombo(documents, QStringLiteral("anatomy.vmr"));

    const QString base = m_dataDir + QLatin1Char('/') + a.files;
    auto fileButton = [&](int column) {
        auto* b = qobject_cast<QPushButton*>(table->indexWidget(model->index(a.row, column)));
        if (!b)
            fail(QStringLiteral("row %1 has no file button in column %2").arg(a.row).arg(column));
        return b;
    };
    // The answer is scheduled before the click, because the click opens a modal file dialog and
    // returns only once the answer has closed it. The screenshot is taken only for the first
    // subject.
    answerNextFileDialog(base + QStringLiteral(".vtc"), a.row == 0 ? QStringLiteral("file_dialog_vtc") : QString());
    click(fileButton(2));
    // Failures recorded inside the dialog answer surface here, after the click has returned.
    checkAnswers();
    // startsWith accepts longer captions that begin with "ok", such as "ok - autoloaded".
    if (!fileButton(2)->text().startsWith(QLatin1String("ok")))
        fail(QStringLiteral("the VTC of %1 was not taken").arg(a.name));
    // In the full walk, a subject that gets no protocol file of its own must have the one linked
    // by its VTC loaded automatically.
    if (m_length == Length::Full && !a.withPrt && fileButton(4)->text() != QLatin1String("ok - autoloaded"))
        fail(QStringLiteral("the protocol linked by %1.vtc was not loaded").arg(a.files));

    answerNextFileDialog(base + QStringLiteral(".voi"));
    click(fileButton(3));
    checkAnswers();
    if (fileButton(3)->text() != QLatin1String("ok"))
        fail(QStringLiteral("the VOI of %1 was not taken").arg(a.name));

    if (a.withPrt) {
        answerNextFileDialog(m_dataDir + QStringLiteral("/protocol.prt"));
        click(fileButton(4));
        checkAnswers();
        if (fileButton(4)->text() != QLatin1String("ok"))
            fail(QStringLiteral("the protocol of %1 was not taken").arg(a.name));
    }
    // Complete: the row freezes and the connectivity tab opens.
    waitUntil([&] { return !fileButton(2)->isEnabled(); }, QStringLiteral("%1 to become complete").arg(a.name));
}

void Tour::configureAndCompute(const Analysis& a)
{
    QDialog* main = mainDialog();
    auto* tabs = child<QTabWidget>(main, "tabWidget");
    if (m_length == Length::Full) {
        // "use protocol" decides at the press of Compute between one whole-run matrix
        // and one matrix per protocol interval.
        selectTab(tabs, QStringLiteral("Data"));
        auto* useProtocol = child<QCheckBox>(main, "cbox_UseProtocol");
        // A click toggles the box, so it is clicked only when its state differs from the one the
        // analysis needs.
        if (useProtocol->isChecked() != a.perInterval)
            click(useProtocol);
    }
    selectTab(tabs, QStringLiteral("Functional Connectivity"));
    chooseCombo(child<QComboBox>(main, "cBox_connectivityProfile"), a.name);

    if (a.partial)
        click(child<QRadioButton>(main, "rbtn_PartialCorrelation"));
    if (a.positive)
        click(child<QRadioButton>(main, "rbtn_PositiveMtx"));

    // Every region with voxels; the empty probe would give a constant series.
    int selected = 0;
    // The region dialog is modal, so its answer is registered before btn_ConfigureVOIs is clicked.
    answerNextModal(
        [](QWidget* w) { return qobject_cast<QDialog*>(w) && w->windowTitle() == QLatin1String("Select VOIs"); },
        [&, a](QWidget* dialog) {
            auto* list = dialog->findChild<QListWidget*>();
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (!list || !buttons) {
                m_answerFailures << QStringLiteral("the region dialog has no list");
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                if (item->text().contains(QLatin1String("empty"), Qt::CaseInsensitive))
                    continue;
                list->scrollToItem(item);
                // Each kept item is clicked in turn, and selected counts what the list ends up
                // selecting.
                click(list->viewport(), list->visualItemRect(item).center());
            }
            selected = list->selectedItems().size();
            if (a.row == 0)
                shot(dialog, QStringLiteral("select_vois"));
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            // A disabled OK is recorded as a failure, and the dialog is rejected so the click
            // below returns.
            if (!ok->isEnabled()) {
                m_answerFailures << QStringLiteral("OK stays disabled with %1 regions").arg(selected);
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            click(ok);
        },
        QStringLiteral("the region dialog"));
    click(child<QPushButton>(main, "btn_ConfigureVOIs"));
    checkAnswers();
    // Fewer than two regions give no connectivity matrix to look at, so the walk stops.
    if (selected < 2)
        fail(QStringLiteral("only %1 regions could be selected for %2").arg(selected).arg(a.name));
    if (a.row == 0 || a.partial)
        shot(main, QStringLiteral("main_connectivity_%1").arg(safeName(a.name)));

    auto* compute = child<QPushButton>(main, "btn_Compute");
    click(compute);
    checkAnswers();
    // The Compute button turning disabled is taken as the sign that the computation was started.
    waitUntil([&] { return !compute->isEnabled(); }, QStringLiteral("the computation for %1").arg(a.name));
}

void Tour::exploreResults(QDialog* results, const Analysis& a)
{
    if (!QTest::qWaitForWindowExposed(results, scaled(30000)))
        fail(QStringLiteral("the results window of %1 was never exposed").arg(a.name));
    const QString who = safeName(a.name);
    shot(results, QStringLiteral("results_%1_visualization").arg(who));
    if (m_length == Length::Short) {
        graphFeatures(results, a, false);
        exportData(results, a);
        return;
    }
    // All measures are computed for every analysis except the third, which computes only degree
    // and global efficiency.
    graphFeatures(results, a, a.row != 2);
    connectogram(results, a);
    // The export must come before matrixBrowser, which reads the CSV file written here.
    exportData(results, a);
    matrixBrowser(results, a); // compares what it shows with the exported matrices
    auto* tabs = child<QTabWidget>(results, "tabWidget");
    selectTab(tabs, QStringLiteral("Metadata"));
    shot(results, QStringLiteral("results_%1_metadata").arg(who));
}

void Tour::graphFeatures(QDialog* results, const Analysis& a, bool all)
{
    const QString who = safeName(a.name);
    selectTab(child<QTabWidget>(results, "tabWidget"), QStringLiteral("Graph Analysis"));
    auto* view = child<QTableView>(results, "tblView_GraphFeatures");
    QAbstractItemModel* model = view->model();
    int computed = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Column 3 holds a Compute button in every measure row.
        auto* compute = qobject_cast<QPushButton*>(view->indexWidget(model->index(row, 3)));
        if (!compute)
            continue; // a group heading
        // The measure's identifier comes from the button's dynamic "measure" property, not from
        // its caption.
        const QString measure = compute->property("measure").toString();
        if (!all && measure != QLatin1String("degree") && measure != QLatin1String("global_efficiency"))
            continue;
        view->scrollTo(model->index(row, 3));
        click(compute);
        checkAnswers();
        ++computed;
        // Column 4 holds either an Inspect button or the plain result value.
        auto* inspect = qobject_cast<QPushButton*>(view->indexWidget(model->index(row, 4)));
        if (!inspect) {
            // A whole-run global measure is a single number in the Result column.
            const QVariant shown = model->data(model->index(row, 4));
            if (!shown.isValid())
                fail(QStringLiteral("%1 of %2 shows no result").arg(measure, a.name));
            out() << QStringLiteral("tour: %1 %2 = %3\n").arg(a.name, measure, shown.toString());
            continue;
        }
        // Inspect is enabled once the measure's result exists.
        waitUntil([&] { return inspect->isEnabled(); }, QStringLiteral("inspect of %1").arg(measure));
        click(inspect);
        // Global efficiency opens a time-series plot; the other measures open a line plot, and the
        // two have different object names.
        const char* plotName = measure == QLatin1String("global_efficiency") ? "TimeseriesLineplot" : "LinePlot";
        QWidget* plot = waitForNewWindow(plotName, QStringLiteral("the plot of %1").arg(measure));
        if (measure == QLatin1String("global_efficiency")) {
            // One category per interval: the user widens the window to read them.
            plot->resize(1500, plot->height());
            settle(300);
        }
        shot(plot, QStringLiteral("plot_%1_%2").arg(who, measure));
    }
    if (computed == 0)
        fail(QStringLiteral("no graph measure could be computed for %1").arg(a.name));
    shot(results, QStringLiteral("results_%1_graph_analysis").arg(who));
}

void Tour::connectogram(QDialog* results, const Analysis& a)
{
    const QString who = safeName(a.name);
    auto* tabs = child<QTabWidget>(results, "tabWidget");
    selectTab(tabs, QStringLiteral("Visualization"));
    click(child<QPushButton>(results, "btn_CircularPlotConnMtx"));
    QWidget* plot = waitForNewWindow("CircularPlotWindow", QStringLiteral("the connectogram"));
    shot(plot, QStringLiteral("connectogram_%1").arg(who));

    // findChild is used here instead of child(), because a whole-run connectogram may have no
    // slider and that is not an error.
    auto* intervals = plot->findChild<QAbstractSlider*>(QStringLiteral("hSlider_Conditions"));
    if (a.perInterval) {
        if (!intervals || !intervals->isVisible())
            fail(QStringLiteral("the connectogram of %1 has no interval slider").arg(a.name));
        // Position 3 of the demo protocol is the first "Task" block (Rest, Cue, Task, ...).
        dragSlider(
            intervals, intervals->value(), [intervals] { return intervals->sliderPosition(); }, 3);
        if (intervals->value() != 3)
            fail(QStringLiteral("the interval slider stopped at %1").arg(intervals->value()));
        shot(plot, QStringLiteral("connectogram_%1_interval3_task").arg(who));
    } else if (intervals && intervals->isVisible()) {
        fail(QStringLiteral("a whole-run connectogram shows an interval slider"));
    }

    if (a.row == 1) {
        // Weights as colours (the spanning tree stays red).
        click(child<QCheckBox>(results, "chkBox_CircPlot_ConnColors"));
        settle(300);
        shot(plot, QStringLiteral("connectogram_%1_colours").arg(who));
    }

    // The display range: the lower handle of the span slider, from 0 up to 0.4.
    auto* span = child<QAbstractSlider>(results, "widget_CircPlot_Spanner");
    auto* low = child<QLabel>(results, "lbl_Spanner_Low");
    dragSlider(
        span, span->property("lowerPosition").toInt(), [span] { return span->property("lowerPosition").toInt(); }, 400);
    const int lower = span->property("lowerValue").toInt();
    // The lower value runs in thousandths of the label's unit: 400 stands for 0.4, and the window
    // 350 to 450 allows for pixel-step overshoot.
    if (lower < 350 || lower > 450)
        fail(QStringLiteral("the display range starts at %1").arg(lower));
    // The label must show the same value as the slider: a lower value of 412 must read "0.412".
    if (low->text() != QString::number(lower / 1000.0, 'g', 6))
        fail(QStringLiteral("the range label reads %1 for %2").arg(low->text()).arg(lower));
    settle(300);
    shot(plot, QStringLiteral("connectogram_%1_range_filtered").arg(who));
    shot(results, QStringLiteral("results_%1_connectogram_options").arg(who));

    if (a.row == 1) {
        // The context menu's PNG export.
        const QString image = m_exportDir + QStringLiteral("/connectogram_%1.png").arg(who);
        // The menu is not modal, so the matcher ignores the modal widget and checks only for an
        // active popup. The file dialog's answer is registered before the first menu action is
        // clicked, because that click opens the dialog.
        answerNextModal([](QWidget*) { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                        [this, image](QWidget*) {
                            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                            if (!menu || menu->actions().isEmpty()) {
                                m_answerFailures << QStringLiteral("no context menu on the connectogram");
                                return;
                            }
                            answerNextFileDialog(image);
                            click(menu, menu->actionGeometry(menu->actions().first()).center());
                        },
                        QStringLiteral("the connectogram's context menu"));
        // A right click at the plot's centre opens its context menu.
        click(plot, plot->rect().center(), Qt::NoModifier, Qt::RightButton);
        // Waiting for zero pending answers covers both answers: the menu's and the file dialog's
        // that it registers.
        waitUntil([&] { return m_pendingAnswers == 0; }, QStringLiteral("the connectogram image export"));
        checkAnswers();
        // The file is saved after the dialog closes, so its size is polled until it is nonzero.
        waitUntil([&] { return QFileInfo(image).size() > 0; }, QStringLiteral("the connectogram image"));
    }
}

void Tour::matrixBrowser(QDialog* results, const Analysis& a)
{
    const QString who = safeName(a.name);
    selectTab(child<QTabWidget>(results, "tabWidget"), QStringLiteral("Visualization"));
    click(child<QPushButton>(results, "btn_PlotConnMtx"));
    QWidget* browser = waitForNewWindow("ViewMatrix", QStringLiteral("the matrix browser"));
    auto* table = child<QTableView>(browser, "tableMatrix");
    auto* value = child<QLabel>(browser, "lbl_Value");

    if (a.perInterval) {
        // The caption of the first "Task" interval (row 2 of the list).
        QLabel* task = nullptr;
        // The last label of class MyLabel with a dynamic "row" of 2 and non-empty text is taken.
        for (QLabel* label : browser->findChildren<QLabel*>()) {
            if (isA(label, "MyLabel") && label->property("row").toInt() == 2 && !label->text().isEmpty())
                task = label;
        }
        if (!task)
            fail(QStringLiteral("the matrix browser lists no interval 2"));
        click(task);
        settle();
    }
    // Hover the cell (row 0, column 1): the strip under the grid shows its value.
    const QModelIndex cell = table->model()->index(0, 1);
    hover(table->viewport(), table->visualRect(cell).center());
    waitUntil([&] { return !value->text().isEmpty(); }, QStringLiteral("the value under the pointer"));
    // The value shown must be that of the chosen matrix, as the export wrote it.
    const QString file =
        m_exportDir + QLatin1Char('/') + safeName(a.name) +
        (a.perInterval ? QStringLiteral("_connectivity_2_Task.csv") : QStringLiteral("_connectivity.csv"));
    QFile csv(file);
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(file));
    // Field 1 of the first line is cell (0, 1). If the line has fewer than two fields, value(1)
    // returns an empty string, which parses as 0.
    const QStringList firstRow = QString::fromUtf8(csv.readLine()).trimmed().split(QLatin1Char(','));
    const double expected = firstRow.value(1).toDouble();
    // The tolerance is relative above magnitude 1: for an expected 0.5 it is 1e-5, for 250 it is
    // 2.5e-3.
    if (std::fabs(value->text().toDouble() - expected) > 1e-5 * std::max(1.0, std::fabs(expected)))
        fail(QStringLiteral("the matrix browser shows %1 at (0, 1), the export holds %2")
                 .arg(value->text())
                 .arg(expected));
    out() << QStringLiteral("tour: %1 matrix (%2 x %3), cell (0, 1) = %4\n")
                 .arg(a.name)
                 .arg(table->model()->rowCount())
                 .arg(table->model()->columnCount())
                 .arg(value->text());
    shot(browser, QStringLiteral("matrix_browser_%1%2").arg(who, a.perInterval ? "_interval2_task" : ""));
}

void Tour::exportData(QDialog* results, const Analysis& a)
{
    const QString who = safeName(a.name);
    selectTab(child<QTabWidget>(results, "tabWidget"), QStringLiteral("Data"));
    const QString series = m_exportDir + QStringLiteral("/%1_timeseries.csv").arg(who);
    // The export dialog is photographed only for the first subject.
    answerNextFileDialog(series, a.row == 0 ? QStringLiteral("file_dialog_export") : QString());
    click(child<QPushButton>(results, "btn_exportFMRITS"));
    checkAnswers();
    // The connectivity file name is typed without suffix: the dialog adds ".csv".
    answerNextFileDialog(m_exportDir + QStringLiteral("/%1_connectivity").arg(who));
    click(child<QPushButton>(results, "btn_exportConnectivityMatrix"));
    checkAnswers();
    const QStringList written =
        QDir(m_exportDir).entryList({who + QStringLiteral("_connectivity*.csv")}, QDir::Files, QDir::Name);
    if (written.isEmpty())
        fail(QStringLiteral("no connectivity matrix of %1 was exported").arg(a.name));
    out() << QStringLiteral("tour: %1 exported %2 connectivity file(s)\n").arg(a.name).arg(written.size());
    shot(results, QStringLiteral("results_%1_data").arg(who));
}

void Tour::groupComparison()
{
    QDialog* main = mainDialog();
    selectTab(child<QTabWidget>(main, "tabWidget"), QStringLiteral("Group Analysis"));
    auto* list = child<QListWidget>(main, "list_ConnObjs");
    // Each result is clicked once, and the check below expects every one of them to be selected.
    for (int i = 0; i < list->count(); ++i)
        click(list->viewport(), list->visualItemRect(list->item(i)).center());
    auto* compute = child<QPushButton>(main, "btn_ComputeGraphDistance");
    auto* text = child<QPlainTextEdit>(main, "plain_GraphResults");
    if (list->selectedItems().size() != list->count() || !compute->isEnabled())
        fail(QStringLiteral("the group comparison cannot start (%1 of %2 results selected)")
                 .arg(list->selectedItems().size())
                 .arg(list->count()));
    click(compute);
    // The table counts as written once it has at least one line per result.
    waitUntil([&] { return text->toPlainText().count(QLatin1Char('\n')) >= list->count(); },
              QStringLiteral("the distance table"));
    click(child<QCheckBox>(main, "cbox_grp_useFilteredMatrix"));
    // The second computation adds to the text, so its growth in length shows that it ran.
    const int before = text->toPlainText().size();
    click(compute);
    waitUntil([&] { return text->toPlainText().size() > before; }, QStringLiteral("the filtered distance table"));
    QFile file(m_exportDir + QStringLiteral("/group_distances.txt"));
    // A file that cannot be opened is skipped without failing the walk; the screenshot below still
    // records the table.
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
        file.write(text->toPlainText().toUtf8());
    shot(main, QStringLiteral("main_group_analysis"));
}

// ---------------------------------------------------------------------------------------
// Input

namespace {
QWindow* windowOf(QWidget* w)
{
    // Input is sent to the top-level window's QWindow; a widget whose top level has no native
    // window yet cannot receive it.
    QWidget* top = w->window();
    if (!top->windowHandle())
        throw StepFailed{QStringLiteral("%1 has no window").arg(top->objectName())};
    return top->windowHandle();
}

// Check boxes and radio buttons react only on their box and caption, not on the whole
// width their layout gives them.
QPoint clickPoint(QWidget* w)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
    // Every other widget, including ordinary buttons, is clicked at its centre.
    if (!button || (!check && !qobject_cast<QRadioButton*>(w)))
        return w->rect().center();
    QStyleOptionButton opt;
    // The option must carry the button's text and icon, because the click area covers the
    // indicator and the caption.
    opt.initFrom(w);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    const QRect area =
        w->style()->subElementRect(check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &opt, w);
    // An empty or invalid area from the style falls back to the widget's centre.
    return area.isValid() ? area.center() : w->rect().center();
}
} // namespace

void Tour::click(QWidget* w, QPoint pos, Qt::KeyboardModifiers mods, Qt::MouseButton button)
{
    // A hidden or disabled widget is refused, as a user could not click it either. The message
    // includes its "text" property to tell which one it was.
    if (!w->isVisible() || !w->isEnabled())
        fail(QStringLiteral("%1 \"%2\" cannot be clicked (visible %3, enabled %4)")
                 .arg(w->objectName(), w->property("text").toString())
                 .arg(w->isVisible())
                 .arg(w->isEnabled()));
    // A null point, (0, 0), means the default point, so an explicit click at the top-left corner
    // cannot be requested.
    if (pos.isNull())
        pos = clickPoint(w);
    // Through the window, as the windowing system delivers it: the widget under the
    // pointer receives the press, a modal dialog blocks it.
    QTest::mouseClick(windowOf(w), button, mods, w->mapTo(w->window(), pos));
}

void Tour::doubleClick(QWidget* w, QPoint pos)
{
    // Unlike click, this does not check visibility or enabled state.
    QTest::mouseDClick(windowOf(w), Qt::LeftButton, Qt::NoModifier, w->mapTo(w->window(), pos));
}

void Tour::hover(QWidget* w, QPoint pos)
{
    QWindow* window = windowOf(w);
    const QPoint target = w->mapTo(w->window(), pos);
    // Come in from the side so the pointer crosses into the widget.
    QTest::mouseMove(window, target - QPoint(3, 3));
    // The final move lands exactly on the target, the point whose value the caller waits for.
    QTest::mouseMove(window, target);
}

void Tour::dragSlider(QAbstractSlider* slider, int handlePosition, const std::function<int()>& position, int target)
{
    if (!slider->isVisible() || !slider->isEnabled())
        fail(QStringLiteral("the slider %1 cannot be dragged").arg(slider->objectName()));
    QStyleOptionSlider opt;
    // The style option is built with handlePosition rather than the slider's value, so a handle
    // read through a property, such as the span slider's lower handle, is located correctly.
    opt.initFrom(slider);
    opt.subControls = QStyle::SC_All;
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = handlePosition;
    opt.sliderValue = handlePosition;
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.upsideDown = slider->invertedAppearance();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    QWindow* window = windowOf(slider);
    QPoint at = slider->mapTo(slider->window(), handle.center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    // Move the pointer a few pixels at a time until the handle sits on the target.
    const int step = position() < target ? 2 : -2;
    // This bounds the number of moves: a 300 pixel wide slider allows 160 moves, or 320 pixels.
    const int limit = slider->width() / 2 + 10;
    for (int i = 0; i < limit && position() != target; ++i) {
        // The drag stops as soon as the handle passes the target, and the caller checks where it
        // stopped.
        if ((step > 0 && position() > target) || (step < 0 && position() < target))
            break;
        at += QPoint(step, 0);
        QTest::mouseMove(window, at);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    // settle() lets lazily updated views apply the final position before the caller reads it.
    settle();
}

void Tour::selectTab(QTabWidget* tabs, const QString& caption)
{
    auto* bar = tabs->findChild<QTabBar*>();
    if (!bar)
        fail(QStringLiteral("%1 has no tab bar").arg(tabs->objectName()));
    for (int i = 0; i < bar->count(); ++i) {
        // Removing '&' drops the mnemonic marker, so "&Data" matches "Data".
        if (bar->tabText(i).remove(QLatin1Char('&')) != caption)
            continue;
        if (!bar->isTabEnabled(i))
            fail(QStringLiteral("the tab \"%1\" is disabled").arg(caption));
        click(bar, bar->tabRect(i).center());
        // The click has taken effect only when the tab widget reports the new current index.
        waitUntil([&] { return tabs->currentIndex() == i; }, QStringLiteral("the tab \"%1\"").arg(caption));
        settle(50);
        return;
    }
    fail(QStringLiteral("%1 has no tab \"%2\"").arg(tabs->objectName(), caption));
}

void Tour::chooseCombo(QWidget* w, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(w);
    if (!combo)
        fail(QStringLiteral("%1 is no combo box").arg(w->objectName()));
    // The first item whose text contains the given text is chosen, so a file name matches a longer
    // entry.
    const int wanted = combo->findText(text, Qt::MatchContains);
    if (wanted < 0)
        fail(QStringLiteral("%1 does not offer \"%2\"").arg(combo->objectName(), text));
    // Arrow keys, as a user does with a focused combo box.
    for (int i = 0; i < combo->count() + 1 && combo->currentIndex() != wanted; ++i)
        QTest::keyClick(combo, combo->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    // If the keys do not reach the item, the step fails here.
    if (combo->currentIndex() != wanted)
        fail(QStringLiteral("%1 did not reach \"%2\"").arg(combo->objectName(), text));
}

void Tour::typeInto(QWidget* w, const QString& text)
{
    // Select all and Backspace clear the field first, so the typed text replaces what it held.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClicks(w, text);
}

// ---------------------------------------------------------------------------------------
// Modal dialogs

void Tour::answerNextModal(const std::function<bool(QWidget*)>& match, const std::function<void(QWidget*)>& answer,
                           const QString& what)
{
    // Both objects live on the heap because the handler outlives this call. The timer is freed
    // with deleteLater and the clock is deleted in the handler.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    // This counts answers that are still waiting. It drops when the dialog is met or the wait runs
    // out, and connectogram waits for it to reach zero.
    ++m_pendingAnswers;
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        // A popup menu is no modal widget: its match rests on the active popup instead.
        const bool found = match(modal) && (modal || QApplication::activePopupWidget());
        // The timer keeps polling every 20 ms until a match or 60 scaled seconds.
        if (!found && !clock->hasExpired(scaled(60000)))
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        --m_pendingAnswers;
        if (!found) {
            m_answerFailures << QStringLiteral("%1 did not appear").arg(what);
            // Some other modal dialog holds the walk: Escape lets it go on to report.
            if (QWidget* other = QApplication::activeModalWidget())
                QTest::keyClick(other, Qt::Key_Escape);
            return;
        }
        try {
            // answer may call fail(). The catch records the failure and rejects the dialog, so the
            // blocked exec returns and the walk can report.
            answer(modal);
        } catch (const StepFailed& f) {
            m_answerFailures << f.why;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    timer->start(20);
}

void Tour::answerNextFileDialog(const QString& path, const QString& shotName)
{
    // Any QFileDialog matches; its title is not checked.
    answerNextModal(
        [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
        [this, path, shotName](QWidget* w) { fillFileDialog(static_cast<QFileDialog*>(w), path, shotName); },
        QStringLiteral("the file dialog for %1").arg(QFileInfo(path).fileName()));
}

void Tour::fillFileDialog(QFileDialog* dialog, const QString& path, const QString& shotName)
{
    // These are the child names inside Qt's own widget file dialog. A fail() here is caught in
    // answerNextModal and recorded.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !buttons)
        fail(QStringLiteral("the file dialog \"%1\" has no name field").arg(dialog->windowTitle()));
    // The user clicks into the dialog's name field and pastes the full path. The field
    // must hold the focus: the dialog writes the name of the file selected in its list
    // into an unfocused field as the folder is read in the background.
    if (!QTest::qWaitForWindowExposed(dialog, scaled(10000)))
        fail(QStringLiteral("the file dialog \"%1\" was never exposed").arg(dialog->windowTitle()));
    // Activation is requested explicitly, and a failure to activate only gives a warning; the
    // focus check below is what the step relies on.
    dialog->activateWindow(); // what a window manager does on the click
    if (!QTest::qWaitForWindowActive(dialog, scaled(5000)))
        qWarning("the file dialog did not become the active window");
    click(name);
    waitUntil([&] { return name->hasFocus(); }, QStringLiteral("the focus in the file name field"), 10000);
    // The path is typed with the platform's separators, the form the dialog expects in its name
    // field.
    typeInto(name, QDir::toNativeSeparators(path));
    QPushButton* accept = nullptr;
    for (QAbstractButton* b : buttons->buttons()) {
        // If several buttons have the accept role, the last one is used.
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            accept = qobject_cast<QPushButton*>(b);
    }
    if (!accept)
        fail(QStringLiteral("the file dialog has no accept button"));
    // The accept button is enabled only once the dialog accepts the typed name; this may take
    // until the folder has been read.
    waitUntil([&] { return accept->isEnabled(); }, QStringLiteral("the file dialog to accept %1").arg(path), 20000);
    if (!shotName.isEmpty()) {
        // An open completer list is closed so that it does not appear in the screenshot.
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        settle(300);
        shot(dialog, shotName);
    }
    // Return in the name field presses the dialog's default button. (A mouse click could
    // be taken by a widget that still holds the button that opened a context menu.) The
    // completer reads the folder in the background and may open its list of matches at
    // any time; that list swallows Return, so Escape closes it and Return comes again.
    for (int attempt = 0; attempt < 5 && dialog->isVisible(); ++attempt) {
        // Up to five attempts are made, each waiting at most one scaled second for the dialog to
        // close.
        settle(100);
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        QTest::keyClick(name, Qt::Key_Return);
        QElapsedTimer clock;
        clock.start();
        while (dialog->isVisible() && !clock.hasExpired(scaled(1000)))
            QTest::qWait(20);
    }
    // A dialog still open after five attempts fails the step and reports what the name field held.
    if (dialog->isVisible())
        fail(QStringLiteral("the file dialog refused %1 (name field \"%2\")").arg(path, name->text()));
}

// ---------------------------------------------------------------------------------------
// Waiting and screenshots

QWidget* Tour::waitForNewWindow(const char* objectName, const QString& what)
{
    QWidget* found = nullptr;
    waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // A new window is the first visible top-level widget with the name that is not yet
                // in m_knownWindows.
                if (w->isVisible() && w->objectName() == QLatin1String(objectName) && !m_knownWindows.contains(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        what);
    // Recording the window keeps a later call from returning the same one again.
    m_knownWindows.insert(found);
    if (!QTest::qWaitForWindowExposed(found, scaled(30000)))
        fail(QStringLiteral("%1 was never exposed").arg(what));
    // The wait after exposure lets charts and scenes finish their first layout.
    settle(200);
    return found;
}

void Tour::waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // qWait keeps processing events between checks every 20 ms, so the UI can progress while the
    // walk waits.
    while (!condition()) {
        // The timeout is scaled, and on expiry the step fails naming what was awaited.
        if (clock.hasExpired(scaled(timeoutMs)))
            fail(QStringLiteral("waited in vain for %1").arg(what));
        QTest::qWait(20);
    }
}

void Tour::settle(int ms)
{
    // Charts and graphics scenes apply their changes lazily.
    QTest::qWait(ms);
}

void Tour::shot(QWidget* w, const QString& name)
{
    // The pause lets pending repaints finish before the grab.
    settle(100);
    const QString file =
        QStringLiteral("%1/%2_%3.png").arg(m_outDir).arg(++m_shotCounter, 2, 10, QLatin1Char('0')).arg(name);
    // A failed save ends the walk. A saved file is listed among the screenshots.
    if (!w->grab().save(file))
        fail(QStringLiteral("cannot save %1").arg(file));
    m_screenshots << file;
}
