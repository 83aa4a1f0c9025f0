#pragma once

#include "app/TDialogProvider.h"

#include <QObject>
#include <QString>

class QWidget;

namespace dodediz {

// An open or save dialog that keeps its file name between uses and opens
// again in the folder of the file last chosen in it.
class TFileDialog : public QObject {
    Q_OBJECT
public:
    explicit TFileDialog(TFileDialogKind kind, QObject* parent = nullptr);

    const QString& GetTitle() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }
    // "description|pattern", pairs joined by "|".
    const QString& GetFilter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    // Added to a chosen name without extension when no file of exactly that
    // name exists; save dialogs only.
    const QString& GetDefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& ext) { FDefaultExt = ext; }
    // Full path of the chosen file, empty after a cancel.
    const QString& GetFileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }

    // Shows the dialog through the application's provider; true when a file
    // was chosen.
    bool Execute(QWidget* parent);

private:
    QString WithDefaultExt(const QString& path) const;

    TFileDialogKind FKind;
    QString FTitle;
    QString FFilter;
    QString FDefaultExt;
    QString FFileName;
    QString FInitialDir;
};

} // namespace dodediz
