// orvelview [FILE]: the reader's window, opening FILE once start-up is done.
// orvelview --screenshot PNG [FILE]: starts the same way, paints the first
// page, saves the window's picture as PNG and exits, writing no setting or
// record.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "render/font_set.h"
#include "shell/desktop_integration.h"
#include "shell/reader_window.h"

namespace {

// A signal asking the program to end (a logout, a shutdown, kill) closes the
// window the ordinary way, so the reading place and the settings are saved,
// but with nobody to answer a box: what fails goes to standard error. The
// handler only writes a byte; the event loop does the closing.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void CloseOnTerminationSignals(ReaderWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window.closeUnattended();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString title = QString::fromUtf8(ORVEL_TITLE);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);

    InstallFontSubstitutions();
    InstallQtTranslations(app);
    FollowDesktopColourScheme(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reader for Japanese texts in Shift_JIS with ruby and emphasis marks."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Document to open."),
                                 QStringLiteral("[FILE]"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Paint the first page, save the window's picture as PNG and exit."),
        QStringLiteral("PNG"));
    parser.addOption(screenshot);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() > 1) {
        std::fprintf(stderr, "orvelview: at most one file can be named\n");
        return 2;
    }

    ReaderWindow window;
    QApplication::setWindowIcon(window.windowIcon());
    CloseOnTerminationSignals(window);
    window.show();
    const QString path = args.isEmpty() ? QString() : QFileInfo(args.first()).absoluteFilePath();
    QTimer::singleShot(0, &window, [&window, path] {
        if (path.isEmpty())
            window.reopenLastDocument();
        else
            window.openDocument(path);
    });
    if (parser.isSet(screenshot)) {
        // Once the document is open and its page laid out: the window as it
        // shows, then out without the close that saves.
        const QString png = parser.value(screenshot);
        QTimer::singleShot(0, &window, [&window, png] {
            // Layouts and paints the open left pending first.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            const bool saved = window.grab().save(png, "PNG");
            if (!saved)
                std::fprintf(stderr, "orvelview: cannot write %s\n", qPrintable(png));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
