/*
 * Builds a modal form that takes a client id and a secret and passes them on through the Submitted
 * signal, without checking them with PayPal itself. Submit locks the fields and emits; the owner
 * then answers with ShowRefusal, ShowNoStore or TakenByPayPal, each of which unlocks the form
 * through SetChecking. FChecking marks the time between the two, and FNoStore decides whether Keep
 * reads the radio buttons. The secret is cleared on refusal, acceptance, cancel and destruction,
 * but stays in its field when the store turns out not to be usable, so the user can choose another
 * place and press OK again.
 */
#include "ui/TPayPalAppDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dodediz {

namespace {

// "the Secret Service is locked" as a sentence of its own.
QString Sentence(const QString& text)
{
    QString sentence = text;
    // An empty text has no first letter to raise, and indexing it would be out of range.
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    // The full stop is added only where it is missing, so "No store answers." does not end in two.
    return sentence.endsWith(u'.') ? sentence : sentence + u'.';
}

} // namespace

QString TPayPalAppDialog::HelpText()
{
    return QStringLiteral("Make a REST app in PayPal's developer dashboard (developer.paypal.com, Apps & "
                          "Credentials) and copy its Client ID and Secret here: the README's section "
                          "\"Payment Links\", \"Setting it up\", shows each step.");
}

TPayPalAppDialog::TPayPalAppDialog(QWidget* parent, const QString& environment, const QString& storeProblem,
    const QString& fileName, const QString& clientId)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PayPalAppDialog"));
    setWindowTitle(QStringLiteral("PayPal REST app"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its texts need, whatever they say now.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wrapped labels have no natural width of their own. With the dialog fixed to its layout's
    // size, this width of 64 average characters decides how wide it gets.
    const int textWidth = fontMetrics().averageCharWidth() * 64;

    LabelEnvironment = new QLabel(QStringLiteral("For ") + environment + u'.', this);
    LabelEnvironment->setObjectName(QStringLiteral("LabelEnvironment"));
    layout->addWidget(LabelEnvironment);
    auto* help = new QLabel(HelpText(), this);
    help->setObjectName(QStringLiteral("LabelHelp"));
    help->setWordWrap(true);
    help->setFixedWidth(textWidth);
    layout->addWidget(help);

    auto* fields = new QFormLayout;
    EditClientId = new QLineEdit(clientId, this);
    EditClientId->setObjectName(QStringLiteral("EditClientId"));
    EditSecret = new QLineEdit(this);
    EditSecret->setObjectName(QStringLiteral("EditSecret"));
    // Never shown, never copied out.
    EditSecret->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Client ID"), EditClientId);
    fields->addRow(QStringLiteral("Secret"), EditSecret);
    layout->addLayout(fields);

    // Called between the fields and the refusal label because the layout shows its widgets in the
    // order they are added.
    MakeStoreChoice(layout, storeProblem, fileName, textWidth);

    LabelRefusal = new QLabel(this);
    LabelRefusal->setObjectName(QStringLiteral("LabelRefusal"));
    LabelRefusal->setWordWrap(true);
    LabelRefusal->setFixedWidth(textWidth);
    // The text comes from outside the dialog, so markup in it is shown as typed instead of being
    // rendered.
    LabelRefusal->setTextFormat(Qt::PlainText);
    LabelRefusal->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LabelRefusal->hide();
    layout->addWidget(LabelRefusal);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    layout->addWidget(Buttons);
    // OK leads to Submit and not to accept, so pressing it leaves the dialog open until
    // TakenByPayPal closes it.
    connect(Buttons, &QDialogButtonBox::accepted, this, &TPayPalAppDialog::Submit);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TPayPalAppDialog::reject);
    (clientId.isEmpty() ? EditClientId : EditSecret)->setFocus();
}

void TPayPalAppDialog::MakeStoreChoice(
    QVBoxLayout* layout, const QString& storeProblem, const QString& fileName, int textWidth)
{
    LabelStore = new QLabel(this);
    LabelStore->setObjectName(QStringLiteral("LabelStore"));
    LabelStore->setWordWrap(true);
    LabelStore->setFixedWidth(textWidth);
    RadioFile = new QRadioButton(QStringLiteral("Keep them in the credentials file, readable by you only:"), this);
    RadioFile->setObjectName(QStringLiteral("RadioFile"));
    LabelFile = new QLabel(fileName, this);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    LabelFile->setTextFormat(Qt::PlainText);
    LabelFile->setWordWrap(true);
    LabelFile->setFixedWidth(textWidth);
    LabelFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelFile->setContentsMargins(fontMetrics().averageCharWidth() * 4, 0, 0, 0);
    RadioSession = new QRadioButton(QStringLiteral("Keep them for this session only"), this);
    RadioSession->setObjectName(QStringLiteral("RadioSession"));
    // The session is the default: credentials go to the file only if the user picks that button.
    RadioSession->setChecked(true);
    layout->addWidget(LabelStore);
    layout->addWidget(RadioFile);
    layout->addWidget(LabelFile);
    layout->addWidget(RadioSession);
    // The widgets are made even when the store answers and are merely hidden, so ShowNoStore can
    // reveal them later without building anything.
    FNoStore = !storeProblem.isEmpty();
    LabelStore->setText(FNoStore ? Sentence(storeProblem) : QString());
    LabelStore->setVisible(FNoStore);
    RadioFile->setVisible(FNoStore);
    LabelFile->setVisible(FNoStore);
    RadioSession->setVisible(FNoStore);
}

TPayPalAppDialog::~TPayPalAppDialog()
{
    // The child widgets still exist here, as QWidget deletes them after this body has run.
    ClearSecret();
}

TKeepCredentials TPayPalAppDialog::Keep() const
{
    // With a usable store the hidden radio buttons have no say, whatever they are set to.
    if (!FNoStore)
        return TKeepCredentials::SecretStore;
    return RadioFile->isChecked() ? TKeepCredentials::File : TKeepCredentials::Session;
}

void TPayPalAppDialog::Submit()
{
    // A second submit while an answer is awaited would emit the same credentials twice.
    if (FChecking)
        return;
    // Blanks picked up when pasting are cut off, and a field of blanks alone counts as empty
    // below.
    const QString clientId = EditClientId->text().trimmed();
    const QString secret = EditSecret->text().trimmed();
    if (clientId.isEmpty() || secret.isEmpty()) {
        LabelRefusal->setText(QStringLiteral("Fill the Client ID and the Secret"));
        LabelRefusal->show();
        return;
    }
    LabelRefusal->setText(QStringLiteral("Asking PayPal..."));
    LabelRefusal->show();
    // Locked before the signal goes out: a directly connected slot may answer within the emit, and
    // locking after it would undo the unlocking done by that answer.
    SetChecking(true);
    Q_EMIT Submitted(clientId, secret);
}

void TPayPalAppDialog::ShowRefusal(const QString& text)
{
    // Unlocking comes first, since a disabled field does not take the focus set at the end.
    SetChecking(false);
    ClearSecret();
    LabelRefusal->setText(text);
    LabelRefusal->show();
    EditSecret->setFocus();
}

void TPayPalAppDialog::TakenByPayPal()
{
    SetChecking(false);
    ClearSecret();
    QDialog::accept();
}

void TPayPalAppDialog::ShowNoStore(const QString& problem)
{
    SetChecking(false);
    // From here on Keep follows the radio buttons, so the next OK reports the file or the session
    // instead of the store.
    FNoStore = true;
    LabelStore->setText(Sentence(problem));
    LabelStore->show();
    RadioFile->show();
    LabelFile->show();
    RadioSession->show();
    LabelRefusal->hide();
    EditSecret->setFocus();
}

void TPayPalAppDialog::reject()
{
    // Cancel, Escape and closing the window come through here. Cancel stays usable during a check,
    // so FChecking is reset too and IsChecking no longer reports an awaited answer.
    ClearSecret();
    FChecking = false;
    QDialog::reject();
}

void TPayPalAppDialog::SetChecking(bool checking)
{
    FChecking = checking;
    EditClientId->setEnabled(!checking);
    EditSecret->setEnabled(!checking);
    RadioFile->setEnabled(!checking);
    RadioSession->setEnabled(!checking);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!checking);
}

void TPayPalAppDialog::ClearSecret()
{
    EditSecret->clear();
}

} // namespace dodediz
