// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/Controls.h"

#include <QUrl>

#include <functional>

// The program's name, version, logo and where to reach its makers.
class AboutDialog final : public ui::Dialog {
    Q_OBJECT
public:
    // Hands a link to the desktop (mail program, browser).
    using UrlOpener = std::function<void(const QUrl &)>;
    static void openWithDesktop(const QUrl &url);

    explicit AboutDialog(QWidget *parent = nullptr, UrlOpener opener = &AboutDialog::openWithDesktop);

    // The contact address and the home page this build was made with.
    static QString eMailAddress();
    static QString homePage();

private:
    void openEMail();
    void openHomePage();
    void openAndClose(const QUrl &url);

    UrlOpener m_opener;
};
