// morvane-sim: the simulated host application.
//   morvane-sim [--open <file.vmr>]... [--load-plugin <lib.so>]... [--execute]
//               [--screenshot <file.png> [--quit-after-ms <ms>]]
//               [--tour <outdir> [--tour-data <dir>] [--tour-short]]
// --tour walks through the plug-in's windows with scripted input (see tour.h), saves a
// screenshot of every window and the exported files into <outdir> and quits; the exit
// code tells whether every step passed. The demo data are looked for in --tour-data,
// else beside the first opened document.
// Our own options are read before QApplication sees argv, since Qt claims names
// such as -plugin for itself.

#include "hostwindow.h"
#include "tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QStringList documents, plugins;
    QString screenshot, tourDir, tourData;
    bool execute = false, tourShort = false;
    int quitAfter = -1;
    std::vector<char*> qtArgs{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--open") && hasValue)
            documents << QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--load-plugin") && hasValue)
            plugins << QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--screenshot") && hasValue)
            screenshot = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--quit-after-ms") && hasValue)
            quitAfter = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--tour") && hasValue)
            tourDir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--tour-data") && hasValue)
            tourData = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--tour-short"))
            tourShort = true;
        else if (!std::strcmp(argv[i], "--execute"))
            execute = true;
        else
            qtArgs.push_back(argv[i]);
    }
    int qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);
    QApplication app(qtArgc, qtArgs.data());

    HostWindow window;
    window.show();
    for (const QString& doc : documents)
        window.openDocument(doc);
    bool ready = false;
    for (const QString& plugin : plugins)
        ready = window.addPlugin(plugin) || ready;
    if (execute && ready)
        window.runPlugin(0);

    if (!screenshot.isEmpty()) {
        const int delay = quitAfter >= 0 ? quitAfter : 1500;
        QTimer::singleShot(delay, &app, [&] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot);
            app.quit();
        });
    }
    if (!tourDir.isEmpty()) {
        if (tourData.isEmpty() && !documents.isEmpty())
            tourData = QFileInfo(documents.first()).absolutePath();
        if (!execute || !ready) {
            std::fprintf(stderr, "morvane-sim: --tour needs a plug-in that starts (--load-plugin, --execute)\n");
            return 2;
        }
        Tour tour(tourData, QFileInfo(tourDir).absoluteFilePath(),
                  tourShort ? Tour::Length::Short : Tour::Length::Full);
        int code = 1;
        QTimer::singleShot(0, &app, [&] {
            code = tour.run() ? 0 : 1;
            std::printf("Screenshots:\n");
            for (const QString& file : tour.screenshots())
                std::printf("  %s\n", qPrintable(file));
            std::printf("Exported files:\n");
            for (const QString& file : tour.exports())
                std::printf("  %s\n", qPrintable(file));
            std::fflush(stdout);
            // Closing every window lets the plug-in's dialogs go before the host does. The
            // plug-in asks before it discards the tour's subjects and results: discard them.
            QTimer discard;
            QObject::connect(&discard, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    if (QAbstractButton* yes = box->button(QMessageBox::Discard))
                        yes->click();
                }
            });
            discard.start(20);
            QApplication::closeAllWindows();
            discard.stop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            app.exit(code);
        });
        app.exec();
        return code;
    }
    return app.exec();
}
