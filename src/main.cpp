// orvelview [FILE]: the reader's window, opening FILE once start-up is done.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "render/font_set.h"
#include "shell/mainwindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString title = QString::fromUtf8(ORVEL_TITLE);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);

    InstallFontSubstitutions();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reader for Japanese texts in Shift_JIS with ruby and emphasis marks."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Document to open."),
                                 QStringLiteral("[FILE]"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() > 1) {
        std::fprintf(stderr, "orvelview: at most one file can be named\n");
        return 2;
    }

    TForm1 form;
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    if (!args.isEmpty()) {
        const QString path = QFileInfo(args.first()).absoluteFilePath();
        QTimer::singleShot(0, &form, [&form, path] { form.OpenSelectedFile(path); });
    }
    return app.exec();
}
