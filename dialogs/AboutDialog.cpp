#include "dialogs/AboutDialog.h"

#include "platform/ui/Connect.h"
#include "platform/ui/ErrorBox.h"

#include <QDesktopServices>
#include <QPixmap>

// The logo lives in this static library; its resource must be pulled in by name.
static void loadLogoResource()
{
    Q_INIT_RESOURCE(logo);
}

namespace {

void linkLook(ui::Label *label)
{
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace

void AboutDialog::openWithDesktop(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString AboutDialog::eMailAddress()
{
    return QString::fromUtf8(QUADVIEW_EMAIL);
}

QString AboutDialog::homePage()
{
    return QString::fromUtf8(QUADVIEW_HOMEPAGE);
}

AboutDialog::AboutDialog(QWidget *parent, UrlOpener opener)
    : ui::Dialog(parent, QStringLiteral("AboutDlg"), QStringLiteral("About Quadview"), 340, 127),
      m_opener(std::move(opener))
{
    loadLogoResource();

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 130, 75);
    Image1->setPixmap(QPixmap(QStringLiteral(":/quadview/logo.png")));

    Bevel1 = new ui::Bevel(this, QStringLiteral("Bevel1"), ui::Bevel::LeftEdge);
    Bevel1->setGeometry(144, 8, 50, 79);

    Label1 = new ui::Label(this, QStringLiteral("Label1"), QStringLiteral("Quadview"));
    Label1->setFont(ui::defaultFont(24));
    Label1->move(160, 8);
    Label1->adjustSize();

    Label2 = new ui::Label(this, QStringLiteral("Label2"),
                           QStringLiteral("Version %1").arg(QString::fromUtf8(QUADVIEW_VERSION)));
    Label2->move(160, 40);
    Label2->adjustSize();

    Label3 = new ui::Label(this, QStringLiteral("Label3"), QString());
    Label3->move(144, 56);
    Label3->adjustSize();

    LabelEMail = new ui::Label(this, QStringLiteral("LabelEMail"), QStringLiteral("email: ") + eMailAddress());
    linkLook(LabelEMail);
    LabelEMail->move(160, 56);
    LabelEMail->adjustSize();
    ui::connect(LabelEMail, &ui::Label::clicked, this, &AboutDialog::LabelEMailClick);

    LabelHome = new ui::Label(this, QStringLiteral("LabelHome"), QStringLiteral("home: ") + homePage());
    linkLook(LabelHome);
    LabelHome->move(160, 72);
    LabelHome->adjustSize();
    ui::connect(LabelHome, &ui::Label::clicked, this, &AboutDialog::LabelHomeClick);

    SpeedButton1 = new ui::FlatButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("OK"));
    SpeedButton1->setGeometry(272, 96, 57, 22);
    ui::connect(SpeedButton1, &ui::FlatButton::activated, this, &AboutDialog::SpeedButton1Click);
}

void AboutDialog::openAndClose(const QUrl &url)
{
    // Closes whether or not the desktop could open the link.
    if (m_opener)
        ui::guarded([&] { m_opener(url); });
    done(Accepted);
}

void AboutDialog::LabelEMailClick()
{
    openAndClose(QUrl(QStringLiteral("mailto:") + eMailAddress()));
}

void AboutDialog::LabelHomeClick()
{
    openAndClose(QUrl(homePage()));
}

void AboutDialog::SpeedButton1Click()
{
    done(Accepted);
}
