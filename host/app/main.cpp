// morvane-sim: the simulated host application.
//   morvane-sim [--open <file.vmr>]... [--load-plugin <lib.so>]... [--execute]
//               [--screenshot <file.png> [--quit-after-ms <ms>]]
// Our own options are read before QApplication sees argv, since Qt claims names
// such as -plugin for itself.

#include "hostwindow.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv)
{
    QStringList documents, plugins;
    QString screenshot;
    bool execute = false;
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
    return app.exec();
}
