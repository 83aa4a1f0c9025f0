// Editing the product list: the list box and the job stay in step.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "job/TProject.h"
#include "ui/TEdit.h"
#include "ui/TForm1.h"
#include "ui/TListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace dodediz::test {
namespace {

const QString ErrorTail = ErrorBoxTail();

class ProductList : public WindowTest {
protected:
    // A click of the user on a line, as the mouse gives it.
    void ClickLine(int row)
    {
        TListBox* list = Form().ListBoxProducts;
        // The mouse events go to the viewport, which is the widget that receives them in a
        // scrolling list. The point is in viewport coordinates, so the row must exist and be
        // scrolled into view.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, QPoint(10, list->visualItemRect(list->item(row)).center().y()));
    }

    // The job's products as "name/id/amount".
    QStringList Products()
    {
        QStringList products;
        for (int i = 0; i < Form().GetJob().ProductCount(); ++i) {
            const TProduct& p = Form().GetJob().GetProduct(i);
            // The amount is written with up to six significant digits and no trailing zeros, so 0
            // gives "0" and 9.5 gives "9.5". A longer amount would be rounded in this text.
            products << QString::fromStdString(p.GetName() + "/" + p.GetId() + "/") + QString::number(p.GetAmount());
        }
        return products;
    }

    QStringList Fields()
    {
        return { Form().EditProductName->text(), Form().EditProductId->text(), Form().EditProductAmount->text() };
    }
};

TEST_F(ProductList, ClickOnTheEmptyListDoesNothing)
{
    Type(QStringLiteral("typed"), QStringLiteral("x"), QStringLiteral("1"));
    // The list has no lines, so the click meets only blank space; what was typed into the fields
    // must survive it.
    QTest::mouseClick(Form().ListBoxProducts->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("typed"), QStringLiteral("x"), QStringLiteral("1") }));
}

TEST_F(ProductList, AddAppendsTheNameKeepsTheFieldsAndSelectsNothingNew)
{
    Add("A", "1", "0");
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("A") });
    EXPECT_EQ(Products(), QStringList { QStringLiteral("A/1/0") });
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("0") }));
    // An index of -1 means that no line is selected.
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), -1);

    // Again: a second, identical product; the selection stays where it was.
    ClickLine(0);
    // The click on the line filled the fields with A, 1 and 0 again, so this adds the same product
    // a second time.
    Form().ButtonAddProduct->click();
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("A"), QStringLiteral("A") }));
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 0);
    EXPECT_TRUE(Dialogs().Boxes.empty());
}

TEST_F(ProductList, AddWithoutNameOrIdShowsOneMessageAndAddsNothing)
{
    struct Case {
        const char* name;
        const char* id;
    };
    const Case cases[] = { { "", "1" }, { "A", "" }, { "", "" } };
    for (const auto& c : cases) {
        // Messages are gathered until the list is emptied, so each case must start without those
        // of the case before.
        Dialogs().Boxes.clear();
        // This amount would cause an error message of its own if it were read. The single message
        // below shows that name and id are checked first.
        Add(c.name, c.id, "not even read");
        EXPECT_EQ(Messages(), QStringList { QStringLiteral("Fill the Product Name and Id attributes") })
            << c.name << "|" << c.id;
        EXPECT_EQ(Dialogs().Boxes[0].Flags, mb::Ok | mb::IconInformation);
        EXPECT_TRUE(Lines().isEmpty());
        EXPECT_EQ(Form().GetJob().ProductCount(), 0);
    }
}

TEST_F(ProductList, FieldsAreTakenAsTheyStandWithoutTrimming)
{
    // Only a truly empty name or id is refused, so two spaces pass as a name. Spaces around the
    // amount do not matter: " 5 " is read as 5.
    Add("  ", " id ", " 5 ");
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("  ") });
    EXPECT_EQ(Products(), QStringList { QStringLiteral("  / id /5") });
}

TEST_F(ProductList, AddWithAnAmountThatIsNotANumberAddsNothing)
{
    Add("A", "1", "");
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("\"\" is an invalid float.") + ErrorTail });
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Form().GetJob().ProductCount(), 0);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("A"), QStringLiteral("1"), QString() }));
}

TEST_F(ProductList, ClickShowsTheProductWithItsAmountInTextForm)
{
    Add("Mug", "M1", "19.950");
    Add("Cap", "C2", "1e3");
    // Other texts are put into the fields first, so that the values found after the click must
    // come from the product and not from the typing in Add. The amount is written anew from the
    // number: "19.950" returns as 19.95 and "1e3" as 1000.
    Type(QStringLiteral("typed"), QStringLiteral("over"), QStringLiteral("7"));
    ClickLine(0);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("Mug"), QStringLiteral("M1"), QStringLiteral("19.95") }));
    ClickLine(1);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("Cap"), QStringLiteral("C2"), QStringLiteral("1000") }));
    // A click on the line already selected shows it again.
    Form().EditProductName->setText(QStringLiteral("typed"));
    ClickLine(1);
    EXPECT_EQ(Form().EditProductName->text(), QStringLiteral("Cap"));
    EXPECT_TRUE(Dialogs().Boxes.empty());
}

TEST_F(ProductList, KeyboardSelectionShowsTheProductButSelectionByCodeDoesNot)
{
    Add("One", "1", "1");
    Add("Two", "2", "2");
    Add("Three", "3", "3");
    ClickLine(0);
    Form().ListBoxProducts->setFocus();
    QTest::keyClick(Form().ListBoxProducts, Qt::Key_Down);
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 1);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("Two"), QStringLiteral("2"), QStringLiteral("2") }));
    QTest::keyClick(Form().ListBoxProducts, Qt::Key_End);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("Three"), QStringLiteral("3"), QStringLiteral("3") }));

    Form().ListBoxProducts->SetItemIndex(0);
    EXPECT_EQ(Form().EditProductName->text(), QStringLiteral("Three"));
}

// Tabbing into a list with no line selected: the first arrow selects the
// focused line, whichever way it points, and shows its product, so Delete
// then has a line to work on.
TEST_F(ProductList, ArrowsSelectTheFocusedLineWhenNoneIsSelectedYet)
{
    struct Case {
        int lines;
        Qt::Key key;
        int selected;
    };
    const Case cases[] = {
        { 1, Qt::Key_Down, 0 },
        { 1, Qt::Key_Up, 0 },
        { 3, Qt::Key_Down, 0 },
        { 3, Qt::Key_Up, 0 },
        { 1, Qt::Key_Home, 0 },
        { 1, Qt::Key_End, 0 },
        { 3, Qt::Key_End, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, key " + std::to_string(c.key));
        Form().ListBoxProducts->ClearLines();
        while (Form().GetJob().ProductCount() > 0)
            Form().GetJob().RemoveProduct(&Form().GetJob().GetProduct(0));
        const char* names[] = { "P0", "P1", "P2" };
        for (int i = 0; i < c.lines; ++i)
            Add(names[i], names[i], "1");
        Type(QString(), QString(), QStringLiteral("0"));
        Form().Editlocation->setFocus();
        QTest::keyClick(Form().Editlocation, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Form().ListBoxProducts);
        ASSERT_EQ(Form().ListBoxProducts->GetItemIndex(), -1);
        QTest::keyClick(Form().ListBoxProducts, c.key);
        EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), c.selected);
        EXPECT_EQ(Form().EditProductName->text(), QString::fromLatin1(names[c.selected]));
    }
    Dialogs().Boxes.clear();
    Form().ButtonDeleteProduct->click();
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_EQ(Form().GetJob().ProductCount(), 2);
}

// A screen reader selects through the list's accessible side, not by keys
// or clicks: the product is shown all the same.
TEST_F(ProductList, SelectingThroughTheAccessibilityInterfaceShowsTheProduct)
{
    Add("One", "1", "1");
    Add("Two", "2", "2.5");
    Type(QString(), QString(), QStringLiteral("0"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Form().ListBoxProducts);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_TRUE(list->tableInterface()->selectRow(1));
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 1);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("Two"), QStringLiteral("2"), QStringLiteral("2.5") }));
    // A cell's own action, as a reader's "activate" gives it.
    QAccessibleInterface* first = list->tableInterface()->cellAt(0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->actionInterface(), nullptr);
    first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 0);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("One"), QStringLiteral("1"), QStringLiteral("1") }));
    EXPECT_TRUE(Dialogs().Boxes.empty());
}

// A press on a line let go outside the list chooses the line all the same.
TEST_F(ProductList, APressOnALineReleasedOutsideTheListShowsTheProduct)
{
    Add("One", "1", "1");
    Add("Two", "2", "2");
    Type(QString(), QString(), QStringLiteral("0"));
    TListBox* list = Form().ListBoxProducts;
    const QPoint onSecond(10, list->visualItemRect(list->item(1)).center().y());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, onSecond);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(-20, onSecond.y()));
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("Two"), QStringLiteral("2"), QStringLiteral("2") }));
}

// Return presses the focused button, as Space does.
TEST_F(ProductList, ReturnAndEnterPressTheFocusedButton)
{
    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        Type(QStringLiteral("Mug"), QStringLiteral("M"), QStringLiteral("3"));
        Form().ButtonAddProduct->setFocus();
        QTest::keyClick(Form().ButtonAddProduct, key);
    }
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("Mug"), QStringLiteral("Mug") }));
    Form().ButtonDeleteProduct->setFocus();
    QTest::keyClick(Form().ButtonDeleteProduct, Qt::Key_Return);
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("Please select a product from the list") });
    // Return in a field presses no button.
    Form().EditProductName->setFocus();
    QTest::keyClick(Form().EditProductName, Qt::Key_Return);
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(ProductList, ModifyChangesOnlyTheSelectedOfTwoSameNamedProducts)
{
    // Equal names make sure that the product is found by its position; a search by name would
    // change the first one.
    Add("Same", "1", "1");
    Add("Same", "2", "2");
    ClickLine(1);
    Type(QStringLiteral("Changed"), QStringLiteral("9"), QStringLiteral("9.5"));
    Form().ButtonEditProduct->click();
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("Same"), QStringLiteral("Changed") }));
    EXPECT_EQ(Products(), (QStringList { QStringLiteral("Same/1/1"), QStringLiteral("Changed/9/9.5") }));
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 1);

    // The line stays selected: a second Modify works on the same product,
    // and takes an empty name and id as they are.
    Type(QString(), QString(), QStringLiteral("3"));
    Form().ButtonEditProduct->click();
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("Same"), QString() }));
    EXPECT_EQ(Products(), (QStringList { QStringLiteral("Same/1/1"), QStringLiteral("//3") }));
    EXPECT_TRUE(Dialogs().Boxes.empty());
}

TEST_F(ProductList, ModifyWithABadAmountKeepsNewNameAndIdWithTheOldAmountAndLine)
{
    Add("Old", "1", "5");
    ClickLine(0);
    Type(QStringLiteral("New"), QStringLiteral("2"), QStringLiteral("abc"));
    Form().ButtonEditProduct->click();
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("\"abc\" is an invalid float.") + ErrorTail });
    EXPECT_EQ(Products(), QStringList { QStringLiteral("New/2/5") });
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("Old") });
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 0);
}

TEST_F(ProductList, ModifyAndDeleteWithoutASelectedLineShowAMessage)
{
    // First with an empty list, then below with one product that is not selected, as adding
    // selects nothing.
    for (QPushButton* button : { Form().ButtonEditProduct, Form().ButtonDeleteProduct }) {
        Dialogs().Boxes.clear();
        button->click();
        EXPECT_EQ(Messages(), QStringList { QStringLiteral("Please select a product from the list") });
    }
    Add("A", "1", "1");
    for (QPushButton* button : { Form().ButtonEditProduct, Form().ButtonDeleteProduct }) {
        Dialogs().Boxes.clear();
        // The fields differ from the product, so a write in spite of the missing selection would
        // show up in the checks after the loop.
        Type(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("2"));
        button->click();
        EXPECT_EQ(Messages(), QStringList { QStringLiteral("Please select a product from the list") });
    }
    EXPECT_EQ(Products(), QStringList { QStringLiteral("A/1/1") });
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("A") });
}

TEST_F(ProductList, DeletingTheThirdOfFiveSelectsAndShowsTheFirst)
{
    for (const char* name : { "P0", "P1", "P2", "P3", "P4" })
        Add(name, name, "1.5");
    ClickLine(2);
    Form().ButtonDeleteProduct->click();
    EXPECT_EQ(Lines(),
        (QStringList { QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P3"), QStringLiteral("P4") }));
    EXPECT_EQ(Form().GetJob().ProductCount(), 4);
    // The products after the deleted one move up by one, in the job as in the list: P3 goes from
    // position 3 to 2.
    EXPECT_EQ(QString::fromStdString(Form().GetJob().GetProduct(2).GetName()), QStringLiteral("P3"));
    // After a deletion the first line is selected, not a neighbour of the deleted one, and the
    // fields follow it.
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 0);
    EXPECT_EQ(Fields(), (QStringList { QStringLiteral("P0"), QStringLiteral("P0"), QStringLiteral("1.5") }));
    EXPECT_TRUE(Dialogs().Boxes.empty());
}

TEST_F(ProductList, DeletingTheOnlyProductClearsTheFields)
{
    Add("Only", "1", "4");
    ClickLine(0);
    Form().ButtonDeleteProduct->click();
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Form().GetJob().ProductCount(), 0);
    // No product is left to show, so the fields return to their texts at start: empty name and id,
    // and "0" as the amount.
    EXPECT_EQ(Fields(), (QStringList { QString(), QString(), QStringLiteral("0") }));
}

TEST_F(ProductList, ListOperationsReportAPositionOutsideTheList)
{
    Form().AddListItem("first");
    Form().SetListItem(0, "renamed");
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("renamed") });
    GuiApplication().RunHandler([&] { Form().SetListItem(1, "x"); });
    GuiApplication().RunHandler([&] { Form().DeleteListItem(-1); });
    EXPECT_EQ(Messages(),
        (QStringList { QStringLiteral("List index (1) out of bounds.") + ErrorTail,
            QStringLiteral("List index (-1) out of bounds.") + ErrorTail }));
    Form().DeleteListItem(0);
    EXPECT_TRUE(Lines().isEmpty());
}

TEST_F(ProductList, SetListItemKeepsTheSelectedLineSelected)
{
    Form().AddListItem("a");
    Form().AddListItem("b");
    Form().ListBoxProducts->SetItemIndex(1);
    Form().SetListItem(1, "B");
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 1);
    // Changing another line must not move the selection either.
    Form().SetListItem(0, "A");
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), 1);
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
}

TEST_F(ProductList, SettingsPassBetweenTheControlsAndTheJobWindowInterface)
{
    TJobSettings shown { "seller", "CERT", "IT", true, "eur", "https://r", "https://c" };
    Form().ShowSettings(shown);
    EXPECT_EQ(Form().ComboBoxCurrency->currentText(), QStringLiteral("EUR"));
    EXPECT_TRUE(Form().CheckBoxShipping->isChecked());
    TJobSettings read = Form().ReadSettings();
    // The currency is matched without regard to case, but reading returns the entry as the list
    // spells it, so "eur" comes back as "EUR".
    shown.Currency = "EUR";
    EXPECT_EQ(read, shown);

    // Not one of the entries: none selected, nothing shown, read back empty.
    for (const char* currency : { "0", "", "XYZ", "US D" }) {
        // In the first round EUR is still selected from above, so an unknown currency must clear
        // the selection and not just leave it alone.
        Form().ShowSettings({ "", "", "", false, currency, "", "" });
        EXPECT_EQ(Form().ComboBoxCurrency->currentIndex(), -1) << currency;
        EXPECT_TRUE(Form().ComboBoxCurrency->currentText().isEmpty()) << currency;
        EXPECT_EQ(Form().ReadSettings().Currency, "") << currency;
    }
    // Texts pass as UTF-8.
    Form().ShowSettings({ "Café ünd", "", "", false, "jpy", "", "" });
    // Reading back alone would not notice a wrong decoding that is undone on the way out, so the
    // text in the control is compared as well.
    EXPECT_EQ(Form().EditPayPalUsername->text(), QStringLiteral("Caf\u00e9 \u00fcnd"));
    EXPECT_EQ(Form().ReadSettings().PayPalUsername, "Café ünd");
    EXPECT_EQ(Form().ReadSettings().Currency, "JPY");
}

// A name too long to lay out shows only its start, in the list and in the
// field, yet Modify keeps the whole name until the field is edited.
TEST_F(ProductList, AVeryLongNameIsShownCutButKeptWhole)
{
    // The accented letter takes two bytes in UTF-8 and stands right behind the cut, so the hidden
    // rest holds more than plain ASCII and must still survive.
    const std::string longName = std::string(TEdit::MaxShownLength, 'a') + "\xc3\xa9" + "tail";
    Form().GetJob().AddProduct(std::make_unique<TProduct>(longName, "1", 1));
    Form().AddListItem(longName);
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(Form().ListBoxProducts->item(0)->text(),
        QString(static_cast<qsizetype>(TForm1::MaxListLineLength), QLatin1Char('a')) + ellipsis);

    ClickLine(0);
    EXPECT_EQ(Form().EditProductName->text(),
        QString(static_cast<qsizetype>(TEdit::MaxShownLength), QLatin1Char('a')) + ellipsis);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the two very long strings.
    EXPECT_TRUE(Form().EditProductName->Value() == longName);
    Form().EditProductId->setText(QStringLiteral("2"));
    Form().ButtonEditProduct->click();
    EXPECT_TRUE(Form().GetJob().GetProduct(0).GetName() == longName);
    EXPECT_EQ(Form().GetJob().GetProduct(0).GetId(), "2");

    // Typing into the field makes its text the value again.
    Form().EditProductName->setFocus();
    QTest::keyClick(Form().EditProductName, Qt::Key_End);
    // The cursor stands behind the ellipsis, so this deletes just that character. What was shown
    // is now the whole value, and the hidden accented letter and "tail" are gone.
    QTest::keyClick(Form().EditProductName, Qt::Key_Backspace);
    EXPECT_TRUE(Form().EditProductName->Value() == std::string(TEdit::MaxShownLength, 'a'));
    Form().ButtonEditProduct->click();
    EXPECT_TRUE(Form().GetJob().GetProduct(0).GetName() == std::string(TEdit::MaxShownLength, 'a'));

    // A value that fits is shown and read back as it is.
    Form().EditProductName->SetValue("short \xc3\xa9");
    EXPECT_EQ(Form().EditProductName->text(), QStringLiteral("short \u00e9"));
    EXPECT_EQ(Form().EditProductName->Value(), "short \xc3\xa9");
}

// Megabytes pasted into a field are held whole and shown cut like a long
// value set by code; laid out whole, a key such as End took seconds.
TEST_F(ProductList, PastedMegabytesAreShownCutButKeptWhole)
{
    const QString pasted = QString(3'000'000, QLatin1Char('x')) + QStringLiteral("étail");
    const std::string whole = pasted.toUtf8().toStdString();
    for (TEdit* field : { Form().EditProductName, Form().EditPayPalUsername }) {
        QGuiApplication::clipboard()->setText(pasted);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_LE(field->text().size(), static_cast<qsizetype>(TEdit::MaxShownLength) + 1)
            << field->objectName().toStdString();
        EXPECT_TRUE(field->Value() == whole) << field->objectName().toStdString();
    }
    Form().EditProductId->setText(QStringLiteral("1"));
    Form().ButtonAddProduct->click();
    ASSERT_EQ(Form().GetJob().ProductCount(), 1);
    EXPECT_TRUE(Form().GetJob().GetProduct(0).GetName() == whole);
    EXPECT_TRUE(Form().ReadSettings().PayPalUsername == whole);
}

} // namespace
} // namespace dodediz::test
