// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/AboutDialog.h"

#include "platform/ui/Connect.h"
#include "platform/ui/ErrorBox.h"

#include <QDesktopServices>
#include <QPixmap>

// The logo lives in this static library; its resource must be pulled in by name.
static void loadLogoResource()
{
    // Q_INIT_RESOURCE declares a function of its own and can't be used inside a namespace, so this
    // helper stands at global scope, apart from linkLook().
    Q_INIT_RESOURCE(logo);
}

namespace {

// Makes a label look like a link; the click itself is connected by the caller. Call it before
// adjustSize(), so that the size is measured with the underlined font.
void linkLook(ui::Label *label)
{
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace

// The opener used when the constructor is given none. The result of openUrl() is dropped, so a
// link that can't be opened goes unreported here.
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
    : ui::Dialog(parent, QStringLiteral("aboutDialog"), QStringLiteral("About Quadview"), 340, 127),
      m_opener(std::move(opener))
{
    // Must come before the QPixmap below: until the resource is registered, the ":/" path finds
    // nothing and the logo would stay blank.
    loadLogoResource();

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setGeometry(8, 8, 130, 75);
    logo->setPixmap(QPixmap(QStringLiteral(":/quadview/logo.png")));

    auto *bevel = new ui::Bevel(this, QStringLiteral("bevel"), ui::Bevel::LeftEdge);
    bevel->setGeometry(144, 8, 50, 79);

    auto *title = new ui::Label(this, QStringLiteral("title"), QStringLiteral("Quadview"));
    // Set before adjustSize(), which measures the text in the font the label has at that moment.
    title->setFont(ui::defaultFont(24));
    title->move(160, 8);
    title->adjustSize();

    auto *version = new ui::Label(this, QStringLiteral("version"),
                                  QStringLiteral("Version %1").arg(QString::fromUtf8(QUADVIEW_VERSION)));
    version->move(160, 40);
    version->adjustSize();

    auto *gap = new ui::Label(this, QStringLiteral("gap"), QString());
    gap->move(144, 56);
    gap->adjustSize();

    auto *eMail = new ui::Label(this, QStringLiteral("eMail"), QStringLiteral("email: ") + eMailAddress());
    linkLook(eMail);
    eMail->move(160, 56);
    eMail->adjustSize();
    ui::connect(eMail, &ui::Label::clicked, this, &AboutDialog::openEMail);

    auto *home = new ui::Label(this, QStringLiteral("home"), QStringLiteral("home: ") + homePage());
    linkLook(home);
    home->move(160, 72);
    home->adjustSize();
    ui::connect(home, &ui::Label::clicked, this, &AboutDialog::openHomePage);

    auto *ok = new ui::FlatButton(this, QStringLiteral("ok"), QStringLiteral("OK"));
    ok->setGeometry(272, 96, 57, 22);
    ui::connect(ok, &ui::FlatButton::activated, static_cast<QDialog *>(this), &QDialog::accept);
}

// Both links end here. An empty opener is allowed and skipped, since calling an empty
// std::function throws; the dialog then just closes.
void AboutDialog::openAndClose(const QUrl &url)
{
    // Closes whether or not the desktop could open the link.
    if (m_opener)
        ui::guarded([&] { m_opener(url); });
    // Ends exec() with the same result as OK, so a caller can't tell a followed link from a plain
    // OK.
    done(Accepted);
}

void AboutDialog::openEMail()
{
    openAndClose(QUrl(QStringLiteral("mailto:") + eMailAddress()));
}

void AboutDialog::openHomePage()
{
    openAndClose(QUrl(homePage()));
}
