#pragma once

#include <QString>

class QWidget;

namespace dodediz {

enum class TFileDialogKind { Open, Save };

// What a file dialog is asked to show.
struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::Open;
    QString Title;
    QString Filter; // "description|pattern|description|pattern..."
    QString Directory; // folder the dialog opens in
    QString FileName; // name filled in, without folder
};

// Every modal message box and file dialog of the program goes through one
// provider, so tests can answer them without running a modal loop.
class TDialogProvider {
public:
    virtual ~TDialogProvider() = default;

    // Shows a modal box; `flags` and the result use the numbers of the
    // Windows message box (see MessageBoxFlags.h). `text` may hold carriage
    // returns as line breaks.
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) = 0;

    // Shows a modal file dialog. Returns the full path as chosen, or an empty
    // text when the user cancelled.
    virtual QString FileDialog(QWidget* parent, const TFileDialogRequest& request) = 0;
};

} // namespace dodediz
