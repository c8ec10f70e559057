#include "platform/ui/ErrorBox.h"

#include "platform/text/AppError.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
QString &title()
{
    static QString t;
    return t;
}

ErrorSink &sink()
{
    static ErrorSink s;
    return s;
}
} // namespace

void setApplicationTitle(const QString &t)
{
    title() = t;
}

QString applicationTitle()
{
    return title().isEmpty() ? QCoreApplication::applicationName() : title();
}

QString withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showError(const QString &message)
{
    if (sink()) {
        sink()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, applicationTitle(), withFullStop(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

ErrorSink setErrorSink(ErrorSink s)
{
    ErrorSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

QString messageOf(const std::exception &e)
{
    if (auto app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace ui
