#include "ui/TForm1.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TFileDialog.h"
#include "base/EDodedizError.h"
#include "generate/TGenerationRun.h"
#include "job/AmountText.h"
#include "job/TProduct.h"
#include "job/TProject.h"
#include "platform/IShell.h"
#include "ui/TEdit.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"
#include "ui/TSingleLineValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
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

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint at)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(at);
    // Labels size themselves to their captions.
    label->adjustSize();
    return label;
}

TEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry)
{
    auto* edit = new TEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    // No length limit; never a line break.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setValidator(new TSingleLineValidator(edit));
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

// Positions inside a group box are given from its client area.
QPoint InClient(int left, int top)
{
    return TForm1::GroupClientOrigin() + QPoint(left, top);
}

QRect InClient(int left, int top, int width, int height)
{
    return QRect(InClient(left, top), QSize(width, height));
}

} // namespace

QPoint TForm1::GroupClientOrigin()
{
    return QPoint(2, 16);
}

QFont TForm1::FormFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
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
        if (needed > room.Width)
            stretch = std::min(stretch, room.Width * 100 / needed);
    }
    if (stretch < 100)
        font.setStretch(std::max(stretch, 75));
    return font;
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    InitDodedizResources();

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Dodediz GUI"));
    FWakeTimer = new QTimer(this);
    FWakeTimer->setSingleShot(true);
    FProgressTimer = new QTimer(this);
    FProgressTimer->setSingleShot(true);
    connect(FProgressTimer, &QTimer::timeout, this, &TForm1::UpdateProgressCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(556, 512);
    setWindowIcon(QIcon(QStringLiteral(":/dodediz/icon32.png")));
    setFont(FormFont());

    CreateControls();
    BindHandlers();
    FormCreate(this);
}

TForm1::~TForm1() = default;

void TForm1::CreateControls()
{
    // Created first so that the group box, created after them, covers them.
    LabelPayPalUsername1 = MakeLabel(this, "LabelPayPalUsername1", "PayPal Username", { 24, 180 });
    LabelCertId1 = MakeLabel(this, "LabelCertId1", "cert_id", { 24, 211 });

    GroupBox1 = new QGroupBox(QStringLiteral("PayPal Settings"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 536, 232);
    GroupBox1->setAutoFillBackground(true);
    LabelPayPalUsername = MakeLabel(GroupBox1, "LabelPayPalUsername", "PayPal Username", InClient(11, 12));
    LabelCertId = MakeLabel(GroupBox1, "LabelCertId", "cert_id", InClient(11, 43));
    LabelCurrency = MakeLabel(GroupBox1, "LabelCurrency", "Currency", InClient(10, 127));
    LabelLocation = MakeLabel(GroupBox1, "LabelLocation", "Location", InClient(11, 75));
    LabelReturn = MakeLabel(GroupBox1, "LabelReturn", "Return Url", InClient(11, 160));
    LabelCancel = MakeLabel(GroupBox1, "LabelCancel", "Cancel Url", InClient(11, 187));
    LabelExample = MakeLabel(GroupBox1, "LabelExample", "Examples : For Italy : IT, For USA : US", InClient(167, 71));
    CheckBoxShipping = new QCheckBox(QStringLiteral("Shipping"), GroupBox1);
    CheckBoxShipping->setObjectName(QStringLiteral("CheckBoxShipping"));
    CheckBoxShipping->setGeometry(InClient(118, 96, 67, 19));
    ComboBoxCurrency = new QComboBox(GroupBox1);
    ComboBoxCurrency->setObjectName(QStringLiteral("ComboBoxCurrency"));
    ComboBoxCurrency->setGeometry(InClient(118, 120, 100, 21));
    ComboBoxCurrency->setEditable(false);
    for (std::string_view currency : JobCurrencies)
        ComboBoxCurrency->addItem(QString::fromLatin1(currency.data(), static_cast<qsizetype>(currency.size())));
    ComboBoxCurrency->setCurrentIndex(0);
    Editcertid = MakeEdit(GroupBox1, "Editcertid", InClient(118, 34, 176, 23));
    EditPayPalUsername = MakeEdit(GroupBox1, "EditPayPalUsername", InClient(118, 3, 176, 23));
    Editlocation = MakeEdit(GroupBox1, "Editlocation", InClient(118, 64, 32, 23));

    GroupBox2 = new QGroupBox(QStringLiteral("Product Settings"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 248, 536, 209);
    GroupBox2->setAutoFillBackground(true);
    LabelProductName = MakeLabel(GroupBox2, "LabelProductName", "Product Name", InClient(326, 30));
    LabelProductId = MakeLabel(GroupBox2, "LabelProductId", "Product Id", InClient(326, 64));
    LabelProductAmount = MakeLabel(GroupBox2, "LabelProductAmount", "Product Amount", InClient(326, 104));
    Label1 = MakeLabel(GroupBox2, "Label1", "Product List :", InClient(14, 2));
    ListBoxProducts = new TListBox(GroupBox2);
    ListBoxProducts->setObjectName(QStringLiteral("ListBoxProducts"));
    ListBoxProducts->setGeometry(InClient(10, 16, 295, 136));
    ButtonAddProduct = MakeButton(GroupBox2, "ButtonAddProduct", "Add Product", InClient(10, 160, 91, 25));
    ButtonEditProduct = MakeButton(GroupBox2, "ButtonEditProduct", "Modify Product", InClient(110, 160, 91, 25));
    ButtonDeleteProduct = MakeButton(GroupBox2, "ButtonDeleteProduct", "Delete Product", InClient(214, 160, 91, 25));
    EditProductName = MakeEdit(GroupBox2, "EditProductName", InClient(414, 21, 112, 23));
    EditProductId = MakeEdit(GroupBox2, "EditProductId", InClient(414, 56, 112, 23));
    EditProductAmount = MakeEdit(GroupBox2, "EditProductAmount", InClient(414, 95, 112, 23));
    EditProductAmount->setText(QStringLiteral("0"));

    // Created after the group box so that they lie over it and stay usable.
    EditReturnUrl = MakeEdit(this, "EditReturnUrl", QRect(128, 171, 405, 23));
    EditCancelUrl = MakeEdit(this, "EditCancelUrl", QRect(128, 202, 405, 23));
    ButtonGenerateBuyNowButtons
        = MakeButton(this, "ButtonGenerateBuyNowButtons", "Generate Buy Now Buttons", QRect(8, 472, 184, 25));
    ButtonAbout = MakeButton(this, "ButtonAbout", "About", QRect(469, 472, 75, 25));
    ButtonLoadJob = MakeButton(this, "ButtonLoadJob", "Load Job", QRect(232, 472, 75, 25));
    ButtonSaveJob = MakeButton(this, "ButtonSaveJob", "Save Job", QRect(360, 472, 75, 25));

    OpenDialog = new TFileDialog(TFileDialog::TKind::Open, this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->SetTitle(QStringLiteral("Open existing file"));
    OpenDialog->SetFilter(QStringLiteral("*.vjb|*.vjb"));
    SaveDialog = new TFileDialog(TFileDialog::TKind::Save, this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->SetTitle(QStringLiteral("Save file as"));
    SaveDialog->SetFilter(QStringLiteral("*.vjb|*.vjb"));
    SaveDialog->SetDefaultExt(QStringLiteral(".vjb"));

    // Group by group, as the user reads the window.
    const QWidget* order[] = { CheckBoxShipping, ComboBoxCurrency, Editcertid, EditPayPalUsername, Editlocation,
        ListBoxProducts, ButtonAddProduct, ButtonEditProduct, ButtonDeleteProduct, EditProductName, EditProductId,
        EditProductAmount, EditReturnUrl, EditCancelUrl, ButtonGenerateBuyNowButtons, ButtonAbout, ButtonLoadJob,
        ButtonSaveJob };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
    CheckBoxShipping->setFocus();
}

void TForm1::Bind(QObject* sender, void (TForm1::*handler)(QObject*))
{
    auto run = [this, sender, handler] { App().RunHandler([this, sender, handler] { (this->*handler)(sender); }); };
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
    ListBoxProducts->clear();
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
    delete ListBoxProducts->takeItem(index);
}

void TForm1::ProcessMessages()
{
    // A save or a load calls this once per product. Handling events repaints
    // the growing list each time, which made a large load quadratic; at most
    // one pass per interval keeps the window just as responsive. The first
    // call of each save or load always handles what is waiting.
    constexpr qint64 intervalMs = 10;
    if (FLastMessages.isValid() && FLastMessages.elapsed() < intervalMs)
        return;
    App().ProcessMessages();
    FLastMessages.start();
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
    if (RefuseWhileBusy())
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
    if (RefuseWhileBusy())
        return;
    const int index = ListBoxProducts->GetItemIndex();
    if (index < 0) {
        App().ShowMessage(QStringLiteral("Please select a product from the list"));
        return;
    }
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
    const int index = ListBoxProducts->GetItemIndex();
    if (index < 0) {
        App().ShowMessage(QStringLiteral("Please select a product from the list"));
        return;
    }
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

bool TForm1::RefuseWhileBusy()
{
    switch (FBusyWith) {
    case TBusyWith::Nothing:
        return false;
    case TBusyWith::JobFile:
        App().ShowMessage(QStringLiteral("Please wait until the Job is saved or loaded"));
        return true;
    case TBusyWith::Generation:
        App().ShowMessage(QStringLiteral("Please wait until the Buy Now Buttons are generated"));
        return true;
    }
    return true;
}

void TForm1::ButtonSaveJobClick(QObject*)
{
    RunJobFileCommand(*SaveDialog, "Please write a filename",
        [this](const std::string& fileName) { FJob->SaveToFile(fileName, *this); });
}

void TForm1::ButtonLoadJobClick(QObject*)
{
    RunJobFileCommand(*OpenDialog, "Please load a project (vjb)",
        [this](const std::string& fileName) { FJob->LoadFromFile(fileName, *this); });
}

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
    const QScopedValueRollback busy(FBusyWith, TBusyWith::JobFile);
    FLastMessages.invalidate();
    command(QFile::encodeName(fileName).toStdString());
}

void TForm1::ButtonGenerateBuyNowButtonsClick(QObject*)
{
    if (RefuseWhileBusy())
        return;
    const QScopedValueRollback busy(FBusyWith, TBusyWith::Generation);
    const auto cursor = qScopeGuard([this] { EndBusyCursor(); });
    FLastMessages.invalidate();
    if (!FShell)
        throw std::logic_error("no shell was handed to the window");
    TGenerationRun(*FJob, *this, *FShell).Execute();
}

void TForm1::EndBusyCursor()
{
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
}

void TForm1::SetShell(std::unique_ptr<IShell> shell)
{
    FShell = std::move(shell);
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

void TForm1::WaitForMessages(std::span<const int> wakeHandles, int timeoutMs)
{
    // The busy cursor tells the batch is running; the window still answers.
    if (!FBusyCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        FBusyCursor = true;
    }
    // Each handle wakes the event loop when it becomes readable.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (int handle : wakeHandles) {
        if (handle >= 0)
            notifiers.push_back(std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read));
    }
    // Nothing tells when the batch ends: look again shortly.
    if (notifiers.empty() && timeoutMs < 0)
        timeoutMs = 20;
    if (timeoutMs >= 0)
        FWakeTimer->start(timeoutMs);
    App().processEvents(QEventLoop::WaitForMoreEvents);
}

void TForm1::BeginProgress(int total)
{
    FProgressTotal = total;
    FProgressDone = 0;
    FCaption = windowTitle();
    FProgressTimer->start(500);
}

void TForm1::ShowProgress(int done)
{
    // Only noted here: the timer shows it, so a batch of many short lines
    // costs no more than one of a few long ones.
    FProgressDone = done;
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
    FProgressTimer->start(250);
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
