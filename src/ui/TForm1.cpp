/*
 * Drives the main window, where the user edits a job's settings and products, loads and saves it,
 * and starts the generation of buttons or payment links. Clicks go through Bind to a handler,
 * which first asks RefuseWhileBusy when it would change or use the job. The job in FJob holds the
 * products, and the list box shows one line for each in the same order, so a line's index is also
 * the product's index. Settings live in the controls, and two snapshots taken at load and save
 * tell whether they have changed since. Long work is left to the run driver and the link driver,
 * which report back through their Ended signals.
 */
#include "ui/TForm1.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TFileDialog.h"
#include "base/EDodedizError.h"
#include "catalogue/IButtonForms.h"
#include "generate/PaymentCommandLine.h"
#include "generate/TGenerationRun.h"
#include "job/AmountText.h"
#include "job/PaymentLinksFile.h"
#include "job/ProductSheet.h"
#include "job/TProduct.h"
#include "job/TProject.h"
#include "job/WorkbookFile.h"
#include "platform/FileAccess.h"
#include "platform/IBatchStarter.h"
#include "ui/TAccessibleControl.h"
#include "ui/TEdit.h"
#include "ui/TForm1Layout.h"
#include "ui/TForm2.h"
#include "ui/TLinkSyncDriver.h"
#include "ui/TListBox.h"
#include "ui/TRunDriver.h"
#include "ui/TSingleLineValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

// Resources of a static library must be registered by name, from the global
// namespace.
static void InitDodedizResources()
{
    Q_INIT_RESOURCE(dodediz);
}

namespace dodediz {

namespace {

QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The instance is dereferenced unchecked, so the TApplication must exist before a window handles
// anything.
TApplication& App()
{
    return *TApplication::Instance();
}

} // namespace

QPoint TForm1::GroupClientOrigin()
{
    return Form1GroupClientOrigin();
}

QFont TForm1::FormFont(const TFormScale& scale)
{
    return Form1Font(scale);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , FScale(TFormScale::FromDesktop())
{
    // Comes before the name and title are set, since Qt may ask for the window's accessible side
    // when the title changes, and the mark is read just then.
    TAccessibleControl::ShowAsFrame(this);
    InitDodedizResources();

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Dodediz GUI"));
    // The lambda reads the list when it is called, not now: the controls are not made until
    // CreateControls below.
    FRunDriver = new TRunDriver(this, [this] { return ListBoxProducts->count(); });
    connect(FRunDriver, &TRunDriver::Ended, this, &TForm1::GenerationEnded);
    FLinkDriver = new TLinkSyncDriver(this);
    connect(FLinkDriver, &TLinkSyncDriver::Ended, this, &TForm1::LinksEnded);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(FScale.Scaled(QSize(556, 512)));
    // Every size the icon is drawn at, so a dock or a task switcher never
    // blows up the small one.
    QIcon icon;
    for (const char* size : { "32", "48", "64", "128", "256" })
        icon.addFile(QStringLiteral(":/dodediz/icon%1.png").arg(QLatin1String(size)));
    setWindowIcon(icon);
    setFont(FormFont(FScale));
    setAcceptDrops(true);

    // The order is fixed: BindHandlers connects controls that must already exist, and FormCreate
    // reads their values for the first snapshot.
    CreateControls();
    BindHandlers();
    FormCreate(this);
}

// The body of a destructor runs before the members are destroyed, so both drivers are gone while
// FJob, FForms and FStarter, which they were given, still exist.
TForm1::~TForm1()
{
    // A batch still running is left to finish on its own; the run goes
    // before the job it reads. A sync reads its own copy of the job.
    delete FRunDriver;
    delete FLinkDriver;
}

void TForm1::CreateControls()
{
    MakeForm1Controls(*this, FScale);

    OpenDialog = new TFileDialog(TFileDialogKind::Open, this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->SetTitle(QStringLiteral("Open existing file"));
    OpenDialog->SetFilter(QStringLiteral("*.vjb|*.vjb"));
    SaveDialog = new TFileDialog(TFileDialogKind::Save, this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->SetTitle(QStringLiteral("Save file as"));
    SaveDialog->SetFilter(QStringLiteral("*.vjb|*.vjb"));
    SaveDialog->SetDefaultExt(QStringLiteral(".vjb"));

    NameControlsForReaders();

    // Group by group, as the user reads the window.
    const QWidget* order[] = { CheckBoxShipping, ComboBoxCurrency, Editcertid, EditPayPalUsername, Editlocation,
        ListBoxProducts, ButtonAddProduct, ButtonEditProduct, ButtonDeleteProduct, EditProductName, EditProductId,
        EditProductAmount, ButtonPaymentLinks, EditReturnUrl, EditCancelUrl, ButtonGenerateBuyNowButtons, ButtonAbout,
        ButtonLoadJob, ButtonSaveJob };
    // Each step links one control to the next, so 19 controls take 18 calls; the bound i + 1 keeps
    // the last step inside the array. A new control must be put at its place in the array, or Tab
    // reaches it out of turn.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
    CheckBoxShipping->setFocus();
}

void TForm1::NameControlsForReaders()
{
    // A label names the field beside it when both lie in the same group box.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        { LabelPayPalUsername, EditPayPalUsername },
        { LabelCertId, Editcertid },
        { LabelLocation, Editlocation },
        { LabelCurrency, ComboBoxCurrency },
        { LabelProductName, EditProductName },
        { LabelProductId, EditProductId },
        { LabelProductAmount, EditProductAmount },
        { Label1, ListBoxProducts },
    };
    // Being a buddy gives the field its label as accessible name, and a mnemonic in the label
    // would move the focus there.
    for (const auto& [label, field] : buddies)
        label->setBuddy(field);
    // The URL fields lie on the window, over the group box that holds their
    // labels; a list and a drop-down list are named by Qt from their lines
    // only.
    EditReturnUrl->setAccessibleName(LabelReturn->text());
    EditCancelUrl->setAccessibleName(LabelCancel->text());
    ListBoxProducts->setAccessibleName(QStringLiteral("Product List"));
    ButtonPaymentLinks->setAccessibleName(ButtonPaymentLinks->text());
    ButtonPaymentLinks->setAccessibleDescription(
        QStringLiteral("Make a PayPal Payment Link for every product; its menu changes or forgets the REST app"));
    ComboBoxCurrency->setAccessibleName(LabelCurrency->text());
    Editlocation->setAccessibleDescription(LabelExample->text());
}

// Connects a control's click to a handler run under RunHandler. The type of the sender picks the
// signal: Click for a TListBox, clicked for a QPushButton. A sender of another type is left
// unconnected without a word, so a new kind of control needs its own branch.
void TForm1::Bind(QObject* sender, void (TForm1::*handler)(QObject*))
{
    auto run = [this, sender, handler] {
        App().RunHandler([this, sender, handler] { (this->*handler)(sender); });
        // Asked after the handler has come back, outside its wrapper, and after each bound click,
        // not just the one that starts a run.
        FRunDriver->ReportEnd();
    };
    if (auto* list = qobject_cast<TListBox*>(sender))
        connect(list, &TListBox::Click, this, run);
    else if (auto* button = qobject_cast<QPushButton*>(sender))
        connect(button, &QPushButton::clicked, this, run);
}

void TForm1::BindHandlers()
{
    Bind(ListBoxProducts, &TForm1::ListBoxProductsClick);
    Bind(ButtonAddProduct, &TForm1::ButtonAddProductClick);
    Bind(ButtonEditProduct, &TForm1::ButtonEditProductClick);
    Bind(ButtonDeleteProduct, &TForm1::ButtonDeleteProductClick);
    Bind(ButtonLoadJob, &TForm1::ButtonLoadJobClick);
    Bind(ButtonSaveJob, &TForm1::ButtonSaveJobClick);
    Bind(ButtonGenerateBuyNowButtons, &TForm1::ButtonGenerateBuyNowButtonsClick);
    Bind(ButtonPaymentLinks, &TForm1::ButtonPaymentLinksClick);
    // Right click or the Menu key.
    ListBoxProducts->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes relative to the list's viewport, while a popup needs screen coordinates;
    // mapping from the list itself would be off by its frame.
    connect(ListBoxProducts, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        App().RunHandler([&] { ShowProductMenu(ListBoxProducts->viewport()->mapToGlobal(at)); });
    });
    ButtonPaymentLinks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ButtonPaymentLinks, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { App().RunHandler([&] { ShowLinksMenu(ButtonPaymentLinks->mapToGlobal(at)); }); });
    Bind(ButtonAbout, &TForm1::ButtonAboutClick);
}

void TForm1::FormCreate(QObject*)
{
    FSeparator = std::make_unique<TDecimalSeparator>('.');
    // The empty job must exist before the snapshot, which reads its settings. From here
    // SettingsChangedSinceSave answers false until something is altered.
    FJob = std::make_unique<TProject>();
    NoteSavedSettings();
}

void TForm1::showEvent(QShowEvent* event)
{
    // Centres the window on its first showing only, so a window hidden and shown again stays where
    // the user put it. The frame is centred, title bar included, within the area that panels leave
    // free. A frame of 560 by 540 in a free area of 1920 by 1040 from the origin goes to 680, 250.
    if (!FPlaced) {
        FPlaced = true;
        if (const QScreen* desktop = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Both flags start false, so if the question ends in an exception the window stays open:
    // `answered` is set as the very last step, and the event is accepted just when it is set and
    // the answer was yes.
    bool canClose = false;
    bool answered = false;
    App().RunHandler([&] {
        bool allowed = true;
        FormCloseQuery(this, allowed);
        canClose = allowed;
        answered = true;
    });
    if (answered && canClose) {
        event->accept();
        // Closing the main window ends the program.
        App().Terminate();
    } else {
        event->ignore();
    }
}

// Asks at every close, whether or not anything has changed. Any answer but Yes, closing the box
// included, keeps the program open and leaves a sync alone.
void TForm1::FormCloseQuery(QObject*, bool& canClose)
{
    const int answer
        = App().MessageBox(QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?"),
            QStringLiteral("Exit"), mb::YesNo | mb::IconQuestion);
    canClose = answer == id::Yes;
    // The calls under way are cut off: their request ids make sending them
    // again later safe, and the links file is written whole first.
    if (canClose && FLinkDriver->IsRunning())
        FLinkDriver->Abort(std::chrono::milliseconds(1800));
}

// Takes the settings from the controls as they stand, saved or not. Value() is used in place of
// text(), because a field showing a cut text still gives its whole value that way.
TJobSettings TForm1::ReadSettings() const
{
    TJobSettings settings;
    settings.PayPalUsername = EditPayPalUsername->Value();
    settings.CertId = Editcertid->Value();
    settings.Location = Editlocation->Value();
    settings.Shipping = CheckBoxShipping->isChecked();
    // No chosen entry is an index of -1 and is read as an empty currency.
    settings.Currency = ComboBoxCurrency->currentIndex() < 0 ? std::string() : ToStd(ComboBoxCurrency->currentText());
    settings.ReturnUrl = EditReturnUrl->Value();
    settings.CancelUrl = EditCancelUrl->Value();
    return settings;
}

void TForm1::ShowSettings(const TJobSettings& settings)
{
    EditPayPalUsername->SetValue(settings.PayPalUsername);
    Editcertid->SetValue(settings.CertId);
    Editlocation->SetValue(settings.Location);
    CheckBoxShipping->setChecked(settings.Shipping);
    // The list holds the job's currencies in their order.
    const int selected = FindCurrency(settings.Currency);
    // The index found among the job's currencies is used directly for the drop-down list, so both
    // must keep the same order. An index of -1 leaves no entry chosen.
    ComboBoxCurrency->setCurrentIndex(selected);
    EditReturnUrl->SetValue(settings.ReturnUrl);
    EditCancelUrl->SetValue(settings.CancelUrl);
}

void TForm1::ClearListItems()
{
    ListBoxProducts->ClearLines();
}

// The line may be cut to MaxListLineLength for display; the full name stays in the job, so never
// read a name back from the list.
void TForm1::AddListItem(const std::string& text)
{
    ListBoxProducts->addItem(ShownValue(text, MaxListLineLength));
}

void TForm1::SetListItem(int index, const std::string& text)
{
    // Valid indexes run from 0 to count - 1: with three lines, 2 is accepted and 3 throws before
    // the list is touched.
    if (index < 0 || index >= ListBoxProducts->count())
        throw EDodedizError::Format("List index (%d) out of bounds", index);
    ListBoxProducts->item(index)->setText(ShownValue(text, MaxListLineLength));
}

void TForm1::DeleteListItem(int index)
{
    if (index < 0 || index >= ListBoxProducts->count())
        throw EDodedizError::Format("List index (%d) out of bounds", index);
    ListBoxProducts->DeleteLine(index);
}

void TForm1::ListBoxProductsClick(QObject*)
{
    if (ListBoxProducts->count() == 0)
        return;
    const int index = ListBoxProducts->GetItemIndex();
    // A list with lines but none selected (a click beside the lines) has
    // nothing to show.
    if (index < 0)
        return;
    // Relies on the list and the job having the same order. The fields get copies, so typing in
    // them changes nothing in the job until Edit is clicked.
    const TProduct& product = FJob->GetProduct(index);
    EditProductName->SetValue(product.GetName());
    EditProductId->SetValue(product.GetId());
    EditProductAmount->SetValue(AmountToText(product.GetAmount()));
}

void TForm1::ButtonAddProductClick(QObject*)
{
    if (RefuseWhileBusy())
        return;
    if (EditProductName->text().isEmpty() || EditProductId->text().isEmpty()) {
        App().ShowMessage(QStringLiteral("Fill the Product Name and Id attributes"));
        return;
    }
    // The amount is converted before the job is touched: if the text is refused with an exception,
    // neither the job nor the list gains an entry.
    const double amount = TextToAmount(EditProductAmount->Value());
    auto product = std::make_unique<TProduct>(EditProductName->Value(), EditProductId->Value(), amount);
    // The name is copied before the move, since `product` is null afterwards.
    const std::string name = product->GetName();
    FJob->AddProduct(std::move(product));
    AddListItem(name);
}

void TForm1::ButtonEditProductClick(QObject*)
{
    if (RefuseWhileBusy())
        return;
    const int index = SelectedProductIndex();
    if (index < 0)
        return;
    // A reference to the job's own product, so the setters change it in place and its position
    // stays the same. The line is then written again from the product.
    TProduct& product = FJob->GetProduct(index);
    product.SetName(EditProductName->Value());
    product.SetId(EditProductId->Value());
    product.SetAmount(TextToAmount(EditProductAmount->Value()));
    SetListItem(index, product.GetName());
}

void TForm1::ButtonDeleteProductClick(QObject* sender)
{
    if (RefuseWhileBusy())
        return;
    const int index = SelectedProductIndex();
    if (index < 0)
        return;
    // Taken out of the job and destroyed at the end of this statement.
    FJob->RemoveProduct(&FJob->GetProduct(index));
    // The job and the list each lose the same index, which keeps them in step. Deleting the second
    // of A, B, C leaves A, C in both, and A is then selected.
    DeleteListItem(index);
    if (ListBoxProducts->count() > 0) {
        ListBoxProducts->SetItemIndex(0);
        // Called directly to fill the fields with the first product, so they don't go on showing
        // the deleted one.
        ListBoxProductsClick(sender);
    } else {
        EditProductName->setText(QString());
        EditProductId->setText(QString());
        EditProductAmount->setText(QStringLiteral("0"));
    }
}

// Returns the selected index, or a negative number once the user has been told to choose; the
// caller then just stops, with no message of its own.
int TForm1::SelectedProductIndex()
{
    const int index = ListBoxProducts->GetItemIndex();
    if (index < 0)
        App().ShowMessage(QStringLiteral("Please select a product from the list"));
    return index;
}

// True means the user has been told to wait and the caller must return at once. Ask it before the
// job is changed: a run under way reads the same job. The generation is tested first, so one
// message at most is shown.
bool TForm1::RefuseWhileBusy()
{
    if (FRunDriver->IsRunning()) {
        App().ShowMessage(QStringLiteral("Please wait until the Buy Now Buttons are generated"));
        return true;
    }
    if (FLinkDriver->IsRunning()) {
        App().ShowMessage(QStringLiteral("Please wait until the Payment Links are made"));
        return true;
    }
    return false;
}

void TForm1::ButtonSaveJobClick(QObject*)
{
    RunJobFileCommand(*SaveDialog, "Please write a filename", [this](const std::string& fileName) {
        // A save that returns false or throws leaves the snapshots and the file name as they were,
        // so the settings still count as unsaved.
        if (FJob->SaveToFile(fileName, *this)) {
            NoteSavedSettings();
            FJobFileName = fileName;
        }
    });
}

void TForm1::ButtonLoadJobClick(QObject*)
{
    RunJobFileCommand(*OpenDialog, "Please load a project (vjb)", [this](const std::string& fileName) {
        // If loading throws, the two steps below are skipped: the job keeps its former file name,
        // and settings already read into it differ from the snapshot.
        FJob->LoadFromFile(fileName, *this);
        NoteSavedSettings();
        FJobFileName = fileName;
    });
}

// The part that save and load share: refuse while busy, show the dialog, and run the command with
// the chosen name. An empty name gets the caller's message and the command is not run.
void TForm1::RunJobFileCommand(
    TFileDialog& dialog, const char* noFileMessage, const std::function<void(const std::string&)>& command)
{
    if (RefuseWhileBusy())
        return;
    dialog.Execute(this);
    const QString fileName = dialog.GetFileName();
    if (fileName.isEmpty()) {
        App().ShowMessage(QString::fromLatin1(noFileMessage));
        return;
    }
    // The name goes on as bytes in the encoding Qt uses for file names; decodeName turns it back
    // where text is needed.
    command(QFile::encodeName(fileName).toStdString());
}

void TForm1::LoadJob(const std::string& fileName)
{
    if (RefuseWhileBusy())
        return;
    FJob->LoadFromFile(fileName, *this);
    NoteSavedSettings();
    FJobFileName = fileName;
}

std::string TForm1::CatalogueTitle() const
{
    const QString name = QFileInfo(QFile::decodeName(FJobFileName.c_str())).completeBaseName();
    return name.isEmpty() ? std::string("Catalogue") : ToStd(name);
}

void TForm1::SetButtonForms(std::unique_ptr<IButtonForms> forms)
{
    // The window owns the forms, and the drivers get plain pointers. Both must be told of each
    // replacement, as the former object is destroyed here.
    FForms = std::move(forms);
    FRunDriver->SetButtonForms(FForms.get());
    FLinkDriver->SetButtonForms(FForms.get());
}

// Takes two snapshots, the controls and the job's own settings, because the two can differ. It
// belongs after a load or save that succeeded; taken earlier, it would hide changes not yet saved.
void TForm1::NoteSavedSettings()
{
    FShownAtSave = ReadSettings();
    FJobAtSave = FJob->GetSettings();
}

// Covers the settings only: a product added, edited or deleted since the save does not make this
// true.
bool TForm1::SettingsChangedSinceSave() const
{
    // Typed into the window, or read into the job by a load that failed
    // before it could show them.
    return ReadSettings() != FShownAtSave || FJob->GetSettings() != FJobAtSave;
}

namespace {

// The one local file a drag carries, or an empty name.
QString DraggedFile(const QMimeData* data)
{
    // Two files dragged together, or a web address, give an empty name, which TakesDroppedFile
    // refuses.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return QString();
    return data->urls().front().toLocalFile();
}

// A sheet by its name, or a workbook by its first bytes whatever it is
// called, as the import knows one.
bool IsSpreadsheet(const QString& fileName)
{
    for (const char* extension : { ".csv", ".xlsx", ".ods", ".xls" }) {
        if (fileName.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    // A job file is ruled out by its name before anything is read, so its content can't turn it
    // into a workbook. Just files with other names are opened, and a file that can't be read
    // counts as no spreadsheet.
    if (fileName.isEmpty() || fileName.endsWith(QStringLiteral(".vjb"), Qt::CaseInsensitive))
        return false;
    try {
        return LooksLikeWorkbook(ReadFileRange(QFile::encodeName(fileName).toStdString(), 0, WorkbookStartBytes));
    } catch (const EFileError&) {
        return false;
    }
}

} // namespace

bool TForm1::TakesDroppedFile(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".vjb"), Qt::CaseInsensitive) || IsSpreadsheet(fileName);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (TakesDroppedFile(DraggedFile(event->mimeData())))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString fileName = DraggedFile(event->mimeData());
    // The name is checked again at the drop, and the work runs under RunHandler as a click does.
    if (!TakesDroppedFile(fileName))
        return;
    event->acceptProposedAction();
    App().RunHandler([&] { FileDropped(QFile::encodeName(fileName).toStdString()); });
}

void TForm1::FileDropped(const std::string& fileName)
{
    // LoadJob asks RefuseWhileBusy itself, so asking before this branch would show the message
    // twice.
    if (!IsSpreadsheet(QFile::decodeName(fileName.c_str()))) {
        LoadJob(fileName);
        return;
    }
    if (RefuseWhileBusy())
        return;
    // The whole sheet is read first: a bad row adds nothing. A sheet that
    // cannot be imported is said plainly, with its file and line, and the
    // job and the window stay as they were.
    std::vector<std::unique_ptr<TProduct>> products;
    try {
        products = ReadProductSheetFile(fileName);
    } catch (const EDodedizError& error) {
        App().ShowMessage(ToQt(error.Message()));
        return;
    }
    for (auto& product : products) {
        // The product has been moved into the job, so its name is read back from there by the
        // position AddProduct returns.
        const int position = FJob->AddProduct(std::move(product));
        AddListItem(FJob->GetProduct(position).GetName());
    }
}

void TForm1::ButtonGenerateBuyNowButtonsClick(QObject*)
{
    if (RefuseWhileBusy())
        return;
    // Without a starter no run could begin, so this ends the click before the driver is touched.
    // SetBatchStarter must come first.
    if (!FStarter)
        throw std::logic_error("no batch starter was handed to the window");
    std::vector<std::string> notes;
    // Unsaved settings don't stop the run; they add a line to the notes handed to the driver.
    if (SettingsChangedSinceSave())
        notes.emplace_back(UnsavedSettingsLine);
    FRunDriver->Start(*FJob, *FStarter, notes, CatalogueTitle());
}

bool TForm1::IsGenerating() const
{
    return FRunDriver->IsRunning();
}

bool TForm1::IsSyncingLinks() const
{
    return FLinkDriver->IsRunning();
}

void TForm1::ButtonPaymentLinksClick(QObject*)
{
    if (RefuseWhileBusy())
        return;
    // Works as the generation does, with its own note, but needs no batch starter.
    std::vector<std::string> notes;
    if (SettingsChangedSinceSave())
        notes.emplace_back(UnsavedLinksLine);
    FLinkDriver->Start(*FJob, notes, CatalogueTitle());
}

// Gives the payment link of the selected product, or an empty text when no line is selected, there
// is no links file, it can't be read or no row matches. No message is shown, since this runs while
// a menu opens.
QString TForm1::SelectedProductLink() const
{
    const int index = ListBoxProducts->GetItemIndex();
    if (index < 0 || index >= FJob->ProductCount() || !HasPaymentLinksFile(""))
        return QString();
    std::vector<TPaymentLinkRow> rows;
    try {
        rows = ReadPaymentLinksFile("");
    } catch (const EDodedizError&) {
        return QString();
    }
    // What the product's page would sell, as the batch line writes it.
    const TProduct& product = FJob->GetProduct(index);
    const TPaymentLinkRow* link = MatchingLink(rows, ButtonValue(product.GetId()), ButtonValue(product.GetName()),
        AmountToText(product.GetAmount()), FJob->GetCurrency());
    // `link` points into `rows`, so the text is copied out before the rows are destroyed on
    // return.
    return link ? ToQt(link->PaymentLink) : QString();
}

QMenu* TForm1::ShowProductMenu(const QPoint& where)
{
    // The two menus share FMenu, so opening either destroys the one before. The returned pointer
    // is good only until the next menu is shown.
    delete FMenu;
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("ProductMenu"));
    const QString link = SelectedProductLink();
    QAction* copy = FMenu->addAction(QStringLiteral("Copy Payment Link"));
    QAction* open = FMenu->addAction(QStringLiteral("Open Payment Link"));
    copy->setEnabled(!link.isEmpty());
    open->setEnabled(!link.isEmpty());
    // Each action keeps its own copy of the link as it was when the menu opened; popup returns at
    // once, long before an entry is picked.
    connect(copy, &QAction::triggered, this, [link] { QGuiApplication::clipboard()->setText(link); });
    connect(open, &QAction::triggered, this, [link] { QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode)); });
    FMenu->popup(where);
    return FMenu;
}

QMenu* TForm1::ShowLinksMenu(const QPoint& where)
{
    delete FMenu;
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("LinksMenu"));
    QAction* change = FMenu->addAction(QStringLiteral("Change the PayPal REST app..."));
    QAction* forget = FMenu->addAction(QStringLiteral("Forget the PayPal REST app"));
    connect(change, &QAction::triggered, this, [this] {
        App().RunHandler([this] {
            // Asked when the entry is picked, not when the menu opens, because a run could begin
            // in between.
            if (!RefuseWhileBusy())
                FLinkDriver->ChangeCredentials();
        });
    });
    connect(forget, &QAction::triggered, this, [this] {
        App().RunHandler([this] {
            if (!RefuseWhileBusy())
                FLinkDriver->ForgetCredentials();
        });
    });
    FMenu->popup(where);
    return FMenu;
}

void TForm1::SetBatchStarter(std::unique_ptr<IBatchStarter> starter)
{
    FStarter = std::move(starter);
}

void TForm1::ButtonAboutClick(QObject*)
{
    // The About window isn't owned here; whoever set it must keep it alive. With none set, the
    // click does nothing.
    if (FAbout)
        FAbout->ShowModal();
}

} // namespace dodediz
