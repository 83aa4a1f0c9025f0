#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace dodediz {

// The About window: who made the tool, its version and a short notice.
// Created hidden at start and shown modally by the About button.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* LabelVersion;
    QLabel* LabelMadeBy;
    QPlainTextEdit* Memo;

    // Shows the window centred on the desktop and returns once it is closed.
    int ShowModal();

    // Line 9 of the notice, with the maker's e-mail address.
    static QString ContactLine();

    static const char* const MakerWebAddress;
    static const char* const MakerEmailAddress;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace dodediz
