#pragma once

#include "job/IJobWindow.h"
#include "ui/TEdit.h"
#include "ui/TFormScale.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace dodediz {

class IBatchStarter;
class IButtonForms;
class TDecimalSeparator;
class TFileDialog;
class TForm2;
class TLinkSyncDriver;
class TListBox;
class TProject;
class TRunDriver;
struct TPaymentLinkRow;

// The main window: the PayPal settings of the job, its product list and the
// commands. It owns the job.
class TForm1 : public QWidget, public IJobWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* ButtonAddProduct;
    QPushButton* ButtonEditProduct;
    QPushButton* ButtonDeleteProduct;
    QPushButton* ButtonLoadJob;
    QPushButton* ButtonSaveJob;
    QPushButton* ButtonAbout;
    QPushButton* ButtonGenerateBuyNowButtons;
    QPushButton* ButtonPaymentLinks;
    QCheckBox* CheckBoxShipping;
    QComboBox* ComboBoxCurrency;
    TEdit* EditProductName;
    TEdit* EditProductId;
    TEdit* EditProductAmount;
    TEdit* Editcertid;
    TEdit* EditPayPalUsername;
    TEdit* Editlocation;
    TEdit* EditReturnUrl;
    TEdit* EditCancelUrl;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLabel* LabelExample;
    QLabel* LabelProductAmount;
    QLabel* LabelProductId;
    QLabel* LabelProductName;
    QLabel* LabelCertId1;
    QLabel* LabelReturn;
    QLabel* LabelLocation;
    QLabel* LabelCurrency;
    QLabel* LabelCertId;
    QLabel* LabelPayPalUsername;
    QLabel* LabelPayPalUsername1;
    QLabel* LabelCancel;
    TListBox* ListBoxProducts;
    TFileDialog* OpenDialog;
    TFileDialog* SaveDialog;

    TProject& GetJob() { return *FJob; }
    // Whether a generation run is under way: from the click until its final
    // box was closed.
    bool IsGenerating() const;
    // Whether a sync of the Payment Links is under way, its dialog and
    // question included, until its final box was closed.
    bool IsSyncingLinks() const;
    // What drives the sync of the Payment Links.
    TLinkSyncDriver& LinkDriver() { return *FLinkDriver; }

    // What starts Run.bat: the program hands in our batch interpreter; tests
    // hand in their own.
    void SetBatchStarter(std::unique_ptr<IBatchStarter> starter);
    // What makes the catalogue page's Buy Now forms: the program hands in
    // the encryption tool's; without one, a product without a Payment Link
    // is listed there as not for sale yet.
    void SetButtonForms(std::unique_ptr<IButtonForms> forms);
    // The catalogue page's title: the job file's name without its
    // extension, "Catalogue" for a job never saved or loaded.
    std::string CatalogueTitle() const;
    // The About window that the About button shows.
    void SetAboutWindow(TForm2* about) { FAbout = about; }

    // IJobWindow
    TJobSettings ReadSettings() const override;
    void ShowSettings(const TJobSettings& settings) override;
    void ClearListItems() override;
    void AddListItem(const std::string& text) override;

    // A list line shows at most this many characters of a name.
    static constexpr std::size_t MaxListLineLength = 1000;

    // Replaces the text of line `index`; a selected line stays selected.
    void SetListItem(int index, const std::string& text);
    // Removes line `index`; the lines after it move up.
    void DeleteListItem(int index);

    // Handlers, each bound to its event through the application's handler
    // wrapper.
    void FormCreate(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void ListBoxProductsClick(QObject* sender);
    void ButtonAddProductClick(QObject* sender);
    void ButtonEditProductClick(QObject* sender);
    void ButtonDeleteProductClick(QObject* sender);
    void ButtonLoadJobClick(QObject* sender);
    void ButtonSaveJobClick(QObject* sender);
    void ButtonGenerateBuyNowButtonsClick(QObject* sender);
    void ButtonPaymentLinksClick(QObject* sender);
    void ButtonAboutClick(QObject* sender);

    // The menu of the product list (right click, the Menu key): copy or
    // open the selected product's Payment Link, each disabled when no link
    // of payment-links.csv sells exactly that product. Popped up at
    // `where` (global), and kept until the next one.
    QMenu* ShowProductMenu(const QPoint& where);
    // The menu of the Payment Links button: change or forget the REST app.
    QMenu* ShowLinksMenu(const QPoint& where);
    // The address of the link that sells the selected product, or empty.
    QString SelectedProductLink() const;

    // Load Job on a file named elsewhere (the command line, a drop): the
    // same refusal during a run, the same load and the same texts.
    void LoadJob(const std::string& fileName);
    // A file dropped on the window: a job is loaded, a spreadsheet's
    // products are added after the job's own, all or none.
    void FileDropped(const std::string& fileName);
    // Whether a drop of this file is taken: a job file, a CSV sheet, or a
    // workbook (.xlsx, .ods, .xls) by its name or by its content.
    static bool TakesDroppedFile(const QString& fileName);

    // Whether the settings shown or the job's have changed since the window
    // was made or the job last saved or loaded: Generate then uses settings
    // other than the ones shown.
    bool SettingsChangedSinceSave() const;
    // What Generate's final box then adds.
    static constexpr const char* UnsavedSettingsLine
        = "The pages use the settings of the last save or load, not the ones shown: Save Job, then Generate, "
          "uses the ones shown.";
    // What the Payment Links' final box then adds.
    static constexpr const char* UnsavedLinksLine
        = "The links use the settings of the last save or load, not the ones shown: Save Job, then Payment "
          "Links, uses the ones shown.";

    // The fixed offset of a group box's client area inside the group box, as
    // drawn: the frame on the left and the caption band at the top.
    static QPoint GroupClientOrigin();
    // The desktop's font family at the size the pixel layout of both windows
    // is drawn for, grown by the scale of the desktop's font.
    static QFont FormFont(const TFormScale& scale = TFormScale::FromDesktop());
    // How much the window's layout grew with the desktop's font.
    const TFormScale& Scale() const { return FScale; }

Q_SIGNALS:
    // A generation run has ended, after its final box or its error box.
    void GenerationEnded();
    // A sync of the Payment Links has ended, after its last box.
    void LinksEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    // What a screen reader announces for each field.
    void NameControlsForReaders();
    void BindHandlers();
    void Bind(QObject* sender, void (TForm1::*handler)(QObject*));
    // True, after telling the user, while a generation run or a sync of
    // the Payment Links is under way: a job command started then would
    // change the job or the list under it.
    bool RefuseWhileBusy();
    // The selected line, or -1 after asking the user to select one.
    int SelectedProductIndex();
    // Save Job and Load Job: the dialog, the message when no file was
    // chosen, then the command on the chosen file.
    void RunJobFileCommand(
        TFileDialog& dialog, const char* noFileMessage, const std::function<void(const std::string&)>& command);
    // Keeps the settings shown and the job's, as a save or a load left them.
    void NoteSavedSettings();

    TFormScale FScale;
    std::unique_ptr<TProject> FJob;
    std::unique_ptr<IBatchStarter> FStarter;
    std::unique_ptr<IButtonForms> FForms;
    std::string FJobFileName; // of the last save or load
    // Drives the generation run: its watchers, its caption, its cursor.
    TRunDriver* FRunDriver;
    // Drives the sync of the Payment Links.
    TLinkSyncDriver* FLinkDriver;
    QMenu* FMenu = nullptr; // the last context menu shown
    TForm2* FAbout = nullptr;
    // Amounts are written and read with '.' while the window lives,
    // whatever the user's locale says.
    std::unique_ptr<TDecimalSeparator> FSeparator;
    bool FPlaced = false;
    // The settings shown and the job's after the last save or load.
    TJobSettings FShownAtSave;
    TJobSettings FJobAtSave;
};

} // namespace dodediz
