#include "ui/TForm1.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TFileDialog.h"
#include "base/EDodedizError.h"
#include "generate/TGenerationRun.h"
#include "job/AmountText.h"
#include "job/ProductSheet.h"
#include "job/TProduct.h"
#include "job/TProject.h"
#include "platform/IBatchStarter.h"
#include "ui/TAccessibleControl.h"
#include "ui/TEdit.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"
#include "ui/TRunWatcher.h"
#include "ui/TSingleLineValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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

TApplication& App()
{
    return *TApplication::Instance();
}

// Where a control lies: on the window itself or in one of its group boxes,
// whose positions count from the group box's client area.
enum class TParent { Window, GroupBox1, GroupBox2 };

// One control of the window: the field that holds it (its type says what
// kind of control it is), its name, parent, place and size (a label's size
// follows its caption) and caption or first text.
struct TControlEntry {
    std::variant<QLabel * TForm1::*, QGroupBox * TForm1::*, QCheckBox * TForm1::*, QComboBox * TForm1::*,
        TEdit * TForm1::*, TListBox * TForm1::*, QPushButton * TForm1::*>
        Field;
    const char* Name;
    TParent Parent;
    QRect Geometry;
    const char* Text;
};

// In the order they are made: the two hidden labels before the group box
// that covers them, the URL fields after it so that they lie over it.
const TControlEntry Controls[] = {
    { &TForm1::LabelPayPalUsername1, "LabelPayPalUsername1", TParent::Window, { 24, 180, 0, 0 }, "PayPal Username" },
    { &TForm1::LabelCertId1, "LabelCertId1", TParent::Window, { 24, 211, 0, 0 }, "cert_id" },
    { &TForm1::GroupBox1, "GroupBox1", TParent::Window, { 8, 8, 536, 232 }, "PayPal Settings" },
    { &TForm1::LabelPayPalUsername, "LabelPayPalUsername", TParent::GroupBox1, { 11, 12, 0, 0 }, "PayPal Username" },
    { &TForm1::LabelCertId, "LabelCertId", TParent::GroupBox1, { 11, 43, 0, 0 }, "cert_id" },
    { &TForm1::LabelCurrency, "LabelCurrency", TParent::GroupBox1, { 10, 127, 0, 0 }, "Currency" },
    { &TForm1::LabelLocation, "LabelLocation", TParent::GroupBox1, { 11, 75, 0, 0 }, "Location" },
    { &TForm1::LabelReturn, "LabelReturn", TParent::GroupBox1, { 11, 160, 0, 0 }, "Return Url" },
    { &TForm1::LabelCancel, "LabelCancel", TParent::GroupBox1, { 11, 187, 0, 0 }, "Cancel Url" },
    { &TForm1::LabelExample, "LabelExample", TParent::GroupBox1, { 167, 71, 0, 0 },
        "Examples : For Italy : IT, For USA : US" },
    { &TForm1::CheckBoxShipping, "CheckBoxShipping", TParent::GroupBox1, { 118, 96, 67, 19 }, "Shipping" },
    { &TForm1::ComboBoxCurrency, "ComboBoxCurrency", TParent::GroupBox1, { 118, 120, 100, 21 }, "" },
    { &TForm1::Editcertid, "Editcertid", TParent::GroupBox1, { 118, 34, 176, 23 }, "" },
    { &TForm1::EditPayPalUsername, "EditPayPalUsername", TParent::GroupBox1, { 118, 3, 176, 23 }, "" },
    { &TForm1::Editlocation, "Editlocation", TParent::GroupBox1, { 118, 64, 32, 23 }, "" },
    { &TForm1::GroupBox2, "GroupBox2", TParent::Window, { 8, 248, 536, 209 }, "Product Settings" },
    { &TForm1::LabelProductName, "LabelProductName", TParent::GroupBox2, { 326, 30, 0, 0 }, "Product Name" },
    { &TForm1::LabelProductId, "LabelProductId", TParent::GroupBox2, { 326, 64, 0, 0 }, "Product Id" },
    { &TForm1::LabelProductAmount, "LabelProductAmount", TParent::GroupBox2, { 326, 104, 0, 0 }, "Product Amount" },
    { &TForm1::Label1, "Label1", TParent::GroupBox2, { 14, 2, 0, 0 }, "Product List :" },
    { &TForm1::ListBoxProducts, "ListBoxProducts", TParent::GroupBox2, { 10, 16, 295, 136 }, "" },
    { &TForm1::ButtonAddProduct, "ButtonAddProduct", TParent::GroupBox2, { 10, 160, 91, 25 }, "Add Product" },
    { &TForm1::ButtonEditProduct, "ButtonEditProduct", TParent::GroupBox2, { 110, 160, 91, 25 }, "Modify Product" },
    { &TForm1::ButtonDeleteProduct, "ButtonDeleteProduct", TParent::GroupBox2, { 214, 160, 91, 25 }, "Delete Product" },
    { &TForm1::EditProductName, "EditProductName", TParent::GroupBox2, { 414, 21, 112, 23 }, "" },
    { &TForm1::EditProductId, "EditProductId", TParent::GroupBox2, { 414, 56, 112, 23 }, "" },
    { &TForm1::EditProductAmount, "EditProductAmount", TParent::GroupBox2, { 414, 95, 112, 23 }, "0" },
    { &TForm1::EditReturnUrl, "EditReturnUrl", TParent::Window, { 128, 171, 405, 23 }, "" },
    { &TForm1::EditCancelUrl, "EditCancelUrl", TParent::Window, { 128, 202, 405, 23 }, "" },
    { &TForm1::ButtonGenerateBuyNowButtons, "ButtonGenerateBuyNowButtons", TParent::Window, { 8, 472, 184, 25 },
        "Generate Buy Now Buttons" },
    { &TForm1::ButtonAbout, "ButtonAbout", TParent::Window, { 469, 472, 75, 25 }, "About" },
    { &TForm1::ButtonLoadJob, "ButtonLoadJob", TParent::Window, { 232, 472, 75, 25 }, "Load Job" },
    { &TForm1::ButtonSaveJob, "ButtonSaveJob", TParent::Window, { 360, 472, 75, 25 }, "Save Job" },
};

// What sets each kind of control apart once it is made and placed.
void SetUp(QLabel* label, const QString& caption)
{
    label->setText(caption);
    label->adjustSize();
}

void SetUp(QGroupBox* box, const QString& caption)
{
    box->setTitle(caption);
    box->setAutoFillBackground(true);
}

void SetUp(QCheckBox* box, const QString& caption)
{
    box->setText(caption);
}

void SetUp(QComboBox* box, const QString&)
{
    // A drop-down list without free text, its first entry chosen.
    box->setEditable(false);
    for (std::string_view currency : JobCurrencies)
        box->addItem(QString::fromLatin1(currency.data(), static_cast<qsizetype>(currency.size())));
    box->setCurrentIndex(0);
}

void SetUp(TEdit* edit, const QString& text)
{
    // No length limit; never a line break.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setValidator(new TSingleLineValidator(edit));
    edit->setText(text);
}

void SetUp(TListBox*, const QString&)
{
}

void SetUp(QPushButton* button, const QString& caption)
{
    button->setText(caption);
    // Return presses a focused button, as Space does. Outside a dialog this
    // changes nothing else: no button becomes the default one.
    button->setAutoDefault(true);
}

} // namespace

QPoint TForm1::GroupClientOrigin()
{
    return QPoint(2, 16);
}

QFont TForm1::FormFont(const TFormScale& scale)
{
    QFont font = QApplication::font();
    font.setPointSizeF(TFormScale::LayoutPointSize * scale.Factor());
    // The windows are laid out in fixed pixels for a narrow dialog font. A
    // wider desktop font is narrowed just enough that the tightest captions
    // keep their room: the amount label before its field, and the longest
    // lines of the About notice inside the memo.
    struct TRoom {
        QString Text;
        int Width;
    };
    const TRoom rooms[] = {
        { QStringLiteral("Product Amount"), 84 },
        { QStringLiteral("Extenive documentation about this software will "), 262 },
        { TForm2::ContactLine(), 262 },
    };
    int stretch = 100;
    const QFontMetrics metrics(font);
    for (const TRoom& room : rooms) {
        const int needed = metrics.horizontalAdvance(room.Text);
        const int width = scale.Scaled(room.Width);
        if (needed > width)
            stretch = std::min(stretch, width * 100 / needed);
    }
    if (stretch < 100)
        font.setStretch(std::max(stretch, 75));
    return font;
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , FScale(TFormScale::FromDesktop())
{
    TAccessibleControl::ShowAsFrame(this);
    InitDodedizResources();

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Dodediz GUI"));
    FWatcher = new TRunWatcher([this] { RunEvent([](TGenerationRun& run) { run.Advance(); }, false); }, this);
    // The program ending stops the wait: the pages are still processed.
    connect(&App(), &TApplication::Terminating, this,
        [this] { RunEvent([](TGenerationRun& run) { run.StopWaiting(); }, true); });
    FProgressTimer = new QTimer(this);
    FProgressTimer->setSingleShot(true);
    connect(FProgressTimer, &QTimer::timeout, this, &TForm1::UpdateProgressCaption);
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

    CreateControls();
    BindHandlers();
    FormCreate(this);
}

TForm1::~TForm1()
{
    // A batch still running is left to finish on its own.
    FWatcher->Stop();
    FRun.reset();
}

void TForm1::CreateControls()
{
    for (const TControlEntry& entry : Controls) {
        QWidget* parent = this;
        QPoint origin;
        if (entry.Parent != TParent::Window) {
            parent = entry.Parent == TParent::GroupBox1 ? GroupBox1 : GroupBox2;
            origin = GroupClientOrigin();
        }
        std::visit(
            [&](auto field) {
                using TControl = std::remove_pointer_t<std::remove_reference_t<decltype(this->*field)>>;
                auto* control = new TControl(parent);
                if constexpr (std::is_same_v<TControl, QLabel>) {
                    // The group box covers them: a reader must not read them
                    // out on the rows of the URL fields.
                    if (field == &TForm1::LabelPayPalUsername1 || field == &TForm1::LabelCertId1)
                        TAccessibleControl::HideFromReaders(control);
                }
                control->setObjectName(QString::fromLatin1(entry.Name));
                control->setGeometry(FScale.Scaled(entry.Geometry.translated(origin)));
                SetUp(control, QString::fromLatin1(entry.Text));
                this->*field = control;
            },
            entry.Field);
    }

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
        EditProductAmount, EditReturnUrl, EditCancelUrl, ButtonGenerateBuyNowButtons, ButtonAbout, ButtonLoadJob,
        ButtonSaveJob };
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
    for (const auto& [label, field] : buddies)
        label->setBuddy(field);
    // The URL fields lie on the window, over the group box that holds their
    // labels; a list and a drop-down list are named by Qt from their lines
    // only.
    EditReturnUrl->setAccessibleName(LabelReturn->text());
    EditCancelUrl->setAccessibleName(LabelCancel->text());
    ListBoxProducts->setAccessibleName(QStringLiteral("Product List"));
    ComboBoxCurrency->setAccessibleName(LabelCurrency->text());
    Editlocation->setAccessibleDescription(LabelExample->text());
}

void TForm1::Bind(QObject* sender, void (TForm1::*handler)(QObject*))
{
    auto run = [this, sender, handler] {
        App().RunHandler([this, sender, handler] { (this->*handler)(sender); });
        ReportRunEnd();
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
    Bind(ButtonAbout, &TForm1::ButtonAboutClick);
}

void TForm1::FormCreate(QObject*)
{
    FSeparator = std::make_unique<TDecimalSeparator>('.');
    FJob = std::make_unique<TProject>();
    NoteSavedSettings();
}

void TForm1::showEvent(QShowEvent* event)
{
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

void TForm1::FormCloseQuery(QObject*, bool& canClose)
{
    const int answer
        = App().MessageBox(QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?"),
            QStringLiteral("Exit"), mb::YesNo | mb::IconQuestion);
    canClose = answer == id::Yes;
}

TJobSettings TForm1::ReadSettings() const
{
    TJobSettings settings;
    settings.PayPalUsername = EditPayPalUsername->Value();
    settings.CertId = Editcertid->Value();
    settings.Location = Editlocation->Value();
    settings.Shipping = CheckBoxShipping->isChecked();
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
    ComboBoxCurrency->setCurrentIndex(selected);
    EditReturnUrl->SetValue(settings.ReturnUrl);
    EditCancelUrl->SetValue(settings.CancelUrl);
}

void TForm1::ClearListItems()
{
    ListBoxProducts->ClearLines();
}

void TForm1::AddListItem(const std::string& text)
{
    ListBoxProducts->addItem(ShownValue(text, MaxListLineLength));
}

void TForm1::SetListItem(int index, const std::string& text)
{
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
    const TProduct& product = FJob->GetProduct(index);
    EditProductName->SetValue(product.GetName());
    EditProductId->SetValue(product.GetId());
    EditProductAmount->SetValue(AmountToText(product.GetAmount()));
}

void TForm1::ButtonAddProductClick(QObject*)
{
    if (RefuseWhileGenerating())
        return;
    if (EditProductName->text().isEmpty() || EditProductId->text().isEmpty()) {
        App().ShowMessage(QStringLiteral("Fill the Product Name and Id attributes"));
        return;
    }
    const double amount = TextToAmount(EditProductAmount->Value());
    auto product = std::make_unique<TProduct>(EditProductName->Value(), EditProductId->Value(), amount);
    const std::string name = product->GetName();
    FJob->AddProduct(std::move(product));
    AddListItem(name);
}

void TForm1::ButtonEditProductClick(QObject*)
{
    if (RefuseWhileGenerating())
        return;
    const int index = SelectedProductIndex();
    if (index < 0)
        return;
    TProduct& product = FJob->GetProduct(index);
    product.SetName(EditProductName->Value());
    product.SetId(EditProductId->Value());
    product.SetAmount(TextToAmount(EditProductAmount->Value()));
    SetListItem(index, product.GetName());
}

void TForm1::ButtonDeleteProductClick(QObject* sender)
{
    if (RefuseWhileGenerating())
        return;
    const int index = SelectedProductIndex();
    if (index < 0)
        return;
    // Taken out of the job and destroyed at the end of this statement.
    FJob->RemoveProduct(&FJob->GetProduct(index));
    DeleteListItem(index);
    if (ListBoxProducts->count() > 0) {
        ListBoxProducts->SetItemIndex(0);
        ListBoxProductsClick(sender);
    } else {
        EditProductName->setText(QString());
        EditProductId->setText(QString());
        EditProductAmount->setText(QStringLiteral("0"));
    }
}

int TForm1::SelectedProductIndex()
{
    const int index = ListBoxProducts->GetItemIndex();
    if (index < 0)
        App().ShowMessage(QStringLiteral("Please select a product from the list"));
    return index;
}

bool TForm1::RefuseWhileGenerating()
{
    if (!FRun)
        return false;
    App().ShowMessage(QStringLiteral("Please wait until the Buy Now Buttons are generated"));
    return true;
}

void TForm1::ButtonSaveJobClick(QObject*)
{
    RunJobFileCommand(*SaveDialog, "Please write a filename", [this](const std::string& fileName) {
        if (FJob->SaveToFile(fileName, *this))
            NoteSavedSettings();
    });
}

void TForm1::ButtonLoadJobClick(QObject*)
{
    RunJobFileCommand(*OpenDialog, "Please load a project (vjb)", [this](const std::string& fileName) {
        FJob->LoadFromFile(fileName, *this);
        NoteSavedSettings();
    });
}

void TForm1::RunJobFileCommand(
    TFileDialog& dialog, const char* noFileMessage, const std::function<void(const std::string&)>& command)
{
    if (RefuseWhileGenerating())
        return;
    dialog.Execute(this);
    const QString fileName = dialog.GetFileName();
    if (fileName.isEmpty()) {
        App().ShowMessage(QString::fromLatin1(noFileMessage));
        return;
    }
    command(QFile::encodeName(fileName).toStdString());
}

void TForm1::LoadJob(const std::string& fileName)
{
    if (RefuseWhileGenerating())
        return;
    FJob->LoadFromFile(fileName, *this);
    NoteSavedSettings();
}

void TForm1::NoteSavedSettings()
{
    FShownAtSave = ReadSettings();
    FJobAtSave = FJob->GetSettings();
}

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
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return QString();
    return data->urls().front().toLocalFile();
}

bool IsSpreadsheet(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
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
    if (!TakesDroppedFile(fileName))
        return;
    event->acceptProposedAction();
    App().RunHandler([&] { FileDropped(QFile::encodeName(fileName).toStdString()); });
}

void TForm1::FileDropped(const std::string& fileName)
{
    if (!IsSpreadsheet(QFile::decodeName(fileName.c_str()))) {
        LoadJob(fileName);
        return;
    }
    if (RefuseWhileGenerating())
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
        const int position = FJob->AddProduct(std::move(product));
        AddListItem(FJob->GetProduct(position).GetName());
    }
}

void TForm1::ButtonGenerateBuyNowButtonsClick(QObject*)
{
    if (RefuseWhileGenerating())
        return;
    if (!FStarter)
        throw std::logic_error("no batch starter was handed to the window");
    FRun = std::make_unique<TGenerationRun>(*FJob, *this, *FStarter);
    if (SettingsChangedSinceSave())
        FRun->AddFinalNote(UnsavedSettingsLine);
    DriveRun([](TGenerationRun& run) { run.Start(); });
}

void TForm1::RunEvent(const std::function<void(TGenerationRun&)>& step, bool finishNow)
{
    // Nothing to do before the run has started or while it shows its boxes.
    if (!FRun || FRun->IsDone())
        return;
    App().RunHandler([&] { DriveRun(step, finishNow); });
    ReportRunEnd();
}

void TForm1::DriveRun(const std::function<void(TGenerationRun&)>& step, bool finishNow)
{
    auto end = qScopeGuard([this] { EndRun(); });
    step(*FRun);
    if (FRun->IsWaiting()) {
        // The busy cursor tells the batch is running; the window still
        // answers.
        if (!FBusyCursor) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            FBusyCursor = true;
        }
        FWatcher->Watch(FRun->Wait());
        end.dismiss();
        return;
    }
    FWatcher->Stop();
    if (FRun->IsBatchEnded()) {
        // A box the user has open comes first: the final box follows it
        // rather than opening over it.
        if (!finishNow && QApplication::activeModalWidget()) {
            constexpr int RetryMs = 100;
            FWatcher->WakeAfter(RetryMs);
            end.dismiss();
            return;
        }
        FRun->Finish();
    }
}

void TForm1::EndRun()
{
    FWatcher->Stop();
    FRun.reset();
    EndBusyCursor();
    FRunEnded = true;
}

void TForm1::ReportRunEnd()
{
    if (FRunEnded) {
        FRunEnded = false;
        Q_EMIT GenerationEnded();
    }
}

void TForm1::EndBusyCursor()
{
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
}

void TForm1::SetBatchStarter(std::unique_ptr<IBatchStarter> starter)
{
    FStarter = std::move(starter);
}

int TForm1::ListItemCount() const
{
    return ListBoxProducts->count();
}

void TForm1::ShowMessage(const std::string& text)
{
    // Once the user has closed the program, a run that finishes its pages
    // has nobody left to tell.
    EndBusyCursor();
    if (!Terminated())
        App().ShowMessage(ToQt(text));
}

void TForm1::BeginProgress(int total)
{
    FProgressTotal = total;
    FProgressDone = 0;
    FProgressShown = -1;
    FCaption = windowTitle();
    FProgressTimer->start(500);
}

void TForm1::ShowProgress(int done)
{
    // Only noted here: the timer shows it at most every 250 ms, so a batch
    // of many short lines costs no more than one of a few long ones, and
    // the window is not woken while the count stands still.
    FProgressDone = done;
    if (FProgressShown >= 0 && done != FProgressShown && !FProgressTimer->isActive())
        FProgressTimer->start(250);
}

void TForm1::EndProgress()
{
    if (!FProgressTimer->isActive() && FCaption.isEmpty())
        return;
    FProgressTimer->stop();
    if (!FCaption.isEmpty())
        setWindowTitle(FCaption);
    FCaption.clear();
}

void TForm1::UpdateProgressCaption()
{
    FProgressShown = FProgressDone;
    const QString caption = ProgressCaption(FCaption, FProgressDone, FProgressTotal);
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

QString TForm1::ProgressCaption(const QString& caption, int done, int total)
{
    auto grouped = [](int number) {
        QString digits = QString::number(number);
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char(','));
        return digits;
    };
    return caption + QStringLiteral(" - ") + grouped(done) + QStringLiteral(" of ") + grouped(total)
        + (total == 1 ? QStringLiteral(" page") : QStringLiteral(" pages"));
}

bool TForm1::Terminated() const
{
    return App().GetTerminated();
}

void TForm1::ButtonAboutClick(QObject*)
{
    if (FAbout)
        FAbout->ShowModal();
}

} // namespace dodediz
