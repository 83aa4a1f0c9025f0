// What a screen reader is told about the windows: every field by its name,
// the covered labels not at all, message boxes with their text; and the
// colours of a dark theme.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TQtDialogProvider.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace dodediz::test {
namespace {

// Looks up what a screen reader gets for an object. A missing interface is recorded as a failure
// but the null is still returned, since a function with a return value can use EXPECT but not
// ASSERT. A caller that goes on to use the pointer in several steps therefore asserts on it first.
QAccessibleInterface* Accessible(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(accessible, nullptr) << object->objectName().toStdString();
    return accessible;
}

// Every node of the tree under `root` that a reader shows, with its place
// on the screen.
void ForEachShown(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit)
{
    // Walks depth first, a node before its children. The root itself is not visited, and a child
    // marked invisible drops out together with everything under it.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child || child->state().invisible)
            continue;
        visit(child);
        ForEachShown(child, visit);
    }
}

TEST(Accessibility, EveryFieldIsNamedByItsLabel)
{
    TWindows windows;
    TForm1& form = windows.Main();
    struct Case {
        QWidget* control;
        QAccessible::Role role;
        const char* name;
        const char* description;
    };
    // The descriptions are compared too, so an empty one means that the field must have none.
    // Location is the one field here with a hint, and the hint must be in its description, not its
    // name.
    const Case cases[] = {
        { form.EditPayPalUsername, QAccessible::EditableText, "PayPal Username", "" },
        { form.Editcertid, QAccessible::EditableText, "cert_id", "" },
        { form.Editlocation, QAccessible::EditableText, "Location", "Examples : For Italy : IT, For USA : US" },
        { form.EditReturnUrl, QAccessible::EditableText, "Return Url", "" },
        { form.EditCancelUrl, QAccessible::EditableText, "Cancel Url", "" },
        { form.EditProductName, QAccessible::EditableText, "Product Name", "" },
        { form.EditProductId, QAccessible::EditableText, "Product Id", "" },
        { form.EditProductAmount, QAccessible::EditableText, "Product Amount", "" },
        { form.ListBoxProducts, QAccessible::List, "Product List", "" },
        { form.ComboBoxCurrency, QAccessible::ComboBox, "Currency", "" },
        { form.CheckBoxShipping, QAccessible::CheckBox, "Shipping", "" },
        { form.ButtonAddProduct, QAccessible::Button, "Add Product", "" },
        { form.ButtonGenerateBuyNowButtons, QAccessible::Button, "Generate Buy Now Buttons", "" },
    };
    // Once empty, once with values: a field is never named by its content.
    for (bool filled : { false, true }) {
        // The second pass works on the same window as the first, so the order of the two values
        // matters: the empty state can only be seen before this block has run.
        if (filled) {
            form.ShowSettings({ "seller", "CERT", "IT", true, "EUR", "https://r", "https://c" });
            for (const char* name : { "One", "Two" }) {
                form.EditProductName->setText(QString::fromLatin1(name));
                form.EditProductId->setText(QStringLiteral("1"));
                form.ButtonAddProduct->click();
            }
        }
        for (const auto& c : cases) {
            // The trace adds the control and the pass to a failure message, as the checks below
            // are shared by all the cases.
            SCOPED_TRACE(c.control->objectName().toStdString() + (filled ? " filled" : " empty"));
            QAccessibleInterface* accessible = Accessible(c.control);
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->role(), c.role);
            EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(c.name));
            EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromLatin1(c.description));
            EXPECT_FALSE(accessible->state().invisible);
        }
    }
    EXPECT_EQ(Accessible(&form)->role(), QAccessible::Window);
    EXPECT_EQ(Accessible(&form)->text(QAccessible::Name), QStringLiteral("Dodediz GUI"));
}

TEST(Accessibility, CoveredLabelsAreNotReadOnTheRowsOfTheUrlFields)
{
    TWindows windows;
    TForm1& form = windows.Main();
    // A covered label must be hidden from the reader without being hidden on the form. Calling
    // hide() on it would satisfy the first check and fail isVisibleTo() below.
    for (QLabel* covered : { form.LabelPayPalUsername1, form.LabelCertId1 }) {
        QAccessibleInterface* accessible = Accessible(covered);
        ASSERT_NE(accessible, nullptr);
        EXPECT_TRUE(accessible->state().invisible) << covered->objectName().toStdString();
        EXPECT_FALSE(accessible->state().focusable);
        // Still where they are, under the group box.
        EXPECT_TRUE(covered->isVisibleTo(&form));
    }
    // What a reader going over each URL row finds as text beside the field.
    struct Row {
        QLineEdit* field;
        QStringList texts;
    };
    const Row rows[] = {
        { form.EditReturnUrl, { QStringLiteral("Return Url") } },
        { form.EditCancelUrl, { QStringLiteral("Cancel Url") } },
        { form.EditPayPalUsername, { QStringLiteral("PayPal Username") } },
    };
    for (const auto& row : rows) {
        const QRect field = Accessible(row.field)->rect();
        QStringList texts;
        // A text counts as being on the row when its vertical span overlaps that of the field,
        // whatever its horizontal place. With a field from 100 to 119, a label from 103 to 117
        // counts, while one that starts at 119 does not, because both comparisons are strict. A
        // covered label that became visible to the reader would add a second entry to the list.
        ForEachShown(Accessible(&form), [&](QAccessibleInterface* node) {
            const QRect place = node->rect();
            if (node->role() == QAccessible::StaticText && place.top() < field.bottom() && place.bottom() > field.top())
                texts << node->text(QAccessible::Name);
        });
        // The whole list is compared, so an extra text on the row fails as much as a missing one.
        EXPECT_EQ(texts, row.texts) << row.field->objectName().toStdString();
    }
}

TEST(Accessibility, NamesMoveNoPixel)
{
    TWindows windows;
    TForm1& form = windows.Main();
    // The reference picture is taken with buddies, names and descriptions in place. The same
    // window is then stripped of them and drawn again, so that nothing else differs between the
    // two pictures.
    const QImage named = form.grab().toImage();
    // A buddy gives its field an accessible name in Qt, so the links have to go as well as the
    // names set directly.
    for (QLabel* label : form.findChildren<QLabel*>())
        label->setBuddy(nullptr);
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        widget->setAccessibleName(QString());
        widget->setAccessibleDescription(QString());
    }
    // QImage compares the pixels themselves, with no tolerance.
    EXPECT_EQ(form.grab().toImage(), named);
}

TEST(Accessibility, MessageBoxesExposeTheirText)
{
    TWindows windows;
    const QString text = QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?");
    auto box = TQtDialogProvider::BuildMessageBox(
        &windows.Main(), text, QStringLiteral("Exit"), mb::YesNo | mb::IconQuestion);
    // The box is shown with show(), which returns at once, so the test can read it while it is
    // open. A modal exec() would wait here for an answer.
    box->show();
    QStringList names;
    ForEachShown(Accessible(box.get()), [&](QAccessibleInterface* node) { names << node->text(QAccessible::Name); });
    // The message must be the complete name of one node. A text cut short or split over several
    // nodes would not be found, and the failure then prints the names that were.
    EXPECT_TRUE(names.contains(text)) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Yes")));
    box->hide();
}

// The relative luminance contrast of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b)
{
    // Each channel is made linear before weighting, since the stored values are not proportional
    // to light. White gives 1 and black gives 0, so black on white is 1.05 / 0.05 = 21, and two
    // equal colours give 1.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // The lighter colour goes on top, so the order of the arguments does not matter.
    return la > lb ? la / lb : lb / la;
}

TEST(Accessibility, EveryTextReadsOnADarkPalette)
{
    // The palette belongs to the whole application and would carry over into later tests, so the
    // old one is kept and put back at the end. The checks in between are EXPECTs, which do not
    // leave the function before that happens.
    const QPalette previous = QApplication::palette();
    const QPalette dark = DarkPalette();
    QApplication::setPalette(dark);
    {
        // The windows are created after the dark palette is set and destroyed, at the end of this
        // block, before the old one returns.
        TWindows windows;
        windows.Main().EditPayPalUsername->setText(QStringLiteral("seller@dodediz.example"));
        windows.About().show();
        QWidget* const windowsShown[] = { &windows.Main(), &windows.About() };
        for (QWidget* window : windowsShown) {
            for (QLabel* label : window->findChildren<QLabel*>()) {
                SCOPED_TRACE(label->objectName().toStdString());
                const QPalette& palette = label->palette();
                // The contrast alone would let a label with its own fixed light colour pass. This
                // also requires the label to take its text colour from the palette.
                EXPECT_EQ(palette.color(QPalette::WindowText), dark.color(QPalette::WindowText));
                EXPECT_GE(Contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)), 4.5);
            }
        }
        // The memo is checked with Text on Base, the pair Qt uses for text entry areas, where
        // labels use WindowText on Window.
        const QPalette& memo = windows.About().Memo->palette();
        EXPECT_GE(Contrast(memo.color(QPalette::Text), memo.color(QPalette::Base)), 4.5);
        windows.About().hide();
    }
    QApplication::setPalette(previous);
}

} // namespace
} // namespace dodediz::test
