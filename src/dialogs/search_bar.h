// The search bar below the page: the text to find, how to compare it, the
// way to the next and previous hit, and where the search stands.
#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    // Puts the cursor in the field, its text selected.
    void focusField();
    // "n / total", "見つかりません", or that the hits are being counted.
    void showCount(int current, int total);
    void showCounting();
    void showNothing();
    // A passing note: the search went round from the end to the start.
    void showNote(const QString& note);

    QLineEdit* field = nullptr;
    QToolButton* previousButton = nullptr;
    QToolButton* nextButton = nullptr;
    // How to compare, in the options button's menu.
    QToolButton* optionsButton = nullptr;
    QAction* rubyOption = nullptr;  // also in the ruby readings
    QAction* widthOption = nullptr; // full-width and half-width forms alike
    QAction* kanaOption = nullptr;  // hiragana and katakana alike
    QAction* caseOption = nullptr;  // capital and small letters alike
    QLabel* countLabel = nullptr;
    QLabel* noteLabel = nullptr;
    QToolButton* closeButton = nullptr;

signals:
    // The text or the options changed: the search is to start over.
    void queryChanged();
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
