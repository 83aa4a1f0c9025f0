#include "ui/TForm1Layout.h"

#include "job/TJobSettings.h"
#include "ui/TAccessibleControl.h"
#include "ui/TEdit.h"
#include "ui/TForm2.h"
#include "ui/TFormScale.h"
#include "ui/TListBox.h"
#include "ui/TSingleLineValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace dodediz {

namespace {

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
    { &TForm1::ButtonPaymentLinks, "ButtonPaymentLinks", TParent::GroupBox2, { 326, 160, 200, 25 }, "Payment Links" },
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

std::span<const TControlEntry> Form1Controls()
{
    return Controls;
}

QPoint Form1GroupClientOrigin()
{
    return QPoint(2, 16);
}

QFont Form1Font(const TFormScale& scale)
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

void MakeForm1Controls(TForm1& form, const TFormScale& scale)
{
    for (const TControlEntry& entry : Form1Controls()) {
        QWidget* parent = &form;
        QPoint origin;
        if (entry.Parent != TParent::Window) {
            parent = entry.Parent == TParent::GroupBox1 ? form.GroupBox1 : form.GroupBox2;
            origin = Form1GroupClientOrigin();
        }
        std::visit(
            [&](auto field) {
                using TControl = std::remove_pointer_t<std::remove_reference_t<decltype(form.*field)>>;
                auto* control = new TControl(parent);
                if constexpr (std::is_same_v<TControl, QLabel>) {
                    // The group box covers them: a reader must not read them
                    // out on the rows of the URL fields.
                    if (field == &TForm1::LabelPayPalUsername1 || field == &TForm1::LabelCertId1)
                        TAccessibleControl::HideFromReaders(control);
                }
                control->setObjectName(QString::fromLatin1(entry.Name));
                control->setGeometry(scale.Scaled(entry.Geometry.translated(origin)));
                SetUp(control, QString::fromLatin1(entry.Text));
                form.*field = control;
            },
            entry.Field);
    }
}

const char* ParentName(TParent parent)
{
    switch (parent) {
    case TParent::GroupBox1:
        return "GroupBox1";
    case TParent::GroupBox2:
        return "GroupBox2";
    case TParent::Window:
        break;
    }
    return "Form1";
}

} // namespace dodediz
