// The reader window with its message boxes recorded instead of shown, so a
// test runs without anyone to close them.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "shell/reader_window.h"

struct RecordedMessage {
    QMessageBox::Icon icon;
    QString text;
};

class RecordingWindow : public ReaderWindow {
public:
    using ReaderWindow::ReaderWindow;

    std::vector<RecordedMessage> messages;
    // Runs where the box would be up, e.g. to see what the window allows then.
    std::function<void()> whileBoxIsUp;

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const RecordedMessage& m : messages)
            texts << m.text;
        return texts;
    }

protected:
    void showMessageBox(QMessageBox::Icon icon, const QString& text) override
    {
        messages.push_back({icon, text});
        if (whileBoxIsUp)
            whileBoxIsUp();
    }
};
