/*
 * Turns the stored settings into a request, lets the application's dialog provider answer it, and
 * makes the answer a clean absolute path. Execute needs a living TApplication. The name and folder
 * it stores seed its next run.
 */
#include "app/TFileDialog.h"

#include "app/TApplication.h"
#include "app/TDialogProvider.h"

#include <QDir>
#include <QFileInfo>

namespace dodediz {

TFileDialog::TFileDialog(TFileDialogKind kind, QObject* parent)
    : QObject(parent)
    , FKind(kind)
{
}

bool TFileDialog::Execute(QWidget* parent)
{
    TFileDialogRequest request;
    request.Kind = FKind;
    request.Title = FTitle;
    request.Filter = FFilter;
    request.Directory = FInitialDir.isEmpty() ? QDir::currentPath() : FInitialDir;
    request.FileName = QFileInfo(FFileName).fileName();

    const QString chosen = TApplication::Instance()->Dialogs().FileDialog(parent, request);
    if (chosen.isEmpty()) {
        // A cancel forgets the name but keeps FInitialDir, so the next dialog still opens in the
        // last folder.
        FFileName.clear();
        return false;
    }
    // A relative answer is taken in the folder the dialog showed, never in
    // the working directory.
    const QString path = QDir(request.Directory).absoluteFilePath(chosen);
    FFileName = WithDefaultExt(QDir::cleanPath(path));
    FInitialDir = QFileInfo(FFileName).absolutePath();
    return true;
}

QString TFileDialog::WithDefaultExt(const QString& path) const
{
    if (FDefaultExt.isEmpty() || FKind != TFileDialogKind::Save)
        return path;
    // Any dot counts as an extension: with "vjb", "shop" becomes "shop.vjb" but "shop.v2" stays.
    if (QFileInfo(path).fileName().contains(QLatin1Char('.')) || QFileInfo::exists(path))
        return path;
    const QString ext = FDefaultExt.startsWith(QLatin1Char('.')) ? FDefaultExt : QStringLiteral(".") + FDefaultExt;
    return path + ext;
}

} // namespace dodediz
