#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace dodediz {

// Where credentials typed into the dialog are kept once PayPal took them.
enum class TKeepCredentials { SecretStore, File, Session };

// "PayPal REST app": the client id and secret of the seller's REST app for
// one PayPal environment. OK hands them to whoever checks them with PayPal
// (Submitted) and the dialog waits, its fields locked, for the answer: a
// refusal is shown with the client id kept and the secret cleared, an
// acceptance closes it. Where no secret store answers, it says so and
// offers the credentials file or this session only.
class TPayPalAppDialog : public QDialog {
    Q_OBJECT
public:
    // `environment` names the PayPal it is for ("PayPal's live site");
    // `storeProblem` is empty when the secret store answers, or says why
    // none can be used; `fileName` is the credentials file.
    TPayPalAppDialog(QWidget* parent, const QString& environment, const QString& storeProblem, const QString& fileName,
        const QString& clientId = QString());
    ~TPayPalAppDialog() override;

    QLineEdit* EditClientId;
    QLineEdit* EditSecret;
    QLabel* LabelEnvironment;
    QLabel* LabelStore; // why no secret store can be used, hidden when one can
    QLabel* LabelRefusal; // PayPal's answer to the last OK
    QRadioButton* RadioFile;
    QLabel* LabelFile; // the credentials file's name
    QRadioButton* RadioSession;
    QDialogButtonBox* Buttons;

    // Where the credentials are to go.
    TKeepCredentials Keep() const;
    // Whether OK was pressed and the answer is awaited.
    bool IsChecking() const { return FChecking; }

    // PayPal refused them: shown, the secret cleared, the fields open again.
    void ShowRefusal(const QString& text);
    // They were taken: the secret is cleared and the dialog closes.
    void TakenByPayPal();
    // The secret store cannot keep them after all: said, with the other
    // two places offered, the fields open again.
    void ShowNoStore(const QString& problem);

    // The text beside the fields that points to how a REST app is made.
    static QString HelpText();

Q_SIGNALS:
    // OK with both fields filled: the client id and the secret.
    void Submitted(const QString& clientId, const QString& secret);

protected:
    void reject() override;

private:
    // Why no secret store can keep them, and where they may go instead:
    // shown only where no store answers.
    void MakeStoreChoice(QVBoxLayout* layout, const QString& storeProblem, const QString& fileName, int textWidth);
    void Submit();
    void SetChecking(bool checking);
    void ClearSecret();

    bool FChecking = false;
    bool FNoStore = false;
};

} // namespace dodediz
