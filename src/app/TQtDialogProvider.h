#pragma once

#include "app/TDialogProvider.h"

#include <memory>

class QFileDialog;
class QMessageBox;

namespace dodediz {

// The real message boxes and file dialogs, built from Qt's own.
class TQtDialogProvider : public TDialogProvider {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) override;
    QString FileDialog(QWidget* parent, const TFileDialogRequest& request) override;

    // The boxes and dialogs as they would be shown, for inspection.
    static std::unique_ptr<QMessageBox> BuildMessageBox(
        QWidget* parent, const QString& text, const QString& caption, int flags);
    static std::unique_ptr<QFileDialog> BuildFileDialog(QWidget* parent, const TFileDialogRequest& request);
    // The button number of the Windows message box for a button of the box.
    static int ResultOf(const QMessageBox& box);

    // "desc|pattern|..." as Qt name filters; a description equal to its
    // pattern is shown once.
    static QStringList NameFilters(const QString& filter);
    // Carriage returns, alone or before a line feed, become line feeds.
    static QString DisplayText(const QString& text);
};

} // namespace dodediz
